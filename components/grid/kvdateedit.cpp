/*
 * Implements a one-line date edit whose text keeps the dd/MM/yyyy layout. Key presses pass through
 * keyPressEvent into FiltraTeclaData, which overwrites characters in place and keeps the slashes
 * at positions 2 and 5. A tool button in the edit's right margin toggles a QCalendarWidget that is
 * reparented beside the edit and placed under it; activating a day writes it back as text.
 * KVTextoParaData turns text into a QDate for Date(), for the calendar and for the optional
 * invalid-date check on focus-out, which reports through the replaceable MostraErro.
 */
#include "kvdateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

QString KVFormatoDataCurta()
{
    return QStringLiteral("dd/MM/yyyy");
}

QString KVTextoDataVazia()
{
    return QStringLiteral("  /  /    ");
}

QDate KVTextoParaData(const QString &texto)
{
    // Only two or three parts are accepted: "12/5" gives a day and month with the current year,
    // "12/05/2024" a full date, and anything else is not a date.
    const QStringList partes = texto.split(QLatin1Char('/'));
    if (partes.size() < 2 || partes.size() > 3) return {};
    int numero[3] = {0, 0, 0};
    qsizetype digitos[3] = {0, 0, 0};
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const QString parte = partes.at(i).trimmed();
        // Each part must be 1 to 4 ASCII digits after trimming, so " 5" passes while signs and
        // letters reject the whole text.
        if (parte.isEmpty() || parte.size() > 4) return {};
        for (const QChar c : parte)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
        numero[i] = parte.toInt();
        digitos[i] = parte.size();
    }
    const int anoAtual = QDate::currentDate().year();
    int ano = anoAtual;
    if (partes.size() == 3) {
        ano = numero[2];
        // Two-digit years fall in the window from 50 years back to 49 years ahead.
        if (digitos[2] <= 2) {
            // Example in 2024: limite is 1974 and its century 1900, so "80" gives 1980 and "30"
            // gives 1930, below 1974, hence 2030. Three- and four-digit years are taken as typed.
            const int limite = anoAtual - 50;
            ano += limite - limite % 100;
            if (ano < limite) ano += 100;
        }
    }
    // A typed year such as "0000" ends here as not a date.
    if (ano <= 0) return {};
    // An impossible day or month, as in 31/02, yields an invalid QDate, so callers treat it as no
    // date.
    return QDate(ano, numero[1], numero[0]);
}

// Static, so replacing it changes the error box of every date edit at once.
std::function<void(QWidget *, const QString &, const QString &)> TKVDateEdit::MostraErro =
    [](QWidget *parent, const QString &caption, const QString &text) {
        QMessageBox::critical(parent, caption, text);
    };

struct TKVDateEdit::Private {
    // Owned through Qt parenting by the edit.
    QToolButton *btn = nullptr;
    // A child of the edit's parent while shown, so it may extend beyond the edit.
    QPointer<QCalendarWidget> calendar;
    // When set, focusOutEvent rejects a text that is neither blank nor a date.
    bool validaData = false;
    // Written by SetDate only; Date() reads the text instead.
    QDateTime date;
    // Where the button was last pressed (x in the edit), for the calendar's placement.
    int xMouse = -1;
    // Set while the error box is up and focus is handed back, so a focus-out arising meanwhile
    // does not check again.
    bool validando = false;
};

namespace
{

// Draws the 18x20 button glyph: "31" in bold monospace inside a box whose top two lines take the
// calendar's title colour.
QPixmap GlifoCalendario(const QColor &titulo)
{
    QPixmap pm(18, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont fonte(QStringLiteral("Courier New"));
    fonte.setStyleHint(QFont::Monospace);
    fonte.setBold(true);
    // One point below the painter's default font size, but never below 1.
    fonte.setPointSize(qMax(1, p.font().pointSize() - 1));
    p.setFont(fonte);
    p.setPen(Qt::black);
    p.drawText(QRect(4, 4, 14, 16), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("31"));
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 2, 15, 13); // covers x 1..16, y 2..15
    p.setPen(titulo);
    p.drawLine(1, 3, 14, 3);
    p.drawLine(1, 4, 14, 4);
    return pm;
}

bool EhDigito(QChar c)
{
    // Only ASCII digits, unlike QChar::isDigit, which also accepts digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TKVDateEdit::TKVDateEdit(QWidget *parent) : QLineEdit(parent), d(std::make_unique<Private>())
{
    // Ten characters is exactly the length of dd/MM/yyyy.
    setMaxLength(10);
    resize(88, sizeHint().height());

    // Created without a parent and hidden; AlternaCalendario gives it the edit's parent when it is
    // first shown, so the edit's own geometry never clips it.
    auto *cal = new QCalendarWidget();
    cal->hide();
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QPalette pal = cal->palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor sombra = pal.color(QPalette::Dark);
    // The calendar takes the button face colour for its cells and background.
    pal.setColor(QPalette::Base, face);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::AlternateBase, face);
    // Days of the neighbouring months are written in the background colour: not shown.
    pal.setColor(QPalette::Disabled, QPalette::Text, face);
    cal->setPalette(pal);
    // Looked up by Qt's internal object name; when it is not found the title bar keeps its default
    // colours.
    if (auto *titulo = cal->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette pt = titulo->palette();
        pt.setColor(titulo->backgroundRole(), sombra);
        titulo->setPalette(pt);
    }
    // Activation (double-click or Enter on a day) writes the date and closes the calendar.
    connect(cal, &QCalendarWidget::activated, this, &TKVDateEdit::EscolheDataCalendario);
    d->calendar = cal;

    d->btn = new QToolButton(this);
    d->btn->setObjectName(QStringLiteral("oBtn"));
    d->btn->setAutoRaise(true);
    // Clicking the button must not pull focus out of the edit, which would run the exit check and
    // close the calendar.
    d->btn->setFocusPolicy(Qt::NoFocus);
    d->btn->setCursor(Qt::ArrowCursor);
    d->btn->setIcon(QIcon(GlifoCalendario(sombra)));
    d->btn->setIconSize(QSize(18, 20));
    // Lets eventFilter record where the button was pressed before clicked fires on release.
    d->btn->installEventFilter(this);
    connect(d->btn, &QToolButton::clicked, this, &TKVDateEdit::AlternaCalendario);

    AjustaAreaEdicao();
}

TKVDateEdit::~TKVDateEdit()
{
    // The calendar is a child of the edit's parent or has no parent, so it is not destroyed along
    // with the edit; the QPointer is null if the parent already deleted it, and deleting null does
    // nothing.
    delete d->calendar.data();
}

bool TKVDateEdit::ValidaData() const
{
    return d->validaData;
}

void TKVDateEdit::SetValidaData(bool valor)
{
    d->validaData = valor;
}

QDateTime TKVDateEdit::Date() const
{
    const QDate dt = KVTextoParaData(text());
    // The time is always midnight. Because a text that is not a date yields now, the T key and the
    // calendar fall back to today.
    return dt.isValid() ? QDateTime(dt, QTime(0, 0)) : QDateTime::currentDateTime();
}

void TKVDateEdit::SetDate(const QDateTime &valor)
{
    d->date = valor;
    // An invalid value shows the blank layout rather than an empty string.
    setText(valor.isValid() ? valor.date().toString(KVFormatoDataCurta()) : KVTextoDataVazia());
}

QToolButton *TKVDateEdit::oBtn() const
{
    return d->btn;
}

QCalendarWidget *TKVDateEdit::oCalendar() const
{
    return d->calendar;
}

void TKVDateEdit::AjustaAreaEdicao()
{
    // Example: width 88 with a 1-pixel frame puts the 18-pixel button at x 69, spanning the inner
    // height.
    const int moldura = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    d->btn->setGeometry(width() - moldura - LarguraBotao, moldura, LarguraBotao, height() - 2 * moldura);
    // The right margin keeps typed text from running under the button.
    setTextMargins(0, 0, LarguraBotao + 2, 0);
}

// Types c over the character after the caret (appends at the end while there is room).
void TKVDateEdit::DigitaSobre(QChar c)
{
    const int pos = cursorPosition();
    // Selecting the single character at the caret makes insert replace it, which is how overwrite
    // mode is achieved; at the end nothing is selected and maxLength limits the append.
    if (pos < text().size()) setSelection(pos, 1);
    insert(QString(c));
}

void TKVDateEdit::FiltraTeclaData(QChar &Key)
{
    const QChar k = Key;
    // Backspace, blank, '.', '/', digits and T are the only keys the layout accepts; every other
    // key is swallowed.
    const bool permitido = k == QLatin1Char('\b') || k == QLatin1Char(' ') || k == QLatin1Char('.') ||
                           k == QLatin1Char('/') || EhDigito(k) || k == QLatin1Char('T') ||
                           k == QLatin1Char('t');
    if (!permitido) {
        Key = QChar();
        return;
    }
    // With a selection, typing starts at the selection's left end.
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    // A slash is accepted only where the layout already has one; there it overwrites the slash.
    if (k == QLatin1Char('/') && pos != 2 && pos != 5) {
        Key = QChar();
        return;
    }
    if (k == QLatin1Char('T') || k == QLatin1Char('t')) {
        Key = QChar();
        // A text that is already a date is rewritten in full form (for example "1/2/24" becomes
        // "01/02/2024"); any other text becomes today.
        selectAll();
        insert(Date().toString(KVFormatoDataCurta()));
        return;
    }
    if (hasSelectedText() && selectedText().size() == text().size())
        return; // the whole text is replaced as usual

    // From here the filter types the key itself, and the caller must not insert it again.
    Key = QChar();
    // Collapses any partial selection so only one character is overwritten.
    setCursorPosition(pos);
    if (k == QLatin1Char('\b')) {
        if (pos == 0) return; // nothing to the left of the caret
        setCursorPosition(pos - 1);
        if (pos - 1 == 2 || pos - 1 == 5) return; // the caret only passes the slash
        // Example: "12/05/2024" with the caret at 4 blanks index 3, giving "12/ 5/2024" with the
        // caret left at 3.
        DigitaSobre(QLatin1Char(' '));
        setCursorPosition(pos - 1);
        return;
    }
    if (k == QLatin1Char('.')) {
        QChar branco(QLatin1Char(' '));
        // The key is run through the filter again as a blank, so the character at the caret is
        // cleared and the caret advances.
        FiltraTeclaData(branco);
        return;
    }
    if (pos == 2 || pos == 5) {
        // At a slash position the slash is rewritten first; the caret moves to 3 or 6, and the
        // recursive call types the key there. A '/' typed at that point is then dropped.
        DigitaSobre(QLatin1Char('/'));
        QChar denovo = k;
        FiltraTeclaData(denovo);
        return;
    }
    DigitaSobre(k);
}

void TKVDateEdit::keyPressEvent(QKeyEvent *e)
{
    // Escape is consumed only while the calendar is open; otherwise it continues so the window can
    // use it.
    if (e->key() == Qt::Key_Escape && d->calendar && d->calendar->isVisible()) {
        EscondeCalendario();
        e->accept();
        return;
    }
    if (isReadOnly()) {
        // A read-only edit keeps ordinary handling, such as caret movement and copy.
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Edits that would break the layout (paste, cut, undo, word and line deletions) are refused.
    static const QKeySequence::StandardKey recusadas[] = {QKeySequence::Paste,
                                                          QKeySequence::Cut,
                                                          QKeySequence::Undo,
                                                          QKeySequence::Redo,
                                                          QKeySequence::DeleteEndOfWord,
                                                          QKeySequence::DeleteStartOfWord,
                                                          QKeySequence::DeleteEndOfLine,
                                                          QKeySequence::DeleteCompleteLine};
    // Accepting a refused key swallows it, so the base class never sees it.
    for (const auto tecla : recusadas) {
        if (e->matches(tecla)) {
            e->accept();
            return;
        }
    }
    const Qt::KeyboardModifiers comando =
        e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        // Word and line deletions through modifiers are swallowed for the same reason.
        if (comando) {
            e->accept();
            return;
        }
        // Delete counts as ".": it blanks the character after the caret.
        QChar k = e->key() == Qt::Key_Delete ? QLatin1Char('.') : QLatin1Char('\b');
        // The filter returns a non-null key only when the whole text is selected.
        FiltraTeclaData(k);
        if (!k.isNull())
            QLineEdit::keyPressEvent(e); // whole text selected: the key does its usual job
        else
            e->accept();
        return;
    }
    const QString texto = e->text();
    if (!texto.isEmpty() && texto.at(0).isPrint() && !comando) {
        // Each character is filtered separately; once the first has been typed the selection is
        // gone, so the rest of a multi-character text overwrites too.
        for (QChar c : texto) {
            FiltraTeclaData(c);
            if (!c.isNull()) insert(QString(c));
        }
        e->accept();
        return;
    }
    // Navigation, Tab, Home, End and copy keep their usual behaviour.
    QLineEdit::keyPressEvent(e);
}

void TKVDateEdit::focusOutEvent(QFocusEvent *e)
{
    // The base class runs first, so the caret and selection handling of losing focus is already
    // done.
    QLineEdit::focusOutEvent(e);
    // Switching windows or opening a menu is not leaving the edit.
    const Qt::FocusReason motivo = e->reason();
    const bool saida = motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason &&
                       motivo != Qt::MenuBarFocusReason;
    if (saida && d->validaData && !d->validando) {
        const QString t = text();
        // Empty text and the blank layout are allowed; only a partly filled or impossible date is
        // an error.
        if (!t.trimmed().isEmpty() && t != KVTextoDataVazia() && !KVTextoParaData(t).isValid()) {
            d->validando = true;
            // The error box runs its own event loop and the edit may be deleted inside it; when it
            // is, d must not be touched.
            QPointer<TKVDateEdit> self(this);
            if (MostraErro) MostraErro(window(), window()->windowTitle(), QStringLiteral("Data inválida."));
            if (self) {
                // Focus is returned so the user corrects the date before leaving.
                if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
                d->validando = false;
            } else {
                return;
            }
        }
    }
    if (d->calendar && d->calendar->isVisible()) {
        QWidget *foco = QApplication::focusWidget();
        // The calendar stays open only if focus moved into it.
        if (!foco || (foco != d->calendar && !d->calendar->isAncestorOf(foco))) EscondeCalendario();
    }
}

void TKVDateEdit::mousePressEvent(QMouseEvent *e)
{
    // A click in the text closes the calendar; clicks on the button go to the button and do not
    // reach here.
    EscondeCalendario();
    QLineEdit::mousePressEvent(e);
}

void TKVDateEdit::hideEvent(QHideEvent *e)
{
    // The calendar is not the edit's child, so hiding the edit does not hide it by itself.
    EscondeCalendario();
    QLineEdit::hideEvent(e);
}

void TKVDateEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    // Runs after the base class so the button follows the new size.
    AjustaAreaEdicao();
}

bool TKVDateEdit::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == d->btn && ev->type() == QEvent::MouseButtonPress) {
        const auto *me = static_cast<QMouseEvent *>(ev);
        // Stored in edit coordinates and used once by AlternaCalendario.
        d->xMouse = d->btn->mapTo(this, me->position().toPoint()).x();
    }
    return QLineEdit::eventFilter(obj, ev);
}

void TKVDateEdit::EscondeCalendario()
{
    if (d->calendar && d->calendar->isVisible()) d->calendar->hide();
}

void TKVDateEdit::AlternaCalendario()
{
    // Focus is taken first, so a focus-out check on another edit runs before the calendar appears.
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
    QCalendarWidget *cal = d->calendar;
    if (!cal) return;
    // Read before any reparenting, because setParent hides a widget and would make every click
    // look like an opening.
    const bool mostrar = !cal->isVisible();
    QWidget *pai = parentWidget();
    if (pai && cal->parentWidget() != pai)
        cal->setParent(pai);
    else if (!pai && cal->windowType() != Qt::Tool)
        cal->setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint); // an edit without a parent
    cal->resize(cal->sizeHint());

    // Under the edit; from the edit's left edge when right-aligning it would not leave room.
    const QPoint origem = pai ? pos() : mapToGlobal(QPoint(0, 0));
    const int xMouse = d->xMouse >= 0 ? d->xMouse : d->btn->geometry().center().x();
    // Reset so that a later toggle without a mouse press uses the button's centre.
    d->xMouse = -1;
    // Example: with the edit at x 10, a press at 80 and a calendar 250 wide, 90 < 250, so the
    // calendar starts at 10; otherwise its right edge lines up with the edit's.
    const int esquerda =
        origem.x() + xMouse < cal->width() ? origem.x() : origem.x() + width() - cal->width();
    cal->move(esquerda, origem.y() + height());

    const QDate dt = KVTextoParaData(text());
    cal->setSelectedDate(dt.isValid() ? dt : Date().date());
    cal->setVisible(mostrar);
    // Raised above the parent's other children, which it overlaps.
    if (mostrar) cal->raise();
}

void TKVDateEdit::EscolheDataCalendario()
{
    if (!d->calendar) return;
    // A read-only edit keeps its text, but the calendar still closes.
    if (!isReadOnly()) {
        selectAll();
        // Selecting everything first makes insert replace the whole text with the chosen day.
        insert(d->calendar->selectedDate().toString(KVFormatoDataCurta()));
    }
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
    EscondeCalendario();
}
