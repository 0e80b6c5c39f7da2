// The data grid with real mouse and key events: check boxes, mark-all, sorting by title clicks,
// the context menu, hiding and showing columns, the colour scale, the row highlight, zebra rows,
// the in-place date and memo editors and the storage of the column layout.

#include "kvdatasetmodel.h"
#include "kvdateedit.h"
#include "kvdbgrid.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using kvtest::BancoTeste;

namespace
{

// One fixture record: the text for the check-box column, a name, a value and a date, where an
// invalid QDate stands for a null date.
struct Linha {
    const char *sel;
    const char *nome;
    double valor;
    QDate data;
};

// The rows are picked so each test has a case: one SEL value "X" that is neither "S" nor "N", one
// row with no date, a leap day, and VALOR values 10 to 50 that are all distinct, so colour ranks
// and sort orders come out unambiguous.
const Linha LinhasPadrao[] = {
    {"N", "CARLOS", 30, QDate(2024, 3, 1)},  {"S", "ANA", 50, QDate(2024, 1, 5)},
    {"N", "BRUNO", 10, QDate(2023, 12, 31)}, {"X", "DANIEL", 40, QDate()},
    {"N", "ELISA", 20, QDate(2024, 2, 29)},
};

// Builds the five fields, appends every fixture row and posts it, then moves to the first record
// so each test starts at RecNo 1. It works for any dataset type with FieldDefs, CreateDataSet and
// the field setters; the tests use it with both TKVClientDataSet and TKVMemTable.
template <typename T> std::unique_ptr<T> NovoDataSet()
{
    auto ds = std::make_unique<T>();
    ds->FieldDefs.Add(QStringLiteral("SEL"), TFieldType::ftString, 1);
    ds->FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
    ds->FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds->FieldDefs.Add(QStringLiteral("DATA"), TFieldType::ftDate);
    ds->FieldDefs.Add(QStringLiteral("OBS"), TFieldType::ftMemo);
    ds->CreateDataSet();
    for (const Linha &l : LinhasPadrao) {
        ds->Append();
        ds->FieldByName(QStringLiteral("SEL"))->SetAsString(QString::fromLatin1(l.sel));
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromLatin1(l.nome));
        ds->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(l.valor);
        // Skipping the setter leaves DATA null for the row whose date is invalid, which the
        // date-editor tests rely on.
        if (l.data.isValid()) ds->FieldByName(QStringLiteral("DATA"))->SetValue(l.data);
        ds->FieldByName(QStringLiteral("OBS"))
            ->SetAsString(QStringLiteral("obs de ") + QString::fromLatin1(l.nome));
        ds->Post();
    }
    ds->First();
    return ds;
}

// Returns the display text of one field for every record, position 0 to RecordCount-1, so the list
// follows whatever index order is active; the sort tests compare it right after a title click.
QStringList Valores(TDataSet *ds, const QString &campo)
{
    QStringList r;
    const int i = ds->FieldByName(campo)->Index();
    for (int p = 0; p < ds->RecordCount(); ++p)
        r << ds->TextoRegistro(p, i);
    return r;
}

// A window holding a grid, shown, so that focus and painting are real.
struct Tela {
    // The top-level window; the layout makes it the parent of the grid, so the grid goes when it
    // does.
    QWidget janela;
    // Raw pointer into the window's children; a test that deletes the grid must set this to null
    // itself.
    TKVDBGrid *grid;
    Tela()
    {
        janela.resize(760, 320);
        auto *l = new QVBoxLayout(&janela);
        grid = new TKVDBGrid(&janela);
        grid->setObjectName(QStringLiteral("KVDBGrid1"));
        l->addWidget(grid);
    }
    // Must be called after the grid is set up and before any key or mouse event, because those
    // events go to the focused, exposed widget; the QTRY waits until focus has really arrived.
    void Mostra()
    {
        janela.show();
        QApplication::setActiveWindow(&janela);
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
    }
    // Title clicks go to the header's viewport, not the grid, because that is the widget that
    // receives the header's mouse events.
    QWidget *Titulos() { return grid->horizontalHeader()->viewport(); }
    // Centre of a header section in viewport coordinates: sectionViewportPosition already
    // subtracts any horizontal scroll, so the point stays right after columns move.
    QPoint Titulo(int coluna)
    {
        auto *h = grid->horizontalHeader();
        return {h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2};
    }
    // Centre of a cell in viewport coordinates, taken from the view's own geometry, so hidden
    // titles or resized columns are followed automatically.
    QPoint Celula(int linha, int coluna)
    {
        return grid->visualRect(grid->model()->index(linha, coluna)).center();
    }
    void CliqueTitulo(int coluna, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(Titulos(), Qt::LeftButton, mods, Titulo(coluna));
    }
    void CliqueCelula(int linha, int coluna, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(grid->viewport(), b, {}, Celula(linha, coluna));
    }
    // Right click on a cell (or the title row), the menu it built closed again.
    QMenu *Menu(QWidget *onde, QPoint pos)
    {
        QTest::mouseClick(onde, Qt::RightButton, {}, pos);
        QMenu *m = grid->_PopupMenuGrid();
        if (m) m->hide();
        return m;
    }
    // Current visual position of the column bound to the field, which changes when columns are
    // hidden, shown or dragged.
    int Coluna(const QString &campo) { return grid->GetColumn(campo)->Index(); }
};

// Separators become "-" so a comparison also checks where they sit.
QStringList Entradas(QMenu *m)
{
    QStringList r;
    for (QAction *a : m->actions())
        r << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return r;
}

// First action whose text matches exactly; nullptr when none does.
QAction *Entrada(QMenu *m, const QString &texto)
{
    for (QAction *a : m->actions())
        if (a->text() == texto) return a;
    return nullptr;
}

// Returns the Fields and DescFields of the active index, or two empty strings when the active name
// has no definition. There are two overloads because the client dataset keeps its definitions in
// IndexDefs and the memory table in Indexes.
std::pair<QString, QString> Indice(TKVClientDataSet *ds)
{
    const TIndexDef *d = ds->IndexDefs().Find(ds->IndexName());
    return d ? std::pair{d->Fields, d->DescFields} : std::pair{QString(), QString()};
}

std::pair<QString, QString> Indice(TKVMemTable *ds)
{
    const TIndexDef *d = ds->Indexes().Find(ds->IndexName());
    return d ? std::pair{d->Fields, d->DescFields} : std::pair{QString(), QString()};
}

} // namespace

// FErros collects every message the grid would show, so a test can assert an error appeared
// exactly once or never.
class TstKVDBGrid : public QObject
{
    Q_OBJECT
    QStringList FErros;

private slots:
    // Qt Test calls this before each test function: errors are routed into FErros instead of a
    // dialog, and the ERP user is reset to empty, so no layout is stored unless a test sets a
    // user.
    void init()
    {
        FErros.clear();
        TKVDBGrid::MostraErro = [this](QWidget *, const QString &m) { FErros << m; };
        TKVDBGrid::UsuarioERP = [] { return QString(); };
    }

    // Expected rule, as the rows show: underscores become spaces, each word keeps an upper-case
    // first letter and lower-case rest, leading and trailing underscores vanish, doubled ones
    // leave two spaces, and text that already has a space is left as it is.
    void ajustaTitulo_data()
    {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("uma palavra") << "NOME"
                                     << "Nome";
        QTest::newRow("duas palavras") << "NOME_CLIENTE"
                                       << "Nome Cliente";
        QTest::newRow("com acento") << "Código"
                                    << "Código";
        QTest::newRow("sublinhado inicial") << "_ID"
                                            << "Id";
        QTest::newRow("sublinhado final") << "VAL_FRETE_"
                                          << "Val Frete";
        QTest::newRow("sublinhado duplo") << "A__B"
                                          << "A  B";
        QTest::newRow("com espaco fica") << "NOME cliente"
                                         << "NOME cliente";
        QTest::newRow("um espaco") << " "
                                   << " ";
        QTest::newRow("vazio") << ""
                               << "";
    }
    // The second comparison checks that the conversion is idempotent: an already converted caption
    // such as "Nome Cliente" comes back unchanged.
    void ajustaTitulo()
    {
        QFETCH(QString, titulo);
        QFETCH(QString, esperado);
        QCOMPARE(TKVDBGrid::AjustaTitulo(titulo), esperado);
        QCOMPARE(TKVDBGrid::AjustaTitulo(TKVDBGrid::AjustaTitulo(titulo)), esperado);
    }

    // The flag is set before the dataset so the automatic columns get their captions from the
    // field names through the same rule: "NOME" gives "Nome", "SEL" gives "Sel".
    void tituloAutomatico()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetTituloAutomatico(true);
        t.grid->SetDataSet(ds.get());
        QCOMPARE(t.grid->Column(1)->TitleCaption(), QStringLiteral("Nome"));
        QCOMPARE(t.grid->Column(0)->TitleCaption(), QStringLiteral("Sel"));
    }

    // The text is 200 capital M characters, far wider than 100 pixels, so it must be cut; the cut
    // result, ellipsis included, must fit within the width.
    void cortaTexto()
    {
        const QFontMetrics fm(QApplication::font());
        const QString longo = QString(200, QLatin1Char('M'));
        const QString cortado = TKVDBGrid::CortaTexto(fm, longo, 100);
        QVERIFY(cortado.endsWith(QStringLiteral("...")));
        QVERIFY(fm.horizontalAdvance(cortado) <= 100);
        QCOMPARE(TKVDBGrid::CortaTexto(fm, QStringLiteral("curto"), 100), QStringLiteral("curto"));
        // 20 pixels or less: drawn as it is (clipped); 21 pixels: ends at the ellipsis at worst.
        QCOMPARE(TKVDBGrid::CortaTexto(fm, longo, 20), longo);
        // At 21 pixels the result may be just a few characters plus the ellipsis: at most five
        // characters in all.
        const QString estreito = TKVDBGrid::CortaTexto(fm, longo, 21);
        QVERIFY(estreito.endsWith(QStringLiteral("...")));
        QVERIFY(estreito.size() <= 5);
    }

    // Columns follow the fields; one bound to a missing field stays empty and does nothing.
    void colunas()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        QAbstractItemModelTester tester(t.grid->model());
        QCOMPARE(t.grid->ColumnCount(), 5);
        QCOMPARE(t.grid->GetColumn(QStringLiteral("nome"))->Index(), 1);
        QVERIFY(!t.grid->GetColumn(QStringLiteral("XYZ")));

        t.grid->AddColumn(QStringLiteral("NOME"));
        // A column bound to a field the dataset lacks still exists and takes a model column; it
        // shows an empty string and has no field.
        TKVColumn *ausente = t.grid->AddColumn(QStringLiteral("NAO_EXISTE"));
        t.grid->AddColumn(QStringLiteral("VALOR"));
        QCOMPARE(t.grid->ColumnCount(), 3);
        QCOMPARE(t.grid->model()->columnCount(), 3);
        QCOMPARE(t.grid->model()->index(0, 0).data().toString(), QStringLiteral("CARLOS"));
        QCOMPARE(t.grid->model()->index(0, 1).data().toString(), QString());
        // The float 30 is shown as "30", without decimals.
        QCOMPARE(t.grid->model()->index(0, 2).data().toString(), QStringLiteral("30"));
        QVERIFY(!ausente->Field());
        t.Mostra();
        // A click, a digit and F2 on the column with no field, then a forced paint through grab:
        // the dataset must stay in browse state and no error may be recorded.
        t.CliqueCelula(0, 1);
        QTest::keyClick(t.grid, Qt::Key_5);
        QTest::keyClick(t.grid, Qt::Key_F2);
        t.grid->grab();
        QCOMPARE(ds->State(), TDataSetState::dsBrowse);
        QVERIFY(FErros.isEmpty());

        // Another dataset with the fields in another order: the columns find their fields again.
        auto outro = std::make_unique<TKVClientDataSet>();
        outro->FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
        outro->FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
        outro->CreateDataSet();
        outro->Append();
        outro->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("OUTRO"));
        outro->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(7);
        outro->Post();
        // Same grid, second dataset: VALOR comes first in the field list here, yet the columns
        // still show NOME in column 0 and VALOR in column 2, so binding is by field name, not by
        // position.
        t.grid->SetDataSet(outro.get());
        QCOMPARE(t.grid->model()->index(0, 0).data().toString(), QStringLiteral("OUTRO"));
        QCOMPARE(t.grid->model()->index(0, 2).data().toString(), QStringLiteral("7"));
        ds->Close();
        outro->Close();
        // With both datasets closed the model reports zero rows.
        QCOMPARE(t.grid->model()->rowCount(), 0);
    }

    // Check-box cells: exact text means checked; click and space toggle; row selection and
    // read-only columns never toggle.
    void caixaDeMarcacao()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        TKVColumn *sel = t.grid->Column(0);
        sel->SetCheckBox(true);
        sel->SetValueChecked(QStringLiteral("S"));
        sel->SetValueUnChecked(QStringLiteral("N"));
        t.Mostra();

        // Each click toggles and posts immediately; the state check below shows no edit is left
        // open.
        t.CliqueCelula(0, 0);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), QStringList({"S", "S", "N", "X", "N"}));
        t.CliqueCelula(0, 0);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL"))[0], QStringLiteral("N"));
        t.CliqueCelula(3, 0); // "X" is neither value: a click writes the checked one
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL"))[3], QStringLiteral("S"));
        QCOMPARE(ds->State(), TDataSetState::dsBrowse);

        QTest::keyClick(t.grid, Qt::Key_Space);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL"))[3], QStringLiteral("N"));
        // While a key is down on the column, editing is off; the key up gives it back.
        QTest::keyPress(t.grid, Qt::Key_Space);
        QVERIFY(!(t.grid->Options() & dgEditing));
        QTest::keyRelease(t.grid, Qt::Key_Space);
        QVERIFY(t.grid->Options() & dgEditing);
        QVERIFY(!t.grid->oOpcoesSalvas());
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL"))[3], QStringLiteral("S"));

        // On a read-only column neither the click nor the space changes row 1, which stays "S".
        sel->SetReadOnly(true);
        t.CliqueCelula(1, 0);
        QTest::keyClick(t.grid, Qt::Key_Space);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL"))[1], QStringLiteral("S"));
        sel->SetReadOnly(false);

        // With whole-row selection, a cell click, a space and a click on the check column's title
        // must all leave every value as it was.
        t.grid->SetOptions(t.grid->Options() | dgRowSelect);
        const QStringList antes = Valores(ds.get(), QStringLiteral("SEL"));
        t.CliqueCelula(2, 0);
        QTest::keyClick(t.grid, Qt::Key_Space);
        t.CliqueTitulo(0);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), antes);
        QVERIFY(FErros.isEmpty());
    }

    // Column 0 is a check box with sorting on; the title click must mark all instead of sorting.
    // The callbacks record their order and check that the dataset's controls are disabled during
    // the pass.
    void marcaTodos()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        TKVColumn *sel = t.grid->Column(0);
        sel->SetCheckBox(true);
        sel->SetValueChecked(QStringLiteral("S"));
        sel->SetValueUnChecked(QStringLiteral("N"));
        QStringList eventos;
        t.grid->BeforeCheckAllClick = [&](TKVDBGrid *g) {
            eventos << QStringLiteral("antes");
            QCOMPARE(g, t.grid);
            QVERIFY(ds->ControlsDisabled());
        };
        t.grid->AfterCheckAllClick = [&](TKVDBGrid *) { eventos << QStringLiteral("depois"); };
        t.Mostra();
        // Clicking row 2 puts the cursor on record 3; the pass must return it there.
        t.CliqueCelula(2, 1);
        QCOMPARE(ds->RecNo(), 3);

        // All five become "S", including the "X" row; the cursor, the controls and the unsorted
        // order are restored, and CheckTodos remembers that everything is marked.
        t.CliqueTitulo(0);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), QStringList(5, QStringLiteral("S")));
        QCOMPARE(eventos, QStringList({"antes", "depois"}));
        QVERIFY(sel->CheckTodos());
        QCOMPARE(ds->RecNo(), 3);
        QVERIFY(!ds->ControlsDisabled());
        QVERIFY(ds->IndexName().isEmpty()); // marking does not sort
        t.CliqueTitulo(0);
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), QStringList(5, QStringLiteral("N")));
        QVERIFY(!sel->CheckTodos());

        // A record that refuses the value stops the pass with its message.
        ds->BeforePost = [](TDataSet *d) {
            if (d->FieldByName(QStringLiteral("NOME"))->AsString() == QStringLiteral("BRUNO"))
                throw EDatabaseError(QStringLiteral("registro bloqueado"));
        };
        t.CliqueTitulo(0);
        QCOMPARE(FErros, QStringList({"registro bloqueado"}));
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), QStringList({"S", "S", "N", "N", "N"}));
        QVERIFY(!ds->ControlsDisabled());
        QCOMPARE(ds->RecNo(), 3);
        // Errors of the kinds the pass steps over do not stop it.
        ds->BeforePost = [](TDataSet *d) {
            if (d->FieldByName(QStringLiteral("NOME"))->AsString() == QStringLiteral("BRUNO"))
                throw EDatabaseError(QStringLiteral("Operation aborted"));
        };
        FErros.clear();
        t.CliqueTitulo(0);
        QVERIFY(FErros.isEmpty());
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), QStringList({"N", "N", "N", "N", "N"}));
        ds->BeforePost = nullptr;

        // An error of the title click as a whole: typecast and access violation are passed
        // over, anything else is shown; the controls come back either way.
        for (const QString &erro : {QStringLiteral("Invalid typecast"), QStringLiteral("falha qualquer")}) {
            FErros.clear();
            t.grid->BeforeCheckAllClick = [erro](TKVDBGrid *) { throw Exception(erro); };
            t.CliqueTitulo(0);
            QCOMPARE(FErros, erro == QStringLiteral("falha qualquer") ? QStringList{erro} : QStringList{});
            QVERIFY(!ds->ControlsDisabled());
            QCOMPARE(ds->RecNo(), 3);
        }
        t.grid->BeforeCheckAllClick = nullptr;

        // CheckAll off: the title sorts like any other.
        sel->SetCheckAll(false);
        t.CliqueTitulo(0);
        QCOMPARE(Indice(ds.get()).first, QStringLiteral("SEL;"));
    }

    // A pending edit that BeforePost refuses: mark-all cannot even start. The error is shown once,
    // the cursor, the controls and the record come back, the user's edit stays, nothing ends.
    void marcaTodosComPostRecusado()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        TKVColumn *sel = t.grid->Column(0);
        sel->SetCheckBox(true);
        sel->SetValueChecked(QStringLiteral("S"));
        sel->SetValueUnChecked(QStringLiteral("N"));
        t.Mostra();
        t.CliqueCelula(2, 1);
        QCOMPARE(ds->RecNo(), 3);
        ds->Edit();
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("BRUNA"));
        ds->BeforePost = [](TDataSet *) { throw EDatabaseError(QStringLiteral("registro bloqueado")); };
        t.CliqueTitulo(0);
        QCOMPARE(FErros, QStringList({"registro bloqueado"}));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!ds->ControlsDisabled());
        QCOMPARE(ds->RecNo(), 3);
        QCOMPARE(ds->State(), TDataSetState::dsEdit);
        QCOMPARE(ds->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("BRUNA"));
        ds->BeforePost = nullptr;
        // Once the post is allowed, the SEL values are still the fixture's N,S,N,X,N, which proves
        // no record was marked.
        ds->Post();
        QCOMPARE(Valores(ds.get(), QStringLiteral("SEL")), QStringList({"N", "S", "N", "X", "N"}));
    }

    // Three clicks on one title: ascending, descending, ascending.
    void ordenaPorTitulo()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        t.Mostra();
        const int nome = t.Coluna(QStringLiteral("NOME"));
        t.CliqueTitulo(nome);
        QCOMPARE(Indice(ds.get()), std::pair(QStringLiteral("NOME;"), QString()));
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")),
                 QStringList({"ANA", "BRUNO", "CARLOS", "DANIEL", "ELISA"}));
        // After sorting the cursor is on the first record of the new order.
        QCOMPARE(ds->RecNo(), 1);
        QVERIFY(ds->IndexName().startsWith(QStringLiteral("INDICE")));
        t.CliqueTitulo(nome);
        QCOMPARE(Indice(ds.get()), std::pair(QStringLiteral("NOME;"), QStringLiteral("NOME;")));
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")).first(), QStringLiteral("ELISA"));
        t.CliqueTitulo(nome);
        QCOMPARE(Indice(ds.get()), std::pair(QStringLiteral("NOME;"), QString()));
        // Three clicks leave one index definition, so each click replaces its definition instead
        // of piling up new ones.
        QCOMPARE(ds->IndexDefs().Count(), 1);

        // The grid's columns and widths survive the new order.
        QCOMPARE(t.grid->ColumnCount(), 5);
        QCOMPARE(t.grid->model()->index(0, nome).data().toString(), QStringLiteral("ANA"));

        // Clearing the sort removes the index and its definitions; the first record is again the
        // one first appended.
        t.grid->LimparOrdenacao();
        QVERIFY(ds->IndexName().isEmpty());
        QCOMPARE(ds->IndexDefs().Count(), 0);
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")).first(), QStringLiteral("CARLOS"));

        // Memo columns do not sort; a grid without Ordenacao neither.
        t.CliqueTitulo(t.Coluna(QStringLiteral("OBS")));
        QVERIFY(ds->IndexName().isEmpty());
        t.grid->SetOrdenacao(false);
        t.CliqueTitulo(nome);
        QVERIFY(ds->IndexName().isEmpty());
    }

    // Runs the Ctrl test once per dataset kind, because the two keep their index definitions in
    // different places.
    void ordenaComCtrl_data()
    {
        QTest::addColumn<bool>("memTable");
        QTest::newRow("client dataset") << false;
        QTest::newRow("memory table") << true;
    }
    // Click on A, Ctrl+click on B three times: B joins ascending, flips, flips back; A stays.
    void ordenaComCtrl()
    {
        QFETCH(bool, memTable);
        Tela t;
        std::unique_ptr<TKVMemDataSet> ds;
        if (memTable)
            ds = NovoDataSet<TKVMemTable>();
        else
            ds = NovoDataSet<TKVClientDataSet>();
        // Reads the active index through the overload that matches the dataset kind chosen by the
        // data row.
        const auto indice = [&] {
            return memTable ? Indice(static_cast<TKVMemTable *>(ds.get()))
                            : Indice(static_cast<TKVClientDataSet *>(ds.get()));
        };
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        t.Mostra();
        const int a = t.Coluna(QStringLiteral("SEL")), b = t.Coluna(QStringLiteral("VALOR"));
        t.CliqueTitulo(a);
        t.CliqueTitulo(b, Qt::ControlModifier);
        // Trace for SEL then VALOR ascending: the "N" rows come first ordered by value 10, 20, 30,
        // then "S" (50), then "X" (40).
        QCOMPARE(indice(), std::pair(QStringLiteral("SEL;VALOR;"), QString()));
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")),
                 QStringList({"BRUNO", "ELISA", "CARLOS", "ANA", "DANIEL"}));
        t.CliqueTitulo(b, Qt::ControlModifier);
        // With VALOR descending inside SEL, the "N" rows turn to 30, 20, 10; the "S" and "X" rows
        // keep their places.
        QCOMPARE(indice(), std::pair(QStringLiteral("SEL;VALOR;"), QStringLiteral("VALOR;")));
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")),
                 QStringList({"CARLOS", "ELISA", "BRUNO", "ANA", "DANIEL"}));
        if (!memTable) {
            auto *cds = static_cast<TKVClientDataSet *>(ds.get());
            // For the client dataset, an index with a descending field also carries the
            // ixDescending option.
            QCOMPARE(cds->IndexDefs().Find(cds->IndexName())->Options, int(ixDescending));
        }
        t.CliqueTitulo(b, Qt::ControlModifier);
        QCOMPARE(indice(), std::pair(QStringLiteral("SEL;VALOR;"), QString()));

        // Ctrl+click on A when A is the first descending field: only that entry goes.
        t.CliqueTitulo(a, Qt::ControlModifier);
        t.CliqueTitulo(b, Qt::ControlModifier);
        QCOMPARE(indice(), std::pair(QStringLiteral("SEL;VALOR;"), QStringLiteral("SEL;VALOR;")));
        t.CliqueTitulo(a, Qt::ControlModifier);
        QCOMPARE(indice(), std::pair(QStringLiteral("SEL;VALOR;"), QStringLiteral("VALOR;")));
        // SEL ascending again, VALOR descending.
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")),
                 QStringList({"CARLOS", "ELISA", "BRUNO", "ANA", "DANIEL"}));
        // The memory table keeps its index active, and its options stay 0 even with a descending
        // field.
        if (memTable) {
            auto *fmt = static_cast<TKVMemTable *>(ds.get());
            QVERIFY(fmt->IndexesActive());
            QCOMPARE(fmt->Indexes().Find(fmt->IndexName())->Options, 0);
        }
        // A plain click starts over with that field alone.
        t.CliqueTitulo(b);
        QCOMPARE(indice(), std::pair(QStringLiteral("VALOR;"), QString()));
    }

    // The mouse-up that ends a column drag does not sort; the column moves; a mouse-up whose
    // mouse-down was elsewhere clicks nothing.
    void arrasteDeColuna()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        t.Mostra();
        TKVColumn *nome = t.grid->GetColumn(QStringLiteral("NOME"));
        // The drag runs from the centre of section 1 to just past the centre of section 3, so the
        // section lands at index 3.
        const QPoint de = t.Titulo(1), para = t.Titulo(3) + QPoint(10, 0);
        QTest::mousePress(t.Titulos(), Qt::LeftButton, {}, de);
        // Moves are sent in 10-pixel steps, each carrying the held left button, so the header sees
        // one continuous drag.
        for (int x = de.x(); x <= para.x(); x += 10) {
            QMouseEvent mover(QEvent::MouseMove, QPointF(x, de.y()),
                              t.Titulos()->mapToGlobal(QPointF(x, de.y())), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(t.Titulos(), &mover);
        }
        QTest::mouseRelease(t.Titulos(), Qt::LeftButton, {}, para);
        // The column object follows the drag, no sort is created, and row 0 at position 3 now
        // shows the moved column's name.
        QTRY_COMPARE(nome->Index(), 3);
        QVERIFY(ds->IndexName().isEmpty());
        QCOMPARE(t.grid->model()->index(0, 3).data().toString(), QStringLiteral("CARLOS"));

        // A release with no press before it must be ignored; the following real click on position
        // 3 sorts by NOME, the column now there.
        QTest::mouseRelease(t.Titulos(), Qt::LeftButton, {}, t.Titulo(3));
        QVERIFY(ds->IndexName().isEmpty());
        t.CliqueTitulo(3);
        QCOMPARE(Indice(ds.get()).first, QStringLiteral("NOME;"));
    }

    void menuDeContexto()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        t.Mostra();
        // Right click on cell (1, 2) with sorting on but no sort active.
        QMenu *m = t.Menu(t.grid->viewport(), t.Celula(1, 2));
        QVERIFY(m);
        QCOMPARE(Entradas(m), QStringList({"Limpar ordenação", "Escala de cor", "Ocultar coluna",
                                           "Exibir coluna", "-", "Imprimir", "Exportar para", "Importar"}));
        // Every grid entry carries the Tag 71501, and the menu itself Tag 1, which marks it as
        // built by the grid.
        for (QAction *a : m->actions())
            QCOMPARE(a->property("Tag").toInt(), 71501);
        QCOMPARE(m->property("Tag").toInt(), 1);
        // With no sort "Limpar ordenação" is disabled, and with no hidden column "Exibir coluna"
        // is disabled; the clicked column becomes iColumnIndex, and the built menu becomes the
        // grid's PopupMenu.
        QVERIFY(!Entrada(m, QStringLiteral("Limpar ordenação"))->isEnabled());
        QVERIFY(Entrada(m, QStringLiteral("Ocultar coluna"))->isEnabled());
        QVERIFY(!Entrada(m, QStringLiteral("Exibir coluna"))->isEnabled());
        QCOMPARE(t.grid->iColumnIndex(), 2);
        QCOMPARE(t.grid->PopupMenu(), m);

        // Rebuilt on every right click: no entry twice; sorted, "Limpar ordenação" is enabled.
        // The menu is the grid's PopupMenu now, so its entries follow a separator (a leading
        // separator is not shown).
        t.CliqueTitulo(1);
        // Built again from the title row after a sort: it now starts with a separator, and a
        // second build still has nine entries, so nothing is added twice.
        m = t.Menu(t.Titulos(), t.Titulo(3));
        QCOMPARE(Entradas(m), QStringList({"-", "Limpar ordenação", "Escala de cor", "Ocultar coluna",
                                           "Exibir coluna", "-", "Imprimir", "Exportar para", "Importar"}));
        m = t.Menu(t.Titulos(), t.Titulo(3));
        QCOMPARE(Entradas(m).size(), 9);
        QVERIFY(Entrada(m, QStringLiteral("Limpar ordenação"))->isEnabled());
        QCOMPARE(t.grid->iColumnIndex(), 3);
        // Triggering the entry clears the sort, as the empty index name shows.
        Entrada(m, QStringLiteral("Limpar ordenação"))->trigger();
        QVERIFY(ds->IndexName().isEmpty());

        // On the indicator: no column, "Ocultar coluna" off, the last column index kept.
        m = t.Menu(t.grid->verticalHeader()->viewport(), QPoint(5, 5));
        QVERIFY(!Entrada(m, QStringLiteral("Ocultar coluna"))->isEnabled());
        QCOMPARE(t.grid->iColumnIndex(), 3);

        // A menu of the form keeps its items; the grid's come after a separator.
        QMenu proprio;
        proprio.addAction(QStringLiteral("Consultar"));
        // With a menu of its own set, the grid appends its entries after the menu's item and a
        // separator; a second build still has ten entries, and the menu's Tag stays 0 because the
        // grid did not create it.
        t.grid->SetPopupMenu(&proprio);
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        QCOMPARE(m, &proprio);
        QCOMPARE(Entradas(m),
                 QStringList({"Consultar", "-", "Limpar ordenação", "Escala de cor", "Ocultar coluna",
                              "Exibir coluna", "-", "Imprimir", "Exportar para", "Importar"}));
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        QCOMPARE(Entradas(m).size(), 10);
        QCOMPARE(proprio.property("Tag").toInt(), 0);
    }

    // A right click shows the menu from a title, from the indicator and from a cell. The click goes
    // through the window as the system's does: the press, then the context-menu event.
    void menuAparece_data()
    {
        QTest::addColumn<QString>("onde");
        QTest::addColumn<bool>("ocultar"); // "Ocultar coluna" enabled
        QTest::newRow("título") << "titulo" << true;
        QTest::newRow("indicador") << "indicador" << false;
        QTest::newRow("célula") << "celula" << true;
    }
    void menuAparece()
    {
        QFETCH(QString, onde);
        QFETCH(bool, ocultar);
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.Mostra();
        QWidget *alvo = t.grid->viewport();
        QPoint ponto = t.Celula(1, 2);
        if (onde == QLatin1String("titulo")) {
            alvo = t.Titulos();
            ponto = t.Titulo(2);
        } else if (onde == QLatin1String("indicador")) {
            alvo = t.grid->verticalHeader()->viewport();
            ponto = QPoint(5, t.Celula(1, 2).y());
        }
        // The press is sent to the window at the mapped point, so the platform routing finds the
        // target widget and the context-menu event follows the press.
        const QPoint naJanela = alvo->mapTo(&t.janela, ponto);
        QTest::mousePress(t.janela.windowHandle(), Qt::RightButton, {}, naJanela);
        QMenu *m = t.grid->_PopupMenuGrid();
        QVERIFY(m);
        // QTRY is needed because the menu may appear only after the event loop runs.
        QTRY_VERIFY(m->isVisible());
        QCOMPARE(Entrada(m, QStringLiteral("Ocultar coluna"))->isEnabled(), ocultar);
        if (ocultar) QCOMPARE(t.grid->iColumnIndex(), 2);
        // The menu is closed before the release so the release does not land on a menu item.
        m->close();
        QTest::mouseRelease(t.janela.windowHandle(), Qt::RightButton, {}, naJanela);
        QTRY_VERIFY(!m->isVisible());
    }

    void ocultaEExibe()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.Mostra();
        // Lists the columns in their current order, lower-casing hidden ones, so one comparison
        // shows both order and visibility.
        const auto ordem = [&] {
            QStringList r;
            for (TKVColumn *c : t.grid->Columns())
                r << (c->Visible() ? c->FieldName() : c->FieldName().toLower());
            return r;
        };
        QMenu *m = t.Menu(t.grid->viewport(), t.Celula(0, 1));
        // Hiding NOME moves it to the last position and hides it; the view reports column 4 as
        // hidden.
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QCOMPARE(ordem(), QStringList({"SEL", "VALOR", "DATA", "OBS", "nome"}));
        QVERIFY(t.grid->isColumnHidden(4));

        // One hidden column: its item, no "Todas".
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        QMenu *sub = Entrada(m, QStringLiteral("Exibir coluna"))->menu();
        QVERIFY(Entrada(m, QStringLiteral("Exibir coluna"))->isEnabled());
        QCOMPARE(Entradas(sub), QStringList({"NOME"}));
        // With one hidden column the submenu has only its item, whose Tag is the hidden column's
        // index 4.
        QCOMPARE(sub->actions()[0]->property("Tag").toInt(), 4);
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QCOMPARE(ordem(), QStringList({"VALOR", "DATA", "OBS", "nome", "sel"}));

        // Two hidden: both, a separator and "Todas".
        m = t.Menu(t.grid->viewport(), t.Celula(0, 1));
        sub = Entrada(m, QStringLiteral("Exibir coluna"))->menu();
        // With two hidden the submenu adds a separator and "Todas", whose Tag is 70045.
        QCOMPARE(Entradas(sub), QStringList({"NOME", "SEL", "-", "Todas"}));
        QCOMPARE(sub->actions()[3]->property("Tag").toInt(), 70045);
        // SEL is shown at position 1, where the right click was, which is why VALOR stays before
        // it.
        sub->actions()[1]->trigger(); // SEL comes back where the right click was
        QCOMPARE(ordem(), QStringList({"VALOR", "SEL", "DATA", "OBS", "nome"}));
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        // One hidden again: its item alone, no "Todas".
        QCOMPARE(Entradas(Entrada(m, QStringLiteral("Exibir coluna"))->menu()), QStringList({"NOME"}));
        // Trace: hiding VALOR leaves SEL, DATA, OBS visible and NOME, VALOR hidden. "Todas" is
        // then triggered from a click on position 1, so the hidden ones are inserted there in
        // their current order, NOME then VALOR, giving SEL, NOME, VALOR, DATA, OBS.
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        m = t.Menu(t.grid->viewport(), t.Celula(0, 1));
        sub = Entrada(m, QStringLiteral("Exibir coluna"))->menu();
        sub->actions().last()->trigger();
        QCOMPARE(ordem(), QStringList({"SEL", "NOME", "VALOR", "DATA", "OBS"}));
        QVERIFY(FErros.isEmpty());
    }

    // The example of five distinct values, equal values sharing their first colour, and the
    // scale following a change of the data.
    void escalaDeCor()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.Mostra();
        const int valor = t.Coluna(QStringLiteral("VALOR"));
        QMenu *m = t.Menu(t.grid->viewport(), t.Celula(0, valor));
        Entrada(m, QStringLiteral("Escala de cor"))->trigger();
        QVERIFY(t.grid->Column(valor)->EscalaCorLigada());
        // Background of a cell that is not selected, at the given row and the VALOR column.
        const auto cor = [&](int linha) { return t.grid->CorDeFundo(linha, valor, false); };
        // Values 30, 50, 10, 40, 20: ranks 3, 5, 1, 4, 2.
        QCOMPARE(cor(2), QColor(255, 255, 153));
        QCOMPARE(cor(4), QColor(255, 255, 51));
        QCOMPARE(cor(0), QColor(255, 204, 0));
        QCOMPARE(cor(3), QColor(255, 102, 0));
        QCOMPARE(cor(1), QColor(255, 0, 0));
        // The grab covers the whole grid, so the cell centre, which is in viewport coordinates, is
        // shifted by the viewport's offset to land on the painted cell.
        QCOMPARE(t.grid->grab().toImage().pixelColor(t.Celula(2, valor) + QPoint(0, 0) +
                                                     t.grid->viewport()->pos()),
                 QColor(255, 255, 153));

        // Record 4 is row 3. Its value becomes 10, so the sorted list is 10, 10, 20, 30, 50. Both
        // 10s take the first colour, and 30 is at position 4, so it gets the fourth colour.
        ds->SetRecNo(4);
        ds->Edit();
        ds->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(10); // DANIEL now equals BRUNO
        ds->Post();
        QCOMPARE(cor(3), QColor(255, 255, 153));
        QCOMPARE(cor(2), QColor(255, 255, 153));
        QCOMPARE(cor(0), QColor(255, 102, 0)); // 30 is now the fourth value

        // Other columns keep their colours; the entry switches the scale off again.
        QCOMPARE(t.grid->CorDeFundo(0, 1, false), t.grid->palette().color(QPalette::Base));
        m = t.Menu(t.grid->viewport(), t.Celula(0, valor));
        Entrada(m, QStringLiteral("Escala de cor"))->trigger();
        QCOMPARE(cor(0), t.grid->palette().color(QPalette::Base));
    }

    void zebraEDestaque()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        // Row 0 takes the first zebra colour and row 1 the second; a selected cell in a focused
        // grid takes sky blue instead.
        t.grid->SetZebrado(true);
        t.grid->SetZeb_Cor1(QColor(250, 250, 210));
        t.grid->SetZeb_Cor2(QColor(210, 250, 250));
        t.grid->SetDestacarLinha(true);
        t.grid->SetDestL_Cor(QColor(200, 200, 200));
        t.Mostra();
        QCOMPARE(t.grid->CorDeFundo(0, 1, false), QColor(250, 250, 210));
        QCOMPARE(t.grid->CorDeFundo(1, 1, false), QColor(210, 250, 250));
        QCOMPARE(t.grid->CorDeFundo(0, 1, true), kvcores::clSkyBlue); // selected in a focused grid

        // fMouseOverRow is one more than the hovered view row in both checks: view row 2 gives 3
        // here, and view row 0 gives 1 below.
        QTest::mouseMove(t.grid->viewport(), t.Celula(2, 1));
        QTRY_COMPARE(t.grid->fMouseOverRow(), 3);
        // The hovered row takes the highlight colour over the zebra colour, while the row above
        // keeps its zebra colour.
        QCOMPARE(t.grid->CorDeFundo(2, 1, false), QColor(200, 200, 200));
        QCOMPARE(t.grid->CorDeFundo(1, 1, false), QColor(210, 250, 250));
        // Without titles the first data row is grid row 0: highlighted there too.
        t.grid->SetOptions(t.grid->Options() & ~dgTitles);
        QTest::mouseMove(t.grid->viewport(), t.Celula(0, 1));
        QTRY_COMPARE(t.grid->fMouseOverRow(), 1);
        QCOMPARE(t.grid->CorDeFundo(0, 1, false), QColor(200, 200, 200));
    }

    // A sort arrow needs room beside the caption: the column grows by 20 pixels at a time.
    void larguraDoTitulo()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        t.Mostra();
        TKVColumn *nome = t.grid->GetColumn(QStringLiteral("NOME"));
        nome->SetTitleCaption(QStringLiteral("Nome do cliente"));
        const int texto = t.grid->horizontalHeader()->fontMetrics().horizontalAdvance(nome->TitleCaption());
        nome->SetWidth(texto);
        TKVColumn *sel = t.grid->GetColumn(QStringLiteral("SEL"));
        sel->SetTitleCaption(QStringLiteral(" "));
        sel->SetWidth(10);
        t.CliqueTitulo(nome->Index());
        t.grid->grab();
        // After the sort and a paint, the header section and the column agree on the width; it
        // grew in steps of 20 until the text plus more than 15 pixels fits.
        QTRY_COMPARE(t.grid->horizontalHeader()->sectionSize(nome->Index()), nome->Width());
        QVERIFY(nome->Width() > texto + 15);
        QCOMPARE((nome->Width() - texto) % 20, 0);
        // SEL's caption is a single space, so a 10-pixel column already fits it and does not grow.
        t.CliqueTitulo(sel->Index());
        t.grid->grab();
        QCOMPARE(sel->Width(), 10);

        // Without rows no marker is drawn, so nothing widens.
        const int largura = nome->Width();
        nome->SetWidth(texto);
        ds->EmptyDataSet();
        QCOMPARE(t.grid->model()->rowCount(), 0);
        t.grid->grab();
        QApplication::processEvents();
        QCOMPARE(nome->Width(), texto);
        QVERIFY(largura > texto);
    }

    // The filter funnel beside a sort arrow, and the sortable mark in the corner, drawn in the
    // button-shadow colour.
    void marcadoresDoTitulo()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        // Filtering is enabled, the sort is on NOME, and the column filter text names NOME, so a
        // funnel is drawn next to the arrow.
        t.grid->SetFiltrar(true);
        t.Mostra();
        const int nome = t.Coluna(QStringLiteral("NOME"));
        t.grid->Column(nome)->SetWidth(160);
        t.CliqueTitulo(nome);
        t.grid->FiltroColunas = QStringLiteral("NOME <> 'X'");
        t.grid->FiltroCampos = QStringList({QStringLiteral("*NOME*")});
        ds->SetFilter(t.grid->FiltroColunas);
        ds->SetFiltered(true);
        const QColor sombra = t.grid->palette().color(QPalette::Dark);
        auto *h = t.grid->horizontalHeader();
        QImage titulos = h->grab().toImage();
        const int direita = h->sectionViewportPosition(nome) + h->sectionSize(nome);
        // The pixel checked lies inside the funnel's area, 28 pixels left of the section's right
        // edge, and must be the button-shadow colour.
        QCOMPARE(titulos.pixelColor(direita - 28 + 4, 4 + 2).rgb(), sombra.rgb()); // inside the funnel
        // Not filtered by this column: no funnel.
        t.grid->FiltroCampos = QStringList({QStringLiteral("*VALOR*")});
        titulos = h->grab().toImage();
        QVERIFY(titulos.pixelColor(direita - 28 + 4, 4 + 2).rgb() != sombra.rgb());

        // The only button child looked up is the view's corner button, where the sortable mark is
        // drawn.
        auto *canto = t.grid->findChild<QAbstractButton *>();
        QVERIFY(canto);
        const QImage imagem = t.grid->grab(canto->geometry()).toImage();
        QCOMPARE(imagem.pixelColor(5, canto->height() / 2).rgb(), sombra.rgb());
        // Switching sorting off removes the corner mark, and so does an empty dataset even with
        // sorting back on.
        t.grid->SetOrdenacao(false);
        QVERIFY(t.grid->grab(canto->geometry()).toImage().pixelColor(5, canto->height() / 2).rgb() !=
                sombra.rgb());
        // No markers without rows: the corner's neither.
        t.grid->SetOrdenacao(true);
        ds->SetFiltered(false);
        ds->EmptyDataSet();
        QCOMPARE(t.grid->model()->rowCount(), 0);
        QVERIFY(t.grid->grab(canto->geometry()).toImage().pixelColor(5, canto->height() / 2).rgb() !=
                sombra.rgb());
        // A row coming in paints the corner again, on the screen too (not only when grabbed).
        struct ContaPinturas : QObject {
            int n = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint) ++n;
                return false;
            }
        } pinturas;
        // Pending events are processed before the filter is installed, so paints left over from
        // earlier steps are not counted.
        QApplication::processEvents();
        canto->installEventFilter(&pinturas);
        ds->Append();
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("FABIO"));
        ds->Post();
        QTRY_VERIFY(pinturas.n > 0);
        canto->removeEventFilter(&pinturas);
        QCOMPARE(t.grid->grab(canto->geometry()).toImage().pixelColor(5, canto->height() / 2).rgb(),
                 sombra.rgb());
    }

    // A column whose field the dataset lacks: its title click neither sorts nor marks nor raises,
    // and the sort in place stays.
    void tituloSemCampo()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetOrdenacao(true);
        t.grid->AddColumn(QStringLiteral("NOME"));
        t.grid->AddColumn(QStringLiteral("NAO_EXISTE"));
        TKVColumn *marca = t.grid->AddColumn(QStringLiteral("SUMIU"));
        marca->SetCheckBox(true);
        marca->SetValueChecked(QStringLiteral("S"));
        marca->SetValueUnChecked(QStringLiteral("N"));
        t.Mostra();
        t.CliqueTitulo(0);
        QCOMPARE(Indice(ds.get()), std::pair(QStringLiteral("NOME;"), QString()));
        t.CliqueTitulo(1);
        t.CliqueTitulo(2);
        QCOMPARE(Indice(ds.get()), std::pair(QStringLiteral("NOME;"), QString()));
        QCOMPARE(Valores(ds.get(), QStringLiteral("NOME")).first(), QStringLiteral("ANA"));
        QVERIFY(!marca->CheckTodos());
        QVERIFY2(FErros.isEmpty(), qPrintable(FErros.join(QLatin1Char('\n'))));
    }

    // Typing a digit in a date cell opens the date editor with it; leaving writes the date,
    // blanks write null, Esc puts the old date back; nothing is written over a query.
    void editorDeData()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.Mostra();
        const int data = t.Coluna(QStringLiteral("DATA"));
        // The date editor belongs to the grid and is reused for every date cell in this test.
        TKVEdtDate *e = t.grid->oData();
        t.CliqueCelula(3, data); // DANIEL: no date
        // A digit on a date cell opens the editor with that digit as its first character; the rest
        // of the text is the empty mask.
        QTest::keyClick(t.grid, Qt::Key_2);
        QVERIFY(e->isVisible());
        QCOMPARE(e->text(), QStringLiteral("2 /  /    "));
        // The editor's parent is the window, not the grid.
        QCOMPARE(e->parentWidget(), &t.janela);
        QVERIFY(e->hasFocus());
        // Trace: "0" completes the day as 20, "02" is the month, "2024" the year, giving
        // 20/02/2024; Tab writes the date, hides the editor and gives the focus back to the grid.
        QTest::keyClicks(e, QStringLiteral("0022024"));
        QCOMPARE(e->text(), QStringLiteral("20/02/2024"));
        QTest::keyClick(e, Qt::Key_Tab);
        QVERIFY(t.grid->hasFocus());
        QVERIFY(!e->isVisible());
        QCOMPARE(ds->FieldByName(QStringLiteral("DATA"))->AsDateTime().date(), QDate(2024, 2, 20));
        ds->Post();

        // F2 opens it on the cell's date; blanks and leaving clear the field.
        t.CliqueCelula(0, data);
        QTest::keyClick(t.grid, Qt::Key_F2);
        QCOMPARE(e->text(), QStringLiteral("01/03/2024"));
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Space);
        // An all-blank mask, left by clicking another cell, writes null. Cancel then undoes the
        // change so later steps see the fixture date.
        e->setText(QStringLiteral("  /  /    "));
        t.CliqueCelula(0, 1);
        QVERIFY(ds->FieldByName(QStringLiteral("DATA"))->IsNull());
        ds->Cancel();

        // Esc after typing: the date the cell had, the typed text not written.
        t.CliqueCelula(1, data);
        // Row 1 holds 05/01/2024; the typed 9 is thrown away by Esc and the field keeps that date.
        QTest::keyClick(t.grid, Qt::Key_9);
        QVERIFY(e->isVisible());
        QTest::keyClick(e, Qt::Key_Escape);
        QVERIFY(t.grid->hasFocus());
        QVERIFY(!e->isVisible());
        QCOMPARE(ds->FieldByName(QStringLiteral("DATA"))->AsDateTime().date(), QDate(2024, 1, 5));

        // A text that is no date is dropped; letters typed on the cell are swallowed.
        t.CliqueCelula(2, data);
        // A letter does not open the editor. Then an impossible date is typed; leaving drops it,
        // and the field keeps 31/12/2023.
        QTest::keyClick(t.grid, Qt::Key_A);
        QVERIFY(!e->isVisible());
        QTest::keyClick(t.grid, Qt::Key_F2);
        e->setText(QStringLiteral("31/02/2024"));
        t.CliqueCelula(2, 1);
        QCOMPARE(ds->FieldByName(QStringLiteral("DATA"))->AsDateTime().date(), QDate(2023, 12, 31));

        // The dataset closed under an open editor: leaving it does nothing.
        t.CliqueCelula(2, data);
        QTest::keyClick(t.grid, Qt::Key_F2);
        QVERIFY(e->isVisible());
        // The dataset is closed while the editor is open; moving the focus away must hide the
        // editor without writing anything or raising an error.
        ds->Close();
        t.grid->setFocus();
        QVERIFY(!e->isVisible());
        QVERIFY(FErros.isEmpty());
    }

    // A date-time cell: the editor shows its date; Esc gives back date and time; a new date
    // written from the editor has no time.
    void editorDeDataHora()
    {
        Tela t;
        // A dataset with one date-time field, so the editor has to deal with a time part it does
        // not show.
        TKVClientDataSet ds;
        ds.FieldDefs.Add(QStringLiteral("QUANDO"), TFieldType::ftDateTime);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("QUANDO"))->SetValue(QDateTime(QDate(2024, 3, 15), QTime(10, 20)));
        ds.Post();
        t.grid->SetDataSet(&ds);
        t.Mostra();
        TKVEdtDate *e = t.grid->oData();
        t.CliqueCelula(0, 0);
        QTest::keyClick(t.grid, Qt::Key_F2);
        // F2 opens the editor on the date alone; the typed text is then cancelled with Esc, and
        // the field keeps both date and time.
        QCOMPARE(e->text(), QStringLiteral("15/03/2024"));
        QTest::keyClicks(e, QStringLiteral("16"));
        QTest::keyClick(e, Qt::Key_Escape);
        QCOMPARE(ds.FieldByName(QStringLiteral("QUANDO"))->AsDateTime(),
                 QDateTime(QDate(2024, 3, 15), QTime(10, 20)));
        QTest::keyClick(t.grid, Qt::Key_F2);
        // The same typing confirmed with Tab writes 16/03/2024 at midnight: the old time is not
        // kept.
        QTest::keyClicks(e, QStringLiteral("16"));
        QTest::keyClick(e, Qt::Key_Tab);
        QCOMPARE(ds.FieldByName(QStringLiteral("QUANDO"))->AsDateTime(),
                 QDateTime(QDate(2024, 3, 16), QTime(0, 0)));
    }

    // The drop-down calendar of the date editor with the mouse: the button opens it on the cell's
    // month, a double click on a day writes that day into the editor, which stays open, and leaving
    // it writes the date.
    void calendarioDoEditorDeData()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.Mostra();
        const int data = t.Coluna(QStringLiteral("DATA"));
        // The column is widened to 110 so the editor's drop-down button is inside the visible
        // cell.
        t.grid->Column(data)->SetWidth(110);
        TKVEdtDate *e = t.grid->oData();
        t.CliqueCelula(0, data); // CARLOS, 01/03/2024
        QTest::keyClick(t.grid, Qt::Key_F2);
        QVERIFY(e->isVisible());
        QWindow *janela = t.janela.windowHandle();
        // Clicks go through the window so the popup calendar gets them as it would from the
        // system.
        QTest::mouseClick(janela, Qt::LeftButton, {},
                          e->oBtn()->mapTo(&t.janela, e->oBtn()->rect().center()));
        QCalendarWidget *cal = e->oCalendar();
        QTRY_VERIFY(cal->isVisible());
        QCOMPARE(cal->selectedDate(), QDate(2024, 3, 1));
        auto *dias = cal->findChild<QTableView *>();
        QVERIFY(dias);
        QModelIndex dia20;
        // The search skips the model's first row and takes the first cell, top to bottom, whose
        // number is 20.
        for (int l = 1; l < dias->model()->rowCount() && !dia20.isValid(); ++l)
            for (int c = 0; c < dias->model()->columnCount(); ++c)
                if (dias->model()->index(l, c).data().toInt() == 20) dia20 = dias->model()->index(l, c);
        QVERIFY(dia20.isValid());
        const QPoint noDia = dias->viewport()->mapTo(&t.janela, dias->visualRect(dia20).center());
        // A single click selects the day but leaves the calendar open; only the double click
        // closes it, writes 20/03/2024 into the editor, and keeps the editor open with the focus.
        QTest::mouseClick(janela, Qt::LeftButton, {}, noDia);
        QVERIFY(e->isVisible());
        QVERIFY(cal->isVisible());
        QTest::mouseDClick(janela, Qt::LeftButton, {}, noDia);
        QTRY_VERIFY(!cal->isVisible());
        QVERIFY(e->isVisible());
        QCOMPARE(e->text(), QStringLiteral("20/03/2024"));
        QTRY_VERIFY(e->hasFocus());
        QTest::keyClick(e, Qt::Key_Tab);
        QVERIFY(!e->isVisible());
        QCOMPARE(ds->FieldByName(QStringLiteral("DATA"))->AsDateTime().date(), QDate(2024, 3, 20));

        // Open again, the calendar taking the focus, then a click on another cell: the picked day
        // is written as on any exit.
        ds->Post();
        // Second round, starting from 31/12/2023: day 5 of December is picked and leaving by a
        // click on another cell writes 05/12/2023, the same as leaving with Tab.
        t.CliqueCelula(2, data); // BRUNO, 31/12/2023
        QTest::keyClick(t.grid, Qt::Key_F2);
        QTest::mouseClick(janela, Qt::LeftButton, {},
                          e->oBtn()->mapTo(&t.janela, e->oBtn()->rect().center()));
        QTRY_VERIFY(cal->isVisible());
        QModelIndex dia5;
        for (int l = 1; l < dias->model()->rowCount() && !dia5.isValid(); ++l)
            for (int c = 0; c < dias->model()->columnCount(); ++c)
                if (dias->model()->index(l, c).data().toInt() == 5) dia5 = dias->model()->index(l, c);
        QTest::mouseDClick(janela, Qt::LeftButton, {},
                           dias->viewport()->mapTo(&t.janela, dias->visualRect(dia5).center()));
        QTRY_COMPARE(e->text(), QStringLiteral("05/12/2023"));
        // The caret is at the start of the text, so Backspace has nothing to delete and the picked
        // date is unchanged.
        QTest::keyClick(e, Qt::Key_Backspace); // the caret at the start: nothing to the left
        QTest::mouseClick(janela, Qt::LeftButton, {}, t.grid->viewport()->mapTo(&t.janela, t.Celula(2, 1)));
        QTRY_VERIFY(!e->isVisible());
        QCOMPARE(ds->FieldByName(QStringLiteral("DATA"))->AsDateTime().date(), QDate(2023, 12, 5));
        QVERIFY(FErros.isEmpty());

        // The grid freed while its calendar has the focus: the focus moves while the editor goes.
        t.CliqueCelula(2, data);
        QTest::keyClick(t.grid, Qt::Key_F2);
        QTest::mouseClick(janela, Qt::LeftButton, {},
                          e->oBtn()->mapTo(&t.janela, e->oBtn()->rect().center()));
        QTRY_VERIFY(cal->isVisible());
        QTest::mouseClick(janela, Qt::LeftButton, {},
                          dias->viewport()->mapTo(&t.janela, dias->visualRect(dia5).center()));
        QTRY_VERIFY(QApplication::focusWidget() && cal->isAncestorOf(QApplication::focusWidget()));
        delete t.grid;
        // The pointer is cleared by hand because the window will not clear it.
        t.grid = nullptr;
        QApplication::processEvents();
    }

    // A message box, a switch to another window or the editor's own context menu takes the focus
    // for a moment: the editor stays open with what was typed, and the typing goes on.
    void editorNaoFechaSemSair_data()
    {
        QTest::addColumn<bool>("memo");
        QTest::addColumn<QString>("interrupcao");
        for (bool memo : {false, true}) {
            const char *e = memo ? "memo" : "data";
            QTest::addRow("%s: caixa de mensagem", e) << memo << "caixa";
            QTest::addRow("%s: outra janela", e) << memo << "janela";
            QTest::addRow("%s: menu de contexto", e) << memo << "menu";
        }
    }
    void editorNaoFechaSemSair()
    {
        QFETCH(bool, memo);
        QFETCH(QString, interrupcao);
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->GetColumn(QStringLiteral("OBS"))->SetMemoEditor(true);
        t.Mostra();
        QWidget *editor = memo ? static_cast<QWidget *>(t.grid->oMemo()) : t.grid->oData();
        // The memo editor is opened with F2 and "X" typed at its start; the date editor is opened
        // by typing a digit on the empty date of row 3.
        if (memo) {
            t.CliqueCelula(1, t.Coluna(QStringLiteral("OBS")));
            QTest::keyClick(t.grid, Qt::Key_F2);
            QTest::keyClicks(editor, QStringLiteral("X"));
        } else {
            t.CliqueCelula(3, t.Coluna(QStringLiteral("DATA"))); // DANIEL: no date
            QTest::keyClick(t.grid, Qt::Key_2);
        }
        QVERIFY(editor->isVisible());
        QTRY_VERIFY(editor->hasFocus());

        if (interrupcao == QLatin1String("menu")) {
            // The popup is closed by a timer should the menu run its own loop.
            QTimer::singleShot(3000, [] {
                if (QWidget *p = QApplication::activePopupWidget()) p->close();
            });
            const QPoint ponto = editor->mapTo(&t.janela, QPoint(10, editor->height() / 2));
            QTest::mouseClick(t.janela.windowHandle(), Qt::RightButton, {}, ponto);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QVERIFY(editor->isVisible());
            QApplication::activePopupWidget()->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        } else {
            // A message box owned by the window, or a separate top-level widget: either one takes
            // the activation and with it the editor's focus.
            std::unique_ptr<QWidget> outra;
            if (interrupcao == QLatin1String("caixa"))
                outra = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Erro"),
                                                      QStringLiteral("Falha no ciclo"), QMessageBox::Ok,
                                                      &t.janela);
            else
                outra = std::make_unique<QWidget>();
            outra->show();
            QApplication::setActiveWindow(outra.get());
            QTRY_VERIFY(outra->isActiveWindow());
            QVERIFY(!editor->hasFocus());
            QVERIFY(editor->isVisible());
            outra->close();
            QApplication::setActiveWindow(&t.janela);
        }
        // After the interruption the editor gets the focus back and is still open with what had
        // been typed.
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(editor->isVisible());
        if (memo) {
            QTest::keyClicks(editor, QStringLiteral("Y"));
            QTest::keyClick(editor, Qt::Key_Tab);
            // The caret stayed right after the "X", so "Y" follows it, giving "XYobs de ANA" for
            // row 1.
            QCOMPARE(Valores(ds.get(), QStringLiteral("OBS"))[1], QStringLiteral("XYobs de ANA"));
        } else {
            // The date editor still shows the single typed digit, and the rest of the date
            // completes it as usual.
            QCOMPARE(t.grid->oData()->text(), QStringLiteral("2 /  /    "));
            QTest::keyClicks(editor, QStringLiteral("0022024"));
            QTest::keyClick(editor, Qt::Key_Tab);
            QCOMPARE(ds->FieldByName(QStringLiteral("DATA"))->AsDateTime().date(), QDate(2024, 2, 20));
        }
        QVERIFY(!editor->isVisible());
        QVERIFY(t.grid->hasFocus());
        QVERIFY(FErros.isEmpty());
    }

    void editorDeMemo()
    {
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        TKVColumn *obs = t.grid->GetColumn(QStringLiteral("OBS"));
        obs->SetMemoEditor(true);
        t.Mostra();
        TKVMemo *m = t.grid->oMemo();
        // Row height is saved before editing to check that enlarging the memo is undone when the
        // editor leaves.
        const int altura = t.grid->rowHeight(1);
        t.CliqueCelula(1, obs->Index());
        QTest::keyClick(t.grid, Qt::Key_F2);
        QVERIFY(m->isVisible());
        QCOMPARE(m->toPlainText(), QStringLiteral("obs de ANA"));
        QTest::keyClicks(m, QStringLiteral("X"));
        // Return inserts a line break inside the memo instead of closing it; Esc then throws away
        // both edits, and the field keeps its original text.
        QTest::keyClick(m, Qt::Key_Return);
        QTest::keyClicks(m, QStringLiteral("Y"));
        QTest::keyClick(m, Qt::Key_Escape);
        QVERIFY(t.grid->hasFocus());
        QCOMPARE(ds->FieldByName(QStringLiteral("OBS"))->AsString(), QStringLiteral("obs de ANA"));

        QTest::keyClick(t.grid, Qt::Key_F2);
        // The editor's button enlarges the row and the editor to 90 pixels and hides itself.
        QTest::mouseClick(m->oBtn, Qt::LeftButton);
        QCOMPARE(t.grid->rowHeight(1), 90);
        QCOMPARE(m->height(), 90);
        QVERIFY(!m->oBtn->isVisible());
        m->moveCursor(QTextCursor::End);
        QTest::keyClicks(m, QStringLiteral("!"));
        // Leaving by a click on another cell writes the text and restores the row height; only the
        // first 11 characters are compared.
        t.CliqueCelula(0, 1);
        QCOMPARE(t.grid->rowHeight(1), altura);
        QVERIFY(!m->isVisible());
        QCOMPARE(Valores(ds.get(), QStringLiteral("OBS"))[1].left(11), QStringLiteral("obs de ANA!"));
    }

    // Empty grid: no title markers; cancelling the insert into a filtered, emptied grid drops
    // the dialog's filter.
    void gradeEsvaziada()
    {
        // A filter that matches nothing leaves zero records. Appending and then cancelling on this
        // empty filtered grid calls EmptyFilter exactly once; the callback turns the filter off,
        // so all five records and rows return.
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetFiltrar(true);
        int esvaziou = 0;
        t.grid->EmptyFilter = [&] {
            ++esvaziou;
            ds->SetFiltered(false);
        };
        t.grid->FiltroColunas = QStringLiteral("NOME = 'ZZZ'");
        ds->SetFilter(t.grid->FiltroColunas);
        ds->SetFiltered(true);
        QCOMPARE(ds->RecordCount(), 0);
        ds->Append();
        ds->Cancel();
        QCOMPARE(esvaziou, 1);
        QCOMPARE(ds->RecordCount(), 5);
        QCOMPARE(t.grid->model()->rowCount(), 5);
    }

    // A grid over a query: no sort, no scale, no mark-all, no date written.
    void gradeSobreConsulta()
    {
        // The table OPCOES_USUARIO receives one row so the query below returns exactly one record.
        BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
        auto db = banco.Conecta();
        banco.Executa(QStringLiteral(
            "INSERT INTO OPCOES_USUARIO (TELA, USUARIO, COMPONENTE, VALOR) VALUES ('T', 'U', 'C', 'S')"));
        TKVQuery q;
        q.SetDatabase(db.get());
        q.SQL.Add(
            QStringLiteral("SELECT TELA, VALOR, CAST('2024-03-01' AS DATE) AS DIA FROM OPCOES_USUARIO"));
        q.Open();
        Tela t;
        t.grid->SetDataSet(&q);
        t.grid->SetOrdenacao(true);
        TKVColumn *valor = t.grid->GetColumn(QStringLiteral("VALOR"));
        valor->SetCheckBox(true);
        valor->SetValueChecked(QStringLiteral("S"));
        valor->SetValueUnChecked(QStringLiteral("N"));
        t.Mostra();
        // Over a query the menu has no sort, scale or import entries, only hiding, showing,
        // printing and export.
        QMenu *m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        QCOMPARE(Entradas(m),
                 QStringList({"Ocultar coluna", "Exibir coluna", "-", "Imprimir", "Exportar para"}));
        // A title click on the check column neither marks nor changes the value; one on column 0
        // leaves the record as it was.
        t.CliqueTitulo(valor->Index());
        QVERIFY(!valor->CheckTodos());
        QCOMPARE(q.FieldByName(QStringLiteral("VALOR"))->AsString(), QStringLiteral("S"));
        t.CliqueTitulo(0);
        QCOMPARE(q.FieldByName(QStringLiteral("TELA"))->AsString(), QStringLiteral("T"));

        const int dia = t.Coluna(QStringLiteral("DIA"));
        // Typing "05" into the date editor on the query's date column and leaving writes nothing:
        // the query stays in browse state with its original date.
        t.CliqueCelula(0, dia);
        QTest::keyClick(t.grid, Qt::Key_F2);
        QTest::keyClicks(t.grid->oData(), QStringLiteral("05"));
        t.CliqueCelula(0, 0);
        QCOMPARE(q.State(), TDataSetState::dsBrowse);
        QCOMPARE(q.FieldByName(QStringLiteral("DIA"))->AsDateTime().date(), QDate(2024, 3, 1));
        QVERIFY(FErros.isEmpty());
    }

    // One data row per database server; each row supplies the driver name read below.
    void gravaLayout_data() { kvtest::LinhasServidores(); }
    // Hiding a column stores the visible ones for the user; without the user or without the
    // table in ARQLOCAL nothing is stored; a listed table that is missing gives its error.
    void gravaLayout()
    {
        // The PostgreSQL row runs only when that server is available.
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        BancoTeste banco(driver, kvtest::Esquema::Erp);
        auto db = banco.Conecta();
        Tela t;
        auto ds = NovoDataSet<TKVClientDataSet>();
        t.grid->SetDataSet(ds.get());
        t.grid->SetBaseDados(db.get());
        t.Mostra();
        const QString conta = QStringLiteral("SELECT COUNT(*) FROM OPCOES_USUARIO");

        // The first hide, of OBS at position 4, happens with no user set, so nothing is stored.
        QMenu *m = t.Menu(t.grid->viewport(), t.Celula(0, 4));
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QCOMPARE(banco.Valor(conta).toInt(), 0);

        // A user name containing an apostrophe: the stored USUARIO must match the value with the
        // quote doubled in SQL.
        TKVDBGrid::UsuarioERP = [] { return QStringLiteral("O'BRIEN"); };
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QCOMPARE(banco.Valor(conta).toInt(), 1);
        // TELA is the class name of the window holding the grid, and COMPONENTE the grid's object
        // name; VALOR lists the visible fields, each followed by a comma.
        QCOMPARE(banco
                     .Valor(QStringLiteral("SELECT VALOR FROM OPCOES_USUARIO WHERE TELA = 'QWidget' AND "
                                           "USUARIO = 'O''BRIEN' AND COMPONENTE = 'KVDBGrid1'"))
                     .toString(),
                 QStringLiteral("NOME,VALOR,DATA,"));
        // Once more: the row is replaced, not doubled.
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QCOMPARE(banco.Valor(conta).toInt(), 1);
        QCOMPARE(banco.Valor(QStringLiteral("SELECT VALOR FROM OPCOES_USUARIO")).toString(),
                 QStringLiteral("VALOR,DATA,"));

        // The per-company copy listed in ARQLOCAL wins over the plain name.
        banco.Executa(
            {QStringLiteral("CREATE TABLE OPCOES_USUARIO_001 (TELA VARCHAR(60), USUARIO VARCHAR(30), "
                            "COMPONENTE VARCHAR(60), VALOR VARCHAR(1024))"),
             QStringLiteral("INSERT INTO ARQLOCAL (ARQUIVO) VALUES ('OPCOES_USUARIO_001')")});
        db->Transaction()->CommitRetaining(); // a snapshot begun before would not see them
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        // Trace: the hidden OBS, SEL and NOME are inserted in that order at position 0, where the
        // click was, so the stored list is OBS,SEL,NOME,VALOR,DATA.
        Entrada(m, QStringLiteral("Exibir coluna"))->menu()->actions().last()->trigger();
        QCOMPARE(banco.Valor(QStringLiteral("SELECT VALOR FROM OPCOES_USUARIO_001")).toString(),
                 QStringLiteral("OBS,SEL,NOME,VALOR,DATA,")); // "Todas" in column order, from the click on
        QVERIFY(FErros.isEmpty());

        // Listed but missing: the server's error reaches the user; nothing breaks.
        banco.Executa(QStringLiteral("DROP TABLE OPCOES_USUARIO_001"));
        db->Transaction()->CommitRetaining();
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QCOMPARE(FErros.size(), 1);
        QVERIFY2(FErros[0].contains(QStringLiteral("OPCOES_USUARIO_001"), Qt::CaseInsensitive),
                 qPrintable(FErros[0]));

        // Not listed at all: nothing is stored.
        banco.Executa(QStringLiteral("DELETE FROM ARQLOCAL WHERE ARQUIVO LIKE 'OPCOES%'"));
        db->Transaction()->CommitRetaining();
        FErros.clear();
        m = t.Menu(t.grid->viewport(), t.Celula(0, 0));
        Entrada(m, QStringLiteral("Ocultar coluna"))->trigger();
        QVERIFY(FErros.isEmpty());
        QCOMPARE(banco.Valor(QStringLiteral("SELECT VALOR FROM OPCOES_USUARIO")).toString(),
                 QStringLiteral("VALOR,DATA,"));
    }

    // The user name comes from the per-user setting.
    void usuarioDoRegistro()
    {
        QTemporaryDir pasta;
        // User-scope settings in native format are pointed at a temporary directory, so this test
        // reads only what it writes itself.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pasta.path());
        QCOMPARE(TKVDBGrid::UsuarioDoRegistro(), QString());
        {
            // The inner block ends the QSettings object before the grid reads the value back.
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Venda"),
                        QStringLiteral("Parametros"));
            s.setValue(QStringLiteral("Usuario"), QStringLiteral("MARIA"));
        }
        QCOMPARE(TKVDBGrid::UsuarioDoRegistro(), QStringLiteral("MARIA"));
    }
};

// Creates the application object that the widgets need and runs every private slot of the class as
// a test.
QTEST_MAIN(TstKVDBGrid)
#include "tst_kvdbgrid.moc"
