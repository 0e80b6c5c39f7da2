#pragma once
// The file dialogs, message boxes and progress window of the grid's exports, import, print and
// filter dialog. Each goes through a replaceable function, so tests (and headless runs) choose
// the file names and the answers instead of blocking on a modal window.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
#include <QProgressDialog>

// The grid's save dialog (sdExp) and open dialog (odImp).
class TKVDialogoArquivo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DefaultExt MEMBER DefaultExt)
    Q_PROPERTY(QString FileName MEMBER FileName)
public:
    enum class Tipo { Salvar, Abrir };
    TKVDialogoArquivo(Tipo tipo, QObject *owner);

    Tipo TipoDialogo() const { return FTipo; }
    QString DefaultExt;
    QString FileName;

    // Shows the dialog; true when a file was chosen (then in FileName).
    bool Execute(QWidget *parent);

    // How the dialog is shown: by default a QFileDialog; tests put a function of their own here.
    static std::function<bool(TKVDialogoArquivo &dialogo, QWidget *parent)> Mostra;

private:
    Tipo FTipo;
};

// Message boxes of the component library.
struct TKVMensagem {
    enum class Icone { Informacao, Erro, Pergunta, Aviso };
    // Buttons and answers are QMessageBox::StandardButton values.
    using Funcao = std::function<int(QWidget *parent, const QString &titulo, const QString &texto,
                                     Icone icone, int botoes, int padrao)>;
    static Funcao Mostra;

    // The boxes of the component library are captioned "Orvan ERP".
    static QString Titulo() { return QStringLiteral("Orvan ERP"); }
    static void Informa(QWidget *parent, const QString &texto, const QString &titulo = Titulo());
    static void Erro(QWidget *parent, const QString &texto, const QString &titulo = Titulo());
    // Yes/No question, No preselected; true for Yes.
    static bool Pergunta(QWidget *parent, const QString &titulo, const QString &texto);
};

// Progress of a long export: after LimiteMs a window shows the records done out of the total
// with a Cancel button. Avanca is cheap enough to call on every record.
class TKVProgresso
{
public:
    TKVProgresso(QWidget *parent, int total);
    ~TKVProgresso();
    TKVProgresso(const TKVProgresso &) = delete;
    TKVProgresso &operator=(const TKVProgresso &) = delete;

    // Records done so far; true when the user asked to cancel.
    bool Avanca(int feitos);
    bool Cancelado() const { return FCancelado; }
    // The window, once shown (for tests).
    QProgressDialog *Janela() const { return FJanela; }

    // Time before the window shows, in milliseconds.
    static int LimiteMs;
    // Called whenever the window is shown or updated (tests click Cancel from here).
    static std::function<void(QProgressDialog *)> AoAtualizar;

private:
    QPointer<QWidget> FPai;
    int FTotal;
    QElapsedTimer FRelogio;
    qint64 FUltimaAtualizacao = 0;
    QPointer<QProgressDialog> FJanela;
    bool FCancelado = false;
};

// Raised when the user cancels a long export; the export leaves no file behind.
struct EExportacaoCancelada {
};

// Qt's own texts in Portuguese (standard buttons "Sim", "Não", "Cancelar", the file dialog): the
// Brazilian catalogues of the distribution's Qt translations, installed in the application. Call
// once, after the application object exists. The translator belongs to the application; none when
// the catalogue is not installed.
class QTranslator;
QTranslator *KVInstalaTraducaoQt();
