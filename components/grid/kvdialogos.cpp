/*
 * Shows file dialogs, message boxes and a progress window through static function objects that can
 * be swapped out. Execute, Informa, Erro and Pergunta all call through Mostra, and an empty Mostra
 * counts as a cancel or a No. TKVProgresso starts its clock at construction and creates its window
 * lazily, only once LimiteMs has passed, then processes events so Cancel can be clicked.
 * KVInstalaTraducaoQt loads Qt's own Brazilian Portuguese texts into the application.
 */
#include "kvdialogos.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTranslator>

TKVDialogoArquivo::TKVDialogoArquivo(Tipo tipo, QObject *owner) : QObject(owner), FTipo(tipo) {}

// Save dialogs accept any name and open dialogs only an existing file. FileName is preselected
// when set. On cancel or an empty selection it returns false and leaves FileName unchanged.
std::function<bool(TKVDialogoArquivo &, QWidget *)> TKVDialogoArquivo::Mostra = [](TKVDialogoArquivo &dlg,
                                                                                   QWidget *parent) {
    QFileDialog fd(parent);
    fd.setAcceptMode(dlg.TipoDialogo() == Tipo::Salvar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fd.setFileMode(dlg.TipoDialogo() == Tipo::Salvar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    fd.setDefaultSuffix(dlg.DefaultExt);
    if (!dlg.FileName.isEmpty()) fd.selectFile(dlg.FileName);
    if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty()) return false;
    dlg.FileName = fd.selectedFiles().constFirst();
    return true;
};

bool TKVDialogoArquivo::Execute(QWidget *parent)
{
    // With DefaultExt "pdf", a chosen "relatorio" becomes "relatorio.pdf", while "relatorio.txt"
    // is kept as it is.
    if (!Mostra || !Mostra(*this, parent)) return false;
    // As the platform's dialog does: a name typed without extension gets the default one.
    if (!DefaultExt.isEmpty() && QFileInfo(FileName).suffix().isEmpty())
        FileName += QLatin1Char('.') + DefaultExt;
    return true;
}

TKVMensagem::Funcao TKVMensagem::Mostra = [](QWidget *parent, const QString &titulo, const QString &texto,
                                             Icone icone, int botoes, int padrao) {
    QMessageBox::Icon i = QMessageBox::Information;
    switch (icone) {
    case Icone::Informacao:
        i = QMessageBox::Information;
        break;
    case Icone::Erro:
        i = QMessageBox::Critical;
        break;
    case Icone::Pergunta:
        i = QMessageBox::Question;
        break;
    case Icone::Aviso:
        i = QMessageBox::Warning;
        break;
    }
    // The box is parented to the parent's top-level window. The return value is the StandardButton
    // code that exec gives back.
    QMessageBox box(i, titulo, texto, QMessageBox::StandardButtons(botoes),
                    parent ? parent->window() : nullptr);
    // A padrao of 0 leaves the box without a default button.
    if (padrao) box.setDefaultButton(QMessageBox::StandardButton(padrao));
    return box.exec();
};

void TKVMensagem::Informa(QWidget *parent, const QString &texto, const QString &titulo)
{
    if (Mostra) Mostra(parent, titulo, texto, Icone::Informacao, QMessageBox::Ok, QMessageBox::Ok);
}

void TKVMensagem::Erro(QWidget *parent, const QString &texto, const QString &titulo)
{
    if (Mostra) Mostra(parent, titulo, texto, Icone::Erro, QMessageBox::Ok, QMessageBox::Ok);
}

bool TKVMensagem::Pergunta(QWidget *parent, const QString &titulo, const QString &texto)
{
    // An empty Mostra gives false, the same as a No.
    return Mostra && Mostra(parent, titulo, texto, Icone::Pergunta, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) == QMessageBox::Yes;
}

int TKVProgresso::LimiteMs = 500;
std::function<void(QProgressDialog *)> TKVProgresso::AoAtualizar;

TKVProgresso::TKVProgresso(QWidget *parent, int total) : FPai(parent), FTotal(total)
{
    FRelogio.start();
}

TKVProgresso::~TKVProgresso()
{
    delete FJanela;
}

bool TKVProgresso::Avanca(int feitos)
{
    // The clock is read every 64 records: cheap on fast rows, still lively on slow ones.
    if ((feitos & 63) != 0 && feitos != FTotal) return FCancelado;
    const qint64 agora = FRelogio.elapsed();
    // LimiteMs counts from construction, so a short export never opens a window.
    if (agora < LimiteMs) return FCancelado;
    if (!FJanela) {
        FJanela = new QProgressDialog(FPai ? FPai->window() : nullptr);
        FJanela->setWindowTitle(TKVMensagem::Titulo());
        FJanela->setCancelButtonText(QStringLiteral("Cancelar"));
        FJanela->setWindowModality(Qt::ApplicationModal);
        FJanela->setMinimumDuration(0);
        FJanela->setAutoClose(false);
        FJanela->setAutoReset(false);
        FJanela->setRange(0, std::max(FTotal, 1));
        FJanela->show();
        // Set to -1000 so that the first pass after creation always updates the window.
        FUltimaAtualizacao = -1000;
    }
    // Repaint about ten times a second; the events let the Cancel button through.
    if (agora - FUltimaAtualizacao >= 100 || feitos == FTotal) {
        FUltimaAtualizacao = agora;
        FJanela->setLabelText(QStringLiteral("Exportando registros: %1 de %2").arg(feitos).arg(FTotal));
        // The upper bound is at least 1, so a total of 0 still gives a range of 0..1.
        FJanela->setValue(std::min(feitos, std::max(FTotal, 1)));
        if (AoAtualizar) AoAtualizar(FJanela);
        QCoreApplication::processEvents();
        // The QPointer is checked again because processEvents may have destroyed the window. Once
        // set, FCancelado is never cleared.
        if (FJanela && FJanela->wasCanceled()) FCancelado = true;
    }
    return FCancelado;
}

QTranslator *KVInstalaTraducaoQt()
{
    if (!QCoreApplication::instance()) return nullptr;
    // The workstations are Brazilian whatever the machine's locale says.
    auto *traducao = new QTranslator(QCoreApplication::instance());
    // If loading or installing fails, the translator is deleted and nullptr is returned. On
    // success it belongs to the application.
    if (!traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(traducao)) {
        delete traducao;
        return nullptr;
    }
    return traducao;
}
