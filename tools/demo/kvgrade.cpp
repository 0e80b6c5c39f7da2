// Renders a demo grid offscreen to a PNG for review: zebra rows, the "Sel" check-box column with
// its title check box, a two-key sort (arrows numbered 0 and 1, the second descending) and the
// colour scale on VALOR.
//   kvgrade [file.png]   (default: grade.png)
//   kvgrade --aberta     the same grid left open on the display, to be used by hand

#include "kvdbgrid.h"
#include "kvdialogos.h"
#include "kvmemdataset.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <cstdio>

// Builds a ten-row in-memory data set, shows it in a grid, drives the grid with simulated clicks,
// then either keeps it open or saves one grab to a file.
int main(int argc, char **argv)
{
    // The flag is recognised only as the first argument, so with --aberta no file name is read.
    const bool aberta = argc > 1 && qstrcmp(argv[1], "--aberta") == 0;
    // Must run before QApplication is built, because the platform plugin is chosen then. A
    // platform the caller set in the environment is kept.
    if (!aberta && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KVInstalaTraducaoQt();
    const QString arquivo =
        argc > 1 && !aberta ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grade.png");

    TKVClientDataSet ds;
    ds.FieldDefs.Add(QStringLiteral("SEL"), TFieldType::ftString, 1);
    ds.FieldDefs.Add(QStringLiteral("TRANSPORTADORA"), TFieldType::ftString, 30);
    ds.FieldDefs.Add(QStringLiteral("UF_DESTINO"), TFieldType::ftString, 2);
    ds.FieldDefs.Add(QStringLiteral("VALOR_FRETE"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("PRAZO"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("EMISSAO"), TFieldType::ftDate);
    ds.CreateDataSet();
    // Each entry gives SEL ("S" or "N"), carrier, destination state, freight value, days and the
    // December day for EMISSAO.
    const struct {
        const char *sel, *transp, *uf;
        double valor;
        int prazo;
        int dia;
    } linhas[] = {
        {"S", "JADLOG", "SP", 48.90, 3, 2},        {"N", "BRASPRESS", "PR", 61.20, 4, 3},
        {"N", "JADLOG", "RJ", 35.10, 2, 3},        {"S", "TNT MERCURIO", "SP", 72.00, 5, 4},
        {"N", "BRASPRESS", "SC", 55.75, 4, 5},     {"N", "PATRUS", "MG", 44.30, 3, 5},
        {"S", "JADLOG", "BA", 89.60, 7, 6},        {"N", "PATRUS", "GO", 67.45, 6, 9},
        {"N", "TNT MERCURIO", "RS", 93.10, 6, 10}, {"S", "BRASPRESS", "SP", 29.90, 1, 11},
    };
    for (const auto &l : linhas) {
        ds.Append();
        ds.FieldByName(QStringLiteral("SEL"))->SetAsString(QString::fromLatin1(l.sel));
        ds.FieldByName(QStringLiteral("TRANSPORTADORA"))->SetAsString(QString::fromLatin1(l.transp));
        ds.FieldByName(QStringLiteral("UF_DESTINO"))->SetAsString(QString::fromLatin1(l.uf));
        ds.FieldByName(QStringLiteral("VALOR_FRETE"))->SetAsFloat(l.valor);
        ds.FieldByName(QStringLiteral("PRAZO"))->SetAsInteger(l.prazo);
        // The day becomes a date in December 2026; for example, 2 gives 2 December 2026.
        ds.FieldByName(QStringLiteral("EMISSAO"))->SetValue(QDate(2026, 12, l.dia));
        ds.Post();
    }
    // Leaves the current record on the first row before the grid is bound.
    ds.First();

    QWidget janela;
    janela.resize(760, 300);
    auto *grid = new TKVDBGrid(&janela);
    grid->setGeometry(0, 0, 760, 300);
    grid->SetOrdenacao(true);
    grid->SetZebrado(true);
    grid->SetZeb_Cor1(QColor(255, 255, 255));
    grid->SetZeb_Cor2(QColor(232, 240, 250));
    grid->SetTituloAutomatico(true);
    grid->SetDataSet(&ds);
    // Columns are looked up by field name. "S" and "N" map to checked and unchecked, so the four
    // "S" rows start ticked.
    TKVColumn *sel = grid->GetColumn(QStringLiteral("SEL"));
    sel->SetCheckBox(true);
    sel->SetValueChecked(QStringLiteral("S"));
    sel->SetValueUnChecked(QStringLiteral("N"));
    grid->GetColumn(QStringLiteral("TRANSPORTADORA"))->SetWidth(150);
    janela.show();
    QApplication::setActiveWindow(&janela);
    // Clicks need a laid-out, exposed header; without one the program gives up with exit code 1.
    if (!QTest::qWaitForWindowExposed(&janela)) return 1;

    // Sorted by carrier, then by freight value descending (Ctrl+clicks on the titles).
    auto *titulos = grid->horizontalHeader();
    // Clicks the centre of the column's title section, found from the column's index.
    const auto clica = [&](const QString &campo, Qt::KeyboardModifiers mods) {
        const int c = grid->GetColumn(campo)->Index();
        QTest::mouseClick(
            titulos->viewport(), Qt::LeftButton, mods,
            QPoint(titulos->sectionViewportPosition(c) + titulos->sectionSize(c) / 2, titulos->height() / 2));
    };
    // A plain click makes the carrier key 0; the first Ctrl+click adds the freight value as key 1,
    // and the second Ctrl+click on the same title turns that key descending.
    clica(QStringLiteral("TRANSPORTADORA"), {});
    clica(QStringLiteral("VALOR_FRETE"), Qt::ControlModifier);
    clica(QStringLiteral("VALOR_FRETE"), Qt::ControlModifier);

    // The colour scale on the freight value, from the context menu.
    const int valor = grid->GetColumn(QStringLiteral("VALOR_FRETE"))->Index();
    // A right click on the first row's freight cell opens the context menu for that column.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {},
                      grid->visualRect(grid->model()->index(0, valor)).center());
    // The menu is hidden and its action triggered directly. The match is on the exact text "Escala
    // de cor", so if the text differs nothing happens and no error is raised.
    QMenu *menu = grid->_PopupMenuGrid();
    menu->hide();
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Escala de cor")) a->trigger();
    // Moves the current cell to the third row, second model column, away from the cells used
    // above.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 1)).center());

    // In interactive mode the event loop runs until the window is closed, and nothing is saved.
    if (aberta) return app.exec();
    // This first grab is discarded; it renders once so the width changes it triggers can be
    // handled before the grab that is saved.
    grid->grab();
    QApplication::processEvents(); // titles widened for their markers
    // Creates the output's parent folder, so a path into a new folder works.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // A failure goes to stderr with exit code 1; on success the path is printed to stdout.
    if (!grid->grab().save(arquivo)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(arquivo));
        return 1;
    }
    std::printf("%s\n", qPrintable(arquivo));
    return 0;
}
