// The filter dialog driven through its window (combo boxes, value edit, add/remove pictures,
// confirm and cancel buttons): the expression it builds, the application's filter kept in front
// of "(3=3)", the validation messages, the three-condition limit; and the grid's menu entries.

#include "kvdbfilterdialog.h"
#include "kvdbgrid.h"
#include "kvmemdataset.h"
#include "kvroteiro.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using kvtest::Roteiro;

namespace
{

// Five rows: STATUS is 1 for all but Ana (2), Bruno and Ana are in Lages, EMISSAO runs from 1 to 5
// March 2024 and VALOR from 10 to 50. The cursor is left on the first row. The grid only receives
// the raw pointer, so each test declares ds before the grid and ds outlives it.
std::unique_ptr<TKVClientDataSet> NovoDataSet()
{
    auto ds = std::make_unique<TKVClientDataSet>();
    ds->FieldDefs.Add(QStringLiteral("STATUS"), TFieldType::ftInteger);
    ds->FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
    ds->FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 30);
    ds->FieldDefs.Add(QStringLiteral("EMISSAO"), TFieldType::ftDate);
    ds->FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds->CreateDataSet();
    const struct {
        int status;
        const char *nome, *cidade;
        int dia;
        double valor;
    } linhas[] = {
        {1, "Mariana", "Joinville", 1, 10}, {1, "Bruno", "Lages", 2, 20},    {1, "Carlos", "Blumenau", 3, 30},
        {2, "Ana", "Lages", 4, 40},         {1, "JULIANA", "Itajai", 5, 50},
    };
    for (const auto &l : linhas) {
        ds->Append();
        ds->FieldByName(QStringLiteral("STATUS"))->SetAsInteger(l.status);
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromLatin1(l.nome));
        ds->FieldByName(QStringLiteral("CIDADE"))->SetAsString(QString::fromLatin1(l.cidade));
        ds->FieldByName(QStringLiteral("EMISSAO"))->SetValue(QDate(2024, 3, l.dia));
        ds->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(l.valor);
        ds->Post();
    }
    ds->First();
    return ds;
}

// Reads NOME by record position from 0 to RecordCount()-1, so the list holds only the rows the
// current filter lets through, in their order.
QStringList Nomes(TDataSet *ds)
{
    QStringList r;
    const int i = ds->FieldByName(QStringLiteral("NOME"))->Index();
    for (int p = 0; p < ds->RecordCount(); ++p)
        r << ds->TextoRegistro(p, i);
    return r;
}

// Fills panel i of the window as a user does: connector, column, operator by their texts, the
// value typed.
void Preenche(TFmDBFilterDialog *fm, int i, const QString &cond, const QString &coluna, const QString &op,
              const QString &valor)
{
    // An empty cond or op leaves that combo at the panel's default. A text that findText cannot
    // find gives index -1, which clears the combo.
    const auto &p = fm->Paineis().at(size_t(i));
    if (!cond.isEmpty()) p.CbCondicao->setCurrentIndex(p.CbCondicao->findText(cond));
    p.CbColuna->setCurrentIndex(p.CbColuna->findText(coluna));
    if (!op.isEmpty()) p.CbOperador->setCurrentIndex(p.CbOperador->findText(op));
    // keyClicks appends to what the value edit already holds. tituloLongoReaberto selects all
    // first when it needs to replace a reopened value.
    QTest::keyClicks(p.EdValor, valor);
}

// Runs Execute with the actions done inside the modal window.
bool Executa(TKVDBFilterDialog *f, std::function<void(TFmDBFilterDialog *)> acoes)
{
    // Execute runs a modal window and blocks, so the actions are queued with a zero timer and run
    // inside its event loop. If the actions leave the window open, BitBtn3 closes it, so Execute
    // returns instead of hanging, and validacoes then sees false.
    QTimer::singleShot(0, [f, acoes] {
        TFmDBFilterDialog *fm = f->FmFiltro();
        QTRY_VERIFY(fm->isVisible());
        acoes(fm);
        if (fm->isVisible()) QTest::mouseClick(fm->BitBtn3, Qt::LeftButton);
    });
    return f->Execute();
}

} // namespace

class tst_KVDBFilterDialog : public QObject
{
    Q_OBJECT

private slots:
    // Worked example. "Contém ana" on NOME matches Mariana and JULIANA ignoring case, and "=
    // lages" on CIDADE matches Bruno and Ana. The kept "STATUS = 1" excludes Ana, leaving Mariana,
    // Bruno and JULIANA.
    void exemploCompleto()
    {
        Roteiro r;
        auto ds = NovoDataSet();
        ds->SetFilter(QStringLiteral("STATUS = 1"));
        ds->SetFiltered(true);
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        TKVDBFilterDialog *f = grid.KVFilterDialog();
        // Before any confirmed run, Campos holds no value.
        QVERIFY(!f->Campos().has_value());
        const bool ok = Executa(f, [](TFmDBFilterDialog *fm) {
            Preenche(fm, 0, {}, QStringLiteral("NOME"), QStringLiteral("Contém"), QStringLiteral("ana"));
            // Image1 adds a panel. The first panel's connector is disabled, and the new one
            // defaults to "E" and "Igual".
            QTest::mouseClick(fm->Paineis().at(0).Image1, Qt::LeftButton);
            QCOMPARE(fm->Paineis().size(), size_t(2));
            QVERIFY(!fm->Paineis().at(0).CbCondicao->isEnabled());
            QVERIFY(fm->Paineis().at(1).CbCondicao->isEnabled());
            QCOMPARE(fm->Paineis().at(1).CbCondicao->currentText(), QStringLiteral("E"));
            QCOMPARE(fm->Paineis().at(1).CbOperador->currentText(), QStringLiteral("Igual"));
            Preenche(fm, 1, QStringLiteral("Ou"), QStringLiteral("CIDADE"), {}, QStringLiteral("lages"));
            // When KV_GUARDA_FILTRO is set, a picture of the filled window is saved to that path.
            if (qEnvironmentVariableIsSet("KV_GUARDA_FILTRO"))
                fm->grab().save(QString::fromLocal8Bit(qgetenv("KV_GUARDA_FILTRO")));
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
        });
        QVERIFY(ok);
        QVERIFY(r.caixas.empty());
        const QString esperado = QStringLiteral(
            "STATUS = 1 AND (3=3) AND   (UPPER(NOME) LIKE UPPER('%ana%') OR UPPER(CIDADE) = UPPER('lages'))");
        QCOMPARE(ds->Filter(), esperado);
        QVERIFY(ds->Filtered());
        QCOMPARE(f->Colunas(), esperado);
        // Campos lists the field of each condition wrapped in asterisks, in panel order, and the
        // grid keeps the same list and text.
        QCOMPARE(*f->Campos(), (QStringList{QStringLiteral("*NOME*"), QStringLiteral("*CIDADE*")}));
        QCOMPARE(grid.FiltroColunas, esperado);
        QCOMPARE(grid.FiltroCampos, *f->Campos());
        QCOMPARE(Nomes(ds.get()), (QStringList{QStringLiteral("Mariana"), QStringLiteral("Bruno"),
                                               QStringLiteral("JULIANA")}));
        // After filtering, the cursor is on the first record.
        QCOMPARE(ds->RecNo(), 1);

        // Again, with the conditions kept: the application's part stays once.
        QVERIFY(Executa(f, [](TFmDBFilterDialog *fm) {
            QCOMPARE(fm->Paineis().size(), size_t(2));
            QCOMPARE(fm->Paineis().at(1).EdValor->text(), QStringLiteral("lages"));
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
        }));
        // The text is cut at the marker, the blank before it staying.
        QCOMPARE(ds->Filter(),
                 QStringLiteral("STATUS = 1 ") + esperado.mid(QStringLiteral("STATUS = 1").size()));
        QCOMPARE(Nomes(ds.get()).size(), 3);

        // EmptyFilter, through the grid's hook (what the grid calls when a filtered dataset was
        // left empty): the conditions and the whole filter go, the rows come back.
        QVERIFY(grid.EmptyFilter);
        grid.EmptyFilter();
        QVERIFY(!ds->Filtered());
        QCOMPARE(ds->Filter(), QString());
        QCOMPARE(f->Colunas(), QString());
        QCOMPARE(grid.FiltroCampos, QStringList());
        QCOMPARE(ds->RecordCount(), 5);
        // EmptyFilter also empties the window's condition table, so the next run starts with no
        // panels filled.
        QCOMPARE(f->FmFiltro()->TbColunas->RecordCount(), 0);
    }

    // The first condition is valid and the second is built from each row: an impossible date, a
    // text operator on a date, letters for a number, or a text operator on an integer. Each row
    // gives its own message.
    void validacoes_data()
    {
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("mensagem");
        const QString op =
            QStringLiteral("Operador inválido.\nOperadores \"Contém\", \"Não contém\", \"Começa com\" e "
                           "\"Termina com\" inválidos para campos ");
        QTest::newRow("data invalida") << "EMISSAO"
                                       << "Igual"
                                       << "31/02/2024"
                                       << "Data inválida.";
        QTest::newRow("data com contem") << "EMISSAO"
                                         << "Contém"
                                         << "01/03/2024" << op + "do tipo Data.";
        QTest::newRow("numero invalido") << "VALOR"
                                         << "Maior"
                                         << "abc"
                                         << "Valor inválido.";
        QTest::newRow("numero com termina") << "STATUS"
                                            << "Termina com"
                                            << "1" << op + "Numéricos.";
    }
    // A confirm with a bad second condition is refused: the window stays open and a single
    // information box titled "Filtrar dados" is shown. The dataset stays unfiltered, while its
    // filter text holds only the conditions read before the bad one.
    void validacoes()
    {
        QFETCH(QString, coluna);
        QFETCH(QString, operador);
        QFETCH(QString, valor);
        QFETCH(QString, mensagem);
        Roteiro r;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        bool ficouAberta = false;
        const bool ok = Executa(grid.KVFilterDialog(), [&](TFmDBFilterDialog *fm) {
            Preenche(fm, 0, {}, QStringLiteral("NOME"), QStringLiteral("Igual"), QStringLiteral("Bruno"));
            QTest::mouseClick(fm->Paineis().at(0).Image1, Qt::LeftButton);
            Preenche(fm, 1, {}, coluna, operador, valor);
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
            ficouAberta = fm->isVisible();
        });
        // false because Executa then closes the still-open window with BitBtn3.
        QVERIFY(!ok);
        QVERIFY(ficouAberta);
        QCOMPARE(r.Textos(), QStringList{mensagem});
        QCOMPARE(r.caixas.at(0).titulo, QStringLiteral("Filtrar dados"));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Informacao);
        // Stopped: unfiltered, with the conditions collected so far in the text.
        QVERIFY(!ds->Filtered());
        QCOMPARE(ds->Filter(), QStringLiteral("  (UPPER(NOME) = UPPER('Bruno'))"));
        QCOMPARE(ds->RecordCount(), 5);
    }

    // A condition on a column with a long title (and a long field name) stays on its column when
    // the window opens again and only the value is typed over.
    void tituloLongoReaberto_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("titulo de 45")
            << QStringLiteral("CIDADE") << QStringLiteral("Cidade de entrega da mercadoria ao destinatário");
        QTest::newRow("titulo de 31")
            << QStringLiteral("CIDADE") << QStringLiteral("Cidade de entrega da mercadoria");
        QTest::newRow("campo de 40") << QStringLiteral("CIDADE_DE_ENTREGA_DA_MERCADORIA_AO_CLIENTE")
                                     << QStringLiteral("Cidade de entrega da mercadoria ao cliente final");
    }
    // The column combo lists the title, but the filter uses the field name. On reopening, the
    // panel must show the same long title again, or the typed value would end up on another
    // column.
    void tituloLongoReaberto()
    {
        QFETCH(QString, campo);
        QFETCH(QString, titulo);
        Roteiro r;
        auto ds = std::make_unique<TKVClientDataSet>();
        ds->FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
        ds->FieldDefs.Add(campo, TFieldType::ftString, 30);
        ds->CreateDataSet();
        // Three rows, two of them in Lages, so the first run keeps Bruno and Ana and the second
        // keeps Carlos.
        for (const auto &[nome, cidade] :
             {std::pair{"Bruno", "Lages"}, {"Ana", "Lages"}, {"Carlos", "Blumenau"}}) {
            ds->Append();
            ds->Fields()[0]->SetAsString(QString::fromLatin1(nome));
            ds->Fields()[1]->SetAsString(QString::fromLatin1(cidade));
            ds->Post();
        }
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        grid.GetColumn(campo)->SetTitleCaption(titulo);
        TKVDBFilterDialog *f = grid.KVFilterDialog();
        QVERIFY(Executa(f, [&](TFmDBFilterDialog *fm) {
            Preenche(fm, 0, {}, titulo, QStringLiteral("Igual"), QStringLiteral("lages"));
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
        }));
        QCOMPARE(Nomes(ds.get()), (QStringList{QStringLiteral("Bruno"), QStringLiteral("Ana")}));
        QString mostrado;
        QVERIFY(Executa(f, [&](TFmDBFilterDialog *fm) {
            const auto &p = fm->Paineis().at(0);
            mostrado = p.CbColuna->currentText();
            p.EdValor->setFocus();
            // Ctrl+A selects the reopened "lages" so the new value replaces it instead of being
            // appended.
            QTest::keyClick(p.EdValor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(p.EdValor, QStringLiteral("blumenau"));
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
        }));
        QCOMPARE(mostrado, titulo);
        QVERIFY(r.caixas.empty());
        QCOMPARE(ds->Filter(),
                 QStringLiteral("(1=1)  AND (3=3) AND   (UPPER(%1) = UPPER('blumenau'))").arg(campo));
        QCOMPARE(Nomes(ds.get()), QStringList{QStringLiteral("Carlos")});
        QCOMPARE(*f->Campos(), QStringList{QLatin1Char('*') + campo + QLatin1Char('*')});
    }

    // The dialog and the filter read dates alike: a short form the dialog takes filters the rows
    // as that date; one the filter could not read is refused with "Data inválida.".
    void datasDigitadas_data()
    {
        // An empty nomes means the value must be refused. Paula, added by the test, is dated 5
        // March of the current year, and JULIANA is dated 5 March 2024.
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QStringList>("nomes"); // empty: refused
        const QStringList juliana{QStringLiteral("JULIANA")};
        QTest::newRow("d/m/aa") << "Igual"
                                << "5/3/24" << juliana;
        QTest::newRow("dd/mm/aa") << "Igual"
                                  << "05/03/24" << juliana;
        QTest::newRow("d/m/aaaa") << "Igual"
                                  << "5/3/2024" << juliana;
        QTest::newRow("dd/mm do ano corrente") << "Igual"
                                               << "05/03" << QStringList{QStringLiteral("Paula")};
        // "Maior" than 4/3/2024 keeps the rows dated after it: JULIANA on the 5th and Paula.
        QTest::newRow("maior que d/m/aa")
            << "Maior"
            << "4/3/24" << QStringList{QStringLiteral("JULIANA"), QStringLiteral("Paula")};
        QTest::newRow("aaaa-mm-dd") << "Igual"
                                    << "2024-03-05" << juliana;
        QTest::newRow("com brancos") << "Igual"
                                     << " 5/3/24 " << juliana;
        QTest::newRow("dia que nao existe") << "Igual"
                                            << "31/02/24" << QStringList();
        QTest::newRow("ano de tres digitos") << "Igual"
                                             << "5/3/124" << QStringList();
        QTest::newRow("pontos") << "Igual"
                                << "5.3.24" << QStringList();
        QTest::newRow("so o dia") << "Igual"
                                  << "5" << QStringList();
        QTest::newRow("so a hora") << "Igual"
                                   << "10:30" << QStringList();
    }
    void datasDigitadas()
    {
        QFETCH(QString, operador);
        QFETCH(QString, valor);
        QFETCH(QStringList, nomes);
        Roteiro r;
        auto ds = NovoDataSet();
        // Paula gets only NOME and EMISSAO. The other fields of her row are not set.
        ds->Append();
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Paula"));
        ds->FieldByName(QStringLiteral("EMISSAO"))->SetValue(QDate(QDate::currentDate().year(), 3, 5));
        ds->Post();
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        const bool ok = Executa(grid.KVFilterDialog(), [&](TFmDBFilterDialog *fm) {
            Preenche(fm, 0, {}, QStringLiteral("EMISSAO"), operador, valor);
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
        });
        // A refused value shows one "Data inválida." box and leaves the dataset unfiltered.
        if (nomes.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(r.Textos(), QStringList{QStringLiteral("Data inválida.")});
            QVERIFY(!ds->Filtered());
            return;
        }
        QCOMPARE(r.Textos(), QStringList());
        QVERIFY(ok);
        QVERIFY(ds->Filtered());
        QCOMPARE(Nomes(ds.get()), nomes);
    }

    // The first condition removed: the next one becomes first and still filters its own column.
    void removerAPrimeiraMantemAColunaDaSeguinte()
    {
        Roteiro r;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        QVERIFY(Executa(grid.KVFilterDialog(), [](TFmDBFilterDialog *fm) {
            Preenche(fm, 0, {}, QStringLiteral("NOME"), {}, QStringLiteral("Carlos"));
            QTest::mouseClick(fm->Paineis().at(0).Image1, Qt::LeftButton);
            Preenche(fm, 1, QStringLiteral("Ou"), QStringLiteral("CIDADE"), {}, QStringLiteral("lages"));
            QTest::mouseClick(fm->Paineis().at(0).Image2, Qt::LeftButton);
            QCOMPARE(fm->Paineis().at(0).CbColuna->currentText(), QStringLiteral("CIDADE"));
            QTest::mouseClick(fm->BitBtn2, Qt::LeftButton);
        }));
        QVERIFY(r.caixas.empty());
        QCOMPARE(ds->Filter(), QStringLiteral("(1=1) AND (3=3) AND   (UPPER(CIDADE) = UPPER('lages'))"));
        QCOMPARE(Nomes(ds.get()), (QStringList{QStringLiteral("Bruno"), QStringLiteral("Ana")}));
    }

    // At three conditions, Image1 on the third panel adds nothing and Insert replaces the focused
    // condition. Removing panels then moves the later ones up, and the first one always gets "E".
    void limiteDeTresCondicoes()
    {
        Roteiro r;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        TKVDBFilterDialog *f = grid.KVFilterDialog();
        Executa(f, [](TFmDBFilterDialog *fm) {
            Preenche(fm, 0, {}, QStringLiteral("NOME"), {}, QStringLiteral("a"));
            QTest::mouseClick(fm->Paineis().at(0).Image1, Qt::LeftButton);
            Preenche(fm, 1, QStringLiteral("Ou"), QStringLiteral("CIDADE"), {}, QStringLiteral("b"));
            QTest::mouseClick(fm->Paineis().at(1).Image1, Qt::LeftButton);
            Preenche(fm, 2, {}, QStringLiteral("STATUS"), {}, QStringLiteral("1"));
            QCOMPARE(fm->Paineis().size(), size_t(3));
            // A fourth by the picture: nothing happens.
            QTest::mouseClick(fm->Paineis().at(2).Image1, Qt::LeftButton);
            QCOMPARE(fm->TbColunas->RecordCount(), 3);
            // By the keyboard on the second panel: it replaces that condition.
            fm->Paineis().at(1).EdValor->setFocus();
            QTest::keyClick(fm, Qt::Key_Insert);
            QCOMPARE(fm->TbColunas->RecordCount(), 3);
            QCOMPARE(fm->Paineis().at(1).CbColuna->currentText(), QString());
            QCOMPARE(fm->Paineis().at(2).CbColuna->currentText(), QStringLiteral("STATUS"));
            // Removing the first of the rest: the next one becomes first, with "E".
            QTest::mouseClick(fm->Paineis().at(1).Image2, Qt::LeftButton);
            // Panel 1 now holds STATUS. Its connector is changed before the first panel is
            // removed, and after the removal it must still read "E".
            fm->Paineis().at(1).CbCondicao->setCurrentIndex(1);
            QCOMPARE(fm->TbColunas->RecordCount(), 2);
            QTest::mouseClick(fm->Paineis().at(0).Image2, Qt::LeftButton);
            QCOMPARE(fm->TbColunas->RecordCount(), 1);
            QCOMPARE(fm->TbColunas->FieldByName(QStringLiteral("CONDICAO"))->AsString(), QStringLiteral("E"));
            QCOMPARE(fm->Paineis().at(0).CbColuna->currentText(), QStringLiteral("STATUS"));
        });
        // Cancelled: the conditions are back as they were when the window opened (none).
        QCOMPARE(f->FmFiltro()->TbColunas->RecordCount(), 0);
        QVERIFY(!ds->Filtered());
    }

    // Confirming without any condition with a column: the application's filter, or "(1=1)".
    void semCondicao()
    {
        Roteiro r;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetFiltrar(true);
        grid.SetDataSet(ds.get());
        QVERIFY(Executa(grid.KVFilterDialog(),
                        [](TFmDBFilterDialog *fm) { QTest::mouseClick(fm->BitBtn2, Qt::LeftButton); }));
        QCOMPARE(ds->Filter(), QStringLiteral("(1=1)"));
        QVERIFY(ds->Filtered());
        QCOMPARE(ds->RecordCount(), 5);
    }

    // The entries the grid adds to its context menu for the filter, print, exports and import.
    void entradasDoMenu_data()
    {
        QTest::addColumn<bool>("memoria");
        QTest::addColumn<bool>("filtrar");
        QTest::addColumn<bool>("exporta");
        QTest::addColumn<QStringList>("entradas");
        const QStringList comuns{QStringLiteral("Ocultar coluna"), QStringLiteral("Exibir coluna")};
        const QStringList exporta{QString(), QStringLiteral("Imprimir"), QStringLiteral("Exportar para")};
        QTest::newRow("tudo") << true << true << true
                              << QStringList{QStringLiteral("Filtrar"), QStringLiteral("Escala de cor")} +
                                     comuns + exporta + QStringList{QStringLiteral("Importar")};
        QTest::newRow("sem exporta") << true << true << false
                                     << QStringList{QStringLiteral("Filtrar"),
                                                    QStringLiteral("Escala de cor")} +
                                            comuns;
        QTest::newRow("consulta") << false << false << true << comuns + exporta;
    }
    void entradasDoMenu()
    {
        QFETCH(bool, memoria);
        QFETCH(bool, filtrar);
        QFETCH(bool, exporta);
        QFETCH(QStringList, entradas);
        auto ds = NovoDataSet();
        // Any other dataset kind stands for a query here.
        struct Consulta : TDataSet {
            void OpenCursor() override { CriaCampo({QStringLiteral("NOME"), TFieldType::ftString, 10}); }
        } consulta;
        consulta.Open();
        TKVDBGrid grid;
        grid.resize(400, 200);
        grid.SetFiltrar(filtrar);
        grid.SetExporta(exporta);
        grid.SetDataSet(memoria ? static_cast<TDataSet *>(ds.get()) : &consulta);
        // The menu is built for a point inside the 400×200 grid, and its actions are read in
        // order.
        grid.MontaMenu(QPoint(5, 5));
        QStringList achadas;
        for (QAction *a : grid._PopupMenuGrid()->actions())
            achadas << a->text();
        QCOMPARE(achadas, entradas);
        // The submenus of Imprimir and Exportar para are checked only when export is on.
        if (!exporta) return;
        const auto sub = [&](const QString &nome) {
            QStringList r;
            for (QAction *a : grid._PopupMenuGrid()->actions())
                if (a->text() == nome)
                    for (QAction *s : a->menu()->actions())
                        r << s->text();
            return r;
        };
        QCOMPARE(sub(QStringLiteral("Imprimir")),
                 (QStringList{QStringLiteral("Retrato"), QStringLiteral("Paisagem")}));
        QCOMPARE(sub(QStringLiteral("Exportar para")),
                 (QStringList{QStringLiteral("Word"), QStringLiteral("Excel"), QStringLiteral("Texto"),
                              QStringLiteral("XML"), QStringLiteral("HTML")}));
    }
};

QTEST_MAIN(tst_KVDBFilterDialog)
#include "tst_kvdbfilterdialog.moc"
