#pragma once
// TFmKV_Vexlo: the monitor's main window. Start-up (configuration, platform mode, the two
// connections, the company list), the tray icon, the close buttons, the hidden SQL editor,
// the on-screen and table logs, ERP table-name resolution and the shared text operations.

#include "kvdatabase.h"
#include "kvnucleo.h"
#include "kvquery.h"
#include "untcpopesquisa.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class TKVClientDataSet;
class TKVDataFrete;
class TKVPlenvo;
class TKVTelaPlenvo;
class QMessageBox;
class TKVJadlog;
class TKVDBGrid;
class TMREnter;
class QTimer;
class QToolButton;
class QWidget;

// Object attached to each company entry of CBEmpresa: its EMP_PAT.
class TStrObj
{
public:
    explicit TStrObj(QString value = {}) : Value(std::move(value)) {}
    QString Value;
};
Q_DECLARE_METATYPE(TStrObj)

// The one way the window shows message boxes; tests put a recorder in its place.
class TKVMensagens
{
public:
    virtual ~TKVMensagens() = default;
    virtual void Informacao(QWidget *pai, const QString &titulo, const QString &texto);
    virtual void Erro(QWidget *pai, const QString &titulo, const QString &texto);
    virtual bool Pergunta(QWidget *pai, const QString &titulo, const QString &texto);
};

class TFmKV_Vexlo : public QMainWindow, public TKVRelato
{
    Q_OBJECT
public:
    // pastaConfig: folder of KV_Vexlo.ini (the executable's folder when empty).
    explicit TFmKV_Vexlo(const QString &pastaConfig = {}, TKVMensagens *mensagens = nullptr,
                         QWidget *parent = nullptr);
    ~TFmKV_Vexlo() override;

    static const QString Caption;
    static inline const QString &ArquivoIni = TKVNucleo::ArquivoIni;

    // What the window shares with the headless runner: configuration, connections, table names,
    // the integration log table. Created first, so the references below bind to it.
    TKVNucleo *const Nucleo;

    // Configuration
    QString LerConfiguracao(const QString &secao, const QString &chave, const QString &arquivo) const
    {
        return Nucleo->LerConfiguracao(secao, chave, arquivo);
    }
    bool GravarConfiguracao(const QString &secao, const QString &chave, const QString &valor);
    static QString MapearDriver(const QString &tipo) { return TKVNucleo::MapearDriver(tipo); }
    QString CaminhoIni() const { return Nucleo->CaminhoIni(); }

    // Start-up and window commands
    void FormCreate();
    void CBEmpresaCloseUp();
    void cbIntegracoesCloseUp();
    void Restaurar1Click();
    void Minimizar1Click();
    void FechaJanela();
    void ExecutaEditorSQL();

    // Logs
    void RegistraLog(const QString &texto) override;
    void RegistraLogJadlog(const QString &texto);
    void GravaLogIntegracao(const QString &descricao, const QString &chave, const QString &evento,
                            int status);
    QString NomeIntegracao() const { return Nucleo->NomeIntegracao(); }
    static QString LinhaDeLog(const QString &texto, const QDateTime &quando)
    {
        return TKVNucleo::LinhaDeLog(texto, quando);
    }
    // The memos keep this many newest lines.
    static constexpr int MaxLinhasLog = 5000;

    // ERP table names and text operations
    QString NomeTabela(const QString &logico) { return Nucleo->NomeTabela(logico); }
    static QString LimpaDocumento(const QString &texto) { return TKVNucleo::LimpaDocumento(texto); }
    static QString FloatParaSQL(double valor) { return TKVNucleo::FloatParaSQL(valor); }
    static QString FormataCNPJ(const QString &texto) { return TKVNucleo::FormataCNPJ(texto); }
    static QString Aspas(const QString &texto) { return TKVNucleo::Aspas(texto); }

    // State read by the integrations
    QString &sPlataforma;
    bool &bDataFrete;
    bool &bVexloManual;
    QString &sEmpresa;
    qint32 IEspera = 0;
    QString sEndereco;
    QString sToken;

    TKVDatabase *const KVDatabase1;
    TKVDatabase *const KVDatabase2;
    TKVTransaction *const KVTransaction1;
    TKVTransaction *const KVTransaction2;
    TKVQuery *Query1 = nullptr, *QueryAux1 = nullptr, *QryEmpresa = nullptr, *QryTransp = nullptr,
             *QryItens = nullptr, *QryCubagem = nullptr, *QryNotasJL = nullptr, *QryRastreio = nullptr;
    TKVQuery *Query2 = nullptr, *QueryAux2 = nullptr, *KVQuery2 = nullptr, *QrySQL = nullptr;

    QTimer *Timer1 = nullptr;
    QTimer *TimerJL = nullptr;
    QSystemTrayIcon *RxTrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    QComboBox *cbIntegracoes = nullptr;
    QComboBox *CBEmpresa = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr, *TabSheet6 = nullptr;
    QPlainTextEdit *MmLog = nullptr;
    QPlainTextEdit *mmLogJadlog = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    TKVDBGrid *KVDBGrid3 = nullptr, *KVDBGrid4 = nullptr, *KVDBGrid5 = nullptr, *dbGridJadlog = nullptr;
    TMREnter *MREnter1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *BitBtn1 = nullptr;
    QDateEdit *dteEmiIni02 = nullptr;
    QDateEdit *dteEmiFim02 = nullptr;
    QPushButton *btnFechar = nullptr;
    QPushButton *btnAtivarJL = nullptr, *btnDesativarJL = nullptr, *btnFecharJL = nullptr;
    QLineEdit *edtTranspJL = nullptr;
    TPesquisa *pqTranspJL = nullptr;
    // Search statement of the carrier search button (lines).
    QStringList pqTranspJLSQL;

    // "Data Frete" tab (fmkvvexlo_datafrete.cpp): the quote work, its two lists and controls.
    TKVDataFrete *DataFrete = nullptr;
    TKVClientDataSet *tbNotas = nullptr;
    TKVClientDataSet *tbTransp = nullptr;
    QLineEdit *EdtNota = nullptr;
    TKVDBGrid *KVDBGrid1 = nullptr, *KVDBGrid2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btnConsultar = nullptr, *btnGravar = nullptr;
    QLabel *lblCertificadoDF = nullptr;
    void btnConsultarClick();
    void btnGravarClick();
    void EdtNotaExit();
    void CriaTabelasDataFrete();

    // Plenvo side of the "Vexlo" tab (fmkvvexlo_plenvo.cpp): the cycles, "Ativar"/"Desativar",
    // Timer1 and the "Transportadoras" page.
    TKVPlenvo *Plenvo = nullptr;
    TKVTelaPlenvo *TelaPlenvo = nullptr;
    TKVClientDataSet *tbNotasVX = nullptr;
    TKVClientDataSet *tbTranspVX = nullptr;
    QLineEdit *EdtNumNF = nullptr;
    QComboBox *CbStatus = nullptr;
    QMenu *PopupMenu2 = nullptr;
    // The notice of the cycles' outer errors and the cycles failed since it was last closed.
    QMessageBox *AvisoErroCiclo = nullptr;
    int CiclosComErro = 0;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Timer1Timer();
    void AvisaErroCiclo(const QString &texto);
    // "Jadlog" tab (fmkvvexlo_jadlog.cpp): the selection and the order pass, the list and controls.
    TKVJadlog *Jadlog = nullptr;
    TKVClientDataSet *tbNotasJL = nullptr;
    QLineEdit *edtDescTransJL = nullptr;
    QPushButton *btnConsJadlog = nullptr;
    bool SelecionaNotasJadlog();
    void EnviaNotasJadlog();
    void btnConsJadlogClick();
    void btnAtivarJLClick();
    void btnDesativarJLClick();
    void TimerJLTimer();
    void edtTranspJLChange();
    QVariant LocalizaValor(const QString &tabela, const QString &camposChave, const QString &valoresChave,
                           const QString &campoResultado);

    TKVMensagens &Mensagens() { return *FMensagens; }
    void MostraErro(const QString &texto) override;
    void MostraInformacao(const QString &texto) override;
    bool Pergunta(const QString &texto) override;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void MontaTela();
    void MontaVexlo();
    void MontaDataFrete();
    void MontaJadlog();
    void PreparaBancoTroca();
    void MostraAbas();
    int LeInteiro(const QString &secao, const QString &chave) const;
    void MostraTabela(QWidget *aba, bool visivel);
    TKVDBGrid *NovaGrade(QWidget *pai, const char *nome);
    void ExecutaDataFrete(void (TKVDataFrete::*comando)());
    void LigaPlenvo();
    void ExecutaTelaPlenvo(const std::function<void()> &comando);
    void LigaJadlog();
    void SincronizaJadlog();

    std::unique_ptr<TKVMensagens> FMensagensPadrao;
    TKVMensagens *FMensagens = nullptr;
};
