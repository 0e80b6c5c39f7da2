// TKVQuery on embedded Firebird and on PostgreSQL: the dataset over the rows, the
// data-changing-statement rule, time-outs, failures and their messages, the retries on real
// deadlocks and update conflicts, the SQL log file, BloqueiaDelete, parameters, translation cache.

#include "kvdatabase.h"
#include "kverros.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "kvtexto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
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

// A second session on the PostgreSQL test database, in a thread of its own, that holds row 2
// and then waits for row 1 (held by the query under test). Its own deadlock check is slow,
// so the query under test is the one the server picks as the deadlock victim.
class SessaoConcorrente
{
public:
    SessaoConcorrente(const BancoTeste &banco, int tempoLimiteMs) : FBanco(banco)
    {
        FThread = std::thread([this, tempoLimiteMs] { Roda(tempoLimiteMs); });
        while (!FSegurando.load())
            QThread::msleep(5);
    }
    ~SessaoConcorrente() { FThread.join(); }
    QString Erro() const { return FErro; }

private:
    void Roda(int tempoLimiteMs)
    {
        const QString nome = QStringLiteral("concorrente-%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
            db.setHostName(FBanco.DatabaseName().section(QLatin1Char(':'), 0, 0));
            db.setDatabaseName(FBanco.DatabaseName().section(QLatin1Char(':'), 1));
            db.setPort(FBanco.Port());
            db.setUserName(FBanco.User());
            db.setPassword(FBanco.Password());
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SET deadlock_timeout = '10s'"));
                q.exec(QStringLiteral("BEGIN"));
                q.exec(QStringLiteral("UPDATE CONTA SET V = V + 100 WHERE ID = 2"));
                if (tempoLimiteMs > 0)
                    q.exec(QStringLiteral("SET statement_timeout = %1").arg(tempoLimiteMs));
                FSegurando = true;
                if (!q.exec(QStringLiteral("UPDATE CONTA SET V = V + 100 WHERE ID = 1")))
                    FErro = q.lastError().text();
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
    QString FErro;
};

// A second connection on the Firebird test database, in a thread of its own: changes row 2 and
// commits it after esperaMs, while the query under test waits for the row.
class AlteraEConfirmaDepois
{
public:
    AlteraEConfirmaDepois(const BancoTeste &banco, int esperaMs) : FBanco(banco)
    {
        FThread = std::thread([this, esperaMs] { Roda(esperaMs); });
        while (!FSegurando.load())
            QThread::msleep(5);
    }
    ~AlteraEConfirmaDepois() { FThread.join(); }
    QString Erro() const { return FErro; }

private:
    void Roda(int esperaMs)
    {
        const QString nome = QStringLiteral("confirma-%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
            db.setDatabaseName(FBanco.DatabaseName());
            db.setUserName(FBanco.User());
            if (db.open() && db.transaction()) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("UPDATE CONTA SET V = 21 WHERE ID = 2")))
                    FErro = q.lastError().text();
                FSegurando = true;
                QThread::msleep(esperaMs);
                q.finish();
                if (!db.commit()) FErro = db.lastError().text();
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
    QString FErro;
};

// Waits until some session of the PostgreSQL test database waits for a lock.
bool EsperaBloqueio(const BancoTeste &banco)
{
    for (int i = 0; i < 250; ++i) {
        if (banco.Valor(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")).toInt() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class TstKVQuery : public QObject
{
    Q_OBJECT
private:
    QString Driver() const { return FDriver; }
    QString FDriver;
    std::unique_ptr<BancoTeste> FBanco;
    std::unique_ptr<TKVDatabase> FDb;
    // TryExecSQL's pauses, counted instead of slept (one case keeps the real second).
    QList<int> FPausas;
    std::function<void(int)> FPausaReal = TKVQuery::PausaTentativa;

private slots:
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init();
    void cleanup();

    void abreEPercorre();
    void parametroNomeado();
    void regraDoComandoQueAltera_data();
    void regraDoComandoQueAltera();
    void abreSelectEscritoDeOutrasFormas_data();
    void abreSelectEscritoDeOutrasFormas();
    void temposLimite();
    void falhaDoExecSQL();
    void falhaDoOpen();
    void tempoEsgotadoViraDeadlock();
    void tryExecSQLDesisteNaQuartaTentativa();
    void tryExecSQLFalhaUmaVezEPassa();
    void tryExecSQLOutroErroNaoRepete();
    void gravaLogDeCadaComando();
    void gravaLogMostraOsValores();
    void bloqueiaDelete();
    void cacheDaTraducao();
    void novoTextoFechaAConsulta_data();
    void novoTextoFechaAConsulta();
    void mesmaConsultaOutrasColunas();
};

void TstKVQuery::init()
{
    QFETCH_GLOBAL(QString, driver);
    FDriver = driver;
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    QFile::remove(ArquivoLog());
    FBanco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Nenhum);
    FBanco->Executa(QStringLiteral("CREATE TABLE CONTA (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(30), "
                                   "V INTEGER, DIA DATE)"));
    FBanco->Executa({QStringLiteral("INSERT INTO CONTA VALUES (1, 'Ana', 10, '2026-12-01')"),
                     QStringLiteral("INSERT INTO CONTA VALUES (2, 'Bruno', 20, '2026-12-02')"),
                     QStringLiteral("INSERT INTO CONTA VALUES (3, 'anabela', 30, '2026-12-03')")});
    FDb = FBanco->Conecta();
    FDb->SetNmUsuario(QStringLiteral("OPERADOR"));
    FPausas.clear();
    TKVQuery::PausaTentativa = [this](int ms) { FPausas << ms; };
}

void TstKVQuery::cleanup()
{
    TKVQuery::PausaTentativa = FPausaReal;
    TKVQuery::TempoLimiteFBMs = 60000;
    TKVQuery::TempoLimiteOutrosMs = 30000;
    FDb.reset();
    FBanco.reset();
}

void TstKVQuery::abreEPercorre()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT ID, NOME, V FROM CONTA") << QStringLiteral("ORDER BY ID");
    QCOMPARE(q.SQL.Text(), QStringLiteral("SELECT ID, NOME, V FROM CONTA\r\nORDER BY ID\r\n"));
    q.Open();
    QVERIFY(q.Active());
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(q.RecNo(), 1);
    QStringList nomes;
    for (q.First(); !q.Eof(); q.Next())
        nomes << q.FieldByName(QStringLiteral("nome"))->AsString();
    QCOMPARE(nomes, QStringList({"Ana", "Bruno", "anabela"}));
    QVERIFY(q.Locate(QStringLiteral("NOME"), QStringLiteral("BRUNO"), loCaseInsensitive));
    QCOMPARE(q.RecNo(), 2);
    QVERIFY(q.Locate(QStringLiteral("NOME"), QStringLiteral("anab"), loPartialKey));
    QCOMPARE(q.FieldByName(QStringLiteral("V"))->AsInteger(), 30);
    QVERIFY(!q.Locate(QStringLiteral("NOME"), QStringLiteral("Zé"), 0));
    QCOMPARE(q.RecNo(), 3); // a failed locate does not move
    QVERIFY(q.Locate(QStringLiteral("ID;V"), QVariantList{2, 20}));
    QCOMPARE(q.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Bruno"));
    try {
        q.FieldByName(QStringLiteral("NAO_EXISTE"));
        QFAIL("campo inexistente deveria falhar");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Field 'NAO_EXISTE' not found"));
    }
    q.Close();
    QVERIFY(!q.Active());
    QVERIFY(q.Carregado());
}

void TstKVQuery::parametroNomeado()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("UPDATE CONTA SET DIA = :DATA_REMESSA")
          << QStringLiteral("WHERE NOME = 'a:b' OR ID = 2");
    QCOMPARE(q.ParamCount(), 1);
    q.ParamByName(QStringLiteral("DATA_REMESSA")).SetAsDate(QDate(2026, 12, 24));
    q.ExecSQL();
    QCOMPARE(q.RowsAffected(), 1);
    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT ID FROM CONTA WHERE DIA = :DATA_REMESSA");
    q.ParamByName(QStringLiteral("data_remessa")).SetAsDate(QDate(2026, 12, 24));
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ParamByName(QStringLiteral("OUTRO")));
}

void TstKVQuery::regraDoComandoQueAltera_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("executa");
    QTest::newRow("update minúsculo") << "update CONTA set V = 99 where ID = 1" << true;
    QTest::newRow("UpDaTe misto") << "UpDaTe CONTA set V = 99 where ID = 1" << true;
    QTest::newRow("insert") << "INSERT INTO CONTA (ID, V) VALUES (9, 99)" << true;
    QTest::newRow("delete") << "DELETE FROM CONTA WHERE ID = 1" << true;
    QTest::newRow("branco antes") << " update CONTA set V = 99 where ID = 1" << false;
    QTest::newRow("quebra antes") << "\nupdate CONTA set V = 99 where ID = 1" << false;
}

void TstKVQuery::regraDoComandoQueAltera()
{
    QFETCH(QString, texto);
    QFETCH(bool, executa);
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL.SetText(texto);
    if (executa) {
        q.Open();
        QVERIFY(!q.Active());
        QCOMPARE(q.RowsAffected(), 1);
        return;
    }
    // Handed to the open as a statement that returns rows: refused, and nothing changed.
    try {
        q.Open();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Erro KVQuery.Open: ")), qPrintable(e.Message()));
    }
    QVERIFY(!q.Active());
    TKVQuery c;
    c.SetDatabase(FDb.get());
    c.SQL << QStringLiteral("SELECT V FROM CONTA WHERE ID = 1");
    c.Open();
    QCOMPARE(c.FieldByName(QStringLiteral("V"))->AsInteger(), 10);
}

void TstKVQuery::abreSelectEscritoDeOutrasFormas_data()
{
    QTest::addColumn<QString>("texto");
    QTest::newRow("minúsculo") << "select V from CONTA where ID = 1";
    QTest::newRow("brancos e quebras antes") << " \r\n\tSeLeCt V FROM CONTA WHERE ID = 1";
    QTest::newRow("parêntese colado") << "SELECT(V) AS V FROM CONTA WHERE ID = 1";
    QTest::newRow("WITH") << "WITH C AS (SELECT V FROM CONTA WHERE ID = 1) SELECT V FROM C";
}

// However a statement that returns rows is written, it opens with its rows.
void TstKVQuery::abreSelectEscritoDeOutrasFormas()
{
    QFETCH(QString, texto);
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL.SetText(texto);
    q.Open();
    QVERIFY(q.Active());
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("V"))->AsInteger(), 10);
}

void TstKVQuery::temposLimite()
{
    QCOMPARE(TKVQuery::TempoLimiteDriver(QStringLiteral("FB"), true), 60000u);
    QCOMPARE(TKVQuery::TempoLimiteDriver(QStringLiteral("Ora"), true), 30000u);
    QCOMPARE(TKVQuery::TempoLimiteDriver(QStringLiteral("PG"), true), 30000u);
    QCOMPARE(TKVQuery::TempoLimiteDriver(QStringLiteral("MSSQL"), true), 30000u);
    QCOMPARE(TKVQuery::TempoLimiteDriver(QStringLiteral("FB"), false), 0xFFFFFFFFu);

    const bool pg = Driver() == QLatin1String("PG");
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 1 WHERE ID = 1");
    q.ExecSQL();
    QCOMPARE(q.CmdExecTimeout(), pg ? 30000u : 60000u);
    // Open with TimeOutOpen False runs without limit, right after the ExecSQL set one.
    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT * FROM CONTA");
    q.Open();
    QCOMPARE(q.CmdExecTimeout(), TKVQuery::SemLimite);
    q.Close();
    // TimeOutOpen keeps the time-out set, except on PostgreSQL.
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 2 WHERE ID = 1");
    q.ExecSQL();
    q.TimeOutOpen = true;
    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT * FROM CONTA");
    q.Open();
    QCOMPARE(q.CmdExecTimeout(), pg ? TKVQuery::SemLimite : 60000u);
    q.Close();
    q.SetTempoLimite(false);
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 3 WHERE ID = 1");
    q.ExecSQL();
    QCOMPARE(q.CmdExecTimeout(), TKVQuery::SemLimite);
}

void TstKVQuery::falhaDoExecSQL()
{
    const bool pg = Driver() == QLatin1String("PG");
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("INSERT INTO CONTA (ID, V) VALUES (50, 1)");
    q.ExecSQL();
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE TABELA_QUE_NAO_EXISTE") << QStringLiteral("SET X = 1");
    try {
        q.ExecSQL();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        // The server's own message, unchanged.
        QVERIFY2(e.Message().contains(QStringLiteral("TABELA_QUE_NAO_EXISTE"), Qt::CaseInsensitive),
                 qPrintable(e.Message()));
        const QStringList log = LinhasLog();
        QCOMPARE(log.size(), 1);
        // The statement's two lines joined by one blank; the server's message with each of its
        // line breaks turned into a blank: the same words in the same order, on one line.
        const QString texto = TextoLog(log[0]);
        const QString prefixo = QStringLiteral("ExecSQL (");
        const QString sufixo = QStringLiteral("): UPDATE TABELA_QUE_NAO_EXISTE SET X = 1");
        QVERIFY2(texto.startsWith(prefixo) && texto.endsWith(sufixo), qPrintable(texto));
        const QString mensagem = texto.mid(prefixo.size(), texto.size() - prefixo.size() - sufixo.size());
        QVERIFY(!mensagem.contains(QLatin1Char('\n')) && !mensagem.contains(QLatin1Char('\r')));
        static const QRegularExpression brancos(QStringLiteral("\\s+"));
        QCOMPARE(mensagem.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                 e.Message().split(brancos, Qt::SkipEmptyParts));
        QCOMPARE(log[0].section(QLatin1Char('|'), 3, 3), QStringLiteral("OPERADOR"));
        QVERIFY(!log[0].contains(QLatin1Char('\n')));
    }
    // PostgreSQL rolled back (the insert is gone), Firebird left the transaction alone.
    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT COUNT(*) AS N FROM CONTA WHERE ID = 50");
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("N"))->AsInteger(), pg ? 0 : 1);
}

void TstKVQuery::falhaDoOpen()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT NADA FROM CONTA");
    try {
        q.Open();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Erro KVQuery.Open: ")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("NADA"), Qt::CaseInsensitive), qPrintable(e.Message()));
    }
    QVERIFY(LinhasLog().isEmpty()); // a failing Open of rows writes nothing
    // The connection goes on working (on PostgreSQL the aborted transaction was rolled back).
    q.SQL.Clear();
    q.SQL << QStringLiteral("SELECT COUNT(*) AS N FROM CONTA");
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("N"))->AsInteger(), 3);
}

void TstKVQuery::tempoEsgotadoViraDeadlock()
{
    // Another session holds row 1; our update waits for it until the time-out cancels it.
    auto outra = FBanco->Conecta();
    TKVQuery trava;
    trava.SetDatabase(outra.get());
    trava.SQL << QStringLiteral("UPDATE CONTA SET V = 11 WHERE ID = 1");
    trava.ExecSQL();

    TKVQuery::TempoLimiteFBMs = TKVQuery::TempoLimiteOutrosMs = 300;
    TKVQuery q;
    q.SetDatabase(FDb.get());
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
    QVERIFY(relogio.elapsed() >= 300 && relogio.elapsed() < 10000);
    QCOMPARE(LinhasLog().size(), 1);
    QVERIFY2(TextoLog(LinhasLog()[0]).startsWith(QStringLiteral("ExecSQL (Timeout expired (300 ms): ")),
             qPrintable(LinhasLog()[0]));
    // The connection is usable afterwards, and the other session's work is untouched.
    outra->Transaction()->Rollback();
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = 13 WHERE ID = 1");
    q.ExecSQL();
    QCOMPARE(q.RowsAffected(), 1);
}

void TstKVQuery::tryExecSQLDesisteNaQuartaTentativa()
{
    const bool pg = Driver() == QLatin1String("PG");
    TKVQuery q;
    q.SetDatabase(FDb.get());
    std::unique_ptr<SessaoConcorrente> outra;
    std::unique_ptr<TKVDatabase> trava;
    if (pg) {
        // A real deadlock: we hold row 1, the other session holds row 2 and waits for row 1.
        q.SQL << QStringLiteral("SET deadlock_timeout = 100");
        q.ExecSQL();
        q.SQL.Clear();
        q.SQL << QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 1");
        q.ExecSQL();
        outra = std::make_unique<SessaoConcorrente>(*FBanco, 0);
        QVERIFY(EsperaBloqueio(*FBanco));
    } else {
        // Another transaction holds row 2 all along: every run waits for it until the time-out.
        trava = FBanco->Conecta();
        TKVQuery t;
        t.SetDatabase(trava.get());
        t.SQL << QStringLiteral("UPDATE CONTA SET V = 21 WHERE ID = 2");
        t.ExecSQL();
        TKVQuery::TempoLimiteFBMs = 300;
    }
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 2");
    try {
        q.TryExecSQL();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().startsWith(pg ? QStringLiteral("ERROR:  deadlock detected")
                                           : QStringLiteral("Timeout expired (300 ms): ")),
                 qPrintable(e.Message()));
        QCOMPARE(e.TipoErro(), pg ? EDatabaseError::Tipo::Deadlock : EDatabaseError::Tipo::TimeOut);
    }
    QCOMPARE(FPausas, (QList<int>{1000, 1000, 1000}));
    const QStringList log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QVERIFY2(TextoLog(log[0]).startsWith(QStringLiteral("TryExecSQL (Tentativa: 4) (")), qPrintable(log[0]));
    FDb->Transaction()->Rollback(); // lets the other session go
    outra.reset();
    if (trava) trava->Transaction()->Rollback();
}

void TstKVQuery::tryExecSQLFalhaUmaVezEPassa()
{
    const bool pg = Driver() == QLatin1String("PG");
    TKVQuery q;
    q.SetDatabase(FDb.get());
    if (pg) {
        q.SQL << QStringLiteral("SET deadlock_timeout = 100");
        q.ExecSQL();
        q.SQL.Clear();
    }
    q.SQL << QStringLiteral("INSERT INTO CONTA (ID, V) VALUES (70, 7)");
    q.ExecSQL(); // earlier work of the same transaction, which must survive the retry
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 1");
    q.ExecSQL();
    // PostgreSQL: the other session gives up by its own time-out after our first deadlock.
    // Firebird: the other transaction commits row 2 while our update waits for it; the first run
    // meets the update conflict, the retry (read committed) updates the row as committed.
    std::unique_ptr<SessaoConcorrente> sessao;
    std::unique_ptr<AlteraEConfirmaDepois> confirma;
    if (pg) {
        sessao = std::make_unique<SessaoConcorrente>(*FBanco, 700);
        QVERIFY(EsperaBloqueio(*FBanco));
    } else {
        confirma = std::make_unique<AlteraEConfirmaDepois>(*FBanco, 500);
    }
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 2");
    TKVQuery::PausaTentativa = [this](int ms) {
        FPausas << ms;
        FPausaReal(ms);
    };
    QElapsedTimer relogio;
    relogio.start();
    q.TryExecSQL();
    QVERIFY2(relogio.elapsed() >= 1000, "one retry after a real pause");
    QCOMPARE(FPausas, QList<int>{1000});
    QVERIFY(LinhasLog().isEmpty());
    FDb->Transaction()->CommitRetaining();
    if (confirma) {
        confirma.reset();
        QCOMPARE(FBanco->Valor(QStringLiteral("SELECT V FROM CONTA WHERE ID = 2")).toInt(), 22);
    } else {
        QCOMPARE(FBanco->Valor(QStringLiteral("SELECT V FROM CONTA WHERE ID = 2")).toInt(), 21);
    }
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT V FROM CONTA WHERE ID = 70")).toInt(), 7);
}

void TstKVQuery::tryExecSQLOutroErroNaoRepete()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("INSERT INTO CONTA (ID, V) VALUES (1, 1)"); // duplicate key
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.TryExecSQL());
    QVERIFY(FPausas.isEmpty());
    const QStringList log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QVERIFY(TextoLog(log[0]).startsWith(QStringLiteral("TryExecSQL (Tentativa: 1) (")));
    QVERIFY(TextoLog(log[0]).endsWith(QStringLiteral("): INSERT INTO CONTA (ID, V) VALUES (1, 1)")));
}

void TstKVQuery::gravaLogDeCadaComando()
{
    FDb->SetGravaLog(true);
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT ID FROM CONTA") << QStringLiteral("WHERE NOME = 'A|B'");
    q.Open();
    q.Close();
    q.SQL.Clear();
    q.SQL << QStringLiteral("UPDATE CONTA SET NOME = 'Conceição' WHERE ID = 3");
    q.ExecSQL();
    const QStringList log = LinhasLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(TextoLog(log[0]), QStringLiteral("SELECT ID FROM CONTA WHERE NOME = 'AßB'"));
    QCOMPARE(TextoLog(log[1]), QStringLiteral("UPDATE CONTA SET NOME = 'Conceição' WHERE ID = 3"));
    QCOMPARE(log[0].section(QLatin1Char('|'), 1, 1), FDb->DadosGravaLog()->NrIP);
    QVERIFY(QDateTime::fromString(log[0].section(QLatin1Char('|'), 4, 4), QStringLiteral("dd/MM/yy HH:mm:ss"))
                .isValid());
    QVERIFY(log[0].startsWith(QLatin1Char('|')) && log[0].endsWith(QLatin1Char('|')));
    // 8-bit file: "ç" and "ã" are one byte each, lines end in CR LF.
    QFile f(ArquivoLog());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bruto = f.readAll();
    QVERIFY(bruto.contains("Concei\xE7\xE3o"));
    QVERIFY(bruto.endsWith("|\r\n"));

    // Without a machine name the file is "MaqDesconhecida-<date>.log".
    const QString anonimo = ArquivoLog(QString());
    QFile::remove(anonimo);
    TKVQuery::GravaLogSQL(QString(), QStringLiteral("10.0.0.1"), QStringLiteral("U"),
                          QStringLiteral("  x  "));
    QFile a(anonimo);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll().startsWith("|10.0.0.1||U|"));
}

// Values bound as parameters reach the server as they are; the log shows each statement with its
// values written where their names stand, the failures' lines too.
void TstKVQuery::gravaLogMostraOsValores()
{
    FDb->SetGravaLog(true);
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("UPDATE CONTA SET NOME = :NOME, V = :V, DIA = :DIA")
          << QStringLiteral("WHERE ID = :ID AND NOME <> ':ID' AND (V = :V OR V > 0)");
    const QString nome = QStringLiteral("O'B UDF_YEAR(X) :ID");
    q.ParamByName(QStringLiteral("NOME")).SetAsString(nome);
    q.ParamByName(QStringLiteral("V")).SetAsInteger(30);
    q.ParamByName(QStringLiteral("DIA")).SetAsDate(QDate(2024, 12, 31));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(3);
    q.ExecSQL();
    FDb->Transaction()->CommitRetaining();
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT NOME FROM CONTA WHERE ID = 3")).toString(), nome);
    QStringList log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(TextoLog(log[0]), QStringLiteral("UPDATE CONTA SET NOME = 'O''B UDF_YEAR(X) :ID', V = 30, "
                                              "DIA = '2024-12-31' WHERE ID = 3 AND NOME <> ':ID' AND "
                                              "(V = 30 OR V > 0)"));
    // A failure: the line of the failed statement carries its values too (a null as NULL).
    QFile::remove(ArquivoLog());
    FDb->SetGravaLog(false);
    q.SQL.Clear();
    q.SQL << QStringLiteral("INSERT INTO CONTA (ID, NOME) VALUES (:ID, :NOME)");
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    q.ParamByName(QStringLiteral("NOME")).Clear();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
    log = LinhasLog();
    QCOMPARE(log.size(), 1);
    QVERIFY2(TextoLog(log[0]).endsWith(QStringLiteral("): INSERT INTO CONTA (ID, NOME) VALUES (1, NULL)")),
             qPrintable(log[0]));
}

void TstKVQuery::bloqueiaDelete()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT ID FROM CONTA ORDER BY ID");
    q.Open();
    q.Delete(); // refused silently
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    q.BloqueiaDelete = false;
    q.Delete();
    QCOMPARE(q.RecordCount(), 2);
}

void TstKVQuery::cacheDaTraducao()
{
    FDb->SetGravaLog(true);
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT ID FROM CONTA WHERE NOME <> 'Ana' ORDER BY ID DESCENDING");
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    QCOMPARE(q.SQLOriginal(),
             QStringLiteral("SELECT ID FROM CONTA WHERE NOME <> 'Ana' ORDER BY ID DESCENDING\r\n"));
    QCOMPARE(q.SQLAnterior(),
             QStringLiteral("SELECT ID FROM CONTA WHERE NOME <> 'Ana' ORDER BY ID DESC\r\n"));
    QCOMPARE(q.SQL.Text(), q.SQLAnterior());
    q.Close();
    // Same statement written again: the cache answers, the log still gets a line.
    q.SQL.SetText(QStringLiteral("SELECT ID FROM CONTA WHERE NOME <> 'Ana' ORDER BY ID DESCENDING"));
    q.Open();
    QCOMPARE(q.SQL.Text(), q.SQLAnterior());
    QCOMPARE(LinhasLog().size(), 2);
    q.Close();
    // A literal in another letter case is another statement: it is not answered from the cache.
    q.SQL.SetText(QStringLiteral("select id from conta where nome <> 'ANA' order by id descending"));
    q.Open();
    QCOMPARE(q.SQL.Text(), QStringLiteral("select id from conta where nome <> 'ANA' order by id DESC\r\n"));
    QCOMPARE(q.RecordCount(), 3);
    QCOMPARE(LinhasLog().size(), 3);
}

void TstKVQuery::novoTextoFechaAConsulta_data()
{
    QTest::addColumn<int>("modo");
    QTest::newRow("Clear e Add") << 0;
    QTest::newRow("SetText") << 1;
    QTest::newRow("Add de uma linha") << 2;
}

// Changing the text of an open query closes it, so the next Open runs the new statement.
void TstKVQuery::novoTextoFechaAConsulta()
{
    QFETCH(int, modo);
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL << QStringLiteral("SELECT ID FROM CONTA WHERE ID = 1");
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    if (modo == 0) {
        q.SQL.Clear();
        QVERIFY(!q.Active());
        q.SQL << QStringLiteral("SELECT ID FROM CONTA WHERE ID = 2");
    } else if (modo == 1) {
        q.SQL.SetText(QStringLiteral("SELECT ID FROM CONTA WHERE ID = 2"));
    } else {
        q.SQL << QStringLiteral("OR ID = 2 ORDER BY ID DESC");
    }
    QVERIFY(!q.Active());
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // The same text written again is no change: the query stays open on its rows.
    q.SQL.SetText(q.SQL.Text());
    QVERIFY(q.Active());
}

// One query object running results whose columns differ only in name, type or size: each open
// describes its own columns (a description kept from the last result must not answer for them).
void TstKVQuery::mesmaConsultaOutrasColunas()
{
    struct Caso {
        QString sql;
        QString campo;
        QVariant valor;
    };
    const Caso casos[] = {
        {QStringLiteral("SELECT ID AS X FROM CONTA WHERE ID = 2"), QStringLiteral("X"), 2},
        {QStringLiteral("SELECT NOME AS X FROM CONTA WHERE ID = 2"), QStringLiteral("X"), QStringLiteral("Bruno")},
        {QStringLiteral("SELECT CAST(V AS NUMERIC(9,2)) / 8 AS X FROM CONTA WHERE ID = 2"), QStringLiteral("X"), 2.5},
        {QStringLiteral("SELECT ID AS Y FROM CONTA WHERE ID = 2"), QStringLiteral("Y"), 2},
        {QStringLiteral("SELECT ID AS X FROM CONTA WHERE ID = 3"), QStringLiteral("X"), 3},
        {QStringLiteral("SELECT DIA AS X FROM CONTA WHERE ID = 3"), QStringLiteral("X"), QDate(2026, 12, 3)},
    };
    TKVQuery q;
    q.SetDatabase(FDb.get());
    for (const Caso &c : casos) {
        q.SQL.SetText(c.sql);
        q.Open();
        QCOMPARE(q.FieldCount(), 1);
        TField *f = q.FindField(c.campo);
        QVERIFY2(f, qPrintable(c.sql));
        const QVariant v = f->Value();
        QVERIFY2(v.typeId() == c.valor.typeId() || (c.valor.typeId() == QMetaType::Int && v.canConvert<int>() &&
                                                    v.typeId() != QMetaType::QString),
                 qPrintable(c.sql + QStringLiteral(": ") + QString::fromLatin1(v.typeName())));
        QCOMPARE(v.toString(), c.valor.toString());
        q.Close();
    }
}

QTEST_GUILESS_MAIN(TstKVQuery)
#include "tst_kvquery.moc"
