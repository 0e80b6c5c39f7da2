/*
 * Implements the fixture declared in kvtestdb.h: environment checks, the ODBC driver redirect, SQL
 * log lookup and the BancoTeste database lifecycle. The constructor turns the row name into a
 * server, creates a fresh database there, opens an admin connection under a process-unique name
 * and runs the schema script through it. Executa, Valor, Reabre and EncerraSessao all use that
 * admin connection through Admin(), while Conecta, Liga and ConectaOdbc hand the same description
 * to a TKVDatabase. Every failure goes through Falha, which throws. The destructor closes and
 * removes the admin connection, then drops a PostgreSQL database through a separate connection.
 */
#include "kvtestdb.h"

#include "kverros.h"
#include "kvfirebird.h"
#include "kvscript.h"
#include "kvtexto.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <stdexcept>
#include <unistd.h>

#ifndef KV_DB_DIR
#error KV_DB_DIR must name the folder of the DDL scripts
#endif

namespace kvtest
{

namespace
{
// Shared by every fixture in the process; each constructor takes the next value, so admin
// connection names and PostgreSQL database names differ between fixtures alive at once.
QAtomicInt gContador;

// Throws instead of returning, so the constructor and helpers that return values need no error
// path of their own.
[[noreturn]] void Falha(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}
} // namespace

bool PostgresConfigurado()
{
    return !qEnvironmentVariableIsEmpty("KV_PGPORT");
}

bool SoFirebird()
{
    return qEnvironmentVariable("KV_SO_FIREBIRD") == QLatin1String("1");
}

const char *MensagemSemPostgres()
{
    return "PostgreSQL não configurado (KV_PGPORT vazio): rode os testes por ./test.sh ou "
           "tools/with-postgres.sh, que sobem o servidor de teste (KV_SO_FIREBIRD=1 pula os casos de "
           "PostgreSQL numa rodada só de Firebird)";
}

void PreparaOdbc()
{
    // Both statics live until the process exits: the folder, and the ini file in it, stay while
    // the ODBC driver manager reads them, and feito turns later calls into no-ops.
    static QTemporaryDir pasta;
    static bool feito = false;
    if (feito) return;
    QString driver;
    // Looks in each subfolder of /usr/lib; when several hold psqlodbcw.so, the last one listed
    // wins.
    for (const QString &lib : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString c = QStringLiteral("/usr/lib/%1/odbc/psqlodbcw.so").arg(lib);
        if (QFile::exists(c)) driver = c;
    }
    if (driver.isEmpty())
        Falha(QStringLiteral("psqlODBC (odbc-postgresql) não instalado: rode tools/bootstrap.sh"));
    QFile ini(pasta.filePath(QStringLiteral("odbcinst.ini")));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Falha(QStringLiteral("não gravou ") + ini.fileName());
    // The section is named FreeTDS, so a connection string naming that driver loads psqlODBC
    // instead.
    ini.write("[FreeTDS]\nDescription=psqlODBC under the SQL Server driver's name (tests)\nDriver=" +
              QFile::encodeName(driver) + "\n");
    ini.close();
    // ODBCSYSINI names the folder and ODBCINSTINI the file inside it; both must be set before the
    // first ODBC connection opens.
    qputenv("ODBCSYSINI", QFile::encodeName(pasta.path()));
    qputenv("ODBCINSTINI", "odbcinst.ini");
    feito = true;
}

void LinhasServidores()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("FB") << QStringLiteral("FB");
    QTest::newRow("PG") << QStringLiteral("PG");
}

void LinhasServidoresComServidorFB()
{
    LinhasServidores();
    QTest::newRow("FBSRV") << QStringLiteral("FBSRV");
}

bool ServidorFBConfigurado()
{
    return !qEnvironmentVariableIsEmpty("KV_FBHOST");
}

void ControlaServidorFB(const QString &acao)
{
    const QString controle = qEnvironmentVariable("KV_FBCONTROLE");
    if (controle.isEmpty()) Falha(QStringLiteral("KV_FBCONTROLE vazio: rode os testes por ./test.sh"));
    QProcess p;
    p.start(controle, {acao});
    // A 30 s time-out, a crash and a nonzero exit code all fail, with the script's standard error
    // in the message.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Falha(QStringLiteral("servidor Firebird de teste: '%1' falhou: %2")
                  .arg(acao, QString::fromLocal8Bit(p.readAllStandardError())));
}

QString ArquivoLog(const QString &maquina)
{
    // The date is read at each call, so a run that crosses midnight looks for the next day's file.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Log/SQL/") +
           (maquina.isEmpty() ? QStringLiteral("MaqDesconhecida") : maquina) + QLatin1Char('-') +
           QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QStringList LinhasLog()
{
    QFile f(ArquivoLog());
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The split leaves an empty element after the final "\r\n", which is removed next; a file
    // without a final terminator keeps all its lines.
    QStringList linhas = kvtexto::DeCp1252(f.readAll()).split(QStringLiteral("\r\n"));
    if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
    return linhas;
}

QString TextoLog(const QString &linha)
{
    // Zero-based field 5, the one after the fifth '|': "a|b|c|d|e|TEXTO|g" gives "TEXTO". A line
    // with fewer fields gives an empty string.
    return linha.section(QLatin1Char('|'), 5, 5);
}

QStringList ComandosDoScript(const QString &caminho)
{
    QString erro;
    const QStringList comandos = KVComandosDoScript(caminho, &erro);
    // Any error text aborts, even if some statements were read.
    if (!erro.isEmpty()) Falha(erro);
    return comandos;
}

BancoTeste::BancoTeste(const QString &servidor, Esquema esquema)
    : FDriver(DriverDe(servidor)), FServidor(servidor)
{
    const QString &driver = FDriver;
    const int n = gContador.fetchAndAddRelaxed(1);
    FConexao = QStringLiteral("kvtest-admin-%1").arg(n);
    QString pastaScripts;
    // Tested on the row before the driver, because DriverDe maps "FBSRV" to "FB" as well.
    if (servidor == QLatin1String("FBSRV")) {
        if (!ServidorFBConfigurado())
            Falha(QStringLiteral("servidor Firebird não configurado (KV_FBHOST vazio): rode os testes por "
                                 "./test.sh ou tools/with-servers.sh"));
        // The server writes the file: the folder is its as well.
        QFile::setPermissions(FPasta.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther);
        FUser = qEnvironmentVariable("KV_FBUSER", QStringLiteral("SYSDBA"));
        FPassword = qEnvironmentVariable("KV_FBPASSWORD");
        // The "host:path" form is split again at the first ':' when the admin connection is opened
        // below.
        FDatabaseName = qEnvironmentVariable("KV_FBHOST") + QLatin1Char(':') +
                        FPasta.filePath(QStringLiteral("teste.fdb"));
        QString erro;
        if (!KVFbCriaBanco(FDatabaseName, FUser, FPassword, &erro))
            Falha(QStringLiteral("não criou o banco no servidor Firebird: ") + erro);
        pastaScripts = QStringLiteral(KV_DB_DIR "/firebird");
    } else if (driver == QLatin1String("FB")) {
        const QString arquivo = FPasta.filePath(QStringLiteral("teste.fdb"));
        FUser = QStringLiteral("SYSDBA");
        QString erro;
        // Embedded Firebird: SYSDBA with an empty password.
        if (!KVFbCriaBanco(arquivo, FUser, QString(), &erro))
            Falha(QStringLiteral("não criou o banco Firebird: ") + erro);
        FDatabaseName = arquivo;
        pastaScripts = QStringLiteral(KV_DB_DIR "/firebird");
    } else if (driver == QLatin1String("PG")) {
        if (!PostgresConfigurado()) Falha(QString::fromUtf8(MensagemSemPostgres()));
        FUser = qEnvironmentVariable("KV_PGUSER", QStringLiteral("postgres"));
        FPassword = qEnvironmentVariable("KV_PGPASSWORD");
        FPort = qEnvironmentVariableIntValue("KV_PGPORT");
        const QString host = qEnvironmentVariable("KV_PGHOST", QStringLiteral("127.0.0.1"));
        // For pid 4242 and counter 3 this gives kvt_4242_3. The pid keeps test processes that
        // share one server apart, and lowercase letters, digits and '_' need no quoting in CREATE
        // DATABASE.
        FNomePg = QStringLiteral("kvt_%1_%2").arg(getpid()).arg(n);
        {
            QSqlDatabase adm =
                QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FConexao + QStringLiteral("-pg"));
            adm.setHostName(host);
            adm.setPort(FPort);
            adm.setUserName(FUser);
            adm.setPassword(FPassword);
            adm.setDatabaseName(QStringLiteral("postgres"));
            if (!adm.open()) Falha(QStringLiteral("PostgreSQL: ") + adm.lastError().text());
            QSqlQuery q(adm);
            if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(FNomePg)))
                Falha(QStringLiteral("CREATE DATABASE: ") + q.lastError().text());
        }
        // The block above has already destroyed adm, so removeDatabase finds no live handle to
        // this connection.
        QSqlDatabase::removeDatabase(FConexao + QStringLiteral("-pg"));
        // Stored as "host:name", like the network Firebird form, so one split serves both.
        FDatabaseName = host + QLatin1Char(':') + FNomePg;
        pastaScripts = QStringLiteral(KV_DB_DIR "/postgresql");
    } else {
        Falha(QStringLiteral("servidor de teste desconhecido: ") + driver);
    }
    // "FB" covers both Firebird rows; only PostgreSQL uses QPSQL.
    QSqlDatabase adm = QSqlDatabase::addDatabase(
        driver == QLatin1String("FB") ? QStringLiteral("QIBASE") : QStringLiteral("QPSQL"), FConexao);
    const int dp = FDatabaseName.indexOf(QLatin1Char(':'));
    if (driver == QLatin1String("PG")) {
        adm.setHostName(FDatabaseName.left(dp));
        adm.setDatabaseName(FDatabaseName.mid(dp + 1));
        adm.setPort(FPort);
    } else if (servidor == QLatin1String("FBSRV")) {
        adm.setHostName(FDatabaseName.left(dp));
        adm.setDatabaseName(FDatabaseName.mid(dp + 1));
    } else {
        adm.setDatabaseName(FDatabaseName);
    }
    adm.setUserName(FUser);
    adm.setPassword(FPassword);
    if (!adm.open()) Falha(QStringLiteral("não abriu o banco de teste: ") + adm.lastError().text());
    // Esquema::Nenhum runs no script.
    if (esquema == Esquema::Erp)
        Executa(ComandosDoScript(pastaScripts + QStringLiteral("/erp.sql")));
    else if (esquema == Esquema::Troca)
        Executa(ComandosDoScript(pastaScripts + QStringLiteral("/exchange.sql")));
}

BancoTeste::~BancoTeste()
{
    {
        // open=false returns the handle without opening it again. The block scope releases the
        // handle before removeDatabase.
        QSqlDatabase adm = QSqlDatabase::database(FConexao, false);
        adm.close();
    }
    QSqlDatabase::removeDatabase(FConexao);
    // FNomePg is set only for PostgreSQL rows.
    if (!FNomePg.isEmpty()) {
        const QString nome = FConexao + QStringLiteral("-drop");
        {
            QSqlDatabase adm = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
            adm.setHostName(FDatabaseName.section(QLatin1Char(':'), 0, 0));
            adm.setPort(FPort);
            adm.setUserName(FUser);
            adm.setPassword(FPassword);
            adm.setDatabaseName(QStringLiteral("postgres"));
            if (adm.open()) {
                QSqlQuery q(adm);
                // WITH (FORCE) ends sessions still attached to the database, so the drop does not
                // wait on them. The result is not checked, so the destructor never throws.
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FNomePg));
            }
        }
        QSqlDatabase::removeDatabase(nome);
    }
}

void BancoTeste::Reabre() const
{
    // Closing first makes open() start a new session, since the old one may have died with a
    // server restart.
    QSqlDatabase adm = QSqlDatabase::database(FConexao, false);
    adm.close();
    if (!adm.open()) Falha(QStringLiteral("não reabriu o banco de teste: ") + adm.lastError().text());
}

QSqlDatabase BancoTeste::Admin() const
{
    return QSqlDatabase::database(FConexao);
}

std::unique_ptr<TKVDatabase> BancoTeste::Conecta(QObject *owner) const
{
    auto db = std::make_unique<TKVDatabase>(owner);
    Liga(db.get());
    return db;
}

void BancoTeste::Liga(TKVDatabase *db) const
{
    db->SetDriverName(FDriver);
    db->SetDatabaseName(FDatabaseName);
    db->SetUser(FUser);
    db->SetPassword(FPassword);
    db->SetPort(FPort);
    db->SetConnected(true);
}

void BancoTeste::EncerraSessao(TKVDatabase *db) const
{
    const bool pg = FDriver == QLatin1String("PG");
    QString sessao;
    {
        QSqlQuery q(db->Banco());
        // The session id comes from the connection being ended, not from the admin connection.
        if (!q.exec(pg ? QStringLiteral("SELECT pg_backend_pid()")
                       : QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")) ||
            !q.next())
            Falha(QStringLiteral("sessão da conexão: ") + q.lastError().text());
        sessao = q.value(0).toString();
    }
    if (pg) {
        // Runs on the admin connection, which stays alive while db's session is terminated.
        if (!Valor(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(sessao)).toBool())
            Falha(QStringLiteral("pg_terminate_backend(%1) falhou").arg(sessao));
    } else {
        // Deleting a connection's row from MON$ATTACHMENTS disconnects that attachment. The
        // numeric id is appended as text.
        Executa(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ") + sessao);
    }
}

std::unique_ptr<TKVDatabase> BancoTeste::ConectaOdbc(QObject *owner) const
{
    if (FDriver != QLatin1String("PG")) Falha(QStringLiteral("ODBC só sobre o PostgreSQL de teste"));
    PreparaOdbc();
    auto db = std::make_unique<TKVDatabase>(owner);
    // MSSQL makes TKVDatabase take its SQL Server path, which PreparaOdbc has pointed at psqlODBC.
    db->SetDriverName(QStringLiteral("MSSQL"));
    db->SetDatabaseName(FDatabaseName);
    db->SetUser(FUser);
    db->SetPassword(FPassword);
    db->SetPort(FPort);
    db->SetConnected(true);
    return db;
}

void BancoTeste::Executa(const QStringList &comandos) const
{
    QSqlDatabase adm = Admin();
    // One query per statement, run in order. The first failure stops the loop, and the statements
    // before it stay committed.
    for (const QString &c : comandos) {
        QSqlQuery q(adm);
        if (!q.exec(c)) Falha(QStringLiteral("%1\n-- falhou: %2").arg(c, q.lastError().text()));
    }
}

void BancoTeste::Executa(const QString &comando, const QVariantList &valores) const
{
    QSqlQuery q(Admin());
    if (!q.prepare(comando)) Falha(QStringLiteral("%1\n-- falhou: %2").arg(comando, q.lastError().text()));
    for (const QVariant &v : valores)
        q.addBindValue(v);
    if (!q.exec()) Falha(QStringLiteral("%1\n-- falhou: %2").arg(comando, q.lastError().text()));
}

QVariant BancoTeste::Valor(const QString &select, const QVariantList &valores) const
{
    QSqlQuery q(Admin());
    bool ok = true;
    // Without values the statement runs unprepared, so text with no placeholders goes straight to
    // the server.
    if (valores.isEmpty()) {
        ok = q.exec(select);
    } else {
        ok = q.prepare(select);
        for (const QVariant &v : valores)
            q.addBindValue(v);
        // After a failed prepare, exec is not attempted, and the prepare error is the one
        // reported.
        ok = ok && q.exec();
    }
    if (!ok) Falha(select + QStringLiteral(" -- ") + q.lastError().text());
    // A result with no rows gives a null QVariant.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace kvtest
