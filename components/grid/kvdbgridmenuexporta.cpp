// The context-menu entries of the filter dialog, the print, the exports and the import.

#include "kvdbgrid.h"

#include "kvdbgrid_p.h"
#include "kvexporta_p.h"

#include <QMenu>

using namespace kvgrade;

namespace kvexporta
{

namespace
{

QAction *Adiciona(QMenu *menu, const QString &texto)
{
    QAction *a = texto == QStringLiteral("-") ? menu->addSeparator() : menu->addAction(texto);
    DefineTag(a, TagDoGrid);
    return a;
}

template <typename F> void Item(QMenu *sub, const QString &texto, TKVDBGrid *grid, F acao)
{
    QAction *a = sub->addAction(texto);
    QObject::connect(a, &QAction::triggered, grid, [grid, acao] { (grid->*acao)(grid); });
}

} // namespace

void EntradaFiltrar(TKVDBGrid *grid, QMenu *menu)
{
    (void)grid, (void)menu;
}

void EntradasExporta(TKVDBGrid *grid, QMenu *menu)
{
    if (!grid->Exporta()) return;
    TDataSet *ds = grid->DataSet();
    Adiciona(menu, QStringLiteral("-"));
    QAction *exportar = Adiciona(menu, QStringLiteral("Exportar para"));
    auto *sub = new QMenu(menu);
    exportar->setMenu(sub);
    Item(sub, QStringLiteral("Word"), grid, &TKVDBGrid::ExpDOC);
    Item(sub, QStringLiteral("Excel"), grid, &TKVDBGrid::ExpXLS);
    Item(sub, QStringLiteral("Texto"), grid, &TKVDBGrid::ExpTXT);
    Item(sub, QStringLiteral("XML"), grid, &TKVDBGrid::ExpXML);
    Item(sub, QStringLiteral("HTML"), grid, &TKVDBGrid::ExpHTML);
    if (ClientDataSet(ds) || MemTable(ds)) {
        QAction *importar = Adiciona(menu, QStringLiteral("Importar"));
        QObject::connect(importar, &QAction::triggered, grid, [grid] { grid->ImportarTXT(grid); });
    }
}

} // namespace kvexporta
