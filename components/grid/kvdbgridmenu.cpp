// The grid's mouse rules, sorting by title click, the context menu and the column layout.

#include "kvdbgrid.h"

#include "kvdatabase.h"
#include "kvdbgrid_p.h"
#include "kverros.h"
#include "kvexporta_p.h"
#include "kvquery.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

using namespace kvgrade;

// ---------------------------------------------------------------------------------------------
// Mouse

void TKVDBGrid::MouseDown(QMouseEvent *e, QWidget *origem)
{
    FOptions |= dgTitleClick;
    // Cleared on every press so that only a column drag during this press (ColunaMovida) can block
    // the sort that TitleClickOrdena would run for the same click.
    FbMoveuColuna = false;
    FbMouseDown = true;
    if (e->button() == Qt::RightButton) MontaMenu(origem->mapTo(this, e->position().toPoint()));
}

void TKVDBGrid::MouseUp()
{
    if (FbMouseDown) FOptions &= ~dgTitleClick;
    FbMouseDown = false;
    // These modifiers are combined by CtrlPressionado with the live keyboard state, so clearing
    // them keeps a later sort from inheriting this press's keys.
    d->modificadores = {};
}

void TKVDBGrid::mousePressEvent(QMouseEvent *e)
{
    QTableView::mousePressEvent(e);
    d->ultimoClique = e->position().toPoint();
    MouseDown(e, viewport());
}

void TKVDBGrid::mouseReleaseEvent(QMouseEvent *e)
{
    // A release with no recorded press only resets the state; the base handler and CellClick are
    // skipped.
    if (!FbMouseDown) {
        MouseUp();
        return;
    }
    QTableView::mouseReleaseEvent(e);
    const QModelIndex i = indexAt(e->position().toPoint());
    // A click counts only when press and release fall on the same valid cell; pressing on row 2,
    // column 3 and releasing on column 4 gives no CellClick.
    const bool mesmaCelula = i.isValid() && i == indexAt(d->ultimoClique);
    // State is reset before CellClick runs, so code reached from it already sees no button held.
    MouseUp();
    if (e->button() == Qt::LeftButton && mesmaCelula) {
        if (TKVColumn *c = Column(i.column())) CellClick(c);
    }
}

// ---------------------------------------------------------------------------------------------
// Context menu

void TKVDBGrid::MontaMenu(const QPoint &posNaGrade)
{
    // The column under the mouse, on a title or on a data row.
    TKVColumn *coluna = nullptr;
    // The point is tried against the header first, and only while it is visible, then against the
    // viewport; a point outside both leaves coluna null, which disables "Ocultar coluna".
    const QPoint emTitulos = horizontalHeader()->mapFrom(this, posNaGrade);
    const QPoint naVista = viewport()->mapFrom(this, posNaGrade);
    if (horizontalHeader()->isVisible() && horizontalHeader()->rect().contains(emTitulos))
        coluna = Column(horizontalHeader()->logicalIndexAt(emTitulos));
    else if (viewport()->rect().contains(naVista))
        coluna = Column(columnAt(naVista.x()));

    QMenu *menu = nullptr;
    // Menu order: the column's own menu, then the grid's assigned popup, then a menu created once
    // and kept in d; tag 0 adds a separator before the grid's entries, tag 1 does not.
    if (coluna && coluna->PopupMenu()) {
        menu = coluna->PopupMenu();
        DefineTag(menu, 0);
    } else if (d->popupMenu) {
        menu = d->popupMenu;
        DefineTag(menu, 0);
    } else {
        if (!d->menuDoGrid) d->menuDoGrid = new QMenu(parentWidget() ? parentWidget() : this);
        menu = d->menuDoGrid;
        DefineTag(menu, 1);
        // Storing the created menu as popupMenu lets contextMenuEvent show it, and later right
        // clicks reuse it through the second branch.
        d->popupMenu = menu;
    }
    // Records which menu was filled, so contextMenuEvent can tell whether a column's menu took
    // this right click.
    d->menuPreenchido = menu;

    // The entries of the previous right click go, from the last to the first.
    const QList<QAction *> antigas = menu->actions();
    for (auto it = antigas.rbegin(); it != antigas.rend(); ++it) {
        // Only entries tagged TagDoGrid are removed, so entries the menu's owner added stay; the
        // submenu has the menu, not the action, as parent, so it is deleted explicitly or it would
        // pile up on each right click.
        if (Tag(*it) != TagDoGrid) continue;
        QAction *a = *it;
        menu->removeAction(a);
        if (QMenu *sub = a->menu()) delete sub;
        delete a;
    }
    // "-" yields a separator; every entry gets TagDoGrid so the sweep above removes it on the next
    // right click.
    const auto adiciona = [menu](const QString &texto) {
        QAction *a = texto == QStringLiteral("-") ? menu->addSeparator() : menu->addAction(texto);
        DefineTag(a, TagDoGrid);
        return a;
    };
    if (Tag(menu) == 0) adiciona(QStringLiteral("-"));

    TDataSet *ds = DataSet();
    // Clearing the sort and the colour scale are offered only for in-memory data: a client dataset
    // or a mem table.
    const bool emMemoria = ClientDataSet(ds) || MemTable(ds);
    kvexporta::EntradaFiltrar(this, menu);
    if (FOrdenacao && emMemoria) {
        QAction *limpar = adiciona(QStringLiteral("Limpar ordenação"));
        connect(limpar, &QAction::triggered, this, [this] { LimparOrdenacao(this); });
        // Both kinds are read through TKVMemDataSet for the index name, while the count comes from
        // each kind's own index list; clearing is enabled only with a selected index and at least
        // one defined.
        auto *mem = static_cast<TKVMemDataSet *>(ds);
        const int indices = ClientDataSet(ds) ? static_cast<TKVClientDataSet *>(ds)->IndexDefs().Count()
                                              : static_cast<TKVMemTable *>(ds)->Indexes().Count();
        limpar->setEnabled(!mem->IndexName().isEmpty() && indices > 0);
    }
    if (emMemoria) {
        QAction *escala = adiciona(QStringLiteral("Escala de cor"));
        connect(escala, &QAction::triggered, this, [this] { EscalaCor(this); });
    }
    QAction *ocultar = adiciona(QStringLiteral("Ocultar coluna"));
    connect(ocultar, &QAction::triggered, this, &TKVDBGrid::OcultaColuna);
    QAction *exibir = adiciona(QStringLiteral("Exibir coluna"));
    auto *sub = new QMenu(menu);
    exibir->setMenu(sub);

    if (coluna) {
        // FiColumnIndex keeps the clicked column: OcultaColuna hides it, and ExibeColuna and
        // ExibeTodas put shown columns at that position.
        FiColumnIndex = coluna->Index();
        ocultar->setEnabled(true);
    } else {
        ocultar->setEnabled(false);
    }
    int ocultas = 0;
    // Each hidden column is listed by title; the lambda reads Index() when triggered, since hides
    // and moves can change indexes after the menu is built.
    for (TKVColumn *c : d->colunas) {
        if (c->Visible()) continue;
        QAction *a = sub->addAction(c->TitleCaption());
        const int indice = c->Index();
        DefineTag(a, indice);
        connect(a, &QAction::triggered, this, [this, c] { ExibeColuna(c->Index()); });
        ++ocultas;
    }
    // "Todas" appears only with two or more hidden columns; with one, its own entry is enough.
    if (ocultas > 1) {
        sub->addSeparator();
        QAction *todas = sub->addAction(QStringLiteral("Todas"));
        DefineTag(todas, TagTodas);
        connect(todas, &QAction::triggered, this, &TKVDBGrid::ExibeTodas);
    }
    exibir->setEnabled(ocultas > 0);
    kvexporta::EntradasExporta(this, menu);

    // Only a column's own menu is popped up here; the grid's menus are shown by contextMenuEvent.
    if (coluna && coluna->PopupMenu() == menu) menu->popup(QCursor::pos());
}

void TKVDBGrid::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu *menu = d->popupMenu;
    // Before any right click has filled a menu, menuPreenchido is null and popupMenu is shown as
    // it is.
    if (!menu || (d->menuPreenchido && d->menuPreenchido != menu)) return; // a column's menu is already up
    menu->popup(e->globalPos());
}

void TKVDBGrid::OcultaColuna()
{
    TKVColumn *c = Column(FiColumnIndex);
    if (!c) return;
    c->FVisible = false;
    // A hidden column goes to the end, so visible columns keep the leading positions.
    MoveColumn(c->Index(), ColumnCount() - 1);
    LayoutMudou();
}

void TKVDBGrid::ExibeColuna(int indice)
{
    TKVColumn *c = Column(indice);
    if (!c) return;
    c->FVisible = true;
    // The shown column lands on the remembered position, clamped to the column range;
    // FiColumnIndex 7 with 5 columns gives position 4.
    MoveColumn(c->Index(), std::clamp(FiColumnIndex, 0, ColumnCount() - 1));
    LayoutMudou();
}

void TKVDBGrid::ExibeTodas()
{
    // The loop runs over a copy, so it is unaffected if MoveColumn reorders d->colunas.
    const std::vector<TKVColumn *> colunas = d->colunas;
    int k = 0;
    for (TKVColumn *c : colunas) {
        if (c->Visible()) continue;
        c->FVisible = true;
        // k places the columns one after another: FiColumnIndex 2 with three hidden columns puts
        // them at 2, 3 and 4.
        MoveColumn(c->Index(), std::clamp(FiColumnIndex + k, 0, ColumnCount() - 1));
        ++k;
    }
    LayoutMudou();
}

// After a hide, show or move: the view follows the columns and the layout is stored; a failing
// statement is shown to the user.
void TKVDBGrid::LayoutMudou()
{
    // The view is updated first, so a failing store still leaves the new layout on screen.
    AplicaNaVista();
    try {
        GravaLayoutColunas();
    } catch (const Exception &e) {
        TrataErro(e.Message());
    }
}

// A title dragged to another place: the column moves in the collection (the view keeps its
// columns in collection order).
void TKVDBGrid::ColunaMovida(int de, int para)
{
    // The queued code moves a header section back, which signals a move again; aplicando makes
    // that second call return at once.
    if (d->aplicando) return;
    FbMoveuColuna = true;
    // Queued so the header finishes its own drag handling before the section is put back.
    QMetaObject::invokeMethod(
        this,
        [this, de, para] {
            d->aplicando = true;
            // The visual move is undone first; MoveColumn then moves the column in the collection,
            // and LayoutMudou rebuilds the view from it.
            horizontalHeader()->moveSection(para, de);
            d->aplicando = false;
            MoveColumn(de, para);
            SetSelectedIndex(para);
            LayoutMudou();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Layout storage

namespace
{

// "{NAME}" becomes the physical name ARQLOCAL gives for it (the per-company copy first), or
// nothing when ARQLOCAL has none.
QString ResolveChaves(TKVDatabase *db, const QString &texto)
{
    // Only the first brace pair is replaced; text without a closing brace after an opening one is
    // returned unchanged.
    const qsizetype a = texto.indexOf(QLatin1Char('{'));
    const qsizetype f = texto.indexOf(QLatin1Char('}'), a + 1);
    if (a < 0 || f < 0) return texto;
    const QString x = texto.mid(a + 1, f - a - 1).trimmed();
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL.Add(QStringLiteral("SELECT ARQUIVO FROM ARQLOCAL"));
    // LIKE's "_" matches any single character, so with the length test, "OPCOES_USUARIO" (14
    // characters) matches itself or any 18-character name starting with it; descending order puts
    // suffixed names ahead of the bare one, and only the first row is used.
    q.SQL.Add(QStringLiteral("WHERE (ARQUIVO LIKE ") + LiteralSQL(x.toUpper() + QStringLiteral("_%")));
    q.SQL.Add(QStringLiteral("AND UDF_LEN(ARQUIVO) = (UDF_LEN(") + LiteralSQL(x) + QStringLiteral(")+4)) "));
    q.SQL.Add(QStringLiteral("OR (ARQUIVO = ") + LiteralSQL(x) + QStringLiteral(") "));
    q.SQL.Add(QStringLiteral("ORDER BY ARQUIVO DESCENDING "));
    q.Open();
    const QString nome =
        q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("ARQUIVO"))->AsString().trimmed();
    q.Close();
    return texto.left(a) + nome + texto.mid(f + 1);
}

} // namespace

void TKVDBGrid::GravaLayoutColunas()
{
    const QString usuario = UsuarioERP ? UsuarioERP() : QString();
    TKVDatabase *db = BaseDados();
    // Nothing is stored without a database or a user name, nor below when the table name does not
    // resolve.
    if (!db || usuario.isEmpty()) return;
    const QString tabela = ResolveChaves(db, QStringLiteral("{OPCOES_USUARIO}"));
    if (tabela.trimmed().isEmpty()) return;
    QString valor;
    // The value is a comma-terminated list of visible field names in collection order, such as
    // "CODIGO,NOME,", truncated to 1024 characters on insert.
    for (TKVColumn *c : d->colunas)
        if (c->Visible()) valor += c->FieldName() + QLatin1Char(',');
    // The row is keyed by window class, user and the grid's objectName; deleting then inserting
    // replaces any earlier layout for that key.
    const QString tela = LiteralSQL(QString::fromLatin1(window()->metaObject()->className()));
    const QString u = LiteralSQL(usuario);
    const QString g = LiteralSQL(objectName());
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL << QStringLiteral("DELETE FROM ") + tabela << QStringLiteral("WHERE TELA     = ") + tela
          << QStringLiteral("AND USUARIO    = ") + u << QStringLiteral("AND COMPONENTE = ") + g;
    q.ExecSQL();
    q.SQL.Clear();
    q.SQL << QStringLiteral("INSERT INTO ") + tabela +
                 QStringLiteral(" (TELA, USUARIO, COMPONENTE, VALOR) VALUES ( ")
          << tela + QLatin1Char(',') << u + QLatin1Char(',') << g + QLatin1Char(',')
          << LiteralSQL(valor.left(1024)) + QLatin1Char(')');
    q.ExecSQL();
    // CommitRetaining commits while keeping the transaction open for the grid's other queries.
    if (TKVTransaction *t = db->Transaction()) t->CommitRetaining();
}

void TKVDBGrid::TitleClickOrdena(TKVColumn *column)
{
    TDataSet *ds = DataSet();
    // No sort after a drag in the same press, with sorting off, without a field, or on a binary
    // field.
    if (!ds || FbMoveuColuna || !FOrdenacao || !column || !column->Field() || CampoBinario(column->Field()))
        return;
    if (auto *cds = qobject_cast<TKVClientDataSet *>(ds))
        p_Ordena(this, column, cds);
    else if (auto *fmt = qobject_cast<TKVMemTable *>(ds))
        p_Ordena(this, column, fmt);
}

namespace
{

// Steps 4 and 5 of a sort click on the index being made: Ctrl adds the field or flips it; a plain
// click sorts by the field alone, flipping it when it is already the only key.
void AplicaClique(TIndexDef &n, const QString &nome, bool ctrl, bool usaOpcoes)
{
    const QString item = nome + QLatin1Char(';');
    // With Ctrl, Fields "A;B;" and no DescFields: Ctrl on B gives DescFields "B;", again removes
    // it, and Ctrl on C appends "C;" to Fields.
    if (ctrl) {
        const QStringList fl = PartesDaLista(n.Fields);
        const QStringList dl = PartesDaLista(n.DescFields);
        if (!fl.contains(nome)) {
            n.Fields += item;
        } else if (!dl.contains(nome)) {
            n.DescFields += item;
            // The mem table caller passes false, so ixDescending is set only for client datasets.
            if (usaOpcoes) n.Options = ixDescending;
        } else {
            // A leading entry is cut up to the first ";"; elsewhere ";B;" is collapsed to ";".
            // Options are reset only when no descending field remains.
            if (n.DescFields.startsWith(item))
                n.DescFields = n.DescFields.mid(n.DescFields.indexOf(QLatin1Char(';')) + 1);
            else
                n.DescFields.replace(QLatin1Char(';') + item, QStringLiteral(";"));
            if (n.DescFields.isEmpty()) n.Options = 0;
        }
        return;
    }
    // Plain clicks on A cycle: another field becomes "A;" ascending, then A descending, then
    // ascending again.
    if (n.Fields != item) {
        n.Fields = item;
        n.DescFields.clear();
        n.Options = 0;
    } else if (!n.DescFields.isEmpty()) {
        n.DescFields.clear();
        n.Options = 0;
    } else {
        n.DescFields = item;
        if (usaOpcoes) n.Options = ixDescending;
    }
}

QString NomeDoIndice()
{
    // The name comes from seconds and milliseconds only, so it can repeat; p_Ordena renames any
    // index already holding it.
    return QStringLiteral("INDICE") + QTime::currentTime().toString(QStringLiteral("ss_zzz"));
}

} // namespace

static bool CtrlPressionado(Qt::KeyboardModifiers doClique)
{
    // Ctrl counts if it was stored for the click or is held now.
    return (doClique | QGuiApplication::keyboardModifiers()) & Qt::ControlModifier;
}

void TKVDBGrid::p_Ordena(TKVDBGrid *grid, TKVColumn *column, TKVClientDataSet *ds)
{
    (void)grid;
    if (!ds || !ds->Active() || !column) return;
    const QString n = NomeDoIndice();
    QString f, dl;
    // The current index's fields and descending fields are carried into the new index, so Ctrl
    // clicks extend the existing sort; the old definitions are dropped.
    if (!ds->IndexName().isEmpty() && ds->IndexDefs().Count() > 0) {
        if (const TIndexDef *atual = ds->IndexDefs().Find(ds->IndexName())) {
            f = atual->Fields;
            dl = atual->DescFields;
        }
        // The index name is cleared before the definitions, so the dataset never points at a
        // removed definition.
        ds->SetIndexName(QString());
        ds->IndexDefs().Update();
        ds->IndexDefs().Clear();
    } else {
        ds->IndexDefs().Update();
    }
    if (TIndexDef *velho = ds->IndexDefs().Find(n)) velho->Name += QStringLiteral("_");
    TIndexDef &def = ds->IndexDefs().Add(n, f);
    def.DescFields = dl;
    AplicaClique(def, column->FieldName(), CtrlPressionado(d->modificadores), true);
    ds->SetIndexName(n);
    // Moves to the first record in the new order.
    ds->First();
}

void TKVDBGrid::p_Ordena(TKVDBGrid *grid, TKVColumn *column, TKVMemTable *ds)
{
    (void)grid;
    if (!ds || !ds->Active() || !column) return;
    // Indexes are switched off while the list is rebuilt and back on once the new one is marked
    // active.
    ds->SetIndexesActive(false);
    const QString n = NomeDoIndice();
    QString f, dl;
    if (!ds->IndexName().isEmpty() && ds->Indexes().Count() > 0) {
        if (const TIndexDef *atual = ds->Indexes().Find(ds->IndexName())) {
            f = atual->Fields;
            dl = atual->DescFields;
        }
        ds->SetIndexName(QString());
        ds->Indexes().Clear();
    }
    if (TIndexDef *velho = ds->Indexes().Find(n)) velho->Name += QStringLiteral("_");
    TIndexDef &def = ds->Indexes().Add(n, f);
    def.DescFields = dl;
    AplicaClique(def, column->FieldName(), CtrlPressionado(d->modificadores), false);
    def.Active = true;
    ds->SetIndexesActive(true);
    ds->SetIndexName(n);
    ds->First();
}

void TKVDBGrid::LimparOrdenacao(QObject *sender)
{
    (void)sender;
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active()) return;
    try {
        if (auto *cds = qobject_cast<TKVClientDataSet *>(ds)) {
            cds->SetIndexName(QString());
            cds->IndexDefs().Update();
            cds->IndexDefs().Clear();
        } else if (auto *fmt = qobject_cast<TKVMemTable *>(ds)) {
            fmt->SetIndexName(QString());
            fmt->Indexes().Clear();
        }
    } catch (const Exception &e) {
        TrataErro(e.Message());
    }
    // NovoLayout runs even when clearing failed and the error was shown.
    NovoLayout();
}
