// The grid itself: its columns, creation, properties, cell painting with the colour and title
// markers, the colour scale, check boxes with mark-all, and keys. See kvdbgridmenu.cpp for the
// mouse rules, sorting, menu and column layout, kvdbgrideditores.cpp for the in-place editors.

#include "kvdbgrid.h"

#include "kvdatabase.h"
#include "kvdateedit.h"
#include "kvdbgrid_p.h"
#include "kverros.h"
#include "kvquery.h"
#include "kvtable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <cmath>

using namespace kvgrade;

// The dataset's model, titled with the grid's column captions.
class TKVModeloGrade : public TKVDataSetModel
{
public:
    // Passes the grid as the base model's parent and keeps it so that header titles come from the
    // grid's own column list rather than from the dataset's field names.
    explicit TKVModeloGrade(TKVDBGrid *grid) : TKVDataSetModel(grid), FGrid(grid) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display text is replaced. A section with no matching TKVColumn, such as
        // one past the end of the list, gets an empty QVariant. Vertical headers and every other
        // role go to the base model unchanged.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const TKVColumn *c = FGrid->Column(section);
            return c ? c->TitleCaption() : QVariant();
        }
        return TKVDataSetModel::headerData(section, orientation, role);
    }

private:
    TKVDBGrid *FGrid;
};

// ---------------------------------------------------------------------------------------------
// Title row, indicator and cell painting

class TKVTitulos : public QHeaderView
{
public:
    // Clickable sections make the header emit sectionClicked, which the grid's constructor routes
    // to TitleClick. Turning highlighting off keeps the current column's title from changing its
    // look.
    explicit TKVTitulos(TKVDBGrid *grid) : QHeaderView(Qt::Horizontal, grid), FGrid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        p->save();
        // The base section is painted first and the grid's markers are drawn over it. Each step
        // runs inside its own save/restore pair, so pens, brushes and fonts set by one step never
        // carry into the other.
        QHeaderView::paintSection(p, rect, logicalIndex);
        p->restore();
        p->save();
        FGrid->DesenhaMarcadores(p, rect, logicalIndex);
        p->restore();
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The header's own press handling runs first, so resizing and moving start as usual.
        // MouseDown is then told which header the press came from.
        QHeaderView::mousePressEvent(e);
        FGrid->MouseDown(e, this);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release that the grid did not see pressed skips QHeaderView's release handling, so no
        // sectionClicked is emitted and TitleClick does not run. MouseUp still runs so the
        // gesture's state is closed.
        if (!FGrid->FbMouseDown) {
            // A mouse-up without its mouse-down on this grid clicks nothing.
            FGrid->MouseUp();
            return;
        }
        // The modifiers are stored before the base release, which is where sectionClicked fires,
        // so code reached from that click can read which keys were held.
        FGrid->d->modificadores = e->modifiers();
        QHeaderView::mouseReleaseEvent(e);
        FGrid->MouseUp();
    }
    // A header's context-menu event reaches the header, never the grid: the grid's menu is shown
    // from here.
    void contextMenuEvent(QContextMenuEvent *e) override { FGrid->contextMenuEvent(e); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        QHeaderView::mouseMoveEvent(e);
        // Resetting only when the value is not already 0 avoids repainting the cells on every
        // mouse move over the titles.
        if (FGrid->FDestacarLinha && FGrid->FMouseOverRow != 0) {
            // Over the titles the grid row is 0: no data row is highlighted.
            FGrid->FMouseOverRow = 0;
            FGrid->viewport()->update();
        }
    }

private:
    TKVDBGrid *FGrid;
};

// The indicator column: an arrow at the current record.
class TKVIndicador : public QHeaderView
{
public:
    // A fixed 14-pixel indicator column; the Fixed mode stops the user from dragging row heights.
    explicit TKVIndicador(TKVDBGrid *grid) : QHeaderView(Qt::Vertical, grid), FGrid(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setFixedWidth(14);
    }

protected:
    // Each row gets a button-coloured background with right and bottom lines. Only the current row
    // also gets a solid right-pointing triangle, 4 by 8 pixels, centred in the section.
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        p->fillRect(rect, palette().button());
        p->setPen(palette().mid().color());
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (FGrid->currentIndex().isValid() && FGrid->currentIndex().row() == logicalIndex) {
            const QPoint c = rect.center();
            const QPoint pts[3] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
            p->setBrush(Qt::black);
            p->setPen(Qt::black);
            p->drawPolygon(pts, 3);
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        QHeaderView::mousePressEvent(e); // a left click moves to that row
        // After the base press has moved the row, MouseDown is told the press came from the
        // indicator.
        FGrid->MouseDown(e, this);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The same gate as on the titles: the base release runs only for a press the grid
        // recorded, while MouseUp always runs.
        if (FGrid->FbMouseDown) QHeaderView::mouseReleaseEvent(e);
        FGrid->MouseUp();
    }
    void contextMenuEvent(QContextMenuEvent *e) override { FGrid->contextMenuEvent(e); }

private:
    TKVDBGrid *FGrid;
};

// Paints every cell from the grid's colour rules (CorDeFundo), draws check boxes for check-box
// columns, and cuts long texts in binary fields to fit the cell.
class TKVDelegado : public QStyledItemDelegate
{
public:
    explicit TKVDelegado(TKVDBGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    // The grid's in-place text editor is a class of its own, not one of the edits Enter-as-Tab
    // acts on: Enter in it ends the edit.
    QWidget *createEditor(QWidget *pai, const QStyleOptionViewItem &opcao,
                          const QModelIndex &index) const override
    {
        QWidget *e = QStyledItemDelegate::createEditor(pai, opcao, index);
        // The tag is a dynamic property on the created widget; code elsewhere can read it to tell
        // this editor apart from other edits.
        if (e) e->setProperty("ClassName", QStringLiteral("TDBGridInplaceEdit"));
        return e;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &index) const override
    {
        TKVColumn *coluna = FGrid->Column(index.column());
        const bool selecionada = opcao.state & QStyle::State_Selected;
        QColor corFonte;
        // The background and the font colour are both worked out by CorDeFundo, from the column
        // colour, selection, zebra, hover and colour-scale rules, before anything else is drawn.
        const QColor fundo = FGrid->CorDeFundo(index.row(), index.column(), selecionada, &corFonte);
        const QRect r = opcao.rect;
        p->fillRect(r, fundo);
        // A section with no TKVColumn gets only the background.
        if (!coluna) return;
        TField *campo = coluna->Field();
        if (coluna->CheckBox()) {
            // Checked only when the field holds exactly the checked value.
            const QString texto = campo ? index.data(Qt::DisplayRole).toString() : QString();
            // The check box is drawn by the grid's style, which follows the platform's look, and
            // is never a real widget; clicks and the space key toggle the value through CellClick.
            QStyleOptionButton caixa;
            caixa.rect = r.adjusted(2, 2, -2, -2);
            // The box side is the smallest of the inset cell's width, its height and 13, and the
            // box is centred on the cell. For example, an 80x20 cell inset to 76x16 gives a
            // 13-pixel box.
            const int lado = std::min({caixa.rect.width(), caixa.rect.height(), 13});
            caixa.rect = QRect(r.center().x() - lado / 2, r.center().y() - lado / 2, lado, lado);
            caixa.state = QStyle::State_Enabled |
                          (texto == coluna->ValueChecked() ? QStyle::State_On : QStyle::State_Off);
            FGrid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caixa, p, FGrid);
            return;
        }
        const QString texto = index.data(Qt::DisplayRole).toString();
        p->setFont(coluna->Font());
        p->setPen(corFonte);
        // This branch covers binary fields whose text contains neither of the two markers tested
        // here. Such texts are cut with CortaTexto instead of being drawn with the column's
        // alignment.
        if (CampoBinario(campo) && !texto.contains(QStringLiteral("BMB®")) &&
            !texto.contains(QStringLiteral("JFIF"))) {
            // Long texts: cut to the cell with "...", drawn from its top-left corner.
            const QRect alvo = r.adjusted(2, 2, 0, -2);
            // The text is trimmed before it is measured, and the width is the cell's less its
            // 2-pixel left margin.
            const QString cortado = FGrid->CortaTexto(p->fontMetrics(), texto.trimmed(), alvo.width());
            p->save();
            p->setClipRect(alvo);
            p->drawText(alvo, Qt::AlignLeft | Qt::AlignTop, cortado);
            p->restore();
            return;
        }
        // All other cells are clipped to the cell and drawn with 2 pixels of margin on each side,
        // using the column's alignment and centred vertically.
        p->save();
        p->setClipRect(r);
        p->drawText(r.adjusted(2, 0, -2, 0), int(coluna->Alignment() | Qt::AlignVCenter), texto);
        p->restore();
    }

private:
    TKVDBGrid *FGrid;
};

// Returns the text unchanged when the width is 20 pixels or less, when the text already fits, or
// when the text is empty. Otherwise it first guesses a length from the width of the first
// character, then shortens it until it fits.
QString TKVDBGrid::CortaTexto(const QFontMetrics &fm, const QString &texto, int largura)
{
    const QString reticencias = QStringLiteral("...");
    if (largura <= 20 || fm.horizontalAdvance(texto) <= largura || texto.isEmpty()) return texto;
    const int primeira = std::max(1, fm.horizontalAdvance(texto.at(0)));
    // The first guess is width divided by the first character's advance (at least 1), plus 5
    // characters, plus "...". For example, width 100 with an 8-pixel first character gives 17
    // characters plus "...".
    QString s = texto.left(largura / primeira + 5) + reticencias;
    // The loop stops once the text fits or nothing but "..." is left. So for any text it tries,
    // the result is at most "..." and never empty.
    while (fm.horizontalAdvance(s) > largura && s != reticencias) {
        // The last 4 characters become "...": one character fewer per step.
        s = s.left(std::max<qsizetype>(0, s.size() - 4)) + reticencias;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// TKVColumn

TKVColumn::TKVColumn(TKVDBGrid *grid, const QString &fieldName)
    : QObject(grid), FGrid(grid), FFieldName(fieldName), FTitleCaption(fieldName), FFont(grid->font())
{
}

int TKVColumn::Index() const
{
    // A linear search of the grid's column list. A column that is no longer in the list gives -1,
    // and the setters below use that to skip the view.
    const auto &v = FGrid->d->colunas;
    const auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

TField *TKVColumn::Field() const
{
    TDataSet *ds = FGrid->DataSet();
    // Gives null for no dataset, an inactive dataset or an empty field name; otherwise it gives
    // whatever FindField gives for the name.
    if (!ds || !ds->Active() || FFieldName.isEmpty()) return nullptr;
    return ds->FindField(FFieldName);
}

void TKVColumn::SetFieldName(const QString &v)
{
    // Setting the same name does nothing. A new name makes the model work out again which field
    // each column shows.
    if (v == FFieldName) return;
    FFieldName = v;
    FGrid->ColunasMudaram();
}

void TKVColumn::SetTitleCaption(const QString &v)
{
    // The title and look setters below only store the value and repaint through Atualiza; none of
    // them remaps the model.
    FTitleCaption = v;
    Atualiza();
}

void TKVColumn::SetWidth(int v)
{
    // Negative widths are stored as 0. The header is resized only while the column is in the list
    // and no other resize is already being applied; the aplicando flag stops the sectionResized
    // handler from writing the width back.
    FWidth = std::max(0, v);
    const int i = Index();
    if (i >= 0 && !FGrid->d->aplicando) {
        FGrid->d->aplicando = true;
        FGrid->horizontalHeader()->resizeSection(i, FWidth);
        FGrid->d->aplicando = false;
    }
}

void TKVColumn::SetVisible(bool v)
{
    FVisible = v;
    const int i = Index();
    // Hiding sizes the header section to 0. The constructor's sectionResized handler then keeps
    // FWidth, because the column is not visible.
    if (i >= 0) FGrid->setColumnHidden(i, !v);
}

Qt::Alignment TKVColumn::Alignment() const
{
    // An explicit alignment always wins. Without one, check boxes are centred, numeric fields are
    // right-aligned and everything else is left-aligned.
    if (FAlignment) return *FAlignment;
    if (FCheckBox) return Qt::AlignHCenter;
    if (TField *f = Field(); f && KVTipoNumerico(f->DataType())) return Qt::AlignRight;
    return Qt::AlignLeft;
}

void TKVColumn::SetColor(const QColor &c)
{
    FColor = c;
    Atualiza();
}

void TKVColumn::SetFont(const QFont &f)
{
    FFont = f;
    Atualiza();
}

void TKVColumn::SetCheckBox(bool v)
{
    FCheckBox = v;
    Atualiza();
}

void TKVColumn::SetCheckAll(bool v)
{
    FCheckAll = v;
    Atualiza();
}

void TKVColumn::SetValueChecked(const QString &v)
{
    FValueChecked = v;
    Atualiza();
}

void TKVColumn::Atualiza()
{
    // Repaints both the title row and the cells, so title, colour, font and check-box changes show
    // at once.
    FGrid->horizontalHeader()->viewport()->update();
    FGrid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// TKVDBGrid: creation

std::function<QString()> TKVDBGrid::UsuarioERP = &TKVDBGrid::UsuarioDoRegistro;

std::function<void(QWidget *, const QString &)> TKVDBGrid::MostraErro = [](QWidget *pai,
                                                                           const QString &texto) {
    // The default error display is a critical message box over the given widget's window, titled
    // with the application's display name. Being a static std::function, it can be replaced for
    // every grid at once.
    QMessageBox::critical(pai ? pai->window() : nullptr, QApplication::applicationDisplayName(), texto);
};

QString TKVDBGrid::UsuarioDoRegistro()
{
    // Reads "Usuario" from the current user's native settings store under the fixed organisation
    // and application names; it gives an empty string when the key is absent.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Venda"),
                QStringLiteral("Parametros"));
    return s.value(QStringLiteral("Usuario")).toString();
}

TKVDBGrid::TKVDBGrid(QWidget *parent) : QTableView(parent), d(std::make_unique<Private>())
{
    // The model exists before the headers and delegate are set, and setModel comes after them, so
    // the custom headers are the ones tied to the model.
    d->modelo = new TKVModeloGrade(this);
    setHorizontalHeader(new TKVTitulos(this));
    setVerticalHeader(new TKVIndicador(this));
    setItemDelegate(new TKVDelegado(this));
    setModel(d->modelo);
    // Row height is the font's line height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setWordWrap(false);
    // Mouse tracking lets mouseMoveEvent arrive with no button held, which the row highlight
    // needs.
    viewport()->setMouseTracking(true);

    // Cursor clones used by the colour scale. ogCDS is used when the dataset is a client dataset
    // and ogFMT in every other case; EscalaCor fills them and PosicoesDaEscala sorts them.
    d->ogCDS = new TKVClientDataSet(this);
    d->ogFMT = new TKVMemTable(this);

    // Reset signals save and restore the current column and reapply widths. Row and data signals
    // clear the colour-scale caches. The model's current-line signal moves the view's cursor.
    connect(d->modelo, &QAbstractItemModel::modelAboutToBeReset, this, &TKVDBGrid::AntesDeRecarregar);
    connect(d->modelo, &QAbstractItemModel::modelReset, this, &TKVDBGrid::AposRecarregar);
    for (auto sinal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(d->modelo, sinal, this, &TKVDBGrid::DadosMudaram);
    connect(d->modelo, &QAbstractItemModel::dataChanged, this, &TKVDBGrid::DadosMudaram);
    connect(d->modelo, &TKVDataSetModel::LinhaAtualAlterada, this, &TKVDBGrid::PosicaoMudou);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int i) {
        if (TKVColumn *c = Column(i)) TitleClick(c);
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int de, int para) { ColunaMovida(de, para); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int largura) {
        // Resizes done by the grid itself, under aplicando, already set FWidth, so they are not
        // copied back.
        if (d->aplicando) return;
        // Hiding a section sizes it to 0; a hidden column keeps its width (the print uses it).
        if (TKVColumn *c = Column(i); c && (c->FVisible || largura > 0)) c->FWidth = largura;
    });

    // The corner above the indicator shows the sortable mark.
    if (auto *canto = findChild<QAbstractButton *>()) canto->installEventFilter(this);

    // The in-place editors: not part of the tab chain until one is opened.
    d->oData = new TKVEdtDate(this);
    // Both editors start hidden and take focus only by click.
    d->oData->hide();
    d->oData->setFocusPolicy(Qt::ClickFocus);
    d->oData->setFrame(false);
    d->oData->installEventFilter(this);
    d->oMemo = new TKVMemo(this, this);
    d->oMemo->hide();
    d->oMemo->setFocusPolicy(Qt::ClickFocus);
    d->oMemo->installEventFilter(this);
    // Application-wide focus changes reach FocoMudou; the destructor disconnects this first.
    connect(qApp, &QApplication::focusChanged, this, &TKVDBGrid::FocoMudou);

    // Exporting on, sorting marks, row highlight and automatic titles off. SetOptions then applies
    // the default option set to the view.
    FExporta = true;
    FOrdenacao = false;
    FDestacarLinha = false;
    FTituloAutomatico = false;
    SetOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
               dgConfirmDelete | dgCancelOnExit);
}

TKVDBGrid::~TKVDBGrid()
{
    // Freeing a focused editor moves the focus: nothing may reach the editors being freed.
    disconnect(qApp, &QApplication::focusChanged, this, &TKVDBGrid::FocoMudou);
    // The editors live on the grid's parent while open: they go with the grid.
    delete d->oData;
    // The popup menu is deleted only while the QPointer still holds it.
    delete d->oMemo;
    if (d->menuDoGrid) delete d->menuDoGrid.data();
    // The model is detached from the dataset while the grid is still whole, so the dataset's
    // signals stop reaching it.
    d->modelo->SetDataSet(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Properties

TDataSet *TKVDBGrid::DataSet() const
{
    return d->dataSet;
}

TKVDataSetModel *TKVDBGrid::Modelo() const
{
    return d->modelo;
}

void TKVDBGrid::SetDataSet(TDataSet *ds)
{
    if (ds == d->dataSet) return;
    // Every connection from the old dataset to this grid is dropped, including ones made
    // elsewhere.
    if (d->dataSet) disconnect(d->dataSet, nullptr, this, nullptr);
    d->dataSet = ds;
    // Colour-scale positions and the field-name signature belong to the old dataset, so both are
    // cleared. This also forces PreparaColunas to rebuild default columns.
    d->escalas.clear();
    d->assinaturaCampos.clear();
    if (ds) {
        // Connected before the model's own handler: the columns are ready when it reads again.
        connect(ds, &TDataSet::DadosAlterados, this, &TKVDBGrid::PreparaColunas);
        // A state change also reaches EstadoMudou, which watches for an empty grid leaving insert.
        connect(ds, &TDataSet::EstadoAlterado, this, &TKVDBGrid::PreparaColunas);
        connect(ds, &TDataSet::EstadoAlterado, this, &TKVDBGrid::EstadoMudou);
    }
    // The columns are prepared for the new fields before the model is handed the dataset, so its
    // first read already has the right column map.
    PreparaColunas();
    d->modelo->SetDataSet(ds);
}

TKVDatabase *TKVDBGrid::BaseDados() const
{
    return d->baseDados;
}

void TKVDBGrid::SetBaseDados(TKVDatabase *db)
{
    // Stored only; the grid itself makes no use of it.
    d->baseDados = db;
}

TKVTable *TKVDBGrid::Empresa() const
{
    return d->empresa;
}

void TKVDBGrid::SetEmpresa(TKVTable *t)
{
    d->empresa = t;
}

void TKVDBGrid::SetZebrado(bool v)
{
    // The flag setters here return at once when nothing changes; otherwise they repaint through
    // NovoLayout. The colour setters only repaint the cells.
    if (v == FZebrado) return;
    FZebrado = v;
    NovoLayout();
}

void TKVDBGrid::SetZeb_Cor1(const QColor &c)
{
    FZebCor1 = c;
    viewport()->update();
}

void TKVDBGrid::SetZeb_Cor2(const QColor &c)
{
    FZebCor2 = c;
    viewport()->update();
}

void TKVDBGrid::SetExporta(bool v)
{
    if (v == FExporta) return;
    FExporta = v;
    NovoLayout();
}

void TKVDBGrid::SetOrdenacao(bool v)
{
    if (v == FOrdenacao) return;
    FOrdenacao = v;
    NovoLayout();
}

void TKVDBGrid::SetDestacarLinha(bool v)
{
    if (v == FDestacarLinha) return;
    FDestacarLinha = v;
    NovoLayout();
}

void TKVDBGrid::SetDestL_Cor(const QColor &c)
{
    FDestLCor = c;
    viewport()->update();
}

void TKVDBGrid::NovoLayout()
{
    // Repaints the titles (markers), the cells and the corner button that shows the sortable mark.
    horizontalHeader()->viewport()->update();
    viewport()->update();
    if (auto *canto = findChild<QAbstractButton *>()) canto->update();
}

void TKVDBGrid::SetOptions(int opcoes)
{
    FOptions = opcoes;
    AplicaOpcoes();
}

void TKVDBGrid::AplicaOpcoes()
{
    // Each dg option maps onto a view setting. Grid lines show if either line option is set,
    // column moving follows dgColumnResize, and dgRowSelect switches selection to whole rows.
    horizontalHeader()->setVisible(FOptions & dgTitles);
    verticalHeader()->setVisible(FOptions & dgIndicator);
    setShowGrid(FOptions & (dgColLines | dgRowLines));
    setSelectionBehavior((FOptions & dgRowSelect) ? QAbstractItemView::SelectRows
                                                  : QAbstractItemView::SelectItems);
    horizontalHeader()->setSectionResizeMode((FOptions & dgColumnResize) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(FOptions & dgColumnResize);
    setTabKeyNavigation(FOptions & dgTabs);
    // In-place editing needs dgEditing without dgRowSelect. Any key, F2 or a double click then
    // opens the delegate's editor.
    setEditTriggers((FOptions & dgEditing) && !(FOptions & dgRowSelect)
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
    NovoLayout();
}

QMenu *TKVDBGrid::PopupMenu() const
{
    return d->popupMenu;
}

void TKVDBGrid::SetPopupMenu(QMenu *m)
{
    d->popupMenu = m;
}

QMenu *TKVDBGrid::_PopupMenuGrid() const
{
    return d->menuPreenchido;
}

TKVEdtDate *TKVDBGrid::oData() const
{
    return d->oData;
}

TKVMemo *TKVDBGrid::oMemo() const
{
    return d->oMemo;
}

// ---------------------------------------------------------------------------------------------
// Columns

QList<TKVColumn *> TKVDBGrid::Columns() const
{
    // A copy of the pointers; the grid still owns the columns.
    return QList<TKVColumn *>(d->colunas.begin(), d->colunas.end());
}

int TKVDBGrid::ColumnCount() const
{
    return int(d->colunas.size());
}

TKVColumn *TKVDBGrid::Column(int index) const
{
    // Out-of-range indexes, including -1 from SelectedIndex, give null rather than failing.
    return index >= 0 && index < ColumnCount() ? d->colunas[size_t(index)] : nullptr;
}

TKVColumn *TKVDBGrid::AddColumn(const QString &fieldName)
{
    // The first column the program adds throws away the automatic columns and marks the list as
    // its own. From then on PreparaColunas never rebuilds it from the fields.
    if (!d->colunasProprias) {
        for (TKVColumn *c : d->colunas)
            delete c;
        d->colunas.clear();
        d->colunasProprias = true;
    }
    auto *c = new TKVColumn(this, fieldName);
    // Added columns start 12 average characters plus 8 pixels wide.
    c->FWidth = fontMetrics().averageCharWidth() * 12 + 8;
    d->colunas.push_back(c);
    ColunasMudaram();
    return c;
}

void TKVDBGrid::ClearColumns()
{
    // Returns to automatic columns. Clearing the signature makes PreparaColunas rebuild them from
    // the current fields right away, and the model is then given the new map.
    for (TKVColumn *c : d->colunas)
        delete c;
    d->colunas.clear();
    d->colunasProprias = false;
    d->assinaturaCampos.clear();
    d->escalas.clear();
    PreparaColunas();
    d->modelo->DefineColunas(MapaDeColunas());
}

void TKVDBGrid::MoveColumn(int from, int to)
{
    const int n = ColumnCount();
    // Out-of-range indexes or from equal to to do nothing. The column is erased first and then
    // inserted at `to` in the shortened list: moving 0 to 2 in [A,B,C] gives [B,C,A].
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    TKVColumn *c = d->colunas[size_t(from)];
    d->colunas.erase(d->colunas.begin() + from);
    d->colunas.insert(d->colunas.begin() + to, c);
    ColunasMudaram();
}

TKVColumn *TKVDBGrid::GetColumn(const QString &fieldName) const
{
    // The first column whose field name matches, ignoring case; null when none does.
    for (TKVColumn *c : d->colunas)
        if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

TKVColumn *TKVDBGrid::SelectedColumn() const
{
    return Column(SelectedIndex());
}

int TKVDBGrid::SelectedIndex() const
{
    // With no current cell, the first column counts as selected when there is one; an empty grid
    // gives -1.
    return currentIndex().isValid() ? currentIndex().column() : (ColumnCount() > 0 ? 0 : -1);
}

void TKVDBGrid::SetSelectedIndex(int index)
{
    // Without a current cell, the model's current line is used. Nothing happens when there is no
    // row or the column index is out of range.
    const int linha = currentIndex().isValid() ? currentIndex().row() : d->modelo->LinhaAtual();
    if (linha >= 0 && index >= 0 && index < ColumnCount()) setCurrentIndex(d->modelo->index(linha, index));
}

// The model shows the columns in their order; each reads the field of its name.
std::vector<int> TKVDBGrid::MapaDeColunas() const
{
    // One entry per column in list order: the dataset field's index, or -1 when the dataset is
    // inactive or lacks the field. A -1 column shows no data.
    std::vector<int> mapa;
    TDataSet *ds = DataSet();
    for (TKVColumn *c : d->colunas) {
        const TField *f = (ds && ds->Active()) ? ds->FindField(c->FieldName()) : nullptr;
        mapa.push_back(f ? f->Index() : -1);
    }
    return mapa;
}

void TKVDBGrid::ColunasMudaram()
{
    d->modelo->DefineColunas(MapaDeColunas());
}

// Before the model reads the dataset again: default columns follow the fields, and every column
// finds its field again when the fields changed.
void TKVDBGrid::PreparaColunas()
{
    // The signature is the active dataset's field names in order. An inactive dataset gives an
    // empty signature, which never triggers a rebuild, so the last columns stay.
    TDataSet *ds = DataSet();
    QStringList assinatura;
    if (ds && ds->Active())
        for (const auto &f : ds->Fields())
            assinatura << f->FieldName();
    // Automatic columns are rebuilt only when the field list really changes. Each gets its field's
    // display label as title and a width from LarguraPadrao. Columns added by the program are kept
    // as they are.
    if (assinatura != d->assinaturaCampos && !assinatura.isEmpty()) {
        d->assinaturaCampos = assinatura;
        if (!d->colunasProprias) {
            for (TKVColumn *c : d->colunas)
                delete c;
            d->colunas.clear();
            for (const auto &f : ds->Fields()) {
                auto *c = new TKVColumn(this, f->FieldName());
                c->FTitleCaption = f->DisplayLabel();
                c->FWidth = LarguraPadrao(f.get(), c->FTitleCaption);
                d->colunas.push_back(c);
            }
        }
    }
    // The map is handed to the model on every call, so the model always follows the current column
    // order and field positions.
    d->modelo->GuardaColunas(MapaDeColunas());
}

// Width of a default column at the grid's font: its title, and its field's characters measured
// as digits where digits are wider than the font's average (an invoice 0001000, a date), so the
// values show whole on screen and in the print, which fits texts to these widths.
int TKVDBGrid::LarguraPadrao(const TField *f, const QString &titulo) const
{
    // For example, a field of size 8 where the average character is 7 pixels and "00000000" is 64
    // gives 64 of content. Sizes above 40 count as 40, and sizes of 0 or less count as 10.
    const QFontMetrics fm(font());
    const auto digitos = [&](int n) {
        return std::max(fm.averageCharWidth() * n, fm.horizontalAdvance(QString(n, QLatin1Char('0'))));
    };
    int conteudo = 0;
    switch (f->DataType()) {
    case TFieldType::ftDate:
        conteudo = fm.horizontalAdvance(QStringLiteral("00/00/0000"));
        break;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        conteudo = fm.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00"));
        break;
    case TFieldType::ftTime:
        conteudo = fm.horizontalAdvance(QStringLiteral("00:00:00"));
        break;
    default:
        conteudo = CampoBinario(f) ? fm.averageCharWidth() * 30
                                   : digitos(f->Size() > 0 ? std::min(f->Size(), 40) : 10);
    }
    // The cell's text margins on both sides, as the view's delegate leaves them.
    const int margemCelula = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // The larger of content plus cell margins and title plus header margins, plus 8. For example,
    // if the cell margins come to 6 and the title needs 34, content 64 gives 70 + 8 = 78.
    return std::max(conteudo + margemCelula,
                    fm.horizontalAdvance(titulo) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin)) +
           8;
}

// A font set after the dataset: the default columns are measured again at it.
void TKVDBGrid::changeEvent(QEvent *e)
{
    QTableView::changeEvent(e);
    // Columns added by the program keep their widths. Only automatic columns whose field the
    // active dataset still has are measured again.
    if (e->type() != QEvent::FontChange || d->colunasProprias) return;
    TDataSet *ds = DataSet();
    for (TKVColumn *c : d->colunas)
        if (const TField *f = (ds && ds->Active()) ? ds->FindField(c->FieldName()) : nullptr)
            c->FWidth = LarguraPadrao(f, c->FTitleCaption);
    AplicaNaVista();
}

// Every reload puts widths, visibility and the current cell back.
void TKVDBGrid::AntesDeRecarregar()
{
    // The current column is remembered across the model reset, and the scale caches are cleared
    // because the rows may change.
    d->colunaAntesDeRecarregar = currentIndex().isValid() ? currentIndex().column() : -1;
    d->escalas.clear();
}

void TKVDBGrid::AposRecarregar()
{
    // The model reset put default sections back, so the stored widths and hidden states are
    // applied again first.
    AplicaNaVista();
    const int linha = d->modelo->LinhaAtual();
    if (linha >= 0 && ColumnCount() > 0) {
        // The saved column is clamped into the new column range: 5 with only 3 columns gives 2,
        // and -1 (none) gives 0. movendoCursor stops currentChanged from moving the dataset back.
        const int coluna = std::clamp(d->colunaAntesDeRecarregar, 0, ColumnCount() - 1);
        d->movendoCursor = true;
        setCurrentIndex(d->modelo->index(linha, coluna));
        d->movendoCursor = false;
    }
    AjustaTitulos();
    if (auto *canto = findChild<QAbstractButton *>()) canto->update();
}

void TKVDBGrid::AplicaNaVista()
{
    d->aplicando = true;
    auto *h = horizontalHeader();
    // Stops at the shorter of the grid's column list and the model's column count. aplicando stops
    // the sectionResized handler from writing these sizes back into FWidth.
    for (int i = 0; i < ColumnCount() && i < d->modelo->columnCount(); ++i) {
        TKVColumn *c = d->colunas[size_t(i)];
        h->resizeSection(i, c->FWidth);
        setColumnHidden(i, !c->FVisible);
    }
    d->aplicando = false;
}

void TKVDBGrid::DadosMudaram()
{
    d->escalas.clear();
    // The corner's sortable mark comes and goes with the rows.
    if (auto *canto = findChild<QAbstractButton *>()) canto->update();
}

void TKVDBGrid::PosicaoMudou(int linha)
{
    // The view follows the dataset's current line, keeping its column or using 0, unless the grid
    // itself is moving the cursor or the row already matches.
    if (linha >= 0 && !d->movendoCursor && (!currentIndex().isValid() || currentIndex().row() != linha)) {
        d->movendoCursor = true;
        const int coluna = currentIndex().isValid() ? currentIndex().column() : 0;
        setCurrentIndex(d->modelo->index(linha, std::max(0, coluna)));
        d->movendoCursor = false;
    }
    // The indicator arrow and the automatic titles are refreshed on every position change.
    verticalHeader()->viewport()->update();
    AjustaTitulos();
}

void TKVDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base handler runs first and the indicator is repainted so its arrow follows the current
    // row.
    QTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
    // Leaving a column puts back the options a key on a check-box column took away.
    if (FOpcoesSalvas && previous.isValid() && current.column() != previous.column())
        SetOptions(*FOpcoesSalvas);
    TDataSet *ds = DataSet();
    // Moves made by the grid itself, invalid indexes and inactive datasets leave the dataset where
    // it is.
    if (d->movendoCursor || !current.isValid() || !ds || !ds->Active()) return;
    // The model's position is zero-based while SetRecNo is one-based, hence the +1. A row with no
    // position, or one that is already current, does nothing.
    const int pos = d->modelo->PosicaoDaLinha(current.row());
    if (pos < 0 || pos == ds->IndiceAtual()) return;
    d->movendoCursor = true;
    try {
        ds->SetRecNo(pos + 1);
    } catch (const Exception &e) {
        // The guard is cleared before the error is shown, so later moves still reach the dataset.
        d->movendoCursor = false;
        TrataErro(e.Message());
        return;
    }
    d->movendoCursor = false;
}

// Automatic titles while the grid sits on its first record.
void TKVDBGrid::AjustaTitulos()
{
    // Runs only with automatic titles on, an active dataset and a record number of 1 or less.
    // Captions are rewritten in place.
    TDataSet *ds = DataSet();
    if (!FTituloAutomatico || !ds || !ds->Active() || ds->RecNo() > 1) return;
    for (TKVColumn *c : d->colunas)
        c->FTitleCaption = AjustaTitulo(c->FTitleCaption);
    horizontalHeader()->viewport()->update();
}

QString TKVDBGrid::AjustaTitulo(const QString &titulo)
{
    // Captions that are empty, blank, or already contain a space are left alone, so running this
    // again on its own output changes nothing.
    if (titulo.trimmed().isEmpty() || titulo.contains(QLatin1Char(' '))) return titulo;
    const auto palavra = [](const QString &s) { return s.left(1).toUpper() + s.mid(1).toLower(); };
    // Each part is capitalised with the rest in lower case: "CODIGO" gives "Codigo". A caption
    // with underscores splits into words, and a trailing underscore is dropped: "NOME_CLIENTE_"
    // gives "Nome Cliente".
    if (!titulo.contains(QLatin1Char('_'))) return palavra(titulo);
    QStringList partes = titulo.split(QLatin1Char('_'));
    if (partes.last().isEmpty()) partes.removeLast();
    QString r;
    for (const QString &p : partes)
        r += QLatin1Char(' ') + palavra(p);
    return r.trimmed();
}

// The emptied grid: cancelling an insert into a grid whose filter left no rows drops the filter.
void TKVDBGrid::EstadoMudou()
{
    TDataSet *ds = DataSet();
    // Only an active client dataset with no records is watched.
    if (!ClientDataSet(ds) || !ds->Active() || ds->RecordCount() != 0) return;
    // Entering insert on the empty grid sets the flag. Coming back to browse with the flag set
    // clears it, and calls the EmptyFilter callback when filtering is on, the dataset is filtered
    // and column conditions exist.
    if (ds->State() == TDataSetState::dsInsert) {
        FbEmptyGrid = true;
    } else if (FbEmptyGrid && ds->State() == TDataSetState::dsBrowse) {
        FbEmptyGrid = false;
        if (FFiltrar && ds->Filtered() && !FiltroColunas.trimmed().isEmpty() && EmptyFilter) EmptyFilter();
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

QColor TKVDBGrid::CorDeFundo(int linha, int coluna, bool selecionada, QColor *corFonte) const
{
    // The order decides which rule wins: column colour or base, then selection, then zebra, then
    // hover. The colour scale comes last and overrides all of them, selection included.
    TKVColumn *c = Column(coluna);
    QColor fundo = (c && c->FColor.isValid()) ? c->FColor : palette().color(QPalette::Base);
    QColor fonte = palette().color(QPalette::Text);
    const bool focada = hasFocus() && currentIndex().row() == linha && currentIndex().column() == coluna;
    // An open date or memo editor counts as focus, so the cell being edited stays marked as
    // selected.
    const bool comFoco = hasFocus() || (d->oData->isVisible() || d->oMemo->isVisible());
    if (selecionada && comFoco) fundo = kvcores::clSkyBlue;
    TDataSet *ds = DataSet();
    // Zebra stripes are skipped for TKVTable datasets. The parity comes from the row's record
    // number, or from the dataset's RecNo when the row has no position; odd numbers get Zeb_Cor1.
    if (FZebrado && ds && !qobject_cast<TKVTable *>(ds)) {
        const int pos = d->modelo->PosicaoDaLinha(linha);
        const int recNo = (pos < 0 ? ds->RecNo() : pos + 1);
        fundo = (recNo % 2 != 0) ? FZebCor1 : FZebCor2;
        if (selecionada && comFoco) fundo = kvcores::clSkyBlue;
    }
    // FMouseOverRow is the row under the mouse plus one, so row 2 is highlighted when it holds 3.
    // The focused or selected cell keeps its colour.
    if (FDestacarLinha && !focada && !selecionada && linha + 1 == FMouseOverRow) fundo = FDestLCor;
    if (c && c->FEscalaCor) {
        TField *f = c->Field();
        // The clone matches the one EscalaCor filled for this dataset kind, and it must be active
        // and non-empty.
        TDataSet *clone = ClientDataSet(ds) ? static_cast<TDataSet *>(d->ogCDS) : d->ogFMT;
        if (f && clone->Active() && !clone->IsEmpty()) {
            if (const std::vector<int32_t> *posicoes =
                    const_cast<TKVDBGrid *>(this)->PosicoesDaEscala(coluna)) {
                const int pos = d->modelo->PosicaoDaLinha(linha);
                // r is the value stored for the row's position. Rows outside the list, or with r
                // of 0 or less, keep their colour.
                const int r = (pos >= 0 && size_t(pos) < posicoes->size()) ? (*posicoes)[size_t(pos)] : 0;
                if (r > 0) {
                    const int n = d->escalas[c].total;
                    double passo = 510.0 / n;
                    if (passo == 0) passo = 1;
                    // With n = 10 the step is 51: r = 1 gives v = 204, a pale yellow
                    // (255,255,204); r = 5 gives 0, pure yellow; r = 7 gives -102, orange
                    // (255,153,0); r = 10 gives -255, red (255,0,0) through the last branch.
                    const int v = int(std::nearbyint(255 - r * passo));
                    if (v >= 0) {
                        fundo = QColor(255, 255, v);
                    } else if (v + 255 < 0) {
                        fundo = QColor(255, 0, 0);
                        fonte = palette().color(QPalette::Window);
                    } else {
                        fundo = QColor(255, v + 255, 0);
                    }
                }
            }
        }
    }
    if (corFonte) *corFonte = fonte;
    return fundo;
}

const std::vector<int32_t> *TKVDBGrid::PosicoesDaEscala(int coluna)
{
    TKVColumn *c = Column(coluna);
    TDataSet *ds = DataSet();
    if (!c || !ds || !ds->Active()) return nullptr;
    // One cache entry per column, made on first use; it is cleared by reloads, data changes,
    // dataset switches and EscalaCor.
    EscalaDaColuna &e = d->escalas[c];
    if (!e.valida) {
        TKVMemDataSet *clone = ClientDataSet(ds) ? static_cast<TKVMemDataSet *>(d->ogCDS) : d->ogFMT;
        // Marked valid before the work, so a failure is not retried on every paint; the empty list
        // then gives null and the column gets no scale colour.
        e.valida = true;
        e.posicoes.clear();
        try {
            // The clone is sorted by the column's field. PosicoesNaOrdem then gives, for each
            // dataset position, the value CorDeFundo reads as r, and total is the clone's record
            // count.
            clone->SetIndexFieldNames(c->FieldName());
            e.posicoes = TKVMemDataSet::PosicoesNaOrdem(*ds, *clone, c->FieldName());
            e.total = clone->RecordCount();
        } catch (const Exception &) {
            e.posicoes.clear();
        }
    }
    return e.posicoes.empty() ? nullptr : &e.posicoes;
}

// Title-width rule: the column grows by 20 pixels while its caption leaves less than `folga`
// pixels beside the markers (a caption of one blank never widens it). Gives the right edge.
int TKVDBGrid::LarguraComMarcadores(TKVColumn *c, int folga)
{
    // Gives the column's width after growing, which callers add to the section's left edge to find
    // where markers go. It can change FWidth.
    const QFontMetrics fm(horizontalHeader()->font());
    // The caption as the title draws it: with the style's margin on each side.
    const int texto =
        fm.horizontalAdvance(c->FTitleCaption) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin);
    int largura = c->FWidth;
    // For example, width 80, caption 70 and slack 15: 70 < 65 fails, so the width becomes 100 and
    // the slack 15, and 70 < 85 ends the loop at 100.
    while (!(texto < largura - folga) && c->FTitleCaption != QStringLiteral(" ")) {
        largura += 20;
        folga = 15;
    }
    if (largura != c->FWidth) {
        c->FWidth = largura;
        const int i = c->Index();
        // The section resize is queued, so the header is resized after the paint in progress and
        // not inside it. The index is checked against the header's current count when it runs.
        QMetaObject::invokeMethod(
            this,
            [this, i, largura] {
                d->aplicando = true;
                if (i < horizontalHeader()->count()) horizontalHeader()->resizeSection(i, largura);
                d->aplicando = false;
            },
            Qt::QueuedConnection);
    }
    return largura;
}

void TKVDBGrid::DesenhaMarcadores(QPainter *p, const QRect &rect, int coluna)
{
    TKVColumn *c = Column(coluna);
    TDataSet *ds = DataSet();
    // Markers show only while data cells of the column are painted.
    if (!c || !ds || !ds->Active() || d->modelo->rowCount() == 0) return;
    // Up to three markers per title: a mark-all check box or a sort arrow, never both, and a
    // filter funnel.
    const int esquerda = rect.left();
    const int h = rect.height();
    const QColor sombra = palette().color(QPalette::Dark);
    const QColor janela = palette().color(QPalette::Base);
    bool seta = false;
    if (c->CheckAll() && c->CheckBox() && (FOptions & dgTitles)) {
        // The box sits in the 14 pixels left of the right edge, full height, and is at most 13
        // pixels and centred. Its state shows FCheckTodos, the value the last mark-all set.
        const int r = esquerda + LarguraComMarcadores(c, 15);
        QStyleOptionButton caixa;
        caixa.rect = QRect(QPoint(r - 14, 1), QPoint(r - 1, h - 1));
        const int lado = std::min({caixa.rect.width(), caixa.rect.height(), 13});
        caixa.rect =
            QRect(caixa.rect.center().x() - lado / 2, caixa.rect.center().y() - lado / 2, lado, lado);
        caixa.state = QStyle::State_Enabled | (c->FCheckTodos ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caixa, p, this);
    } else if ((ClientDataSet(ds) || MemTable(ds)) && FOrdenacao) {
        auto *mem = static_cast<TKVMemDataSet *>(ds);
        const TIndexDefs &defs = ClientDataSet(ds) ? static_cast<TKVClientDataSet *>(ds)->IndexDefs()
                                                   : static_cast<TKVMemTable *>(ds)->Indexes();
        const TIndexDef *def =
            (defs.Count() > 0 && !mem->IndexName().isEmpty()) ? defs.Find(mem->IndexName()) : nullptr;
        if (def) {
            const QStringList campos = PartesDaLista(def->Fields);
            const QStringList desc = PartesDaLista(def->DescFields);
            // The column's place in the index's field list; that place, counting from 0, is also
            // the number drawn beside the arrow.
            const int n = campos.indexOf(c->FieldName());
            if (n >= 0) {
                seta = true;
                const int x = esquerda + LarguraComMarcadores(c, 15) - 17;
                const int y = 4;
                // A column not listed as descending gets an upward triangle, with its light edge
                // drawn first. A descending column gets a downward one.
                if (!desc.contains(c->FieldName())) {
                    p->setPen(janela);
                    p->drawLine(x + 4, y + 1, x + 8, y + 8);
                    p->setPen(sombra);
                    p->drawLine(x + 8, y + 8, x, y + 8);
                    p->drawLine(x, y + 8, x + 4, y);
                } else {
                    p->setPen(sombra);
                    p->drawLine(x + 4, y + 8, x, y);
                    p->drawLine(x, y, x + 8, y);
                    p->setPen(janela);
                    p->drawLine(x + 8, y, x + 4, y + 8);
                }
                const QString numero = QString::number(n);
                p->setFont(horizontalHeader()->font());
                p->setPen(palette().color(QPalette::ButtonText));
                // Two-digit numbers start 4 pixels further left, so they stay inside the title.
                const int xt = numero.size() == 1 ? x + 10 : x + 6;
                p->drawText(QRect(xt, -1, 20, h), Qt::AlignLeft | Qt::AlignTop, numero);
            }
        }
    }
    // The funnel shows only when filtering is on, the dataset is filtered, its filter contains the
    // grid's column filter, and that filter names this field marked as "*FIELD*" in FiltroCampos.
    if (FFiltrar && ds->Filtered() && !FiltroColunas.isEmpty() && ds->Filter().contains(FiltroColunas) &&
        FiltroColunas.contains(c->FieldName()) &&
        FiltroCampos.contains(QLatin1Char('*') + c->FieldName() + QLatin1Char('*'))) {
        // Beside a sort arrow the funnel moves 11 pixels further left, and the column is widened
        // for 30 pixels of slack instead of 15.
        const int x = esquerda + LarguraComMarcadores(c, seta ? 30 : 15) - (seta ? 28 : 17);
        const int y = 4;
        const QPoint funil[] = {{x + 3, y + 7}, {x + 3, y + 4}, {x, y},
                                {x + 8, y},     {x + 5, y + 4}, {x + 5, y + 7}};
        p->setPen(sombra);
        p->setBrush(sombra);
        p->drawPolygon(funil, 6);
    }
}

// The sortable mark: a small double triangle in the corner above the indicator.
void TKVDBGrid::DesenhaCanto(QWidget *canto)
{
    TDataSet *ds = DataSet();
    // Nothing is drawn unless sorting marks are on for a client dataset or mem table.
    if (!FOrdenacao || !(ClientDataSet(ds) || MemTable(ds))) return;
    // Like the titles' markers, drawn only while there are rows to paint.
    if (!ds->Active() || d->modelo->rowCount() == 0) return;
    // Paints straight onto the corner button: an upward triangle in the top half and a downward
    // one in the bottom half, each with one light edge.
    QPainter p(canto);
    const int h = canto->height();
    const QColor sombra = palette().color(QPalette::Dark);
    const QColor janela = palette().color(QPalette::Base);
    p.setPen(sombra);
    p.drawLine(6, 0, 2, h / 2);
    p.drawLine(2, h / 2, 9, h / 2);
    p.setPen(janela);
    p.drawLine(9, h / 2, 6, 0);
    p.setPen(sombra);
    p.drawLine(2, h / 2 + 1, 6, h - 1);
    p.setPen(janela);
    p.drawLine(6, h - 1, 9, h / 2 + 1);
    p.setPen(sombra);
    p.drawLine(9, h / 2 + 1, 2, h / 2 + 1);
}

void TKVDBGrid::mouseMoveEvent(QMouseEvent *e)
{
    QTableView::mouseMoveEvent(e);
    if (!FDestacarLinha) return;
    // With titles the data rows start at grid row 1; without them at row 0, counted from 1 here:
    // either way the row under the mouse is the data row plus one.
    const int linha = rowAt(e->position().toPoint().y());
    const int destacada = linha < 0 ? -1 : linha + 1;
    // Repaints only when the hovered row changes.
    if (destacada != FMouseOverRow) {
        FMouseOverRow = destacada;
        viewport()->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Title click: mark all, or sort

void TKVDBGrid::TitleClick(TKVColumn *column)
{
    // The program's title-click handler runs first, only when dgTitleClick is set, and before any
    // marking or sorting.
    if ((FOptions & dgTitleClick) && OnTitleClick) OnTitleClick(column);
    TDataSet *ds = DataSet();
    // -9 means no record was saved, so restaura does not move the dataset.
    int salvo = -9;
    try {
        // A column whose field the dataset lacks neither marks nor sorts.
        const bool marcaTodos = ds && ds->Active() && column && column->Field() && !column->ReadOnly() &&
                                column->CheckBox() && column->CheckAll() && !FbMoveuColuna &&
                                !(FOptions & dgRowSelect);
        if (marcaTodos) {
            // For a TKVQuery the click ends here, with no marking and no sorting.
            if (qobject_cast<TKVQuery *>(ds)) return; // no update object: nothing at all
            salvo = ds->RecNo();
            // The mark-all state flips before the loop, so every record gets the checked value if
            // the box was clear and the unchecked one if it was set.
            column->FCheckTodos = !column->FCheckTodos;
            const QString valor = column->FCheckTodos ? column->ValueChecked() : column->ValueUnChecked();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ds->DisableControls();
            // The screen comes back whatever happened. Going back to the saved record posts a
            // pending edit, which may be refused again: that second error is not shown twice, and
            // nothing here may throw while another error is on its way.
            QString erro;
            // Runs once on every way out: cursor, controls, the saved record (at least 1) and the
            // title's box. An error from going back is kept only if none was recorded before.
            const auto restaura = [&] {
                QApplication::restoreOverrideCursor();
                ds->EnableControls();
                try {
                    if (salvo >= 0 && ds->Active() && !ds->IsEmpty()) ds->SetRecNo(std::max(1, salvo));
                } catch (const Exception &e) {
                    if (erro.isEmpty()) erro = e.Message();
                }
                horizontalHeader()->viewport()->update();
            };
            try {
                if (BeforeCheckAllClick) BeforeCheckAllClick(this);
                TField *campo = ds->FieldByName(column->FieldName());
                ds->First();
                while (!ds->Eof()) {
                    try {
                        ds->Edit();
                        campo->SetAsString(valor);
                        // Post runs only when Edit really put the dataset into edit or insert.
                        if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
                            ds->Post();
                    } catch (const Exception &e) {
                        const QString m = e.Message().toUpper();
                        if (ds->State() != TDataSetState::dsBrowse) ds->Cancel();
                        // Records failing with one of these three messages are cancelled and
                        // skipped, and the loop goes on. Any other error stops the loop and
                        // reaches the outer catch as erro.
                        if (!m.contains(QStringLiteral("ACCESS VIOLATION")) &&
                            !m.contains(QStringLiteral("TYPECAST")) &&
                            !m.contains(QStringLiteral("OPERATION ABORTED")))
                            throw Exception(e.Message());
                    }
                    ds->Next();
                }
                if (AfterCheckAllClick) AfterCheckAllClick(this);
            } catch (const Exception &e) {
                erro = e.Message();
            } catch (...) {
                restaura();
                throw;
            }
            restaura();
            // Shown as a title error, so access-violation and typecast texts stay silent.
            if (!erro.isEmpty()) TrataErro(erro, true);
            return;
        }
        // Every click that is not a mark-all goes to sorting.
        TitleClickOrdena(column);
    } catch (const Exception &e) {
        // Errors from the sort, or from the handler before it, are shown as title errors.
        TrataErro(e.Message(), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Colour scale

void TKVDBGrid::EscalaCor(QObject *sender)
{
    (void)sender;
    TDataSet *ds = DataSet();
    TKVColumn *c = Column(FiColumnIndex);
    // Turns the scale on or off for column FiColumnIndex. Check-box columns, binary fields and
    // inactive datasets are left alone.
    if (!ds || !ds->Active() || !c || c->CheckBox() || CampoBinario(c->Field())) return;
    try {
        // The clone is taken again on every toggle. If cloning fails, the error is shown and the
        // toggle is left as it was.
        if (ClientDataSet(ds))
            d->ogCDS->CloneCursor(*ds, true, false);
        else
            d->ogFMT->CloneCursor(*ds, false, false);
    } catch (const Exception &e) {
        TrataErro(e.Message());
        return;
    }
    c->FEscalaCor = !c->FEscalaCor;
    // Cached positions are dropped so the next paint rebuilds them from the new clone.
    d->escalas.clear();
    NovoLayout();
}

// ---------------------------------------------------------------------------------------------
// Check boxes

bool TKVDBGrid::ColunaDeMarcacaoAtiva(TKVColumn *c) const
{
    // The read-only test is made on the selected column, while the check-box test is made on the
    // column passed in.
    TDataSet *ds = DataSet();
    TKVColumn *selecionada = SelectedColumn();
    return ds && ds->Active() && selecionada && !selecionada->ReadOnly() && c && c->CheckBox() &&
           !(FOptions & dgRowSelect);
}

void TKVDBGrid::CellClick(TKVColumn *column)
{
    if (OnCellClick) OnCellClick(column);
    // The handler runs on every click; only an active check-box column goes on to toggle.
    if (!ColunaDeMarcacaoAtiva(column)) return;
    TDataSet *ds = DataSet();
    try {
        ds->Edit();
        TField *f = ds->FieldByName(column->FieldName());
        // A value equal to the checked one becomes the unchecked one; any other value, empty
        // included, becomes the checked one.
        f->SetAsString(f->AsString() == column->ValueChecked() ? column->ValueUnChecked()
                                                               : column->ValueChecked());
        if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert) ds->Post();
    } catch (const Exception &e) {
        // A failed edit is cancelled, but a record in insert is kept, and the error is shown.
        if (ds->State() == TDataSetState::dsEdit) ds->Cancel();
        TrataErro(e.Message());
    }
}

void TKVDBGrid::TrataErro(const QString &msg, bool doTitulo)
{
    // A title click (mark-all or sort) passes over access-violation and typecast errors.
    const QString m = msg.toUpper();
    // Other errors, and every error outside a title click, go to MostraErro when it is set.
    if (doTitulo &&
        (m.contains(QStringLiteral("ACCESS VIOLATION")) || m.contains(QStringLiteral("TYPECAST"))))
        return;
    if (MostraErro) MostraErro(this, msg);
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TKVDBGrid::CampoData(const TField *f) const
{
    // Date, datetime and timestamp fields use the date editor; ftTime is not included.
    return f && (f->DataType() == TFieldType::ftDate || f->DataType() == TFieldType::ftDateTime ||
                 f->DataType() == TFieldType::ftTimeStamp);
}

void TKVDBGrid::keyPressEvent(QKeyEvent *e)
{
    TKVColumn *c = SelectedColumn();
    TDataSet *ds = DataSet();
    // On an editable check-box column the first key saves the options and removes dgEditing, so
    // typing cannot open a text editor. They come back on key release, on leaving the column or on
    // focus out.
    if (c && c->CheckBox() && ds && ds->Active() && !c->ReadOnly() && !(FOptions & dgRowSelect)) {
        if (!FOpcoesSalvas) {
            FOpcoesSalvas = FOptions;
            SetOptions(FOptions & ~dgEditing);
        }
        // Space toggles the value like a click.
        if (e->key() == Qt::Key_Space) {
            CellClick(c);
            e->accept();
            return;
        }
    }
    // Editors open only with dgEditing, no row select, and a column with a field that is not a
    // check box.
    const bool podeEditar =
        (FOptions & dgEditing) && !(FOptions & dgRowSelect) && c && c->Field() && !c->CheckBox();
    if (podeEditar && CampoData(c->Field())) {
        const bool semModificador =
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const QString t = e->text();
        // F2 and Backspace open the date editor with the cell's shown text.
        if (e->key() == Qt::Key_F2 || e->key() == Qt::Key_Backspace) {
            AbreEditor(currentIndex().data(Qt::DisplayRole).toString());
            return;
        }
        if (semModificador && !t.isEmpty() && t.at(0).isPrint()) {
            // Typed characters are swallowed; a digit opens the date editor and goes into it.
            if (t.at(0).isDigit() && AbreEditor(currentIndex().data(Qt::DisplayRole).toString())) {
                // The digit is replayed to the date editor as a fresh key press, so it becomes its
                // first character.
                QKeyEvent tecla(QEvent::KeyPress, e->key(), e->modifiers(), t);
                QApplication::sendEvent(d->oData, &tecla);
            }
            return;
        }
    }
    // In memo columns, F2 or any printable key without Ctrl opens the memo editor empty; the key
    // itself is not passed on.
    if (podeEditar && c->MemoEditor()) {
        const QString t = e->text();
        if (e->key() == Qt::Key_F2 ||
            (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier))) {
            AbreEditor(QString());
            return;
        }
    }
    // Every other key gets the table's usual handling, including the delegate's editor.
    QTableView::keyPressEvent(e);
}

void TKVDBGrid::keyReleaseEvent(QKeyEvent *e)
{
    QTableView::keyReleaseEvent(e);
    TKVColumn *c = SelectedColumn();
    TDataSet *ds = DataSet();
    // Restores the saved options and forgets them, but only while still on an editable check-box
    // column.
    if (ds && ds->Active() && c && !c->ReadOnly() && c->CheckBox() && !(FOptions & dgRowSelect) &&
        FOpcoesSalvas) {
        SetOptions(*FOpcoesSalvas);
        FOpcoesSalvas.reset();
    }
}

void TKVDBGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    // Options are put back when focus leaves; the saved value itself is cleared only by a key
    // release on a check-box column.
    if (FOpcoesSalvas) SetOptions(*FOpcoesSalvas);
    viewport()->update();
}
