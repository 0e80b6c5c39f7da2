// The quotation run and the recording against the simulator over HTTP on 127.0.0.1, on embedded
// Firebird and on PostgreSQL: every answer kind, the documents sent per invoice, the order of the
// quotes, the one-choice rule, a postal code with its hyphen, the recording with grace periods
// per invoice, and answer and ERP texts that look like SQL of the dialect reaching the ERP as they
// are.

#include "kvcertteste.h"
#include "kvcomandosreais.h"
#include "kvdadosdatafrete.h"
#include "kvdatafrete.h"
#include "kvini.h"
#include "kvrelatoteste.h"
#include "kvsimdatafrete.h"
#include "kvtestdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using kvtest::BancoTeste;
using Cenario = TKVSimuladorDataFrete::Cenario;

namespace
{
using Relato = kvtest::RelatoGravado;

// These are the destination CEPs by which the simulator tells the two waiting invoices apart; its
// scenarios are keyed on them.
const QString CepUm = QStringLiteral("01120000");   // invoice 000101
const QString CepDois = QStringLiteral("80020310"); // invoice 000102

// One quote row as text: Sel|Fatura|CNPJ_Trans|CodTrans|Nome_Trans|ValorFrete|Prazo|Tabela.
QStringList Linhas(TDataSet *ds, const QString &fatura = {}, int colunaFatura = 1)
{
    // Each record becomes its fields' display texts joined by '|'. When a number is given, only
    // rows whose column colunaFatura equals it are kept. That column is 1 for the quote list and 0
    // for the invoice list, where Fatura comes first.
    QStringList r;
    for (int i = 0; i < ds->RecordCount(); ++i) {
        QStringList c;
        for (int f = 0; f < ds->FieldCount(); ++f)
            c << ds->TextoRegistro(i, f);
        // An empty fatura keeps every row the dataset currently shows, so a filtered quote list
        // yields only the current invoice's quotes.
        if (fatura.isEmpty() || c[colunaFatura] == fatura) r << c.join(QLatin1Char('|'));
    }
    return r;
}
} // namespace

// Runs every test once per server row from initTestCase_data. One database per driver lasts the
// whole run and is refilled in init. The simulator, core, report and TKVDataFrete are rebuilt for
// every test.
class TstKVDataFrete : public QObject
{
    Q_OBJECT
    // The statements this run sends, checked at the end as Oracle and SQL Server would get them.
    kvtest::ComandosReais FComandosReais;
    // Keyed by driver name; a driver's database is made the first time that driver comes up.
    std::map<QString, std::unique_ptr<BancoTeste>> FBancos;
    QTemporaryDir FDir;
    std::unique_ptr<TKVSimuladorDataFrete> FSim;
    std::unique_ptr<TKVNucleo> FNucleo;
    std::unique_ptr<Relato> FRelato;
    std::unique_ptr<TKVDataFrete> FDF;
    // Points to the current driver's database, which FBancos owns.
    BancoTeste *FBanco = nullptr;
    QStringList FRecria; // tables a test dropped, made again by cleanup()

    // Tests use this to change a setting between two Consultar calls, and the second run follows
    // the new value.
    void Ini(const char *chave, const QString &valor)
    {
        QVERIFY(kvini::Grava(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                             QLatin1String(chave), valor));
    }
    QVariant Valor(const QString &sql) const { return FBanco->Valor(sql); }
    QString Data(const QString &coluna, const QString &numero) const
    {
        const QVariant v =
            Valor(QStringLiteral("SELECT %1 FROM RECEBER_001 WHERE NUMERO = '%2'").arg(coluna, numero));
        // A NULL column reads as the word null and any date as yyyy-MM-dd, so both compare as
        // plain text.
        return v.isNull() ? QStringLiteral("null") : v.toDate().toString(Qt::ISODate);
    }
    // Checks the quote of that carrier code of an invoice (through the grid's cursor).
    void Marca(const QString &fatura, const QString &codigo, bool marca = true)
    {
        // Moving to the invoice first filters the quote list down to its quotes, so Locate finds
        // the code there and not in another invoice's rows.
        FDF->LocalizaNota(fatura);
        // An empty code finds the row with no carrier code, the placeholder an answer without a
        // registered carrier leaves.
        QVERIFY(FDF->tbTransp->Locate(QStringLiteral("CodTrans"), codigo));
        FDF->tbTransp->Edit();
        FDF->tbTransp->FieldByName(QStringLiteral("Sel"))
            ->SetAsString(marca ? QStringLiteral("S") : QStringLiteral("N"));
        FDF->tbTransp->Post();
    }
    void Carencia(const QString &fatura, int dias)
    {
        // The invoice is checked to be current before Edit, so the days land on the right row.
        FDF->LocalizaNota(fatura);
        QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), fatura);
        FDF->tbNotas->Edit();
        FDF->tbNotas->FieldByName(QStringLiteral("Carencia"))->SetAsInteger(dias);
        FDF->tbNotas->Post();
    }

private slots:
    // Runs once after every row of every test and checks in one go all statements gathered during
    // the run.
    void cleanupTestCase() { FComandosReais.Confere(); }
    // Every test runs once per row here, and init reads the row's driver.
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init();
    void cleanup();

    void respostas_data();
    void respostas();
    void documentosPorNota();
    void cepComHifen();
    void semNotaEsperando();
    void falhaDeBancoAcabaAConsulta();
    void umaEscolhaPorNota();
    void localizaEFiltra();
    void gravar_data();
    void gravar();
    void carenciaPorNota();
    void erroNaGravacaoNaoFicaPendente();
    void valores_data();
    void valores();
    void tlsDesligadoNoLog();
    void conversoes_data();
    void conversoes();
};

void TstKVDataFrete::init()
{
    // The driver comes from the global data row, such as FB or PG.
    QFETCH_GLOBAL(QString, driver);
    auto &banco = FBancos[driver];
    // The PostgreSQL requirement is checked before any database is made for it.
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    if (!banco) banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Erp);
    FBanco = banco.get();
    // Each test starts from the same ERP rows whatever the previous test wrote.
    FBanco->Executa(kvtest::DadosDataFrete());

    FSim = std::make_unique<TKVSimuladorDataFrete>();
    QVERIFY(FSim->Inicia());
    FSim->Login = QStringLiteral("vale");
    FSim->Senha = QStringLiteral("s3nh@-x");
    FSim->Chave = QStringLiteral("k-777");
    // The ini is removed and rewritten with the standard keys, so a key an earlier test changed,
    // such as the placeholder carrier or a certificate setting, does not carry over.
    QFile::remove(FDir.filePath(QStringLiteral("KV_Vexlo.ini")));
    Ini("TransPadrao", QStringLiteral("999"));
    Ini("Caminho", FSim->UrlWSDL().toString());
    Ini("Login", QStringLiteral("vale"));
    // The same credentials go to the simulator and the ini; documentosPorNota checks that the
    // service received them.
    Ini("Senha", QStringLiteral("s3nh@-x"));
    Ini("Chave", QStringLiteral("k-777"));

    FNucleo = std::make_unique<TKVNucleo>(FDir.path());
    FNucleo->KVDatabase1->SetDriverName(driver);
    FNucleo->KVDatabase1->SetDatabaseName(FBanco->DatabaseName());
    FNucleo->KVDatabase1->SetUser(FBanco->User());
    FNucleo->KVDatabase1->SetPassword(FBanco->Password());
    FNucleo->KVDatabase1->SetPort(FBanco->Port());
    // The core connects to the same database the test reads results back from.
    FNucleo->KVDatabase1->SetConnected(true);
    FNucleo->sEmpresa = QStringLiteral("_001");
    FNucleo->sPlataforma = QStringLiteral("DATAFRETE");
    FRelato = std::make_unique<Relato>();
    // Built with the core and the report, into which it writes its boxes and log lines.
    FDF = std::make_unique<TKVDataFrete>(*FNucleo, *FRelato);
    FDF->CriaTabelas();
    // The second invoice gets one plain quote unless a test says otherwise.
    FSim->DefineCenario(CepDois, {Cenario::Resultado,
                                  QStringLiteral("{\"codigo_retorno\":1,\"data\":[{\"cnpj_transportador\":"
                                                 "\"03512847000143\",\"valor_frete\":40,\"prazo\":4,"
                                                 "\"cod_tabela\":7,\"descricao\":\"Fracionado\"}]}"),
                                  200, 0});
}

void TstKVDataFrete::cleanup()
{
    // Objects are destroyed in reverse order of construction, starting with FDF, which was handed
    // the core and the report.
    FDF.reset();
    FRelato.reset();
    FNucleo.reset();
    FSim.reset();
    // Tables a test dropped come back even when it failed half-way.
    if (!FRecria.isEmpty()) FBanco->Executa(FRecria);
    // Cleared so the same statements do not run again after the next test.
    FRecria.clear();
}

void TstKVDataFrete::respostas_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("cotacoes"); // rows of 000101, in the list's order
    QTest::addColumn<QString>("caixa");        // information box of 000101 ("-": none)
    // This row is left by every answer without a registered carrier: not selected, the CNPJ sent
    // (or empty), no code, zero freight and term, and no table.
    const QString sem = QStringLiteral("N|000101|%1||SEM TRANSPORTADORA CADASTRADA|0|0|");
    // There are four quotes. The unregistered carrier's quote is dropped because registered ones
    // exist. The rest sort by freight (15.5, 55.5, 80), a term of 3.9 shows as 3, and a null table
    // code leaves only " - " and the description.
    QTest::newRow("duas tabelas, a mais barata primeiro, prazo 3.9")
        << int(Cenario::Resultado) << R"({"codigo_retorno":1,"data":[
              {"cnpj_transportador":"01268433000195","valor_frete":80,"prazo":3.9,"cod_tabela":"TX-02","descricao":"Expresso"},
              {"cnpj_transportador":"09227654000127","valor_frete":10,"prazo":1,"cod_tabela":"N1","descricao":"Nacional"},
              {"cnpj_transportador":"01268433000195","valor_frete":55.5,"prazo":5,"cod_tabela":"TX-01","descricao":"Rodoviario"},
              {"cnpj_transportador":"03512847000143","valor_frete":15.5,"prazo":2,"cod_tabela":null,"descricao":"Seco"}]})"
        << QStringList{"N|000101|03512847000143|001|Rodoviario Itajai|15,5|2| - Seco",
                       "N|000101|01268433000195|004|Transcontinental|55,5|5|TX-01 - Rodoviario",
                       "N|000101|01268433000195|004|Transcontinental|80|3|TX-02 - Expresso"}
        << "-";
    // Quoted numbers are not parsed, so freight and term become 0, as ValorDecimal gives for
    // quoted text. The numeric table code shows as 12, and the accent is dropped.
    QTest::newRow("valor e prazo como texto")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"01268433000195","valor_frete":"15.5","prazo":"3","cod_tabela":12,"descricao":"Econômico"}]})"
        << QStringList{"N|000101|01268433000195|004|Transcontinental|0|0|12 - Economico"} << "-";
    // An empty list still leaves one placeholder row with no CNPJ.
    QTest::newRow("lista vazia") << int(Cenario::Resultado) << R"({"codigo_retorno":1,"data":[]})"
                                 << QStringList{sem.arg(QString())} << "-";
    QTest::newRow("só transportadora não cadastrada")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"09227654000127","valor_frete":9,"prazo":1}]})"
        << QStringList{sem.arg(QStringLiteral("09227654000127"))} << "-";
    // The register stores carrier 002's CGC with its punctuation. The service's bare digits do not
    // match it, so the invoice gets only the placeholder.
    QTest::newRow("CNPJ sem a máscara do cadastro")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"02741963000171","valor_frete":9,"prazo":1}]})"
        << QStringList{sem.arg(QStringLiteral("02741963000171"))} << "-";
    // Sent exactly as registered, the CNPJ finds carrier 002.
    QTest::newRow("CNPJ com a máscara do cadastro")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"02.741.963/0001-71","valor_frete":9,"prazo":1,"cod_tabela":"A","descricao":"B"}]})"
        << QStringList{"N|000101|02.741.963/0001-71|002|Expresso Catarinense|9|1|A - B"} << "-";
    // No CNPJ names no carrier, not even the register row whose CGC is empty (the placeholder 999).
    QTest::newRow("sem cnpj_transportador")
        << int(Cenario::Resultado) << R"({"codigo_retorno":1,"data":[{"valor_frete":9,"prazo":1}]})"
        << QStringList{sem.arg(QString())} << "-";
    // A null CNPJ ends the same way as an absent or empty one.
    QTest::newRow("cnpj_transportador null")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":null,"valor_frete":9,"prazo":1}]})"
        << QStringList{sem.arg(QString())} << "-";
    QTest::newRow("cnpj_transportador vazio")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"","valor_frete":9,"prazo":1}]})"
        << QStringList{sem.arg(QString())} << "-";
    // A table reads alike whether the service escapes its texts or sends them raw.
    const QStringList plus{"N|000101|01268433000195|004|Transcontinental|20|2|Tab-1 - Economico \"Plus\""};
    // The escaped and raw forms of the same texts must give the same row, with accents reduced to
    // plain letters and the inner quotes kept.
    QTest::newRow("textos com escapes JSON")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"01268433000195","valor_frete":20,"prazo":2,"cod_tabela":"T\u00e1b-1","descricao":"Econ\u00f4mico \"Plus\""}]})"
        << plus << "-";
    QTest::newRow("os mesmos textos com acentos crus")
        << int(Cenario::Resultado)
        << R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"01268433000195","valor_frete":20,"prazo":2,"cod_tabela":"Táb-1","descricao":"Econômico \"Plus\""}]})"
        << plus << "-";
    // For a codigo_retorno other than 1, the data text becomes the box, with escapes resolved and
    // accents dropped.
    QTest::newRow("codigo_retorno 2 com escapes")
        << int(Cenario::Resultado) << R"({"codigo_retorno":2,"data":"CEP n\u00e3o atendido \"SC\""})"
        << QStringList{} << "Problema na Consulta. Retorno: 2 - CEP nao atendido \"SC\"";
    // Nested deeper than any real answer: refused for that invoice, the run goes on (the JSON
    // library would recurse once per level).
    const QString aninhada =
        QStringLiteral("Resposta inválida do DataFrete para a nota 000101: JSON aninhado "
                       "além de 64 níveis");
    // Nesting above 64 levels is refused for either return code; the refused invoice gets the
    // invalid-answer box, and the run goes on to 000102.
    QTest::newRow("100000 níveis, codigo_retorno 2")
        << int(Cenario::Resultado) << TKVSimuladorDataFrete::ResultadoAninhado(2, 100000) << QStringList{}
        << aninhada;
    QTest::newRow("100000 níveis, codigo_retorno 1")
        << int(Cenario::Resultado) << TKVSimuladorDataFrete::ResultadoAninhado(1, 100000) << QStringList{}
        << aninhada;
    QTest::newRow("um além do limite")
        << int(Cenario::Resultado) << TKVSimuladorDataFrete::ResultadoAninhado(2, 65) << QStringList{}
        << aninhada;
    // At 64 levels the answer passes, and its data shows in the box as 63 opening and 63 closing
    // brackets.
    QTest::newRow("no limite") << int(Cenario::Resultado) << TKVSimuladorDataFrete::ResultadoAninhado(2, 64)
                               << QStringList{}
                               << "Problema na Consulta. Retorno: 2 - " + QString(63, QLatin1Char('[')) +
                                      QString(63, QLatin1Char(']'));
    QTest::newRow("codigo_retorno 2")
        << int(Cenario::Resultado) << R"({"codigo_retorno":2,"data":"CEP nao atendido"})" << QStringList{}
        << "Problema na Consulta. Retorno: 2 - CEP nao atendido";
    // When data is not a list, it is shown as compact JSON text.
    QTest::newRow("codigo_retorno 0 com objeto")
        << int(Cenario::Resultado) << R"({"codigo_retorno":0,"data":{"erro":"x"}})" << QStringList{}
        << R"(Problema na Consulta. Retorno: 0 - {"erro":"x"})";
    QTest::newRow("falha SOAP") << int(Cenario::Falha) << "Servico fora do ar" << QStringList{}
                                << "Erro inesperado na Consulta: Servico fora do ar";
    // The configured password is masked as *** wherever the failure text repeats it.
    QTest::newRow("falha que repete a senha")
        << int(Cenario::Falha) << "senha s3nh@-x recusada" << QStringList{}
        << "Erro inesperado na Consulta: senha *** recusada";
    // An empty result gives one box with empty text, not none; that is why "-", and not an empty
    // string, marks "no box".
    QTest::newRow("resultado vazio") << int(Cenario::Resultado) << "" << QStringList{} << "";
    // Each malformed answer names the invoice and the reason in its box.
    QTest::newRow("não é JSON") << int(Cenario::Resultado) << "<html>erro</html>" << QStringList{}
                                << "Resposta inválida do DataFrete para a nota 000101: não é JSON";
    QTest::newRow("lista JSON") << int(Cenario::Resultado) << "[1]" << QStringList{}
                                << "Resposta inválida do DataFrete para a nota 000101: não é um objeto JSON";
    QTest::newRow("sem codigo_retorno")
        << int(Cenario::Resultado) << R"({"data":[]})" << QStringList{}
        << "Resposta inválida do DataFrete para a nota 000101: falta codigo_retorno";
    QTest::newRow("codigo_retorno texto")
        << int(Cenario::Resultado) << R"({"codigo_retorno":"1","data":[]})" << QStringList{}
        << "Resposta inválida do DataFrete para a nota 000101: codigo_retorno não é um número inteiro";
    QTest::newRow("data não é lista")
        << int(Cenario::Resultado) << R"({"codigo_retorno":1,"data":"ok"})" << QStringList{}
        << "Resposta inválida do DataFrete para a nota 000101: data não é uma lista de cotações";
}

void TstKVDataFrete::respostas()
{
    QFETCH(int, tipo);
    QFETCH(QString, texto);
    QFETCH(QStringList, cotacoes);
    QFETCH(QString, caixa);
    // Only 000101's answer varies; 000102 keeps init's single quote, which the end of the test
    // checks.
    FSim->DefineCenario(CepUm, {Cenario::Tipo(tipo), texto, 500, 0});
    FDF->Consultar();
    // Whatever the answer, nothing is reported as an error; problems show only as information
    // boxes.
    QVERIFY2(FRelato->erros.isEmpty(), qPrintable(FRelato->erros.join('\n')));
    // Both invoices were called, even when the first answer was refused.
    QCOMPARE(FSim->Chamadas.size(), 2);
    // The list is filtered to the current invoice; switching the filter off shows the rows of both
    // invoices.
    FDF->tbTransp->SetFiltered(false);
    QCOMPARE(Linhas(FDF->tbTransp, QStringLiteral("000101")), cotacoes);
    QCOMPARE(FRelato->infos, caixa == QLatin1String("-") ? QStringList() : QStringList{caixa});
    // The run went on with the other invoice.
    QCOMPARE(Linhas(FDF->tbTransp, QStringLiteral("000102")),
             QStringList{"N|000102|03512847000143|001|Rodoviario Itajai|40|4|7 - Fracionado"});
    QCOMPARE(FDF->tbNotas->RecordCount(), 2);
}

void TstKVDataFrete::documentosPorNota()
{
    // Progress reports the last step and the maximum, and both end at the number of waiting
    // invoices.
    int ultimo = -1, maximo = -1;
    FDF->Progresso = [&](int v, int m) {
        ultimo = v;
        maximo = m;
    };
    FDF->Consultar();
    QCOMPARE(ultimo, 2);
    QCOMPARE(maximo, 2);
    QCOMPARE(FSim->Requisicoes.size(), 3); // the WSDL once per run, one call per invoice
    QCOMPARE(FSim->Chamadas.size(), 2);
    // Calls are keyed by destination CEP because their order is not assumed.
    std::map<QString, TKVSimuladorDataFrete::Chamada> porCep;
    for (const auto &c : FSim->Chamadas)
        porCep[c.cepDestino] = c;
    const auto &um = porCep[CepUm];
    QCOMPARE(um.login, QStringLiteral("vale"));
    QCOMPARE(um.senha, QStringLiteral("s3nh@-x"));
    QCOMPARE(um.chave, QStringLiteral("k-777"));
    // The origin is the CEP of company _001, the company set on the core.
    QCOMPARE(um.cepOrigem, QStringLiteral("88350300"));
    // Worked numbers: one product per invoice with value 100, weight 12.5 and volume 2. The cubage
    // is 0.084, that is 0.06 for box 1 counted once despite its two lines, plus 0.024 for box 2.
    // Dimensions are sent as zero.
    QCOMPARE(um.produtos,
             QStringLiteral(R"([{"qtd":1,"preco":100,"peso":12.5,"sku":"000101","descricao":"","altura":0,)"
                            R"("largura":0,"comprimento":0,"volume":2,"cubagem":0.084}])"));
    // The customer's CNPJ is sent without its punctuation.
    QCOMPARE(um.infComp, QStringLiteral(R"({"doc_destinatario":"12345678000190","exibir_resultado":0,)"
                                        R"("tipo_ordenacao":0,"cod_empresa":"","doc_empresa":""})"));
    const auto &dois = porCep[CepDois];
    // 000102 has no box lines, so its cubage is 0.
    QCOMPARE(
        dois.produtos,
        QStringLiteral(R"([{"qtd":1,"preco":1234.5,"peso":3.25,"sku":"000102","descricao":"","altura":0,)"
                       R"("largura":0,"comprimento":0,"volume":1,"cubagem":0}])"));
    QVERIFY(dois.infComp.startsWith(QStringLiteral(R"({"doc_destinatario":"98765432000110",)")));

    // The invoice list: values from the ERP, no city for a postal code the ERP does not know.
    FDF->LocalizaNota(QStringLiteral("000102"));
    // The unknown CEP leaves city and state empty. Numbers show with a decimal comma, the masked
    // CNPJ stays as stored, and the trailing 0 is the grace period.
    QCOMPARE(Linhas(FDF->tbNotas, QStringLiteral("000102"), 0),
             QStringList{"000102|80020310|Boutique D'Ávila|||1234,5|1|3,25|98765432000110|0"});
    QCOMPARE(Linhas(FDF->tbNotas, QStringLiteral("000101"), 0),
             QStringList{"000101|01120000|Loja Paulista|São Paulo|SP|100|2|12,5|12.345.678/0001-90|0"});

    // The company chosen in the window gives the origin.
    FNucleo->sEmpresa = QStringLiteral("_002");
    FSim->Chamadas.clear();
    FDF->Consultar();
    // With _002 the origin CEP changes, so the company is read again at each run.
    QCOMPARE(FSim->Chamadas.value(0).cepOrigem, QStringLiteral("88360000"));
}

void TstKVDataFrete::cepComHifen()
{
    // A CEP stored with its hyphen shows whole in the invoice list and goes to the service as stored.
    FBanco->Executa(QStringLiteral("UPDATE ENTIDADE_001 SET CEP_ENT = '80020-310' WHERE CODCLI = 'C2'"));
    // The scenario is keyed on the hyphenated CEP, so it only answers if the service receives the
    // CEP as stored.
    FSim->DefineCenario(QStringLiteral("80020-310"),
                        {Cenario::Resultado, QStringLiteral("{\"codigo_retorno\":1,\"data\":[]}"), 200, 0});
    FDF->Consultar();
    // No box: the hyphenated CEP got the scenario's empty list, not a failure.
    QVERIFY2(FRelato->infos.isEmpty(), qPrintable(FRelato->infos.join('\n')));
    FDF->LocalizaNota(QStringLiteral("000102"));
    QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("CEP_ENT"))->AsString(), QStringLiteral("80020-310"));
    QStringList destinos;
    for (const auto &c : FSim->Chamadas)
        destinos << c.cepDestino;
    QVERIFY2(destinos.contains(QStringLiteral("80020-310")), qPrintable(destinos.join(',')));
}

void TstKVDataFrete::semNotaEsperando()
{
    // On the first run both invoices wait for carrier 999.
    FDF->Consultar();
    QCOMPARE(FDF->tbNotas->RecordCount(), 2);
    // With the placeholder set to 777, no invoice waits. The run empties both lists, reports a
    // maximum of 0 and opens no box.
    Ini("TransPadrao", QStringLiteral("777"));
    int maximo = -1;
    FDF->Progresso = [&](int, int m) { maximo = m; };
    FDF->Consultar();
    QCOMPARE(FDF->tbNotas->RecordCount(), 0);
    FDF->tbTransp->SetFiltered(false);
    QCOMPARE(FDF->tbTransp->RecordCount(), 0);
    QCOMPARE(maximo, 0);
    QVERIFY(FRelato->infos.isEmpty() && FRelato->erros.isEmpty());
}

void TstKVDataFrete::falhaDeBancoAcabaAConsulta()
{
    // The ERP without the carrier register: the run ends with the database's error and the lists
    // are left in a usable state (reactions back on).
    FRecria << QStringLiteral(
        "CREATE TABLE TABTRAN_001 (CODIGO VARCHAR(4) NOT NULL PRIMARY KEY, NOME VARCHAR(80), "
        "CGC VARCHAR(18), INSCRICAO VARCHAR(18), ENDERECO VARCHAR(50), BAIRRO VARCHAR(35), CEP "
        "VARCHAR(9))");
    // The CREATE statement is queued in FRecria before the drop, so cleanup restores the table
    // even if an assertion below fails.
    FBanco->Executa(QStringLiteral("DROP TABLE TABTRAN_001"));
    FDF->Consultar();
    // The database error ends the run before any call to the service, and Executando is false
    // afterwards.
    QCOMPARE(FRelato->erros.size(), 1);
    QCOMPARE(FSim->Chamadas.size(), 0);
    QVERIFY(!FDF->Executando());
}

void TstKVDataFrete::umaEscolhaPorNota()
{
    // Two registered quotes for 000101 give it a choice to switch.
    FSim->DefineCenario(CepUm, {Cenario::Resultado,
                                R"({"codigo_retorno":1,"data":[
                                   {"cnpj_transportador":"01268433000195","valor_frete":80,"prazo":3},
                                   {"cnpj_transportador":"03512847000143","valor_frete":50,"prazo":3}]})",
                                200, 0});
    FDF->Consultar();
    Marca(QStringLiteral("000102"), QStringLiteral("001"));
    Marca(QStringLiteral("000101"), QStringLiteral("004"));
    // Choosing 001 for 000101 clears its 004 but leaves 000102's 001 checked.
    Marca(QStringLiteral("000101"), QStringLiteral("001"));
    FDF->tbTransp->SetFiltered(false);
    QStringList sel;
    // Keeps Sel, Fatura and CodTrans of each row, sorted because the list's order is not what is
    // checked here.
    for (const QString &l : Linhas(FDF->tbTransp))
        sel << l.section(QLatin1Char('|'), 0, 1) + QLatin1Char('|') + l.section(QLatin1Char('|'), 3, 3);
    sel.sort();
    QCOMPARE(sel, (QStringList{"N|000101|004", "S|000101|001", "S|000102|001"}));
    // Unchecking touches no other row.
    FDF->LocalizaNota(QStringLiteral("000101"));
    Marca(QStringLiteral("000101"), QStringLiteral("001"), false);
    FDF->tbTransp->SetFiltered(false);
    // Only 000102's choice is left checked.
    QCOMPARE(Linhas(FDF->tbTransp).filter(QStringLiteral("S|")).size(), 1);
}

void TstKVDataFrete::localizaEFiltra()
{
    FDF->Consultar();
    // The first invoice is current and the quote list shows its quotes only.
    const QString primeira = FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString();
    // After a run, the cursor is on the first invoice and the quote list is already filtered to
    // it.
    QCOMPARE(FDF->tbNotas->RecNo(), 1);
    QVERIFY(FDF->tbTransp->Filtered());
    for (const QString &l : Linhas(FDF->tbTransp))
        QCOMPARE(l.section(QLatin1Char('|'), 1, 1), primeira);
    const QString outra =
        primeira == QLatin1String("000101") ? QStringLiteral("000102") : QStringLiteral("000101");
    // Whichever invoice came first, the test moves to the other one and checks that the filter
    // follows.
    FDF->LocalizaNota(outra);
    QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), outra);
    for (const QString &l : Linhas(FDF->tbTransp))
        QCOMPARE(l.section(QLatin1Char('|'), 1, 1), outra);
    QVERIFY(FDF->tbTransp->RecordCount() > 0);
    // A number that is not there (or only a part of one) leaves the position.
    FDF->LocalizaNota(QStringLiteral("00010"));
    QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), outra);
}

void TstKVDataFrete::gravar_data()
{
    QTest::addColumn<int>("carencia");
    QTest::addColumn<QString>("vencto1"); // DT_VENCTO and ORIGINAL of 000101-1
    QTest::addColumn<QString>("previsao1");
    QTest::addColumn<QString>("original2");
    QTest::addColumn<QString>("previsao2");
    // With 10 days, the first receivable's due, original and forecast dates all move 10 days. The
    // second receivable's forecast moves 10 days, and its original date stays because its due date
    // is empty.
    QTest::newRow("sem carência") << 0 << "2024-03-05"
                                  << "2024-03-06"
                                  << "2024-03-20"
                                  << "2024-04-01";
    QTest::newRow("dez dias") << 10 << "2024-03-15"
                              << "2024-03-16"
                              << "2024-03-20"
                              << "2024-04-11";
}

void TstKVDataFrete::gravar()
{
    QFETCH(int, carencia);
    QFETCH(QString, vencto1);
    QFETCH(QString, previsao1);
    QFETCH(QString, original2);
    QFETCH(QString, previsao2);
    FSim->DefineCenario(CepUm, {Cenario::Resultado,
                                R"({"codigo_retorno":1,"data":[
                                   {"cnpj_transportador":"01268433000195","valor_frete":80,"prazo":3},
                                   {"cnpj_transportador":"03512847000143","valor_frete":50,"prazo":3}]})",
                                200, 0});
    FDF->Consultar();
    // The grace period is set first; Marca then leaves 000101 current for the choice.
    Carencia(QStringLiteral("000101"), carencia);
    Marca(QStringLiteral("000101"), QStringLiteral("004"));
    int maximo = -1;
    // Captured only to see that Gravar reports progress too.
    FDF->Progresso = [&](int, int m) { maximo = m; };
    FDF->Gravar();
    QVERIFY2(FRelato->erros.isEmpty(), qPrintable(FRelato->erros.join('\n')));
    QCOMPARE(FRelato->infos, QStringList{QStringLiteral("Gravação efetuada")});
    QCOMPARE(Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = '000101'")).toString(),
             QStringLiteral("004"));
    // 000102 had no choice, so it keeps the placeholder carrier, and its receivable does not move
    // below.
    QCOMPARE(Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = '000102'")).toString(),
             QStringLiteral("999"));
    QCOMPARE(Data(QStringLiteral("DT_VENCTO"), QStringLiteral("000101-1")), vencto1);
    QCOMPARE(Data(QStringLiteral("ORIGINAL"), QStringLiteral("000101-1")), vencto1);
    QCOMPARE(Data(QStringLiteral("DT_PREVISAO"), QStringLiteral("000101-1")), previsao1);
    // An empty due date stays empty, and the original due date is not touched by it.
    QCOMPARE(Data(QStringLiteral("DT_VENCTO"), QStringLiteral("000101-2")), QStringLiteral("null"));
    QCOMPARE(Data(QStringLiteral("ORIGINAL"), QStringLiteral("000101-2")), original2);
    QCOMPARE(Data(QStringLiteral("DT_PREVISAO"), QStringLiteral("000101-2")), previsao2);
    QCOMPARE(Data(QStringLiteral("DT_VENCTO"), QStringLiteral("000102-1")), QStringLiteral("2024-12-28"));
    // The recording ran a quotation again: the invoice with a carrier left the list.
    QCOMPARE(Linhas(FDF->tbNotas).size(), 1);
    QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), QStringLiteral("000102"));
    QVERIFY(maximo >= 0);
}

void TstKVDataFrete::carenciaPorNota()
{
    // Only an unregistered CNPJ is sent, so 000101 gets just the placeholder row with an empty
    // code.
    FSim->DefineCenario(CepUm,
                        {Cenario::Resultado,
                         R"({"codigo_retorno":1,"data":[{"cnpj_transportador":"09227654000127"}]})", 200, 0});
    FDF->Consultar();
    Carencia(QStringLiteral("000101"), 10);
    Carencia(QStringLiteral("000102"), 3);
    Marca(QStringLiteral("000101"), QString()); // the "SEM TRANSPORTADORA CADASTRADA" row
    Marca(QStringLiteral("000102"), QStringLiteral("001"));
    // The current invoice is 000102 (3 days); 000101 still moves by its own 10.
    FDF->Gravar();
    QCOMPARE(Data(QStringLiteral("DT_VENCTO"), QStringLiteral("000101-1")), QStringLiteral("2024-03-15"));
    QCOMPARE(Data(QStringLiteral("DT_VENCTO"), QStringLiteral("000102-1")), QStringLiteral("2024-12-31"));
    // A null forecast stays null, while the null original date takes the moved due date.
    QCOMPARE(Data(QStringLiteral("DT_PREVISAO"), QStringLiteral("000102-1")), QStringLiteral("null"));
    QCOMPARE(Data(QStringLiteral("ORIGINAL"), QStringLiteral("000102-1")), QStringLiteral("2024-12-31"));
    // Choosing the placeholder row records no carrier code, so TRANSPORT reads back empty instead
    // of 999.
    QCOMPARE(Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = '000101'")).toString(),
             QString());
    QCOMPARE(Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = '000102'")).toString(),
             QStringLiteral("001"));
    // Neither invoice still has 999, so the quotation after the recording lists none.
    QCOMPARE(FDF->tbNotas->RecordCount(), 0);
}

void TstKVDataFrete::erroNaGravacaoNaoFicaPendente()
{
    FDF->Consultar();
    Carencia(QStringLiteral("000102"), 5);
    Marca(QStringLiteral("000102"), QStringLiteral("001"));
    // Dropping the receivables table makes the recording fail; the queued statement restores it in
    // cleanup.
    FRecria << QStringLiteral(
        "CREATE TABLE RECEBER_001 (FATURA VARCHAR(7) NOT NULL, NUMERO VARCHAR(10) NOT NULL, "
        "DT_VENCTO DATE, DT_PREVISAO DATE, ORIGINAL DATE, PRIMARY KEY (FATURA, NUMERO))");
    FBanco->Executa(QStringLiteral("DROP TABLE RECEBER_001"));
    FDF->Gravar();
    // There is one error box and no success box.
    QCOMPARE(FRelato->erros.size(), 1);
    QVERIFY(FRelato->infos.isEmpty());
    // Nothing of the failed recording is committed by a later write.
    FNucleo->KVTransaction1->CommitRetaining();
    QCOMPARE(Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = '000102'")).toString(),
             QStringLiteral("999"));
}

void TstKVDataFrete::valores_data()
{
    // What the translator rewrites in statement text (kvtest::Gatilhos), each cut to the column it
    // goes to: the answer's texts and the carrier's CGC (18), the carrier code (4), the invoice
    // number (7).
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("fatura");
    struct Linha {
        const char *texto, *codigo, *fatura;
    };
    // The invoice texts stay within 7 characters, so the receivable number, the invoice plus "-1",
    // fits NUMERO's 10.
    const Linha linhas[] = {
        {"UDF_YEAR(X)", "UDF_", "UDF_X"},
        {"KV_BLOB(X)", "KV_B", "KV_BLOB"},
        {"SUBSTRING(A)", "[A]", "LIST[A]"},
        {"POSITION(A,B", "(A,B", "POS(A,B"},
        {"[LIST", "[LIS", "[LIST"},
        {"LIST[A,'-']", "'-'", "LIST[X]"},
        {"NOME DESCENDING", "DESC", "DESCEND"},
        {"' = '", "'='", "' = '"},
        {"A = '", "A='", "A = '"},
        {"A || B", "A||B", "A || B"},
        {"12/31/2024", "1/2", "1/2/24"},
        {"UDF_NVL(V)", "UDF_", "UDF_NVL"},
        {"FIRST[ X", "[X", "FIRST["},
        {"dbms_lob.substr(Y)", "dbms", "dbms_lo"},
    };
    for (const Linha &l : linhas)
        QTest::newRow(l.texto) << QString::fromLatin1(l.texto) << QString::fromLatin1(l.codigo)
                               << QString::fromLatin1(l.fatura);
}

void TstKVDataFrete::valores()
{
    // The service names a carrier by a CNPJ that looks like SQL and describes its table so; the
    // ERP's carrier with that CGC has a code of that kind, and the invoice and its receivables
    // are numbered so too. The quote shows the texts as they are, and the recording writes that
    // carrier into that invoice and moves that invoice's receivables.
    QFETCH(QString, texto);
    QFETCH(QString, codigo);
    QFETCH(QString, fatura);
    // The receivable keeps the invoice-plus-"-1" pattern of the standard rows.
    const QString numero = fatura + QStringLiteral("-1");
    // Setup binds the texts as parameters, so the rows hold them exactly before the code under
    // test reads them.
    FBanco->Executa(QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES (?, ?, ?)"),
                    {codigo, texto, texto});
    // Invoice 000101 takes the SQL-looking number, and its box lines and first receivable follow
    // it. Its second receivable is deleted, so only the renamed one can move.
    FBanco->Executa(QStringLiteral("UPDATE NOTA_001 SET FATURA = ? WHERE FATURA = '000101'"), {fatura});
    FBanco->Executa(QStringLiteral("UPDATE PEDIDO3_001 SET NOTAFISCAL = ? WHERE NOTAFISCAL = '000101'"),
                    {fatura});
    FBanco->Executa(QStringLiteral("UPDATE RECEBER_001 SET FATURA = ?, NUMERO = ? WHERE NUMERO = '000101-1'"),
                    {fatura, numero});
    FBanco->Executa(QStringLiteral("DELETE FROM RECEBER_001 WHERE FATURA = '000101'"));
    // The answer is built with QJsonDocument, so quotes and backslashes in the texts are escaped
    // as JSON.
    const QJsonObject cotacao{{QStringLiteral("cnpj_transportador"), texto},
                              {QStringLiteral("valor_frete"), 30},
                              {QStringLiteral("prazo"), 2},
                              {QStringLiteral("cod_tabela"), texto},
                              {QStringLiteral("descricao"), texto}};
    FSim->DefineCenario(
        CepUm, {Cenario::Resultado,
                QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("codigo_retorno"), 1},
                                                            {QStringLiteral("data"), QJsonArray{cotacao}}})
                                      .toJson(QJsonDocument::Compact)),
                200, 0});

    FDF->Consultar();
    // None of the texts broke the quotation, with no error and no box.
    QVERIFY2(FRelato->erros.isEmpty() && FRelato->infos.isEmpty(),
             qPrintable((FRelato->erros + FRelato->infos).join('\n')));
    FDF->LocalizaNota(fatura);
    QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), fatura);
    // The expected row has the text as CNPJ and as carrier name (the registered name is the text),
    // then the code, freight 30 and term 2, then the text as both table code and description.
    const QString linha = QStringList{QStringLiteral("N"),
                                      fatura,
                                      texto,
                                      codigo,
                                      texto,
                                      QStringLiteral("30"),
                                      QStringLiteral("2"),
                                      texto + QStringLiteral(" - ") + texto}
                              .join(QLatin1Char('|'));
    QCOMPARE(Linhas(FDF->tbTransp), QStringList{linha});

    Carencia(fatura, 10);
    // Grace of 10 days and the choice of that code, so the recording must find the invoice and its
    // receivable by these numbers.
    Marca(fatura, codigo);
    FDF->Gravar();
    QVERIFY2(FRelato->erros.isEmpty(), qPrintable(FRelato->erros.join('\n')));
    QCOMPARE(FRelato->infos, QStringList{QStringLiteral("Gravação efetuada")});
    QCOMPARE(
        FBanco->Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = ?"), {fatura}).toString(),
        codigo);
    const QVariant vencto =
        FBanco->Valor(QStringLiteral("SELECT DT_VENCTO FROM RECEBER_001 WHERE FATURA = ? AND NUMERO = ?"),
                      {fatura, numero});
    // The renamed first receivable moved by the 10 days of grace.
    QCOMPARE(vencto.toDate(), QDate(2024, 3, 15));
    // The invoice has its carrier: the quotation that follows the recording no longer lists it.
    QCOMPARE(FDF->tbNotas->RecordCount(), 1);
    QCOMPARE(FDF->tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), QStringLiteral("000102"));
}

void TstKVDataFrete::tlsDesligadoNoLog()
{
    // Static, so the certificates are made once and reused by every driver row; the folder lives
    // until the program ends.
    static kvtest::CertificadoTeste cert;
    QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
    // A second simulator serves HTTPS, and Caminho points to it, while init's plain one gets no
    // calls.
    TKVSimuladorDataFrete https;
    https.UsaTLS(cert.Certificado, cert.Chave);
    QVERIFY(https.Inicia());
    Ini("Caminho", https.UrlWSDL().toString());
    FDF->Consultar();
    // Checked by default: every invoice gets the box of a failed call.
    QCOMPARE(FRelato->infos.size(), 2);
    // Verification already fails when fetching the WSDL from the https address.
    QVERIFY(
        FRelato->infos[0].startsWith(QStringLiteral("Erro inesperado na Consulta: WSDL https://127.0.0.1")));
    // Nothing is logged while verification stays on.
    QVERIFY(FRelato->log.isEmpty());
    QVERIFY(FDF->HostSemVerificacao().isEmpty());
    FRelato->infos.clear();
    // Turning verification off lets both calls through, names the host and writes one log line.
    Ini("VerificarCertificado", QStringLiteral("N"));
    FDF->Consultar();
    QVERIFY2(FRelato->infos.isEmpty(), qPrintable(FRelato->infos.join('\n')));
    QCOMPARE(https.Chamadas.size(), 2);
    QCOMPARE(FDF->HostSemVerificacao(), QStringLiteral("127.0.0.1"));
    QCOMPARE(FRelato->log.size(), 1);
    QVERIFY(FRelato->log[0].contains(QStringLiteral("desligada para 127.0.0.1")));
    // The company's own authority instead.
    Ini("VerificarCertificado", QString());
    // VerificarCertificado is left empty and CertificadoCA points to the test authority's file.
    // The calls then succeed with verification on, so nothing is logged.
    Ini("CertificadoCA", cert.Arquivo(QStringLiteral("ca.pem")));
    FRelato->log.clear();
    FDF->Consultar();
    QVERIFY2(FRelato->infos.isEmpty(), qPrintable(FRelato->infos.join('\n')));
    QVERIFY(FRelato->log.isEmpty());
}

void TstKVDataFrete::conversoes_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("semAspas");
    QTest::addColumn<double>("decimal");
    // RemoveAspas strips a leading quote and a trailing one, turns a bare null into empty text and
    // keeps inner escapes. ValorDecimal parses only unquoted numbers, with a point or a comma as
    // decimal separator and an exponent allowed, and gives 0 for anything else.
    QTest::newRow("número") << "15.5"
                            << "15.5" << 15.5;
    QTest::newRow("inteiro") << "100"
                             << "100" << 100.0;
    QTest::newRow("ponto no fim") << "3."
                                  << "3." << 3.0;
    QTest::newRow("texto JSON") << "\"15.5\""
                                << "15.5" << 0.0;
    QTest::newRow("null") << "null"
                          << "" << 0.0;
    QTest::newRow("NULL entre aspas") << "\"NULL\""
                                      << "NULL" << 0.0;
    QTest::newRow("só a aspa do início") << "\"abc"
                                         << "abc" << 0.0;
    QTest::newRow("escape fica") << "\"a\\\"b\""
                                 << "a\\\"b" << 0.0;
    QTest::newRow("vazio") << ""
                           << "" << 0.0;
    QTest::newRow("separador de milhar") << "1.234.5"
                                         << "1.234.5" << 0.0;
    QTest::newRow("expoente") << "1e-05"
                              << "1e-05" << 0.00001;
    QTest::newRow("cubagem do formato") << "0,08400"
                                        << "0,08400" << 0.084;
}

void TstKVDataFrete::conversoes()
{
    QFETCH(QString, texto);
    QFETCH(QString, semAspas);
    QFETCH(double, decimal);
    QCOMPARE(TKVDataFrete::RemoveAspas(texto), semAspas);
    QCOMPARE(TKVDataFrete::ValorDecimal(texto), decimal);
    // Accented letters lose their marks, and a character outside Latin, here one emoji, becomes a
    // single "?".
    QCOMPARE(TKVDataFrete::ParaAscii(QStringLiteral("Econômico ção 😀")), QStringLiteral("Economico cao ?"));
}

QTEST_MAIN(TstKVDataFrete)
#include "tst_kvdatafrete.moc"
