#pragma once
// TKVDatabase: the system's connection. Holds the connection description in plain
// properties and turns it into the Qt SQL driver's connection at connect time; installs
// the data-type mapping rules of the driver; owns the SQL-log settings. TKVTransaction is
// the transaction of a connection: it starts by itself, is never committed by the layer and
// is rolled back when the connection closes.

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "kvdataset.h"

#include <functional>
#include <memory>
#include <vector>

class TKVDatabase;

// Machine data written into the SQL-log lines.
struct TKVGravaLog {
    QString NmMaquina;
    QString NrIP;
};

// Data types of the access layer, as a result column is described before mapping.
enum class TKVDataType {
    dtUnknown,
    dtBoolean,
    dtInt16,
    dtInt32,
    dtInt64,
    dtDouble,
    dtCurrency,
    dtBCD,
    dtFmtBCD,
    dtDate,
    dtTime,
    dtDateTime,
    dtDateTimeStamp,
    dtAnsiString,
    dtWideString,
    dtMemo,
    dtWideMemo,
    dtHMemo,
    dtWideHMemo,
    dtBlob,
};

QString NomeTipoDado(TKVDataType tipo);

// One data-type mapping rule; a limit of -1 is not set.
struct TKVMapRule {
    TKVDataType SourceDataType;
    TKVDataType TargetDataType;
    int PrecMin = -1, PrecMax = -1, ScaleMin = -1, ScaleMax = -1, SizeMin = -1, SizeMax = -1;

    bool Aplica(TKVDataType tipo, int prec, int scale, int size) const;
    bool operator==(const TKVMapRule &) const = default;
};

class TKVTransaction : public QObject
{
    Q_OBJECT
public:
    explicit TKVTransaction(QObject *owner = nullptr);
    ~TKVTransaction() override;

    TKVDatabase *Connection() const { return FConnection; }
    void SetConnection(TKVDatabase *db) { FConnection = db; }

    // Options of the transaction (fixed by the constructor; readable for checks).
    bool AutoCommit() const { return false; }
    bool AutoStop() const { return false; }
    bool AutoStart() const { return true; }
    bool DisconnectRollback() const { return true; }

    bool Active() const { return FActive; }
    void StartTransaction();
    void Commit();
    void Rollback();
    // Commit, keeping a transaction open for what follows.
    void CommitRetaining();
    // Roll back, keeping a transaction open for what follows.
    void RollbackRetaining();

    // Starts the transaction when a statement needs one (AutoStart).
    void GaranteAtiva();

private:
    friend class TKVDatabase;
    QSqlDatabase &Banco() const;
    TKVDatabase *FConnection = nullptr;
    bool FActive = false;
};

class TKVDatabase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString HostName READ HostName WRITE SetHostName)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString User READ User WRITE SetUser)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(QString NmUsuario READ NmUsuario WRITE SetNmUsuario)
    Q_PROPERTY(QString NmMaquina READ NmMaquina WRITE SetNmMaquina)
    Q_PROPERTY(QString NrIP READ NrIP WRITE SetNrIP)
    Q_PROPERTY(bool GravaLog READ GravaLog WRITE SetGravaLog)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString DriverName READ DriverName WRITE SetDriverName)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
public:
    explicit TKVDatabase(QObject *owner = nullptr);
    ~TKVDatabase() override;

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString &value);
    QString HostName() const { return FHostName; }
    void SetHostName(const QString &v) { FHostName = v; }
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &v) { FDatabase = v; }
    QString User() const { return FUser; }
    void SetUser(const QString &v) { FUser = v; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString &v) { FPassword = v; }
    QString NmUsuario() const { return FNmUsuario; }
    void SetNmUsuario(const QString &v) { FNmUsuario = v; }
    QString NmMaquina() const { return FNmMaquina; }
    void SetNmMaquina(const QString &v) { FNmMaquina = v; }
    QString NrIP() const { return FNrIP; }
    void SetNrIP(const QString &v) { FNrIP = v; }
    int Port() const { return FPort; }
    void SetPort(int v) { FPort = v; }
    bool GravaLog() const { return FGravaLog; }
    void SetGravaLog(bool value);
    TKVGravaLog *DadosGravaLog() const { return FDadosGravaLog.get(); }

    // "FB", "Ora", "PG", "SQLite", "MSSQL" ... compared exactly.
    QString DriverName() const { return FDriverName; }
    void SetDriverName(const QString &v) { FDriverName = v; }

    bool Connected() const;
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Makes this connection a copy of another one and connects it.
    void GetDatabase(TKVDatabase *parent);

    // Whether the server still answers on this connection: a trivial statement of the server's
    // own. False when it is closed or the statement fails (attachment ended by the server, server
    // restarted, network cut); erro then holds the server's message.
    bool Responde(QString *erro = nullptr);
    // Closes what is left of the connection and connects it again from its own description.
    void Reconecta();

    // The parameter lines and mapping rules built by the last connect.
    QStringList Params() const { return FParams; }
    const std::vector<TKVMapRule> &MapRules() const { return FMapRules; }
    bool OwnMapRules() const { return FOwnMapRules; }

    TKVTransaction *Transaction() const { return FTransaction; }
    void SetTransaction(TKVTransaction *t);
    TKVTransaction *UpdateTransaction() const { return FUpdateTransaction; }
    void SetUpdateTransaction(TKVTransaction *t);

    // Field type a result column gets on this connection after the mapping rules.
    TFieldType TipoCampo(TKVDataType origem, int prec, int scale, int size) const;

    // The Qt connection (for the query and table components).
    QSqlDatabase &Banco() { return FBanco; }
    const QString &NomeConexao() const { return FNomeConexao; }

    // Connection timeout in seconds given to drivers that take one.
    static constexpr int TempoConexaoSeg = 15;

    // Cancels the statement running on this connection from another thread (the time-out
    // watchdog); empty when the driver offers no way to do it.
    std::function<void()> Cancelamento() const;

    // Machine data: the computer name and the local IP address.
    static QString NomeMaquina();
    static QString IPLocal();

    // Cursors of this connection still half read (a query reading in blocks). A commit, a
    // rollback and the disconnect close them, and where the server keeps one pending result per
    // connection any other statement discards it: before those, each reads the rest of its rows
    // (TerminaLeiturasPendentes), so a dataset never ends with rows silently missing.
    void RegistraLeituraPendente(QObject *leitor, std::function<void()> terminaLeitura);
    void RemoveLeituraPendente(QObject *leitor);
    void TerminaLeiturasPendentes();
    bool TemLeituraPendente() const { return !FLeiturasPendentes.empty(); }
    // Whether another statement on the connection would discard a half-read result: every server
    // but Firebird, whose transactions keep several cursors open side by side.
    bool UmCursorPorVez() const { return FDriverName != QLatin1String("FB"); }

private:
    void MontaParametros();
    void InstalaRegras();
    void Conecta();

    QString FDatabaseName, FHostName, FDatabase, FUser, FPassword, FNmUsuario, FNmMaquina, FNrIP;
    QString FDriverName;
    int FPort = 0;
    bool FGravaLog = false;
    std::unique_ptr<TKVGravaLog> FDadosGravaLog;
    QStringList FParams;
    std::vector<TKVMapRule> FMapRules;
    bool FOwnMapRules = false;
    TKVTransaction *FTransaction = nullptr;
    TKVTransaction *FUpdateTransaction = nullptr;
    TKVTransaction *FTransacaoPadrao = nullptr;
    QString FNomeConexao;
    QSqlDatabase FBanco;
    std::shared_ptr<void> FCancelaPG; // PGcancel of the open PostgreSQL connection
    std::vector<std::pair<QObject *, std::function<void()>>> FLeiturasPendentes;
};
