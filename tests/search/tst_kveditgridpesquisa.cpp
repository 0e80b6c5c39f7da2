// The edit with a drop-down search grid on embedded Firebird and PostgreSQL: word groups (blanks
// and hyphens, quotes and LIKE wildcards typed as text), the typing pause on a clock of the test,
// the latest text winning over an older search, drop-down placement, kept fields and focus rules.

#include "kvbuscasql.h"
#include "kveditgridpesquisa.h"
#include "kvfields.h"
#include "kvgatilhos.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "kvtraducao.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <map>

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

using kvtest::Gatilhos;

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

// The text the grid shows in the column titled `titulo`, row `linha`.
QString TextoNaGrade(QAbstractItemView *g, int linha, const QString &titulo)
{
    const QAbstractItemModel *m = g->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString().toUpper() == titulo)
            return m->index(linha, c).data(Qt::DisplayRole).toString();
    return QStringLiteral("<sem coluna %1>").arg(titulo);
}

} // namespace

class TstKVEditGridPesquisa : public QObject
{
    Q_OBJECT

    QStringList FErros;
    std::map<QString, Base> FGatilhos;

    // The products plus one row per value of Gatilhos (codes G00, G01, ...), written through the
    // query component as the system writes a value; one base per server for every row.
    Base &BaseGatilhos(const QString &driver)
    {
        auto it = FGatilhos.find(driver);
        if (it != FGatilhos.end()) return it->second;
        Base &b = FGatilhos[driver] = NovaBase(driver);
        TKVQuery ins;
        ins.SetDatabase(b.db.get());
        ins.SQL << QStringLiteral(
            "INSERT INTO PROD (CODIGO, DESCRICAO, ATIVO) VALUES (:CODIGO, :DESCRICAO, 'S')");
        for (int i = 0; i < Gatilhos.size(); ++i) {
            ins.ParamByName(QStringLiteral("CODIGO"))
                .SetAsString(QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')));
            ins.ParamByName(QStringLiteral("DESCRICAO")).SetAsString(Gatilhos[i]);
            ins.ExecSQL();
        }
        b.db->Transaction()->CommitRetaining();
        return b;
    }

private slots:
    void cleanupTestCase() { FGatilhos.clear(); }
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

    // The words are bound, one pattern per LIKE; the lines name them and hold no typed text.
    void grupos()
    {
        const auto g = TKVCustomEditGridPesquisa::GruposDePalavras(
            QStringLiteral("FB"), QStringLiteral("C"), QStringLiteral("o'x 5%"), QStringLiteral("WHERE"));
        QCOMPARE(g.Linhas, (QStringList{"WHERE (", " (UPPER(C) LIKE UPPER(:PALAVRA1_FIM) ESCAPE '!') OR",
                                        " (UPPER(C) LIKE UPPER(:PALAVRA1_INICIO) ESCAPE '!') OR",
                                        " (UPPER(C) LIKE UPPER(:PALAVRA1_MEIO) ESCAPE '!')", ")", "AND (",
                                        " (UPPER(C) LIKE UPPER(:PALAVRA2_FIM) ESCAPE '!') OR",
                                        " (UPPER(C) LIKE UPPER(:PALAVRA2_INICIO) ESCAPE '!') OR",
                                        " (UPPER(C) LIKE UPPER(:PALAVRA2_MEIO) ESCAPE '!')", ")"}));
        using V = QList<std::pair<QString, QString>>;
        QCOMPARE(g.Valores, (V{{"PALAVRA1_FIM", "%o'x"},
                               {"PALAVRA1_INICIO", "o'x%"},
                               {"PALAVRA1_MEIO", "%o'x%"},
                               {"PALAVRA2_FIM", "%5!%"},
                               {"PALAVRA2_INICIO", "5!%%"},
                               {"PALAVRA2_MEIO", "%5!%%"}}));
        // SQL Server reads "[" as a character class: escaped there only.
        QCOMPARE(TKVCustomEditGridPesquisa::GruposDePalavras(QStringLiteral("MSSQL"), QStringLiteral("C"),
                                                             QStringLiteral("[a"), QStringLiteral("WHERE"))
                     .Valores.at(2)
                     .second,
                 QStringLiteral("%![a%"));
        QCOMPARE(TKVCustomEditGridPesquisa::GruposDePalavras(QStringLiteral("PG"), QStringLiteral("C"),
                                                             QStringLiteral("[a"), QStringLiteral("WHERE"))
                     .Valores.at(2)
                     .second,
                 QStringLiteral("%[a%"));
    }

    // Oracle and SQL Server cannot run here: the edit's statement for each value goes through their
    // translation and comes out the same as for a plain word (the values are bound, not in the text).
    void gatilhosTraduzidos_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("valor");
        for (const char *d : {"Ora", "MSSQL"})
            for (const QString &g : Gatilhos)
                QTest::newRow(qPrintable(QString::fromLatin1(d) + QLatin1Char(' ') + g))
                    << QString::fromLatin1(d) << g;
    }
    void gatilhosTraduzidos()
    {
        QFETCH(QString, driver);
        QFETCH(QString, valor);
        const auto traduzido = [&](const QString &texto) {
            QStringList l{QStringLiteral("SELECT CODIGO, DESCRICAO FROM PROD")};
            l << TKVCustomEditGridPesquisa::GruposDePalavras(driver, QStringLiteral("DESCRICAO"), texto,
                                                             QStringLiteral("WHERE"))
                     .Linhas;
            l << QStringLiteral("ORDER BY CODIGO");
            return TKVTradutor(driver).Traduzido(l.join(QStringLiteral("\r\n")));
        };
        const int palavras = int(TKVCustomEditGridPesquisa::Palavras(valor).size());
        QStringList simples;
        for (int i = 0; i < palavras; ++i)
            simples << QStringLiteral("X");
        QCOMPARE(traduzido(valor), traduzido(simples.join(QLatin1Char(' '))));
        QVERIFY(traduzido(valor).contains(QStringLiteral("LIKE UPPER(:PALAVRA1_MEIO) ESCAPE '!'")));
    }

    // The same values written into a table and searched by typing them into the edit on the real
    // servers: every row holding each word is found and the values read back as written.
    void gatilhos_data() { kvtest::LinhasGatilhosPorServidor(); }
    void gatilhos()
    {
        QFETCH(QString, driver);
        QFETCH(QString, valor);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base &b = BaseGatilhos(driver);
        QVERIFY(b.db);
        const QString codigo = QStringLiteral("G%1").arg(Gatilhos.indexOf(valor), 2, 10, QLatin1Char('0'));
        QCOMPARE(b.banco->Valor(QStringLiteral("SELECT DESCRICAO FROM PROD WHERE CODIGO = '%1'").arg(codigo))
                     .toString(),
                 valor);

        Tela t(b.db.get());
        QVERIFY(t.Mostra());
        QTest::keyClicks(t.edit, valor);
        QCOMPARE(t.edit->text(), valor);
        t.espera->Avanca(500);
        QCOMPARE(t.buscas, 1);
        QStringList esperado;
        QStringList todos;
        for (const QString &p : Produtos)
            todos << p.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + p.section(QLatin1Char('|'), 1, 1);
        for (int i = 0; i < Gatilhos.size(); ++i)
            todos << QStringLiteral("G%1|").arg(i, 2, 10, QLatin1Char('0')) + Gatilhos[i];
        for (const QString &linha : todos) {
            const QString desc = linha.section(QLatin1Char('|'), 1).toUpper();
            bool todas = true;
            for (const QString &w : TKVCustomEditGridPesquisa::Palavras(valor))
                todas &= desc.contains(w.toUpper());
            if (todas) esperado << linha.section(QLatin1Char('|'), 0, 0);
        }
        esperado.sort();
        QVERIFY(esperado.contains(codigo));
        QCOMPARE(Codigos(t.edit->Consulta()), esperado);
        // Down into the grid to the row, Enter: the edit and the kept fields hold it as written.
        QTest::keyClick(t.edit, Qt::Key_Down);
        TKVDBGridPesquisa *g = t.edit->GridConsulta();
        QTRY_VERIFY(g->hasFocus());
        QVERIFY(t.edit->Consulta()->Locate(QStringLiteral("CODIGO"), codigo));
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(t.edit->text(), codigo);
        QCOMPARE(t.edit->FieldByName(QStringLiteral("DESCRICAO")).AsString(), valor);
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
        QCOMPARE(t.edit->SQLExecutado().at(2),
                 QStringLiteral(" (UPPER(DESCRICAO) LIKE UPPER(:PALAVRA1_FIM) ESCAPE '!') OR"));
        QCOMPARE(t.edit->Consulta()->ParamByName(QStringLiteral("PALAVRA1_FIM")).Value.toString(),
                 QStringLiteral("%po"));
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

    // Enter within the pause chooses for the text on screen, not the rows of the text before it;
    // leaving the edit drops the pending search and copies no stale row.
    void ultimoTextoNoEnterENaSaida_data() { kvtest::LinhasServidores(); }
    void ultimoTextoNoEnterENaSaida()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base b = NovaBase(driver);
        Tela t(b.db.get());
        QVERIFY(t.Mostra());
        TKVDBGridPesquisa *g = t.edit->GridConsulta();
        // "con", pause: the drop-down shows AB01 and AX01, AB01 current.
        QTest::keyClicks(t.edit, QStringLiteral("con"));
        t.espera->Avanca(500);
        QVERIFY(g->isVisible());
        QCOMPARE(Codigos(t.edit->Consulta()), (QStringList{"AB01", "AX01"}));
        // " axb" and Enter before the pause ends: the choice is AXB's.
        QTest::keyClicks(t.edit, QStringLiteral(" axb"));
        QVERIFY(t.espera->Ativa());
        QTest::keyClick(t.edit, Qt::Key_Return);
        QVERIFY(!g->isVisible());
        QCOMPARE(t.edit->text(), QStringLiteral("AX01"));
        QCOMPARE(t.edit->FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("AXB Conector"));
        QTRY_VERIFY(t.depois->hasFocus());
        t.espera->Avanca(500);
        QVERIFY(!g->isVisible());

        // Enter on rows of an older text with no pause running (the rows came, the user typed on
        // and the pause ended while the search ran): searched again too.
        t.edit->setFocus();
        QTRY_VERIFY(t.edit->hasFocus());
        t.edit->clear();
        QTest::keyClicks(t.edit, QStringLiteral("porca"));
        t.espera->Avanca(500);
        QVERIFY(g->isVisible());
        t.edit->setText(QStringLiteral("arruela")); // no key release: no pause
        QVERIFY(!t.espera->Ativa());
        QTest::keyClick(t.edit, Qt::Key_Enter);
        QCOMPARE(t.edit->text(), QStringLiteral("AR05"));
        QCOMPARE(t.edit->FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("Arruela Lisa"));

        // Typed and left with Tab within the pause: no drop-down opens later, nothing is searched,
        // the kept values stay.
        t.edit->setFocus();
        QTRY_VERIFY(t.edit->hasFocus());
        t.edit->clear();
        const int buscas = t.buscas;
        QTest::keyClicks(t.edit, QStringLiteral("sou"));
        QTest::keyClick(t.edit, Qt::Key_Tab);
        QTRY_VERIFY(t.depois->hasFocus());
        QVERIFY(!t.espera->Ativa());
        t.espera->Avanca(500);
        QCOMPARE(t.buscas, buscas);
        QVERIFY(!g->isVisible());
        QCOMPARE(t.edit->FieldByName(QStringLiteral("CODIGO")).AsString(), QStringLiteral("AR05"));

        // Left with the drop-down open on an older text's rows: none of them is copied (the search
        // of "con" left the kept fields empty).
        t.edit->setFocus();
        QTRY_VERIFY(t.edit->hasFocus());
        t.edit->clear();
        QTest::keyClicks(t.edit, QStringLiteral("con"));
        t.espera->Avanca(500);
        QVERIFY(g->isVisible());
        QTest::keyClicks(t.edit, QStringLiteral(" xyz"));
        QTest::keyClick(t.edit, Qt::Key_Tab);
        QTRY_VERIFY(!g->isVisible());
        QCOMPARE(t.edit->text(), QStringLiteral("con xyz"));
        QVERIFY(t.edit->IsEmpty());
        t.espera->Avanca(500);
        QVERIFY(!g->isVisible());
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
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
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

    // SetFieldFormat on a float/currency column shows the grid's values with that format, kept for
    // later searches; a text column takes none.
    void formatoDosCampos_data() { kvtest::LinhasServidores(); }
    void formatoDosCampos()
    {
        QFETCH(QString, driver);
        Base b = NovaBase(driver);
        b.banco->Executa(QStringLiteral("INSERT INTO PROD VALUES ('F01', 'FORMATO', 740700, NULL, 'S')"));
        Tela t(b.db.get());
        QVERIFY(t.Mostra());
        QTest::keyClicks(t.edit, QStringLiteral("formato"));
        QTest::keyClick(t.edit, Qt::Key_Down);
        TKVDBGridPesquisa *g = t.edit->GridConsulta();
        QTRY_VERIFY(g->isVisible());
        QCOMPARE(t.edit->Consulta()->RecordCount(), 1);
        QCOMPARE(TextoNaGrade(g, 0, QStringLiteral("PRECO")), QStringLiteral("740700"));
        t.edit->SetFieldFormat(QStringLiteral("preco"), QStringLiteral("#,0.00"), QStringLiteral("0.00"));
        t.edit->SetFieldFormat(QStringLiteral("CODIGO"), QStringLiteral("#,0.00"), QStringLiteral("0.00"));
        QCOMPARE(TextoNaGrade(g, 0, QStringLiteral("PRECO")), QStringLiteral("740.700,00"));
        QCOMPARE(TextoNaGrade(g, 0, QStringLiteral("CODIGO")), QStringLiteral("F01"));
        const auto *preco =
            dynamic_cast<const TKVNumericField *>(t.edit->Consulta()->FieldByName(QStringLiteral("PRECO")));
        QVERIFY(preco);
        QCOMPARE(preco->EditText(preco->Value()), QStringLiteral("740700,00"));
        // The next search makes the fields anew: the format stays.
        t.edit->Pesquisa();
        QCOMPARE(TextoNaGrade(g, 0, QStringLiteral("PRECO")), QStringLiteral("740.700,00"));
        // The kept value is the value as text, not as shown.
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(t.edit->FieldByName(QStringLiteral("PRECO")).AsFloat(), 740700.0);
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
