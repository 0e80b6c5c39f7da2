// The Jadlog selection and order pass against the simulator over HTTP on 127.0.0.1, on embedded
// Firebird and on PostgreSQL: the list, the order document byte for byte with its headers, every
// answer kind with its log lines and ERP writes, an invoice listed twice, the wait, an empty list,
// a time-out, a dropped connection (one POST per order and pass), redirects, TLS, answers nested
// too deep, a tick refused during a pass, the token and the address's credentials kept out of
// every text, and carrier texts that look like SQL of the dialect stored as they are.

#include "kvcertteste.h"
#include "kvcomandosreais.h"
#include "kvdadosjadlog.h"
#include "kvgatilhos.h"
#include "kvini.h"
#include "kvjadlog.h"
#include "kvrelatoteste.h"
#include "kvsimjadlog.h"
#include "kvtestdb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>

using kvtest::BancoTeste;
using Resposta = TKVSimuladorJadlog::Resposta;

namespace
{
// Shared by the simulator and by FJL in init. SemTokenEmLugarAlgum searches every text for the
// whole token and also for its first five characters, so a leak of only part of it is caught too.
const QString Token = QStringLiteral("tk-Q7/u+9=s3cr3t");

using Relato = kvtest::RelatoGravado;

// Inicio and Fim are the first and last log lines of EnviaNotasJadlog. The tests expect one line
// per order between them, so a pass over N orders logs N + 2 lines.
const QString Inicio = QStringLiteral("Iniciando o envio das notas para Jadlog");
const QString Fim = QStringLiteral("Fim do envio das notas para Jadlog");

// The order document of invoice 000201, as the contract writes it.
const QByteArray Documento201 =
    "{\"conteudo\":null,\"pedido\":[\"PC-501\"],\"totPeso\":12.5,\"totValor\":1234.56,\"obs\":null,"
    "\"modalidade\":3,"
    "\"contaCorrente\":null,\"tpColeta\":\"S\",\"tipoFrete\":0,\"cdUnidadeOri\":\"1\",\"cdUnidadeDes\":null,"
    "\"cdPickupOri\":null,\"cdPickupDes\":null,\"nrContrato\":null,\"servico\":0,\"shipmentId\":null,"
    "\"vlColeta\":null,"
    "\"rem\":{\"nome\":\"Confecções "
    "Vale\",\"cnpjCpf\":\"08461235000192\",\"ie\":\"255.847.106\",\"endereco\":\"Rua Azambuja\","
    "\"numero\":\"1450\",\"compl\":null,\"bairro\":\"Azambuja\",\"cidade\":\"Brusque\",\"uf\":\"SC\",\"cep\":"
    "\"88350-300\","
    "\"fone\":\"4733512200\",\"cel\":\"(47) "
    "3351-2200\",\"email\":\"expedicao@vale.com.br\",\"contato\":null},"
    "\"des\":{\"nome\":\"Loja D'Ávila\",\"cnpjCpf\":\"12345678000190\",\"ie\":\"ISENTO\",\"endereco\":\"Rua "
    "\\\"Aurora\\\" \\\\ fundos\","
    "\"numero\":\"10\",\"compl\":null,\"bairro\":\"Bom Retiro\",\"cidade\":\"São "
    "Paulo\",\"uf\":\"SP\",\"cep\":\"01120000\","
    "\"fone\":\"1133334444\",\"cel\":\"(11) 98888-7777\",\"email\":\"loja@davila.com.br\",\"contato\":null},"
    "\"dfe\":[{\"cfop\":\"6101\",\"danfeCte\":\"42261208461235000192550010000002011000000001\",\"nrDoc\":"
    "\"000201\","
    "\"serie\":\"1\",\"tpDocumento\":2,\"valor\":1234.56}],"
    "\"volume\":[{\"altura\":30,\"comprimento\":50,\"identificador\":null,\"largura\":40,\"peso\":6.8}]}";
} // namespace

// Each slot runs once per row of initTestCase_data. init builds a fresh simulator, core, report
// and TKVJadlog every time, while the databases in FBancos outlive the tests and get their data
// reloaded.
class TstKVJadlog : public QObject
{
    Q_OBJECT
    // The statements this run sends, checked at the end as Oracle and SQL Server would get them.
    kvtest::ComandosReais FComandosReais;
    // The key is the driver name from the global data. The entry is created on first use in init
    // and reused by every later test of that driver.
    std::map<QString, std::unique_ptr<BancoTeste>> FBancos;
    // TKVNucleo works in this directory, so KV_Vexlo.ini is written here. init removes that file
    // so a carrier or CertificadoCA written by one test never reaches the next.
    QTemporaryDir FDir;
    // Replaced in each init, and once more inside tls by a TLS simulator. Its Requisicoes, Roteiro
    // and rules therefore start empty in every test.
    std::unique_ptr<TKVSimuladorJadlog> FSim;
    std::unique_ptr<TKVNucleo> FNucleo;
    std::unique_ptr<Relato> FRelato;
    // FJL holds references to *FNucleo and *FRelato, so it must be destroyed before them (see
    // cleanup).
    std::unique_ptr<TKVJadlog> FJL;
    // Non-owning pointer into FBancos for the driver of the current row.
    BancoTeste *FBanco = nullptr;

    QVariant Valor(const QString &sql) const { return FBanco->Valor(sql); }
    // A NULL STATUS_VEXLO comes back as an empty string through QVariant::toString, so the tests
    // compare with QString() for an invoice that has not been integrated. canceladaDepoisDaSelecao
    // uses isNull when it needs to tell NULL apart from an empty string.
    QString Status(const QString &fatura) const
    {
        // The invoice number is pasted into the SQL text; only fixed literals from these tests are
        // passed.
        return Valor(QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '%1'").arg(fatura))
            .toString();
    }
    // Tracking rows: CODTRAN|CODIGO|DOCUMENTO|NOTA, oldest first, with DATA and HORA set.
    QStringList Rastreios() const
    {
        QStringList r;
        // Opens its own connection through Conecta instead of using the one TKVNucleo holds.
        auto db = FBanco->Conecta();
        TKVQuery q;
        q.SetDatabase(db.get());
        q.SQL.Add(
            QStringLiteral("SELECT CODTRAN, CODIGO, DOCUMENTO, NOTA, DATA, HORA FROM TRANS_RASTREIO_001 "
                           "ORDER BY HORA, DOCUMENTO"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            // A row missing DATA or HORA adds an extra "sem data" entry before its own line. Any
            // list comparison then fails, so the timestamps are checked without comparing their
            // values.
            if (q.FieldByName(QStringLiteral("DATA"))->IsNull() ||
                q.FieldByName(QStringLiteral("HORA"))->IsNull())
                r << QStringLiteral("sem data");
            // For example, CODTRAN 040, CODIGO 000, DOCUMENTO 9001 and NOTA 000201 give
            // "040|000|9001|000201".
            r << QStringList{q.FieldByName(QStringLiteral("CODTRAN"))->AsString(),
                             q.FieldByName(QStringLiteral("CODIGO"))->AsString(),
                             q.FieldByName(QStringLiteral("DOCUMENTO"))->AsString(),
                             q.FieldByName(QStringLiteral("NOTA"))->AsString()}
                     .join(QLatin1Char('|'));
        }
        return r;
    }
    // Integration log rows: CHAVE|INTEGRACAO|EVENTO|STATUS|DESCRICAO|EMPRESA, in order.
    QStringList Logs() const
    {
        QStringList r;
        auto db = FBanco->Conecta();
        TKVQuery q;
        q.SetDatabase(db.get());
        q.SQL.Add(
            QStringLiteral("SELECT CHAVE, INTEGRACAO, EVENTO, STATUS, DESCRICAO, EMPRESA FROM LOG_INTEGRACAO "
                           "ORDER BY ID"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList c;
            // Takes every selected column in SELECT order, so each line has the six fields named
            // above. Ordering by ID keeps the order in which the rows were written.
            for (int i = 0; i < q.FieldCount(); ++i)
                c << q.Fields()[size_t(i)]->AsString();
            r << c.join(QLatin1Char('|'));
        }
        return r;
    }
    // Only invoice 000201 waits.
    void SoA201() const
    {
        // Setting 000202 to 'X' takes it out of the selection. Only 000201 and its single box row
        // remain, which makes a pass send exactly one order.
        FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = 'X' WHERE FATURA = '000202'"));
    }
    void SemTokenEmLugarAlgum() const
    {
        // Gathers the log, error and info lines plus every LOG_INTEGRACAO row, so both the report
        // and the database are searched.
        const QStringList textos = FRelato->log + FRelato->erros + FRelato->infos + Logs();
        for (const QString &t : textos)
            QVERIFY2(!t.contains(Token) && !t.contains(QStringLiteral("tk-Q7")), qPrintable(t));
    }

private slots:
    // Runs once after every slot and every driver row, so the whole run's statements are checked
    // together.
    void cleanupTestCase() { FComandosReais.Confere(); }
    // The global rows give each test its "driver" value, which init reads through QFETCH_GLOBAL.
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init();
    void cleanup();

    void selecao();
    void documentoECabecalhos();
    void respostas_data();
    void respostas();
    void notaEmDuasCaixas();
    void canceladaDepoisDaSelecao();
    void listaVazia();
    void espera();
    void tempoEsgotadoSegueParaAProxima();
    void quedaDaConexaoNaoReenvia();
    void redirecionamento_data();
    void redirecionamento();
    void redirecionamentoParaOutroHost();
    void redirecionamentoParaHttpsNoMesmoHost();
    void credenciaisDoEnderecoForaDosTextos();
    void respostaAninhada_data();
    void respostaAninhada();
    void tls();
    void cicloRecusadoDuranteOEnvio();
    void erroNaSelecao();
    void transportadora_data();
    void transportadora();
    void transportadoraEmBranco();
    void numeros_data();
    void numeros();
    void valores_data();
    void valores();
};

void TstKVJadlog::init()
{
    // "PG" or "FB", one per global row.
    QFETCH_GLOBAL(QString, driver);
    // operator[] adds an empty unique_ptr the first time a driver is seen, and the next line fills
    // it.
    auto &banco = FBancos[driver];
    // The PostgreSQL row goes through KV_EXIGE_POSTGRES before any BancoTeste is built for it.
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    if (!banco) banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Erp);
    FBanco = banco.get();
    // Reloading the fixtures undoes the updates earlier tests made, such as SoA201, carrier
    // changes and IMPRESSO flags.
    FBanco->Executa(kvtest::DadosJadlog());

    FSim = std::make_unique<TKVSimuladorJadlog>();
    FSim->Token = Token;
    // Without a started simulator no pass can reach a server, so the test stops here.
    QVERIFY(FSim->Inicia());
    // transportadoraEmBranco relies on this file being absent at the start.
    QFile::remove(FDir.filePath(QStringLiteral("KV_Vexlo.ini")));

    // Points the core at FDir, where the selection writes KV_Vexlo.ini and where tls and the https
    // redirect test put CertificadoCA.
    FNucleo = std::make_unique<TKVNucleo>(FDir.path());
    // The connection settings are copied from the test database, and SetConnected comes only after
    // all of them are set.
    FNucleo->KVDatabase1->SetDriverName(driver);
    FNucleo->KVDatabase1->SetDatabaseName(FBanco->DatabaseName());
    FNucleo->KVDatabase1->SetUser(FBanco->User());
    FNucleo->KVDatabase1->SetPassword(FBanco->Password());
    FNucleo->KVDatabase1->SetPort(FBanco->Port());
    FNucleo->KVDatabase1->SetConnected(true);
    // "_001" matches the table suffix in NOTA_001 and the others. It is also the EMPRESA column at
    // the end of every LOG_INTEGRACAO row ("|_001").
    FNucleo->sEmpresa = QStringLiteral("_001");
    FNucleo->sPlataforma = QStringLiteral("JADLOG");
    FRelato = std::make_unique<Relato>();
    FJL = std::make_unique<TKVJadlog>(*FNucleo, *FRelato);
    FJL->sEndereco = FSim->Url().toString();
    FJL->sToken = Token;
    // The fixture carrier. Selection keeps only invoices whose TRANSPORT matches this code.
    FJL->Transportadora = QStringLiteral("040");
    // Zero removes the wait after each order. espera sets 500 ms to measure it.
    FJL->EsperaMs = 0;
}

void TstKVJadlog::cleanup()
{
    // Reset in reverse order of dependency: FJL references FRelato and FNucleo, and the simulator
    // goes last.
    FJL.reset();
    FRelato.reset();
    FNucleo.reset();
    FSim.reset();
}

void TstKVJadlog::selecao()
{
    // Returns true when the query ran. erroNaSelecao and transportadoraEmBranco show the false
    // cases.
    QVERIFY(FJL->SelecionaNotasJadlog());
    QCOMPARE(FRelato->log, (QStringList{QStringLiteral("Início da busca das notas no ERP"),
                                        QStringLiteral("Fim da busca das notas no ERP")}));
    // Selection records the carrier it used under Plataforma/Transportadora.
    QCOMPARE(kvini::Le(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                       QStringLiteral("Transportadora")),
             QStringLiteral("040"));
    // One row per box combination; printed, keyed and not integrated invoices of carrier 040 only.
    QStringList linhas;
    // The in-memory dataset that EnviaNotasJadlog later walks, one order per row.
    TKVClientDataSet *t = FJL->tbNotasJL;
    for (t->First(); !t->Eof(); t->Next())
        linhas << QStringList{t->FieldByName("FATURA")->AsString(),   t->FieldByName("PED_CLI")->AsString(),
                              t->FieldByName("PESO")->AsString(),     t->FieldByName("ALTURA")->AsString(),
                              t->FieldByName("COMP")->AsString(),     t->FieldByName("EMP_CEP")->AsString(),
                              t->FieldByName("NOME_CID")->AsString(), t->FieldByName("TRANSPORT")->AsString()}
                      .join(QLatin1Char('|'));
    // Sorted because the row order of the selection is not part of the contract checked here.
    linhas.sort();
    // AsString writes decimals with a comma (6,8, 4,25, 60,5). 000202 has two box rows of
    // different sizes, so it appears twice.
    QCOMPARE(linhas, (QStringList{QStringLiteral("000201|PC-501|6,8|30|50|88350-300|São Paulo|040"),
                                  QStringLiteral("000202|PC-502|3|30|50|88350-300|São Paulo|040"),
                                  QStringLiteral("000202|PC-502|4,25|40|60,5|88350-300|São Paulo|040")}));
    // A second selection empties the list first.
    SoA201();
    QVERIFY(FJL->SelecionaNotasJadlog());
    // The result is 1, not 3 + 1 = 4, so the dataset was emptied before it was filled again.
    QCOMPARE(FJL->tbNotasJL->RecordCount(), 1);
}

void TstKVJadlog::documentoECabecalhos()
{
    SoA201();
    // An address that carries a query string still yields the same body and the same request path
    // below.
    FJL->sEndereco = FSim->Url().toString() + QStringLiteral("?cliente=7");
    QVERIFY(FJL->SelecionaNotasJadlog());
    // Compared byte for byte with the escaped quotes and backslash in the recipient's street, the
    // null fields and the number formats.
    QCOMPARE(FJL->DocumentoPedido(), Documento201);
    FJL->EnviaNotasJadlog();
    // One POST for the one listed order.
    QCOMPARE(FSim->Requisicoes.size(), 1);
    const auto &req = FSim->Requisicoes[0];
    QCOMPARE(req.Metodo, QByteArray("POST"));
    QCOMPARE(req.Caminho, TKVSimuladorJadlog::Caminho);
    QCOMPARE(req.Corpo, Documento201);
    // The token goes in a Bearer Authorization header.
    QCOMPARE(req.Cabecalho("Authorization"), QByteArray("Bearer ") + Token.toUtf8());
    QCOMPARE(req.Cabecalho("Content-Type"), QByteArray("application/json"));
}

void TstKVJadlog::respostas_data()
{
    QTest::addColumn<QString>("resposta"); // script line of the simulator
    QTest::addColumn<QString>("token");    // token the pass sends
    QTest::addColumn<QString>("linha"); // log line between the start and end lines ("~" prefix: starts with)
    QTest::addColumn<QStringList>("rastreio");
    QTest::addColumn<QString>("status");   // STATUS_VEXLO of 000201 afterwards
    QTest::addColumn<QString>("registro"); // the LOG_INTEGRACAO row ("~" prefix: starts with)

    // falha starts every failure line. reg2 and reg1 are the LOG_INTEGRACAO prefixes, with STATUS
    // 2 for a failure and 1 for a success.
    const QString falha = QStringLiteral("Nao foi possivel enviar a Nota: 000201 para API da Jadlog. ");
    const QString reg2 = QStringLiteral("000201|Embarcador Jadlog|Envio de Nota Fiscal|2|");
    const QString reg1 = QStringLiteral("000201|Embarcador Jadlog|Envio de Nota Fiscal|1|");
    // The shipment id 9001 becomes DOCUMENTO of the tracking row, and the invoice status becomes
    // "S".
    QTest::newRow("sucesso") << "sucesso 9001" << Token
                             << "Pedido: PC-501 Nota: 000201 integrada na API da Jadlog"
                             << QStringList{"040|000|9001|000201"} << "S"
                             << reg1 + "Pedido: PC-501 Nota: 000201 integrada na API da Jadlog.|_001";
    // A success without an id still writes a tracking row, with an empty DOCUMENTO.
    QTest::newRow("sucesso sem shipmentId")
        << "sem-id" << Token << "Pedido: PC-501 Nota: 000201 integrada na API da Jadlog"
        << QStringList{"040|000||000201"} << "S"
        << "~" + reg1 + "Pedido: PC-501";
    // The "already sent" answer is worded "integrado" instead of "integrada". Its id 123 still
    // goes into the tracking row.
    QTest::newRow("já enviado") << "ja-enviado 123" << Token
                                << "Pedido: PC-501 Nota: 000201 integrado na API da Jadlog"
                                << QStringList{"040|000|123|000201"} << "S"
                                << reg1 + "Pedido: PC-501 Nota: 000201 integrado na API da Jadlog.|_001";
    // A carrier error writes no tracking row and leaves the status empty. The line quotes the raw
    // answer body after "Retorno:".
    QTest::newRow("erro")
        << "erro CEP do destinatario invalido" << Token
        << falha + "Retorno: {\"erro\":{\"descricao\":\"CEP do destinatario invalido\",\"id\":-1}}"
        << QStringList{} << ""
        << "~" + reg2 + falha + "Retorno: {";
    // A 201 carrying a shipmentId is still treated as a failure, with the body logged as Retorno.
    QTest::newRow("HTTP 201") << "http 201 {\"shipmentId\":\"77\"}" << Token
                              << falha + "Retorno: {\"shipmentId\":\"77\"}" << QStringList{} << ""
                              << reg2 + falha + "Retorno: {\"shipmentId\":\"77\"}|_001";
    // The pass sends "outro" instead of the simulator's token, and the 401 body is logged as
    // Retorno.
    QTest::newRow("token errado: HTTP 401")
        << "sucesso"
        << "outro"
        << "~" + falha + "Retorno: {\"error\":\"Unauthorized\"" << QStringList{} << ""
        << "~" + reg2 + falha + "Retorno: ";
    // A 500 is reported as an Excecao with the status and the body text, not as a Retorno.
    QTest::newRow("HTTP 500") << "http 500 Falha interna" << Token
                              << falha + "Excecao: HTTP 500: Falha interna" << QStringList{} << ""
                              << reg2 + falha + "Excecao: HTTP 500: Falha interna|_001";
    QTest::newRow("corpo malformado")
        << "malformado" << Token << "~" + falha + "Excecao: Resposta da API" << QStringList{} << ""
        << "~" + reg2 + falha + "Excecao: ";
    QTest::newRow("conexão derrubada")
        << "derruba" << Token << "~" + falha + "Excecao: " << QStringList{} << ""
        << "~" + reg2 + falha + "Excecao: ";
    // The server echoes the Authorization header back. The expected line shows it as "Bearer ***",
    // so the token is masked before logging.
    QTest::newRow("servidor ecoa o token")
        << "ecoa" << Token
        << falha + "Retorno: {\"erro\":{\"descricao\":\"Cabecalho recebido: "
                   "Authorization: Bearer *** nao autorizado para a "
                   "conta\",\"id\":-3}}"
        << QStringList{} << ""
        << "~" + reg2 + falha + "Retorno: ";
}

void TstKVJadlog::respostas()
{
    QFETCH(QString, resposta);
    QFETCH(QString, token);
    QFETCH(QString, linha);
    QFETCH(QStringList, rastreio);
    QFETCH(QString, status);
    QFETCH(QString, registro);
    // Leaves a single order, so every count below refers to invoice 000201.
    SoA201();
    Resposta r;
    // Turns the script line into the answer the simulator gives.
    QVERIFY(TKVSimuladorJadlog::LeResposta(resposta, r));
    // Should any layer send the order again, the repeat gets the same answer (and the count below
    // tells).
    for (int i = 0; i < 3; ++i)
        FSim->Roteiro.enqueue(r);
    // Only the "token errado" row differs from the simulator's token.
    FJL->sToken = token;
    QVERIFY(FJL->SelecionaNotasJadlog());
    // Drops the selection's lines, so the log holds only this pass.
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();

    // One request even with three answers queued: no layer sent the order again.
    QCOMPARE(FSim->Requisicoes.size(), 1);
    // Inicio, the one outcome line, then Fim.
    QCOMPARE(FRelato->log.size(), 3);
    QCOMPARE(FRelato->log.first(), Inicio);
    QCOMPARE(FRelato->log.last(), Fim);
    // A "~" row checks only the start of the line, for answers whose tail varies.
    if (linha.startsWith(QLatin1Char('~')))
        QVERIFY2(FRelato->log[1].startsWith(linha.mid(1)), qPrintable(FRelato->log[1]));
    else
        QCOMPARE(FRelato->log[1], linha);
    QCOMPARE(Rastreios(), rastreio);
    QCOMPARE(Status(QStringLiteral("000201")), status);
    const QStringList logs = Logs();
    // One integration row per order, whatever the outcome.
    QCOMPARE(logs.size(), 1);
    if (registro.startsWith(QLatin1Char('~')))
        QVERIFY2(logs[0].startsWith(registro.mid(1)), qPrintable(logs[0]));
    else
        QCOMPARE(logs[0], registro);
    // Send failures go to the log and the integration table, not to erros.
    QVERIFY(FRelato->erros.isEmpty());
    SemTokenEmLugarAlgum();
    // A failed invoice keeps its empty status and is selected again at the next cycle.
    if (status.isEmpty()) {
        // Selecting again proves the failure left 000201 eligible.
        QVERIFY(FJL->SelecionaNotasJadlog());
        QCOMPARE(FJL->tbNotasJL->RecordCount(), 1);
    }
}

void TstKVJadlog::notaEmDuasCaixas()
{
    // Takes 000201 out, leaving only 000202's two box rows.
    FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = 'X' WHERE FATURA = '000201'"));
    QVERIFY(FJL->SelecionaNotasJadlog());
    QCOMPARE(FJL->tbNotasJL->RecordCount(), 2);
    FRelato->log.clear();
    // The two rows become two separate POSTs of the same invoice.
    FJL->EnviaNotasJadlog();
    // The second order of the same invoice is "already sent" with the first one's id.
    QCOMPARE(FSim->Requisicoes.size(), 2);
    // The simulator remembers the id it gave each invoice. The second order's "already sent"
    // answer carries that same id.
    const QString id = FSim->Enviados.value(QStringLiteral("000202"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(FRelato->log,
             (QStringList{Inicio, QStringLiteral("Pedido: PC-502 Nota: 000202 integrada na API da Jadlog"),
                          QStringLiteral("Pedido: PC-502 Nota: 000202 integrado na API da Jadlog"), Fim}));
    // Both box rows of 000202 are tracked under the one id.
    QCOMPARE(Rastreios(), (QStringList{"040|000|" + id + "|000202", "040|000|" + id + "|000202"}));
    QCOMPARE(Status(QStringLiteral("000202")), QStringLiteral("S"));
    // Integrated: not selected again.
    QVERIFY(FJL->SelecionaNotasJadlog());
    // Status "S" keeps the invoice out of later selections.
    QCOMPARE(FJL->tbNotasJL->RecordCount(), 0);
}

// Cancelled in the ERP while the list waited: the order went and is tracked, but the invoice is
// no longer a printed one and its status is not written over.
void TstKVJadlog::canceladaDepoisDaSelecao()
{
    SoA201();
    QVERIFY(FJL->SelecionaNotasJadlog());
    // Changed after selection, so the dataset still holds the order.
    FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET IMPRESSO = 'C' WHERE FATURA = '000201'"));
    // The lambda runs at once, only to build the queued answer in one expression.
    FSim->Roteiro.enqueue([] {
        Resposta r;
        TKVSimuladorJadlog::LeResposta(QStringLiteral("sucesso 9001"), r);
        return r;
    }());
    FJL->EnviaNotasJadlog();
    QCOMPARE(Rastreios(), QStringList{QStringLiteral("040|000|9001|000201")});
    // isNull, not Status, so a status written as an empty string would also fail this check.
    QVERIFY(Valor(QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '000201'")).isNull());
}

void TstKVJadlog::listaVazia()
{
    // No fixture invoice uses this code, which the zero count below confirms.
    FJL->Transportadora = QStringLiteral("004");
    QVERIFY(FJL->SelecionaNotasJadlog());
    QCOMPARE(FJL->tbNotasJL->RecordCount(), 0);
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    // Even an empty pass writes its start and end lines.
    QCOMPARE(FRelato->log, (QStringList{Inicio, Fim}));
    QVERIFY(FSim->Requisicoes.isEmpty());
    // With no order, not a single integration row is written.
    QVERIFY(Logs().isEmpty());
}

void TstKVJadlog::espera()
{
    // Every order is followed by the wait before its answer is looked at.
    FJL->EsperaMs = 500;
    // Three rows: 000201 and the two boxes of 000202.
    QVERIFY(FJL->SelecionaNotasJadlog());
    QCOMPARE(FJL->tbNotasJL->RecordCount(), 3);
    QElapsedTimer t;
    t.start();
    FJL->EnviaNotasJadlog();
    // One 500 ms wait per order gives at least 3 × 500 = 1500 ms.
    QVERIFY2(t.elapsed() >= 1500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(Rastreios().size(), 3);
}

void TstKVJadlog::tempoEsgotadoSegueParaAProxima()
{
    // Time allowed for each request.
    FJL->TempoLimiteMs = 300;
    // Makes 000201's answer outlast the 300 ms limit. The 000202 orders are answered normally.
    FSim->DefineRegra(QStringLiteral("000201"), {Resposta::Sucesso, QStringLiteral("1"), {}, 200, 3000});
    QVERIFY(FJL->SelecionaNotasJadlog());
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    // Inicio, three order lines and Fim. The time-out did not stop the pass.
    QCOMPARE(FRelato->log.size(), 5);
    QCOMPARE(FRelato->log[1],
             QStringLiteral("Nao foi possivel enviar a Nota: 000201 para API da Jadlog. Excecao: "
                            "Tempo limite de 300 ms esgotado"));
    QCOMPARE(Status(QStringLiteral("000201")), QString());
    QCOMPARE(Status(QStringLiteral("000202")), QStringLiteral("S"));
    // Only 000202's two boxes are tracked.
    QCOMPARE(Rastreios().size(), 2);
}

void TstKVJadlog::quedaDaConexaoNaoReenvia()
{
    // The carrier may have taken an order whose answer was lost: a drop is a failed send, retried
    // by a later pass, never by a layer below within this one.
    SoA201();
    Resposta derruba, sucesso;
    QVERIFY(TKVSimuladorJadlog::LeResposta(QStringLiteral("derruba"), derruba));
    QVERIFY(TKVSimuladorJadlog::LeResposta(QStringLiteral("sucesso 9001"), sucesso));
    // The success is queued behind the drop. Because it is never used, only one request is
    // counted.
    FSim->Roteiro << derruba << sucesso;
    QVERIFY(FJL->SelecionaNotasJadlog());
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    // A dropped connection was not retried within the pass.
    QCOMPARE(FSim->Requisicoes.size(), 1);
    QCOMPARE(FRelato->log.size(), 3);
    QCOMPARE(FRelato->log[1], QStringLiteral("Nao foi possivel enviar a Nota: 000201 para API da Jadlog. "
                                             "Excecao: Conexão encerrada antes da resposta; o envio não é "
                                             "repetido nesta chamada"));
    QCOMPARE(Status(QStringLiteral("000201")), QString());
    // Nothing is written for an order whose answer was lost.
    QVERIFY(Rastreios().isEmpty());

    // The next pass sends it again, once.
    QVERIFY(FJL->SelecionaNotasJadlog());
    FJL->EnviaNotasJadlog();
    QCOMPARE(FSim->Requisicoes.size(), 2);
    // The later pass sends the same document again.
    QCOMPARE(FSim->Requisicoes[1].Corpo, FSim->Requisicoes[0].Corpo);
    QCOMPARE(Status(QStringLiteral("000201")), QStringLiteral("S"));
    QCOMPARE(Rastreios(), QStringList{"040|000|9001|000201"});
}

void TstKVJadlog::redirecionamento_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("segue");
    // 307 and 308 keep the method and the body; the others turn the POST into a GET.
    QTest::newRow("307 segue") << 307 << true;
    QTest::newRow("308 segue") << 308 << true;
    QTest::newRow("301 recusado") << 301 << false;
    QTest::newRow("302 recusado") << 302 << false;
    QTest::newRow("303 recusado") << 303 << false;
}

void TstKVJadlog::redirecionamento()
{
    QFETCH(int, status);
    QFETCH(bool, segue);
    SoA201();
    // The redirect path answers with this status.
    FSim->StatusRedireciona = status;
    // Aims the pass at the path that redirects.
    FJL->sEndereco = FSim->Url(TKVSimuladorJadlog::CaminhoRedireciona).toString();
    QVERIFY(FJL->SelecionaNotasJadlog());
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    // The first request always goes to the redirect path.
    QCOMPARE(FSim->Requisicoes.first().Caminho, TKVSimuladorJadlog::CaminhoRedireciona);
    if (!segue) {
        // Only the POST of the document judges the order: nothing else is asked, nothing written.
        QCOMPARE(FSim->Requisicoes.size(), 1);
        QCOMPARE(FRelato->log.value(1),
                 QStringLiteral("Nao foi possivel enviar a Nota: 000201 para API da Jadlog. Excecao: "
                                "Redirecionamento HTTP %1 para %2 recusado: o pedido seria reenviado como "
                                "GET, sem o documento")
                     .arg(status)
                     .arg(FSim->Url().toString()));
        QCOMPARE(Status(QStringLiteral("000201")), QString());
        QVERIFY(Rastreios().isEmpty());
        // The refusal still leaves one failure row.
        QCOMPARE(Logs().size(), 1);
        return;
    }
    // The redirect request, then the POST that followed it.
    QCOMPARE(FSim->Requisicoes.size(), 2);
    const auto &seguida = FSim->Requisicoes.last();
    QCOMPARE(seguida.Caminho, TKVSimuladorJadlog::Caminho);
    QCOMPARE(seguida.Metodo, QByteArray("POST"));
    QCOMPARE(seguida.Corpo, Documento201);
    // On the same host the token is carried over.
    QCOMPARE(seguida.Cabecalho("Authorization"), QByteArray("Bearer ") + Token.toUtf8());
    QCOMPARE(Status(QStringLiteral("000201")), QStringLiteral("S"));
    QCOMPARE(Rastreios().size(), 1);
}

void TstKVJadlog::redirecionamentoParaOutroHost()
{
    // The token goes only where the configuration says: a redirect to another server does not
    // carry it.
    TKVSimuladorJadlog outro;
    outro.Token = Token;
    QVERIFY(outro.Inicia());
    // The redirect sends the client to this other server.
    FSim->Redireciona = outro.Url();
    SoA201();
    FJL->sEndereco = FSim->Url(TKVSimuladorJadlog::CaminhoRedireciona).toString();
    QVERIFY(FJL->SelecionaNotasJadlog());
    FJL->EnviaNotasJadlog();
    // The other server was reached, so the order was followed there, only without the token.
    QVERIFY(!outro.Requisicoes.isEmpty());
    for (const auto &r : outro.Requisicoes)
        QVERIFY2(!r.Cabecalho("Authorization").contains(Token.toUtf8()),
                 r.Cabecalho("Authorization").constData());
    // Without the token the order fails there, and the invoice stays unintegrated.
    QCOMPARE(Status(QStringLiteral("000201")), QString());
}

void TstKVJadlog::redirecionamentoParaHttpsNoMesmoHost()
{
    // http:// upgraded to https:// on the same host: the token already went there in clear, and
    // the order would fail for want of it.
    kvtest::CertificadoTeste cert;
    QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
    TKVSimuladorJadlog https;
    https.Token = Token;
    https.UsaTLS(cert.Certificado, cert.Chave);
    QVERIFY(https.Inicia());
    // Makes the pass trust the test authority that signed the https simulator's certificate.
    QVERIFY(kvini::Grava(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                         QStringLiteral("CertificadoCA"), cert.Arquivo(QStringLiteral("ca.pem"))));
    FSim->Redireciona = https.Url();
    QVERIFY(FSim->Redireciona.toString().startsWith(QLatin1String("https://127.0.0.1:")));
    SoA201();
    FJL->sEndereco = FSim->Url(TKVSimuladorJadlog::CaminhoRedireciona).toString();
    QVERIFY(FJL->SelecionaNotasJadlog());
    FJL->EnviaNotasJadlog();
    // The follow-up reaches the https server once, with the token and the full document.
    QCOMPARE(https.Requisicoes.size(), 1);
    QCOMPARE(https.Requisicoes[0].Cabecalho("Authorization"), QByteArray("Bearer ") + Token.toUtf8());
    QCOMPARE(https.Requisicoes[0].Corpo, Documento201);
    QCOMPARE(Status(QStringLiteral("000201")), QStringLiteral("S"));
    // Even with the address switching schemes, the token appears in no text.
    SemTokenEmLugarAlgum();
}

void TstKVJadlog::credenciaisDoEnderecoForaDosTextos()
{
    // A user name and password written in Endereco reach no log line and no integration log row,
    // whichever error names the address.
    SoA201();
    // The redirect path sends the client back to itself. The pass gives up with "Redirecionamentos
    // demais" and quotes the address in the message.
    FSim->Redireciona = FSim->Url(TKVSimuladorJadlog::CaminhoRedireciona); // a loop
    QUrl endereco = FSim->Url(TKVSimuladorJadlog::CaminhoRedireciona);
    // The password has ':', '@' and '/' in it, so it shows up percent-encoded in a URL. That is
    // why the check below also looks for "Pw%3A9".
    endereco.setUserName(QStringLiteral("expedicao"));
    endereco.setPassword(QStringLiteral("Pw:9@x/"));
    FJL->sEndereco = endereco.toString();
    QVERIFY(FJL->SelecionaNotasJadlog());
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    QVERIFY2(FRelato->log.value(1).contains(QLatin1String("Excecao: Redirecionamentos demais a partir de "
                                                          "http://127.0.0.1:")),
             qPrintable(FRelato->log.value(1)));
    QCOMPARE(Status(QStringLiteral("000201")), QString());
    // A server that echoes the address back is scrubbed too.
    FSim->Redireciona.clear();
    // The error description carries the full address with its credentials, as a server echoing it
    // back would.
    FSim->Roteiro.enqueue({Resposta::Erro, {}, QStringLiteral("conta ") + endereco.toString(), 200, 0});
    QVERIFY(FJL->SelecionaNotasJadlog());
    FJL->EnviaNotasJadlog();
    const QStringList textos = FRelato->log + FRelato->erros + FRelato->infos + Logs();
    // One failure row from each of the two passes.
    QCOMPARE(Logs().size(), 2);
    for (const QString &t : textos)
        for (const QString &segredo : {QStringLiteral("expedicao"), QStringLiteral("Pw:9"),
                                       QStringLiteral("Pw%3A9"), QStringLiteral("9@x")})
            QVERIFY2(!t.contains(segredo), qPrintable(t));
}

void TstKVJadlog::respostaAninhada_data()
{
    QTest::addColumn<int>("niveis");
    QTest::addColumn<bool>("aceita");
    // Far past the limit: a body of about 200 KB of nesting.
    QTest::newRow("100000 níveis (200 KB)") << 100000 << false;
    // 65 levels is refused and 64 accepted, so the cut-off sits exactly at 64.
    QTest::newRow("um além do limite") << 65 << false;
    QTest::newRow("no limite") << 64 << true;
}

void TstKVJadlog::respostaAninhada()
{
    // An answer nested deeper than any real one is refused for its invoice (the JSON library would
    // recurse once per level); the pass goes on with the next order.
    QFETCH(int, niveis);
    QFETCH(bool, aceita);
    // Only 000201 gets the nested answer, the rest of the pass is answered normally.
    FSim->DefineRegra(QStringLiteral("000201"), {Resposta::Aninhado, {}, {}, 200, 0, niveis});
    QVERIFY(FJL->SelecionaNotasJadlog());
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    // The refusal did not end the pass, because the 000202 lines still appear.
    QCOMPARE(FRelato->log.size(), 5);
    if (aceita) {
        QCOMPARE(FRelato->log[1], QStringLiteral("Pedido: PC-501 Nota: 000201 integrada na API da Jadlog"));
        QCOMPARE(Status(QStringLiteral("000201")), QStringLiteral("S"));
    } else {
        QCOMPARE(FRelato->log[1], QStringLiteral("Nao foi possivel enviar a Nota: 000201 para API da Jadlog. "
                                                 "Excecao: Resposta da API da Jadlog aninhada além de 64 "
                                                 "níveis"));
        QCOMPARE(Status(QStringLiteral("000201")), QString());
    }
    QCOMPARE(Status(QStringLiteral("000202")), QStringLiteral("S"));
    // Three rows when 000201 succeeds, otherwise only 000202's two.
    QCOMPARE(Rastreios().size(), aceita ? 3 : 2);
}

void TstKVJadlog::tls()
{
    kvtest::CertificadoTeste cert;
    QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
    // Replaces the plain simulator from init. The old one is destroyed here.
    FSim = std::make_unique<TKVSimuladorJadlog>();
    FSim->Token = Token;
    FSim->UsaTLS(cert.Certificado, cert.Chave);
    QVERIFY(FSim->Inicia());
    FJL->sEndereco = FSim->Url().toString();
    QVERIFY(FJL->sEndereco.startsWith(QLatin1String("https://")));
    SoA201();

    // An authority the system does not know: refused, nothing written.
    QVERIFY(FJL->SelecionaNotasJadlog());
    FRelato->log.clear();
    FJL->EnviaNotasJadlog();
    // Only the presence of an exception is checked, since the TLS error text can vary.
    QVERIFY2(FRelato->log.value(1).contains(QLatin1String("Excecao: ")), qPrintable(FRelato->log.join('\n')));
    QCOMPARE(Status(QStringLiteral("000201")), QString());
    // After the refusal, no host was left exempt from certificate checks.
    QVERIFY(FJL->HostSemVerificacao().isEmpty());

    // The company's authority in the configuration: accepted.
    QVERIFY(kvini::Grava(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                         QStringLiteral("CertificadoCA"), cert.Arquivo(QStringLiteral("ca.pem"))));
    QVERIFY(FJL->SelecionaNotasJadlog());
    FJL->EnviaNotasJadlog();
    QCOMPARE(Status(QStringLiteral("000201")), QStringLiteral("S"));
}

void TstKVJadlog::cicloRecusadoDuranteOEnvio()
{
    // A slow answer keeps the event loop turning: a tick then must not start a second pass.
    FSim->AtrasoPadraoMs = 400;
    int recusados = 0, aceitos = 0;
    QTimer tique;
    tique.setInterval(50);
    // Counts each tick as accepted when Ciclo returns true and as refused when it returns false.
    QObject::connect(&tique, &QTimer::timeout, [&] { (FJL->Ciclo() ? aceitos : recusados)++; });
    tique.start();
    // The outer Ciclo does the selection and the sending. The timer fires inside it while the
    // requests wait.
    QVERIFY(FJL->Ciclo());
    tique.stop();
    // At 50 ms per tick over about 1.2 s there are many more than 5 ticks, so 5 is a safe floor.
    QVERIFY2(recusados >= 5, qPrintable(QString::number(recusados)));
    QCOMPARE(aceitos, 0);
    // Only the outer pass sent anything: three orders, one start line.
    QCOMPARE(FSim->Requisicoes.size(), 3);
    QCOMPARE(FRelato->log.count(Inicio), 1);
    QCOMPARE(Rastreios().size(), 3);
}

void TstKVJadlog::erroNaSelecao()
{
    // Makes the selection query fail.
    FBanco->Executa(QStringLiteral("DROP TABLE PEDIDO3_001"));
    const bool ok = FJL->SelecionaNotasJadlog();
    // The table is recreated from erp.sql before any check. The database is shared by later tests
    // of the driver, so a failed QVERIFY must not leave it without the table.
    FBanco->Executa(
        kvtest::ComandosDoScript(QStringLiteral(KV_DB_DIR "/") +
                                 (FBanco->Driver() == QLatin1String("FB") ? "firebird" : "postgresql") +
                                 QStringLiteral("/erp.sql"))
            .filter(QRegularExpression(QStringLiteral("^CREATE .*PEDIDO3_001"))));
    // Selection reports the failure through its return value.
    QVERIFY(!ok);
    QCOMPARE(FRelato->log.size(), 2);
    QVERIFY2(FRelato->log[1].startsWith(QLatin1String(
                 "Nao foi possivel consultar as notas no ERP para envio para Jadlog. Excecao: ")),
             qPrintable(FRelato->log[1]));
    const QStringList logs = Logs();
    QCOMPARE(logs.size(), 1);
    // The CHAVE column is empty because no invoice is involved.
    QVERIFY2(logs[0].startsWith(QLatin1String("|Embarcador Jadlog|Envio de Nota Fiscal|2|Nao foi possivel "
                                              "consultar as notas")),
             qPrintable(logs[0]));
    // The pass of that tick sends nothing.
    QCOMPARE(FJL->tbNotasJL->RecordCount(), 0);
}

void TstKVJadlog::transportadora_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<int>("notas");
    // Three listed rows, because 000204 is moved to 777 in the test and the rest stay with 040.
    QTest::newRow("cadastrada") << "040" << QStringLiteral("Jadlog Logística S.A.") << 3;
    // Unknown code: empty name. 000204 now has carrier 777, but it is not printed in the fixtures
    // (valores prints it explicitly), so nothing is listed.
    QTest::newRow("fora do cadastro") << "777"
                                      << "" << 0;
    // The name lookup matches with LIKE, so "04%" finds the 040 carrier. The selection compares
    // exactly and finds nothing.
    QTest::newRow("com %: like no nome, exata na seleção")
        << "04%" << QStringLiteral("Jadlog Logística S.A.") << 0;
    // A quote in the code finds no name and no rows, but selection still returns true.
    QTest::newRow("com aspa") << "0'4"
                              << "" << 0;
}

void TstKVJadlog::transportadora()
{
    QFETCH(QString, codigo);
    QFETCH(QString, nome);
    QFETCH(int, notas);
    QCOMPARE(FJL->NomeTransportadora(codigo), nome);
    // Gives the "fora do cadastro" row an invoice under carrier 777.
    FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET TRANSPORT = '777' WHERE FATURA = '000204'"));
    FJL->Transportadora = codigo;
    QVERIFY(FJL->SelecionaNotasJadlog());
    QCOMPARE(FJL->tbNotasJL->RecordCount(), notas);
}

void TstKVJadlog::transportadoraEmBranco()
{
    // Blanks only count as no carrier.
    FJL->Transportadora = QStringLiteral("   ");
    QVERIFY(!FJL->SelecionaNotasJadlog());
    // The refusal goes to infos, not to the log.
    QCOMPARE(FRelato->infos, QStringList{QStringLiteral("Transportadora inválida. Impossível Continuar.")});
    QVERIFY(FRelato->log.isEmpty());
    // The file is missing, so the check comes before the carrier is written to the configuration.
    QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("KV_Vexlo.ini"))));
}

void TstKVJadlog::numeros_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("json");
    // Whole values are written without a decimal point.
    QTest::newRow("inteiro sem ponto") << 3.0 << "3";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("decimal") << 12.5 << "12.5";
    QTest::newRow("0.1 curto") << 0.1 << "0.1";
    // Rounded to 15 significant digits: 7 integer digits plus 8 decimals.
    QTest::newRow("15 algarismos") << 1234567.891234567 << "1234567.89123457";
    // A large whole number still prints in full, with no exponent.
    QTest::newRow("grande inteiro") << 123456789012.0 << "123456789012";
}

void TstKVJadlog::numeros()
{
    QFETCH(double, valor);
    QFETCH(QString, json);
    QCOMPARE(TKVJadlog::NumeroJSON(valor), json);
}

void TstKVJadlog::valores_data()
{
    QTest::addColumn<QString>("valor");
    // One row per trigger text, each named after its own text.
    for (const QString &v : kvtest::Gatilhos)
        QTest::newRow(qPrintable(v)) << v;
}

void TstKVJadlog::valores()
{
    // The carrier answers with texts that look like SQL of the dialect: a new order's shipment id,
    // the id inside an "already sent" error, an error's description. They reach the tracking rows
    // and the integration log as they are, and so do the ERP's order number (in the log lines) and
    // a carrier code of that kind (cut to its 4 characters).
    QFETCH(QString, valor);
    // The carrier code column takes at most 4 characters, so the code is cut to 4 and trimmed.
    const QString codigo = valor.left(4).trimmed();
    // Bound parameters, so the texts reach the database as they are.
    FBanco->Executa(QStringLiteral("UPDATE TABTRAN_001 SET CODIGO = ? WHERE CODIGO = '040'"), {codigo});
    FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET TRANSPORT = ?"), {codigo});
    FBanco->Executa(QStringLiteral("UPDATE PEDIDO_001 SET PED_CLI = ?"), {valor});
    // Printed, 000204 joins the selection as a third invoice.
    FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET IMPRESSO = 'S' WHERE FATURA = '000204'"));
    // 000201 succeeds, 000202 gets "already sent" and 000204 an error. The text is used as the id
    // or as the description.
    FSim->DefineRegra(QStringLiteral("000201"), {Resposta::Sucesso, valor, {}, 200, 0});
    FSim->DefineRegra(QStringLiteral("000202"), {Resposta::JaEnviado, valor, {}, 200, 0});
    FSim->DefineRegra(QStringLiteral("000204"), {Resposta::Erro, {}, valor, 200, 0});
    FJL->Transportadora = codigo;
    // The name lookup still finds the carrier under such a code.
    QCOMPARE(FJL->NomeTransportadora(codigo), QStringLiteral("Jadlog Logística S.A."));
    QVERIFY(FJL->SelecionaNotasJadlog());
    FJL->EnviaNotasJadlog();
    QVERIFY2(FRelato->erros.isEmpty(), qPrintable(FRelato->erros.join('\n')));

    // 000202 is listed once per box type: both orders get the "already sent" answer.
    const QString rastreio = codigo + QStringLiteral("|000|") + valor + QLatin1Char('|');
    QStringList rastreios = Rastreios();
    rastreios.sort();
    QCOMPARE(rastreios, (QStringList{rastreio + QStringLiteral("000201"), rastreio + QStringLiteral("000202"),
                                     rastreio + QStringLiteral("000202")}));
    QCOMPARE(Status(QStringLiteral("000201")), QStringLiteral("S"));
    QCOMPARE(Status(QStringLiteral("000202")), QStringLiteral("S"));
    QCOMPARE(Status(QStringLiteral("000204")), QString());
    const QString evento = QStringLiteral("|Embarcador Jadlog|Envio de Nota Fiscal|");
    const QString enviado = QStringLiteral("000202") + evento + QStringLiteral("1|Pedido: ") + valor +
                            QStringLiteral(" Nota: 000202 integrado na API da Jadlog.|_001");
    // Four rows in write order: 000201, 000202 twice (once per box), then 000204's error. Each one
    // holds the text as it was written.
    QCOMPARE(Logs(),
             (QStringList{QStringLiteral("000201") + evento + QStringLiteral("1|Pedido: ") + valor +
                              QStringLiteral(" Nota: 000201 integrada na API da Jadlog.|_001"),
                          enviado, enviado,
                          QStringLiteral("000204") + evento +
                              QStringLiteral("2|Nao foi possivel enviar a Nota: 000204 para API da Jadlog. "
                                             "Retorno: {\"erro\":{\"descricao\":\"") +
                              valor + QStringLiteral("\",\"id\":-1}}|_001")}));
}

QTEST_GUILESS_MAIN(TstKVJadlog)
#include "tst_kvjadlog.moc"
