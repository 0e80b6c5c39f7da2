// Alerts of kvmonitor received by a webhook receiver of the test's own: one "firing" after
// AposFalhas failed cycles in a row and one "resolved" when a cycle succeeds again, nothing in
// between; delivery retried on 5xx and network errors, not on 4xx; TLS verified (the receiver's
// certificate from an authority the runner is told of, or not); a failed delivery never stops the
// cycles. And the invoice failing too long, alerted once and resolved once (TKVAlertas).

#include "kvalerta.h"
#include "kvcertteste.h"
#include "kvmonitorteste.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslKey>
#include <QTcpServer>

#include <csignal>

using kvtest::BancoTeste;
using kvtest::SocketNotifica;

namespace
{
// Answers each POST with the next status of its list (the last one repeats) and keeps the bodies.
class Receptor
{
public:
    // Status codes handed out by post index: the first POST gets respostas[0], the second
    // respostas[1], and any later one the last entry. For {503, 200}: 503, then 200, then 200 for
    // every further post. The default {200} accepts everything.
    QList<int> respostas{200};
    // Bodies in arrival order, one per POST. A body that is not a JSON object is stored as an
    // empty object.
    QList<QJsonObject> recebidos;
    // Stays 0 when listen fails; the tests check it before using Url().
    quint16 porta = 0;
    explicit Receptor(const kvtest::CertificadoTeste *cert = nullptr)
    {
        // The body is appended before the status is chosen, so recebidos.size() - 1 is the
        // zero-based index of the POST being answered.
        FServidor.route(QStringLiteral("/alertas"), [this](const QHttpServerRequest &req) {
            recebidos << QJsonDocument::fromJson(req.body()).object();
            // QList::value falls back to respostas.last() once the index runs past the list. With
            // {500}, posts 2 to 6 all get 500.
            const int s = respostas.value(recebidos.size() - 1, respostas.last());
            return QHttpServerResponse(QHttpServerResponse::StatusCode(s));
        });
        // Set up before listen, so the port opened below answers only over TLS with the test
        // certificate.
        if (cert) FServidor.sslSetup(cert->Certificado, cert->Chave);
        // Any free port on the loopback interface. QHttpServer::listen returns 0 on failure.
        porta = quint16(FServidor.listen(QHostAddress::LocalHost));
    }
    QString Url(bool tls = false) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/alertas?token=segredo-do-gancho")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(porta);
    }
    // The top-level "status" of each received body, in order, for example {"firing", "resolved"}.
    QStringList Estados() const
    {
        QStringList r;
        for (const auto &o : recebidos)
            r << o[QStringLiteral("status")].toString();
        return r;
    }

private:
    // The route lambda captures this, so the Receptor must outlive every request served on its
    // port.
    QHttpServer FServidor;
};
} // namespace

// Drives a real kvmonitor process through the ini in FDir and watches it through a notify socket
// and a Receptor. Also drives TKVAlertas directly for the invoice alert.
class TstKVAlerta : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    // Holds KV_Vexlo.ini for every test; it is rewritten in init.
    QTemporaryDir FDir;
    // Set in init from FBancos.Prepara: the ERP database and the exchange database.
    BancoTeste *FErp = nullptr, *FTroca = nullptr;

    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    // Writes key k of section s in the test's ini.
    void G(const char *s, const char *k, const QString &v) const
    {
        QVERIFY(kvini::Grava(Ini(), QLatin1String(s), QLatin1String(k), v));
    }
    // NOTIFY_SOCKET points the child at s, so READY=1 and its status lines are read there by
    // Espera, Indice and Situacoes.
    void Inicia(QProcess &p, const SocketNotifica &s, const QStringList &extra = {}) const
    {
        QProcessEnvironment env = kvtest::AmbienteMonitor();
        env.insert(QStringLiteral("NOTIFY_SOCKET"), s.Caminho());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KVMONITOR_EXE), QStringList{QStringLiteral("--ini"), Ini()} + extra);
    }
    // SIGTERM first, so the monitor can end its cycle and stop on its own. Only after 15 s without
    // exiting is it killed.
    static void Encerra(QProcess &p)
    {
        if (p.state() != QProcess::Running) return;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(15000)) p.kill();
    }
    // A run of --ciclos n on an ERP without its tables: every cycle fails.
    void RodaFalhando(SocketNotifica &s, QProcess &p, int n)
    {
        // With --ciclos n the process exits by itself after n cycles, so no Encerra is needed.
        Inicia(p, s, {QStringLiteral("--ciclos"), QString::number(n)});
        // Up to 120 s for all n cycles to end, including the delivery retries of each.
        QVERIFY(s.Espera([&] { return p.state() == QProcess::NotRunning; }, 120000, &p));
        // Standard output is read only after exit. The delivery lines ("entregue em", "recusado
        // por", "nao entregue em") are searched in s.Saida.
        s.Saida += QString::fromUtf8(p.readAllStandardOutput());
        s.Le();
    }

private slots:
    // Runs before each test function. Every test starts from a clean exchange table and a fresh
    // ini with AposFalhas=2; some tests lower it to 1.
    void init()
    {
        KV_EXIGE_POSTGRES();
        // Only PostgreSQL here: the ERP table is renamed under the running process.
        std::tie(FErp, FTroca) = FBancos.Prepara(QStringLiteral("PG"));
        FTroca->Executa(QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"));
        kvtest::GravaIniPlenvo(Ini(), *FErp, *FTroca);
        G("Alerta", "AposFalhas", QStringLiteral("2"));
    }

    // The alert must be posted once as firing and once as resolved, while the monitor keeps
    // running throughout.
    void disparaUmaVezEResolve()
    {
        Receptor receptor;
        QVERIFY(receptor.porta);
        G("Alerta", "Webhook", receptor.Url());
        SocketNotifica s;
        QProcess p;
        Inicia(p, s);
        // The destructor runs on every way out of the function, including a failed QVERIFY
        // returning early. The process is stopped before the table check.
        struct Fim {
            QProcess &p;
            BancoTeste *erp;
            ~Fim()
            {
                Encerra(p);
                erp->Valor(QStringLiteral("SELECT COUNT(*) FROM NOTA_001")); // back in place
            }
        } fim{p, FErp};
        // READY=1 comes before the table is renamed, so the failures counted below come only from
        // the rename.
        QVERIFY2(s.Espera([&] { return s.Indice(QStringLiteral("READY=1")) >= 0; }, 60000, &p),
                 qPrintable(s.Erros));
        // Every cycle from here on fails on the missing table.
        FErp->Executa(QStringLiteral("ALTER TABLE NOTA_001 RENAME TO NOTA_001_FORA"));
        // The alert is due after the 2nd failure (AposFalhas=2). Waiting for the 4th shows that
        // cycles 3 and 4 post nothing more, which the single "firing" below confirms.
        QVERIFY2(
            s.Espera([&] { return !s.Situacoes().filter(QStringLiteral("4 ciclos com erro")).isEmpty(); },
                     60000, &p),
            qPrintable(s.Tudo() + s.Saida));
        QCOMPARE(receptor.Estados(), QStringList{QStringLiteral("firing")});
        const QJsonObject disparo = receptor.recebidos[0];
        const QJsonObject alerta = disparo[QStringLiteral("alerts")].toArray()[0].toObject();
        const QJsonObject rotulos = alerta[QStringLiteral("labels")].toObject();
        QCOMPARE(rotulos[QStringLiteral("alertname")].toString(), QStringLiteral("KVMonitorCiclosComErro"));
        QCOMPARE(rotulos[QStringLiteral("integration")].toString(), QStringLiteral("plenvo"));
        QCOMPARE(rotulos[QStringLiteral("company")].toString(), QStringLiteral("_001"));
        QVERIFY(!rotulos[QStringLiteral("instance")].toString().isEmpty());
        const QString descricao =
            alerta[QStringLiteral("annotations")].toObject()[QStringLiteral("description")].toString();
        // The description carries the cycle's error text, which names the missing table.
        QVERIFY2(descricao.startsWith(QStringLiteral("Erro : ")) &&
                     descricao.contains(QStringLiteral("NOTA_001"), Qt::CaseInsensitive),
                 qPrintable(descricao));
        // Neither the database password nor the webhook token may appear in the posted JSON or on
        // standard output.
        const QByteArray bruto = QJsonDocument(disparo).toJson();
        QVERIFY(!bruto.contains(FErp->Password().toUtf8()));
        QVERIFY(!bruto.contains("segredo-do-gancho"));
        QVERIFY(!s.Saida.contains(QStringLiteral("segredo-do-gancho")));
        // startsAt is ISO 8601 with milliseconds and may not lie in the future.
        const QDateTime inicio =
            QDateTime::fromString(alerta[QStringLiteral("startsAt")].toString(), Qt::ISODateWithMs);
        QVERIFY(inicio.isValid() && inicio <= QDateTime::currentDateTimeUtc());

        // Restoring the table lets the next cycle succeed, which should produce the second post.
        FErp->Executa(QStringLiteral("ALTER TABLE NOTA_001_FORA RENAME TO NOTA_001"));
        QVERIFY2(s.Espera([&] { return receptor.recebidos.size() == 2; }, 30000, &p),
                 qPrintable(s.Tudo() + s.Saida));
        // The resolved post repeats the fingerprint and startsAt of the firing one, so a receiver
        // can pair them.
        const QJsonObject resolvido = receptor.recebidos[1][QStringLiteral("alerts")].toArray()[0].toObject();
        QCOMPARE(resolvido[QStringLiteral("status")].toString(), QStringLiteral("resolved"));
        QCOMPARE(resolvido[QStringLiteral("fingerprint")], alerta[QStringLiteral("fingerprint")]);
        QCOMPARE(resolvido[QStringLiteral("startsAt")], alerta[QStringLiteral("startsAt")]);
        QVERIFY(QDateTime::fromString(resolvido[QStringLiteral("endsAt")].toString(), Qt::ISODateWithMs) >=
                inicio);
        // Good cycles after it: nothing more.
        const int ate = s.Situacoes().size();
        // Two more status lines mean at least two more good cycles, with no third post.
        QVERIFY(s.Espera([&] { return s.Situacoes().size() >= ate + 2; }, 30000, &p));
        QCOMPARE(receptor.recebidos.size(), 2);
    }

    // Each row gives the receiver's status list, the expected POST count over two failing cycles,
    // and a line expected on standard output.
    void entrega_data()
    {
        QTest::addColumn<QList<int>>("respostas");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("linha");
        // Two failing cycles, the alert due after the first (AposFalhas=1).
        QTest::newRow("5xx e depois aceito") << QList<int>{503, 200} << 2 << "entregue em";
        // 400 ends the delivery at once, and the second cycle does not post the same alert again.
        QTest::newRow("4xx recusado, nao repetido") << QList<int>{400} << 1 << "recusado por";
        // Each cycle tries three times, and a delivery that never got through is tried again in
        // the next cycle: 2 × 3 = 6 posts.
        QTest::newRow("5xx sempre: 3 tentativas por ciclo") << QList<int>{500} << 6 << "nao entregue em";
    }
    void entrega()
    {
        QFETCH(QList<int>, respostas);
        QFETCH(int, posts);
        QFETCH(QString, linha);
        Receptor receptor;
        receptor.respostas = respostas;
        G("Alerta", "Webhook", receptor.Url());
        G("Alerta", "AposFalhas", QStringLiteral("1"));
        // A database with no tables, written as Banco1, so every cycle fails.
        BancoTeste vazio(QStringLiteral("PG"), kvtest::Esquema::Nenhum);
        kvtest::GravaBanco(Ini(), "Banco1", vazio, true);
        SocketNotifica s;
        QProcess p;
        RodaFalhando(s, p, 2);
        // A run whose cycles failed exits with 1.
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(s.Situacoes().filter(QStringLiteral("com erro")).size(), 2);
        QCOMPARE(receptor.recebidos.size(), posts);
        QVERIFY2(s.Saida.contains(linha), qPrintable(s.Saida));
    }

    // A webhook address with nothing listening: delivery fails, but every one of the three cycles
    // still runs and the process exits normally.
    void semReceptorOsCiclosSeguem()
    {
        quint16 fechada = 0;
        {
            // Binding picks a free port; the server closes when the block ends, leaving that port
            // unanswered.
            QTcpServer t;
            t.listen(QHostAddress::LocalHost);
            fechada = t.serverPort();
        }
        G("Alerta", "Webhook", QStringLiteral("http://127.0.0.1:%1/alertas").arg(fechada));
        G("Alerta", "AposFalhas", QStringLiteral("1"));
        BancoTeste vazio(QStringLiteral("PG"), kvtest::Esquema::Nenhum);
        kvtest::GravaBanco(Ini(), "Banco1", vazio, true);
        SocketNotifica s;
        QProcess p;
        RodaFalhando(s, p, 3);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.Situacoes().filter(QStringLiteral("com erro")).size(), 3);
        // One "nao entregue em" line per cycle, whatever the retries inside it.
        QCOMPARE(s.Saida.count(QStringLiteral("nao entregue em")), 3);
    }

    void tlsVerificado_data()
    {
        QTest::addColumn<bool>("informaAutoridade");
        QTest::addColumn<int>("recebidos");
        QTest::newRow("autoridade desconhecida: nada entregue") << false << 0;
        QTest::newRow("autoridade informada: entregue") << true << 1;
    }
    // HTTPS delivery to a receiver whose certificate comes from the test's own authority.
    void tlsVerificado()
    {
        QFETCH(bool, informaAutoridade);
        QFETCH(int, recebidos);
        kvtest::CertificadoTeste cert;
        QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
        Receptor receptor(&cert);
        G("Alerta", "Webhook", receptor.Url(true));
        G("Alerta", "AposFalhas", QStringLiteral("1"));
        // Without CertificadoCA the handshake fails, so no request reaches the route and recebidos
        // stays empty.
        if (informaAutoridade) G("Alerta", "CertificadoCA", cert.Arquivo(QStringLiteral("ca.pem")));
        BancoTeste vazio(QStringLiteral("PG"), kvtest::Esquema::Nenhum);
        kvtest::GravaBanco(Ini(), "Banco1", vazio, true);
        SocketNotifica s;
        QProcess p;
        RodaFalhando(s, p, 1);
        QCOMPARE(receptor.recebidos.size(), recebidos);
        QVERIFY2(s.Saida.contains(informaAutoridade ? QStringLiteral("entregue em")
                                                    : QStringLiteral("nao entregue em")),
                 qPrintable(s.Saida));
    }

    // Drives TKVAlertas directly with simulated clock times in minutes after t0, with invoice
    // 000201 failing since t0.
    void notaParadaUmaVez()
    {
        TKVAlertas alertas(QStringLiteral("jadlog"), QStringLiteral("_001"), QStringLiteral("srv"), 3, 4);
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        QHash<QString, QDateTime> falhando{{QStringLiteral("000201"), t0}};
        const auto apos = [&](int minutos) {
            return alertas.AposCiclo(true, QString(), t0.addSecs(60 * minutos), falhando);
        };
        // Trace: nothing at 10 or 239 minutes, one alert at 241, so the threshold lies between 239
        // and 241 minutes.
        QVERIFY(apos(10).isEmpty());
        QVERIFY(apos(239).isEmpty());
        auto r = apos(241);
        QCOMPARE(r.size(), 1);
        QVERIFY(!r[0].Resolvido);
        const QJsonObject a =
            QJsonDocument::fromJson(r[0].Json).object()[QStringLiteral("alerts")].toArray()[0].toObject();
        QCOMPARE(a[QStringLiteral("labels")].toObject()[QStringLiteral("nota")].toString(),
                 QStringLiteral("000201"));
        QCOMPARE(a[QStringLiteral("labels")].toObject()[QStringLiteral("alertname")].toString(),
                 QStringLiteral("KVMonitorNotaParada"));
        // Reporting the delivery as Entregue stops the same alert from being produced again at 300
        // and 900 minutes.
        alertas.Informa(r[0], TKVAlertas::Resultado::Entregue);
        QVERIFY(apos(300).isEmpty());
        QVERIFY(apos(900).isEmpty());
        // With no invoice failing, the next cycle produces one resolved alert, and once that is
        // delivered, nothing more.
        falhando.clear();
        r = apos(901);
        QCOMPARE(r.size(), 1);
        QVERIFY(r[0].Resolvido);
        alertas.Informa(r[0], TKVAlertas::Resultado::Entregue);
        QVERIFY(apos(902).isEmpty());
        // Failing again later: a new episode, alerted again.
        falhando.insert(QStringLiteral("000201"), t0.addSecs(60 * 1000));
        QCOMPARE(apos(1000 + 241).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstKVAlerta)
#include "tst_kvalerta.moc"
