// kvmonitor --verifica as an operator runs it before going live, on embedded Firebird, the
// Firebird server and PostgreSQL: a good configuration of each mode passes with every table
// resolved through ARQLOCAL to its physical name; a broken one names what is wrong and exits 1;
// a file that cannot be read exits 6; the offline form never connects; no secret is printed; the
// Jadlog check posts nothing.

#include "kvcertteste.h"
#include "kvmonitorteste.h"
#include "kvsimplenvo.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

using kvtest::BancoTeste;

namespace
{
// Serves as the Jadlog token and as the DataFrete password; SemSegredos fails the test if this
// text shows up anywhere in the check's output.
const QString Token = QStringLiteral("tk-verifica-9f3a");

// The platform as the check sees it: a WSDL on GET /wsdl, anything else 405; requests counted.
class Plataforma
{
public:
    // Requests counted by method across both routes and read after the check ends; a POST count
    // above zero would mean the check sent an order instead of only probing.
    int gets = 0, posts = 0;
    // Port that listen picked on localhost (none is asked for, so the system chooses); Url and the
    // WSDL's soap address both embed it.
    quint16 porta = 0;
    // With a certificate the server speaks TLS, as the Jadlog cases need; without one it serves
    // plain HTTP, which the DataFrete WSDL fetch uses. The routes are set up before listen, so
    // they exist before the first request can arrive.
    explicit Plataforma(const kvtest::CertificadoTeste *cert = nullptr)
    {
        FServidor.route(QStringLiteral("/wsdl"), [this](const QHttpServerRequest &req) {
            Conta(req);
            return QHttpServerResponse("text/xml", Wsdl());
        });
        // /pedido answers 405 to every method; the Jadlog OK line the tests expect reports "HTTP
        // 405", which shows the server was reached without anything being posted.
        FServidor.route(QStringLiteral("/pedido"), [this](const QHttpServerRequest &req) {
            Conta(req);
            return QHttpServerResponse(QHttpServerResponse::StatusCode::MethodNotAllowed);
        });
        if (cert) FServidor.sslSetup(cert->Certificado, cert->Chave);
        porta = quint16(FServidor.listen(QHostAddress::LocalHost));
    }
    QString Url(const char *caminho, bool tls = false) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(porta)
            .arg(QLatin1String(caminho));
    }

private:
    // The conditional picks a reference to one of the two counters and increments it, so every
    // method other than POST counts as a get.
    void Conta(const QHttpServerRequest &req)
    {
        ++(req.method() == QHttpServerRequest::Method::Post ? posts : gets);
    }
    // The WSDL names service BuscaFreteWebServiceService and port BuscaFreteWebServicePort, with a
    // soap address pointing back at this server's port; the DataFrete row expects that port name
    // and address in the output.
    QByteArray Wsdl() const
    {
        return QStringLiteral(
                   "<?xml version=\"1.0\"?><definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
                   "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
                   "name=\"BuscaFreteWebServiceService\">"
                   "<service name=\"BuscaFreteWebServiceService\"><port name=\"BuscaFreteWebServicePort\" "
                   "binding=\"tns:B\"><soap:address location=\"http://127.0.0.1:%1/soap\"/></port></service>"
                   "</definitions>")
            .arg(porta)
            .toUtf8();
    }
    QHttpServer FServidor;
};
} // namespace

// Runs kvmonitor --verifica once per test function and server row; each test starts from the INI
// that init writes, then changes single keys through G.
class TstKVVerifica : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    QTemporaryDir FDir;
    BancoTeste *FErp = nullptr, *FTroca = nullptr;

    // The same path for every test; init rewrites the file before each function and row, so
    // changes made by one case never reach the next.
    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    // A QVERIFY inside this void helper returns only from the helper: the failure is recorded, but
    // the calling test goes on running.
    void G(const char *s, const char *k, const QString &v) const
    {
        QVERIFY(kvini::Grava(Ini(), QLatin1String(s), QLatin1String(k), v));
    }
    // Runs the check to its end (the test's platform answering meanwhile): status and output.
    static std::pair<int, QString> Verifica(const QString &ini, const QStringList &extra = {})
    {
        QProcess p;
        p.setProcessEnvironment(kvtest::AmbienteMonitor());
        p.start(QStringLiteral(KVMONITOR_EXE),
                QStringList{QStringLiteral("--verifica"), QStringLiteral("--ini"), ini} + extra);
        // The SocketNotifica serves only as a wait loop over the process; the result joins its
        // Saida, after the standard output left unread is appended, and its Erros.
        kvtest::SocketNotifica espera;
        espera.Espera([&] { return p.state() == QProcess::NotRunning; }, 120000, &p);
        espera.Saida += QString::fromUtf8(p.readAllStandardOutput());
        // An abnormal exit reports -1, so a crash can never match the expected codes 0, 1 or 6.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, espera.Saida + espera.Erros};
    }
    void SemSegredos(const QString &saida) const
    {
        // Empty secrets are skipped because every string contains the empty string; the data
        // comment notes that embedded Firebird asks no password, so one of them may be empty.
        for (const QString &s : {FErp->Password(), FTroca->Password(), Token})
            if (!s.isEmpty()) QVERIFY2(!saida.contains(s), qPrintable(saida));
    }
    // Empty lines are dropped. Every line but the last must be classed OK, AVISO or FALHA, and the
    // last must be the Resumo line, so output of a single line must itself be the summary.
    static void CadaLinhaClassificada(const QString &saida)
    {
        const QStringList linhas = saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!linhas.isEmpty());
        for (const QString &l : linhas.mid(0, linhas.size() - 1))
            QVERIFY2(l.startsWith(QLatin1String("OK: ")) || l.startsWith(QLatin1String("AVISO: ")) ||
                         l.startsWith(QLatin1String("FALHA: ")),
                     qPrintable(l));
        QVERIFY2(linhas.last().startsWith(QLatin1String("Resumo: ")), qPrintable(linhas.last()));
    }

private slots:
    // Prepares the shared Firebird once under the temporary directory; a failure here stops the
    // whole run and prints the reason.
    void initTestCase()
    {
        QString erro;
        QVERIFY2(KVFirebirdCompartilhado(FDir.filePath(QStringLiteral("firebird")), &erro), qPrintable(erro));
    }
    // Global rows: each test function runs once per server row, and init reads the row back
    // through QFETCH_GLOBAL(driver).
    void initTestCase_data() { kvtest::LinhasServidoresComServidorFB(); }
    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        std::tie(FErp, FTroca) = FBancos.Prepara(driver);
        kvtest::GravaIniPlenvo(Ini(), *FErp, *FTroca);
        // Every configuration starts with a well-formed metrics address, so only the "metricas"
        // case makes it malformed.
        G("Monitor", "Metricas", QStringLiteral("127.0.0.1:9108"));
    }

    // Each row gives the Plataforma/Tipo value and fragments the output must contain, not whole
    // lines: "(16 colunas" leaves the rest of that line free.
    void configuracaoBoa_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QStringList>("linhas");
        QTest::newRow("Plenvo") << "VEXLOMANUAL"
                                << QStringList{"OK: modo VEXLOMANUAL (Plenvo)",
                                               "OK: tabela NOTA -> NOTA_001 (16 colunas",
                                               "OK: tabela CAIXA -> CAIXA_001",
                                               "OK: conexao com a base de troca",
                                               "OK: tabela INTEGRACAO_PLENVO (24 colunas",
                                               "OK: tabela INTEGRACAO_PLENVO_RETORNO"};
        // Tolv needs no keys beyond Tipo.
        QTest::newRow("Tolv") << "TOLV" << QStringList{"OK: modo TOLV (Tolv)", "OK: tabela INTEGRACAO_TOLV"};
        QTest::newRow("Jadlog") << "JADLOG"
                                << QStringList{"OK: tabela TRANS_RASTREIO -> TRANS_RASTREIO_001",
                                               "OK: Jadlog responde em https://127.0.0.1:",
                                               "(HTTP 405, TLS verificado)",
                                               "OK: Plataforma/Token preenchido"};
        QTest::newRow("DataFrete") << "DATAFRETE"
                                   << QStringList{"OK: modo DATAFRETE (DataFrete): so verificado",
                                                  "OK: tabela RECEBER -> RECEBER_001",
                                                  "porta BuscaFreteWebServicePort em http://127.0.0.1:"};
    }
    void configuracaoBoa()
    {
        QFETCH(QString, modo);
        QFETCH(QStringList, linhas);
        kvtest::CertificadoTeste cert;
        QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
        // Only the Jadlog row gets a TLS server; the DataFrete WSDL is fetched over plain HTTP
        // from the same kind of server.
        Plataforma plataforma(modo == QLatin1String("JADLOG") ? &cert : nullptr);
        G("Plataforma", "Tipo", modo);
        if (modo == QLatin1String("JADLOG")) {
            G("Plataforma", "Endereco", plataforma.Url("pedido", true));
            // The CA file lets the check verify the test certificate, which yields "TLS
            // verificado"; the tls case in configuracaoRuim leaves this key out.
            G("Plataforma", "CertificadoCA", cert.Arquivo(QStringLiteral("ca.pem")));
            G("Plataforma", "Token", Token);
            G("Plataforma", "Transportadora", QStringLiteral("040"));
            G("Plataforma", "Intervalo", QStringLiteral("5"));
        }
        if (modo == QLatin1String("DATAFRETE")) {
            G("Plataforma", "Caminho", plataforma.Url("wsdl"));
            G("Plataforma", "Senha", Token);
        }
        const auto [rc, saida] = Verifica(Ini());
        QVERIFY2(rc == 0, qPrintable(saida));
        for (const QString &l : linhas)
            QVERIFY2(saida.contains(l), qPrintable(l + QStringLiteral("\n--\n") + saida));
        CadaLinhaClassificada(saida);
        // The summary must report zero failures; AVISO lines are allowed and do not fail the case.
        QVERIFY2(saida.contains(QStringLiteral(", 0 falhas\n")), qPrintable(saida));
        SemSegredos(saida);
        QCOMPARE(plataforma.posts, 0);
        // Exactly one request that is not a POST: the GET of /wsdl for DataFrete, the probe of
        // /pedido for Jadlog. Other modes never contact the server.
        if (modo == QLatin1String("JADLOG") || modo == QLatin1String("DATAFRETE"))
            QCOMPARE(plataforma.gets, 1);
    }

    // Each case name selects one change in configuracaoRuim, and the falha text must appear in the
    // output, which must still classify every line.
    void configuracaoRuim_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("falha");
        QTest::newRow("monitoramento zero") << "monitoramento"
                                            << "FALHA: Timer/Monitoramento = 0";
        // Embedded Firebird asks no password: a file that is no database instead.
        QTest::newRow("senha errada ou base ilegivel") << "senha"
                                                       << "FALHA: conexao com a base do ERP";
        QTest::newRow("troca sem suas tabelas") << "troca"
                                                << "FALHA: tabela INTEGRACAO_PLENVO: nao encontrada";
        QTest::newRow("coluna ausente") << "coluna"
                                        << "FALHA: tabela NOTA -> NOTA_001: faltam as colunas STATUS_VEXLO";
        QTest::newRow("tabela listada em ARQLOCAL ausente")
            << "caixa"
            << "FALHA: tabela CAIXA -> CAIXA_001: nao encontrada";
        QTest::newRow("metricas malformado") << "metricas"
                                             << "FALHA: Monitor/Metricas = 127.0.0.1:porta";
        QTest::newRow("alerta sem endereco http") << "webhook"
                                                  << "FALHA: Alerta/Webhook";
        QTest::newRow("jadlog sem autoridade") << "tls"
                                               << "FALHA: https://127.0.0.1:";
    }
    void configuracaoRuim()
    {
        QFETCH(QString, caso);
        QFETCH(QString, falha);
        kvtest::CertificadoTeste cert;
        // Every case gets a TLS platform, even though only the tls case points the INI at it; no
        // CertificadoCA is written, so its certificate cannot be verified.
        Plataforma plataforma(&cert);
        // Holds a separately built ERP alive until the check ends; GravaBanco points Banco1 at it,
        // and the shared FErp stays intact for later rows.
        std::unique_ptr<BancoTeste> outro;
        if (caso == QLatin1String("monitoramento")) G("Timer", "Monitoramento", QStringLiteral("0"));
        if (caso == QLatin1String("senha")) {
            G("Banco1", "Senha", FErp->Password() + QStringLiteral("-errada"));
            // When the ERP's server is FB, Base is also swapped for a file of 8192 'x' bytes, so
            // the connection fails even where no password is asked.
            if (FErp->Servidor() == QLatin1String("FB")) {
                QFile lixo(FDir.filePath(QStringLiteral("lixo.fdb")));
                QVERIFY(lixo.open(QIODevice::WriteOnly));
                lixo.write(QByteArray(8192, 'x'));
                lixo.close();
                G("Banco1", "Base", lixo.fileName());
            }
        }
        // Points Banco2, the exchange base, at the ERP, whose schema has no INTEGRACAO_PLENVO.
        if (caso == QLatin1String("troca")) kvtest::GravaBanco(Ini(), "Banco2", *FErp, false);
        if (caso == QLatin1String("coluna")) {
            outro = std::make_unique<BancoTeste>(FErp->Servidor(), kvtest::Esquema::Erp);
            outro->Executa(QStringLiteral("ALTER TABLE NOTA_001 DROP STATUS_VEXLO"));
            kvtest::GravaBanco(Ini(), "Banco1", *outro, true);
        }
        if (caso == QLatin1String("caixa")) {
            outro = std::make_unique<BancoTeste>(FErp->Servidor(), kvtest::Esquema::Erp);
            outro->Executa(QStringLiteral("DROP TABLE CAIXA_001"));
            kvtest::GravaBanco(Ini(), "Banco1", *outro, true);
        }
        if (caso == QLatin1String("metricas")) G("Monitor", "Metricas", QStringLiteral("127.0.0.1:porta"));
        if (caso == QLatin1String("webhook")) G("Alerta", "Webhook", QStringLiteral("ftp://alertas.exemplo"));
        // Jadlog without CertificadoCA: the server's certificate cannot be verified, so the
        // failure line begins with its https address.
        if (caso == QLatin1String("tls")) {
            G("Plataforma", "Tipo", QStringLiteral("JADLOG"));
            G("Plataforma", "Endereco", plataforma.Url("pedido", true));
            G("Plataforma", "Token", Token);
            G("Plataforma", "Transportadora", QStringLiteral("040"));
            G("Plataforma", "Intervalo", QStringLiteral("5"));
        }
        const auto [rc, saida] = Verifica(Ini());
        // A broken configuration exits with 1, not 6; 6 is kept for a file that cannot be read.
        QVERIFY2(rc == 1, qPrintable(saida));
        QVERIFY2(saida.contains(falha), qPrintable(saida));
        CadaLinhaClassificada(saida);
        SemSegredos(saida);
        QCOMPARE(plataforma.posts, 0);
    }

    void offlineNaoConecta()
    {
        // A password that would fail the connection: the offline form never tries it.
        G("Banco1", "Senha", FErp->Password() + QStringLiteral("-errada"));
        const auto [rc, saida] = Verifica(Ini(), {QStringLiteral("--offline")});
        QVERIFY2(rc == 0, qPrintable(saida));
        QVERIFY(!saida.contains(QStringLiteral("conexao com a base")));
        QVERIFY(!saida.contains(QStringLiteral("tabela ")));
        // Even offline, the Banco1 section from the file is reported.
        QVERIFY(saida.contains(QStringLiteral("OK: Banco1: ")));
        CadaLinhaClassificada(saida);
    }

    // Three paths the check must refuse with exit 6: a file in a folder that does not exist, a
    // folder standing where the file should be, and a copy of a good INI under another name.
    void configuracaoIlegivel_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::newRow("inexistente") << "nao-existe/KV_Vexlo.ini";
        QTest::newRow("uma pasta") << "pasta/KV_Vexlo.ini";
        QTest::newRow("de outro nome") << "outro.ini";
    }
    void configuracaoIlegivel()
    {
        QFETCH(QString, arquivo);
        // Both the folder and the copy are made on every row; each row then passes only one of the
        // three paths.
        QDir(FDir.path()).mkpath(QStringLiteral("pasta/KV_Vexlo.ini"));
        QFile::copy(Ini(), FDir.filePath(QStringLiteral("outro.ini")));
        const auto [rc, saida] = Verifica(FDir.filePath(arquivo));
        QCOMPARE(rc, 6);
        // The first line is already a FALHA line, and the output still has to end with Resumo.
        QVERIFY2(saida.startsWith(QStringLiteral("FALHA: ")), qPrintable(saida));
        CadaLinhaClassificada(saida);
    }
};

QTEST_GUILESS_MAIN(TstKVVerifica)
#include "tst_kvverifica.moc"
