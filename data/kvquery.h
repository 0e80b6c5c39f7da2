#pragma once
// TKVQuery: the query component through which every statement runs. It translates the
// statement into the connected server's dialect right before it runs, applies the driver's
// time-out, reports failures as EDatabaseError with fixed texts, retries time-outs and
// deadlocks on request, writes the SQL log file, and is a dataset over the result rows.

#include "kvdatabase.h"
#include "kvdataset.h"
#include "kverros.h"
#include "kvresultado.h"

#include <QPointer>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

class QSqlError;

// Statement text as a list of lines; the text always ends in a line break (CR LF).
class TKVStrings
{
public:
    void Add(const QString &linha);
    void Clear();
    int Count() const { return int(FLinhas.size()); }
    const QString &operator[](int i) const { return FLinhas[i]; }
    const QString &Text() const;
    void SetText(const QString &texto);
    TKVStrings &operator<<(const QString &linha)
    {
        Add(linha);
        return *this;
    }
    // Grows with every change (the query uses it to know its parameters are stale).
    quint64 Versao() const { return FVersao; }
    // Called after every change of the text (the query closes itself: an open query whose
    // text changed would otherwise keep showing the old statement's rows).
    std::function<void()> AoMudar;

private:
    void Mudou();
    QStringList FLinhas;
    mutable QString FTexto; // the joined text, made on demand
    quint64 FVersao = 0;
};

// A named parameter of a statement (":DATA_REMESSA").
class TKVParam
{
public:
    explicit TKVParam(QString nome = {}) : FNome(std::move(nome)) {}
    const QString &Name() const { return FNome; }
    QVariant Value;
    void SetAsDateTime(const QDateTime &v) { Value = v; }
    void SetAsDate(const QDate &v) { Value = v; }
    void SetAsString(const QString &v) { Value = v; }
    void SetAsInteger(int v) { Value = v; }
    void SetAsFloat(double v) { Value = v; }
    void Clear() { Value = QVariant(); }

private:
    QString FNome;
};

class TKVQuery : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(TKVDatabase *Database READ Database WRITE SetDatabase)
    Q_PROPERTY(bool AutoTransacao READ AutoTransacao WRITE SetAutoTransacao)
    Q_PROPERTY(bool TempoLimite READ TempoLimite WRITE SetTempoLimite)
public:
    // The platform's value for an unlimited time-out (all 32 bits set).
    static constexpr quint32 SemLimite = 0xFFFFFFFFu;

    explicit TKVQuery(QObject *owner = nullptr);
    ~TKVQuery() override;

    TKVDatabase *Database() const { return FDatabase; }
    void SetDatabase(TKVDatabase *db);
    bool AutoTransacao() const { return FAutoTransacao; }
    void SetAutoTransacao(bool v) { FAutoTransacao = v; }
    bool TempoLimite() const { return FTempoLimite; }
    void SetTempoLimite(bool v) { FTempoLimite = v; }
    bool BloqueiaDelete = true;
    bool TimeOutOpen = false;

    // Reading in blocks, for a window over a large result: Open reads only this many rows and
    // keeps the cursor; the rest comes as the views ask for it (CarregaMaisRegistros), or all at
    // once when something needs every row (see TDataSet). 0, the default, reads every row at open.
    // Before a commit, a rollback or the disconnect, and on servers with one pending result per
    // connection before any other statement, the rest is read (TKVDatabase::TerminaLeiturasPendentes).
    int TamanhoBloco() const { return FTamanhoBloco; }
    void SetTamanhoBloco(int linhas) { FTamanhoBloco = std::max(0, linhas); }
    // The failure of the last reading of rest that could not be raised (a commit went on without
    // those rows); empty when none.
    QString ErroLeitura() const { return FErroLeitura; }

    TKVStrings SQL;
    TKVParam &ParamByName(const QString &nome);
    int ParamCount();

    void Open();
    void ExecSQL();
    void TryExecSQL();
    // The pause between TryExecSQL's runs (a second), as the integrations' waits: tests count it.
    static std::function<void(int ms)> PausaTentativa;
    int RowsAffected() const;

    // Translates the statement text in place into the dialect of the connected server
    // (TKVTradutor), keeping the last statement and its translation as a cache.
    void TraduzSQL();
    // Told every statement text as its caller wrote it, before a translation (tests collect the
    // statements the program really runs, to check their translation for servers not at hand).
    static inline std::function<void(const QString &texto)> AoTraduzir;
    // Columns of a table other than large objects, in column order, from the Oracle catalogue
    // (USER_TAB_COLUMNS), read through Open on a new query on db. The translator asks it to
    // expand "alias.*".
    static QStringList ColunasCatalogo(TKVDatabase *db, const QString &tabela);
    // The statement text with each parameter's value written where its name stands, as a literal:
    // what the SQL log shows, so that a line tells what ran. Only the log reads it; the server
    // gets the values bound.
    QString TextoComValores();

    // Execution time-out in milliseconds currently set (SemLimite = none).
    quint32 CmdExecTimeout() const { return FCmdExecTimeout; }
    // The time-out ExecSQL uses for a driver: 60 s on Firebird, 30 s on the others (tests
    // shorten them to see a time-out happen).
    static quint32 TempoLimiteDriver(const QString &driver, bool tempoLimite);
    static inline quint32 TempoLimiteFBMs = 60000;
    static inline quint32 TempoLimiteOutrosMs = 30000;

    const QString &SQLOriginal() const { return FSQLOriginal; }
    const QString &SQLAnterior() const { return FSQLAnterior; }
    bool Carregado() const { return FbCarregado; }
    QString DriverName() const;

    // SQL log file: one line appended per call (see kvquery.cpp for the format).
    static void GravaLogSQL(const QString &maquina, const QString &ip, const QString &usuario,
                            const QString &texto);
    static QString PastaLogSQL();
    static QString ArquivoLogSQL(const QString &maquina, const QDate &dia);
    // Name of the window active at the moment of logging; the application sets it.
    static std::function<QString()> NomeJanelaAtiva;

    // Turns a failure of the Qt driver into the error the system raises; estadosOdbc are the
    // SQLSTATEs of an ODBC statement's failure.
    static EDatabaseError ErroDoBanco(const QString &driver, const QSqlError &erro,
                                      const QStringList &estadosOdbc = {});

protected:
    void OpenCursor() override;
    void CloseCursor() override;
    std::unique_ptr<TField> CriaCampoDe(const TFieldDef &def) override;
    void DoBeforeDelete() override;
    bool PodeCarregarMais() const override { return FLeituraPendente; }
    int LeMaisLinhas(int n) override;
    int BlocoPadrao() const override { return FTamanhoBloco > 0 ? FTamanhoBloco : 1000; }

private:
    void VerificaBanco();
    void ExecutaNoBanco(bool trazLinhas);
    void RegistraFalha(const QString &texto);
    void CarregaParametros();
    void DefineCampos(QSqlQuery &q);
    // Before a statement runs on the connection: this query's own half-read cursor (its Qt query
    // is reused) and, where the server keeps one pending result, the others read the rest.
    void AntesDoComando();
    // Reads the rest of a half-read cursor (failures kept in ErroLeitura), then drops it.
    void TerminaLeitura();
    void LargaCursor();

    QPointer<TKVDatabase> FDatabase; // cleared when the connection goes first
    bool FAutoTransacao = true;
    bool FTempoLimite = true;
    quint32 FCmdExecTimeout = SemLimite;
    QString FSQLOriginal;
    QString FSQLAnterior;
    bool FbCarregado = false;
    int FRowsAffected = -1;
    std::unique_ptr<QSqlQuery> FQuery;
    KVDescricaoGuardada FDescricao; // of FQuery's last result
    std::map<QString, TKVParam> FParams;
    QStringList FOrdemParams;
    quint64 FVersaoParams = ~0ull;
    int FTamanhoBloco = 0;
    bool FLeituraPendente = false;
    std::vector<KVColunaResultado> FColunasLeitura;
    QString FErroLeitura;
};
