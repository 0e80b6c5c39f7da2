// TKVTable on Firebird and PostgreSQL (order, key fields, rows written back, errors) and the
// field classes TKVFloatField and TKVBlobField.

#include "kvdatabase.h"
#include "kverros.h"
#include "kvfields.h"
#include "kvtable.h"
#include "kvtestdb.h"

#include <QTest>

using kvtest::BancoTeste;

// Exercises TKVTable on each server row from kvtest::LinhasServidores. init builds a fresh ERP
// test database per test, inserts three NOTA rows out of key order and opens a connection; cleanup
// drops the connection before the database it came from. The tests cover several behaviours: how
// SetIndexFieldNames treats ASC, that key fields are marked only on the first open, and that
// Append, Edit, Delete and Post reach the server once the transaction commits. They also check
// that a duplicate key leaves the table in insert mode, how the Oracle schema is derived from the
// user, and the defaults of the float and blob field classes. Faturas reads rows back in the
// table's current order.
class TstKVTable : public QObject
{
    Q_OBJECT
    std::unique_ptr<BancoTeste> FBanco;
    // Connection obtained from FBanco->Conecta; it is reset before FBanco in cleanup so it never
    // outlives the database object.
    std::unique_ptr<TKVDatabase> FDb;

    // Walks the open table from First to Eof and collects "FATURA/SERIE" pairs in cursor order,
    // leaving the cursor at Eof, e.g. "0000100/1".
    QStringList Faturas(TKVTable &t)
    {
        QStringList r;
        for (t.First(); !t.Eof(); t.Next())
            r << t.FieldByName(QStringLiteral("FATURA"))->AsString() + QLatin1Char('/') +
                     t.FieldByName(QStringLiteral("SERIE"))->AsString();
        return r;
    }

private slots:
    // Each row supplies the global driver column that init reads with QFETCH_GLOBAL, so every test
    // runs once per server row.
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init();
    void cleanup()
    {
        FDb.reset();
        FBanco.reset();
    }
    void indiceSemAsc_data();
    void indiceSemAsc();
    void marcaChavesUmaVez();
    void appendNoFimGravaNoBanco();
    void editaEApaga();
    void erroDoServidorNoPost();
    void esquemaOracle();
    void classesDeCampo();
};

void TstKVTable::init()
{
    QFETCH_GLOBAL(QString, driver);
    // The PG row is checked with KV_EXIGE_POSTGRES before any test database is built for it.
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    FBanco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Erp);
    // Two rows share invoice 0000100 and are inserted with series 2 before 1, so any sorted result
    // differs from insertion order.
    FBanco->Executa(
        {QStringLiteral("INSERT INTO NOTA (FATURA, SERIE, VALOR) VALUES ('0000200', '1', 200.5)"),
         QStringLiteral("INSERT INTO NOTA (FATURA, SERIE, VALOR) VALUES ('0000100', '2', 100)"),
         QStringLiteral("INSERT INTO NOTA (FATURA, SERIE, VALOR) VALUES ('0000100', '1', 100.25)")});
    FDb = FBanco->Conecta();
}

void TstKVTable::indiceSemAsc_data()
{
    QTest::addColumn<QString>("indice");
    QTest::addColumn<QString>("depois");
    QTest::addColumn<QString>("ordem"); // empty: the open fails
    // A single trailing ASC is dropped: "FATURA ASC" becomes "FATURA", and rows come sorted by
    // invoice, 0000100 twice then 0000200.
    QTest::newRow("FATURA ASC") << "FATURA ASC"
                                << "FATURA"
                                << "0000100/2,0000100/1,0000200/1";
    // The ASC after the last field goes and the index sorts by both fields, so the two 0000100
    // rows come series 1 before series 2.
    QTest::newRow("FATURA;SERIE ASC") << "FATURA;SERIE ASC"
                                      << "FATURA;SERIE"
                                      << "0000100/1,0000100/2,0000200/1";
    // An ASC on a field other than the last is kept as written, and the open is expected to fail.
    QTest::newRow("FATURA ASC;SERIE") << "FATURA ASC;SERIE"
                                      << "FATURA ASC;SERIE"
                                      << "";
    // Only one ASC is removed: "SERIE ASC ASC" keeps "SERIE ASC", and the open still fails.
    QTest::newRow("só um ASC sai") << "SERIE ASC ASC"
                                   << "SERIE ASC"
                                   << "";
}

void TstKVTable::indiceSemAsc()
{
    QFETCH(QString, indice);
    QFETCH(QString, depois);
    QFETCH(QString, ordem);
    TKVTable t;
    t.SetDatabase(FDb.get());
    t.SetTableName(QStringLiteral("NOTA"));
    t.SetIndexFieldNames(indice);
    // An empty expected order means Open must throw EDatabaseError and leave the table inactive.
    if (ordem.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Open());
        QVERIFY(!t.Active());
    } else {
        t.Open();
        // Stable order for equal invoices: the DDL key breaks ties by SERIE on both servers
        // only when SERIE is in the index, so compare invoices only for the one-field case.
        QStringList obtida = Faturas(t);
        if (!depois.contains(QLatin1Char(';')))
            for (QString &s : obtida)
                s = s.section(QLatin1Char('/'), 0, 0);
        // The expected list is cut the same way as the rows read, e.g.
        // "0000100/2,0000100/1,0000200/1" becomes 0000100, 0000100, 0000200.
        QStringList esperada = ordem.split(QLatin1Char(','));
        if (!depois.contains(QLatin1Char(';')))
            for (QString &s : esperada)
                s = s.section(QLatin1Char('/'), 0, 0);
        QCOMPARE(obtida, esperada);
    }
    // Whether the open succeeded or failed, IndexFieldNames must already hold the rewritten text.
    QCOMPARE(t.IndexFieldNames(), depois);
}

void TstKVTable::marcaChavesUmaVez()
{
    TKVTable t;
    t.SetDatabase(FDb.get());
    t.SetTableName(QStringLiteral("NOTA"));
    t.SetIndexFieldNames(QStringLiteral("FATURA;SERIE"));
    t.Open();
    // The key names are joined and upper-cased before comparing, so the letter case the server
    // reports does not matter; VALOR must not carry pfInKey.
    QCOMPARE(t.CamposChave().join(QLatin1Char(';')).toUpper(), QStringLiteral("FATURA;SERIE"));
    QVERIFY(!(t.FieldByName(QStringLiteral("VALOR"))->ProviderFlags() & pfInKey));
    t.Close();
    // After a close, the index switches to VALOR and the table is reopened; the key list must
    // still be the one marked on the first open.
    t.SetIndexFieldNames(QStringLiteral("VALOR"));
    t.Open();
    QCOMPARE(t.CamposChave().join(QLatin1Char(';')).toUpper(),
             QStringLiteral("FATURA;SERIE")); // not marked again
}

void TstKVTable::appendNoFimGravaNoBanco()
{
    TKVTable t;
    t.SetDatabase(FDb.get());
    t.SetTableName(QStringLiteral("NOTA"));
    t.SetIndexFieldNames(QStringLiteral("FATURA;SERIE"));
    t.Open();
    // The Append happens after First, yet the new row must land after the three existing rows
    // rather than at its sorted place.
    t.First();
    t.Append();
    t.FieldByName(QStringLiteral("FATURA"))->SetAsString(QStringLiteral("0000050"));
    t.FieldByName(QStringLiteral("SERIE"))->SetAsString(QStringLiteral("1"));
    t.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(12.34);
    t.Post();
    // Invoice 0000050 would sort first under FATURA;SERIE, but RecNo is 4.
    QCOMPARE(t.RecNo(), 4); // after the last one, though it sorts first
    QCOMPARE(t.RecordCount(), 4);
    // The append is committed before FBanco->Valor reads it back.
    FDb->Transaction()->CommitRetaining();
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT VALOR FROM NOTA WHERE FATURA = '0000050'")).toDouble(),
             12.34);
}

void TstKVTable::editaEApaga()
{
    TKVTable t;
    t.SetDatabase(FDb.get());
    t.SetTableName(QStringLiteral("NOTA"));
    t.SetIndexFieldNames(QStringLiteral("FATURA;SERIE"));
    t.Open();
    // Locate matches on both key fields and must find 0000100 with series 2.
    QVERIFY(t.Locate(QStringLiteral("FATURA;SERIE"),
                     QVariantList{QStringLiteral("0000100"), QStringLiteral("2")}));
    t.Edit();
    t.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(999.99);
    t.Post();
    // In FATURA;SERIE order the first row is 0000100/1, so the Delete removes it and the count
    // drops from 3 to 2.
    t.First();
    t.Delete();
    FDb->Transaction()->CommitRetaining();
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT VALOR FROM NOTA WHERE FATURA = '0000100' AND SERIE = '2'"))
                 .toDouble(),
             999.99);
    QCOMPARE(
        FBanco->Valor(QStringLiteral("SELECT COUNT(*) FROM NOTA WHERE FATURA = '0000100' AND SERIE = '1'"))
            .toInt(),
        0);
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT COUNT(*) FROM NOTA")).toInt(), 2);
}

void TstKVTable::erroDoServidorNoPost()
{
    TKVTable t;
    t.SetDatabase(FDb.get());
    t.SetTableName(QStringLiteral("NOTA"));
    t.SetIndexFieldNames(QStringLiteral("FATURA;SERIE"));
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("FATURA"))->SetAsString(QStringLiteral("0000200"));
    t.FieldByName(QStringLiteral("SERIE"))->SetAsString(QStringLiteral("1")); // duplicate key
    try {
        t.Post();
        QFAIL("chave duplicada deveria falhar");
    } catch (const EDatabaseError &e) {
        // Servers word the violation differently, so the message need only mention PK_NOTA or
        // "duplicate", in any letter case.
        QVERIFY2(e.Message().contains(QStringLiteral("PK_NOTA"), Qt::CaseInsensitive) ||
                     e.Message().contains(QStringLiteral("duplicate"), Qt::CaseInsensitive),
                 qPrintable(e.Message()));
    }
    // Still inserting, nothing added: the operator can fix the key and post again.
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    // The rejected row is not counted: RecordCount stays at the three initial rows.
    QCOMPARE(t.RecordCount(), 3);
    // Series 3 makes the key 0000200/3 unique, so the second Post must succeed and bring the count
    // to 4.
    t.FieldByName(QStringLiteral("SERIE"))->SetAsString(QStringLiteral("3"));
    if (FDb->DriverName() == QLatin1String("PG"))
        FDb->Transaction()->RollbackRetaining(); // the failed insert aborted the transaction
    t.Post();
    QCOMPARE(t.RecordCount(), 4);
}

void TstKVTable::esquemaOracle()
{
    // This database is never connected; the schema follows the user name, and TextoSelect
    // qualifies the table with it.
    TKVDatabase ora;
    ora.SetDriverName(QStringLiteral("Ora"));
    ora.SetUser(QStringLiteral("ERP"));
    TKVTable t;
    t.SetTableName(QStringLiteral("NOTA"));
    t.SetDatabase(&ora);
    QCOMPARE(t.SchemaName(), QStringLiteral("ERP"));
    QCOMPARE(t.TextoSelect(), QStringLiteral("SELECT * FROM ERP.NOTA"));
    // A user of blanks only gives an empty schema once SetDatabase is called again.
    ora.SetUser(QStringLiteral("   "));
    t.SetDatabase(&ora);
    QCOMPARE(t.SchemaName(), QString());
    // On a non-Oracle connection the user does not become a schema, even when it is set.
    FDb->SetUser(QStringLiteral("ERP"));
    t.SetDatabase(FDb.get());
    QCOMPARE(t.SchemaName(), QString());
}

void TstKVTable::classesDeCampo()
{
    TKVTable t;
    // A new float field reports ftCurrency as its DataType even though Currency() is false.
    TKVFloatField valor(&t, QStringLiteral("VALOR"));
    QVERIFY(!valor.Currency());
    QCOMPARE(valor.DataType(), TFieldType::ftCurrency);
    // A size of 32 is accepted; 33 throws "Invalid field size" and leaves the size at 32.
    valor.SetSize(32);
    QCOMPARE(valor.Size(), 32);
    try {
        valor.SetSize(33);
        QFAIL("33 deveria ser recusado");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Invalid field size"));
    }
    QCOMPARE(valor.Size(), 32);
    // The blob field starts as ftMemo; ftOraClob is not taken and leaves ftMemo, while ftFmtMemo
    // is taken.
    TKVBlobField obs(&t, QStringLiteral("OBS"));
    QCOMPARE(obs.DataType(), TFieldType::ftMemo);
    obs.SetFieldType(TFieldType::ftOraClob);
    QCOMPARE(obs.DataType(), TFieldType::ftMemo);
    obs.SetFieldType(TFieldType::ftFmtMemo);
    QCOMPARE(obs.DataType(), TFieldType::ftFmtMemo);
}

QTEST_GUILESS_MAIN(TstKVTable)
#include "tst_kvtable.moc"
