// TKVQuery through ODBC, the SQL Server road: QODBC with the FreeTDS connection string, which the
// fixture points at psqlODBC and the test PostgreSQL. A lock held by another connection makes a
// statement wait: the driver's time-out must end it with the time-out message, TryExecSQL must
// retry it, and the server's errors must reach the caller and the SQL log as they are.

#include "kvdatabase.h"
#include "kverros.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "kvtexto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using kvtest::ArquivoLog;
using kvtest::BancoTeste;
using kvtest::LinhasLog;
using kvtest::TextoLog;

namespace
{

// Another session of the test database (plain libpq through QPSQL, in a thread of its own) that
// updates a row and keeps it locked for seguraMs, then rolls back. The limit keeps a statement
// that waits without a time-out from hanging the test for ever.
class SeguraLinha
{
public:
    SeguraLinha(const BancoTeste &banco, int id, int seguraMs) : FBanco(banco)
    {
        FThread = std::thread([this, id, seguraMs] { Roda(id, seguraMs); });
        while (!FSegurando.load())
            QThread::msleep(5);
    }
    ~SeguraLinha()
    {
        FSolta = true;
        FThread.join();
    }
    QString Erro() const { return FErro; }

private:
    void Roda(int id, int seguraMs)
    {
        const QString nome = QStringLiteral("segura-%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
            db.setHostName(FBanco.DatabaseName().section(QLatin1Char(':'), 0, 0));
            db.setDatabaseName(FBanco.DatabaseName().section(QLatin1Char(':'), 1));
            db.setPort(FBanco.Port());
            db.setUserName(FBanco.User());
            db.setPassword(FBanco.Password());
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("BEGIN"));
                if (!q.exec(QStringLiteral("UPDATE CONTA SET V = V + 100 WHERE ID = %1").arg(id)))
                    FErro = q.lastError().text();
                FSegurando = true;
                QElapsedTimer t;
                t.start();
                while (!FSolta && t.elapsed() < seguraMs)
                    QThread::msleep(10);
                q.exec(QStringLiteral("ROLLBACK"));
            } else {
                FErro = db.lastError().text();
                FSegurando = true;
            }
        }
        QSqlDatabase::removeDatabase(nome);
    }

    const BancoTeste &FBanco;
    std::thread FThread;
    std::atomic<bool> FSegurando{false};
    std::atomic<bool> FSolta{false};
    QString FErro;
};

} // namespace

class TstKVOdbc : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BancoTeste> FBanco;
    std::unique_ptr<TKVDatabase> FDb;
    // TryExecSQL's pauses, counted instead of slept (one case keeps the real second).
    QList<int> FPausas;
    std::function<void(int)> FPausaReal = TKVQuery::PausaTentativa;

private slots:
    void init();
    void cleanup();

    void conectaPeloOdbc();
    void tempoEsgotadoViraDeadlock();
    void tempoDoProprioDriver();
    void tempoLimiteChegaAoDriver();
    void semLimiteNaoCorta();
    void tryExecSQLRepeteAteOutroLiberar();
    void tryExecSQLDesisteNaQuartaTentativa();
    void errosDoServidor();
};

void TstKVOdbc::init()
{
    KV_EXIGE_POSTGRES();
    QFile::remove(ArquivoLog());
    FBanco = std::make_unique<BancoTeste>(QStringLiteral("PG"), kvtest::Esquema::Nenhum);
    FBanco->Executa(QStringLiteral("CREATE TABLE CONTA (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
    FBanco->Executa({QStringLiteral("INSERT INTO CONTA VALUES (1, 10)"),
                     QStringLiteral("INSERT INTO CONTA VALUES (2, 20)")});
    FDb = FBanco->ConectaOdbc();
    FDb->SetNmUsuario(QStringLiteral("OPERADOR"));
    FPausas.clear();
    TKVQuery::PausaTentativa = [this](int ms) { FPausas << ms; };
}

void TstKVOdbc::cleanup()
{
    TKVQuery::PausaTentativa = FPausaReal;
    TKVQuery::TempoLimiteFBMs = 60000;
    TKVQuery::TempoLimiteOutrosMs = 30000;
    FDb.reset();
    FBanco.reset();
}

// The road itself: "MSSQL" goes through QODBC, and the statements reach the test database.
void TstKVOdbc::conectaPeloOdbc()
{
    QCOMPARE(FDb->Banco().driverName(), QStringLiteral("QODBC"));
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT V FROM CONTA WHERE ID = 2");
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("V"))->AsInteger(), 20);
}

// A lock wait ends at the driver's time-out with the time-out message; the connection and the
// transaction's earlier work stay (nothing is rolled back on this driver).
void TstKVOdbc::tempoEsgotadoViraDeadlock()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("INSERT INTO CONTA (ID, V) VALUES (50, 5)");
    q.ExecSQL();

    SeguraLinha outra(*FBanco, 1, 8000);
    TKVQuery::TempoLimiteOutrosMs = 300;
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 12") << QStringLiteral("WHERE ID = 1");
    QElapsedTimer relogio;
    relogio.start();
    try {
        q.ExecSQL();
        QFAIL("deveria esgotar o tempo");
    } catch (const EDatabaseError &e) {
        QCOMPARE(
            e.Message(),
            QStringLiteral("ERRO PROVÁVEL DE DEADLOCK :\r\rUPDATE CONTA SET V = 12\r\nWHERE ID = 1\r\n"));
        QCOMPARE(e.TipoErro(), EDatabaseError::Tipo::TimeOut);
    }
    // Ended by the time-out, well before the other session lets go (8 s).
    const qint64 ms = relogio.elapsed();
    QVERIFY2(ms >= 300 && ms < 8000, qPrintable(QString::number(ms)));
    const QStringList log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QVERIFY2(TextoLog(log[0]).startsWith(QStringLiteral("ExecSQL (Timeout expired (300 ms): ")),
             qPrintable(log[0]));
    QVERIFY2(TextoLog(log[0]).endsWith(QStringLiteral("): UPDATE CONTA SET V = 12 WHERE ID = 1")),
             qPrintable(log[0]));
    QCOMPARE(log[0].section(QLatin1Char('|'), 3, 3), QStringLiteral("OPERADOR"));

    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT V FROM CONTA WHERE ID = 50");
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("V"))->AsInteger(), 5);
    q.Close();
    FDb->Transaction()->Commit();
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT V FROM CONTA WHERE ID = 50")).toInt(), 5);
}

// A time-out the driver or the server raises itself (SQL Server's "Query timeout expired",
// here the session's statement_timeout) is known by its SQLSTATE and taken as a time-out too:
// the time-out message, and TryExecSQL retries it.
void TstKVOdbc::tempoDoProprioDriver()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SetTempoLimite(false); // no watchdog of ours: only the server's limit acts
    q.SQL << QStringLiteral("SET statement_timeout = 300");
    q.ExecSQL();
    SeguraLinha outra(*FBanco, 1, 8000);
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 12 WHERE ID = 1");
    try {
        q.ExecSQL();
        QFAIL("deveria esgotar o tempo");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("ERRO PROVÁVEL DE DEADLOCK :\r\rUPDATE CONTA SET V = 12 WHERE ID = 1\r\n"));
        QCOMPARE(e.TipoErro(), EDatabaseError::Tipo::TimeOut);
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.TryExecSQL());
    QCOMPARE(FPausas, (QList<int>{1000, 1000, 1000})); // four runs, three pauses
    const QStringList log = LinhasLog();
    QCOMPARE(log.size(), 2);
    QVERIFY2(TextoLog(log[1]).startsWith(QStringLiteral("TryExecSQL (Tentativa: 4) (")), qPrintable(log[1]));
}

// The limit is handed to the driver as its statement time-out (psqlODBC turns it into the
// server's statement_timeout for the statement), rounded up to whole seconds; without a limit
// the statement runs with none.
void TstKVOdbc::tempoLimiteChegaAoDriver()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.TimeOutOpen = true; // Open keeps the time-out the last ExecSQL set
    const auto limiteNoServidor = [&q] {
        q.SQL.Clear();
        q.SQL << QStringLiteral("SELECT current_setting('statement_timeout') AS T");
        q.Open();
        const QString t = q.FieldByName(QStringLiteral("T"))->AsString();
        q.Close();
        return t;
    };
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 11 WHERE ID = 1");
    q.ExecSQL();
    QCOMPARE(limiteNoServidor(), QStringLiteral("30s"));
    TKVQuery::TempoLimiteOutrosMs = 1500;
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 12 WHERE ID = 1");
    q.ExecSQL();
    QCOMPARE(limiteNoServidor(), QStringLiteral("2s"));
    q.SetTempoLimite(false);
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 13 WHERE ID = 1");
    q.ExecSQL();
    QCOMPARE(limiteNoServidor(), QStringLiteral("0"));
}

// TempoLimite False and Open without TimeOutOpen run without limit, even right after a
// statement that had one.
void TstKVOdbc::semLimiteNaoCorta()
{
    TKVQuery::TempoLimiteOutrosMs = 300;
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 11 WHERE ID = 1");
    q.ExecSQL();
    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT (SELECT 1 FROM pg_sleep(0.8)) AS UM");
    QElapsedTimer relogio;
    relogio.start();
    q.Open();
    QVERIFY(relogio.elapsed() >= 800);
    QCOMPARE(q.FieldByName(QStringLiteral("UM"))->AsInteger(), 1);
    q.Close();
    q.SetTempoLimite(false);
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 12 WHERE ID = (SELECT 1 FROM pg_sleep(0.8))");
    relogio.restart();
    q.ExecSQL();
    QVERIFY(relogio.elapsed() >= 800);
    QVERIFY(LinhasLog().isEmpty());
}

// The first run waits for the other session's lock until the time-out; the retry, a second
// later, finds the row free and updates it. No log line.
void TstKVOdbc::tryExecSQLRepeteAteOutroLiberar()
{
    TKVQuery::TempoLimiteOutrosMs = 300;
    TKVQuery q;
    q.SetDatabase(FDb.get());
    SeguraLinha outra(*FBanco, 2, 700);
    q.SQL << QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 2");
    TKVQuery::PausaTentativa = [this](int ms) {
        FPausas << ms;
        FPausaReal(ms);
    };
    QElapsedTimer relogio;
    relogio.start();
    q.TryExecSQL();
    const qint64 ms = relogio.elapsed();
    QVERIFY2(ms >= 1300, qPrintable(QString::number(ms)));
    QCOMPARE(FPausas, QList<int>{1000});
    QVERIFY(outra.Erro().isEmpty());
    QVERIFY(LinhasLog().isEmpty());
    FDb->Transaction()->Commit();
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT V FROM CONTA WHERE ID = 2")).toInt(), 21);
}

// The lock is held all along: four runs, three pauses, one log line, the last failure raised.
void TstKVOdbc::tryExecSQLDesisteNaQuartaTentativa()
{
    TKVQuery::TempoLimiteOutrosMs = 300;
    TKVQuery q;
    q.SetDatabase(FDb.get());
    SeguraLinha outra(*FBanco, 2, 15000);
    q.SQL << QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 2");
    QElapsedTimer relogio;
    relogio.start();
    try {
        q.TryExecSQL();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Timeout expired (300 ms): ")),
                 qPrintable(e.Message()));
        QCOMPARE(e.TipoErro(), EDatabaseError::Tipo::TimeOut);
    }
    // Each run ended by its time-out while the other session still held the row (15 s).
    const qint64 ms = relogio.elapsed();
    QVERIFY2(ms >= 4 * 300 && ms < 15000, qPrintable(QString::number(ms)));
    QCOMPARE(FPausas, (QList<int>{1000, 1000, 1000}));
    const QStringList log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QVERIFY2(
        TextoLog(log[0]).startsWith(QStringLiteral("TryExecSQL (Tentativa: 4) (Timeout expired (300 ms): ")),
        qPrintable(log[0]));
    QVERIFY2(TextoLog(log[0]).endsWith(QStringLiteral("): UPDATE CONTA SET V = V + 1 WHERE ID = 2")),
             qPrintable(log[0]));
}

// Errors that are not time-outs: the server's message as it comes, logged once by ExecSQL, not
// retried by TryExecSQL, and prefixed by Open.
void TstKVOdbc::errosDoServidor()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("UPDATE TABELA_QUE_NAO_EXISTE SET X = 1");
    QString mensagem;
    try {
        q.ExecSQL();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        mensagem = e.Message();
        QVERIFY2(mensagem.contains(QStringLiteral("relation \"tabela_que_nao_existe\" does not exist")),
                 qPrintable(mensagem));
        QCOMPARE(e.TipoErro(), EDatabaseError::Tipo::Outro);
    }
    QStringList log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QVERIFY2(
        TextoLog(log[0]).startsWith(QStringLiteral("ExecSQL (ERROR: relation \"tabela_que_nao_existe\"")),
        qPrintable(log[0]));
    QVERIFY(TextoLog(log[0]).endsWith(QStringLiteral("): UPDATE TABELA_QUE_NAO_EXISTE SET X = 1")));

    q.SQL.Clear();
    q.SQL << QStringLiteral("INSERT INTO CONTA (ID, V) VALUES (1, 1)"); // duplicate key
    try {
        q.TryExecSQL();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("duplicate key")), qPrintable(e.Message()));
    }
    QVERIFY(FPausas.isEmpty()); // not retried
    log = LinhasLog();
    QCOMPARE(log.size(), 2);
    QVERIFY2(TextoLog(log[1]).startsWith(QStringLiteral("TryExecSQL (Tentativa: 1) (")), qPrintable(log[1]));

    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT NADA FROM CONTA");
    try {
        q.Open();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Erro KVQuery.Open: ")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("column \"nada\" does not exist")),
                 qPrintable(e.Message()));
    }
    QCOMPARE(LinhasLog().size(), 2); // a failing Open of rows writes nothing
}

QTEST_GUILESS_MAIN(TstKVOdbc)
#include "tst_kvodbc.moc"
