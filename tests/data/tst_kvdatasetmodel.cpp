// The table model over a dataset, checked by QAbstractItemModelTester in every test: rows in
// the dataset's order and filter, the record being inserted, edits through the model, check
// boxes, and changes made to the dataset (or a clone of it) behind the model's back.

#include "kvdatasetmodel.h"
#include "kvdatasetteste.h"
#include "kvmemdataset.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using kvtest::Preenche;

namespace
{

// Builds four fields (Sel of one character, NOME of 20, VALOR, DIA) and three rows that are in
// neither NOME nor VALOR order, so each sort in the tests reorders them; Bruno's date is null and
// shows as empty text.
void Fixture(TKVMemDataSet &ds)
{
    ds.FieldDefs.Add(QStringLiteral("Sel"), TFieldType::ftString, 1);
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 20);
    ds.FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("DIA"), TFieldType::ftDate);
    ds.CreateDataSet();
    Preenche(ds, {{"N", "Carla", 30.0, QDate(2024, 3, 7)},
                  {"S", "Ana", 10.5, QDate(2024, 3, 5)},
                  {"N", "Bruno", 20.0, QVariant()}});
}

// Column c of every row, as the model shows it.
QStringList Coluna(const QAbstractItemModel &m, int c)
{
    QStringList r;
    // Reads through data() with the default display role, so the values come back as formatted
    // text, such as "10,5", not as raw field values.
    for (int i = 0; i < m.rowCount(); ++i)
        r << m.data(m.index(i, c)).toString();
    return r;
}

} // namespace

// init builds a fresh dataset and model for each test, and cleanup destroys both, so no test sees
// rows, filters or column maps left by another.
class TstKVDataSetModel : public QObject
{
    Q_OBJECT
    TKVClientDataSet *FDs = nullptr;
    TKVDataSetModel *FModelo = nullptr;

private slots:
    void init()
    {
        FDs = new TKVClientDataSet(this);
        Fixture(*FDs);
        FModelo = new TKVDataSetModel(this);
        // The tester is parented to the model, so it is deleted with it. It is attached before
        // SetDataSet so that it also checks the signals emitted when the model binds to a dataset
        // that already holds rows.
        new QAbstractItemModelTester(FModelo, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     FModelo);
        FModelo->SetDataSet(FDs);
    }
    void cleanup()
    {
        // After dataSetDestruido FDs is already null, and deleting a null pointer does nothing.
        delete FModelo;
        delete FDs;
    }

    void leLinhasNaOrdemEFiltro();
    void registroSendoInseridoApareceNoLugar();
    void edicaoPeloModelo();
    void valorRecusadoPeloCampo();
    void caixaDeMarcacao();
    void apagarERecarregar();
    void mudancasPorUmClone();
    void dataSetDestruido();
    void mapaDeColunas();
    void posicoesNaOrdem();
};

void TstKVDataSetModel::leLinhasNaOrdemEFiltro()
{
    // One row per record and one column per field.
    QCOMPARE(FModelo->rowCount(), 3);
    QCOMPARE(FModelo->columnCount(), 4);
    // A display label, once set, replaces the field name in the header; a field without one keeps
    // its name, as column 1 shows.
    FDs->FieldByName(QStringLiteral("VALOR"))->SetDisplayLabel(QStringLiteral("Valor Frete"));
    QCOMPARE(FModelo->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Valor Frete"));
    QCOMPARE(FModelo->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOME"));
    // A float shows with a decimal comma and no trailing zeros (30.0 gives "30", 10.5 gives
    // "10,5"); a date shows as dd/MM/yyyy, and a null date as "".
    QCOMPARE(Coluna(*FModelo, 2), QStringList({"30", "10,5", "20"}));
    QCOMPARE(Coluna(*FModelo, 3), QStringList({"07/03/2024", "05/03/2024", ""}));
    // The edit role gives the raw typed value, not its text.
    QCOMPARE(FModelo->data(FModelo->index(1, 2), Qt::EditRole), QVariant(10.5));
    QCOMPARE(FModelo->data(FModelo->index(1, 2), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    // Reading does not move the cursor.
    FDs->SetRecNo(2);
    // Counts cursor moves while every row is read.
    QSignalSpy rolou(FDs, &TDataSet::PosicaoAlterada);
    Coluna(*FModelo, 1);
    QCOMPARE(rolou.count(), 0);
    // RecNo is 1-based and LinhaAtual 0-based, so record 2 is row 1.
    QCOMPARE(FModelo->LinhaAtual(), 1);

    FDs->SetIndexFieldNames(QStringLiteral("NOME"));
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Ana", "Bruno", "Carla"}));
    // The filter only takes effect with SetFiltered(true). It drops Ana (10.5), and the rest keep
    // the NOME order.
    FDs->SetFilter(QStringLiteral("VALOR > 15"));
    FDs->SetFiltered(true);
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Bruno", "Carla"}));
}

// Append shows a row at the end (Insert, before the current one); it is placed by the order
// when posted and disappears when cancelled.
void TstKVDataSetModel::registroSendoInseridoApareceNoLugar()
{
    // With the NOME index, the appended record is placed on Post: "Beto" lands between Ana and
    // Bruno, at row 1.
    FDs->SetIndexFieldNames(QStringLiteral("NOME"));
    QSignalSpy inseridas(FModelo, &QAbstractItemModel::rowsInserted);
    // The pending record shows as row 3, at the end, while the dataset is in dsInsert.
    FDs->Append();
    QCOMPARE(FModelo->rowCount(), 4);
    QCOMPARE(FModelo->LinhaAtual(), 3);
    // During an insert, setData only fills the pending record and does not post it.
    QVERIFY(FModelo->setData(FModelo->index(3, 1), QStringLiteral("Beto")));
    QCOMPARE(FModelo->data(FModelo->index(3, 1)).toString(), QStringLiteral("Beto"));
    QCOMPARE(FDs->State(), TDataSetState::dsInsert);
    FDs->Post();
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Ana", "Beto", "Bruno", "Carla"}));
    QCOMPARE(FModelo->LinhaAtual(), 1);

    // In NOME order record 3 is Bruno, so Insert opens a blank row 2 before him.
    FDs->SetRecNo(3);
    FDs->Insert();
    QCOMPARE(FModelo->rowCount(), 5);
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Ana", "Beto", "", "Bruno", "Carla"}));
    FDs->Cancel();
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Ana", "Beto", "Bruno", "Carla"}));
    // Only a lower bound is checked, so the exact signals that report the posted row's move are
    // not pinned.
    QVERIFY(inseridas.count() >= 3);
}

void TstKVDataSetModel::edicaoPeloModelo()
{
    // In VALOR order: Ana 10.5, Bruno 20, Carla 30.
    FDs->SetIndexFieldNames(QStringLiteral("VALOR"));
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Ana", "Bruno", "Carla"}));
    QSignalSpy mudou(FModelo, &QAbstractItemModel::dataChanged);
    // On a record in browse state, setData edits and posts in one step, so the dataset ends back
    // in dsBrowse.
    QVERIFY(FModelo->setData(FModelo->index(0, 1), QStringLiteral("Anita")));
    QCOMPARE(FDs->State(), TDataSetState::dsBrowse);
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Anita", "Bruno", "Carla"}));
    QVERIFY(mudou.count() >= 1);
    // A new key moves the row; the model follows.
    QVERIFY(FModelo->setData(FModelo->index(0, 2), QStringLiteral("25")));
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Bruno", "Anita", "Carla"}));
    QCOMPARE(FModelo->LinhaAtual(), 1);
    // A text too long for its field is cut to its width.
    QVERIFY(FModelo->setData(FModelo->index(2, 1), QStringLiteral("Carla Cristina de Souza")));
    QCOMPARE(FModelo->data(FModelo->index(2, 1)).toString(), QStringLiteral("Carla Cristina de So"));
    // A record already being edited only gets the value; the caller posts.
    FDs->SetRecNo(1);
    // Record 1 in VALOR order is Bruno, at row 0.
    FDs->Edit();
    QVERIFY(FModelo->setData(FModelo->index(0, 1), QStringLiteral("Bruna")));
    QCOMPARE(FDs->State(), TDataSetState::dsEdit);
    QCOMPARE(FModelo->data(FModelo->index(0, 1)).toString(), QStringLiteral("Bruna"));
    // Cancel drops the value that setData wrote but did not post.
    FDs->Cancel();
    QCOMPARE(FModelo->data(FModelo->index(0, 1)).toString(), QStringLiteral("Bruno"));

    // A read-only field clears ItemIsEditable, and setData on it returns false.
    FDs->FieldByName(QStringLiteral("NOME"))->SetReadOnly(true);
    QVERIFY(!(FModelo->flags(FModelo->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!FModelo->setData(FModelo->index(0, 1), QStringLiteral("x")));
    // The model's own read-only flag also covers fields that are not read-only.
    FModelo->SetSomenteLeitura(true);
    QVERIFY(!(FModelo->flags(FModelo->index(0, 2)) & Qt::ItemIsEditable));
}

void TstKVDataSetModel::valorRecusadoPeloCampo()
{
    // 31/02 is refused: setData returns false and keeps the field's message in UltimoErro, the
    // record does not stay in edit, and the old date remains.
    QVERIFY(!FModelo->setData(FModelo->index(1, 3), QStringLiteral("31/02/2024")));
    QVERIFY(FModelo->UltimoErro().contains(QStringLiteral("is not a valid date")));
    QCOMPARE(FDs->State(), TDataSetState::dsBrowse);
    QCOMPARE(FModelo->data(FModelo->index(1, 3)).toString(), QStringLiteral("05/03/2024"));
    // A successful setData clears the previous error text.
    QVERIFY(FModelo->setData(FModelo->index(1, 3), QStringLiteral("06/03/2024")));
    QCOMPARE(FModelo->data(FModelo->index(1, 3), Qt::EditRole), QVariant(QDate(2024, 3, 6)));
    QVERIFY(FModelo->UltimoErro().isEmpty());
}

void TstKVDataSetModel::caixaDeMarcacao()
{
    // Column 0 becomes a check box: "S" is checked and "N" unchecked.
    FModelo->DefineCaixaMarcacao(0, QStringLiteral("S"), QStringLiteral("N"));
    const QModelIndex ana = FModelo->index(1, 0);
    QVERIFY(FModelo->flags(ana) & Qt::ItemIsUserCheckable);
    QVERIFY(!(FModelo->flags(ana) & Qt::ItemIsEditable));
    QCOMPARE(FModelo->data(ana, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(FModelo->data(FModelo->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // A check-box column gives no display text.
    QVERIFY(!FModelo->data(ana, Qt::DisplayRole).isValid());
    // Each change of check state writes "S" or "N" into the field: Carla stays N, Ana becomes N
    // and Bruno becomes S.
    QVERIFY(FModelo->setData(ana, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(FModelo->setData(FModelo->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    // kvtest::Coluna reads the dataset's field directly, in record order, without going through
    // the model.
    QCOMPARE(kvtest::Coluna(*FDs, QStringLiteral("Sel")), QStringList({"N", "N", "S"}));
    // Text edits are refused on a check-box column.
    QVERIFY(!FModelo->setData(ana, QStringLiteral("S"), Qt::EditRole));
    // A value other than both counts as unchecked.
    FDs->SetRecNo(1);
    // Unsorted, record 1 is Carla, shown at row 0.
    FDs->Edit();
    FDs->FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("X"));
    FDs->Post();
    QCOMPARE(FModelo->data(FModelo->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void TstKVDataSetModel::apagarERecarregar()
{
    QSignalSpy resets(FModelo, &QAbstractItemModel::modelReset);
    QSignalSpy removidas(FModelo, &QAbstractItemModel::rowsRemoved);
    // Record 2 is Ana. Deleting her must emit a single rowsRemoved and no reset.
    FDs->SetRecNo(2);
    FDs->Delete();
    QCOMPARE(removidas.count(), 1);
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Carla", "Bruno"}));
    QCOMPARE(resets.count(), 0);
    // A batch with controls disabled: one reset at the end.
    FDs->DisableControls();
    // While controls are disabled, emptying and refilling the dataset emit no reset;
    // EnableControls then emits exactly one.
    FDs->EmptyDataSet();
    Preenche(*FDs, {{"N", "Um"}, {"N", "Dois"}});
    QCOMPARE(resets.count(), 0);
    FDs->EnableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Um", "Dois"}));
    // A closed dataset gives zero columns as well as zero rows; CreateDataSet brings back the four
    // columns with no rows.
    FDs->Close();
    QCOMPARE(FModelo->rowCount(), 0);
    QCOMPARE(FModelo->columnCount(), 0);
    FDs->CreateDataSet();
    QCOMPARE(FModelo->rowCount(), 0);
    QCOMPARE(FModelo->columnCount(), 4);
}

void TstKVDataSetModel::mudancasPorUmClone()
{
    // The clone shares FDs's records, so changes made through the clone reach the model without
    // any call on FDs.
    TKVClientDataSet clone;
    clone.CloneCursor(*FDs, true);
    // Dora is added at the end of the unsorted order, with her date left null.
    Preenche(clone, {{"N", "Dora", 1.0}});
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Carla", "Ana", "Bruno", "Dora"}));
    QVERIFY(clone.Locate(QStringLiteral("NOME"), QStringLiteral("Ana")));
    clone.Delete();
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Carla", "Bruno", "Dora"}));
    // First on the clone is Carla, after Ana's deletion.
    clone.First();
    clone.Edit();
    clone.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Carol"));
    clone.Post();
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"Carol", "Bruno", "Dora"}));
}

void TstKVDataSetModel::dataSetDestruido()
{
    // The model must notice the destruction by itself and report itself empty; index(0,0) on an
    // empty model is invalid, so data() gives an invalid value.
    delete FDs;
    FDs = nullptr;
    QCOMPARE(FModelo->rowCount(), 0);
    QCOMPARE(FModelo->columnCount(), 0);
    QVERIFY(!FModelo->data(FModelo->index(0, 0)).isValid());
}

// Columns in another order, one of them twice and one for a field the dataset lacks (empty,
// not editable); an edit of a field shows in every column that shows it.
void TstKVDataSetModel::mapaDeColunas()
{
    // Each entry is a field number: NOME twice, -1 for a field the dataset lacks, and VALOR.
    FModelo->DefineColunas({1, -1, 2, 1});
    QCOMPARE(FModelo->columnCount(), 4);
    QCOMPARE(Coluna(*FModelo, 0), QStringList({"Carla", "Ana", "Bruno"}));
    QCOMPARE(Coluna(*FModelo, 1), QStringList({"", "", ""}));
    QCOMPARE(FModelo->headerData(2, Qt::Horizontal).toString(), QStringLiteral("VALOR"));
    QCOMPARE(FModelo->headerData(1, Qt::Horizontal).toString(), QString());
    QVERIFY(!(FModelo->flags(FModelo->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!FModelo->setData(FModelo->index(0, 1), QStringLiteral("x")));
    // CampoDaColuna maps a column back to its field number, or to -1.
    QCOMPARE(FModelo->CampoDaColuna(3), 1);
    QCOMPARE(FModelo->CampoDaColuna(1), -1);

    // An unposted edit of NOME must emit dataChanged for both columns that show it, so exactly two
    // signals are expected.
    QSignalSpy mudou(FModelo, &QAbstractItemModel::dataChanged);
    FDs->First();
    FDs->Edit();
    FDs->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Carol"));
    QCOMPARE(FModelo->data(FModelo->index(0, 0)).toString(), QStringLiteral("Carol"));
    QCOMPARE(FModelo->data(FModelo->index(0, 3)).toString(), QStringLiteral("Carol"));
    QCOMPARE(mudou.count(), 2);
    FDs->Post();
    // setData moves the cursor to the edited record (row 1, Ana), so the FieldByName on the next
    // line reads her VALOR.
    QVERIFY(FModelo->setData(FModelo->index(1, 2), 7.5));
    QCOMPARE(FDs->FieldByName(QStringLiteral("VALOR"))->AsFloat(), 7.5);

    // LimpaColunas restores one column per field, so column 0 is Sel again.
    FModelo->LimpaColunas();
    QCOMPARE(FModelo->columnCount(), 4);
    QCOMPARE(Coluna(*FModelo, 0), QStringList({"N", "S", "N"}));
}

// The position of each record's value in a sorted clone: equal values share the first one's;
// a record the clone filters out still finds its value there.
void TstKVDataSetModel::posicoesNaOrdem()
{
    // Adds Ana at 20 and Eva at 99, for five records.
    Preenche(*FDs, {{"S", "Ana", 20.0}, {"N", "Eva", 99.0}});
    TKVClientDataSet ordenado;
    ordenado.CloneCursor(*FDs, true);
    ordenado.SetIndexFieldNames(QStringLiteral("VALOR"));
    // VALOR of the rows: 30, 10.5, 20, 20, 99 -> sorted 10.5, 20, 20, 30, 99.
    QCOMPARE(TKVMemDataSet::PosicoesNaOrdem(*FDs, ordenado, QStringLiteral("VALOR")),
             std::vector<int32_t>({4, 1, 2, 2, 5}));
    // The field name is matched without regard to letter case.
    QCOMPARE(TKVMemDataSet::PosicoesNaOrdem(*FDs, ordenado, QStringLiteral("valor")).size(), size_t(5));
    // The clone now drops Eva (99), leaving 10.5, 20, 20, 30. FDs hides Carla, so the result holds
    // Ana 1, Bruno 2, the second Ana 2 and Eva 0.
    ordenado.SetFilter(QStringLiteral("VALOR < 50"));
    ordenado.SetFiltered(true);
    FDs->SetFilter(QStringLiteral("NOME <> 'Carla'"));
    FDs->SetFiltered(true);
    QCOMPARE(TKVMemDataSet::PosicoesNaOrdem(*FDs, ordenado, QStringLiteral("VALOR")),
             std::vector<int32_t>({1, 2, 2, 0}));
    // A field that does not exist gives an empty result.
    QVERIFY(TKVMemDataSet::PosicoesNaOrdem(*FDs, ordenado, QStringLiteral("XYZ")).empty());
    TKVClientDataSet outro;
    Fixture(outro);
    // outro is built on its own by Fixture and is not a clone of FDs, and the result is empty.
    QVERIFY(TKVMemDataSet::PosicoesNaOrdem(*FDs, outro, QStringLiteral("VALOR")).empty());
}

// The model and the tests need no GUI application.
QTEST_GUILESS_MAIN(TstKVDataSetModel)
#include "tst_kvdatasetmodel.moc"
