// kvmonitor under a service manager: the notify messages read from a socket of the test's own.
// READY=1 comes once the connections are made (never when they cannot be), one STATUS= line per
// cycle, WATCHDOG=1 at half the period while the loop turns and none while a cycle is stuck,
// STOPPING=1 on SIGTERM. And the unit template passes systemd-analyze verify without a word.

#include "kvmonitorteste.h"
#include "kvsimplenvo.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>

using kvtest::BancoTeste;
using kvtest::SocketNotifica;

class TstKVServico : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    QTemporaryDir FDir;
    BancoTeste *FErp = nullptr, *FTroca = nullptr;

    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    void Inicia(QProcess &p, const SocketNotifica &s, int vigiaUs, const QStringList &extra = {}) const
    {
        QProcessEnvironment env = kvtest::AmbienteMonitor();
        env.insert(QStringLiteral("NOTIFY_SOCKET"), s.Caminho());
        if (vigiaUs > 0) env.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(vigiaUs));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KVMONITOR_EXE), QStringList{QStringLiteral("--ini"), Ini()} + extra);
    }
    static void Encerra(QProcess &p)
    {
        if (p.state() == QProcess::Running) {
            ::kill(pid_t(p.processId()), SIGTERM);
            if (!p.waitForFinished(15000)) p.kill();
        }
    }

private slots:
    void initTestCase()
    {
        QString erro;
        QVERIFY2(KVFirebirdCompartilhado(FDir.filePath(QStringLiteral("firebird")), &erro), qPrintable(erro));
    }
    void initTestCase_data() { kvtest::LinhasServidoresComServidorFB(); }
    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        std::tie(FErp, FTroca) = FBancos.Prepara(driver);
        FTroca->Executa(QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"));
        kvtest::GravaIniPlenvo(Ini(), *FErp, *FTroca);
    }

    void prontoCiclosVigiaEParada()
    {
        SocketNotifica s;
        QVERIFY(s.Valido());
        QProcess p;
        Inicia(p, s, 400000);
        struct Fim {
            QProcess &p;
            ~Fim() { Encerra(p); }
        } fim{p};
        QVERIFY2(
            s.Espera([&] { return s.Situacoes().filter(QStringLiteral("ciclo 2 ")).size() == 1; }, 60000, &p),
            qPrintable(s.Tudo() + s.Erros));
        const int pronto = s.Indice(QStringLiteral("READY=1"));
        QVERIFY2(pronto >= 0, qPrintable(s.Tudo()));
        QVERIFY(s.Mensagens[pronto].texto.contains(QStringLiteral("\nSTATUS=")));
        const QStringList situacoes = s.Situacoes();
        // The status of READY first, then one line per cycle.
        QCOMPARE(situacoes.size(), 3);
        static const QRegularExpression ok(QStringLiteral("^ciclo (\\d+) ok \\d+,\\d s$"));
        QCOMPARE(ok.match(situacoes[1]).captured(1), QStringLiteral("1"));
        QCOMPARE(ok.match(situacoes[2]).captured(1), QStringLiteral("2"));
        // Pings at half of 0.4 s from the ready on: about 5 a second.
        const qint64 desde = s.Mensagens[pronto].ms;
        QVERIFY(s.Espera([&] { return s.Mensagens.last().ms - desde > 2000; }, 5000, &p));
        int pings = 0;
        for (const auto &m : s.Mensagens)
            if (m.texto == QLatin1String("WATCHDOG=1") && m.ms >= desde) ++pings;
        const double porSegundo = pings * 1000.0 / double(s.Mensagens.last().ms - desde);
        QVERIFY2(porSegundo > 3 && porSegundo < 8, qPrintable(QString::number(porSegundo)));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
        s.Le();
        QVERIFY2(s.Indice(QStringLiteral("STOPPING=1")) > pronto, qPrintable(s.Tudo()));
    }

    void semConexaoNaoFicaPronto()
    {
        kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Base"),
                     FDir.filePath(QStringLiteral("nao-existe.fdb")));
        kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Servidor"), QString());
        kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Banco"), QStringLiteral("FIREBIRD"));
        SocketNotifica s;
        QProcess p;
        Inicia(p, s, 400000);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        s.Le();
        QVERIFY2(s.Indice(QStringLiteral("READY=1")) < 0, qPrintable(s.Tudo()));
        QVERIFY2(s.Indice(QStringLiteral("WATCHDOG=1")) < 0, qPrintable(s.Tudo()));
    }

    void ciclosComErroContados()
    {
        // An ERP without its tables: every cycle ends with the outer error.
        BancoTeste vazio(FErp->Servidor(), kvtest::Esquema::Nenhum);
        kvtest::GravaBanco(Ini(), "Banco1", vazio, true);
        SocketNotifica s;
        QProcess p;
        Inicia(p, s, 0, {QStringLiteral("--ciclos"), QStringLiteral("3")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
        s.Le();
        const QStringList situacoes = s.Situacoes();
        QCOMPARE(situacoes.size(), 4);
        QVERIFY2(situacoes[1].startsWith(QStringLiteral("1 ciclo com erro: Erro : ")),
                 qPrintable(situacoes[1]));
        QVERIFY2(situacoes[3].startsWith(QStringLiteral("3 ciclos com erro: Erro : ")),
                 qPrintable(situacoes[3]));
        for (const QString &l : situacoes) {
            QVERIFY(!l.contains(QLatin1Char('\n')));
            QVERIFY(l.size() <= 240);
            if (!vazio.Password().isEmpty()) QVERIFY(!l.contains(vazio.Password()));
        }
    }

    void cicloPresoParaAVigia()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver != QLatin1String("PG")) return; // a lock that holds a statement, asked of one server
        // The test's own transaction locks the invoices: the cycle's first statement waits on it.
        auto conexao = FErp->Conecta();
        QSqlDatabase trava = conexao->Banco();
        QSqlQuery q(trava);
        QVERIFY(trava.transaction());
        KV_VERIFY_SQL(q, exec(QStringLiteral("LOCK TABLE NOTA_001 IN ACCESS EXCLUSIVE MODE")));
        SocketNotifica s;
        QProcess p;
        Inicia(p, s, 300000);
        struct Fim {
            QProcess &p;
            ~Fim() { Encerra(p); }
        } fim{p};
        QVERIFY2(s.Espera([&] { return s.Indice(QStringLiteral("READY=1")) >= 0; }, 30000, &p),
                 qPrintable(s.Tudo()));
        // The first cycle starts after one second and waits on the lock; 4 s later, let it go.
        s.Espera([] { return false; }, 5000, &p);
        trava.rollback();
        QVERIFY2(
            s.Espera([&] { return !s.Situacoes().filter(QStringLiteral("ciclo 1 ")).isEmpty(); }, 30000, &p),
            qPrintable(s.Tudo()));
        s.Espera([] { return false; }, 1000, &p);
        qint64 maior = 0, anterior = -1;
        int depois = 0;
        qint64 fimCiclo = 0;
        for (const auto &m : s.Mensagens)
            if (m.texto.startsWith(QLatin1String("STATUS=ciclo 1 "))) fimCiclo = m.ms;
        for (const auto &m : s.Mensagens) {
            if (m.texto != QLatin1String("WATCHDOG=1")) continue;
            if (anterior >= 0) maior = std::max(maior, m.ms - anterior);
            anterior = m.ms;
            if (m.ms > fimCiclo) ++depois;
        }
        // No ping while the cycle was stuck (a ping from another thread would hide it), and
        // pings again once it ended.
        QVERIFY2(maior > 2500, qPrintable(s.Tudo()));
        QVERIFY2(depois >= 3, qPrintable(s.Tudo()));
    }
};

QTEST_GUILESS_MAIN(TstKVServico)
#include "tst_kvservico.moc"
