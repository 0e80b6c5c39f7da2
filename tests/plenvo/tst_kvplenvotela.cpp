// The data work of the "Transportadoras" page on embedded Firebird and PostgreSQL: "Consultar"
// with its filters, the quotations of the current invoice and their read-only rule, the one
// choice per invoice, "Gravar" with its waits and imports, and the manual status actions.

#include "kvcomandosreais.h"
#include "kvdadosplenvo.h"
#include "kvini.h"
#include "kvplenvo.h"
#include "kvplenvotela.h"
#include "kvrelatoteste.h"
#include "kvsimplenvo.h"
#include "kvtestdb.h"

#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using kvtest::BancoTeste;

namespace
{
using Relato = kvtest::RelatoGravado;

// Walks the dataset from its first row to Eof and collects the named field of each row as text, in
// dataset order. An empty dataset gives an empty list. The dataset's cursor is left at Eof, so a
// caller that needs a given row locates it again afterwards.
QStringList Coluna(TDataSet *d, const char *campo)
{
    QStringList r;
    for (d->First(); !d->Eof(); d->Next())
        r << d->FieldByName(QLatin1String(campo))->AsString();
    return r;
}
} // namespace

// Test class for the page's data work, run once per global row of driver and company series. init
// prepares both databases and opens the page through Conecta, and cleanup closes it again. The
// page object FT is rebuilt on every Conecta, so a test sets its filters only after any
// reconnection.
class TstKVPlenvoTela : public QObject
{
    Q_OBJECT
    // The statements this run sends, checked at the end as Oracle and SQL Server would get them.
    kvtest::ComandosReais FComandosReais;
    // Gives init the pair of databases for the current driver and series; FErp and FTroca are set
    // from it there.
    kvtest::BancosPlenvo FBancos;
    // Path handed to the nucleus, and the folder where init writes KV_Vexlo.ini.
    QTemporaryDir FDir;
    BancoTeste *FErp = nullptr, *FTroca = nullptr;
    // FP is built from *FNucleo and FRelato, and FT from *FP. Desconecta resets them in the
    // reverse order, and the declaration order gives the same order on destruction.
    std::unique_ptr<TKVNucleo> FNucleo;
    Relato FRelato;
    std::unique_ptr<TKVPlenvo> FP;
    std::unique_ptr<TKVTelaPlenvo> FT;
    // Counts the calls to FP->Espera made since the last Conecta; umaEscolhaEGravar compares it
    // with the number of waits expected.
    int FEsperas = 0;
    QString FContr; // EMP_CONTR_SERIE of the company in this run

    // A text of the test with its invoice keys as the company writes them.
    QString K(const QString &t) const { return kvtest::Chaves(t, FContr); }

    // Returns the query's value as text; a null value gives an empty string.
    QString Valor(BancoTeste *b, const QString &sql) const { return b->Valor(sql).toString(); }

    // Builds a fresh nucleus, engine and page on each call, so any state held by the previous page
    // object, such as filters or IEspera, is lost.
    void Conecta()
    {
        FNucleo = std::make_unique<TKVNucleo>(FDir.path());
        FNucleo->sPlataforma = QStringLiteral("VEXLOMANUAL");
        // KVDatabase1 is paired with the ERP database and KVDatabase2 with the exchange database,
        // and each copies the test database's connection settings.
        for (auto [db, b] :
             {std::pair{FNucleo->KVDatabase1, FErp}, std::pair{FNucleo->KVDatabase2, FTroca}}) {
            db->SetDriverName(b->Driver());
            db->SetDatabaseName(b->DatabaseName());
            db->SetUser(b->User());
            db->SetPassword(b->Password());
            db->SetPort(b->Port());
            db->SetConnected(true);
        }
        // "_001" matches the NOTA_001 table that every ERP query here reads.
        FNucleo->sEmpresa = QStringLiteral("_001");
        FP = std::make_unique<TKVPlenvo>(*FNucleo, FRelato);
        FEsperas = 0;
        // The engine's wait is replaced by a counter, so the tests can check how many waits
        // "Gravar" asks for.
        FP->Espera = [this](int) { ++FEsperas; };
        FT = std::make_unique<TKVTelaPlenvo>(*FP);
    }
    // The page goes first and the nucleus last, because each object refers to the one built before
    // it.
    void Desconecta()
    {
        FT.reset();
        FP.reset();
        FNucleo.reset();
    }
    // A check constraint that refuses every change of invoice 201's exchange row away from 0 and
    // 13 (added with the page's connections closed: Firebird changes no table another attachment
    // uses); cleanup() drops it.
    void TrocaRecusa()
    {
        // The connections are closed before the ALTER, for the reason given above.
        Desconecta();
        FTroca->Executa(QStringLiteral("ALTER TABLE INTEGRACAO_PLENVO ADD CONSTRAINT CK_TESTE_TELA CHECK "
                                       "(NUMERO_NF <> 201 OR SITUACAO IN (0, 13))"));
        // Recorded so that cleanup drops the constraint even when the test function stops early on
        // a failed check.
        FRestricao = true;
        Conecta();
    }
    bool FRestricao = false;
    // "Gravar" (-1) with the cheapest quotation ticked, or a manual action of the menu.
    void Acao(int acao)
    {
        // The codes match the "acao" column of erpAtualizadoComATrocaRecusando_data and
        // acoesManuais_data.
        switch (acao) {
        case -1:
            // Carrier 001 is the first quotation from the simulator, shown with 4,4 against 5 for
            // 002. Ticking it and posting before Gravar gives the page one choice to record.
            QVERIFY(FT->tbTranspVX->Locate(QStringLiteral("CodTrans"), QStringLiteral("001")));
            FT->tbTranspVX->Edit();
            FT->tbTranspVX->FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("S"));
            FT->tbTranspVX->Post();
            FT->Gravar();
            break;
        case 0:
            FT->CancelarNF();
            break;
        case 1:
            FT->CartaCorrecao();
            break;
        case 2:
            FT->Ignorar();
            break;
        case 3:
            FT->ConsiderarFinalizado();
            break;
        default:
            QFAIL("ação desconhecida");
        }
    }

private slots:
    // Checks once, after every row of every test, the statements gathered during the run.
    void cleanupTestCase() { FComandosReais.Confere(); }
    // Supplies the driver and contrSerie columns, so every test function runs once per global row.
    void initTestCase_data() { kvtest::LinhasServidoresESeries(); }
    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        QFETCH_GLOBAL(QString, contrSerie);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        // Must be set before any call to K, which uses it for every invoice key.
        FContr = contrSerie;
        std::tie(FErp, FTroca) = FBancos.Prepara(driver, contrSerie);
        // 000202: a choice already recorded (14), printed; 000203: old, outside the date filter.
        FErp->Executa(
            {K(QStringLiteral(
                 "INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, TRANSPORT, CIF, IMPRESSO, "
                 "VALOR, STATUS_VEXLO) VALUES ('000202', '1', CURRENT_DATE, 'C2', '999', '1', 'S', "
                 "0, '14')")),
             K(QStringLiteral(
                 "INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, TRANSPORT, CIF, IMPRESSO, "
                 "VALOR, STATUS_VEXLO) VALUES ('000203', '1', CURRENT_DATE - 90, 'C1', '999', '1', "
                 "'N', 10, '9')"))});
        // Both exchange tables are emptied, so each test sees only the rows that init adds below.
        FTroca->Executa({QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"),
                         QStringLiteral("DELETE FROM INTEGRACAO_PLENVO_RETORNO")});
        // The file is removed and then written again, so only TransPadrao 999 remains from this
        // row; 999 is also the TRANSPORT of the invoices inserted above.
        QFile::remove(FDir.filePath(QStringLiteral("KV_Vexlo.ini")));
        QVERIFY(kvini::Grava(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                             QStringLiteral("TransPadrao"), QStringLiteral("999")));
        Conecta();
        // 000201 sent and answered with two quotations (13).
        QVERIFY(FP->CicloPlenvo());
        auto db = FTroca->Conecta();
        TKVSimPlenvo sim(db.get());
        sim.escolha = TKVSimPlenvo::Escolha::Cotacoes;
        // The third values, 0.044 and 0.05, show on the page as PercValorNota 4,4 and 5, under the
        // codes 001 and 002 in this order.
        sim.transportadoras = {{QStringLiteral("03512847000143"), 4, 0.044},
                               {QStringLiteral("02741963000171"), 5, 0.05}};
        // The simulator's step must report 1 before the second cycle runs.
        QCOMPARE(sim.Passo(), 1);
        QVERIFY(FP->CicloPlenvo());
        QCOMPARE(Valor(FErp, K(QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '000201'"))),
                 QStringLiteral("13"));
        // Added after the simulator ran, so it does not answer them.
        FTroca->Executa(
            {QStringLiteral(
                 "INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, SITUACAO) VALUES (202, 202, "
                 "'1', 14)"),
             QStringLiteral(
                 "INSERT INTO INTEGRACAO_PLENVO_RETORNO (PLENVO_CONSULTAID, NUMERO_NF, SERIE_NF, "
                 "CNPJ_TRANSP, PRAZO_ENTREGA, VALOR_FRETE_COM_ICMS, ESCOLHIDO) VALUES (202, 202, '1', "
                 "'03512847000143', 3, 12.5, 1)")});
    }
    void cleanup()
    {
        // Qt Test calls cleanup after each test function even when a check fails, so the
        // constraint is dropped in every case.
        Desconecta();
        if (FRestricao) {
            FTroca->Executa(QStringLiteral("ALTER TABLE INTEGRACAO_PLENVO DROP CONSTRAINT CK_TESTE_TELA"));
            FRestricao = false;
        }
    }

    // 000203 is 90 days old, so it never appears. IMPRESSO splits the rest: status 0 lists the
    // unprinted 000201, 1 the printed 000202, and 5 both. The number filter matches the whole key
    // only: "202" without its zeros finds nothing, and a number with a quote gives an empty list,
    // not an error.
    void consultar_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QStringList>("notas");
        QTest::newRow("nao impressas") << 0 << "" << QStringList{QStringLiteral("000201")};
        QTest::newRow("impressas") << 1 << "" << QStringList{QStringLiteral("000202")};
        QTest::newRow("todas") << 5 << "" << QStringList{QStringLiteral("000201"), QStringLiteral("000202")};
        QTest::newRow("numero exato") << 5 << "000202" << QStringList{QStringLiteral("000202")};
        QTest::newRow("numero sem zeros nao acha") << 5 << "202" << QStringList();
        QTest::newRow("numero com aspas") << 5 << "0'1" << QStringList();
    }
    void consultar()
    {
        QFETCH(int, status);
        QFETCH(QString, numero);
        QFETCH(QStringList, notas);
        FT->Status = status;
        FT->NumeroNF = K(numero);
        FT->Consultar();
        // Sorted before the comparison, so the order of the dataset is not checked.
        QStringList r = Coluna(FT->tbNotasVX, "Fatura");
        r.sort();
        for (QString &n : notas)
            n = K(n);
        QCOMPARE(r, notas);
    }

    // Every status text shows whole in the list.
    void textosDaSituacao_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0") << "0" << QStringLiteral("Em Análise");
        QTest::newRow("13") << "13" << QStringLiteral("Definir Transportadora");
        QTest::newRow("14") << "14" << QStringLiteral("Transportadora Escolhida");
        QTest::newRow("2") << "2" << QStringLiteral("Valores prontos para integrar");
        QTest::newRow("9") << "9" << QStringLiteral("Importado (Concluído)");
        QTest::newRow("3") << "3" << QStringLiteral("Transportadora não encontrada");
        QTest::newRow("6") << "6" << QStringLiteral("Carta Correção\\Ignorar");
        QTest::newRow("7") << "7" << QStringLiteral("Confirmado Carta Correção\\Ignorar");
        QTest::newRow("5") << "5" << QStringLiteral("Cancelado");
        QTest::newRow("S: sem texto") << "S" << QString();
    }
    void textosDaSituacao()
    {
        QFETCH(QString, codigo);
        QFETCH(QString, texto);
        // STATUS_VEXLO is written straight into the ERP, and the list is narrowed to 000201 alone.
        // Situacao must then carry the code unchanged, and Desc_Sit the whole text, which is empty
        // for "S".
        FErp->Executa(
            K(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = '%1' WHERE FATURA = '000201'")).arg(codigo));
        FT->Status = 5;
        FT->NumeroNF = K(QStringLiteral("000201"));
        FT->Consultar();
        QCOMPARE(FT->tbNotasVX->RecordCount(), 1);
        QCOMPARE(FT->tbNotasVX->FieldByName(QStringLiteral("Situacao"))->AsString(), codigo);
        QCOMPARE(FT->tbNotasVX->FieldByName(QStringLiteral("Desc_Sit"))->AsString(), texto);
    }

    // The list after "Gravar" or a manual action follows the filters as they are then, not those of
    // the last "Consultar".
    void atualizaComOsFiltrosAtuais_data()
    {
        QTest::addColumn<bool>("gravar");
        QTest::newRow("Gravar") << true;
        QTest::newRow("acao manual") << false;
    }
    void atualizaComOsFiltrosAtuais()
    {
        QFETCH(bool, gravar);
        int status = 5;
        int leituras = 0;
        // The lambda captures status by reference, so the value set after the first Consultar is
        // the one the next read of the filters sees. leituras proves that the filters are read
        // again.
        FT->LeFiltros = [&] {
            ++leituras;
            FT->Status = status;
        };
        FT->Consultar();
        QCOMPARE(leituras, 1);
        // With status 5, both 000201 and 000202 are listed before the change.
        QCOMPARE(FT->tbNotasVX->RecordCount(), 2);
        QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), K(QStringLiteral("000201"))));
        status = 1; // the operator picks "Impressas/Transmitidas" and does not press "Consultar"
        // A negative IEspera asks for no waits, as in umaEscolhaEGravar_data.
        FT->IEspera = -1;
        if (gravar)
            FT->Gravar();
        else
            FT->CartaCorrecao();
        // One more read of the filters, made by Gravar or by the action itself, yields the
        // "Impressas" list, which holds only 000202.
        QCOMPARE(leituras, 2);
        QCOMPARE(Coluna(FT->tbNotasVX, "Fatura"), QStringList{K(QStringLiteral("000202"))});
    }

    void cotacoesDaNotaAtual()
    {
        FT->Status = 5;
        FT->Consultar();
        QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), K(QStringLiteral("000201"))));
        QCOMPARE(FT->tbNotasVX->FieldByName(QStringLiteral("Desc_Sit"))->AsString(),
                 QStringLiteral("Definir Transportadora"));
        // 000201 is in 13, so its quotations can be edited.
        QVERIFY(FT->CotacoesEditaveis());
        QCOMPARE(Coluna(FT->tbTranspVX, "CodTrans"),
                 (QStringList{QStringLiteral("001"), QStringLiteral("002")}));
        QCOMPARE(Coluna(FT->tbTranspVX, "PercValorNota"),
                 (QStringList{QStringLiteral("4,4"), QStringLiteral("5")}));
        // Moving to 000202, which is in 14, reloads the quotation list with its single chosen row,
        // read-only. Its VALOR of 0 gives a PercValorNota of 0.
        FT->LocalizaNota(K(QStringLiteral("000202")));
        QVERIFY(!FT->CotacoesEditaveis()); // 14: read-only
        QCOMPARE(Coluna(FT->tbTranspVX, "Sel"), QStringList{QStringLiteral("S")});
        QCOMPARE(Coluna(FT->tbTranspVX, "PercValorNota"),
                 QStringList{QStringLiteral("0")}); // invoice value 0
        // The key "202" is not written as the company writes it, so no row matches and the current
        // invoice stays 000202.
        FT->LocalizaNota(QStringLiteral("202"));    // no such key: stays
        QCOMPARE(FT->tbNotasVX->FieldByName(QStringLiteral("Fatura"))->AsString(),
                 K(QStringLiteral("000202")));
    }

    void umaEscolhaEGravar_data()
    {
        QTest::addColumn<int>("espera");
        QTest::addColumn<int>("esperas");
        // Each row gives IEspera n and expects n+1 waits, each followed by one search for
        // confirmed invoices. For example, 2 gives 3 waits and 3 log lines, and a negative IEspera
        // gives none.
        QTest::newRow("Espera 0: uma importacao") << 0 << 1;
        QTest::newRow("Espera 2: tres") << 2 << 3;
        QTest::newRow("Espera negativa: nenhuma") << -1 << 0;
    }
    void umaEscolhaEGravar()
    {
        QFETCH(int, espera);
        QFETCH(int, esperas);
        FT->Status = 5;
        FT->Consultar();
        QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), K(QStringLiteral("000201"))));
        for (const char *codigo : {"001", "002"}) {
            QVERIFY(FT->tbTranspVX->Locate(QStringLiteral("CodTrans"), QLatin1String(codigo)));
            FT->tbTranspVX->Edit();
            FT->tbTranspVX->FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("S"));
            FT->tbTranspVX->Post();
        }
        // Ticking 002 after 001 clears 001, since only one carrier is chosen per invoice.
        QCOMPARE(Coluna(FT->tbTranspVX, "Sel"), (QStringList{QStringLiteral("N"), QStringLiteral("S")}));
        FT->IEspera = espera;
        // The log is cleared, so the count below covers only this "Gravar".
        FRelato.log.clear();
        FT->Gravar();
        QCOMPARE(FEsperas, esperas);
        QCOMPARE(FRelato.log.count(QStringLiteral(
                     "Iniciando a busca das notas confirmadas pela Plenvo, na base da Plenvo")),
                 esperas);
        QCOMPARE(
            Valor(FTroca, QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201")),
            QStringLiteral("14"));
        // 02741963000171 is carrier 002, the second carrier given to the simulator in init.
        QCOMPARE(
            Valor(FTroca, QStringLiteral(
                              "SELECT CNPJ_TRANSP FROM INTEGRACAO_PLENVO_RETORNO WHERE NUMERO_NF = 201 AND "
                              "ESCOLHIDO = 1")),
            QStringLiteral("02741963000171"));
        QCOMPARE(Valor(FErp, K(QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '000201'"))),
                 QStringLiteral("14"));
        // Two chosen rows: 000201's new choice and the row init adds for 000202.
        QCOMPARE(Valor(FTroca,
                       QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO_RETORNO WHERE ESCOLHIDO = 1")),
                 QStringLiteral("2"));
        QCOMPARE(
            Valor(FErp, K(QStringLiteral("SELECT COUNT(*) FROM LOG_INTEGRACAO WHERE DESCRICAO = 'Gravado a "
                                         "transportadora 002 para a nota 000201 na Plenvo'"))),
            QStringLiteral("1"));
        // The page shows the new state.
        QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), K(QStringLiteral("000201"))));
        QCOMPARE(FT->tbNotasVX->FieldByName(QStringLiteral("Situacao"))->AsString(), QStringLiteral("14"));
    }

    // "Gravar" records a choice only for an invoice in 13 on the page whose exchange row is still
    // 13: the operator's tick on an invoice in 14 and a row the platform moved on meanwhile (here
    // cancelled) are left alone.
    void gravarSoEm13()
    {
        // A second, unchosen quotation for 000202 lets the operator tick 002 on that invoice as
        // well.
        FTroca->Executa(QStringLiteral(
            "INSERT INTO INTEGRACAO_PLENVO_RETORNO (PLENVO_CONSULTAID, NUMERO_NF, SERIE_NF, CNPJ_TRANSP, "
            "PRAZO_ENTREGA, VALOR_FRETE_COM_ICMS, ESCOLHIDO) VALUES (202, 202, '1', '02741963000171', 4, "
            "9.5, "
            "0)"));
        FT->Status = 5;
        FT->Consultar();
        for (const char *fatura : {"000201", "000202"}) {
            QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), K(QLatin1String(fatura))));
            QVERIFY(FT->tbTranspVX->Locate(QStringLiteral("CodTrans"), QStringLiteral("002")));
            FT->tbTranspVX->Edit();
            FT->tbTranspVX->FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("S"));
            FT->tbTranspVX->Post();
        }
        // The exchange row of 201 moves to 5 after the page was loaded, so the page still shows 13
        // for it.
        FTroca->Executa(QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 5 WHERE NUMERO_NF = 201"));
        FT->IEspera = -1;
        FT->Gravar();
        // 201 keeps the 5 set directly. 202 keeps 14 with its original carrier as its only chosen
        // row, and no log line is written for 000202.
        QCOMPARE(
            Valor(FTroca, QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201")),
            QStringLiteral("5"));
        QCOMPARE(
            Valor(FTroca, QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 202")),
            QStringLiteral("14"));
        QCOMPARE(Valor(FTroca, QStringLiteral("SELECT CNPJ_TRANSP FROM INTEGRACAO_PLENVO_RETORNO WHERE "
                                              "NUMERO_NF = 202 AND ESCOLHIDO = 1")),
                 QStringLiteral("03512847000143"));
        QCOMPARE(Valor(FTroca, QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO_RETORNO WHERE "
                                              "NUMERO_NF = 202 AND ESCOLHIDO = 1")),
                 QStringLiteral("1"));
        QCOMPARE(Valor(FErp, K(QStringLiteral("SELECT COUNT(*) FROM LOG_INTEGRACAO WHERE CHAVE = '000202'"))),
                 QStringLiteral("0"));
    }

    // The exchange table refuses the new status: the refusal is logged with the server's message
    // and the ERP invoice is updated all the same.
    void erpAtualizadoComATrocaRecusando_data()
    {
        QTest::addColumn<int>("acao"); // -1 "Gravar", else as acoesManuais
        QTest::addColumn<QString>("erp");
        QTest::addColumn<QString>("log");
        QTest::newRow("Gravar") << -1 << "14"
                                << "2|Atualizacao de Nota|Erro ao gravar transportadora. Retorno: ";
        QTest::newRow("cancelar") << 0 << "5"
                                  << "2|Cancelamento de Nota|Erro ao enviar status 5-Cancelado. Retorno: ";
        QTest::newRow("carta de correcao")
            << 1 << "6"
            << "2|Atualizacao de Nota|Erro ao enviar status 6-Carta Correcao. Retorno: ";
        QTest::newRow("ignorar") << 2 << "6"
                                 << "2|Atualizacao de Nota|Erro ao enviar status 6-Ignorar. Retorno: ";
        QTest::newRow("finalizado")
            << 3 << "9"
            << "2|Atualizacao de Nota|Erro ao enviar status 9-Importado(Concluido). Retorno: ";
    }
    void erpAtualizadoComATrocaRecusando()
    {
        QFETCH(int, acao);
        QFETCH(QString, erp);
        QFETCH(QString, log);
        // TrocaRecusa reconnects and so rebuilds FT. Status and IEspera are set after it, because
        // values set earlier would be lost.
        TrocaRecusa();
        FT->Status = 5;
        FT->IEspera = -1;
        FT->Consultar();
        QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), K(QStringLiteral("000201"))));
        Acao(acao);
        // For every action the exchange row of 201 stays at 13 with no chosen quotation, while the
        // ERP takes the new status: 14 for "Gravar", 5 to cancel, 6 for a correction letter or to
        // ignore, and 9 for finished.
        QCOMPARE(
            Valor(FTroca, QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201")),
            QStringLiteral("13"));
        QCOMPARE(Valor(FTroca, QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO_RETORNO WHERE "
                                              "NUMERO_NF = 201 AND ESCOLHIDO = 1")),
                 QStringLiteral("0"));
        QCOMPARE(Valor(FErp, K(QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '000201'"))),
                 erp);
        // ORDER BY ID DESC puts the newest log row first. It must begin with error status 2, the
        // event and the message, and it must name the constraint from the server's refusal.
        const QString ultimo =
            Valor(FErp, QStringLiteral(
                            "SELECT CAST(STATUS AS VARCHAR(2)) || '|' || EVENTO || '|' || DESCRICAO FROM "
                            "LOG_INTEGRACAO ORDER BY ID DESC"));
        QVERIFY2(ultimo.startsWith(log) &&
                     ultimo.contains(QLatin1String("CK_TESTE_TELA"), Qt::CaseInsensitive),
                 qPrintable(ultimo));
    }

    void acoesManuais_data()
    {
        QTest::addColumn<int>("acao");
        QTest::addColumn<QString>("fatura");
        QTest::addColumn<QString>("troca");
        QTest::addColumn<QString>("erp");
        QTest::addColumn<QString>("log");
        QTest::newRow("cancelar")
            << 0 << "000201"
            << "5"
            << "5"
            << "1|Cancelamento de Nota|Cancelamento manual da nota 000201 enviado. Alterado status "
               "na Plenvo para 5-Cancelado";
        QTest::newRow("carta de correcao")
            << 1 << "000201"
            << "6"
            << "6"
            << "1|Atualizacao de Nota|Enviado carta de correção da nota 000201. Alterado "
               "status na Plenvo da nota para 6-Carta Correcao";
        QTest::newRow("ignorar")
            << 2 << "000201"
            << "6"
            << "6"
            << "1|Atualizacao de Nota|Enviado status para ignorar a nota 000201. Alterado status na "
               "Plenvo da nota para 6-Ignorar";
        QTest::newRow("finalizado")
            << 3 << "000201"
            << "9"
            << "9"
            << "1|Atualizacao de Nota|Considerado finalizada a nota 000201. Alterado status na "
               "Plenvo para 9-Importado(Concluido)";
        // Cancelling the printed 000202 changes only the exchange row to 5; its ERP status stays
        // 14.
        QTest::newRow("cancelar impressa: so a troca")
            << 0 << "000202"
            << "5"
            << "14"
            << "1|Cancelamento de Nota|Cancelamento manual da nota 000202 "
               "enviado. Alterado status na Plenvo para 5-Cancelado";
    }
    void acoesManuais()
    {
        QFETCH(int, acao);
        QFETCH(QString, fatura);
        QFETCH(QString, troca);
        QFETCH(QString, erp);
        QFETCH(QString, log);
        // The key and the expected log text are both written as the company writes invoice keys,
        // the same form the page shows and logs.
        fatura = K(fatura);
        log = K(log);
        FT->Status = 5;
        FT->Consultar();
        QVERIFY(FT->tbNotasVX->Locate(QStringLiteral("Fatura"), fatura));
        Acao(acao);
        // Turns the company's key into the number stored in the exchange table's NUMERO_NF.
        const QString nf = QString::number(kvplenvo::NumeroNF(fatura));
        QCOMPARE(
            Valor(FTroca, QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = ") + nf),
            troca);
        QCOMPARE(
            Valor(FErp, QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '%1'").arg(fatura)),
            erp);
        // Status 1 in the newest log row marks a successful action, with its event and message.
        QCOMPARE(
            Valor(FErp, QStringLiteral(
                            "SELECT CAST(STATUS AS VARCHAR(2)) || '|' || EVENTO || '|' || DESCRICAO FROM "
                            "LOG_INTEGRACAO ORDER BY ID DESC")),
            log);
        // The manual cancellation leaves STATUS_CANCEL_VEXLO alone.
        QCOMPARE(FErp->Valor(QStringLiteral("SELECT STATUS_CANCEL_VEXLO FROM NOTA_001 WHERE FATURA = '%1'")
                                 .arg(fatura))
                     .isNull(),
                 true);
    }
};

// Runs with a QCoreApplication and no GUI application; the page is driven only through its
// datasets and methods.
QTEST_GUILESS_MAIN(TstKVPlenvoTela)
#include "tst_kvplenvotela.moc"
