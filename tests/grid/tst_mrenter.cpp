// TMREnter: Enter as Tab, the search key beside an edit, date keys; KVNomeClasse.

#include "enter.h"
#include "kvdateedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

namespace
{

// Class names the rules act on in most tests, passed through SetClassList. TKVDateEdit, TCheckBox,
// TMemo and TDateEdit are absent: that is why Enter stays put on the first two and the memo keeps
// its newline, and why the date tests append TDateEdit themselves.
const QStringList ListaDaJanelaPrincipal = {
    QStringLiteral("TMaskEdit"),    QStringLiteral("TEdit"),           QStringLiteral("TDBEdit"),
    QStringLiteral("TDBCheckBox"),  QStringLiteral("TTabbedNoteBook"), QStringLiteral("TDBCheckDocEdit"),
    QStringLiteral("TMRDBExtEdit"), QStringLiteral("TDBDateEdit")};

// Formats a date as zero-padded day/month/year, e.g. 3 February 2001 gives "03/02/2001", the text
// a line edit is expected to hold after a date key acts.
QString Dia(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Stands in for the search button: a widget known to the rules as "TPesquisa".
class PesquisaFalsa : public QWidget
{
    Q_OBJECT
public:
    // Setting the ClassName property makes KVNomeClasse return TPesquisa for this plain QWidget,
    // since a set property wins over the type map (see the nomeClasse rows "marcado vence").
    explicit PesquisaFalsa(QWidget *parent) : QWidget(parent)
    {
        setProperty("ClassName", QStringLiteral("TPesquisa"));
    }
    // Number of AbrePesquisa calls; tests compare it with 0, 1 or 2 to tell whether a key opened
    // this button's search, and how often.
    int aberturas = 0;
    // Q_INVOKABLE makes the method callable by name through Qt's meta-object system, so a caller
    // can reach it without knowing this type.
    Q_INVOKABLE void AbrePesquisa() { ++aberturas; }
};

// Records the key presses that reach a widget.
class Teclas : public QObject
{
public:
    // Has no parent; Qt drops a destroyed object from a widget's filters, so a stack instance in a
    // test records only while it is in scope.
    explicit Teclas(QWidget *w) { w->installEventFilter(this); }
    QList<int> lista;

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        // Only presses are kept, so one keyClick adds one entry, and the entry is the key as it
        // reaches the widget.
        if (ev->type() == QEvent::KeyPress) lista.append(static_cast<QKeyEvent *>(ev)->key());
        // Returning false lets every event continue to the widget, so recording never changes the
        // behaviour under test.
        return false;
    }
};

// Returns false if the window never becomes active or the widget never gets focus, so callers wrap
// it in QVERIFY; focus is set only after activation and then waited for.
bool Ativa(QWidget *janela, QWidget *foco)
{
    janela->show();
    QApplication::setActiveWindow(janela);
    if (!QTest::qWaitForWindowActive(janela)) return false;
    foco->setFocus();
    return QTest::qWaitFor([foco] { return foco->hasFocus(); });
}

// Builds the controls the data rows name by their Qt type; any other name gives nullptr, and every
// row that calls Cria names one of these five.
QWidget *Cria(const QString &tipo, QWidget *pai)
{
    if (tipo == QLatin1String("QLineEdit")) return new QLineEdit(pai);
    if (tipo == QLatin1String("TKVDateEdit")) return new TKVDateEdit(pai);
    if (tipo == QLatin1String("QDateEdit")) return new QDateEdit(pai);
    if (tipo == QLatin1String("QCheckBox")) return new QCheckBox(pai);
    if (tipo == QLatin1String("QPlainTextEdit")) return new QPlainTextEdit(pai);
    return nullptr;
}

QDate DataDe(QWidget *w)
{
    // A QDateEdit is read through date(); anything else is taken to be a QLineEdit and its text is
    // parsed with KVTextoParaData, which holds for every widget the callers pass.
    if (auto *e = qobject_cast<QDateEdit *>(w)) return e->date();
    return KVTextoParaData(static_cast<QLineEdit *>(w)->text());
}

} // namespace

// Each slot with a _data companion runs once per row that companion adds, and QFETCH reads that
// row's columns.
class tst_MREnter : public QObject
{
    Q_OBJECT
private slots:
    void nomeClasse_data();
    void nomeClasse();
    void propriedades();
    void enterComoTab_data();
    void enterComoTab();
    void enterNoMemo();
    void doisComponentesNaoDobramATecla();
    void destruirDesligaOGancho();
    void onMessage();
    void maisDoTecladoNumerico_data();
    void maisDoTecladoNumerico();
    void f4Geometria_data();
    void f4Geometria();
    void f4UltimoBotaoEOutrosPais();
    void f4AntesDeAtalhos();
    void teclasHIF_data();
    void teclasHIF();
    void periodoAMS_data();
    void periodoAMS();
};

// The rows expect a Qt type to map to a T-prefixed name (QLineEdit to TEdit, both text edits to
// TMemo, QTabWidget to TPageControl), an unmapped type to keep its Qt class name, and a ClassName
// property to win over both.
void tst_MREnter::nomeClasse_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("marcado");
    QTest::addColumn<QString>("nome");
    QTest::newRow("QLineEdit") << "QLineEdit"
                               << ""
                               << "TEdit";
    QTest::newRow("TKVDateEdit") << "TKVDateEdit"
                                 << ""
                                 << "TKVDateEdit";
    QTest::newRow("TKVEdtDate") << "TKVEdtDate"
                                << ""
                                << "TKVEdtDate";
    QTest::newRow("QPlainTextEdit") << "QPlainTextEdit"
                                    << ""
                                    << "TMemo";
    QTest::newRow("QTextEdit") << "QTextEdit"
                               << ""
                               << "TMemo";
    QTest::newRow("QGroupBox") << "QGroupBox"
                               << ""
                               << "TGroupBox";
    QTest::newRow("QCheckBox") << "QCheckBox"
                               << ""
                               << "TCheckBox";
    QTest::newRow("QComboBox") << "QComboBox"
                               << ""
                               << "TComboBox";
    QTest::newRow("QTabWidget") << "QTabWidget"
                                << ""
                                << "TPageControl";
    QTest::newRow("outro controle") << "QPushButton"
                                    << ""
                                    << "QPushButton";
    QTest::newRow("marcado vence") << "QDateEdit"
                                   << "TDateEdit"
                                   << "TDateEdit";
    QTest::newRow("marcado vence o mapa") << "QLineEdit"
                                          << "TDBEdit"
                                          << "TDBEdit";
}

// Any type not named in the chain builds a QDateEdit, which only the "marcado vence" row relies
// on.
void tst_MREnter::nomeClasse()
{
    QFETCH(QString, tipo);
    QFETCH(QString, marcado);
    QFETCH(QString, nome);
    // The widget has no parent and is never shown; unique_ptr deletes it at the end of each row.
    std::unique_ptr<QWidget> w;
    if (tipo == QLatin1String("QLineEdit"))
        w = std::make_unique<QLineEdit>();
    else if (tipo == QLatin1String("TKVDateEdit"))
        w = std::make_unique<TKVDateEdit>();
    else if (tipo == QLatin1String("TKVEdtDate"))
        w = std::make_unique<TKVEdtDate>();
    else if (tipo == QLatin1String("QPlainTextEdit"))
        w = std::make_unique<QPlainTextEdit>();
    else if (tipo == QLatin1String("QTextEdit"))
        w = std::make_unique<QTextEdit>();
    else if (tipo == QLatin1String("QGroupBox"))
        w = std::make_unique<QGroupBox>();
    else if (tipo == QLatin1String("QCheckBox"))
        w = std::make_unique<QCheckBox>();
    else if (tipo == QLatin1String("QComboBox"))
        w = std::make_unique<QComboBox>();
    else if (tipo == QLatin1String("QTabWidget"))
        w = std::make_unique<QTabWidget>();
    else if (tipo == QLatin1String("QPushButton"))
        w = std::make_unique<QPushButton>();
    else
        w = std::make_unique<QDateEdit>();
    // An empty marcado leaves the property unset, so in those rows only the type decides the name.
    if (!marcado.isEmpty()) w->setProperty("ClassName", marcado);
    QCOMPARE(KVNomeClasse(w.get()), nome);
}

void tst_MREnter::propriedades()
{
    TMREnter enter;
    // A new component starts with an empty list, so no name is in it.
    QVERIFY(enter.ClassList().isEmpty());
    QVERIFY(!enter.ClasseNaLista(QStringLiteral("TEdit")));

    QStringList lista = {QStringLiteral("TEdit"), QStringLiteral("TDBDateEdit")};
    // QObject::setProperty returns true only for a declared Q_PROPERTY, so this checks that
    // ClassList is one rather than a dynamic property.
    QVERIFY(enter.setProperty("ClassList", lista));
    lista.append(QStringLiteral("TMemo"));
    QCOMPARE(enter.ClassList().size(), 2); // a copy was kept
    // Lookups ignore case: "tedit" and "TDBDATEEDIT" match the stored "TEdit" and "TDBDateEdit".
    QVERIFY(enter.ClasseNaLista(QStringLiteral("tedit")));
    QVERIFY(enter.ClasseNaLista(QStringLiteral("TDBDATEEDIT")));
    QVERIFY(!enter.ClasseNaLista(QStringLiteral("TMemo")));
    // Whole names are compared: the prefix "TEd" does not match "TEdit".
    QVERIFY(!enter.ClasseNaLista(QStringLiteral("TEd")));

    // Enabled is checked the same way, as a declared property that reads back the value set.
    QVERIFY(enter.setProperty("Enabled", true));
    QCOMPARE(enter.property("Enabled").toBool(), true);
}

void tst_MREnter::enterComoTab_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("marcado");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<int>("focoEsperado"); // 0 before, 1 the control itself, 2 after

    const int nenhum = Qt::NoModifier;
    // Return and keypad Enter both move forward and Shift reverses; listed names act whether they
    // come from the type map (TEdit) or from ClassName (TMaskEdit, TDBCheckBox).
    QTest::newRow("TEdit: Enter vai ao seguinte") << "QLineEdit"
                                                  << "" << int(Qt::Key_Return) << nenhum << 2;
    QTest::newRow("TEdit: Enter do teclado numérico")
        << "QLineEdit"
        << "" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 2;
    QTest::newRow("TEdit: Shift+Enter volta") << "QLineEdit"
                                              << "" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
    QTest::newRow("marcado TMaskEdit") << "QLineEdit"
                                       << "TMaskEdit" << int(Qt::Key_Return) << nenhum << 2;
    QTest::newRow("marcado TDBCheckBox") << "QCheckBox"
                                         << "TDBCheckBox" << int(Qt::Key_Return) << nenhum << 2;
    // TKVDateEdit and a plain QCheckBox (TCheckBox) are not in ListaDaJanelaPrincipal, so focus
    // stays on the control.
    QTest::newRow("TKVDateEdit não listado") << "TKVDateEdit"
                                             << "" << int(Qt::Key_Return) << nenhum << 1;
    QTest::newRow("TCheckBox não listado") << "QCheckBox"
                                           << "" << int(Qt::Key_Return) << nenhum << 1;
    // With Alt held the Enter is not converted and focus stays on the edit.
    QTest::newRow("Alt+Enter não é digitação") << "QLineEdit"
                                               << "" << int(Qt::Key_Return) << int(Qt::AltModifier) << 1;
}

void tst_MREnter::enterComoTab()
{
    QFETCH(QString, tipo);
    QFETCH(QString, marcado);
    QFETCH(int, tecla);
    QFETCH(int, modificadores);
    QFETCH(int, focoEsperado);

    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    // antes, ctrl and depois are created in that order, which is the default tab order, and placed
    // one under the other, so Tab from ctrl reaches depois and Shift+Tab reaches antes.
    auto *antes = new QLineEdit(&janela);
    QWidget *ctrl = Cria(tipo, &janela);
    auto *depois = new QLineEdit(&janela);
    antes->setGeometry(10, 10, 100, 22);
    ctrl->setGeometry(10, 40, 100, 22);
    depois->setGeometry(10, 70, 100, 22);
    // ClassName is set before activation so the component sees the marked name from the first key.
    if (!marcado.isEmpty()) ctrl->setProperty("ClassName", marcado);
    QVERIFY(Ativa(&janela, ctrl));

    // returnPressed is counted to tell whether the Enter itself reached the QLineEdit or was
    // replaced.
    int retornos = 0;
    if (auto *e = qobject_cast<QLineEdit *>(ctrl))
        connect(e, &QLineEdit::returnPressed, this, [&retornos] { ++retornos; });
    QTest::keyClick(ctrl, Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));

    // Maps the 0/1/2 code to the widget that should hold focus.
    QWidget *esperado = focoEsperado == 0 ? antes : focoEsperado == 1 ? ctrl : depois;
    QCOMPARE(QApplication::focusWidget(), esperado);
    // A moved Enter is gone; an unconverted one still reaches the edit.
    if (qobject_cast<QLineEdit *>(ctrl) && !(modificadores & Qt::AltModifier))
        QCOMPARE(retornos, focoEsperado == 1 ? 1 : 0);
}

void tst_MREnter::enterNoMemo()
{
    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    // TMemo, the name of a QPlainTextEdit, is not listed, so Return must stay a newline.
    auto *memo = new QPlainTextEdit(&janela);
    memo->setGeometry(10, 10, 200, 100);
    auto *depois = new QLineEdit(&janela);
    depois->setGeometry(10, 120, 100, 22);
    QVERIFY(Ativa(&janela, memo));
    memo->setPlainText(QStringLiteral("linha 1"));
    // Puts the cursor after "linha 1" so the newline and the typed text are appended rather than
    // inserted at the start.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("linha 2"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("linha 1\nlinha 2"));
    // Focus staying on the memo confirms that Return was not turned into Tab.
    QCOMPARE(QApplication::focusWidget(), memo);
}

void tst_MREnter::doisComponentesNaoDobramATecla()
{
    // Two components are alive together; antigo is created first and only it has an OnMessage
    // handler, which records presses without setting handled.
    TMREnter antigo;
    antigo.SetClassList(ListaDaJanelaPrincipal);
    TMREnter novo;
    novo.SetClassList(ListaDaJanelaPrincipal);
    QList<int> vistasPeloAntigo;
    antigo.OnMessage = [&vistasPeloAntigo](QEvent *ev, bool &) {
        if (ev->type() == QEvent::KeyPress) vistasPeloAntigo.append(static_cast<QKeyEvent *>(ev)->key());
    };

    QWidget janela;
    auto *a = new QLineEdit(&janela);
    auto *b = new QLineEdit(&janela);
    auto *c = new QLineEdit(&janela);
    a->setGeometry(10, 10, 100, 22);
    b->setGeometry(10, 40, 100, 22);
    c->setGeometry(10, 70, 100, 22);
    // The button starts at x 110, where a (10 + 100) ends, on the same top, so it counts as a's
    // search button.
    auto *botao = new PesquisaFalsa(&janela);
    botao->setGeometry(110, 10, 21, 22);
    QVERIFY(Ativa(&janela, a));

    QTest::keyClick(a, Qt::Key_Return);
    // One Return moves exactly one field: reaching b and not c shows the two components did not
    // each turn it into a Tab.
    QCOMPARE(QApplication::focusWidget(), b);
    // The older component saw the key as the newer one left it.
    QVERIFY(vistasPeloAntigo.contains(Qt::Key_Tab));
    QVERIFY(!vistasPeloAntigo.contains(Qt::Key_Return));

    // One F4 opens the search once, and still reaches the edit once.
    a->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), a);
    // Installed only now, so it records nothing from the Return check above.
    Teclas teclas(a);
    QTest::keyClick(a, Qt::Key_F4);
    QCOMPARE(botao->aberturas, 1);
    // Exactly one F4 reaches a, so neither component swallowed it or sent it twice.
    QCOMPARE(teclas.lista.count(Qt::Key_F4), 1);
    // a is still empty, so keypad plus opens the search as F4 did, once, bringing the count from 1
    // to 2.
    QTest::keyClick(a, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(botao->aberturas, 2);
}

void tst_MREnter::destruirDesligaOGancho()
{
    QWidget janela;
    auto *a = new QLineEdit(&janela);
    auto *b = new QLineEdit(&janela);
    a->setGeometry(10, 10, 100, 22);
    b->setGeometry(10, 40, 100, 22);
    QVERIFY(Ativa(&janela, a));
    {
        // Created after the window is already active and destroyed at the end of this block.
        TMREnter enter;
        enter.SetClassList(ListaDaJanelaPrincipal);
        QTest::keyClick(a, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), b);
    }
    // b is the last field, so a Tab would wrap to a; focus staying on b shows the destroyed
    // component no longer converts Enter.
    QTest::keyClick(b, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), b);
}

void tst_MREnter::onMessage()
{
    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    auto *a = new QLineEdit(&janela);
    auto *b = new QLineEdit(&janela);
    a->setGeometry(10, 10, 100, 22);
    b->setGeometry(10, 40, 100, 22);
    QVERIFY(Ativa(&janela, a));

    QList<int> vistas;
    // The handler sees every event; setting handled on a key press drops that press.
    enter.OnMessage = [&vistas](QEvent *ev, bool &handled) {
        if (ev->type() != QEvent::KeyPress) return;
        const int k = static_cast<QKeyEvent *>(ev)->key();
        vistas.append(k);
        if (k == Qt::Key_X) handled = true; // swallowed: never reaches the edit
    };
    QTest::keyClicks(a, QStringLiteral("axb"));
    // With x handled, only a and b are typed.
    QCOMPARE(a->text(), QStringLiteral("ab"));
    // Releases are filtered out in the handler, so the list holds one entry per typed character.
    QCOMPARE(vistas, (QList<int>{Qt::Key_A, Qt::Key_X, Qt::Key_B}));

    // After the component's own handling: Enter is seen as the Tab it became.
    vistas.clear();
    QTest::keyClick(a, Qt::Key_Return);
    // value(0) yields 0 when nothing was recorded, so an empty list fails too.
    QCOMPARE(vistas.value(0), int(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), b);

    // Handled on the converted key: the Tab goes nowhere.
    enter.OnMessage = [](QEvent *ev, bool &handled) {
        if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Tab)
            handled = true;
    };
    // b is last, so an unhandled Tab would wrap focus to a; staying on b shows the handled Tab was
    // dropped.
    QTest::keyClick(b, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), b);
}

void tst_MREnter::maisDoTecladoNumerico_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("marcado");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<bool>("abre");
    QTest::addColumn<QString>("textoFinal");

    const int teclado = Qt::KeypadModifier;
    // Keypad plus opens the search only in an empty, listed control; with text in the edit, from
    // the main keyboard, or under an unlisted name (TOutro) it is typed as +.
    QTest::newRow("edit vazio listado abre a pesquisa") << "QLineEdit"
                                                        << ""
                                                        << "" << teclado << true << "";
    QTest::newRow("edit com texto digita o +") << "QLineEdit"
                                               << ""
                                               << "12" << teclado << false << "12+";
    QTest::newRow("+ do teclado principal digita") << "QLineEdit"
                                                   << ""
                                                   << "" << 0 << false << "+";
    QTest::newRow("edit não listado digita") << "QLineEdit"
                                             << "TOutro"
                                             << "" << teclado << false << "+";
    // A QCheckBox marked TDBCheckBox, listed but not an edit, opens the search too.
    QTest::newRow("controle listado que não é edit") << "QCheckBox"
                                                     << "TDBCheckBox"
                                                     << "" << teclado << true << "";
}

void tst_MREnter::maisDoTecladoNumerico()
{
    QFETCH(QString, tipo);
    QFETCH(QString, marcado);
    QFETCH(QString, texto);
    QFETCH(int, modificadores);
    QFETCH(bool, abre);
    QFETCH(QString, textoFinal);

    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    QWidget *ctrl = Cria(tipo, &janela);
    ctrl->setGeometry(10, 10, 100, 22);
    if (!marcado.isEmpty()) ctrl->setProperty("ClassName", marcado);
    auto *botao = new PesquisaFalsa(&janela);
    // The control ends at x 110 and the button starts at 112, 2 px away on the same top, inside
    // the gap f4Geometria accepts.
    botao->setGeometry(112, 10, 21, 22);
    auto *edit = qobject_cast<QLineEdit *>(ctrl);
    // Text is set before focus; end(false) then puts the cursor after it with nothing selected, so
    // a typed + is appended: "12" becomes "12+".
    if (edit) edit->setText(texto);
    QVERIFY(Ativa(&janela, ctrl));
    if (edit) edit->end(false);

    // A zero modifier sends the main keyboard's plus.
    QTest::keyClick(ctrl, Qt::Key_Plus, Qt::KeyboardModifiers(modificadores));
    QCOMPARE(botao->aberturas, abre ? 1 : 0);
    // Only line edits have text to check; for the checkbox row the open count is the only result.
    if (edit) QCOMPARE(edit->text(), textoFinal);
}

void tst_MREnter::f4Geometria_data()
{
    // The edit is at (100, 50), 100 x 22: its right edge is at 200.
    QTest::addColumn<QRect>("botao");
    QTest::addColumn<bool>("abre");
    // Gap between the button's left edge and the edit's right edge at 200: 0 and 4 px open the
    // search, 5 px does not.
    QTest::newRow("colado à direita") << QRect(200, 50, 21, 22) << true;
    QTest::newRow("4 px depois da borda") << QRect(204, 50, 21, 22) << true;
    QTest::newRow("5 px depois da borda") << QRect(205, 50, 21, 22) << false;
    // Offset between the tops, the edit's being at 50: up to 2 px either way opens, 3 px either
    // way does not.
    QTest::newRow("topo 2 px abaixo") << QRect(200, 52, 21, 22) << true;
    QTest::newRow("topo 2 px acima") << QRect(200, 48, 21, 22) << true;
    QTest::newRow("topo 3 px abaixo") << QRect(200, 53, 21, 22) << false;
    QTest::newRow("topo 3 px acima") << QRect(200, 47, 21, 22) << false;
    // Starting 2 px over the edit, a 7 px wide button ends 5 px past the edit's right edge and is
    // not taken, while an 8 px one ends 6 px past and is.
    QTest::newRow("borda direita a 5 px da do edit") << QRect(198, 50, 7, 22) << false;
    QTest::newRow("borda direita a 6 px da do edit") << QRect(198, 50, 8, 22) << true;
    // A 70 px button from x 150 overlaps the edit and ends at 220, and the row expects it taken;
    // one wholly to the left, from 70 and 21 px wide, is not.
    QTest::newRow("largo, começando sobre o edit") << QRect(150, 50, 70, 22) << true;
    QTest::newRow("à esquerda do edit") << QRect(70, 50, 21, 22) << false;
}

void tst_MREnter::f4Geometria()
{
    QFETCH(QRect, botao);
    QFETCH(bool, abre);

    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    // Large enough that every row's button, up to x 220, lies inside the window.
    janela.resize(400, 200);
    auto *edit = new QLineEdit(&janela);
    edit->setGeometry(100, 50, 100, 22);
    auto *pesquisa = new PesquisaFalsa(&janela);
    pesquisa->setGeometry(botao);
    QVERIFY(Ativa(&janela, edit));

    // Installed after activation so only the F4 presses below are recorded.
    Teclas teclas(edit);
    QTest::keyClick(edit, Qt::Key_F4);
    QCOMPARE(pesquisa->aberturas, abre ? 1 : 0);
    QCOMPARE(teclas.lista, QList<int>{Qt::Key_F4}); // the key stays F4

    // Not listed: F4 opens nothing.
    edit->setProperty("ClassName", QStringLiteral("TOutro"));
    // The name is read again at each key: once ClassName is the unlisted TOutro, F4 leaves the
    // count where the first press left it.
    QTest::keyClick(edit, Qt::Key_F4);
    QCOMPARE(pesquisa->aberturas, abre ? 1 : 0);
}

void tst_MREnter::f4UltimoBotaoEOutrosPais()
{
    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    janela.resize(600, 300);

    auto *painel = new QWidget(&janela);
    // The named panel holds the edit and two buttons at its right edge, primeiro at 0 px and
    // ultimo at 1 px; ultimo is created last.
    painel->setObjectName(QStringLiteral("pnlFiltro"));
    painel->setGeometry(0, 0, 300, 100);
    auto *primeiro = new PesquisaFalsa(painel);
    primeiro->setGeometry(110, 10, 21, 22);
    auto *edit = new QLineEdit(painel);
    edit->setGeometry(10, 10, 100, 22);
    auto *ultimo = new PesquisaFalsa(painel);
    ultimo->setGeometry(111, 10, 21, 22);

    // A container with another name: not the edit's button, whatever its place.
    auto *outro = new QWidget(&janela);
    outro->setObjectName(QStringLiteral("pnlOutro"));
    outro->setGeometry(0, 100, 300, 100);
    // Its local coordinates match primeiro's, inside a container with another name.
    auto *alheio = new PesquisaFalsa(outro);
    alheio->setGeometry(110, 10, 21, 22);
    // Two containers without a name are not the same parent either.
    auto *semNome1 = new QWidget(&janela);
    semNome1->setGeometry(300, 100, 300, 100);
    auto *editSemNome = new QLineEdit(semNome1);
    editSemNome->setGeometry(10, 10, 100, 22);
    auto *semNome2 = new QWidget(&janela);
    semNome2->setGeometry(300, 200, 300, 100);
    // Placed in its unnamed container where a button would sit beside editSemNome in the other
    // unnamed one.
    auto *deOutroSemNome = new PesquisaFalsa(semNome2);
    deOutroSemNome->setGeometry(110, 10, 21, 22);

    QVERIFY(Ativa(&janela, edit));
    QTest::keyClick(edit, Qt::Key_F4);
    QCOMPARE(primeiro->aberturas, 0);
    // Of the two buttons that qualify, only the one created last opens.
    QCOMPARE(ultimo->aberturas, 1);
    QCOMPARE(alheio->aberturas, 0);
    editSemNome->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), editSemNome);
    QTest::keyClick(editSemNome, Qt::Key_F4);
    // Unnamed containers are not matched to each other, so this F4 opens nothing.
    QCOMPARE(deOutroSemNome->aberturas, 0);
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    // A container carrying the same name counts as the same parent, and comes last.
    auto *homonimo = new QWidget(&janela);
    // Added after the window was shown; as a late child of a visible widget it stays hidden until
    // the show() below.
    homonimo->setObjectName(QStringLiteral("pnlFiltro"));
    homonimo->setGeometry(300, 0, 300, 100);
    auto *doHomonimo = new PesquisaFalsa(homonimo);
    // One px below the edit's top in local coordinates, within the 2 px allowance.
    doHomonimo->setGeometry(110, 11, 21, 22);
    homonimo->show();
    QTest::keyClick(edit, Qt::Key_F4);
    // The button under the same-named container, created later, now takes the F4, and ultimo's
    // count stays 1.
    QCOMPARE(ultimo->aberturas, 1);
    QCOMPARE(doHomonimo->aberturas, 1);
}

void tst_MREnter::f4AntesDeAtalhos()
{
    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal);
    QWidget janela;
    auto *edit = new QLineEdit(&janela);
    edit->setGeometry(10, 10, 100, 22);
    auto *pesquisa = new PesquisaFalsa(&janela);
    pesquisa->setGeometry(110, 10, 21, 22);
    auto *outroEdit = new QLineEdit(&janela);
    outroEdit->setGeometry(10, 50, 100, 22);
    // A window-wide F4 shortcut on the same window, using QAction's default window context.
    auto *atalho = new QAction(&janela);
    atalho->setShortcut(QKeySequence(Qt::Key_F4));
    janela.addAction(atalho);
    // QSignalSpy records each triggered emission, so its size is the number of firings.
    QSignalSpy disparos(atalho, &QAction::triggered);
    QVERIFY(Ativa(&janela, edit));

    QTest::keyClick(edit, Qt::Key_F4);
    // Where the edit has a search button beside it, F4 opens it and the shortcut does not fire.
    QCOMPARE(pesquisa->aberturas, 1);
    QCOMPARE(disparos.size(), 0);

    // Where the component has nothing to do, the window's shortcut still works.
    outroEdit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), outroEdit);
    // outroEdit is listed but has no button beside it (the button's top is 40 px off), so the
    // shortcut fires and no search opens.
    QTest::keyClick(outroEdit, Qt::Key_F4);
    QCOMPARE(disparos.size(), 1);
    QCOMPARE(pesquisa->aberturas, 1);
}

void tst_MREnter::teclasHIF_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<bool>("age");
    QTest::addColumn<QDate>("data");

    const QDate hoje = QDate::currentDate();
    const QDate primeiro(hoje.year(), hoje.month(), 1);
    const QDate ultimo(hoje.year(), hoje.month(), hoje.daysInMonth());
    QTest::newRow("H: hoje") << "QLineEdit"
                             << "TDateEdit" << int(Qt::Key_H) << true << hoje;
    QTest::newRow("I: primeiro dia do mês") << "QLineEdit"
                                            << "TDateEdit" << int(Qt::Key_I) << true << primeiro;
    QTest::newRow("F: último dia do mês") << "QLineEdit"
                                          << "TDateEdit" << int(Qt::Key_F) << true << ultimo;
    QTest::newRow("TDBDateEdit") << "QLineEdit"
                                 << "TDBDateEdit" << int(Qt::Key_F) << true << ultimo;
    // A QDateEdit marked TDateEdit, seeded with another date, must end on the first of the month.
    QTest::newRow("QDateEdit da janela") << "QDateEdit"
                                         << "TDateEdit" << int(Qt::Key_I) << true << primeiro;
    // TEdit is listed but is not a date name, and TDateEditX is not listed at all: whole-name
    // matching keeps it from counting as TDateEdit.
    QTest::newRow("TEdit não é campo de data") << "QLineEdit"
                                               << "TEdit" << int(Qt::Key_H) << false << QDate();
    QTest::newRow("TDateEdit fora da lista") << "QLineEdit"
                                             << "TDateEditX" << int(Qt::Key_H) << false << QDate();
}

void tst_MREnter::teclasHIF()
{
    QFETCH(QString, tipo);
    QFETCH(QString, classe);
    QFETCH(int, tecla);
    QFETCH(bool, age);
    QFETCH(QDate, data);

    TMREnter enter;
    // TDateEdit is appended so both date names come through the list.
    enter.SetClassList(ListaDaJanelaPrincipal + QStringList{QStringLiteral("TDateEdit")});
    QWidget janela;
    QWidget *ctrl = Cria(tipo, &janela);
    ctrl->setGeometry(10, 10, 100, 22);
    // Every row sets ClassName, so the QDateEdit carries its row's name as well.
    ctrl->setProperty("ClassName", classe);
    // A fixed date far from today shows that the key changed it.
    if (auto *de = qobject_cast<QDateEdit *>(ctrl)) de->setDate(QDate(2001, 2, 3));
    QVERIFY(Ativa(&janela, ctrl));

    QTest::keyClick(ctrl, Qt::Key(tecla));
    // Both non-acting rows press an unshifted Key_H, which types a lowercase h.
    if (auto *e = qobject_cast<QLineEdit *>(ctrl)) {
        // Acted on, the key is dropped and the text is the date alone; otherwise the letter is typed.
        QCOMPARE(e->text(), age ? Dia(data) : QStringLiteral("h"));
    } else {
        QCOMPARE(DataDe(ctrl), data);
    }
}

void tst_MREnter::periodoAMS_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<bool>("focoNaEsquerda");
    QTest::addColumn<int>("outrosNoGrupo");
    QTest::addColumn<bool>("grupo");
    QTest::addColumn<QDate>("inicio");
    QTest::addColumn<QDate>("fim");

    const QDate hoje = QDate::currentDate();
    const QDate iniMes(hoje.year(), hoje.month(), 1);
    const QDate fimMes(hoje.year(), hoje.month(), hoje.daysInMonth());
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so this is the Monday of this week: a Thursday
    // (4) moves back 3 days, a Sunday (7) back 6.
    const QDate segunda = hoje.addDays(1 - hoje.dayOfWeek());
    const QDate iniAno(hoje.year(), 1, 1);
    const QDate fimAno(hoje.year(), 12, 31);
    const QString le = QStringLiteral("QLineEdit");
    // The pair gets the month whichever of the two has focus; S gives Monday to Sunday and A 1
    // January to 31 December.
    QTest::newRow("M no da direita") << le << int(Qt::Key_M) << false << 1 << true << iniMes << fimMes;
    QTest::newRow("M no da esquerda") << le << int(Qt::Key_M) << true << 1 << true << iniMes << fimMes;
    QTest::newRow("S: segunda a domingo")
        << le << int(Qt::Key_S) << false << 1 << true << segunda << segunda.addDays(6);
    QTest::newRow("A: o ano") << le << int(Qt::Key_A) << true << 1 << true << iniAno << fimAno;
    QTest::newRow("QDateEdit da janela")
        << "QDateEdit" << int(Qt::Key_M) << false << 1 << true << iniMes << fimMes;
    // outrosNoGrupo counts the edits beside the first: 2 makes three in the group and 0 leaves
    // one, and neither sets a period; nor does a pair inside a plain QWidget.
    QTest::newRow("três no grupo: nada") << le << int(Qt::Key_M) << false << 2 << true << QDate() << QDate();
    QTest::newRow("sozinho no grupo: nada")
        << le << int(Qt::Key_M) << false << 0 << true << QDate() << QDate();
    QTest::newRow("fora de group box: nada")
        << le << int(Qt::Key_M) << false << 1 << false << QDate() << QDate();
}

void tst_MREnter::periodoAMS()
{
    QFETCH(QString, tipo);
    QFETCH(int, tecla);
    QFETCH(bool, focoNaEsquerda);
    QFETCH(int, outrosNoGrupo);
    QFETCH(bool, grupo);
    QFETCH(QDate, inicio);
    QFETCH(QDate, fim);

    TMREnter enter;
    enter.SetClassList(ListaDaJanelaPrincipal + QStringList{QStringLiteral("TDateEdit")});
    QWidget janela;
    janela.resize(500, 200);
    // Both kinds of box carry the same name, so in the last row only the type differs.
    QWidget *caixa = grupo ? new QGroupBox(QStringLiteral("Período"), &janela) : new QWidget(&janela);
    caixa->setObjectName(QStringLiteral("gbPeriodo"));
    caixa->setGeometry(10, 10, 480, 80);

    // The right one is created first, so that creation order is not what decides.
    QList<QWidget *> edits;
    // i 0 is the right edit at x 200, i 1 the left at 20 and i 2 sits at 380; with outrosNoGrupo 2
    // the group holds edits at 200, 20 and 380.
    for (int i = 0; i <= outrosNoGrupo; ++i) {
        QWidget *w = Cria(tipo, caixa);
        w->setProperty("ClassName", QStringLiteral("TDateEdit"));
        w->setGeometry(i == 0 ? 200 : 20 + 360 * (i - 1), 30, 100, 22);
        if (auto *de = qobject_cast<QDateEdit *>(w)) de->setDate(QDate(2001, 2, 3));
        edits.append(w);
    }
    QWidget *direita = edits.at(0);
    // value(1) gives nullptr when the group has one edit, and foco then falls back to the right
    // edit.
    QWidget *esquerda = edits.value(1);
    QWidget *foco = focoNaEsquerda && esquerda ? esquerda : direita;
    QVERIFY(Ativa(&janela, foco));

    QTest::keyClick(foco, Qt::Key(tecla));
    if (inicio.isValid()) {
        // The left edit takes the start and the right the end; every row with a valid start has
        // exactly two edits, so esquerda is set.
        QCOMPARE(DataDe(esquerda), inicio);
        QCOMPARE(DataDe(direita), fim);
    } else {
        // With no period set, each QDateEdit keeps its seeded date and each line edit stays empty.
        for (QWidget *w : edits) {
            if (auto *de = qobject_cast<QDateEdit *>(w))
                QCOMPARE(de->date(), QDate(2001, 2, 3));
            else
                QCOMPARE(static_cast<QLineEdit *>(w)->text(), QString()); // the key was dropped
        }
    }
}

// Creates the QApplication the widget tests need and runs every private slot.
QTEST_MAIN(tst_MREnter)
#include "tst_mrenter.moc"
