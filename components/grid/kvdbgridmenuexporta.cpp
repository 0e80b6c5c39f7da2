// The context-menu entries of the filter dialog, the print, the exports and the import.

#include "kvdbgrid.h"

#include "kvdbfilterdialog.h"
#include "kvdbgrid_p.h"
#include "kvexporta_p.h"

#include <QMenu>

using namespace kvgrade;

namespace kvexporta
{

namespace
{

// Adds an entry to the menu, where the text "-" gives a separator instead of a labelled action.
// Every entry, separators included, is tagged with TagDoGrid.
QAction *Adiciona(QMenu *menu, const QString &texto)
{
    QAction *a = texto == QStringLiteral("-") ? menu->addSeparator() : menu->addAction(texto);
    DefineTag(a, TagDoGrid);
    return a;
}

// Adds a submenu action that calls the grid member acao with the grid itself as its argument. The
// grid is the connection's context, so the connection ends when the grid is destroyed.
template <typename F> void Item(QMenu *sub, const QString &texto, TKVDBGrid *grid, F acao)
{
    QAction *a = sub->addAction(texto);
    QObject::connect(a, &QAction::triggered, grid, [grid, acao] { (grid->*acao)(grid); });
}

} // namespace

void EntradaFiltrar(TKVDBGrid *grid, QMenu *menu)
{
    TKVDBFilterDialog *filtro = grid->KVFilterDialog();
    TDataSet *ds = grid->DataSet();
    // No entry when filtering is off or there is no dataset. An empty dataset gets no entry
    // either, unless a filter is set, so a filter that left no rows can still be changed.
    if (!grid->Filtrar() || !ds || (ds->IsEmpty() && ds->Filter().isEmpty())) return;
    QAction *a = Adiciona(menu, QStringLiteral("Filtrar"));
    // The dialog is captured when the menu is built. On trigger it runs only if the grid still
    // returns that same dialog.
    QObject::connect(a, &QAction::triggered, grid, [grid, filtro] {
        if (grid->KVFilterDialog() == filtro) filtro->Execute();
    });
}

void EntradasExporta(TKVDBGrid *grid, QMenu *menu)
{
    if (!grid->Exporta()) return;
    TDataSet *ds = grid->DataSet();
    Adiciona(menu, QStringLiteral("-"));
    QAction *imprimir = Adiciona(menu, QStringLiteral("Imprimir"));
    // The submenus are children of the menu and go away with it.
    auto *subImprimir = new QMenu(menu);
    imprimir->setMenu(subImprimir);
    Item(subImprimir, QStringLiteral("Retrato"), grid, &TKVDBGrid::ExpPDFRetrato);
    Item(subImprimir, QStringLiteral("Paisagem"), grid, &TKVDBGrid::ExpPDFPaisagem);
    QAction *exportar = Adiciona(menu, QStringLiteral("Exportar para"));
    auto *sub = new QMenu(menu);
    exportar->setMenu(sub);
    Item(sub, QStringLiteral("Word"), grid, &TKVDBGrid::ExpDOC);
    Item(sub, QStringLiteral("Excel"), grid, &TKVDBGrid::ExpXLS);
    Item(sub, QStringLiteral("Texto"), grid, &TKVDBGrid::ExpTXT);
    Item(sub, QStringLiteral("XML"), grid, &TKVDBGrid::ExpXML);
    Item(sub, QStringLiteral("HTML"), grid, &TKVDBGrid::ExpHTML);
    // Import is offered only on ClientDataSet or MemTable datasets, after the print and export
    // entries.
    if (ClientDataSet(ds) || MemTable(ds)) {
        QAction *importar = Adiciona(menu, QStringLiteral("Importar"));
        QObject::connect(importar, &QAction::triggered, grid, [grid] { grid->ImportarTXT(grid); });
    }
}

} // namespace kvexporta

TKVDBFilterDialog *TKVDBGrid::KVFilterDialog()
{
    // The dialog is looked up among direct children by object name. It is created and named on
    // first use, so later calls return the same object.
    auto *f = findChild<TKVDBFilterDialog *>(QStringLiteral("KVFilterDialog"), Qt::FindDirectChildrenOnly);
    if (!f) {
        f = new TKVDBFilterDialog(this);
        f->setObjectName(QStringLiteral("KVFilterDialog"));
        f->SetDBGrid(this);
    }
    return f;
}
