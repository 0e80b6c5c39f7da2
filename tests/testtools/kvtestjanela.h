#pragma once
// For the tests of the main window's tabs (they link the application): the message boxes recorded
// instead of shown, and the cells of a data grid as the grid shows them.

#include "fmkvvexlo.h"
#include "kvdbgrid.h"

#include <QPoint>
#include <QTest>
#include <QStringList>

namespace kvtest
{

// Records the information and error boxes; every question is answered "No".
class Gravador : public TKVMensagens
{
public:
    QStringList infos, erros;
    void Informacao(QWidget *, const QString &, const QString &texto) override { infos << texto; }
    void Erro(QWidget *, const QString &, const QString &texto) override { erros << texto; }
    bool Pergunta(QWidget *, const QString &, const QString &) override { return false; }
};

// The same, checking that every information box carries the window's caption.
class GravadorDaJanela : public Gravador
{
public:
    void Informacao(QWidget *pai, const QString &titulo, const QString &texto) override
    {
        QCOMPARE(titulo, TFmKV_Vexlo::Caption);
        Gravador::Informacao(pai, titulo, texto);
    }
};

// Text of a cell of a grid as it shows it (empty for a column the grid lacks).
inline QString Celula(TKVDBGrid *g, int linha, const QString &campo)
{
    TKVColumn *c = g->GetColumn(campo);
    return c ? g->model()->index(linha, c->Index()).data().toString() : QString();
}

// The first row whose cell in `campo` shows `valor`, or -1.
inline int LinhaDe(TKVDBGrid *g, const QString &campo, const QString &valor)
{
    for (int i = 0; i < g->model()->rowCount(); ++i)
        if (Celula(g, i, campo) == valor) return i;
    return -1;
}

// The centre of a cell on the screen, where a click lands.
inline QPoint Centro(TKVDBGrid *g, int linha, const QString &campo)
{
    return g->visualRect(g->model()->index(linha, g->GetColumn(campo)->Index())).center();
}

} // namespace kvtest
