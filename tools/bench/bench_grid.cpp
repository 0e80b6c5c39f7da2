// The data grid over a 1,000,000-row client dataset (SEL, NOME, CIDADE, VALOR, DATA) with zebra
// rows, SEL as a check-box column and, for the "scale" figures, the colour scale on VALOR. The
// grid is 1200 x 800 pixels and painted offscreen (QWidget::grab, titles and indicator
// included). Figures are medians of repeated runs:
//   paint_ms            one full screen, no colour scale
//   paint_scale_first_ms the first screen after the scale is switched on (ranks computed)
//   paint_scale_ms      one full screen with the scale on
//   page_down_ms        Page Down and the screen painted
//   jump_end_ms         Ctrl+End (last record) and the screen painted
//   title_sort_s        a mouse click on the NOME title (sort of 1,000,000 rows) and the screen
//                       painted; alternates ascending and descending
// Prints "name: value" lines.
//   build/bench_grid [rows]

#include "kvdbgrid.h"
#include "kvmemdataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double Mede(int vezes, F f)
{
    std::vector<double> t;
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer r;
        r.start();
        f();
        t.push_back(double(r.nsecsElapsed()) / 1e6);
    }
    return Mediana(t);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 1000000;

    TKVClientDataSet ds;
    ds.FieldDefs.Add(QStringLiteral("SEL"), TFieldType::ftString, 1);
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 40);
    ds.FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 30);
    ds.FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("DATA"), TFieldType::ftDate);
    ds.CreateDataSet();
    const QStringList nomes = {"ANA",     "BRUNO",    "CARLOS",  "DANIELA",
                               "EDUARDO", "FERNANDA", "GUSTAVO", "HELENA"};
    const QStringList sobrenomes = {"SILVA", "SOUZA", "OLIVEIRA", "LIMA", "PEREIRA", "COSTA", "ALMEIDA"};
    const QStringList cidades = {"SAO PAULO", "CAMPINAS", "CURITIBA", "RECIFE", "MANAUS", "PORTO ALEGRE"};
    std::mt19937 rnd(42);
    QElapsedTimer carga;
    carga.start();
    ds.DisableControls();
    TField *sel = ds.FieldByName(QStringLiteral("SEL"));
    TField *nome = ds.FieldByName(QStringLiteral("NOME"));
    TField *cidade = ds.FieldByName(QStringLiteral("CIDADE"));
    TField *valor = ds.FieldByName(QStringLiteral("VALOR"));
    TField *data = ds.FieldByName(QStringLiteral("DATA"));
    for (int i = 0; i < linhas; ++i) {
        ds.Append();
        sel->SetAsString(rnd() % 3 == 0 ? QStringLiteral("S") : QStringLiteral("N"));
        nome->SetAsString(nomes[int(rnd() % nomes.size())] + QLatin1Char(' ') +
                          sobrenomes[int(rnd() % sobrenomes.size())] + QLatin1Char(' ') + QString::number(i));
        cidade->SetAsString(cidades[int(rnd() % cidades.size())]);
        valor->SetAsFloat(double(rnd() % 10000000) / 100.0);
        data->SetValue(QDate(2024, 1, 1).addDays(int(rnd() % 700)));
        ds.Post();
    }
    ds.EnableControls();
    ds.First();
    std::printf("rows: %d\n", linhas);
    std::printf("load_s: %.3f\n", double(carga.elapsed()) / 1000);

    QWidget janela;
    janela.resize(1200, 800);
    auto *grid = new TKVDBGrid(&janela);
    grid->setGeometry(0, 0, 1200, 800);
    grid->SetOrdenacao(true);
    grid->SetZebrado(true);
    grid->SetZeb_Cor1(QColor(255, 255, 230));
    grid->SetZeb_Cor2(QColor(230, 255, 255));
    grid->SetDataSet(&ds);
    TKVColumn *colSel = grid->GetColumn(QStringLiteral("SEL"));
    colSel->SetCheckBox(true);
    colSel->SetValueChecked(QStringLiteral("S"));
    colSel->SetValueUnChecked(QStringLiteral("N"));
    colSel->SetCheckAll(false);
    janela.show();
    QApplication::setActiveWindow(&janela);
    (void)QTest::qWaitForWindowExposed(&janela);
    grid->setFocus();
    QApplication::processEvents();
    grid->grab();

    std::printf("visible_rows: %d\n",
                grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize());
    std::printf("paint_ms: %.3f\n", Mede(21, [&] { grid->grab(); }));

    // The scale on VALOR, switched on through the context menu.
    const int colValor = grid->GetColumn(QStringLiteral("VALOR"))->Index();
    const QRect celula = grid->visualRect(grid->model()->index(0, colValor));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, celula.center());
    QMenu *menu = grid->_PopupMenuGrid();
    menu->hide();
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Escala de cor")) a->trigger();
    std::printf("paint_scale_first_ms: %.3f\n", Mede(1, [&] { grid->grab(); }));
    std::printf("paint_scale_ms: %.3f\n", Mede(21, [&] { grid->grab(); }));

    std::printf("page_down_ms: %.3f\n", Mede(21, [&] {
                    QTest::keyClick(grid, Qt::Key_PageDown);
                    grid->grab();
                }));
    std::vector<double> fim;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        grid->grab();
        fim.push_back(Mede(1, [&] {
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            grid->grab();
        }));
    }
    std::printf("jump_end_ms: %.3f\n", Mediana(fim));
    std::printf("jump_end_recno: %d\n", ds.RecNo());

    auto *titulos = grid->horizontalHeader();
    const int colNome = grid->GetColumn(QStringLiteral("NOME"))->Index();
    const QPoint titulo(titulos->sectionViewportPosition(colNome) + titulos->sectionSize(colNome) / 2,
                        titulos->height() / 2);
    const double sort = Mede(5, [&] {
        QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {}, titulo);
        grid->grab();
    });
    std::printf("title_sort_s: %.3f\n", sort / 1000);
    std::printf("sorted_first: %s\n", qPrintable(ds.FieldByName(QStringLiteral("NOME"))->AsString()));
    return 0;
}
