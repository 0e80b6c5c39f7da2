// An in-memory table loaded with the rows of a TKVQuery on Firebird and PostgreSQL: every row
// and field, the query closed, and a loop over the copy that updates the table it came from
// without seeing its own changes. A query's rows filtered and located in memory.

#include "kvdatasetteste.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QTest>

using kvtest::BancoTeste;

class TstKVDataSetConsulta : public QObject
{
    Q_OBJECT
    std::unique_ptr<BancoTeste> FBanco;
    std::unique_ptr<TKVDatabase> FDb;

private slots:
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init();
    void cleanup()
    {
        FDb.reset();
        FBanco.reset();
    }
    void carregaDeUmaConsultaEFechaEla();
    void filtroSobreUmaConsulta();
};

void TstKVDataSetConsulta::init()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    FBanco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Troca);
    QStringList comandos;
    const int situacoes[] = {2, 7, 13, 2, 9};
    for (int i = 0; i < 5; ++i)
        comandos << QStringLiteral(
                        "INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SERIE_NF, SITUACAO, CNPJ_TRANSP, "
                        "VALOR_FRETE_COM_ICMS, DATA_REMESSA, NOME_CLIENTE) VALUES (%1, %2, '1', %3, "
                        "'12345678000199', %4, '2024-03-0%5', %6)")
                        .arg(i + 1)
                        .arg(1000 + i)
                        .arg(situacoes[i])
                        .arg(10.25 * (i + 1), 0, 'f', 2)
                        .arg(i + 1)
                        .arg(i == 1 ? QStringLiteral("NULL")
                                    : QStringLiteral("'Cliente D''Ávila %1'").arg(i + 1));
    FBanco->Executa(comandos);
    FDb = FBanco->Conecta();
}

// The answer import's pattern: all rows into the memory table, the query closed, then a loop
// over the copy that changes the rows it was read from.
void TstKVDataSetConsulta::carregaDeUmaConsultaEFechaEla()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL.Add(QStringLiteral("SELECT * FROM INTEGRACAO_PLENVO "));
    q.SQL.Add(QStringLiteral("WHERE (SITUACAO = 2 OR SITUACAO = 7 OR SITUACAO = 13) "));
    q.SQL.Add(QStringLiteral("ORDER BY ID"));
    q.Open();
    const int campos = q.FieldCount();
    QVERIFY(campos > 20);
    TKVMemTable aux;
    aux.Close();
    aux.CopyDataSet(q);
    q.Close();
    QVERIFY(!q.Active());
    QCOMPARE(aux.RecordCount(), 4);
    QCOMPARE(aux.FieldCount(), campos);
    TField *serie = aux.FieldByName(QStringLiteral("SERIE_NF"));
    QVERIFY(serie->DataType() == TFieldType::ftWideString || serie->DataType() == TFieldType::ftString);
    QCOMPARE(serie->Size(), 3);
    QCOMPARE(aux.FieldByName(QStringLiteral("DATA_REMESSA"))->DataType(), TFieldType::ftDate);

    TKVQuery upd;
    upd.SetDatabase(FDb.get());
    QStringList vistos;
    for (aux.First(); !aux.Eof(); aux.Next()) {
        vistos << aux.FieldByName(QStringLiteral("ID"))->AsString() + QLatin1Char('/') +
                      aux.FieldByName(QStringLiteral("SITUACAO"))->AsString() + QLatin1Char('/') +
                      aux.FieldByName(QStringLiteral("Valor_frete_com_icms"))->AsString() + QLatin1Char('/') +
                      aux.FieldByName(QStringLiteral("DATA_REMESSA"))->AsString() + QLatin1Char('/') +
                      aux.FieldByName(QStringLiteral("NOME_CLIENTE"))->AsString();
        upd.SQL.Clear();
        upd.SQL.Add(
            QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 9, NOME_CLIENTE = NULL WHERE ID = %1")
                .arg(aux.FieldByName(QStringLiteral("ID"))->AsInteger()));
        upd.ExecSQL();
    }
    FDb->Transaction()->CommitRetaining();
    QCOMPARE(vistos,
             QStringList({"1/2/10,25/01/03/2024/Cliente D'Ávila 1", "2/7/20,5/02/03/2024/",
                          "3/13/30,75/03/03/2024/Cliente D'Ávila 3", "4/2/41/04/03/2024/Cliente D'Ávila 4"}));
    QCOMPARE(
        FBanco->Valor(QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO WHERE SITUACAO = 9")).toInt(),
        5);
    // The copy is a table of its own: sortable and editable.
    aux.SetIndexFieldNames(QStringLiteral("VALOR_FRETE_COM_ICMS"));
    aux.Last();
    aux.Edit();
    aux.FieldByName(QStringLiteral("SITUACAO"))->SetAsInteger(99);
    aux.Post();
    QCOMPARE(kvtest::Coluna(aux, QStringLiteral("SITUACAO")), QStringList({"2", "7", "13", "99"}));
}

void TstKVDataSetConsulta::filtroSobreUmaConsulta()
{
    TKVQuery q;
    q.SetDatabase(FDb.get());
    q.SQL.Add(QStringLiteral(
        "SELECT ID, NUMERO_NF, SERIE_NF, VALOR_FRETE_COM_ICMS, DATA_REMESSA FROM INTEGRACAO_PLENVO "
        "ORDER BY ID"));
    q.Open();
    q.SetFilter(QStringLiteral("VALOR_FRETE_COM_ICMS > '20' AND DATA_REMESSA <= 2024-03-04"));
    q.SetFiltered(true);
    QCOMPARE(kvtest::Coluna(q, QStringLiteral("ID")), QStringList({"2", "3", "4"}));
    QVERIFY(q.Locate(QStringLiteral("NUMERO_NF"), 1003));
    QCOMPARE(q.RecNo(), 3);
    q.SetFiltered(false);
    QCOMPARE(q.RecordCount(), 5);
    q.Close();
    q.Open(); // the filter stays for the next open
    q.SetFiltered(true);
    QCOMPARE(q.RecordCount(), 3);

    // Opened again without a column the filter names: open, unfiltered, and the transaction
    // (with a write not yet committed) untouched.
    TKVQuery ins;
    ins.SetDatabase(FDb.get());
    ins.SQL.Add(QStringLiteral("INSERT INTO INTEGRACAO_PLENVO (ID, SITUACAO) VALUES (6, 0)"));
    ins.ExecSQL();
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("SELECT ID, NUMERO_NF FROM INTEGRACAO_PLENVO ORDER BY ID"));
    q.Open();
    QVERIFY(q.Active());
    QVERIFY(!q.Filtered());
    QCOMPARE(q.RecordCount(), 6);
    FDb->Transaction()->CommitRetaining();
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO")).toInt(), 6);
}

QTEST_GUILESS_MAIN(TstKVDataSetConsulta)
#include "tst_kvdatasetconsulta.moc"
