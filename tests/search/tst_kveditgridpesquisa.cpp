// The edit with a drop-down search grid on embedded Firebird and PostgreSQL: word groups (blanks
// and hyphens, quotes and LIKE wildcards typed as text), the typing pause on a clock of the test,
// the latest text winning over an older search, drop-down placement, kept fields and focus rules.

#include "kvbuscasql.h"
#include "kveditgridpesquisa.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using kvtest::BancoTeste;

namespace
{

// The typing pause driven by the test: Avanca fires the wait once its time has passed.
class EsperaFalsa : public TKVEspera
{
public:
    void Inicia(int ms) override
    {
        FFaltam = ms;
        FAtiva = true;
        ++Inicios;
    }
    void Para() override { FAtiva = false; }
    bool Ativa() const override { return FAtiva; }
    void Avanca(int ms)
    {
        if (!FAtiva) return;
        FFaltam -= ms;
        if (FFaltam <= 0) {
            FAtiva = false;
            if (AoTerminar) AoTerminar();
        }
    }
    int Inicios = 0;

private:
    int FFaltam = 0;
    bool FAtiva = false;
};

const QStringList Produtos = {
    QStringLiteral("PF01|Parafuso Sextavado 12mm|1,50|2024-03-01"),
    QStringLiteral("PC12|Porca 12|0,20|2024-03-02"),
    QStringLiteral("AR05|Arruela Lisa|0,05|2024-03-03"),
    QStringLiteral("OR01|O'Reilly Chave|9,90|2024-03-04"),
    QStringLiteral("AL01|100% Algodao|25|2024-03-05"),
    QStringLiteral("AB01|A_B Conector|3|2024-03-06"),
    QStringLiteral("AX01|AXB Conector|4|2024-03-07"),
};

struct Base {
    std::unique_ptr<BancoTeste> banco;
    std::unique_ptr<TKVDatabase> db;
};

Base NovaBase(const QString &driver)
{
    Base b;
    b.banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Erp);
    b.banco->Executa(QStringLiteral("CREATE TABLE PROD (CODIGO VARCHAR(10) NOT NULL, DESCRICAO VARCHAR(60), "
                                    "PRECO NUMERIC(10,2), CADASTRO DATE, ATIVO CHAR(1))"));
    QStringList ins;
    for (const QString &p : Produtos) {
        const QStringList c = p.split(QLatin1Char('|'));
        ins << QStringLiteral("INSERT INTO PROD VALUES (%1, %2, %3, DATE '%4', 'S')")
                   .arg(kvbusca::Aspas(c[0]), kvbusca::Aspas(c[1]), QString(c[2]).replace(',', '.'), c[3]);
    }
    ins << QStringLiteral("INSERT INTO PROD VALUES ('NL01', NULL, 1, NULL, 'N')");
    b.banco->Executa(ins);
    b.db = b.banco->Conecta();
    return b;
}

QStringList Codigos(TKVQuery *q)
{
    QStringList v;
    if (!q->Active()) return v;
    const int c = q->FieldByName(QStringLiteral("CODIGO"))->Index();
    for (int i = 0; i < q->RecordCount(); ++i)
        v << q->TextoRegistro(i, c);
    v.sort();
    return v;
}

// A window with an edit above and a plain edit below it (to take the focus on).
struct Tela {
    QWidget janela;
    QLineEdit *antes = nullptr;
    TKVEditGridPesquisa *edit = nullptr;
    QLineEdit *depois = nullptr;
    EsperaFalsa *espera = nullptr;
    int buscas = 0;
    int fechou = 0;
    int saidas = 0;

    explicit Tela(TKVDatabase *db)
    {
        janela.resize(500, 400);
        auto *l = new QVBoxLayout(&janela);
        l->setContentsMargins(120, 20, 20, 20);
        antes = new QLineEdit(&janela);
        l->addWidget(antes);
        auto *painel = new QWidget(&janela);
        painel->setFixedHeight(40);
        edit = new TKVEditGridPesquisa(painel);
        edit->setGeometry(30, 5, 200, 24);
        edit->EditLabel()->setText(QStringLiteral("Produto"));
        l->addWidget(painel);
        depois = new QLineEdit(&janela);
        l->addWidget(depois);
        l->addStretch();
        edit->SetDatabase(db);
        edit->SetSQLConsulta({QStringLiteral("SELECT CODIGO, DESCRICAO, PRECO, CADASTRO FROM PROD")});
        edit->SetSQLCampoPesquisa(QStringLiteral("DESCRICAO"));
        edit->SetSQLCampoRetorno(QStringLiteral("CODIGO"));
        auto e = std::make_unique<EsperaFalsa>();
        espera = e.get();
        edit->SetEspera(std::move(e));
        edit->AfterPesquisa = [this](QObject *) { ++buscas; };
        edit->FechaPesquisa = [this](QObject *) { ++fechou; };
        edit->OnExit = [this](QObject *) { ++saidas; };
    }
    bool Mostra()
    {
        janela.show();
        QApplication::setActiveWindow(&janela);
        if (!QTest::qWaitForWindowExposed(&janela)) return false;
        edit->setFocus();
        return edit->hasFocus() || QTest::qWaitFor([&] { return edit->hasFocus(); });
    }
};

} // namespace

class TstKVEditGridPesquisa : public QObject
{
    Q_OBJECT

    QStringList FErros;

private slots:
    void init()
    {
        FErros.clear();
        TKVDBGrid::MostraErro = [this](QWidget *, const QString &m) { FErros << m; };
    }
    void cleanup() { QVERIFY2(FErros.isEmpty(), qPrintable(FErros.join(QLatin1Char('\n')))); }

    void palavras_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("duas") << "sex 12" << QStringList{"sex", "12"};
        QTest::newRow("hifen") << "AB-12" << QStringList{"AB", "12"};
        QTest::newRow("vazio") << "" << QStringList{""};
        QTest::newRow("dois brancos") << "A  B" << QStringList{"A", "", "B"};
        QTest::newRow("branco no fim") << "A " << QStringList{"A", ""};
    }
    void palavras()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, esperado);
        QCOMPARE(TKVCustomEditGridPesquisa::Palavras(texto), esperado);
    }

    void grupos()
    {
        QCOMPARE(TKVCustomEditGridPesquisa::GruposDePalavras(QStringLiteral("C"), QStringLiteral("o'x 5%"),
                                                             QStringLiteral("WHERE")),
                 (QStringList{"WHERE (", " (UPPER(C) LIKE UPPER('%o''x')) OR",
                              " (UPPER(C) LIKE UPPER('o''x%')) OR", " (UPPER(C) LIKE UPPER('%o''x%'))", ")",
                              "AND (", " (UPPER(C) LIKE UPPER('%5!%') ESCAPE '!') OR",
                              " (UPPER(C) LIKE UPPER('5!%%') ESCAPE '!') OR",
                              " (UPPER(C) LIKE UPPER('%5!%%') ESCAPE '!')", ")"}));
    }

    // Words and typed wildcards on the real servers, through real key presses and the pause.
    void busca_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("codigos");
        for (const char *d : {"FB", "PG"}) {
            const QString s = QString::fromLatin1(d);
            QTest::newRow(qPrintable(s + " duas palavras, qualquer ordem"))
                << s << "12 SEXT" << QStringList{"PF01"};
            QTest::newRow(qPrintable(s + " hifen")) << s << "porca-12" << QStringList{"PC12"};
            QTest::newRow(qPrintable(s + " aspas")) << s << "o'rei" << QStringList{"OR01"};
            QTest::newRow(qPrintable(s + " porcento")) << s << "0%" << QStringList{"AL01"};
            QTest::newRow(qPrintable(s + " sublinhado")) << s << "a_b" << QStringList{"AB01"};
            QTest::newRow(qPrintable(s + " comentario")) << s << "';--" << QStringList{};
            QTest::newRow(qPrintable(s + " dois brancos")) << s << "con  a" << QStringList{"AB01", "AX01"};
        }
    }
    void busca()
    {
        QFETCH(QString, driver);
        QFETCH(QString, texto);
        QFETCH(QStringList, codigos);
        if (driver == QLatin1String("PG") && !kvtest::PostgresConfigurado())
            QSKIP("PostgreSQL não configurado");
        Base b = NovaBase(driver);
        Tela t(b.db.get());
        QVERIFY(t.Mostra());
        QTest::keyClicks(t.edit, texto);
        QCOMPARE(t.buscas, 0);
        QVERIFY(t.espera->Ativa());
        t.espera->Avanca(499);
        QCOMPARE(t.buscas, 0);
        t.espera->Avanca(1);
        QCOMPARE(t.buscas, 1);
        QVERIFY(t.edit->GridConsulta()->isVisible());
        QCOMPARE(Codigos(t.edit->Consulta()), codigos);
        QCOMPARE(b.banco->Valor(QStringLiteral("SELECT COUNT(*) FROM PROD")).toInt(), Produtos.size() + 1);
    }

    // Two key releases within the pause: one search, for the latest text. A statement that has
    // WHERE gets the groups with AND.
    void pausaEWhere()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        Tela t(b.db.get());
        t.edit->SetSQLConsulta({QStringLiteral("SELECT CODIGO, DESCRICAO FROM PROD WHERE ATIVO = 'S'")});
        QVERIFY(t.Mostra());
        QTest::keyClick(t.edit, Qt::Key_P);
        t.espera->Avanca(300);
        QTest::keyClick(t.edit, Qt::Key_O);
        QCOMPARE(t.espera->Inicios, 2);
        t.espera->Avanca(300);
        QCOMPARE(t.buscas, 0);
        t.espera->Avanca(200);
        QCOMPARE(t.buscas, 1);
        QCOMPARE(t.edit->SQLExecutado().at(1), QStringLiteral("AND ("));
        QCOMPARE(t.edit->SQLExecutado().at(2), QStringLiteral(" (UPPER(DESCRICAO) LIKE UPPER('%po')) OR"));
        QCOMPARE(t.edit->SQLExecutado().last(), QStringLiteral("ORDER BY CODIGO"));
        QCOMPARE(Codigos(t.edit->Consulta()), (QStringList{"PC12"}));
        // Keys that do not type arm no wait.
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp})
            QTest::keyClick(t.edit, k);
        QCOMPARE(t.espera->Inicios, 2);
        // The empty text matches every row whose column is not null.
        t.edit->clear();
        QTest::keyClick(t.edit, Qt::Key_Backspace);
        t.espera->Avanca(500);
        QCOMPARE(t.edit->Consulta()->RecordCount(), Produtos.size());
    }

    // A search whose rows arrive after the user typed on shows none of them; the newest text
    // searches once the pause is over.
    void ultimoTextoVence()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        Tela t(b.db.get());
        QVERIFY(t.Mostra());
        bool digitou = false;
        // The user goes on typing while the rows of this search arrive.
        t.edit->Consulta()->AfterOpen = [&](TDataSet *) {
            if (digitou) return;
            digitou = true;
            QTest::keyClicks(t.edit, QStringLiteral("rr"));
        };
        QTest::keyClicks(t.edit, QStringLiteral("a"));
        t.espera->Avanca(500);
        QVERIFY(digitou);
        QCOMPARE(t.buscas, 0);
        QVERIFY(!t.edit->Consulta()->Active()); // no stale rows of "a" under "arr"
        QVERIFY(t.espera->Ativa());
        t.espera->Avanca(500);
        QCOMPARE(t.buscas, 1);
        QCOMPARE(t.edit->text(), QStringLiteral("arr"));
        QCOMPARE(Codigos(t.edit->Consulta()), (QStringList{"AR05"}));
    }

    // The real pause is a timer of the user-interface thread.
    void pausaReal()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        Tela t(b.db.get());
        t.edit->SetEspera(nullptr); // back to the timer of the edit
        QVERIFY(t.Mostra());
        QTest::keyClicks(t.edit, QStringLiteral("porca"));
        QCOMPARE(t.buscas, 0);
        QTRY_COMPARE_WITH_TIMEOUT(t.buscas, 1, 3000);
        QCOMPARE(Codigos(t.edit->Consulta()), (QStringList{"PC12"}));
    }

    // Placement, down arrow into the grid, Enter to choose, kept fields, focus rules.
    void escolhaEFoco_data() { kvtest::LinhasServidores(); }
    void escolhaEFoco()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG") && !kvtest::PostgresConfigurado())
            QSKIP("PostgreSQL não configurado");
        Base b = NovaBase(driver);
        Tela t(b.db.get());
        t.edit->SetGridHeight(150);
        QVERIFY(t.Mostra());
        // The label stands left of the edit, centred.
        QCOMPARE(t.edit->EditLabel()->geometry().right() + 1 + 3, t.edit->x());
        QTest::keyClicks(t.edit, QStringLiteral("con"));
        QTest::keyClick(t.edit, Qt::Key_Down);
        TKVDBGridPesquisa *g = t.edit->GridConsulta();
        QVERIFY(g->isVisible());
        QCOMPARE(g->parentWidget(), &t.janela);
        const QPoint sob = t.edit->mapTo(&t.janela, QPoint(0, t.edit->height()));
        QCOMPARE(g->geometry(), QRect(sob, QSize(t.edit->width(), 150)));
        QTRY_VERIFY(g->hasFocus());
        QVERIFY(t.edit->FFocoNoGrid);
        QCOMPARE(t.saidas, 0); // moving into the grid is no exit
        // Up on the first row: back to the edit, text selected, drop-down still open.
        QTest::keyClick(g, Qt::Key_Up);
        QTRY_VERIFY(t.edit->hasFocus());
        QVERIFY(g->isVisible());
        QCOMPARE(t.edit->selectedText(), QStringLiteral("con"));
        QTest::keyClick(t.edit, Qt::Key_Down);
        QTRY_VERIFY(g->hasFocus());
        QTest::keyClick(g, Qt::Key_Down);
        QTest::keyClick(g, Qt::Key_Return);
        QVERIFY(!g->isVisible());
        QCOMPARE(t.edit->text(), QStringLiteral("AX01"));
        QVERIFY(t.edit->hasFocus());
        QCOMPARE(t.fechou, 1);
        QCOMPARE(t.edit->FieldByName(QStringLiteral("descricao")).AsString(), QStringLiteral("AXB Conector"));
        QCOMPARE(t.edit->FieldByName(QStringLiteral("PRECO")).AsFloat(), 4.0);
        QCOMPARE(t.edit->FieldByName(QStringLiteral("CADASTRO")).AsDate(), QDate(2024, 3, 7));
        QCOMPARE(t.edit->FieldByName(QStringLiteral("CODIGO")).AsInteger(), 0);
        QVERIFY(!t.edit->IsEmpty());
        // A column not in the result: an empty field, added.
        const size_t antes = t.edit->Campos().size();
        QCOMPARE(t.edit->FieldByName(QStringLiteral("NAOEXISTE")).AsString(), QString());
        QCOMPARE(t.edit->Campos().size(), antes + 1);

        // Enter in the edit moves on like Tab; leaving the edit is an exit.
        QTest::keyClick(t.edit, Qt::Key_Return);
        QTRY_VERIFY(t.depois->hasFocus());
        QCOMPARE(t.saidas, 1);

        // A search replaces the kept fields by empty ones; closing with an empty edit leaves them so
        // (the current row is not copied).
        t.edit->setFocus();
        QTRY_VERIFY(t.edit->hasFocus());
        t.edit->clear();
        QTest::keyClick(t.edit, Qt::Key_Down);
        QTRY_VERIFY(g->hasFocus());
        t.depois->setFocus(); // leaving the grid closes the drop-down
        QTRY_VERIFY(!g->isVisible());
        QCOMPARE(t.edit->Consulta()->FieldByName(QStringLiteral("CODIGO"))->AsString(),
                 QStringLiteral("AB01"));
        QCOMPARE(t.edit->FieldByName(QStringLiteral("CODIGO")).AsString(), QString());
        QCOMPARE(t.edit->text(), QString());
        t.edit->Clear();
        QVERIFY(t.edit->IsEmpty());
        QVERIFY(!t.edit->Consulta()->Active());

        // A double click chooses too.
        t.edit->setFocus();
        QTRY_VERIFY(t.edit->hasFocus());
        QTest::keyClicks(t.edit, QStringLiteral("porca"));
        t.espera->Avanca(500);
        QVERIFY(g->isVisible());
        const QPoint celula = g->visualRect(g->model()->index(0, 1)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, celula);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, celula);
        QVERIFY(!g->isVisible());
        QCOMPARE(t.edit->text(), QStringLiteral("PC12"));
        QCOMPARE(t.edit->FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("Porca 12"));
    }

    void campos()
    {
        TKVEditGridPesquisaField f(QStringLiteral("X"));
        f.SetAsFloat(1234.5);
        QCOMPARE(f.AsString(), QStringLiteral("1234,5"));
        QCOMPARE(f.AsFloat(), 1234.5);
        f.SetAsString(QStringLiteral("abc"));
        QCOMPARE(f.AsFloat(), 0.0);
        QCOMPARE(f.AsInteger(), 0);
        QVERIFY_THROWS_EXCEPTION(Exception, f.AsDate());
        f.SetAsDate(QDate(2024, 2, 29));
        QCOMPARE(f.AsString(), QStringLiteral("29/02/2024"));
        f.SetAsInteger(-7);
        QCOMPARE(f.AsInteger(), -7);
    }
};

QTEST_MAIN(TstKVEditGridPesquisa)
#include "tst_kveditgridpesquisa.moc"
