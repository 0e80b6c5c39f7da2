// kvmonitor as a server runs it: a separate process reading a KV_Vexlo.ini, on embedded Firebird
// (shared with this process in Classic mode) and on PostgreSQL. The road of one invoice through
// "--ciclos 1" runs with the simulator answering in between; the DATAFRETE mode is refused (exit 6,
// a configuration no restart mends); an
// outer error gives exit status 1 on standard error; SIGTERM ends a timed run after its cycle.

#include "kvdadosplenvo.h"
#include "kvini.h"
#include "kvmonitorteste.h"
#include "kvsimplenvo.h"
#include "kvtestdb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <tuple>

using kvtest::BancoTeste;
using kvtest::Esquema;

class TstKVMonitor : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    QTemporaryDir FDir;
    BancoTeste *FErp = nullptr, *FTroca = nullptr;

    // The path passed to kvmonitor with --ini.
    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    void G(const char *s, const char *k, const QString &v) const
    {
        QVERIFY(kvini::Grava(Ini(), QLatin1String(s), QLatin1String(k), v));
    }
    // Runs kvmonitor to its end: exit status, standard output and error.
    std::tuple<int, QString, QString> Roda(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(kvtest::AmbienteMonitor());
        p.start(QStringLiteral(KVMONITOR_EXE), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        QString erro;
        QVERIFY2(KVFirebirdCompartilhado(FDir.filePath(QStringLiteral("firebird")), &erro), qPrintable(erro));
    }
    // One global row per database driver.
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        std::tie(FErp, FTroca) = FBancos.Prepara(driver);
        FTroca->Executa({QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"),
                         QStringLiteral("DELETE FROM INTEGRACAO_PLENVO_RETORNO")});
        kvtest::GravaIniPlenvo(Ini(), *FErp, *FTroca);
    }

    // A second run finds the answer, updates the ERP invoice, and keeps a single exchange row.
    void estradaDeUmaNota()
    {
        auto [rc, out, err] =
            Roda({QStringLiteral("--ini"), Ini(), QStringLiteral("--ciclos"), QStringLiteral("1")});
        QVERIFY2(rc == 0, qPrintable(err));
        QVERIFY2(out.contains(QStringLiteral(" - ")) &&
                     out.contains(QStringLiteral(": Envio da NF 000201 de Loja Paulista para Vexlo\n")),
                 qPrintable(out));
        // SITUACAO 0 after a send with no answer yet.
        QCOMPARE(FTroca->Valor(QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201"))
                     .toInt(),
                 0);
        {
            auto db = FTroca->Conecta();
            TKVSimPlenvo sim(db.get());
            sim.escolha = TKVSimPlenvo::Escolha::Transportadora;
            sim.transportadoras = {{QStringLiteral("03512847000143"), 4, 0.044}};
            // The simulator answers with carrier 001 between the two runs.
            QCOMPARE(sim.Passo(), 1);
        }
        std::tie(rc, out, err) =
            Roda({QStringLiteral("--ini"), Ini(), QStringLiteral("--ciclos"), QStringLiteral("2")});
        QVERIFY2(rc == 0, qPrintable(err));
        QVERIFY(out.contains(QStringLiteral("RETORNO=2, ATUALIZACAO DA NOTA 000201, TRANSPORTADORA 001")));
        QCOMPARE(
            FErp->Valor(QStringLiteral("SELECT STATUS_VEXLO || '|' || TRANSPORT FROM NOTA_001")).toString(),
            QStringLiteral("9|001"));
        // Still one row: the second run did not send invoice 201 again.
        QCOMPARE(FTroca->Valor(QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO")).toInt(), 1);
    }

    void datafreteRecusado()
    {
        G("Plataforma", "Tipo", QStringLiteral("DataFrete"));
        auto [rc, out, err] =
            Roda({QStringLiteral("--ini"), Ini(), QStringLiteral("--ciclos"), QStringLiteral("1")});
        // Refused before any cycle: code 6 and nothing on standard output.
        QCOMPARE(rc, 6);
        QVERIFY2(err.contains(QStringLiteral("DATAFRETE")) && err.contains(QStringLiteral("interativo")),
                 qPrintable(err));
        QVERIFY(out.isEmpty());
    }

    void erroDoCicloSaiComUm()
    {
        // An ERP without its tables: every cycle ends with the outer error.
        BancoTeste vazio(FErp->Driver(), Esquema::Nenhum);
        kvtest::GravaBanco(Ini(), "Banco1", vazio, true);
        auto [rc, out, err] =
            Roda({QStringLiteral("--ini"), Ini(), QStringLiteral("--ciclos"), QStringLiteral("2")});
        // Exit 1 after the two failed cycles, one error on standard error and one on standard
        // output per cycle.
        QCOMPARE(rc, 1);
        QCOMPARE(err.count(QStringLiteral(": Erro : ")), 2);
        QCOMPARE(out.count(QStringLiteral(": Erro ao integrar a nota 0:")), 2);
        if (!FErp->Password().isEmpty()) QVERIFY(!err.contains(FErp->Password()));
    }

    void argumentosRuins_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mensagem");
        // A configuration that cannot be read exits 6, which the unit does not restart on.
        QTest::addColumn<int>("codigo");
        // A cycle count of 0 exits 1, not 6.
        QTest::newRow("ciclos zero") << QStringList{QStringLiteral("--ciclos"), QStringLiteral("0")}
                                     << "--ciclos" << 1;
        QTest::newRow("ini inexistente")
            << QStringList{QStringLiteral("--ini"), QStringLiteral("/nao/existe.ini")} << "nao encontrado"
            << 6;
        // An existing file that is not named KV_Vexlo.ini is refused too.
        QTest::newRow("ini de outro nome")
            << QStringList{QStringLiteral("--ini"), QStringLiteral(KV_DB_DIR "/README.md")} << "KV_Vexlo.ini"
            << 6;
    }
    void argumentosRuins()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mensagem);
        QFETCH(int, codigo);
        // Rows without --ini get the valid test ini, so only the bad argument is wrong.
        if (!args.contains(QStringLiteral("--ini"))) args << QStringLiteral("--ini") << Ini();
        auto [rc, out, err] = Roda(args);
        QCOMPARE(rc, codigo);
        QVERIFY2(err.contains(mensagem), qPrintable(err));
    }

    // A run without --ciclos; SIGTERM after the first cycle ends must give exit code 0 and the
    // shutdown message.
    void sigtermDepoisDoCiclo()
    {
        QProcess p;
        p.setProcessEnvironment(kvtest::AmbienteMonitor());
        p.start(QStringLiteral(KVMONITOR_EXE), {QStringLiteral("--ini"), Ini()});
        QVERIFY(p.waitForStarted());
        QString out;
        QElapsedTimer t;
        t.start();
        // Polls standard output in 500 ms steps, for at most 60 s in all.
        while (!out.contains(QStringLiteral("Finalizou a integração das novas notas")) &&
               t.elapsed() < 60000) {
            p.waitForReadyRead(500);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        QVERIFY2(out.contains(QStringLiteral("Finalizou a integração das novas notas")), qPrintable(out));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        out += QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(out.contains(QStringLiteral("Integração desativada")));
        // The cycle finished before stopping: the invoice row was written once.
        QCOMPARE(FTroca->Valor(QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO")).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TstKVMonitor)
#include "tst_kvmonitor.moc"
