/*
 * Replaces the grid's file dialog and message box hooks for as long as one Roteiro lives. Each
 * file dialog is counted, its default extension is recorded, and it takes the next queued file
 * name, failing when the queue is empty. Each box is appended to caixas and answers with the next
 * queued response, or with its default when none is left. The destructor clears both hooks, so a
 * second Roteiro would replace the first one's hooks.
 */
#pragma once
// Test helper for the grid's dialogs and boxes: file names and answers given in advance, and
// every box shown recorded (caption, text, icon).

#include "kvdialogos.h"

#include <QMessageBox>
#include <QStringList>

#include <deque>

namespace kvtest
{

struct Caixa {
    QString titulo, texto;
    TKVMensagem::Icone icone;
};

class Roteiro
{
public:
    Roteiro()
    {
        TKVDialogoArquivo::Mostra = [this](TKVDialogoArquivo &dlg, QWidget *) {
            ++dialogos;
            extensoes << dlg.DefaultExt;
            if (arquivos.empty()) return false;
            dlg.FileName = arquivos.front();
            arquivos.pop_front();
            return true;
        };
        TKVMensagem::Mostra = [this](QWidget *, const QString &t, const QString &x, TKVMensagem::Icone i, int,
                                     int padrao) {
            caixas.push_back({t, x, i});
            if (respostas.empty()) return padrao;
            const int r = respostas.front();
            respostas.pop_front();
            return r;
        };
    }
    ~Roteiro()
    {
        TKVDialogoArquivo::Mostra = nullptr;
        TKVMensagem::Mostra = nullptr;
    }
    // Copying is deleted because both hooks capture this, and a copy would leave them pointing at
    // the original.
    Roteiro(const Roteiro &) = delete;
    Roteiro &operator=(const Roteiro &) = delete;

    QStringList Textos() const
    {
        QStringList r;
        for (const Caixa &c : caixas)
            r << c.texto;
        return r;
    }

    std::deque<QString> arquivos;
    std::deque<int> respostas;
    std::vector<Caixa> caixas;
    QStringList extensoes;
    int dialogos = 0;
};

} // namespace kvtest
