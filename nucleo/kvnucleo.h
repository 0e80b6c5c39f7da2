#pragma once
// TKVNucleo: what the window and the headless runner share and every integration uses. The
// configuration file, the platform mode, the ERP and exchange connections, ERP table-name
// resolution, the integration log table and the shared text operations; no widgets.
// TKVRelato: where an integration reports (the window's memos and boxes, the runner's standard
// output and error, a test's recorder).

#include "kvdatabase.h"
#include "kvquery.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class TKVRelato
{
public:
    virtual ~TKVRelato() = default;
    // One line of the integration's log (the date and time are put in front by the sink).
    virtual void RegistraLog(const QString &texto) = 0;
    // An error that ends the running command.
    virtual void MostraErro(const QString &texto) = 0;
    // An information box of the integration.
    virtual void MostraInformacao(const QString &texto) = 0;
    // A yes/no question; a sink without a user answers no.
    virtual bool Pergunta(const QString &texto) = 0;
};

class TKVNucleo : public QObject
{
    Q_OBJECT
public:
    // pastaConfig: folder of KV_Vexlo.ini.
    explicit TKVNucleo(const QString &pastaConfig, QObject *parent = nullptr);
    ~TKVNucleo() override;

    static const QString ArquivoIni;

    // Configuration
    QString LerConfiguracao(const QString &secao, const QString &chave, const QString &arquivo) const;
    QString LerConfiguracao(const QString &secao, const QString &chave) const
    {
        return LerConfiguracao(secao, chave, ArquivoIni);
    }
    // False when the file cannot be written; erro says why.
    bool GravarConfiguracao(const QString &secao, const QString &chave, const QString &valor, QString *erro);
    QString CaminhoIni() const;
    QString PastaConfig() const { return FPastaConfig; }
    static QString MapearDriver(const QString &tipo);
    // An integer key; raises Exception when the text is not one.
    int LeInteiro(const QString &secao, const QString &chave) const;
    // A timer interval in milliseconds from an integer key counted in units of msPorUnidade
    // ("segundos", "minutos"): zero, a negative value or one whose milliseconds no timer holds
    // raises one error naming the key and the accepted range.
    int LeIntervaloMs(const QString &secao, const QString &chave, int msPorUnidade,
                      const QString &unidade) const;

    // Reads Plataforma/Tipo: sPlataforma, bDataFrete, bVexloManual.
    void LePlataforma();
    // Connects a database from a section of the INI (Servidor, Base, Usuario, Senha).
    void ConectaPelaConfiguracao(TKVDatabase *db, const QString &secao, const QString &driver);
    // The ERP connection (Banco1) and the company last chosen.
    void ConectaERP();
    // The exchange connection (Banco2), with its start-up statement on SQL Server.
    void ConectaTroca();
    // Before each cycle: the ERP connection, and the exchange one when troca, must still answer.
    // One the server dropped (attachment ended, server restarted, network cut) is made again from
    // its own description, with a memo line through relato. When it cannot be made yet, raises
    // Exception with one line naming the connection; the next cycle tries again.
    void RestauraConexoes(bool troca, TKVRelato &relato);
    // Connections made again by RestauraConexoes so far (ERP and exchange).
    int Reconexoes() const { return FReconexoes; }

    // Logs
    static QString LinhaDeLog(const QString &texto, const QDateTime &quando);
    QString NomeIntegracao() const;
    // A row of LOG_INTEGRACAO for the company sEmpresa, or for the one given.
    void GravaLogIntegracao(const QString &descricao, const QString &chave, const QString &evento, int status)
    {
        GravaLogIntegracao(descricao, chave, evento, status, sEmpresa);
    }
    void GravaLogIntegracao(const QString &descricao, const QString &chave, const QString &evento, int status,
                            const QString &empresa);
    // Told of every row of the integration log, written or not (an ERP without LOG_INTEGRACAO):
    // the invoice events the runner counts.
    std::function<void(const QString &descricao, const QString &chave, const QString &evento, int status)>
        AoGravarLog;
    // The connection has that table (or view); false when it has not or the catalogue cannot say.
    static bool TemTabela(TKVDatabase *db, const QString &tabela);

    // ERP table names and text operations
    QString NomeTabela(const QString &logico);
    // True when an ARQUIVO of ARQLOCAL is the physical table of the logical name: the name itself,
    // or the name in upper case followed by a company suffix ("_" and three characters).
    static bool NomeFisicoDe(const QString &logico, const QString &arquivo);
    static QString LimpaDocumento(const QString &texto);
    static QString FloatParaSQL(double valor);
    static QString FormataCNPJ(const QString &texto);
    static QString Aspas(const QString &texto);

    QString sPlataforma;
    bool bDataFrete = false;
    bool bVexloManual = false;
    bool bJadlog = false;
    QString sEmpresa;

    TKVDatabase *KVDatabase1 = nullptr;
    TKVDatabase *KVDatabase2 = nullptr;
    TKVTransaction *KVTransaction1 = nullptr;
    TKVTransaction *KVTransaction2 = nullptr;
    TKVQuery *QryLog = nullptr;

private:
    QString FPastaConfig;
    // LOG_INTEGRACAO was found on KVDatabase1: the catalogue is not asked again before each row
    // (a cycle writes several per invoice). Forgotten on a new ERP connection and when an insert
    // fails, so a table dropped meanwhile is looked for again.
    bool FTemLogIntegracao = false;
    int FReconexoes = 0;
    void Restaura(TKVDatabase *db, const QString &nome, TKVRelato &relato);
    // The exchange session's start-up statement (SQL Server).
    void IniciaSessaoTroca();
};
