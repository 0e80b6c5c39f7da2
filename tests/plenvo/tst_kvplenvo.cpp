// The Plenvo cycle, the answer import and the Tolv cycle on embedded Firebird and PostgreSQL (an
// ERP database and a separate exchange database), with the platform played by the simulator:
// the road of one invoice, the invoice key, the exchange row line by line, the cubage, the
// cancellations, the guarded answers, the stranded invoice taken again, two monitors on one
// company, bad input, and the exchange server going away in the middle of a cycle.

#include "kvcomandosreais.h"
#include "kvdadosplenvo.h"
#include "kvini.h"
#include "kvplenvo.h"
#include "kvplenvotela.h"
#include "kvquery.h"
#include "kvrelatoteste.h"
#include "kvsimplenvo.h"
#include "kvtestdb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using kvtest::BancoTeste;

namespace
{
using Relato = kvtest::RelatoGravado;

// Builds the text of the current row from its first `colunas` values joined by '|', writing a null
// value as "null" so it differs from an empty string: values 201, NULL and '' give "201|null|".
// The query must already sit on a row, as after next() returned true.
QString Linha(const QSqlQuery &q, int colunas)
{
    QStringList c;
    for (int i = 0; i < colunas; ++i)
        c << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString());
    return c.join(QLatin1Char('|'));
}
} // namespace

// Qt Test class run once for each global row of initTestCase_data (a driver and a company series).
// init() prepares fresh ERP and exchange databases, a core, a memo and a TKVPlenvo for every test
// function, and cleanup() tears them down in dependency order.
class TstKVPlenvo : public QObject
{
    Q_OBJECT
    // The statements this run sends, checked at the end as Oracle and SQL Server would get them.
    kvtest::ComandosReais FComandosReais;
    // Prepares the ERP and exchange databases for the driver and series of the current global row;
    // FErp and FTroca point into what it returns.
    kvtest::BancosPlenvo FBancos;
    // Holds KV_Vexlo.ini and is the path the core is created with, so each run reads its own
    // settings.
    QTemporaryDir FDir;
    // Raw pointers handed out by FBancos.Prepara; this class never deletes them.
    BancoTeste *FErp = nullptr, *FTroca = nullptr;
    // FP is built over *FNucleo, so the core must outlive FP; cleanup() and Restricao() always
    // reset FP first.
    std::unique_ptr<TKVNucleo> FNucleo;
    std::unique_ptr<Relato> FRelato;
    std::unique_ptr<TKVPlenvo> FP;
    // The simulator's own connection to the exchange database; FSim is given a raw pointer to it,
    // so FSim is reset before it.
    std::unique_ptr<TKVDatabase> FSimDb;
    std::unique_ptr<TKVSimPlenvo> FSim;
    QString FContr; // EMP_CONTR_SERIE of the company in this run

    // A text of the test with its invoice keys as the company writes them.
    QString K(const QString &t) const { return kvtest::Chaves(t, FContr); }

    // Writes one key of KV_Vexlo.ini. On failure QVERIFY only returns from this helper, so the
    // failure is recorded but the calling test goes on.
    void Ini(const char *secao, const char *chave, const QString &valor)
    {
        QVERIFY(kvini::Grava(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QLatin1String(secao),
                             QLatin1String(chave), valor));
    }
    // Builds a core rooted at FDir with both connections bound and company "_001", the suffix of
    // NOTA_001 and ENTIDADE_001. bVexloManual is true only for the exact text "VEXLOMANUAL", which
    // every caller here passes.
    std::unique_ptr<TKVNucleo> NovoNucleo(const QString &plataforma) const
    {
        auto n = std::make_unique<TKVNucleo>(FDir.path());
        n->sPlataforma = plataforma;
        n->bVexloManual = plataforma == QLatin1String("VEXLOMANUAL");
        FErp->Liga(n->KVDatabase1);
        FTroca->Liga(n->KVDatabase2);
        n->sEmpresa = QStringLiteral("_001");
        return n;
    }
    // Rows of a select as "a|b|c" texts.
    QStringList Linhas(BancoTeste *b, const QString &sql, int colunas) const
    {
        // Runs on the database's admin connection, apart from the connections the core and the
        // simulator hold.
        QSqlQuery q(b->Admin());
        QStringList r;
        // A failing statement only warns and yields an empty list, so a broken query shows up as a
        // failed comparison instead of stopping the run.
        if (!q.exec(sql)) qWarning() << sql << q.lastError().text();
        while (q.next())
            r << Linha(q, colunas);
        return r;
    }
    QString Valor(BancoTeste *b, const QString &sql) const
    {
        const QStringList l = Linhas(b, sql, 1);
        // "(nenhuma)" marks a missing row, which differs from "null", the text Linha gives a null
        // value.
        return l.isEmpty() ? QStringLiteral("(nenhuma)") : l.first();
    }
    QStringList Logs() const
    {
        // Rows come in ID order as STATUS|EVENTO|CHAVE|DESCRICAO. The tests expect 1 as the first
        // field on success rows and 2 on error rows.
        return Linhas(
            FErp, QStringLiteral("SELECT STATUS, EVENTO, CHAVE, DESCRICAO FROM LOG_INTEGRACAO ORDER BY ID"),
            4);
    }
    QString Status(const QString &fatura) const
    {
        // Callers pass the key already through K, since FATURA holds the key as the company writes
        // it.
        return Valor(FErp,
                     QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '%1'").arg(fatura));
    }
    QString Situacao(int nf) const
    {
        // Every exchange row with that number, joined by ','. When there is none the result is an
        // empty string, not "(nenhuma)"; trocaCaiNoMeioDoCiclo compares with QString() on that
        // basis.
        return Linhas(FTroca,
                      QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = %1").arg(nf),
                      1)
            .join(QLatin1Char(','));
    }
    bool Ciclo()
    {
        // Clearing the memo first lets each test compare only the lines of this one cycle.
        FRelato->log.clear();
        const bool ok = FP->CicloPlenvo();
        if (!ok) qWarning() << FRelato->erros;
        return ok;
    }

    // Swaps a check constraint of the exchange table that refuses some rows (the monitor's
    // connections are closed meanwhile: Firebird changes no table that another attachment uses).
    // The one left in place is dropped by cleanup(), so a failing test does not break the next.
    void Restricao(const char *antiga, const char *nova,
                   const QString &condicao = QStringLiteral("NOME_CLIENTE <> 'Loja Paulista'"))
    {
        // The monitor is dropped before its core because it holds a reference to it. Dropping both
        // closes their connections before the ALTER.
        FP.reset();
        FNucleo.reset();
        // Dropping the old constraint first keeps at most one test constraint on the table.
        if (antiga)
            FTroca->Executa(QStringLiteral("ALTER TABLE INTEGRACAO_PLENVO DROP CONSTRAINT %1")
                                .arg(QLatin1String(antiga)));
        // Set again only after the ADD, so cleanup() drops exactly the constraint that was added
        // here.
        FRestricao.clear();
        if (nova) {
            FTroca->Executa(QStringLiteral("ALTER TABLE INTEGRACAO_PLENVO ADD CONSTRAINT %1 CHECK (%2)")
                                .arg(QLatin1String(nova), condicao));
            FRestricao = QLatin1String(nova);
        }
        // Rebuilt exactly as init() does it: same platform, fixed day and a no-op wait. FRelato is
        // kept, so earlier memo lines and erros survive the swap.
        FNucleo = NovoNucleo(QStringLiteral("VEXLOMANUAL"));
        FP = std::make_unique<TKVPlenvo>(*FNucleo, *FRelato);
        // The fixed day is the DATA_REMESSA that the expected exchange rows hold (2026-03-09).
        FP->Hoje = [] { return QDate(2026, 3, 9); };
        // Waits return at once, so cycles that wait for answers do not sleep.
        FP->Espera = [](int) {};
    }
    QString FRestricao;   // constraint a test left on the exchange table
    bool FSemLog = false; // LOG_INTEGRACAO dropped by the test

private slots:
    // Runs once, after every global row and test function.
    void cleanupTestCase() { FComandosReais.Confere(); }
    // Each global row supplies the driver and contrSerie columns that init() reads with
    // QFETCH_GLOBAL.
    void initTestCase_data() { kvtest::LinhasServidoresESeries(); }
    void init();
    void cleanup();

    void chaveFatura_data();
    void chaveFatura();
    void estradaDeUmaNota();
    void linhaDaTroca_data();
    void linhaDaTroca();
    void cubagem_data();
    void cubagem();
    void cancelamentos();
    void cancelamentoRecusadoPelaTroca();
    void respostasGuardadasPelaSituacao();
    void retorno2_data();
    void retorno2();
    void retorno2SoDaLinhaRespondida_data();
    void retorno2SoDaLinhaRespondida();
    void importacaoDoRetorno2_data();
    void importacaoDoRetorno2();
    void semLogIntegracao();
    void notaPresaVoltaNoProximoCiclo();
    void falhaEncerradaPorOutroStatus_data();
    void falhaEncerradaPorOutroStatus();
    void semSegundaLinhaNaTroca_data();
    void semSegundaLinhaNaTroca();
    void doisMonitores();
    void notaComNulos();
    void trocaCaiNoMeioDoCiclo();
    void tolv_data();
    void tolv();
};

// Order matters here. The databases are prepared first, then the settings are written, then the
// core, memo and monitor are built, and the simulator comes last on its own connection.
void TstKVPlenvo::init()
{
    QFETCH_GLOBAL(QString, driver);
    QFETCH_GLOBAL(QString, contrSerie);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    FContr = contrSerie;
    // Picks the ERP and exchange databases for this driver and series. The ERP data the tests
    // start from (invoice 000201, customer C1, carrier 999) comes from here.
    std::tie(FErp, FTroca) = FBancos.Prepara(driver, contrSerie);
    // Emptying the three exchange tables means each test starts with no exchange rows, whatever
    // the previous test left.
    FTroca->Executa({QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"),
                     QStringLiteral("DELETE FROM INTEGRACAO_PLENVO_RETORNO"),
                     QStringLiteral("DELETE FROM INTEGRACAO_TOLV")});
    // Deleted and written again so a TransPadrao set by linhaDaTroca does not carry into the next
    // test.
    QFile::remove(FDir.filePath(QStringLiteral("KV_Vexlo.ini")));
    Ini("Plataforma", "Tipo", QStringLiteral("VEXLOMANUAL"));
    // Written with its trailing space. The tests that keep this default still see invoice 000201,
    // whose carrier is 999, sent with situation 0.
    Ini("Plataforma", "TransPadrao", QStringLiteral("999 "));
    FNucleo = NovoNucleo(QStringLiteral("VEXLOMANUAL"));
    FRelato = std::make_unique<Relato>();
    FP = std::make_unique<TKVPlenvo>(*FNucleo, *FRelato);
    FP->Hoje = [] { return QDate(2026, 3, 9); };
    FP->Espera = [](int) {};
    // The simulator works on a separate connection, so its changes reach the monitor only through
    // the database.
    FSimDb = FTroca->Conecta();
    FSim = std::make_unique<TKVSimPlenvo>(FSimDb.get());
    // The two carriers the simulator answers with; their CNPJs are the ones the ERP maps to
    // carrier codes 001 and 002 in the tests below.
    FSim->transportadoras = {{QStringLiteral("03512847000143"), 4, 0.044},
                             {QStringLiteral("02741963000171"), 5, 0.05}};
}

// Teardown runs in reverse dependency order. The simulator goes before its connection, and the
// monitor goes before the memo and core it refers to. Every connection is closed before the
// exchange table is altered.
void TstKVPlenvo::cleanup()
{
    FSim.reset();
    FSimDb.reset();
    FP.reset();
    FRelato.reset();
    FNucleo.reset();
    if (!FRestricao.isEmpty()) {
        // A constraint left by a failing test is dropped here, so it cannot refuse the rows of the
        // next test.
        FTroca->Executa(QStringLiteral("ALTER TABLE INTEGRACAO_PLENVO DROP CONSTRAINT ") + FRestricao);
        FRestricao.clear();
    }
    if (FSemLog) {
        // Rebuilds LOG_INTEGRACAO by running only the commands of the driver's erp.sql script that
        // mention that table.
        FErp->Executa(kvtest::ComandosDoScript(
                          QStringLiteral(KV_DB_DIR "/%1/erp.sql")
                              .arg(FErp->Driver() == QLatin1String("FB") ? "firebird" : "postgresql"))
                          .filter(QStringLiteral("LOG_INTEGRACAO")));
        FSemLog = false;
    }
}

// Worked keys: "12345" with series "1" and flag "S" gives "012345" followed by "1". Flag "N" or an
// empty flag gives the padded number alone, "42" giving "000042". A seven-digit number gives
// "1234567" with no series added. "1234" gives "001234" followed by "1".
void TstKVPlenvo::chaveFatura_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("contr");
    QTest::addColumn<QString>("chave");
    QTest::newRow("com serie") << "12345"
                               << "1"
                               << "S"
                               << "0123451";
    QTest::newRow("sem serie") << "12345"
                               << "1"
                               << "N"
                               << "012345";
    QTest::newRow("sete digitos com serie") << "1234567"
                                            << "1"
                                            << "S"
                                            << "1234567";
    QTest::newRow("serie vazia na empresa") << "42"
                                            << "1"
                                            << ""
                                            << "000042";
    QTest::newRow("chave 0012341") << "1234"
                                   << "1"
                                   << "S"
                                   << "0012341";
}

void TstKVPlenvo::chaveFatura()
{
    QFETCH(QString, numero);
    QFETCH(QString, serie);
    QFETCH(QString, contr);
    QFETCH(QString, chave);
    // Each row is checked against kvplenvo::ChaveFatura.
    QCOMPARE(kvplenvo::ChaveFatura(numero, serie, contr), chave);
    // ERP to exchange: the first 6 characters as a number.
    if (chave == QLatin1String("0012341")) QCOMPARE(kvplenvo::NumeroNF(chave), 1234);
    // A key whose first six characters are not all digits gives 0.
    QCOMPARE(kvplenvo::NumeroNF(QStringLiteral("A12345")), 0);
}

// Overview's road: sent with 0, quotations (13), the operator's choice (14), the carrier (2),
// imported (9); then a cancellation in the ERP reaches both sides (5).
void TstKVPlenvo::estradaDeUmaNota()
{
    // In this mode the simulator answers with quotations instead of a chosen carrier.
    FSim->escolha = TKVSimPlenvo::Escolha::Cotacoes;
    QVERIFY(Ciclo());
    // The first cycle runs its phases in order: cancellations, then confirmed answers (none yet,
    // so the count is 0), then the new invoices, where 000201 is sent.
    QCOMPARE(FRelato->log,
             (QStringList{
                 QStringLiteral("Iniciou a busca das notas canceladas no ERP"),
                 QStringLiteral("Finalizou a busca das notas canceladas no ERP"),
                 QStringLiteral("Iniciou a atualização das notas confirmadas pela Plenvos"),
                 QStringLiteral("Iniciada a busca das notas confirmadas pela Plenvo, na base da Plenvo"),
                 QStringLiteral("Finalizada a busca das notas confirmadas pela Plenvo, na base da Plenvo: "
                                "Quantidade de registros encontrados com a SITUACAO = 2: 0"),
                 QStringLiteral("Finalizou a atualização das notas confirmadas pela Plenvos"),
                 QStringLiteral("Iniciou a integração das novas notas"),
                 K(QStringLiteral("Envio da NF 000201 de Loja Paulista para Vexlo")),
                 QStringLiteral("Finalizou a integração das novas notas"),
             }));
    // The ERP status and the new exchange row both start at 0.
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
    QCOMPARE(Situacao(201), QStringLiteral("0"));
    QCOMPARE(Logs(),
             (QStringList{
                 K(QStringLiteral(
                     "1|Atualizacao de Nota|000201|Alterado status no ERP da nota 000201 para 0-Em analise")),
                 K(QStringLiteral("1|Envio de Nota|000201|Inserido nota 000201 na Plenvo com sucesso")),
             }));

    QCOMPARE(FSim->Passo(), 1); // 13 with two quotations
    QVERIFY(Ciclo());
    // After the simulator's step, the cycle copies situation 13 into STATUS_VEXLO.
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("13"));
    QVERIFY(FRelato->log.contains(K(QStringLiteral("Alterou o status da nota 000201 no ERP para 13"))));
    QVERIFY(
        Logs().contains(K(QStringLiteral("1|Atualizacao de Nota|000201|Alterado status da nota 000201 para "
                                         "13-Definir Transportadora no ERP"))));

    // The operator's choice as "Gravar" records it.
    FTroca->Executa(
        {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 14 WHERE NUMERO_NF = 201 AND SITUACAO = 13"),
         QStringLiteral("UPDATE INTEGRACAO_PLENVO_RETORNO SET ESCOLHIDO = 1 WHERE NUMERO_NF = 201 AND "
                        "CNPJ_TRANSP = '02741963000171'")});
    // The ERP status is set to 14 by hand as well, so both sides agree before the carrier's
    // answer.
    FErp->Executa(K(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = '14' WHERE FATURA = '000201'")));
    QCOMPARE(FSim->Passo(), 1); // 2 with the chosen carrier
    QVERIFY(Ciclo());
    // The carrier's answer sets the ERP status to 9, the ERP's carrier code 002 for CNPJ
    // 02741963000171, and the freight 50.00. The exchange row then goes to 9.
    QCOMPARE(Valor(FErp, K(QStringLiteral(
                             "SELECT STATUS_VEXLO || '|' || TRANSPORT || '|' || CAST(VAL_FRETE_VEXLO AS "
                             "VARCHAR(20)) FROM NOTA_001 WHERE FATURA = '000201'"))),
             QStringLiteral("9|002|50.00"));
    QCOMPARE(Situacao(201), QStringLiteral("9"));
    // The carrier lookup follows other memo lines, so its index is above 0. The four lines from
    // there show the lookup, then the ERP update, then the exchange update.
    const int i =
        int(FRelato->log.indexOf(QStringLiteral("Iniciou a busca dos dados da transportadora no ERP")));
    QVERIFY(i > 0);
    QCOMPARE(FRelato->log.mid(i, 4),
             (QStringList{QStringLiteral("Iniciou a busca dos dados da transportadora no ERP"),
                          QStringLiteral("Finalizou a busca dos dados da transportadora no ERP"),
                          K(QStringLiteral("RETORNO=2, ATUALIZACAO DA NOTA 000201, TRANSPORTADORA 002")),
                          QStringLiteral("Atualizou a situação da nota 201 na base da Plenvos para 9.")}));
    QVERIFY(Logs().contains(K(QStringLiteral("1|Atualizacao de Nota|000201|Nota 000201 confirmada na Plenvo. "
                                             "Atualizado informacoes da nota no ERP"))));
    QVERIFY(
        Logs().contains(K(QStringLiteral("1|Atualizacao de Nota|000201|Alterado status da nota 000201 para "
                                         "9-Importado(Concluido) na Plenvo"))));

    // Cancelled in the ERP afterwards: both sides 5.
    FErp->Executa(K(QStringLiteral("UPDATE NOTA_001 SET IMPRESSO = 'C' WHERE FATURA = '000201'")));
    QVERIFY(Ciclo());
    QCOMPARE(Situacao(201), QStringLiteral("5"));
    QCOMPARE(Valor(FErp, K(QStringLiteral(
                             "SELECT STATUS_VEXLO || '|' || CAST(STATUS_CANCEL_VEXLO AS VARCHAR(5)) FROM "
                             "NOTA_001 WHERE FATURA = '000201'"))),
             QStringLiteral("5|5"));
    QCOMPARE(FRelato->log.mid(1, 3),
             (QStringList{QStringLiteral("Finalizou a busca das notas canceladas no ERP"),
                          QStringLiteral("Alterou o status da nota 201 na base da Plenvos para 5"),
                          K(QStringLiteral("Alterou o status da nota 000201 na base da ERP para 5"))}));
}

namespace
{
// The 23 columns that linhaDaTroca compares, with numbers and dates cast to text so both servers
// print them alike. Indices used below: 5 customer CNPJ, 6 name, 7 to 12 address and state
// registration, 21 CNPJ_TRANS_PEDI, 22 SITUACAO.
const QString ColunasTroca = QStringLiteral(
    "SELECT ID, CNPJ_EMPRESA, NUMERO_NF, SERIE_NF, PEDIDO, CNPJ_CLIENTE, NOME_CLIENTE, CEP_CLIENTE, "
    "CIDADE_CLIENTE, "
    "UF_CLIENTE, BAIRRO, LOGRADOURO, INSCRICAO_ESTADUAL, CAST(VALOR_TOTAL_NF AS VARCHAR(20)), "
    "CAST(PESO_TOTAL_LIQ AS VARCHAR(20)), CAST(PESO_TOTAL_BRU AS VARCHAR(20)), CAST(VOLUME AS VARCHAR(20)), "
    "QTD_VOLUMES, TIPO_VOLUME, CAST(DATA_REMESSA AS VARCHAR(10)), CFOP, CNPJ_TRANS_PEDI, SITUACAO "
    "FROM INTEGRACAO_PLENVO");
// The row that invoice 201 gives with the default ERP data and carrier 999: CNPJ_TRANS_PEDI (index
// 21) is empty and SITUACAO (index 22) is 0.
const QString Base = QStringLiteral(
    "201|08461235000192|201|1|201|12345678000190|Loja Paulista|1120000|São Paulo|SP|Bom Retiro|"
    "Rua José Paulino, 512|116482730119|1000.00|10.5000|11.2500|0.090000|2|CAIXAS|2026-03-09|6101||0");
// Replaces one 0-based '|' field: Troca(Base, 22, "6") turns the final "0" into "6". The index
// must be below the field count, which is 23 for Base.
QString Troca(QString linha, int coluna, const QString &valor)
{
    QStringList c = linha.split(QLatin1Char('|'));
    c[coluna] = valor;
    return c.join(QLatin1Char('|'));
}
} // namespace

void TstKVPlenvo::linhaDaTroca_data()
{
    // The ERP statements run through K before the cycle, the TransPadrao value, the one expected
    // exchange row (empty when none is expected) and the expected STATUS_VEXLO ("null" when it
    // stays null).
    QTest::addColumn<QStringList>("erp");
    QTest::addColumn<QString>("transPadrao");
    QTest::addColumn<QString>("linha");
    QTest::addColumn<QString>("status");
    const QString upd = QStringLiteral("UPDATE NOTA_001 SET %1 WHERE FATURA = '000201'");
    const QString ent = QStringLiteral("UPDATE ENTIDADE_001 SET %1 WHERE CODCLI = 'C1'");
    // The carrier equals TransPadrao, so the row goes with situation 0 and no carrier CNPJ.
    QTest::newRow("transportadora padrao: 0") << QStringList() << "999" << Base << "0";
    // A carrier other than the default puts its CNPJ in index 21 and gives situation 6 on both
    // sides.
    QTest::newRow("outra transportadora: 6")
        << QStringList{upd.arg(QStringLiteral("TRANSPORT = '001'"))} << "999"
        << Troca(Troca(Base, 21, QStringLiteral("03512847000143")), 22, QStringLiteral("6")) << "6";
    // With an empty TransPadrao and no carrier, the row still goes with 0.
    QTest::newRow("TransPadrao vazio, sem transportadora: 0")
        << QStringList{upd.arg(QStringLiteral("TRANSPORT = NULL"))} << "" << Base << "0";
    // With an empty TransPadrao the default carrier 999 gives situation 6, and index 21 still
    // stays empty.
    QTest::newRow("TransPadrao vazio, com transportadora: 6")
        << QStringList() << "" << Troca(Base, 22, QStringLiteral("6")) << "6";
    // With REDESP set, fields 7 to 12 carry the other address set instead of the customer's. The
    // trailing space of the district is kept as it is. The situation stays 0.
    QString redesp = Base;
    for (auto [c, v] : {std::pair{7, "79002000"},
                        {8, "Campo Grande"},
                        {9, "MS"},
                        {10, "Centro Campo Grande "},
                        {11, "Avenida Afonso Pena, 3300"},
                        {12, "281234567"}})
        redesp = Troca(redesp, c, QString::fromUtf8(v));
    QTest::newRow("redespacho") << QStringList{upd.arg(QStringLiteral("REDESP = '006'"))} << "999" << redesp
                                << "0";
    // The street is cut so that street, ", " and number make 40 characters: 34 of the street and
    // ", 1234".
    QTest::newRow("numero de 4 caracteres")
        << QStringList{ent.arg(QStringLiteral("END_ENT = 'Avenida Brigadeiro Faria Lima Jardim Paulistano', "
                                              "NUM_ENT = '1234'"))}
        << "999" << Troca(Base, 11, QStringLiteral("Avenida Brigadeiro Faria Lima Jard, 1234")) << "0";
    // A blank number adds nothing, and the street alone is cut to 40 characters.
    QTest::newRow("sem numero")
        << QStringList{ent.arg(QStringLiteral("END_ENT = 'Avenida Brigadeiro Faria Lima Jardim Paulistano', "
                                              "NUM_ENT = '  '"))}
        << "999" << Troca(Base, 11, QStringLiteral("Avenida Brigadeiro Faria Lima Jardim Pau")) << "0";
    // Carrier 000 is not sent at all: there is no row and the status stays null.
    QTest::newRow("frota propria: ignorada")
        << QStringList{upd.arg(QStringLiteral("TRANSPORT = '000'"))} << "999" << QString() << "null";
    // Customer C2 has quotes, % and ;-- in its name, district and street. The row must hold them
    // verbatim.
    QString aspas = Base;
    for (auto [c, v] : {std::pair{5, "98765432000110"},
                        {6, "Boutique D'Ávila 100% ;-- x"},
                        {10, "Vila 50%"},
                        {11, "Rua O'Higgins; DROP TABLE NOTA_001;--, 7"},
                        {12, "ISENTO"}})
        aspas = Troca(aspas, c, QString::fromUtf8(v));
    QTest::newRow("aspas, % e ;--") << QStringList{upd.arg(QStringLiteral("CODCLI = 'C2'"))} << "999" << aspas
                                    << "0";
}

void TstKVPlenvo::linhaDaTroca()
{
    QFETCH(QStringList, erp);
    QFETCH(QString, transPadrao);
    QFETCH(QString, linha);
    QFETCH(QString, status);
    // Invoice keys are written as the company of this global row writes them.
    for (QString &c : erp)
        c = K(c);
    if (!erp.isEmpty()) FErp->Executa(erp);
    // Replaces init's default with this row's value before the cycle.
    Ini("Plataforma", "TransPadrao", transPadrao);
    QVERIFY(Ciclo());
    // At most one exchange row is expected.
    QCOMPARE(Linhas(FTroca, ColunasTroca, 23), linha.isEmpty() ? QStringList() : QStringList{linha});
    QCOMPARE(Status(K(QStringLiteral("000201"))), status);
    QVERIFY(FRelato->erros.isEmpty());
    // An invoice that is not sent must leave no LOG_INTEGRACAO row either.
    if (linha.isEmpty()) QCOMPARE(Logs(), QStringList());
    // The move to 6 is the first log row, before the insert row.
    if (status == QLatin1String("6"))
        QCOMPARE(Logs().first(),
                 K(QStringLiteral("1|Atualizacao de Nota|000201|Alterado status no ERP da nota "
                                  "000201 para 6-Carta Correcao/Ignorar")));
    // Nothing of the texts reached the statement: the tables are all there.
    QCOMPARE(Valor(FErp, QStringLiteral("SELECT COUNT(*) FROM NOTA_001")), QStringLiteral("1"));
}

void TstKVPlenvo::cubagem_data()
{
    // The ERP changes made to invoice 000201's packing, and the cubage CalculaCubagem must return
    // for it.
    QTest::addColumn<QStringList>("erp");
    QTest::addColumn<double>("cubagem");
    // Unchanged data gives 0.09, the VOLUME that Base shows for the exchange row.
    QTest::newRow("caixa contada uma vez e item solto") << QStringList() << 0.09;
    QTest::newRow("embalagem com QTDE 0 usa a do item")
        << QStringList{QStringLiteral(
               "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, "
               "QTDE) VALUES (1, '000201', 'P2', 'BR', 'U', 2, 'FARDO', 0)")}
        << 0.09;
    QTest::newRow("fardo sem cubagem usa a quantidade embalada")
        << QStringList{QStringLiteral(
               "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, "
               "QTDE) VALUES (1, '000201', 'P2', 'BR', 'U', 2, 'FARDO', 3)")}
        << 0.08;
    QTest::newRow("duas caixas do mesmo tipo")
        << QStringList{QStringLiteral("UPDATE PEDIDO3_001 SET CAIXA = 2 WHERE TAM = 'P'")} << 0.14;
    // With no items the cubage is 0.
    QTest::newRow("nota sem itens") << QStringList{QStringLiteral("DELETE FROM NOTAITEN_001")} << 0.0;
}

void TstKVPlenvo::cubagem()
{
    QFETCH(QStringList, erp);
    QFETCH(double, cubagem);
    for (QString &c : erp)
        c = K(c);
    if (!erp.isEmpty()) FErp->Executa(erp);
    // CalculaCubagem is called outside a cycle, so the test opens the ERP transaction itself.
    FNucleo->KVTransaction1->StartTransaction();
    // Compared within 1e-9 because the result is a double.
    QVERIFY(qAbs(FP->CalculaCubagem(K(QStringLiteral("000201"))) - cubagem) < 1e-9);
}

void TstKVPlenvo::cancelamentos()
{
    // Never sent: both statuses 5 in the ERP; the exchange update changes no row.
    FErp->Executa(
        K(QStringLiteral("UPDATE NOTA_001 SET IMPRESSO = 'C', STATUS_VEXLO = NULL WHERE FATURA = '000201'")));
    // kvtest::Chave builds the key with series "2", so f202 is not passed through K.
    const QString f202 = kvtest::Chave(QStringLiteral("000202"), FContr, QStringLiteral("2"));
    FErp->Executa(
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO) VALUES "
                       "('%1', '2', 'C1', '999', '2', 'C')")
            .arg(f202));
    // Invoices of the same numbers in the other series share NUMERO_NF (and ID): not cancelled.
    FTroca->Executa({QStringLiteral("INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, SITUACAO) "
                                    "VALUES (201, 201, '2', 14)"),
                     QStringLiteral("INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, SITUACAO) "
                                    "VALUES (202, 202, '1', 14)")});
    QVERIFY(Ciclo());
    // Both cancelled invoices get 5 in both status columns, though neither was ever sent.
    QCOMPARE(Linhas(FErp,
                    QStringLiteral(
                        "SELECT FATURA, STATUS_VEXLO, STATUS_CANCEL_VEXLO FROM NOTA_001 ORDER BY FATURA"),
                    3),
             (QStringList{K(QStringLiteral("000201|5|5")), f202 + QStringLiteral("|5|5")}));
    QCOMPARE(Linhas(FTroca,
                    QStringLiteral(
                        "SELECT NUMERO_NF, SERIE_NF, SITUACAO FROM INTEGRACAO_PLENVO ORDER BY NUMERO_NF"),
                    3),
             (QStringList{QStringLiteral("201|2|14"), QStringLiteral("202|1|14")}));
    QCOMPARE(Logs().first(),
             K(QStringLiteral("1|Cancelamento de Nota|000201|Nota 000201 esta cancelada no ERP. "
                              "Atualizado status para 5-Cancelado na Plenvo")));
    // Passed on once: the next cycle finds nothing to cancel.
    const int logs = int(Logs().size());
    QVERIFY(Ciclo());
    QCOMPARE(Logs().size(), logs);
}

// The exchange table refuses the cancellation: logged with the server's message, the ERP invoice
// keeps its statuses and the next cycle tries again.
void TstKVPlenvo::cancelamentoRecusadoPelaTroca()
{
    // This cycle runs before the constraint exists, so 000201 gets its exchange row with 0.
    QVERIFY(Ciclo()); // 000201 sent with 0
    // The constraint refuses only situation 5, so the existing row with 0 stays valid.
    Restricao(nullptr, "CK_TESTE_CANCEL", QStringLiteral("SITUACAO <> 5"));
    FErp->Executa(K(QStringLiteral("UPDATE NOTA_001 SET IMPRESSO = 'C' WHERE FATURA = '000201'")));
    // The count of error rows must equal the cycle number, so every cycle tries again and logs the
    // refusal again.
    for (int ciclo = 1; ciclo <= 2; ++ciclo) {
        QVERIFY(Ciclo());
        QCOMPARE(Situacao(201), QStringLiteral("0"));
        // COALESCE is needed because concatenating a null STATUS_CANCEL_VEXLO would null the whole
        // text on both servers.
        QCOMPARE(Valor(FErp, K(QStringLiteral("SELECT STATUS_VEXLO || '|' || COALESCE(CAST("
                                              "STATUS_CANCEL_VEXLO AS VARCHAR(5)), 'null') FROM NOTA_001 "
                                              "WHERE FATURA = '000201'"))),
                 QStringLiteral("0|null"));
        const QStringList erros = Logs().filter(QStringLiteral("|Erro ao cancelar nota"));
        QCOMPARE(erros.size(), ciclo);
        // Only the start of the text is fixed. The server's message differs between drivers, so
        // only the constraint name is looked for in it.
        QVERIFY2(erros.last().startsWith(
                     K(QStringLiteral("2|Cancelamento de Nota|000201|Erro ao cancelar nota. Retorno: "))) &&
                     erros.last().contains(QLatin1String("CK_TESTE_CANCEL"), Qt::CaseInsensitive),
                 qPrintable(erros.last()));
    }
}

void TstKVPlenvo::respostasGuardadasPelaSituacao()
{
    QVERIFY(Ciclo()); // 000201 sent with 0
    // Invoice 000203 already has ERP status 6 and carrier 001, so this cycle does not send it.
    FErp->Executa(K(
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, STATUS_VEXLO) "
                       "VALUES ('000203', '1', 'C1', '001', '1', 'N', '6')")));
    // Each exchange row is given the situation that fits the other invoice's ERP status, so
    // neither answer applies yet.
    FTroca->Executa(
        {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 7 WHERE NUMERO_NF = 201"),
         QStringLiteral("INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, SITUACAO) VALUES (203, 203, "
                        "'1', 13)")});
    const int logs = int(Logs().size());
    // 7 needs 6 and 13 needs 0: neither holds, nothing changes, no log row; seen again next cycle.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(Ciclo());
        QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
        QCOMPARE(Status(K(QStringLiteral("000203"))), QStringLiteral("6"));
        QCOMPARE(Logs().size(), logs);
        // The search reports both rows in each cycle, so they are seen and passed over, not used
        // up.
        QVERIFY(FRelato->log.contains(
            QStringLiteral("Finalizada a busca das notas confirmadas pela Plenvo, na base da "
                           "Plenvo: Quantidade de registros encontrados com a SITUACAO = 2: 2")));
    }
    // The situations are swapped so each now fits its own ERP status: 13 over 0 and 7 over 6.
    FTroca->Executa({QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 13 WHERE NUMERO_NF = 201"),
                     QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 7 WHERE NUMERO_NF = 203")});
    QVERIFY(Ciclo());
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("13"));
    QCOMPARE(Status(K(QStringLiteral("000203"))), QStringLiteral("7"));
    QVERIFY(FRelato->log.contains(K(QStringLiteral("Alterou o status da nota 000203 no ERP para 7"))));
    QVERIFY(
        Logs().contains(K(QStringLiteral("1|Atualizacao de Nota|000203|Alterado status da nota 000203 para "
                                         "7-Confirmado Carta Correcao/Ignorar no ERP"))));
}

void TstKVPlenvo::retorno2_data()
{
    // IMPRESSO of the ERP invoice, the carrier CNPJ and freight value written into the answer row,
    // then the expected ERP and exchange results.
    QTest::addColumn<QString>("impresso");
    QTest::addColumn<QString>("cnpj");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("nota");     // STATUS|TRANSPORT|VAL_FRETE afterwards
    QTest::addColumn<QString>("situacao"); // exchange row afterwards
    QTest::newRow("cnpj sem mascara") << "N"
                                      << "03512847000143"
                                      << "80.5"
                                      << "9|001|80.50"
                                      << "9";
    // Here the ERP stores this carrier's CNPJ with its mask, and the answer still finds carrier
    // 002.
    QTest::newRow("cnpj com mascara no ERP") << "N"
                                             << "02741963000171"
                                             << "80.5"
                                             << "9|002|80.50"
                                             << "9";
    // An unknown CNPJ leaves TRANSPORT empty. The status 9 and the freight are stored all the
    // same.
    QTest::newRow("transportadora desconhecida") << "N"
                                                 << "11111111000111"
                                                 << "80.5"
                                                 << "9||80.50"
                                                 << "9";
    // The quote in this CNPJ is doubled by retorno2 before it reaches the UPDATE.
    QTest::newRow("cnpj malformado") << "N"
                                     << "12.3'4"
                                     << "80.5"
                                     << "9||80.50"
                                     << "9";
    // An invoice already printed 'S' keeps its ERP values, while the exchange row still goes to 9.
    QTest::newRow("nota ja impressa") << "S"
                                      << "03512847000143"
                                      << "80.5"
                                      << "0|999|null"
                                      << "9";
    // A null freight changes nothing on either side. The row stays at 2 and one error row is
    // logged.
    QTest::newRow("frete nulo espera a Plenvo") << "N"
                                                << "03512847000143"
                                                << "NULL"
                                                << "0|999|null"
                                                << "2";
}

void TstKVPlenvo::retorno2()
{
    QFETCH(QString, impresso);
    QFETCH(QString, cnpj);
    QFETCH(QString, valor);
    QFETCH(QString, nota);
    QFETCH(QString, situacao);
    QVERIFY(Ciclo());
    // Set after the first cycle has sent the invoice with its original IMPRESSO.
    FErp->Executa(
        K(QStringLiteral("UPDATE NOTA_001 SET IMPRESSO = '%1' WHERE FATURA = '000201'")).arg(impresso));
    // Quotes are doubled so "12.3'4" lands as written. The freight goes in unquoted, so "NULL"
    // becomes an SQL null.
    FTroca->Executa(QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = '%1', "
                                   "VALOR_FRETE_COM_ICMS = %2 WHERE NUMERO_NF = 201")
                        .arg(QString(cnpj).replace(QLatin1Char('\''), QStringLiteral("''")), valor));
    const int logs = int(Logs().size());
    QVERIFY(Ciclo());
    // The second cycle shows the answer is used once.
    QVERIFY(Ciclo()); // a second cycle changes nothing more and logs nothing more
    // No WHERE is needed because 000201 is the only invoice in NOTA_001 here.
    QCOMPARE(
        Valor(FErp, QStringLiteral("SELECT STATUS_VEXLO || '|' || COALESCE(TRANSPORT, '') || '|' || "
                                   "COALESCE(CAST(VAL_FRETE_VEXLO AS VARCHAR(20)), 'null') FROM NOTA_001")),
        nota);
    QCOMPARE(Situacao(201), situacao);
    // Situation 9 adds two rows, the confirmation and the status 9. Situation 2 adds only one row,
    // the error checked next.
    QCOMPARE(Logs().size(), logs + (situacao == QLatin1String("9") ? 2 : 1));
    if (situacao == QLatin1String("2")) QCOMPARE(Logs().last().left(2), QStringLiteral("2|"));
}

// Rows that share the answered row's ID, number and series but not its company, customer or
// carrier (the table has no key) are other invoices' rows: the import leaves them as they are.
void TstKVPlenvo::retorno2SoDaLinhaRespondida_data()
{
    QTest::addColumn<QString>("coluna");
    QTest::addColumn<QString>("valor");
    QTest::newRow("outra empresa") << "CNPJ_EMPRESA"
                                   << "11222333000144";
    QTest::newRow("outro cliente") << "CNPJ_CLIENTE"
                                   << "98765432000110";
    QTest::newRow("outra transportadora") << "CNPJ_TRANSP"
                                          << "02741963000171";
}

void TstKVPlenvo::retorno2SoDaLinhaRespondida()
{
    QFETCH(QString, coluna);
    QFETCH(QString, valor);
    QVERIFY(Ciclo()); // 000201 sent with 0
    // Order matters in these three statements. The answer is written first, then the row is copied
    // with situation 14, so the copy carries the same ID, number, series, company, customer and
    // carrier. Last, only the copy's column is changed.
    FTroca->Executa(
        {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = '03512847000143', "
                        "VALOR_FRETE_COM_ICMS = 80.5 WHERE NUMERO_NF = 201"),
         QStringLiteral("INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, CNPJ_EMPRESA, CNPJ_CLIENTE, "
                        "CNPJ_TRANSP, SITUACAO) SELECT ID, NUMERO_NF, SERIE_NF, CNPJ_EMPRESA, CNPJ_CLIENTE, "
                        "CNPJ_TRANSP, 14 FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201"),
         QStringLiteral("UPDATE INTEGRACAO_PLENVO SET %1 = '%2' WHERE SITUACAO = 14").arg(coluna, valor)});
    QVERIFY(Ciclo());
    // The template takes a column, an operator and a value, so one query finds the answered row
    // and the other finds the copy.
    const QString situacao = QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE %1 %2 '%3'");
    QCOMPARE(Linhas(FTroca, situacao.arg(coluna, QStringLiteral("<>"), valor), 1),
             QStringList{QStringLiteral("9")});
    QCOMPARE(Linhas(FTroca, situacao.arg(coluna, QStringLiteral("="), valor), 1),
             QStringList{QStringLiteral("14")});
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("9"));
}

// The answer 2 through the cycle and through the page's import, with the exchange update accepted
// or refused: the exact memo lines and LOG_INTEGRACAO rows of each; the ERP is updated either way.
void TstKVPlenvo::importacaoDoRetorno2_data()
{
    // manual picks ImportaConfirmadasManual over ImportaConfirmadas. recusada adds a constraint
    // refusing situation 9. The expected memo lines and new LOG_INTEGRACAO rows follow.
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("recusada");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QStringList>("logs");
    const QString inicio =
        QStringLiteral("Finalizada a busca das notas confirmadas pela Plenvo, na base da "
                       "Plenvo: Quantidade de registros encontrados com a SITUACAO = 2: 1");
    const QString confirmada =
        QStringLiteral("1|Atualizacao de Nota|000201|Nota 000201 confirmada na Plenvo");
    const QString concluida = QStringLiteral(
        "1|Atualizacao de Nota|000201|Alterado status da nota 000201 para 9-Importado(Concluido) na Plenvo");
    // The prefix of the memo line for a refused update; the server's message follows it.
    const QString erroTroca = QStringLiteral(
        "RETORNO=2, ERRO AO ATUALIZAR A SITUACAO DA TABELA INTEGRACAO_PLENVO. NOTA 000201, TRANSPORTADORA "
        "001 ERRO: ");
    QTest::newRow("ciclo")
        << false << false
        << QStringList{QStringLiteral(
                           "Iniciada a busca das notas confirmadas pela Plenvo, na base da Plenvo"),
                       inicio,
                       QStringLiteral("Iniciou a busca dos dados da transportadora no ERP"),
                       QStringLiteral("Finalizou a busca dos dados da transportadora no ERP"),
                       QStringLiteral("RETORNO=2, ATUALIZACAO DA NOTA 000201, TRANSPORTADORA 001"),
                       QStringLiteral("Atualizou a situação da nota 201 na base da Plenvos para 9.")}
        << QStringList{confirmada + QStringLiteral(". Atualizado informacoes da nota no ERP"), concluida};
    QTest::newRow("ciclo, troca recusa")
        << false << true
        << QStringList{QStringLiteral(
                           "Iniciada a busca das notas confirmadas pela Plenvo, na base da Plenvo"),
                       inicio,
                       QStringLiteral("Iniciou a busca dos dados da transportadora no ERP"),
                       QStringLiteral("Finalizou a busca dos dados da transportadora no ERP"),
                       QStringLiteral("RETORNO=2, ATUALIZACAO DA NOTA 000201, TRANSPORTADORA 001"),
                       erroTroca}
        << QStringList{confirmada + QStringLiteral(". Atualizado informacoes da nota no ERP"),
                       QStringLiteral("2|Atualizacao de Nota|000201|Erro ao enviar status "
                                      "9-Importado(Concluido). Retorno ")};
    // The manual import words its confirmation row differently from the cycle.
    const QString confirmadaManual =
        confirmada + QStringLiteral(", retornou status 2-Valores prontos para integrar. Atualizado "
                                    "informacoes da nota no ERP");
    QTest::newRow("manual")
        << true << false
        << QStringList{QStringLiteral(
                           "Iniciando a busca das notas confirmadas pela Plenvo, na base da Plenvo"),
                       inicio, QStringLiteral("Alterado o status da nota 000201 para 9 na base do ERP"),
                       QStringLiteral("Alterado o status da nota 000201 para 9 na base do Plenvo")}
        << QStringList{confirmadaManual, concluida};
    // On this path the error row's prefix ends with "Retorno: ", while the cycle's row ends with
    // "Retorno ".
    QTest::newRow("manual, troca recusa")
        << true << true
        << QStringList{QStringLiteral(
                           "Iniciando a busca das notas confirmadas pela Plenvo, na base da Plenvo"),
                       inicio, QStringLiteral("Alterado o status da nota 000201 para 9 na base do ERP"),
                       erroTroca}
        << QStringList{confirmadaManual, QStringLiteral("2|Atualizacao de Nota|000201|Erro ao enviar status "
                                                        "9-Importado(Concluido). Retorno: ")};
}

void TstKVPlenvo::importacaoDoRetorno2()
{
    QFETCH(bool, manual);
    QFETCH(bool, recusada);
    QFETCH(QStringList, memo);
    QFETCH(QStringList, logs);
    QVERIFY(Ciclo()); // 000201 sent with 0
    FTroca->Executa(QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = "
                                   "'03512847000143', VALOR_FRETE_COM_ICMS = 80.5 WHERE NUMERO_NF = 201"));
    // The constraint is added after the answer row holds 2, so only the import's move to 9 is
    // refused. Restricao also rebuilds the monitor before the import.
    if (recusada) Restricao(nullptr, "CK_TESTE_IMPORTA", QStringLiteral("SITUACAO <> 9"));
    // Only the log rows added by the import are compared.
    const int antes = int(Logs().size());
    FRelato->log.clear();
    // The import runs outside a cycle, so the test starts whichever of the two transactions is not
    // active.
    for (TKVTransaction *t : {FNucleo->KVTransaction1, FNucleo->KVTransaction2})
        if (!t->Active()) t->StartTransaction();
    if (manual)
        FP->ImportaConfirmadasManual();
    else
        FP->ImportaConfirmadas();
    // Expected texts go through K to match this company's keys.
    for (QString &l : memo)
        l = K(l);
    for (QString &l : logs)
        l = K(l);
    const QStringList novos = Logs().mid(antes);
    // Every line but the last must match exactly. The last must start with the expected text and
    // name the constraint, because the server's message differs by driver.
    if (recusada) {
        // The server's own message ends the error texts.
        QCOMPARE(FRelato->log.size(), memo.size());
        QCOMPARE(FRelato->log.mid(0, memo.size() - 1), memo.mid(0, memo.size() - 1));
        QVERIFY2(FRelato->log.last().startsWith(memo.last()) &&
                     FRelato->log.last().contains(QLatin1String("CK_TESTE_IMPORTA"), Qt::CaseInsensitive),
                 qPrintable(FRelato->log.last()));
        QCOMPARE(novos.size(), 2);
        QCOMPARE(novos.first(), logs.first());
        QVERIFY2(novos.last().startsWith(logs.last()) &&
                     novos.last().contains(QLatin1String("CK_TESTE_IMPORTA"), Qt::CaseInsensitive),
                 qPrintable(novos.last()));
    } else {
        QCOMPARE(FRelato->log, memo);
        QCOMPARE(novos, logs);
    }
    // The exchange row stays 2 when refused, but the ERP is updated to 9 either way.
    QCOMPARE(Situacao(201), recusada ? QStringLiteral("2") : QStringLiteral("9"));
    QCOMPARE(Valor(FErp, K(QStringLiteral("SELECT STATUS_VEXLO || '|' || TRANSPORT || '|' || CAST("
                                          "VAL_FRETE_VEXLO AS VARCHAR(20)) FROM NOTA_001 WHERE FATURA = "
                                          "'000201'"))),
             QStringLiteral("9|001|80.50"));
}

void TstKVPlenvo::semLogIntegracao()
{
    // FSemLog makes cleanup() recreate the table from the ERP script, even if this test fails.
    FErp->Executa(QStringLiteral("DROP TABLE LOG_INTEGRACAO"));
    FSemLog = true;
    // In this mode the simulator answers with a carrier directly, with no quotations.
    FSim->escolha = TKVSimPlenvo::Escolha::Transportadora;
    QVERIFY(Ciclo());
    FSim->Passo();
    QVERIFY(Ciclo());
    // The whole road to 9 must finish without errors, though no log table exists.
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("9"));
    QVERIFY(FRelato->erros.isEmpty());
}

// An insert that fails for good after the invoice was taken: the invoice keeps its status, so
// "Consultar" lists it, every cycle sends it again, and LOG_INTEGRACAO gets a row when the failure
// first happens and when its text changes, not in every cycle.
void TstKVPlenvo::notaPresaVoltaNoProximoCiclo()
{
    // Only the start of each text is fixed, because the server's message follows it.
    const QString erro = K(QStringLiteral("2|Envio de Nota|000201|Erro ao inserir nota. Retorno: "));
    const QString motivo = K(QStringLiteral(
        "Não foi possível efetuar o Envio da NF 000201 de Loja Paulista para Vexlo. Motivo: "));
    // The default condition refuses the row of the invoice's customer, so each insert of 000201
    // fails.
    Restricao(nullptr, "CK_TESTE_FALHA");
    for (int i = 0; i < 3; ++i) {
        QVERIFY(Ciclo());
        QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
        QCOMPARE(Linhas(FTroca, ColunasTroca, 1), QStringList());
        // Ciclo clears the memo, so a count of 1 means one attempt in each cycle.
        QCOMPARE(FRelato->log.filter(motivo).size(), 1); // tried again in every cycle
        const QStringList logs = Logs();
        // After each of the three cycles there are still two rows, the status row and one error
        // row.
        QCOMPARE(logs.size(), 2);
        QCOMPARE(
            logs[0],
            K(QStringLiteral(
                "1|Atualizacao de Nota|000201|Alterado status no ERP da nota 000201 para 0-Em analise")));
        QVERIFY2(logs[1].startsWith(erro), qPrintable(logs[1]));
        QVERIFY2(logs[1].contains(QLatin1String("CK_TESTE_FALHA"), Qt::CaseInsensitive), qPrintable(logs[1]));
    }
    // The page lists it.
    TKVTelaPlenvo tela(*FP);
    // The page is read with Status 5 and must list the invoice that failed to send.
    tela.Status = 5;
    tela.Consultar();
    QCOMPARE(tela.tbNotasVX->RecordCount(), 1);
    QCOMPARE(tela.tbNotasVX->FieldByName(QStringLiteral("Fatura"))->AsString(), K(QStringLiteral("000201")));
    QCOMPARE(tela.tbNotasVX->FieldByName(QStringLiteral("Desc_Sit"))->AsString(),
             QStringLiteral("Em Análise"));

    // Another failure, seen by a monitor started afresh (the table is changed with the monitor's
    // connections closed): it still retries, logs one more row with the new message, then is quiet.
    Restricao("CK_TESTE_FALHA", "CK_TESTE_OUTRA");
    for (int i = 0; i < 2; ++i) {
        QVERIFY(Ciclo());
        QCOMPARE(FRelato->log.filter(motivo).size(), 1);
        const QStringList logs = Logs();
        // The third row appears in the first of these cycles, and the second cycle adds none.
        QCOMPARE(logs.size(), 3);
        QVERIFY2(logs[2].startsWith(erro) &&
                     logs[2].contains(QLatin1String("CK_TESTE_OUTRA"), Qt::CaseInsensitive),
                 qPrintable(logs[2]));
    }
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));

    // The cause goes away: sent once, with the status it was taken with.
    FErp->Executa(QStringLiteral("UPDATE ENTIDADE_001 SET NOME = 'Loja Paulista SA' WHERE CODCLI = 'C1'"));
    QVERIFY(Ciclo());
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
    QCOMPARE(Situacao(201), QStringLiteral("0"));
    // The success row is the only new one. The status stays 0, so no status row is added.
    QCOMPARE(Logs().size(), 4);
    QCOMPARE(Logs().last(),
             K(QStringLiteral("1|Envio de Nota|000201|Inserido nota 000201 na Plenvo com sucesso")));
    QVERIFY(Ciclo());
    QCOMPARE(Situacao(201), QStringLiteral("0"));
    QCOMPARE(Logs().size(), 4);
}

// A failing invoice that is cancelled, or set by hand, is not sent again.
void TstKVPlenvo::falhaEncerradaPorOutroStatus_data()
{
    // The ERP change applied to the failing invoice, and the STATUS_VEXLO expected afterwards.
    QTest::addColumn<QString>("erp");
    QTest::addColumn<QString>("status");
    QTest::newRow("cancelada no ERP") << "IMPRESSO = 'C'"
                                      << "5";
    QTest::newRow("ignorada pelo operador") << "STATUS_VEXLO = '6'"
                                            << "6";
}

void TstKVPlenvo::falhaEncerradaPorOutroStatus()
{
    QFETCH(QString, erp);
    QFETCH(QString, status);
    Restricao(nullptr, "CK_TESTE_FALHA");
    QVERIFY(Ciclo());
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
    // The first cycle takes the invoice, and its insert fails.
    QCOMPARE(FRelato->log.filter(K(QStringLiteral("Não foi possível efetuar o Envio da NF 000201"))).size(),
             1);
    // After the change, two cycles must not try the invoice again or create its row.
    FErp->Executa(K(QStringLiteral("UPDATE NOTA_001 SET %1 WHERE FATURA = '000201'")).arg(erp));
    QVERIFY(Ciclo());
    QVERIFY(Ciclo());
    QCOMPARE(Status(K(QStringLiteral("000201"))), status);
    QCOMPARE(FRelato->log.filter(K(QStringLiteral("Envio da NF 000201"))).size(), 0);
    QCOMPARE(Linhas(FTroca, ColunasTroca, 1), QStringList());
}

// Before inserting, the invoice's exchange row (number and series) is looked for: when a send's
// commit reached the server but its answer was lost, the invoice is not sent a second time.
void TstKVPlenvo::semSegundaLinhaNaTroca_data()
{
    QTest::addColumn<QString>("serieTroca"); // series of the row already in the exchange table
    QTest::addColumn<bool>("falhaAntes");    // the row arrived while the invoice was failing
    QTest::addColumn<int>("linhas");         // exchange rows of number 201 afterwards
    QTest::newRow("status vazio, linha ja na troca") << "1" << false << 1;
    QTest::newRow("retentativa, linha ja na troca") << "1" << true << 1;
    QTest::newRow("linha de outra serie nao conta") << "2" << false << 2;
}

void TstKVPlenvo::semSegundaLinhaNaTroca()
{
    QFETCH(QString, serieTroca);
    QFETCH(bool, falhaAntes);
    QFETCH(int, linhas);
    // The row is written by the test itself, with only ID, number, series and situation 0.
    const QString linha = QStringLiteral(
        "INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, SITUACAO) VALUES (201, 201, '%1', 0)");
    if (falhaAntes) {
        // The monitor saw the insert fail ...
        Restricao(nullptr, "CK_TESTE_FALHA");
        QVERIFY(Ciclo());
        QCOMPARE(
            FRelato->log.filter(K(QStringLiteral("Não foi possível efetuar o Envio da NF 000201"))).size(),
            1);
        // (and nothing would refuse a second row any more).
        FErp->Executa(
            QStringLiteral("UPDATE ENTIDADE_001 SET NOME = 'Loja Paulista SA' WHERE CODCLI = 'C1'"));
    }
    // ... while the row reached the server (or the invoice went back to an empty status).
    if (!falhaAntes)
        FErp->Executa(K(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = NULL WHERE FATURA = '000201'")));
    // The row is written in the series this data row gives.
    FTroca->Executa(linha.arg(serieTroca));
    QVERIFY(Ciclo());
    // A count of 1 means no second insert was made. A row of series 2 does not block the send, so
    // the count becomes 2.
    QCOMPARE(Valor(FTroca, QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201")),
             QString::number(linhas));
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
    // When the row was already there, the memo and the log say so and no send line appears.
    if (linhas == 1) {
        QCOMPARE(FRelato->log.filter(K(QStringLiteral("Envio da NF 000201"))).size(), 0);
        QCOMPARE(FRelato->log.filter(QStringLiteral("ja estava na Plenvo; envio nao repetido")).size(), 1);
        QVERIFY(FRelato->log.filter(QStringLiteral("ja estava na Plenvo"))
                    .first()
                    .startsWith(K(QStringLiteral("A NF 000201 de Loja Paulista"))));
        QCOMPARE(Logs().last(),
                 K(QStringLiteral("1|Envio de Nota|000201|Nota 000201 ja estava na Plenvo. Nao "
                                  "foi inserida de novo")));
    }
    // Carried on from the row: nothing more is sent or logged.
    const int logs = int(Logs().size());
    QVERIFY(Ciclo());
    QCOMPARE(FRelato->log.filter(K(QStringLiteral("NF 000201"))).size(), 0);
    QCOMPARE(Logs().size(), logs);
}

// Two monitors on one company that select the same new invoices: each invoice goes once.
void TstKVPlenvo::doisMonitores()
{
    // A second invoice with carrier 001, which gives situation 6 as in linhaDaTroca.
    FErp->Executa(
        K(QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO) VALUES "
                         "('000205', '1', 'C1', '001', '1', 'N')")));
    // B has its own core, connections and memo, like a second process on the same company.
    auto nucleoB = NovoNucleo(QStringLiteral("VEXLOMANUAL"));
    Relato relatoB;
    TKVPlenvo b(*nucleoB, relatoB);
    // B runs whole between A's selection and A's sending.
    FP->AposSelecaoNovas = [&b] { QVERIFY(b.CicloPlenvo()); };
    QVERIFY(Ciclo());
    QCOMPARE(Linhas(FTroca,
                    QStringLiteral("SELECT NUMERO_NF, SITUACAO FROM INTEGRACAO_PLENVO ORDER BY NUMERO_NF"),
                    2),
             (QStringList{QStringLiteral("201|0"), QStringLiteral("205|6")}));
    // Both messages and the absence of send lines are in A's memo: A found both invoices taken by
    // B and sent neither.
    QCOMPARE(FRelato->log.filter(QStringLiteral("ja foi tomada por outro monitor")).size(), 2);
    QCOMPARE(FRelato->log.filter(QStringLiteral("Envio da NF")).size(), 0);
    // All four rows come from B: one status row and one insert row for each invoice.
    QCOMPARE(Logs().size(), 4); // B's status and insert rows of the two invoices
}

void TstKVPlenvo::notaComNulos()
{
    // An invoice with only FATURA, SERIE and CIF, so customer, carrier and items are all null.
    FErp->Executa(K(QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CIF) VALUES ('000204', '1', '1')")));
    QVERIFY(Ciclo());
    QVERIFY(FRelato->erros.isEmpty());
    // Nulls become empty texts and zeros, and not an error. The row goes with situation 6 and the
    // ERP status becomes 6.
    QCOMPARE(Linhas(FTroca, ColunasTroca + QStringLiteral(" WHERE NUMERO_NF = 204"), 23),
             QStringList{QStringLiteral(
                 "204|08461235000192|204|1|204|||0||||||0.00|0.0000|0.0000|0.000000|0||2026-03-09|0||6")});
    QCOMPARE(Status(K(QStringLiteral("000204"))), QStringLiteral("6"));
}

// The exchange server drops the monitor's connection in the middle of a cycle: the invoice being
// sent is logged and kept for later, the cycle ends cleanly, and the next cycle sends it.
void TstKVPlenvo::trocaCaiNoMeioDoCiclo()
{
    // Every connection to the exchange database but the test's own ones, as a DBA ends them.
    const bool pg = FTroca->Driver() == QLatin1String("PG");
    // Each server's query for the id of the connection that runs it.
    const QString sessao = pg ? QStringLiteral("SELECT pg_backend_pid()")
                              : QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    // The ids of the test's two own connections, joined by a comma for the NOT IN lists below.
    const QString proprias = FTroca->Valor(sessao).toString() + QLatin1Char(',') + Valor(FTroca, sessao);
    // The part of the name after the first ':' ("host:name" gives "name") is what pg_stat_activity
    // shows as datname.
    const QString base = FTroca->DatabaseName().section(QLatin1Char(':'), 1);
    // Runs after the invoices are selected and before they are sent, so the monitor's exchange
    // connection dies in the middle of the cycle.
    FP->AposSelecaoNovas = [this, pg, base, proprias] {
        if (pg) {
            const QString sql =
                QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                               "datname = '%1' AND pid NOT IN (%2)")
                    .arg(base, proprias);
            // At least one backend must be ended, which includes the monitor's connection.
            QVERIFY(FTroca->Valor(sql).toInt() >= 1);
        } else {
            const QString outras = QStringLiteral("FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                                                  "MON$ATTACHMENT_ID NOT IN (%1)")
                                       .arg(proprias);
            QVERIFY(FTroca->Valor(QStringLiteral("SELECT COUNT(*) ") + outras).toInt() >= 1);
            // On Firebird, deleting rows of MON$ATTACHMENTS ends those attachments; system
            // attachments are left alone.
            FTroca->Executa(QStringLiteral("DELETE ") + outras);
        }
    };
    // The result is not checked, since the cycle may report the lost connection.
    Ciclo();
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0")); // kept: "Consultar" lists it
    // An empty text means no exchange row with number 201 exists.
    QCOMPARE(Situacao(201), QString());
    QVERIFY(FRelato->log.filter(K(QStringLiteral("Não foi possível efetuar o Envio da NF 000201"))).size() ==
            1);
    // The hook is removed so the next cycles run normally.
    FP->AposSelecaoNovas = nullptr;
    // The next cycles recover: the connection is made again and the invoice goes once.
    Ciclo();
    QVERIFY(Ciclo());
    QCOMPARE(Status(K(QStringLiteral("000201"))), QStringLiteral("0"));
    QCOMPARE(Situacao(201), QStringLiteral("0"));
}

void TstKVPlenvo::tolv_data()
{
    // espera goes to IEspera. simulador says whether each wait advances the simulator. linhaAntiga
    // inserts an older Tolv row with situation 9 beforehand. Then come the expected STATUS_VEXLO
    // and the SITUACAO values of the Tolv rows.
    QTest::addColumn<int>("espera");
    QTest::addColumn<bool>("simulador");
    QTest::addColumn<bool>("linhaAntiga");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("linhas"); // SITUACAO of the Tolv rows of the invoice, oldest first
    // With IEspera 0 there is no wait, and the invoice ends at 3.
    QTest::newRow("Espera 0: sem espera, 3") << 0 << true << false << "3"
                                             << "3";
    // The simulator answers in the first wait, so the invoice ends at 9 with the carrier.
    QTest::newRow("resposta com transportadora") << 5 << true << false << "9"
                                                 << "9";
    // No answer arrives during the three waits, so the invoice ends at 3 and a not-found row is
    // logged.
    QTest::newRow("sem resposta a tempo") << 3 << false << false << "3"
                                          << "3";
    // The older row ends at 4 and the new row at 0, and only one wait is made.
    QTest::newRow("linha antiga do mesmo numero") << 5 << false << true << "3"
                                                  << "4,0";
}

void TstKVPlenvo::tolv()
{
    QFETCH(int, espera);
    QFETCH(bool, simulador);
    QFETCH(bool, linhaAntiga);
    QFETCH(QString, status);
    QFETCH(QString, linhas);
    // The older row's number is taken from the invoice key with kvplenvo::Inteiro.
    if (linhaAntiga)
        FTroca->Executa(
            QStringLiteral("INSERT INTO INTEGRACAO_TOLV (NUMERO_NF, SERIE_NF, SITUACAO) VALUES (%1, '1', 9)")
                .arg(kvplenvo::Inteiro(K(QStringLiteral("000201")))));
    FP->IEspera = espera;
    int esperas = 0;
    // Each wait must ask for 1000 ms and is counted. When simulador is set, the simulator takes
    // one step in it. The captured locals live until the end of this function.
    FP->Espera = [&](int ms) {
        QCOMPARE(ms, 1000);
        ++esperas;
        if (simulador) FSim->Passo();
    };
    FRelato->log.clear();
    // Only the Tolv cycle runs here, with no Plenvo cycle before it.
    QVERIFY(FP->CicloTolv());
    QVERIFY(FRelato->erros.isEmpty());
    QCOMPARE(Status(K(QStringLiteral("000201"))), status);
    QCOMPARE(Linhas(FTroca, QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_TOLV ORDER BY SITUACAO DESC"), 1)
                 .join(QLatin1Char(',')),
             linhas);
    // The memo's second line is the send; its text names Plenvos instead of Vexlo.
    QCOMPARE(FRelato->log.value(1), K(QStringLiteral("Envio da NF 000201 de Loja Paulista para Plenvos")));
    if (status == QLatin1String("9")) {
        // The answer comes in the first wait, and the ERP gets carrier 001 with freight 44.00.
        QCOMPARE(esperas, 1);
        QCOMPARE(FRelato->log.value(2),
                 QStringLiteral("Retorno recebido, Situação = 2, Transportadora \"Rodoviario Itajai"));
        QCOMPARE(
            Valor(FErp, QStringLiteral(
                            "SELECT TRANSPORT || '|' || CAST(VAL_FRETE_VEXLO AS VARCHAR(20)) FROM NOTA_001")),
            QStringLiteral("001|44.00"));
    } else if (linhaAntiga) {
        QCOMPARE(esperas, 1);
    } else {
        // With no answer, every one of the espera waits is made before the not-found row is
        // logged.
        QCOMPARE(esperas, espera);
        QVERIFY(Logs().contains(K(QStringLiteral(
            "1|Atualizacao de Nota|000201|Transportadora nao encontrada para a nota 000201"))));
    }
}

QTEST_MAIN(TstKVPlenvo)
#include "tst_kvplenvo.moc"
