// The DataFrete contract against the simulator over HTTP(S) on 127.0.0.1: the request envelope and
// its headers, the binding through the WSDL, faults and HTTP errors as errors with their text,
// credentials kept out of those texts, certificate checks, and the two JSON documents byte for byte.

#include "kvcertteste.h"
#include "kvdatafretews.h"
#include "kvsimdatafrete.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace
{
using Cenario = TKVSimuladorDataFrete::Cenario;

QString Chama(TKVClienteSoap &cliente, const QString &cep = QStringLiteral("01120000"),
              const QString &senha = QStringLiteral("pw-123"))
{
    return GetBuscaFreteWebServicePort(cliente)->getValorFrete(
        QStringLiteral("login-x"), senha, QStringLiteral("chave-y"), QStringLiteral("88350300"), cep,
        QStringLiteral("[]"), QStringLiteral("{}"));
}

// Runs a call that must work: its error fails the case with its text (an exception out of a test
// function would end the whole program and every case after it).
template <class F> bool SemExcecao(F &&f, QString &erro)
{
    try {
        f();
        return true;
    } catch (const EKVSoap &e) {
        erro = e.Message();
    } catch (const std::exception &e) {
        erro = QString::fromLocal8Bit(e.what());
    }
    return false;
}
#define KV_SEM_EXCECAO(expr)                                                                                 \
    do {                                                                                                     \
        QString erro_;                                                                                       \
        QVERIFY2(SemExcecao([&] { expr; }, erro_), qPrintable(erro_));                                       \
    } while (false)

void Aponta(TKVClienteSoap &c, const TKVSimuladorDataFrete &sim)
{
    c.SetWSDLLocation(sim.UrlWSDL().toString());
    c.SetService(QStringLiteral("BuscaFreteWebServiceService"));
    c.SetPort(QStringLiteral("BuscaFreteWebServicePort"));
}
} // namespace

class TstKVDataFreteWS : public QObject
{
    Q_OBJECT
private slots:
    void envelope();
    void oitoOperacoesDeclaradas();
    void simuladorRecusa_data();
    void simuladorRecusa();
    void falhas_data();
    void falhas();
    void wsdlLidoUmaVez();
    void lentaDentroDoLimite();
    void respostaLida_data();
    void respostaLida();
    void tls_data();
    void tls();
    void documentos_data();
    void documentos();
};

void TstKVDataFreteWS::envelope()
{
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    sim.DefineCenario(QStringLiteral("01120000"),
                      {Cenario::Resultado, QStringLiteral("{\"ok\":\"ç\"}"), 200, 0});
    TKVClienteSoap c;
    Aponta(c, sim);
    const QString produtos = QStringLiteral("[{\"sku\":\"<a&b>'\\\"ção\"}]");
    QString r;
    KV_SEM_EXCECAO(r = GetBuscaFreteWebServicePort(c)->getValorFrete(
                       QStringLiteral("eu"), QStringLiteral("s&<nh>a"), QStringLiteral("k"),
                       QStringLiteral("88350300"), QStringLiteral("01120000"), produtos,
                       QStringLiteral("{\"doc_destinatario\":\"1\"}")));
    QVERIFY2(sim.UltimaRecusa.isEmpty(), qPrintable(sim.UltimaRecusa));
    QCOMPARE(r, QStringLiteral("{\"ok\":\"ç\"}"));

    // The WSDL, then the port on the address the WSDL gives (not the WSDL's path).
    QCOMPARE(sim.Requisicoes.size(), 2);
    QCOMPARE(sim.Requisicoes[0].Metodo, QByteArray("GET"));
    QCOMPARE(sim.Requisicoes[0].Caminho, TKVSimuladorDataFrete::CaminhoWSDL);
    const auto &post = sim.Requisicoes[1];
    QCOMPARE(post.Metodo, QByteArray("POST"));
    QCOMPARE(post.Caminho, TKVSimuladorDataFrete::CaminhoPorta);
    QCOMPARE(post.Cabecalho("SOAPAction"), '"' + BuscaFreteWebServiceNamespace.toUtf8() + "#getValorFrete\"");
    QCOMPARE(post.Cabecalho("Content-Type"), QByteArray("text/xml; charset=UTF-8"));
    const QString corpo = QString::fromUtf8(post.Corpo);
    QVERIFY(corpo.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
    QVERIFY(corpo.contains(QStringLiteral("<NS1:getValorFrete xmlns:NS1=\"") + BuscaFreteWebServiceNamespace +
                           QStringLiteral("\"><login xsi:type=\"xsd:string\">eu</login>")));
    QVERIFY(corpo.contains(
        QStringLiteral("SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"")));
    QVERIFY(post.Corpo.contains("\xc3\xa7\xc3\xa3o")); // UTF-8 on the wire

    // Every value arrives as it was sent, in its parameter.
    QCOMPARE(sim.Chamadas.size(), 1);
    const auto &ch = sim.Chamadas[0];
    QCOMPARE(ch.login, QStringLiteral("eu"));
    QCOMPARE(ch.senha, QStringLiteral("s&<nh>a"));
    QCOMPARE(ch.chave, QStringLiteral("k"));
    QCOMPARE(ch.cepOrigem, QStringLiteral("88350300"));
    QCOMPARE(ch.cepDestino, QStringLiteral("01120000"));
    QCOMPARE(ch.produtos, produtos);
    QCOMPARE(ch.infComp, QStringLiteral("{\"doc_destinatario\":\"1\"}"));
}

void TstKVDataFreteWS::oitoOperacoesDeclaradas()
{
    // The other seven are declared and speak the same style; the simulator knows only
    // getValorFrete, so it refuses them by name.
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    TKVClienteSoap c;
    Aponta(c, sim);
    auto porta = GetBuscaFreteWebServicePort(c);
    QVERIFY_THROWS_EXCEPTION(EKVSoap, porta->getTracking(QStringLiteral("a"), QStringLiteral("b"),
                                                         QStringLiteral("c"), QStringLiteral("f")));
    QVERIFY(sim.UltimaRecusa.contains(QStringLiteral("SOAPAction")));
    QVERIFY(QString::fromUtf8(sim.Requisicoes.last().Corpo).contains(QStringLiteral("<NS1:getTracking ")));
    QVERIFY_THROWS_EXCEPTION(EKVSoap, porta->pfGetValorFreteCepCliente(
                                          QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 7,
                                          QString(), QString(), QString(), QString(), true, QString(), 3));
    const QString corpo = QString::fromUtf8(sim.Requisicoes.last().Corpo);
    QVERIFY(corpo.contains(QStringLiteral("<clienteId xsi:type=\"xsd:int\">7</clienteId>")));
    QVERIFY(corpo.contains(QStringLiteral("<exibirTodosResultados xsi:type=\"xsd:boolean\">true<")));
    QCOMPARE(sim.Requisicoes.last().Cabecalho("SOAPAction"),
             '"' + BuscaFreteWebServiceNamespace.toUtf8() + "#pfGetValorFreteCepCliente\"");
}

void TstKVDataFreteWS::simuladorRecusa_data()
{
    // A request a general SOAP server would not take must not pass the simulator either, or the
    // other tests would prove nothing.
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("para");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("acao");
    QTest::addColumn<QString>("motivo");
    const QByteArray ct = "text/xml; charset=UTF-8";
    const QByteArray acao = '"' + BuscaFreteWebServiceNamespace.toUtf8() + "#getValorFrete\"";
    QTest::newRow("aceita") << ""
                            << "" << ct << acao << "";
    QTest::newRow("parâmetro qualificado") << "<login "
                                           << "<NS1:login " << ct << acao << "login qualificado";
    QTest::newRow("sem xsi:type") << "<senha xsi:type=\"xsd:string\">"
                                  << "<senha>" << ct << acao << "senha sem xsi:type";
    QTest::newRow("tipo int") << "<chave xsi:type=\"xsd:string\">"
                              << "<chave xsi:type=\"xsd:int\">" << ct << acao << "chave sem xsi:type";
    QTest::newRow("ordem trocada") << "<cepOrigem "
                                   << "<cepOrigemX " << ct << acao << "fora da ordem";
    QTest::newRow("outro namespace") << "xmlns:NS1=\""
                                     << "xmlns:NS1=\"urn:outro" << ct << acao << "desconhecida";
    QTest::newRow("sem encodingStyle") << " SOAP-ENV:encodingStyle="
                                       << " data-x=" << ct << acao << "encodingStyle";
    QTest::newRow("SOAP 1.2") << "http://schemas.xmlsoap.org/soap/envelope/"
                              << "http://www.w3.org/2003/05/soap-envelope" << ct << acao << "Envelope";
    QTest::newRow("sem charset") << ""
                                 << "" << QByteArray("text/xml") << acao << "charset";
    QTest::newRow("sem SOAPAction") << ""
                                    << "" << ct << QByteArray() << "SOAPAction";
    QTest::newRow("ação de outra operação")
        << ""
        << "" << ct << QByteArray('"' + BuscaFreteWebServiceNamespace.toUtf8() + "#getTracking\"")
        << "SOAPAction";
}

void TstKVDataFreteWS::simuladorRecusa()
{
    QFETCH(QString, de);
    QFETCH(QString, para);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, acao);
    QFETCH(QString, motivo);
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    QList<TKVParametroSoap> p;
    for (const char *n : {"login", "senha", "chave", "cepOrigem", "cepDestino", "produtos", "infComp"})
        p << TKVParametroSoap{QLatin1String(n), QLatin1String(n) == QLatin1String("infComp")
                                                    ? QStringLiteral("{}")
                                                    : QStringLiteral("[]")};
    QString corpo = QString::fromUtf8(
        kvsoap::Envelope(BuscaFreteWebServiceNamespace, QStringLiteral("getValorFrete"), p));
    if (!de.isEmpty()) {
        QVERIFY2(corpo.contains(de), qPrintable(corpo));
        corpo.replace(de, para);
    }
    TKVHttp http;
    TKVHttp::Cabecalhos cab{{"Content-Type", contentType}};
    if (!acao.isEmpty()) cab << qMakePair(QByteArray("SOAPAction"), acao);
    const TKVRespostaHttp r = http.Post(sim.UrlPorta(), corpo.toUtf8(), cab);
    if (motivo.isEmpty()) {
        QCOMPARE(r.Status, 200);
        QCOMPARE(sim.Chamadas.size(), 1);
        return;
    }
    QCOMPARE(r.Status, 500);
    QVERIFY2(sim.UltimaRecusa.contains(motivo), qPrintable(sim.UltimaRecusa));
    const kvsoap::TResposta f = kvsoap::LeResposta(r.Corpo);
    QVERIFY(f.Falha);
    QVERIFY(f.FaultString.startsWith(QStringLiteral("Requisição inválida: ")));
    QCOMPARE(sim.Chamadas.size(), 0);
}

void TstKVDataFreteWS::falhas_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("caminho"); // WSDL address (path and query); empty: the simulator's
    QTest::addColumn<QString>("erro");    // expected error text; %1 = simulator's port
    QTest::newRow("falha SOAP") << int(Cenario::Falha) << "Servico fora do ar" << 500 << ""
                                << "Servico fora do ar";
    QTest::newRow("falha repete a senha")
        << int(Cenario::Falha) << "senha pw-123 e chave chave-y recusadas" << 500 << ""
        << "senha *** e chave *** recusadas";
    QTest::newRow("HTTP 503 sem SOAP") << int(Cenario::Http) << "em manutencao" << 503 << ""
                                       << "HTTP 503 em http://127.0.0.1:%1/ws/BuscaFreteWebServicePort";
    QTest::newRow("resposta lenta além do limite") << int(Cenario::Cotacoes) << "lenta" << 200 << ""
                                                   << "Tempo limite de 300 ms esgotado";
    QTest::newRow("WSDL inexistente") << int(Cenario::Cotacoes) << "" << 0 << "/nada?wsdl"
                                      << "WSDL http://127.0.0.1:%1/nada?wsdl: HTTP 404";
    QTest::newRow("WSDL com senha no endereço") << int(Cenario::Cotacoes) << "" << 0 << "/nada?wsdl&u=1"
                                                << "WSDL http://127.0.0.1:%1/nada?wsdl&u=1: HTTP 404";
}

void TstKVDataFreteWS::falhas()
{
    QFETCH(int, tipo);
    QFETCH(QString, texto);
    QFETCH(int, status);
    QFETCH(QString, caminho);
    QFETCH(QString, erro);
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    const bool lenta = texto == QLatin1String("lenta");
    sim.DefineCenario(QStringLiteral("01120000"), {Cenario::Tipo(tipo), texto, status, lenta ? 1500 : 0});
    TKVClienteSoap c;
    Aponta(c, sim);
    c.SetTempoLimite(lenta ? 300 : 0);
    if (!caminho.isEmpty())
        c.SetWSDLLocation(QStringLiteral("http://usuario:pw-123@127.0.0.1:%1").arg(sim.Porta()) + caminho);
    try {
        Chama(c);
        QFAIL("sem erro");
    } catch (const EKVSoap &e) {
        QCOMPARE(e.Message(), QString(erro).replace(QStringLiteral("%1"), QString::number(sim.Porta())));
        QVERIFY(!e.Message().contains(QStringLiteral("pw-123")));
    }
}

void TstKVDataFreteWS::wsdlLidoUmaVez()
{
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    TKVClienteSoap c;
    Aponta(c, sim);
    for (int i = 0; i < 3; ++i) {
        QString r;
        KV_SEM_EXCECAO(r = Chama(c));
        QVERIFY(!r.isEmpty());
    }
    QCOMPARE(sim.Requisicoes.size(), 4); // one WSDL, three calls
    // A port that is not in the WSDL is an error of the call, with its text.
    c.SetPort(QStringLiteral("OutraPorta"));
    QVERIFY_THROWS_EXCEPTION(EKVSoap, Chama(c));
    try {
        Chama(c);
    } catch (const EKVSoap &e) {
        QVERIFY2(e.Message().endsWith(QStringLiteral(
                     "a porta OutraPorta do serviço BuscaFreteWebServiceService não está no WSDL")),
                 qPrintable(e.Message()));
    }
    // Connection refused: the network's own text.
    TKVClienteSoap morto;
    morto.SetWSDLLocation(QStringLiteral("http://127.0.0.1:1/x?wsdl"));
    morto.SetService(QStringLiteral("BuscaFreteWebServiceService"));
    morto.SetPort(QStringLiteral("BuscaFreteWebServicePort"));
    try {
        Chama(morto);
        QFAIL("sem erro");
    } catch (const EKVSoap &e) {
        QCOMPARE(e.Message(), QStringLiteral("WSDL http://127.0.0.1:1/x?wsdl: Connection refused"));
    }
}

void TstKVDataFreteWS::lentaDentroDoLimite()
{
    // A slow answer within the limit arrives; timers (the window's painting) run meanwhile.
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    sim.DefineCenario(QStringLiteral("01120000"), {Cenario::Cotacoes, QString(), 200, 400});
    TKVClienteSoap c;
    Aponta(c, sim);
    c.SetTempoLimite(5000);
    int batidas = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] { ++batidas; });
    relogio.start(50);
    QElapsedTimer t;
    t.start();
    QString r;
    KV_SEM_EXCECAO(r = Chama(c));
    QVERIFY(r.contains(QStringLiteral("codigo_retorno")));
    QVERIFY(t.elapsed() >= 400);
    // Two beats at least: the loop ran during the wait, not once after it.
    QVERIFY2(batidas >= 2, qPrintable(QString::number(batidas)));
}

void TstKVDataFreteWS::respostaLida_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("valida");
    QTest::addColumn<bool>("falha");
    QTest::addColumn<QString>("resultado");
    const QByteArray ini = "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><S:Body>";
    const QByteArray fim = "</S:Body></S:Envelope>";
    QTest::newRow("texto") << ini + "<r:x xmlns:r=\"urn:a\"><return>a&amp;b</return></r:x>" + fim << true
                           << false << "a&b";
    QTest::newRow("nulo") << ini + "<r:x xmlns:r=\"urn:a\"><return xsi:nil=\"true\"/></r:x>" + fim << true
                          << false << "";
    QTest::newRow("multi-referência")
        << ini + "<r:x xmlns:r=\"urn:a\"><return href=\"#id1\"/></r:x><m id=\"id1\">{\"a\":1}</m>" + fim
        << true << false << "{\"a\":1}";
    QTest::newRow("falha") << ini +
                                  "<S:Fault><faultcode>S:Server</faultcode><faultstring>caiu</faultstring>"
                                  "</S:Fault>" +
                                  fim
                           << true << true << "";
    QTest::newRow("não é SOAP") << QByteArray("<html><body>erro</body></html>") << false << false << "";
    QTest::newRow("vazio") << QByteArray() << false << false << "";
}

void TstKVDataFreteWS::respostaLida()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, valida);
    QFETCH(bool, falha);
    QFETCH(QString, resultado);
    const kvsoap::TResposta r = kvsoap::LeResposta(xml);
    QCOMPARE(r.Valida, valida);
    QCOMPARE(r.Falha, falha);
    QCOMPARE(r.Resultado, resultado);
    if (falha) QCOMPARE(r.FaultString, QStringLiteral("caiu"));
}

void TstKVDataFreteWS::tls_data()
{
    QTest::addColumn<QString>("semVerificacao"); // host whose certificate goes unchecked
    QTest::addColumn<bool>("autoridade");        // the test's authority trusted
    QTest::addColumn<QString>("hostDaPorta");    // host of the port's address in the WSDL
    QTest::addColumn<QString>("falhaEm");        // "" (works), "WSDL" or "porta"
    QTest::newRow("verifica por padrão") << "" << false << "127.0.0.1"
                                         << "WSDL";
    QTest::newRow("desligada para o host configurado") << "127.0.0.1" << false << "127.0.0.1"
                                                       << "";
    QTest::newRow("desligada para outro host") << "localhost" << false << "127.0.0.1"
                                               << "WSDL";
    QTest::newRow("só o host configurado") << "127.0.0.1" << false << "localhost"
                                           << "porta";
    QTest::newRow("autoridade da empresa") << "" << true << "localhost"
                                           << "";
}

void TstKVDataFreteWS::tls()
{
    QFETCH(QString, semVerificacao);
    QFETCH(bool, autoridade);
    QFETCH(QString, hostDaPorta);
    QFETCH(QString, falhaEm);
    static kvtest::CertificadoTeste cert;
    QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
    TKVSimuladorDataFrete sim;
    sim.UsaTLS(cert.Certificado, cert.Chave);
    sim.HostDaPorta = hostDaPorta;
    QVERIFY(sim.Inicia());
    QCOMPARE(sim.UrlWSDL().scheme(), QStringLiteral("https"));
    TKVClienteSoap c;
    Aponta(c, sim);
    c.ConfiguraTLS(semVerificacao,
                   autoridade ? QList<QSslCertificate>{cert.Autoridade} : QList<QSslCertificate>{});
    try {
        const QString r = Chama(c);
        QVERIFY2(falhaEm.isEmpty(), "a chamada passou sem verificar o certificado");
        QVERIFY(r.contains(QStringLiteral("codigo_retorno")));
    } catch (const EKVSoap &e) {
        QVERIFY2(!falhaEm.isEmpty(), qPrintable(e.Message()));
        // The handshake failed where it should: nothing reached the port when the WSDL failed.
        QCOMPARE(sim.Chamadas.size(), 0);
        QCOMPARE(e.Message().startsWith(QStringLiteral("WSDL")), falhaEm == QLatin1String("WSDL"));
    }
}

void TstKVDataFreteWS::documentos_data()
{
    QTest::addColumn<double>("preco");
    QTest::addColumn<double>("peso");
    QTest::addColumn<double>("cubagem");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("produtos");
    QTest::addColumn<QString>("infComp");
    QTest::newRow("inteiros sem ponto")
        << 100.0 << 12.5 << 0.084 << "000101"
        << "12345678000190"
        << R"([{"qtd":1,"preco":100,"peso":12.5,"sku":"000101","descricao":"","altura":0,"largura":0,"comprimento":0,"volume":3,"cubagem":0.084}])"
        << R"({"doc_destinatario":"12345678000190","exibir_resultado":0,"tipo_ordenacao":0,"cod_empresa":"","doc_empresa":""})";
    QTest::newRow("15 algarismos")
        << (0.1 + 0.2) << 1234.5 << 0.00001 << "a\"b\\c"
        << ""
        << R"([{"qtd":1,"preco":0.3,"peso":1234.5,"sku":"a\"b\\c","descricao":"","altura":0,"largura":0,"comprimento":0,"volume":3,"cubagem":1e-05}])"
        << R"({"doc_destinatario":"","exibir_resultado":0,"tipo_ordenacao":0,"cod_empresa":"","doc_empresa":""})";
    QTest::newRow("grandes e negativos")
        << 123456789012.5 << -0.0 << 1e20 << "ção"
        << "ISENTO"
        << R"([{"qtd":1,"preco":123456789012.5,"peso":0,"sku":"ção","descricao":"","altura":0,"largura":0,"comprimento":0,"volume":3,"cubagem":1e+20}])"
        << R"({"doc_destinatario":"ISENTO","exibir_resultado":0,"tipo_ordenacao":0,"cod_empresa":"","doc_empresa":""})";
}

void TstKVDataFreteWS::documentos()
{
    QFETCH(double, preco);
    QFETCH(double, peso);
    QFETCH(double, cubagem);
    QFETCH(QString, sku);
    QFETCH(QString, doc);
    QFETCH(QString, produtos);
    QFETCH(QString, infComp);
    kvdatafretejson::TProduto p;
    p.preco = preco;
    p.peso = peso;
    p.cubagem = cubagem;
    p.sku = sku;
    p.volume = 3;
    kvdatafretejson::TInfComp inf;
    inf.doc_destinatario = doc;
    QCOMPARE(kvdatafretejson::Produtos({p}), produtos);
    QCOMPARE(kvdatafretejson::InfComp(inf), infComp);
}

QTEST_MAIN(TstKVDataFreteWS)
#include "tst_kvdatafretews.moc"
