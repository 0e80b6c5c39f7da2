// The grid's in-place editors: the date editor over date cells, the memo over MemoEditor columns.

#include "kvdbgrid.h"

#include "kvdateedit.h"
#include "kvdbgrid_p.h"
#include "kverros.h"
#include "kvquery.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

using namespace kvgrade;

// ---------------------------------------------------------------------------------------------
// TKVMemo

TKVMemo::TKVMemo(TKVDBGrid *grid, QWidget *parent) : QPlainTextEdit(parent), FKVGrid(grid)
{
    // The button sits on the memo's right edge, where resizeEvent places it, and clicking it
    // expands the memo through Expande.
    oBtn = new QToolButton(this);
    oBtn->setAutoRaise(true);
    oBtn->setCursor(Qt::ArrowCursor);
    oBtn->setFocusPolicy(Qt::NoFocus);
    // The glyph is a bold blue "+" on a transparent 18×20 pixmap; the painter lives in its own
    // scope so painting has ended before the pixmap becomes the icon.
    QPixmap glifo(18, 20);
    glifo.fill(Qt::transparent);
    {
        QPainter p(&glifo);
        QFont f = p.font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        p.setFont(f);
        p.setPen(Qt::blue);
        p.drawText(QRect(5, 1, 13, 19), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("+"));
    }
    oBtn->setIcon(QIcon(glifo));
    oBtn->setIconSize(glifo.size());
    connect(oBtn, &QToolButton::clicked, this, &TKVMemo::Expande);
    // The memo opens collapsed to one cell with no scroll bars; Expande turns the vertical bar
    // back on as needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TKVMemo::resizeEvent(QResizeEvent *e)
{
    QPlainTextEdit::resizeEvent(e);
    // The button is 18 pixels wide at full height, and the right viewport margin reserves those 18
    // pixels only while it shows, so text never runs under it.
    oBtn->setGeometry(width() - 18, 0, 18, height());
    setViewportMargins(0, 0, oBtn->isVisible() ? 18 : 0, 0);
}

void TKVMemo::Expande()
{
    // The memo and its row both grow to 90 pixels, so the cell under the memo matches it;
    // AbreEditor kept the row's earlier height in the memo's Tag, and focusInEvent puts it back.
    resize(width(), 90);
    if (FKVGrid) FKVGrid->setRowHeight(FNrRow, 90);
    oBtn->hide();
    setViewportMargins(0, 0, 0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocus();
}

void TKVDBGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    // Still open only when the focus came from its calendar: leaving it for the grid writes it.
    if (d->oData->isVisible()) FechaEditorData(false);
    if (d->oMemo->property("Aberto").toBool()) {
        d->oMemo->hide();
        d->oMemo->setProperty("Aberto", false);
        const int altura = Tag(d->oMemo);
        // A Tag of 0 means no height was kept, so the row stays as it is.
        if (altura != 0) {
            setRowHeight(FNumeroRow, altura);
            DefineTag(d->oMemo, 0);
        }
    }
    FNumeroRow = 0;
    viewport()->update();
}

bool TKVDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    TKVColumn *c = Column(index.column());
    // Date and MemoEditor cells open only on double click or the edit key; returning false keeps
    // the view's own delegate editor from opening over them.
    if (!c || !c->Field() || c->CheckBox()) return false; // check-box cells never show the text editor
    if (CampoData(c->Field()) || c->MemoEditor()) {
        if (trigger == DoubleClicked || trigger == EditKeyPressed) {
            setCurrentIndex(index);
            AbreEditor(index.data(Qt::DisplayRole).toString());
        }
        return false;
    }
    if (c->ReadOnly()) return false;
    return QTableView::edit(index, trigger, event);
}

// ---------------------------------------------------------------------------------------------
// In-place editors

bool TKVDBGrid::AbreEditor(const QString &textoDoEditor)
{
    const QModelIndex atual = currentIndex();
    TKVColumn *c = Column(atual.column());
    TDataSet *ds = DataSet();
    if (!atual.isValid() || !c || !ds || !ds->Active()) return false;
    TField *f = c->Field();
    if (!f) return false;
    QWidget *pai = parentWidget() ? parentWidget() : this;
    // Scrolling first puts the cell on screen. Its rectangle is then mapped from the viewport to
    // the parent widget, because the editors are children of that widget and lie over the cell.
    scrollTo(atual);
    const QRect celula = visualRect(atual);
    const QRect area(viewport()->mapTo(pai, celula.topLeft()), celula.size());
    const bool somenteLeitura = c->ReadOnly() || f->ReadOnly();
    if (CampoData(f)) {
        TKVEdtDate *e = d->oData;
        if (e->parentWidget() != pai) e->setParent(pai);
        // Tag 0 marks an editor that was not escaped; FechaEditorData sets 1 on Escape so the
        // close that follows does not write the typed text.
        DefineTag(e, 0);
        e->setReadOnly(somenteLeitura);
        e->setFont(c->Font());
        // For a cell text of the form "dd/MM/yyyy hh:mm", the editor shows only the date part. The
        // full text goes into Hint, which Escape writes back.
        const QDate data = DataDoTexto(textoDoEditor);
        if (data.isValid()) {
            e->setText(data.toString(QStringLiteral("dd/MM/yyyy")));
            e->setProperty("Hint", textoDoEditor);
        } else {
            // An unreadable or empty cell shows the blank mask, and the empty Hint makes Escape
            // clear the field.
            e->setText(LayoutVazio);
            e->setProperty("Hint", QString());
        }
        e->setGeometry(area);
        e->show();
        e->raise();
        e->AjustaAreaEdicao();
        RegraTabOrder(e);
        e->setFocus();
        e->setCursorPosition(0);
        return true;
    }
    if (c->MemoEditor()) {
        TKVMemo *m = d->oMemo;
        // The row goes into both the grid's FNumeroRow and the memo's FNrRow: Expande resizes
        // through FNrRow, and focusInEvent restores the height at FNumeroRow.
        FNumeroRow = m->FNrRow = atual.row();
        if (m->parentWidget() != pai) m->setParent(pai);
        DefineTag(m, rowHeight(atual.row()));
        m->setReadOnly(somenteLeitura);
        m->setFont(c->Font());
        // The text at opening is kept so that Escape can put it back.
        d->textoMemoAoAbrir = f->AsString();
        m->setPlainText(d->textoMemoAoAbrir);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setGeometry(area);
        m->oBtn->show();
        m->show();
        m->raise();
        m->setProperty("Aberto", true);
        RegraTabOrder(m);
        m->setFocus();
        m->moveCursor(QTextCursor::Start);
        return true;
    }
    return false;
}

// Tab from an open editor goes back to the grid; so does Shift+Tab.
void TKVDBGrid::RegraTabOrder(QWidget *editor)
{
    // With Shift held, the grid comes before the editor in the tab chain; otherwise it comes
    // after.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        QWidget::setTabOrder(this, editor);
    else
        QWidget::setTabOrder(editor, this);
}

void TKVDBGrid::FechaEditorData(bool escape)
{
    TKVEdtDate *e = d->oData;
    TDataSet *ds = DataSet();
    TKVColumn *c = SelectedColumn();
    TField *f = c ? c->Field() : nullptr;
    // A write needs an active dataset, a field and an editable editor, and the dataset must not be
    // a TKVQuery.
    const bool grava = ds && ds->Active() && f && !e->isReadOnly() && !qobject_cast<TKVQuery *>(ds);
    try {
        if (escape) {
            // Escape writes the Hint text back, or clears the field when Hint is empty. It returns
            // before hiding: the focus move that eventFilter makes next closes the editor, and Tag
            // 1 stops that close from writing.
            DefineTag(e, 1);
            if (grava) {
                const QString hint = e->property("Hint").toString();
                ds->Edit();
                if (!hint.isEmpty())
                    f->SetAsString(hint);
                else
                    f->Clear();
            }
            return;
        }
        if (grava && Tag(e) != 1) {
            const QString texto = e->text();
            const QDate data = KVTextoParaData(texto);
            // A valid date is written, while an empty text or the bare mask clears the field; any
            // other text leaves the field untouched.
            if (data.isValid()) {
                ds->Edit();
                f->SetValue(data);
            } else if (texto.trimmed().isEmpty() || texto == LayoutVazio) {
                ds->Edit();
                f->Clear();
            }
        }
    } catch (const Exception &err) {
        // Dataset errors go to TrataErro, and the editor is still hidden afterwards.
        TrataErro(err.Message());
    }
    if (!escape) e->hide();
}

void TKVDBGrid::FechaEditorMemo(bool escape)
{
    TKVMemo *m = d->oMemo;
    TDataSet *ds = DataSet();
    TKVColumn *c = SelectedColumn();
    TField *f = c ? c->Field() : nullptr;
    const bool grava = ds && ds->Active() && f && !m->isReadOnly();
    try {
        if (escape) {
            // Escape restores both the memo and the field to the text at opening. The close that
            // follows then finds no difference and writes nothing.
            m->setPlainText(d->textoMemoAoAbrir);
            if (grava) {
                ds->Edit();
                f->SetAsString(d->textoMemoAoAbrir);
            }
            return;
        }
        if (grava && f->AsString() != m->toPlainText()) {
            ds->Edit();
            f->SetAsString(m->toPlainText());
        }
    } catch (const Exception &err) {
        TrataErro(err.Message());
    }
    if (!escape) m->hide();
}

bool TKVDBGrid::EditorFicaAberto(QWidget *editor, Qt::FocusReason motivo) const
{
    // Focus lost to another window, a popup, the menu bar, nothing, or a widget in another window
    // keeps the editor open. So does focus moving into the date editor's own calendar.
    if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason ||
        motivo == Qt::MenuBarFocusReason)
        return true;
    QWidget *foco = QApplication::focusWidget();
    if (!foco || foco->window() != editor->window()) return true;
    const QCalendarWidget *cal = editor == d->oData ? d->oData->oCalendar() : nullptr;
    return cal && (foco == cal || cal->isAncestorOf(foco));
}

void TKVDBGrid::FocoMudou(QWidget *antes, QWidget *agora)
{
    TKVEdtDate *e = d->oData;
    const QCalendarWidget *cal = e->oCalendar();
    // This runs only when focus leaves the calendar of a visible date editor. The editor's own
    // FocusOut was passed over when focus went into the calendar, so this is where it closes.
    if (!e->isVisible() || !cal || !antes || !(antes == cal || cal->isAncestorOf(antes))) return;
    if (!agora || agora == e || agora == cal || cal->isAncestorOf(agora) || agora->window() != e->window())
        return;
    FechaEditorData(false);
}

bool TKVDBGrid::eventFilter(QObject *o, QEvent *e)
{
    if (o != d->oData && o != d->oMemo) {
        if (e->type() == QEvent::Paint && qobject_cast<QAbstractButton *>(o)) {
            // The corner button paints itself first.
            static_cast<QWidget *>(o)->removeEventFilter(this);
            QApplication::sendEvent(o, e);
            o->installEventFilter(this);
            DesenhaCanto(static_cast<QWidget *>(o));
            return true;
        }
        return QTableView::eventFilter(o, e);
    }
    const bool data = o == d->oData;
    switch (e->type()) {
    case QEvent::FocusIn: {
        // Coming back from another window or a menu is no new entry: the caret stays.
        const Qt::FocusReason motivo = static_cast<QFocusEvent *>(e)->reason();
        if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason ||
            motivo == Qt::MenuBarFocusReason)
            break;
        if (data)
            d->oData->setCursorPosition(0);
        else
            d->oMemo->moveCursor(QTextCursor::Start);
        break;
    }
    case QEvent::FocusOut:
        // An editor that is already hidden is not closed again.
        if (static_cast<QWidget *>(o)->isVisible() &&
            !EditorFicaAberto(static_cast<QWidget *>(o), static_cast<QFocusEvent *>(e)->reason())) {
            if (data)
                FechaEditorData(false);
            else
                FechaEditorMemo(false);
        }
        break;
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // Tab and Shift+Tab are taken here: focus goes to the grid, and the resulting FocusOut
        // closes and writes the editor.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            setFocus(Qt::TabFocusReason);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            // While the calendar is open, Escape is left to the date editor, so it closes only the
            // calendar.
            if (data && d->oData->oCalendar() && d->oData->oCalendar()->isVisible()) break;
            if (data)
                FechaEditorData(true);
            else
                FechaEditorMemo(true);
            // Moving focus to the grid ends the editor: focusInEvent and the FocusOut above hide
            // it without writing.
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}
