// TKVDateEdit (typing filter, Date, exit check, drop-down calendar) and TKVBoundLabel.

#include "kvboundlabel.h"
#include "kvdateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace
{

// The blank layout: ten characters with slashes at positions 2 and 5 and blanks elsewhere. The
// tests expect KVTextoDataVazia to return it and SetDate(QDateTime()) to write it.
const QString Vazio = QStringLiteral("  /  /    ");

// Today in the same dd/MM/yyyy form the edit writes for 't'. It is computed at each call, so rows
// compare against the current date.
QString Hoje()
{
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

// '\b' is Backspace and '\x7f' Delete; every other character is typed as it is.
void Digita(QWidget *w, const QString &teclas)
{
    // Characters go one at a time through QTest::keyClick, so each passes through the widget's own
    // key handling as typing would, unlike setText.
    for (const QChar c : teclas) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == QChar(0x7f))
            QTest::keyClick(w, Qt::Key_Delete);
        else
            QTest::keyClick(w, c.toLatin1());
    }
}

// For its lifetime, it sends TKVDateEdit's error reports into lista instead of a box, recording
// the parent, caption and text. The destructor sets the hook back to null.
struct ErrosMostrados {
    struct Erro {
        QWidget *pai;
        QString titulo, texto;
    };
    QList<Erro> lista;
    ErrosMostrados()
    {
        TKVDateEdit::MostraErro = [this](QWidget *pai, const QString &titulo, const QString &texto) {
            lista.append({pai, titulo, texto});
        };
    }
    ~ErrosMostrados() { TKVDateEdit::MostraErro = nullptr; }
};

// A window with a date edit between two plain edits, active so that focus works offscreen.
struct Janela {
    // w is a value member, so the three edits parented to it are deleted with the Janela. antes
    // and depois let tests check where focus lands when the date edit is left.
    QWidget w;
    QLineEdit *antes;
    TKVDateEdit *data;
    QLineEdit *depois;
    // xData sets only the date edit's horizontal position. posicaoDoCalendario uses 10 and 600 to
    // compare a calendar near the left margin with one that has room to its left.
    explicit Janela(int xData = 10)
    {
        w.setWindowTitle(QStringLiteral("Cadastro de fretes"));
        w.resize(800, 400);
        antes = new QLineEdit(&w);
        antes->setGeometry(10, 10, 100, 22);
        data = new TKVDateEdit(&w);
        data->move(xData, 40);
        depois = new QLineEdit(&w);
        depois->setGeometry(10, 300, 100, 22);
        w.show();
        QApplication::setActiveWindow(&w);
    }
    // Waits for activation, then puts focus on the date edit and waits until it really has it. It
    // returns false on either timeout, so callers wrap it in QVERIFY.
    bool Ativa()
    {
        if (!QTest::qWaitForWindowActive(&w)) return false;
        data->setFocus();
        return QTest::qWaitFor([this] { return data->hasFocus(); });
    }
};

} // namespace

class tst_KVDateEdit : public QObject
{
    Q_OBJECT
private slots:
    void construcao();
    void textoParaData_data();
    void textoParaData();
    void propriedadeDate();
    void digitacao_data();
    void digitacao();
    void colarECortarRecusados();
    void somenteLeitura();
    void validaNaSaida_data();
    void validaNaSaida();
    void calendarioPeloBotao();
    void posicaoDoCalendario_data();
    void posicaoDoCalendario();
    void fechaCalendario_data();
    void fechaCalendario();
    void escolheDataNoCalendario();
    void edtDateEoMesmoEdit();
    void boundLabel();
};

// Checks the defaults: at most 10 characters, width 88, ValidaData off, a calendar that is built
// but hidden, and an 18-pixel arrow-cursor button that is a child of the edit and sits past the
// text margin.
void tst_KVDateEdit::construcao()
{
    QWidget pai;
    TKVDateEdit e(&pai);
    QCOMPARE(e.maxLength(), 10);
    QCOMPARE(e.width(), 88);
    QCOMPARE(e.property("ValidaData").toBool(), false);
    QVERIFY(e.oCalendar());
    QVERIFY(!e.oCalendar()->isVisible());

    QToolButton *btn = e.oBtn();
    QVERIFY(btn);
    QCOMPARE(btn->parentWidget(), &e);
    QCOMPARE(btn->width(), 18);
    QVERIFY(btn->autoRaise());
    QCOMPARE(btn->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(btn->geometry().right() < e.width());
    // With width 88, the button's right edge must fall in 84..87.
    QVERIFY(btn->geometry().right() >= e.width() - 4); // on the right edge, inside the frame
    // The text stops before the button.
    QVERIFY(e.textMargins().right() >= btn->width() + 2);

    // Glyph: frame from (1,2) to (16,15) in black, title band at rows 3 and 4, clear outside.
    const QImage glifo = btn->icon().pixmap(QSize(18, 20)).toImage();
    QCOMPARE(glifo.size(), QSize(18, 20));
    QCOMPARE(glifo.pixelColor(1, 10).rgba(), QColor(Qt::black).rgba());
    QCOMPARE(glifo.pixelColor(16, 10).rgba(), QColor(Qt::black).rgba());
    QCOMPARE(glifo.pixelColor(8, 15).rgba(), QColor(Qt::black).rgba());
    QCOMPARE(glifo.pixelColor(8, 3).rgb(), e.oCalendar()->palette().color(QPalette::Dark).rgb());
    QCOMPARE(glifo.pixelColor(14, 4).rgb(), e.oCalendar()->palette().color(QPalette::Dark).rgb());
    QCOMPARE(glifo.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(glifo.pixelColor(17, 19).alpha(), 0);

    // Resetting the edit area after a resize keeps the button on the right edge.
    e.resize(200, 30);
    e.AjustaAreaEdicao();
    // After resizing to 200 and calling AjustaAreaEdicao, the right edge must fall in 196..199.
    QVERIFY(btn->geometry().right() >= 196 && btn->geometry().right() < 200);
    QVERIFY(e.textMargins().right() >= btn->width() + 2);
}

// Rows for KVTextoParaData. Blanks around numbers are allowed, "24" reads as 2024, and a missing
// year means the current one. An impossible day or month, a blank inside a number, a slash with no
// year after it, another separator or letters all give a null QDate.
void tst_KVDateEdit::textoParaData_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QDate>("data");
    // The year is taken when the rows are built, so the "sem ano" row expects the running year.
    const int ano = QDate::currentDate().year();
    QTest::newRow("layout completo") << "15/03/2024" << QDate(2024, 3, 15);
    QTest::newRow("brancos em volta dos números") << " 1/ 3/2024" << QDate(2024, 3, 1);
    QTest::newRow("ano de dois dígitos") << "15/03/24  " << QDate(2024, 3, 15);
    QTest::newRow("sem ano: o corrente") << "15/03" << QDate(ano, 3, 15);
    QTest::newRow("dia que não existe") << "31/02/2024" << QDate();
    QTest::newRow("mês 13") << "01/13/2024" << QDate();
    QTest::newRow("layout vazio") << Vazio << QDate();
    QTest::newRow("texto vazio") << "" << QDate();
    QTest::newRow("branco no meio do número") << "1 5/03/2024" << QDate();
    QTest::newRow("sem o ano depois da barra") << "15/03/    " << QDate();
    QTest::newRow("outro separador") << "15-03-2024" << QDate();
    QTest::newRow("letras") << "aa/bb/cccc" << QDate();
}

// Each row also checks the short format and the blank layout helpers.
void tst_KVDateEdit::textoParaData()
{
    QFETCH(QString, texto);
    QFETCH(QDate, data);
    QCOMPARE(KVTextoParaData(texto), data);
    QCOMPARE(KVFormatoDataCurta(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(KVTextoDataVazia(), Vazio);
}

// The Date property writes only the date part: 10:30 is dropped and reads back as midnight. Text
// that is not a date reads back as the current moment. An invalid QDateTime writes the blank
// layout.
void tst_KVDateEdit::propriedadeDate()
{
    TKVDateEdit e;
    QVERIFY(e.setProperty("Date", QDateTime(QDate(2024, 3, 15), QTime(10, 30))));
    QCOMPARE(e.text(), QStringLiteral("15/03/2024"));
    QCOMPARE(e.property("Date").toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));

    e.setText(QStringLiteral("31/02/2024"));
    const QDateTime agora = e.Date();
    QCOMPARE(agora.date(), QDate::currentDate());
    // One minute of tolerance between reading Date and taking the current time.
    QVERIFY(qAbs(agora.secsTo(QDateTime::currentDateTime())) < 60);

    e.SetDate(QDateTime());
    QCOMPARE(e.text(), Vazio);
}

// cursorFinal -1 means the final caret is not checked, for rows where 't' rewrites the text or a
// refused key leaves a selection.
void tst_KVDateEdit::digitacao_data()
{
    QTest::addColumn<QString>("inicial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("tudoSelecionado");
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<int>("cursorFinal");

    const QString d = QStringLiteral("15/03/2024");
    // Eight digits from position 0 on the blank layout skip both slashes, so the caret ends at 10.
    QTest::newRow("dígitos passam por cima das barras") << Vazio << 0 << false << "15032024" << d << 10;
    // Position 2 is the first slash: '9' lands on position 3, replacing '0', to give "15/93/2024"
    // with the caret at 4.
    QTest::newRow("dígito sobre a barra vai para a posição seguinte") << d << 2 << false << "9"
                                                                      << "15/93/2024" << 4;
    QTest::newRow("dígito sobre a segunda barra") << d << 5 << false << "1"
                                                  << "15/03/1024" << 7;
    // A slash is accepted only at positions 2 and 5, and there it only moves over the existing
    // slash. Anywhere else it is refused and the caret stays.
    QTest::newRow("barra na posição 2 só passa") << d << 2 << false << "/" << d << 3;
    QTest::newRow("barra na posição 5 só passa") << d << 5 << false << "/" << d << 6;
    QTest::newRow("barra no início recusada") << Vazio << 0 << false << "/" << Vazio << 0;
    QTest::newRow("barra na posição 3 recusada") << d << 3 << false << "/" << d << 3;
    QTest::newRow("letra recusada") << d << 0 << false << "x" << d << 0;
    QTest::newRow("sinal recusado") << d << 0 << false << "-+" << d << 0;
    // A blank is accepted and overwrites the character like a digit does.
    QTest::newRow("branco sobrescreve") << d << 1 << false << " "
                                        << "1 /03/2024" << 2;
    // At position 10 the text is full, so nothing is inserted.
    QTest::newRow("nada passa do décimo caractere") << d << 10 << false << "1" << d << 10;
    // Backspace just after a slash (3 or 6) moves before the slash without erasing anything.
    QTest::newRow("backspace na 3 só passa a barra") << d << 3 << false << "\b" << d << 2;
    QTest::newRow("backspace na 6 só passa a barra") << d << 6 << false << "\b" << d << 5;
    // From 4, backspace blanks position 3 and the caret goes to 3. From 10, two presses blank the
    // last two year digits and leave the caret at 8.
    QTest::newRow("backspace apaga o anterior") << d << 4 << false << "\b"
                                                << "15/ 3/2024" << 3;
    QTest::newRow("backspace no fim") << d << 10 << false << "\b\b"
                                      << "15/03/20  " << 8;
    QTest::newRow("backspace no início não faz nada") << d << 0 << false << "\b" << d << 0;
    // Delete blanks the character at the caret and moves past it, skipping a slash first: from 5,
    // position 6 is blanked and the caret ends at 7.
    QTest::newRow("delete na 0 apaga o primeiro dígito") << d << 0 << false << "\x7f"
                                                         << " 5/03/2024" << 1;
    QTest::newRow("delete na barra apaga o dígito seguinte") << d << 5 << false << "\x7f"
                                                             << "15/03/ 024" << 7;
    QTest::newRow("delete no fim não faz nada") << d << 10 << false << "\x7f" << d << 10;
    // '.' acts like Delete: from 3, two dots blank positions 3 and 4 and leave the caret at 5.
    // From 2 the slash is kept and position 3 is blanked.
    QTest::newRow("ponto apaga como o delete") << d << 3 << false << ".."
                                               << "15/  /2024" << 5;
    QTest::newRow("ponto na barra mantém a barra") << d << 2 << false << "."
                                                   << "15/ 3/2024" << 4;
    // 't' or 'T' writes today from any caret position and over invalid text. When the text is
    // already a valid date, it is rewritten in full, so " 1/ 3/24  " becomes "01/03/2024".
    QTest::newRow("t escreve hoje") << Vazio << 0 << false << "t" << Hoje() << -1;
    QTest::newRow("T escreve hoje") << Vazio << 4 << false << "T" << Hoje() << -1;
    QTest::newRow("t em data inválida escreve hoje") << "31/02/2024" << 0 << false << "t" << Hoje() << -1;
    QTest::newRow("t reescreve a data válida") << " 1/ 3/24  " << 0 << false << "t"
                                               << "01/03/2024" << -1;
    // With everything selected, a digit replaces the whole text, which can leave text shorter than
    // the layout ("1"). Backspace and Delete clear it to empty. Slash and letters are refused.
    QTest::newRow("tudo selecionado: o dígito substitui") << d << 0 << true << "1"
                                                          << "1" << 1;
    QTest::newRow("tudo selecionado: data nova inteira") << d << 0 << true << "20122023"
                                                         << "20/12/2023" << 10;
    QTest::newRow("tudo selecionado: barra recusada") << d << 0 << true << "/" << d << -1;
    QTest::newRow("tudo selecionado: letra recusada") << d << 0 << true << "x" << d << -1;
    QTest::newRow("tudo selecionado: backspace apaga") << d << 0 << true << "\b"
                                                       << "" << 0;
    QTest::newRow("tudo selecionado: delete apaga") << d << 0 << true << "\x7f"
                                                    << "" << 0;
    QTest::newRow("tudo selecionado: t escreve a data") << "31/02/2024" << 0 << true << "t" << Hoje() << -1;
}

void tst_KVDateEdit::digitacao()
{
    QFETCH(QString, inicial);
    QFETCH(int, cursor);
    QFETCH(bool, tudoSelecionado);
    QFETCH(QString, teclas);
    QFETCH(QString, esperado);
    QFETCH(int, cursorFinal);

    Janela j;
    QVERIFY(j.Ativa());
    // The spy is made before setText, and setText does not emit textEdited, so only changes made
    // by the typed keys are counted.
    QSignalSpy editado(j.data, &QLineEdit::textEdited);
    j.data->setText(inicial);
    if (tudoSelecionado)
        j.data->selectAll();
    else
        j.data->setCursorPosition(cursor);
    Digita(j.data, teclas);
    QCOMPARE(j.data->text(), esperado);
    if (cursorFinal >= 0) QCOMPARE(j.data->cursorPosition(), cursorFinal);
    if (esperado != inicial) QVERIFY(!editado.isEmpty()); // typed changes are user edits
}

// Ctrl+V and Ctrl+X leave the text unchanged. Ctrl+C still copies the selection, and End still
// moves the caret to 10.
void tst_KVDateEdit::colarECortarRecusados()
{
    Janela j;
    QVERIFY(j.Ativa());
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    j.data->setText(QStringLiteral("15/03/2024"));
    j.data->setCursorPosition(0);
    QTest::keyClick(j.data, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(j.data->text(), QStringLiteral("15/03/2024"));
    j.data->selectAll();
    QTest::keyClick(j.data, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(j.data->text(), QStringLiteral("15/03/2024"));
    // Copying and moving the caret still work.
    QTest::keyClick(j.data, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("15/03/2024"));
    j.data->setCursorPosition(0);
    QTest::keyClick(j.data, Qt::Key_End);
    QCOMPARE(j.data->cursorPosition(), 10);
}

// With the edit read-only, no key that the filter handles (digit, t, Backspace, Delete, dot)
// changes the text.
void tst_KVDateEdit::somenteLeitura()
{
    Janela j;
    QVERIFY(j.Ativa());
    j.data->setText(QStringLiteral("15/03/2024"));
    j.data->setReadOnly(true);
    j.data->setCursorPosition(0);
    Digita(j.data, QStringLiteral("9t\b\x7f."));
    QCOMPARE(j.data->text(), QStringLiteral("15/03/2024"));
}

// An error is raised only with ValidaData on and a non-blank text that is not a full valid date.
// The blank layout, an empty text and four blanks all count as no date and pass. 29/02/2024 is
// valid because 2024 is a leap year.
void tst_KVDateEdit::validaNaSaida_data()
{
    QTest::addColumn<bool>("validaData");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("erro");

    QTest::newRow("data inválida") << true << "31/02/2024" << true;
    QTest::newRow("data incompleta") << true << "15/03/    " << true;
    QTest::newRow("data válida") << true << "29/02/2024" << false;
    QTest::newRow("layout vazio") << true << Vazio << false;
    QTest::newRow("texto vazio") << true << "" << false;
    QTest::newRow("só brancos") << true << "    " << false;
    QTest::newRow("sem ValidaData") << false << "31/02/2024" << false;
}

void tst_KVDateEdit::validaNaSaida()
{
    QFETCH(bool, validaData);
    QFETCH(QString, texto);
    QFETCH(bool, erro);

    // Declared before the window, so the hook stays installed until the window and its edit are
    // destroyed.
    ErrosMostrados erros;
    Janela j;
    QVERIFY(j.Ativa());
    j.data->setProperty("ValidaData", validaData);
    j.data->setText(texto);
    // Tab tries to leave the edit. In every row the text is left as it was.
    QTest::keyClick(j.data, Qt::Key_Tab);

    QCOMPARE(j.data->text(), texto);
    if (erro) {
        QCOMPARE(erros.lista.size(), 1);
        QCOMPARE(erros.lista.at(0).texto, QStringLiteral("Data inválida."));
        // The caption is the window's title and the parent is the window, not the edit.
        QCOMPARE(erros.lista.at(0).titulo, QStringLiteral("Cadastro de fretes"));
        QCOMPARE(erros.lista.at(0).pai, &j.w);
        QCOMPARE(QApplication::focusWidget(), j.data);
        // Leaving again asks again.
        QTest::mouseClick(j.antes, Qt::LeftButton);
        QCOMPARE(erros.lista.size(), 2);
        QCOMPARE(QApplication::focusWidget(), j.data);
    } else {
        QVERIFY(erros.lista.isEmpty());
        QCOMPARE(QApplication::focusWidget(), j.depois);
    }
}

// The button toggles the calendar, which is parented to the window and placed just below the edit.
// The calendar selects the date in the text, or today when the text is not a date, and clicking
// the button moves focus into the edit.
void tst_KVDateEdit::calendarioPeloBotao()
{
    Janela j;
    QVERIFY(j.Ativa());
    // Focus starts on antes so that the later check shows it was the button click that moved focus
    // to the edit.
    j.antes->setFocus();
    QTRY_VERIFY(j.antes->hasFocus());
    j.data->setText(QStringLiteral("15/03/2024"));

    QCalendarWidget *cal = j.data->oCalendar();
    QTest::mouseClick(j.data->oBtn(), Qt::LeftButton);
    QVERIFY(cal->isVisible());
    QCOMPARE(cal->parentWidget(), &j.w);
    QCOMPARE(cal->y(), j.data->y() + j.data->height());
    QCOMPARE(cal->selectedDate(), QDate(2024, 3, 15));
    QCOMPARE(QApplication::focusWidget(), j.data); // the button gives the edit the focus

    QTest::mouseClick(j.data->oBtn(), Qt::LeftButton);
    QVERIFY(!cal->isVisible());

    // An invalid text opens the calendar on today.
    j.data->setText(Vazio);
    QTest::mouseClick(j.data->oBtn(), Qt::LeftButton);
    QVERIFY(cal->isVisible());
    QCOMPARE(cal->selectedDate(), QDate::currentDate());
}

// At x=10 the calendar's left edge matches the edit's. At x=600 its right edge matches the edit's
// instead. Because the calendar is wider than the edit, the two cases give different positions.
void tst_KVDateEdit::posicaoDoCalendario_data()
{
    QTest::addColumn<int>("xData");
    QTest::addColumn<bool>("alinhadoAEsquerda");
    QTest::newRow("perto da margem esquerda: começa no edit") << 10 << true;
    QTest::newRow("com espaço à esquerda: termina no edit") << 600 << false;
}

void tst_KVDateEdit::posicaoDoCalendario()
{
    QFETCH(int, xData);
    QFETCH(bool, alinhadoAEsquerda);
    Janela j(xData);
    QVERIFY(j.Ativa());
    QTest::mouseClick(j.data->oBtn(), Qt::LeftButton);
    QCalendarWidget *cal = j.data->oCalendar();
    QVERIFY(cal->isVisible());
    QVERIFY(cal->width() > j.data->width());
    if (alinhadoAEsquerda)
        QCOMPARE(cal->x(), j.data->x());
    else
        QCOMPARE(cal->geometry().right(), j.data->geometry().right());
}

// Four ways to close the calendar, none of which may change the text.
void tst_KVDateEdit::fechaCalendario_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("Esc no edit") << "esc";
    QTest::newRow("clique no edit") << "clique";
    QTest::newRow("edit escondido") << "esconde";
    QTest::newRow("saída do edit") << "saida";
}

void tst_KVDateEdit::fechaCalendario()
{
    QFETCH(QString, como);
    Janela j;
    QVERIFY(j.Ativa());
    j.data->setText(QStringLiteral("15/03/2024"));
    QTest::mouseClick(j.data->oBtn(), Qt::LeftButton);
    QCalendarWidget *cal = j.data->oCalendar();
    QVERIFY(cal->isVisible());

    if (como == QLatin1String("esc")) {
        QTest::keyClick(j.data, Qt::Key_Escape);
    } else if (como == QLatin1String("clique")) {
        // The click is at (5,5), inside the text area and left of the button.
        QTest::mouseClick(j.data, Qt::LeftButton, {}, QPoint(5, 5));
    } else if (como == QLatin1String("esconde")) {
        // With the focus in the calendar, leaving the edit keeps it open; hiding the edit does not.
        cal->setFocus();
        // isAncestorOf accepts any child of the calendar, such as its day table, holding the
        // focus.
        QTRY_VERIFY(cal->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(cal->isVisible());
        j.data->hide();
    } else {
        QTest::keyClick(j.data, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), j.depois);
    }
    QVERIFY(!cal->isVisible());
    QCOMPARE(j.data->text(), QStringLiteral("15/03/2024"));
}

// A double click on a day writes it as dd/MM/yyyy, closes the calendar and gives focus back to the
// edit.
void tst_KVDateEdit::escolheDataNoCalendario()
{
    Janela j;
    QVERIFY(j.Ativa());
    j.data->setText(QStringLiteral("15/03/2024"));
    QTest::mouseClick(j.data->oBtn(), Qt::LeftButton);
    QCalendarWidget *cal = j.data->oCalendar();
    QVERIFY(cal->isVisible());

    cal->setSelectedDate(QDate(2024, 3, 20));
    // The day grid is the QTableView inside QCalendarWidget. setSelectedDate makes the 20th its
    // current index, so visualRect finds that cell to click.
    auto *vista = cal->findChild<QTableView *>();
    QVERIFY(vista);
    const QRect dia = vista->visualRect(vista->currentIndex());
    QVERIFY(dia.isValid());
    QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, dia.center());

    QCOMPARE(j.data->text(), QStringLiteral("20/03/2024"));
    QVERIFY(!cal->isVisible());
    QCOMPARE(QApplication::focusWidget(), j.data);
}

// TKVEdtDate casts to TKVDateEdit and shares its length and key filter. Called directly at
// position 0, FiltraTeclaData with '.' blanks the first digit and sets the key to null.
void tst_KVDateEdit::edtDateEoMesmoEdit()
{
    QWidget pai;
    TKVEdtDate e(&pai);
    QVERIFY(qobject_cast<TKVDateEdit *>(&e));
    QCOMPARE(e.maxLength(), 10);
    e.setText(QStringLiteral("15/03/2024"));
    QChar k = QLatin1Char('.');
    e.setCursorPosition(0);
    e.FiltraTeclaData(k);
    QVERIFY(k.isNull());
    QCOMPARE(e.text(), QStringLiteral(" 5/03/2024"));
}

// FocusControl starts null, and setting it also sets the buddy. Alt+T, from the '&' before the T
// in the caption, then moves focus from outro to the bound edit.
void tst_KVDateEdit::boundLabel()
{
    QWidget w;
    auto *rotulo = new TKVBoundLabel(&w);
    rotulo->setText(QStringLiteral("&Transportadora"));
    rotulo->move(10, 10);
    auto *edit = new QLineEdit(&w);
    edit->move(10, 40);
    auto *outro = new QLineEdit(&w);
    outro->move(10, 80);

    QCOMPARE(rotulo->property("FocusControl").value<QWidget *>(), nullptr);
    QVERIFY(rotulo->setProperty("FocusControl", QVariant::fromValue<QWidget *>(edit)));
    QCOMPARE(rotulo->buddy(), edit);
    QCOMPARE(rotulo->FocusControl(), edit);

    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    outro->setFocus();
    QTRY_VERIFY(outro->hasFocus());
    // The key goes to the window, not to the label, so the mnemonic has to be resolved as a
    // shortcut.
    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
}

QTEST_MAIN(tst_KVDateEdit)
#include "tst_kvdateedit.moc"
