// /metrics and /saude of a running kvmonitor, read as a scraper would and checked with a strict
// reader of the text format and promtool's lint: every series there from the start at 0, an
// invoice sent and answered counted, the histogram cumulative with +Inf equal to the count, the
// health probe turning 503 with its reason (no secret in it) once the alert threshold is reached.

#include "kvmetricas.h"
#include "kvmonitorteste.h"
#include "kvprometheus.h"
#include "kvsimplenvo.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <csignal>

using kvtest::BancoTeste;
using kvtest::SocketNotifica;

namespace
{
struct Resposta {
    int status = 0;
    QByteArray tipo, corpo;
};
// Blocks in a local event loop until the reply ends. status is 0 when no HTTP response came back,
// for example a refused connection.
Resposta Busca(quint16 porta, const QString &caminho)
{
    QNetworkAccessManager rede;
    QNetworkReply *r =
        rede.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(porta).arg(caminho))));
    QEventLoop laco;
    QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    laco.exec();
    Resposta x{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->rawHeader("Content-Type"),
               r->readAll()};
    r->deleteLater();
    return x;
}
// A free port chosen by the system, released when s is destroyed so kvmonitor can bind it.
quint16 PortaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}
// The label set that every kvmonitor series here carries; appended to a name it forms the key used
// in Amostras.
const QString I = QStringLiteral("{integration=\"plenvo\"}");
} // namespace

class TstKVMetricas : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    QTemporaryDir FDir;
    BancoTeste *FErp = nullptr, *FTroca = nullptr;
    // Chosen in init and written to [Monitor] Metricas, so both /metrics and /saude are read on
    // it.
    quint16 FPorta = 0;

    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    void Inicia(QProcess &p, const SocketNotifica &s) const
    {
        QProcessEnvironment env = kvtest::AmbienteMonitor();
        env.insert(QStringLiteral("NOTIFY_SOCKET"), s.Caminho());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KVMONITOR_EXE), {QStringLiteral("--ini"), Ini()});
    }
    // The scrape, read strictly; fails the test on a format error or a lint complaint.
    kvtest::Amostras Raspa() const
    {
        // The exact content type of the Prometheus text format 0.0.4 is required; anything else
        // fails before parsing.
        const Resposta r = Busca(FPorta, QStringLiteral("/metrics"));
        kvtest::Amostras a;
        if (r.status != 200 || r.tipo != "text/plain; version=0.0.4; charset=utf-8") {
            a.erro = QStringLiteral("HTTP %1 %2").arg(r.status).arg(QString::fromUtf8(r.tipo));
            return a;
        }
        a = kvtest::LePrometheus(r.corpo);
        // promtool runs only when the strict reader found nothing wrong. The body is appended to
        // any error to show what was served.
        if (a.erro.isEmpty()) a.erro = kvtest::Promtool(r.corpo);
        if (!a.erro.isEmpty()) a.erro += QLatin1Char('\n') + QString::fromUtf8(r.corpo);
        return a;
    }
    // Waits for a status line of cycle n, good or failed. For n=1 the regex matches "ciclo 1 ..."
    // or "1 ciclo com erro", but not "ciclo 12"; the trailing space and the ^ anchor keep other
    // numbers out.
    static bool EsperaCiclo(SocketNotifica &s, QProcess &p, int n)
    {
        return s.Espera(
            [&] {
                return !s.Situacoes()
                            .filter(
                                QRegularExpression(QStringLiteral("^(ciclo %1 |%1 ciclos? com erro)").arg(n)))
                            .isEmpty();
            },
            60000, &p);
    }
    static void Encerra(QProcess &p)
    {
        if (p.state() != QProcess::Running) return;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(15000)) p.kill();
    }

private slots:
    // The embedded Firebird directory is shared with the child process for the whole test case.
    void initTestCase()
    {
        QString erro;
        QVERIFY2(KVFirebirdCompartilhado(FDir.filePath(QStringLiteral("firebird")), &erro), qPrintable(erro));
    }
    // One global row per database driver, the Firebird server included.
    void initTestCase_data() { kvtest::LinhasServidoresComServidorFB(); }
    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        std::tie(FErp, FTroca) = FBancos.Prepara(driver);
        FTroca->Executa({QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"),
                         QStringLiteral("DELETE FROM INTEGRACAO_PLENVO_RETORNO")});
        kvtest::GravaIniPlenvo(Ini(), *FErp, *FTroca);
        FPorta = PortaLivre();
        kvini::Grava(Ini(), QStringLiteral("Monitor"), QStringLiteral("Metricas"),
                     QStringLiteral("127.0.0.1:%1").arg(FPorta));
    }

    // Counters from the start through one invoice sent in cycle 1 and answered before cycle 2.
    void umaNotaEnviadaERespondida()
    {
        SocketNotifica s;
        QProcess p;
        Inicia(p, s);
        struct Fim {
            QProcess &p;
            ~Fim() { Encerra(p); }
        } fim{p};
        QVERIFY2(s.Espera([&] { return s.Indice(QStringLiteral("READY=1")) >= 0; }, 60000, &p),
                 qPrintable(s.Tudo() + s.Erros));
        // Before the first cycle: every series, at 0.
        kvtest::Amostras a = Raspa();
        QVERIFY2(a.erro.isEmpty(), qPrintable(a.erro));
        // Every series must already exist at 0, so a scraper sees no gap before the first cycle.
        for (const char *n :
             {"kvmonitor_cycles_total", "kvmonitor_cycle_failures_total",
              "kvmonitor_consecutive_cycle_failures", "kvmonitor_last_success_timestamp_seconds",
              "kvmonitor_invoices_sent_total", "kvmonitor_invoices_answered_total",
              "kvmonitor_invoices_cancelled_total", "kvmonitor_invoice_failures_total",
              "kvmonitor_invoices_failing", "kvmonitor_cycle_duration_seconds_count"})
            QVERIFY2(a[QLatin1String(n) + I] == 0, n);
        QCOMPARE(a.tipos.value(QStringLiteral("kvmonitor_cycle_duration_seconds")),
                 QStringLiteral("histogram"));
        // Built from the company label, the integration and the build's version, with value 1.
        QCOMPARE(
            a[QStringLiteral("kvmonitor_build_info{company=\"_001\",integration=\"plenvo\",version=\"%1\"}")
                  .arg(QStringLiteral(KV_VERSAO))],
            1.0);
        const Resposta saude = Busca(FPorta, QStringLiteral("/saude"));
        QCOMPARE(saude.status, 200);

        QVERIFY2(EsperaCiclo(s, p, 1), qPrintable(s.Tudo() + s.Erros));
        a = Raspa();
        QVERIFY2(a.erro.isEmpty(), qPrintable(a.erro));
        // Cycle 1 sends invoice 000201; no answer exists yet.
        QCOMPARE(a[QStringLiteral("kvmonitor_invoices_sent_total") + I], 1.0);
        QCOMPARE(a[QStringLiteral("kvmonitor_invoices_answered_total") + I], 0.0);
        const double agora = double(QDateTime::currentSecsSinceEpoch());
        // A good cycle sets the last-success time to about now (within 60 s).
        QVERIFY(std::abs(a[QStringLiteral("kvmonitor_last_success_timestamp_seconds") + I] - agora) < 60);
        {
            // The simulator answers in the exchange database, choosing a carrier. Passo returns 1
            // for the one invoice it handled. The connection closes at the end of the block,
            // before cycle 2 runs.
            auto db = FTroca->Conecta();
            TKVSimPlenvo sim(db.get());
            sim.escolha = TKVSimPlenvo::Escolha::Transportadora;
            sim.transportadoras = {{QStringLiteral("03512847000143"), 4, 0.044}};
            QCOMPARE(sim.Passo(), 1);
        }
        QVERIFY2(EsperaCiclo(s, p, 2), qPrintable(s.Tudo() + s.Erros));
        a = Raspa();
        QVERIFY2(a.erro.isEmpty(), qPrintable(a.erro));
        // Cycle 2 reads the answer; sent stays 1, so the invoice was not sent again.
        QCOMPARE(a[QStringLiteral("kvmonitor_invoices_answered_total") + I], 1.0);
        QCOMPARE(a[QStringLiteral("kvmonitor_invoices_sent_total") + I], 1.0);
        QCOMPARE(a[QStringLiteral("kvmonitor_invoices_failing") + I], 0.0);
        // Cumulative buckets, +Inf equal to the count and to the cycles.
        const double ciclos = a[QStringLiteral("kvmonitor_cycles_total") + I];
        QVERIFY(ciclos >= 2);
        QCOMPARE(
            a[QStringLiteral("kvmonitor_cycle_duration_seconds_bucket{integration=\"plenvo\",le=\"+Inf\"}")],
            ciclos);
        // Each bucket counts at or below its limit, so the values may never fall. le is written as
        // in the exposition, for example 0.5 as "0.5" and 1 as "1".
        double anterior = 0;
        for (double le : TKVMetricas::Limites) {
            const double v =
                a[QStringLiteral("kvmonitor_cycle_duration_seconds_bucket{integration=\"plenvo\",le=\"%1\"}")
                      .arg(QString::number(le, 'g', QLocale::FloatingPointShortest))];
            QVERIFY2(v >= anterior, qPrintable(QString::number(le)));
            anterior = v;
        }
        QCOMPARE(a[QStringLiteral("kvmonitor_cycle_duration_seconds_count") + I], ciclos);
    }

    // AposFalhas=2: /saude answers 200 after one failed cycle and 503 after two.
    void saudeAposFalhasSeguidas()
    {
        // An ERP without its tables: every cycle fails.
        BancoTeste vazio(FErp->Servidor(), kvtest::Esquema::Nenhum);
        kvtest::GravaBanco(Ini(), "Banco1", vazio, true);
        kvini::Grava(Ini(), QStringLiteral("Alerta"), QStringLiteral("AposFalhas"), QStringLiteral("2"));
        SocketNotifica s;
        QProcess p;
        Inicia(p, s);
        struct Fim {
            QProcess &p;
            ~Fim() { Encerra(p); }
        } fim{p};
        QVERIFY2(EsperaCiclo(s, p, 1), qPrintable(s.Tudo() + s.Erros));
        Resposta saude = Busca(FPorta, QStringLiteral("/saude"));
        QCOMPARE(saude.status, 200);
        QVERIFY2(EsperaCiclo(s, p, 2), qPrintable(s.Tudo() + s.Erros));
        saude = Busca(FPorta, QStringLiteral("/saude"));
        QCOMPARE(saude.status, 503);
        // A single line: the count, then the cycle's error.
        QVERIFY2(saude.corpo.startsWith("2 ciclos com erro: Erro : ") && saude.corpo.count('\n') == 1,
                 saude.corpo.constData());
        // Checked only with a password set, since an empty one is contained in any body.
        if (!vazio.Password().isEmpty()) QVERIFY(!saude.corpo.contains(vazio.Password().toUtf8()));
        const kvtest::Amostras a = Raspa();
        QVERIFY2(a.erro.isEmpty(), qPrintable(a.erro));
        QVERIFY(a[QStringLiteral("kvmonitor_cycle_failures_total") + I] >= 2);
        // With no good cycle ever, total failures equal consecutive ones and the last-success time
        // stays 0.
        QCOMPARE(a[QStringLiteral("kvmonitor_cycle_failures_total") + I],
                 a[QStringLiteral("kvmonitor_consecutive_cycle_failures") + I]);
        QCOMPARE(a[QStringLiteral("kvmonitor_last_success_timestamp_seconds") + I], 0.0);
    }

    // Company names that need escaping in label values; the newline row carries a forged sample
    // line.
    void rotulosEscapados_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::newRow("aspas") << QStringLiteral("_0\"1");
        QTest::newRow("barra invertida") << QStringLiteral("C:\\erp\\_001");
        QTest::newRow("quebra de linha") << QStringLiteral("_001\nkvmonitor_cycles_total 99");
        QTest::newRow("acentos") << QStringLiteral("Filial São João");
    }
    void rotulosEscapados()
    {
        QFETCH_GLOBAL(QString, driver);
        // Needs no database, so it runs only on the FB row instead of once per driver.
        if (driver != QLatin1String("FB")) return; // no server involved
        QFETCH(QString, empresa);
        TKVMetricas m(QStringLiteral("plenvo"), empresa, QStringLiteral("1.2"));
        const QByteArray texto = m.Texto();
        const kvtest::Amostras a = kvtest::LePrometheus(texto);
        QVERIFY2(a.erro.isEmpty(), qPrintable(a.erro));
        QCOMPARE(kvtest::Promtool(texto), QString());
        bool achou = false;
        // The decoded company label must give back the original string exactly.
        for (auto it = a.rotulos.cbegin(); it != a.rotulos.cend(); ++it)
            if (it.key().startsWith(QLatin1String("kvmonitor_build_info"))) {
                QCOMPARE(it.value().value(QStringLiteral("company")), empresa);
                achou = true;
            }
        QVERIFY(achou);
        // A line break let through would have started a sample of its own.
        QCOMPARE(a[QStringLiteral("kvmonitor_cycles_total{integration=\"plenvo\"}")], 0.0);
    }
};

QTEST_GUILESS_MAIN(TstKVMetricas)
#include "tst_kvmetricas.moc"
