#pragma once
// Test fixture: a fresh database per test on each server. Firebird is an embedded file in a
// temporary folder; PostgreSQL is a new database on the server the test script started
// (KV_PGHOST, KV_PGPORT, KV_PGUSER, KV_PGPASSWORD).

#include "kvdatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kvtest
{

bool PostgresConfigurado();
// KV_SO_FIREBIRD=1 marks a run meant to cover Firebird alone: its PostgreSQL cases skip. Neither
// ./test.sh nor CI sets it, so there a missing server fails the run.
bool SoFirebird();
// Why a PostgreSQL case could not run, and how to run it.
const char *MensagemSemPostgres();

// Rows "FB" and "PG" of a global data table (column "driver").
void LinhasServidores();
// The same plus "FBSRV", a Firebird server reached over the network (KV_FBHOST, KV_FBUSER,
// KV_FBPASSWORD, started by tools/with-servers.sh), for the connection and fault tests: real
// shops run the server, whose lost attachments and restarts the embedded engine never shows.
void LinhasServidoresComServidorFB();
bool ServidorFBConfigurado();
// Stops ("stop") or starts ("start") the test Firebird server (KV_FBCONTROLE); fails the test when
// it cannot.
void ControlaServidorFB(const QString &acao);
// The driver a TKVDatabase takes for a row of the tables above: "FBSRV" is "FB" over the network.
inline QString DriverDe(const QString &servidor)
{
    return servidor == QLatin1String("FBSRV") ? QStringLiteral("FB") : servidor;
}

// Makes the ODBC driver name "FreeTDS" of this process load psqlODBC (Debian's odbc-postgresql),
// through an odbcinst.ini of its own in a temporary folder (ODBCSYSINI): the SQL Server code path
// of the connection and the query (QODBC, statement time-out, cancel, errors) then runs against
// the test PostgreSQL server. Fails the test when psqlODBC is not installed.
void PreparaOdbc();

// Where the SQL log of a machine (this one by default) and of today must be: "Log/SQL/" beside the
// executable, named <machine>-<yyyymmdd>.log ("MaqDesconhecida" without a machine name).
QString ArquivoLog(const QString &maquina = TKVDatabase::NomeMaquina());
// The lines of this machine's SQL log of today (Windows-1252, "\r\n"); none without the file.
QStringList LinhasLog();
// The text field (the 5th) of a log line.
QString TextoLog(const QString &linha);

// Statements of a DDL script (whole-line "--" comments dropped; ";" at line end closes one).
QStringList ComandosDoScript(const QString &caminho);

// The tables a test database starts with: none, the ERP's (db/<server>/erp.sql) or the exchange
// database's (db/<server>/exchange.sql). Each database gets its own alone, as in production, so a
// statement sent to the wrong connection fails.
enum class Esquema { Nenhum, Erp, Troca };

class BancoTeste
{
public:
    // Creates a database on the server of a row ("FB" embedded, "FBSRV" the Firebird server, "PG")
    // holding the tables of esquema.
    BancoTeste(const QString &servidor, Esquema esquema);
    ~BancoTeste();
    BancoTeste(const BancoTeste &) = delete;
    BancoTeste &operator=(const BancoTeste &) = delete;

    // The TKVDatabase driver ("FB" for both Firebird rows) and the row itself.
    const QString &Driver() const { return FDriver; }
    const QString &Servidor() const { return FServidor; }
    // The connection description as TKVDatabase takes it.
    QString DatabaseName() const { return FDatabaseName; }
    QString User() const { return FUser; }
    QString Password() const { return FPassword; }
    int Port() const { return FPort; }
    QString Pasta() const { return FPasta.path(); }

    // A new, connected TKVDatabase on this database.
    std::unique_ptr<TKVDatabase> Conecta(QObject *owner = nullptr) const;
    // Points a connection of the caller's (a core's ERP or exchange one) at this database and
    // connects it.
    void Liga(TKVDatabase *db) const;
    // Ends the server session of a connection to this database as a DBA would (MON$ATTACHMENTS
    // on Firebird, pg_terminate_backend on PostgreSQL); fails the test when it cannot.
    void EncerraSessao(TKVDatabase *db) const;
    // A PostgreSQL test database reached the way SQL Server is: driver "MSSQL", that is QODBC
    // with the connection string of the FreeTDS driver, which PreparaOdbc points at psqlODBC.
    std::unique_ptr<TKVDatabase> ConectaOdbc(QObject *owner = nullptr) const;
    // Runs statements outside any transaction (each one commits); fails the test on error.
    void Executa(const QStringList &comandos) const;
    void Executa(const QString &comando) const { Executa(QStringList{comando}); }
    // One statement with its "?" placeholders bound to the values, in order: a value that looks
    // like SQL reaches the table exactly as given.
    void Executa(const QString &comando, const QVariantList &valores) const;
    // Value of the first column of the first row (with its "?" placeholders bound, in order).
    QVariant Valor(const QString &select, const QVariantList &valores = {}) const;
    // Opens the fixture's own connection again (after the test restarted the server).
    void Reabre() const;
    // The fixture's own connection, outside the monitor's transactions: each statement commits
    // and sees the latest commits.
    QSqlDatabase Admin() const;

private:
    QString FDriver, FServidor;
    QTemporaryDir FPasta;
    QString FDatabaseName, FUser, FPassword, FNomePg, FConexao;
    int FPort = 0;
};

} // namespace kvtest

// A PostgreSQL case without the server fails loudly (a skip would leave a plain ctest green with
// the PostgreSQL cases never run), unless the run is marked Firebird-only (SoFirebird).
#define KV_SEM_POSTGRES()                                                                                    \
    do {                                                                                                     \
        if (kvtest::SoFirebird()) QSKIP("PostgreSQL não configurado (KV_SO_FIREBIRD)");                      \
        QFAIL(kvtest::MensagemSemPostgres());                                                                \
    } while (false)
#define KV_EXIGE_POSTGRES()                                                                                  \
    do {                                                                                                     \
        if (!kvtest::PostgresConfigurado()) KV_SEM_POSTGRES();                                               \
    } while (false)

// A Qt SQL call that must succeed; prints the server's error otherwise.
#define KV_VERIFY_SQL(q, expr) QVERIFY2((q).expr, qPrintable((q).lastError().text()))
