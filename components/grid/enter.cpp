/*
 * Makes Enter act as Tab and adds keyboard shortcuts for controls whose class name is in a list,
 * by filtering every event of the application. For each key press or shortcut override aimed at
 * the focus widget, Planeja decides what the key becomes. TrataMensagem then carries out that
 * plan: it opens a search button, writes dates and re-sends the changed key to the same widget,
 * while eventFilter consumes the original. KVNomeClasse supplies the names the list is matched
 * against. g_reenvio marks the event being re-sent, so that its sender lets it through and other
 * instances do not open its search again.
 */
#include "enter.h"

#include "kvdateedit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>

#include <cstdlib>

// Resolves the name matched against the class list. A "ClassName" property wins, then an exact
// meta-object match from the table, so a subclass without the property falls through to its own Qt
// class name. A null object gives an empty string.
QString KVNomeClasse(const QObject *o)
{
    if (!o) return {};
    const QString marcado = o->property("ClassName").toString();
    if (!marcado.isEmpty()) return marcado;
    static const struct {
        const QMetaObject *meta;
        const char *nome;
    } mapa[] = {
        {&QLineEdit::staticMetaObject, "TEdit"},         {&QPlainTextEdit::staticMetaObject, "TMemo"},
        {&QTextEdit::staticMetaObject, "TMemo"},         {&QGroupBox::staticMetaObject, "TGroupBox"},
        {&QCheckBox::staticMetaObject, "TCheckBox"},     {&QComboBox::staticMetaObject, "TComboBox"},
        {&QTabWidget::staticMetaObject, "TPageControl"},
    };
    const QMetaObject *meta = o->metaObject();
    for (const auto &m : mapa)
        if (meta == m.meta) return QLatin1String(m.nome);
    return QLatin1String(meta->className());
}

namespace
{

// A key event a TMREnter sends in place of the one it received (Enter made Tab, keypad "+" made
// F4, an F4 whose search it opened). The sender does not treat it again; the other TMREnters see
// it as the sender left it, and do not open the same search a second time.
struct Reenvio {
    const QEvent *evento = nullptr;
    const TMREnter *autor = nullptr;
    bool pesquisaAberta = false;
};
// Points at a stack-local Reenvio only for the duration of one synchronous sendEvent; a nested
// re-send saves and restores the outer one.
const Reenvio *g_reenvio = nullptr;

bool EhEdit(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

QString TextoEdit(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return e->text();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w)) return e->toPlainText();
    if (auto *e = qobject_cast<const QTextEdit *>(w)) return e->toPlainText();
    if (auto *e = qobject_cast<const QAbstractSpinBox *>(w)) return e->text();
    return {};
}

// Line edits get the date as text in the short date format; any other widget gets it through its
// "text" property.
void PoeData(QWidget *w, const QDate &data)
{
    if (auto *e = qobject_cast<QDateTimeEdit *>(w))
        e->setDate(data);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(data.toString(KVFormatoDataCurta()));
    else
        w->setProperty("text", data.toString(KVFormatoDataCurta()));
}

// Parents are the same when they are one widget or carry the same name.
bool MesmoPai(const QWidget *a, const QWidget *b)
{
    if (!a || !b) return false;
    return a == b || (!a->objectName().isEmpty() && a->objectName() == b->objectName());
}

QWidget *Janela(QWidget *ctrl)
{
    // The active window is searched first, so a control in a dialog looks among that dialog's
    // widgets; the control's own window is used when no window is active.
    QWidget *janela = QApplication::activeWindow();
    return janela ? janela : ctrl->window();
}

// The search button beside ctrl: on the same line, starting at most 5 px past the control's right
// edge and reaching more than 5 px past it; the last such button in creation order.
QObject *BotaoPesquisa(QWidget *ctrl)
{
    QWidget *pai = ctrl->parentWidget();
    if (!pai) return nullptr;
    const int topo = ctrl->y();
    const int direita = ctrl->x() + ctrl->width();
    QObject *achado = nullptr;
    const auto componentes = Janela(ctrl)->findChildren<QWidget *>();
    for (QWidget *w : componentes) {
        if (KVNomeClasse(w) != QLatin1String("TPesquisa") || !MesmoPai(w->parentWidget(), pai)) continue;
        // Example: a control at x 10 with width 100 gives direita 110. A button at x 112 with
        // width 24 qualifies (112 < 115, 136 > 115), but one at x 116 does not. The tops must also
        // differ by less than 3 px.
        if (std::abs(w->y() - topo) < 3 && w->x() < direita + 5 && w->x() + w->width() > direita + 5)
            achado = w;
    }
    return achado;
}

// What a key becomes: the key and modifiers to re-send, a search button to open first, and dates
// to write into widgets. QPointer lets a widget deleted in the meantime be skipped.
struct Plano {
    int tecla = 0; // 0: the key is dropped
    Qt::KeyboardModifiers modificadores;
    QPointer<QObject> pesquisa;
    QList<std::pair<QPointer<QWidget>, QDate>> datas;
};

} // namespace

// Holds the class list and the back pointer q, which Planeja uses to reach ClasseNaLista.
struct TMREnter::Private {
    QStringList classList;
    bool enabled = false;

    Plano Planeja(QWidget *ctrl, const QKeyEvent *ke, bool pesquisaAberta) const;
    const TMREnter *q = nullptr;
};

TMREnter::TMREnter(QObject *owner) : QObject(owner), d(std::make_unique<Private>())
{
    d->q = this;
    // A filter on the application sees every event of every widget before the widget does, so the
    // rules reach all controls without per-widget setup. Without a QApplication no filter is
    // installed.
    if (qApp) qApp->installEventFilter(this);
}

TMREnter::~TMREnter()
{
    if (qApp) qApp->removeEventFilter(this);
}

QStringList TMREnter::ClassList() const
{
    return d->classList;
}

void TMREnter::SetClassList(const QStringList &lista)
{
    d->classList = lista;
}

bool TMREnter::Enabled() const
{
    return d->enabled;
}

void TMREnter::SetEnabled(bool valor)
{
    d->enabled = valor;
}

bool TMREnter::ClasseNaLista(const QString &nome) const
{
    return d->classList.contains(nome, Qt::CaseInsensitive);
}

// What the rules do with a key pressed in ctrl; nothing is changed here.
Plano TMREnter::Private::Planeja(QWidget *ctrl, const QKeyEvent *ke, bool pesquisaAberta) const
{
    Plano p;
    p.tecla = ke->key();
    p.modificadores = ke->modifiers();
    const QString classe = KVNomeClasse(ctrl);
    // A class outside the list gets the key back unchanged, which TrataMensagem reads as nothing
    // to do.
    if (!q->ClasseNaLista(classe)) return p;

    if (p.tecla == Qt::Key_Return || p.tecla == Qt::Key_Enter) {
        // Shift+Enter becomes Backtab. The keypad flag is cleared so the re-sent key looks like
        // the main-keyboard one.
        p.tecla = (p.modificadores & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        p.modificadores &= ~Qt::KeypadModifier;
    }
    // Keypad plus becomes F4 only where it cannot be typing: in a non-edit control or an empty
    // edit. A "+" typed into text that is already there is kept.
    if (p.tecla == Qt::Key_Plus && (p.modificadores & Qt::KeypadModifier) &&
        (!EhEdit(ctrl) || TextoEdit(ctrl).isEmpty())) {
        p.tecla = Qt::Key_F4;
        p.modificadores &= ~Qt::KeypadModifier;
    }
    // A search already opened for this re-sent event is not looked up again.
    if (p.tecla == Qt::Key_F4 && !pesquisaAberta) p.pesquisa = BotaoPesquisa(ctrl);

    const QDate hoje = QDate::currentDate();
    if ((p.tecla == Qt::Key_H || p.tecla == Qt::Key_I || p.tecla == Qt::Key_F) &&
        (classe == QLatin1String("TDateEdit") || classe == QLatin1String("TDBDateEdit"))) {
        const QDate data = p.tecla == Qt::Key_H   ? hoje
                           : p.tecla == Qt::Key_I ? QDate(hoje.year(), hoje.month(), 1)
                                                  : QDate(hoje.year(), hoje.month(), hoje.daysInMonth());
        p.datas.append({ctrl, data});
        p.tecla = 0;
    }
    // Range keys act only when the control's parent is a group box holding exactly two TDateEdits,
    // this one included. The letter is dropped even when no such pair is found.
    if ((p.tecla == Qt::Key_A || p.tecla == Qt::Key_M || p.tecla == Qt::Key_S) &&
        classe == QLatin1String("TDateEdit")) {
        QWidget *pai = ctrl->parentWidget();
        if (pai && KVNomeClasse(pai) == QLatin1String("TGroupBox")) {
            QList<QWidget *> edits;
            const auto componentes = Janela(ctrl)->findChildren<QWidget *>();
            for (QWidget *w : componentes)
                if (KVNomeClasse(w) == QLatin1String("TDateEdit") && MesmoPai(w->parentWidget(), pai))
                    edits.append(w);
            if (edits.size() == 2 && edits.contains(ctrl)) {
                QWidget *outro = edits.at(0) == ctrl ? edits.at(1) : edits.at(0);
                QDate inicio, fim;
                if (p.tecla == Qt::Key_M) {
                    inicio = QDate(hoje.year(), hoje.month(), 1);
                    fim = QDate(hoje.year(), hoje.month(), hoje.daysInMonth());
                } else if (p.tecla == Qt::Key_S) {
                    // dayOfWeek runs from 1 (Monday) to 7, so on a Wednesday (3) the start moves
                    // back 2 days and the end is the following Sunday.
                    inicio = hoje.addDays(1 - hoje.dayOfWeek()); // Monday
                    fim = inicio.addDays(6);
                } else {
                    inicio = QDate(hoje.year(), 1, 1);
                    fim = QDate(hoje.year(), 12, 31);
                }
                // The start date goes to whichever edit lies further left, so the order in which
                // the pair was created does not matter.
                const bool ctrlAEsquerda = ctrl->x() < outro->x();
                p.datas.append({ctrlAEsquerda ? ctrl : outro, inicio});
                p.datas.append({ctrlAEsquerda ? outro : ctrl, fim});
            }
        }
        p.tecla = 0;
    }
    return p;
}

void TMREnter::TrataMensagem(QObject *receptor, QEvent *msg, bool &handled)
{
    QWidget *ctrl = QApplication::focusWidget();
    // Only key events addressed to the focus widget are treated; every other event goes straight
    // to OnMessage.
    const bool teclaNoControle =
        (msg->type() == QEvent::KeyPress || msg->type() == QEvent::ShortcutOverride) && ctrl &&
        receptor == ctrl;
    auto *ke = teclaNoControle ? static_cast<QKeyEvent *>(msg) : nullptr;
    // Alt combinations are menu keys, not typing.
    if (!ke || (ke->modifiers() & Qt::AltModifier)) {
        if (OnMessage) OnMessage(msg, handled);
        return;
    }

    // True only when this very event is one a TMREnter re-sent after opening its search.
    const bool pesquisaAberta = g_reenvio && g_reenvio->evento == msg && g_reenvio->pesquisaAberta;
    const Plano plano = d->Planeja(ctrl, ke, pesquisaAberta);
    const bool mudou = plano.tecla != ke->key() || plano.modificadores != ke->modifiers() || plano.pesquisa ||
                       !plano.datas.isEmpty();

    if (msg->type() == QEvent::ShortcutOverride) {
        // Claim the key before any shortcut takes it, so that the key press comes here.
        if (mudou) ke->accept();
        if (OnMessage) OnMessage(msg, handled);
        return;
    }

    if (!mudou) {
        if (OnMessage) OnMessage(msg, handled);
        return;
    }

    // Guarded because opening the search or writing dates may destroy the focus widget before the
    // re-send.
    QPointer<QWidget> alvo(ctrl);
    // The button's AbrePesquisa is invoked by name, so any object offering that invokable method
    // works.
    if (plano.pesquisa) QMetaObject::invokeMethod(plano.pesquisa.data(), "AbrePesquisa");
    for (const auto &[w, data] : plano.datas)
        if (w) PoeData(w, data);

    // With handled set, eventFilter returns true, so the widget never receives the original key.
    handled = true;
    if (plano.tecla == 0) {
        // Dropped: OnMessage still sees it, but it goes no further.
        bool ignorado = false;
        if (OnMessage) OnMessage(msg, ignorado);
        return;
    }
    // Tab carries a tab character, and a key left as it was keeps its text. Any other replacement,
    // such as Backtab or F4, gets none.
    QString texto;
    if (plano.tecla == Qt::Key_Tab)
        texto = QStringLiteral("\t");
    else if (plano.tecla == ke->key())
        texto = ke->text();
    QKeyEvent novo(QEvent::KeyPress, plano.tecla, plano.modificadores, texto, ke->isAutoRepeat(),
                   ke->count());
    bool parar = false;
    // OnMessage sees the replacement first and can stop it from being sent.
    if (OnMessage) OnMessage(&novo, parar);
    if (parar || !alvo) return;
    const Reenvio reenvio{&novo, this, pesquisaAberta || plano.pesquisa};
    const Reenvio *anterior = g_reenvio;
    g_reenvio = &reenvio;
    // sendEvent is synchronous and passes through the application filters again, so the marker is
    // set before it and restored after it.
    QCoreApplication::sendEvent(alvo, &novo);
    g_reenvio = anterior;
}

bool TMREnter::eventFilter(QObject *obj, QEvent *ev)
{
    // The sender lets its own re-sent event through untreated, so a replaced key is not replaced a
    // second time.
    if (g_reenvio && g_reenvio->evento == ev && g_reenvio->autor == this) return false;
    bool handled = false;
    TrataMensagem(obj, ev, handled);
    return handled;
}
