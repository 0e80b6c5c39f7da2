// The search window over a result larger than its first block, on embedded Firebird and
// PostgreSQL: the grid scrolled to the end with real keys, Ctrl+End, the idle reading, a title
// click's new order, the row located at show past the first block, multiple selection (check-all,
// the local filter, ListaSelecao) and a commit while the result is half read all give what the
// whole result gives.

#include "kvdbgrid.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "untcpobusca.h"
#include "untcpopesquisa.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>

using kvtest::BancoTeste;

namespace
{

constexpr int kClientes = 650; // more than three first blocks
const QString kSql = QStringLiteral("SELECT CODIGO, NOME, CIDADE FROM CLIENTE");

struct Base {
    std::unique_ptr<BancoTeste> banco;
    std::unique_ptr<TKVDatabase> db;
};

// Names "CLI 0000" to "CLI 0649" in another order than the codes; five cities.
Base NovaBase(const QString &driver)
{
    Base b;
    b.banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Nenhum);
    b.banco->Executa(QStringLiteral("CREATE TABLE CLIENTE (CODIGO INTEGER NOT NULL, NOME VARCHAR(60), "
                                    "CIDADE VARCHAR(40))"));
    const QString nome = QStringLiteral("'CLI ' || LPAD(CAST(MOD(%1 * 271, %2) AS VARCHAR(5)), 4, '0')");
    const QString cidade =
        QStringLiteral("CASE MOD(%1, 5) WHEN 0 THEN 'BLUMENAU' WHEN 1 THEN 'ITAJAI' WHEN 2 "
                       "THEN 'JOINVILLE' WHEN 3 THEN 'GASPAR' ELSE 'BRUSQUE' END");
    if (driver == QLatin1String("FB"))
        b.banco->Executa(
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO "
                           "BEGIN INSERT INTO CLIENTE VALUES (:I, %2, %3); I = I + 1; END END")
                .arg(kClientes)
                .arg(nome.arg(QStringLiteral(":I")).arg(kClientes), cidade.arg(QStringLiteral(":I"))));
    else
        b.banco->Executa(
            QStringLiteral("INSERT INTO CLIENTE SELECT I, %2, %3 FROM generate_series(1, %1) AS S(I)")
                .arg(kClientes)
                .arg(nome.arg(QStringLiteral("I")).arg(kClientes), cidade.arg(QStringLiteral("I"))));
    b.db = b.banco->Conecta();
    return b;
}

// The statement the window ran, read whole by a query of its own.
std::unique_ptr<TKVQuery> Inteira(TfrmCpoBusca *j)
{
    auto q = std::make_unique<TKVQuery>();
    q->SetDatabase(j->BaseDados);
    q->SQL.SetText(j->QryBusca->SQL.Text());
    // The typed pattern is a parameter of the window's statement.
    if (q->ParamCount() > 0)
        q->ParamByName(QStringLiteral("PADRAO")).Value =
            j->QryBusca->ParamByName(QStringLiteral("PADRAO")).Value;
    q->Open();
    return q;
}

QStringList Coluna(TDataSet &ds, const QString &campo)
{
    QStringList v;
    const int c = ds.FieldByName(campo)->Index();
    for (int i = 0; i < ds.RecordCount(); ++i)
        v << ds.TextoRegistro(i, c);
    return v;
}

// What the grid shows in the column of that field.
QStringList ColunaDaGrade(TKVDBGrid *g, const QString &campo)
{
    const int c = g->GetColumn(campo)->Index();
    QStringList v;
    for (int i = 0; i < g->model()->rowCount(); ++i)
        v << g->model()->index(i, c).data().toString();
    return v;
}

} // namespace

class TstBuscaEmBlocos : public QObject
{
    Q_OBJECT
    // One database per server for the whole run; no test writes into CLIENTE.
    std::map<QString, Base> FBases;
    TKVDatabase *FDb = nullptr;

    // The window over the clients, shown; with `ocioso` false the rest is read only when asked
    // (the grid scrolled, something that needs every row).
    TfrmCpoBusca *Abre(TPesquisa &p, bool ocioso = false)
    {
        p.SetBaseDados(FDb);
        p.SetBuscaSQL({kSql});
        p.SetBuscaCampo(QStringLiteral("NOME"));
        TfrmCpoBusca *j = p.CriaJanela();
        if (!ocioso) j->TimerCarga->setInterval(3600 * 1000);
        j->show();
        QApplication::setActiveWindow(j);
        if (!QTest::qWaitForWindowExposed(j)) return nullptr;
        return j;
    }

private slots:
    void initTestCase_data() { kvtest::LinhasServidores(); }
    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver == QLatin1String("PG") && !kvtest::PostgresConfigurado()) KV_SEM_POSTGRES();
        if (!FBases.count(driver)) FBases.emplace(driver, NovaBase(driver));
        FDb = FBases[driver].db.get();
        TfrmCpoBusca::MostraMensagem = [](QWidget *, const QString &, const QString &m) {
            QFAIL(qPrintable(QStringLiteral("mensagem inesperada: ") + m));
        };
        TKVDBGrid::UsuarioERP = [] { return QStringLiteral("JOAO"); };
    }
    void cleanup()
    {
        if (FDb && FDb->Connected()) FDb->Transaction()->Rollback();
    }
    void cleanupTestCase() { FBases.clear(); }

    // Page Down, key after key, to the end of the grid: each time the view reaches its last row
    // it asks for the next block; at the end the grid holds the whole result, in its order.
    void rolaAteOFimComTeclas()
    {
        TPesquisa p;
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        TKVDBGrid *g = j->DBGrid1;
        QCOMPARE(j->QryBusca->RegistrosCarregados(), TfrmCpoBusca::BlocoInicial);
        QVERIFY(g->model()->rowCount() < kClientes);
        g->setFocus();
        int teclas = 0;
        while (
            (j->QryBusca->CarregamentoPendente() || g->currentIndex().row() < g->model()->rowCount() - 1) &&
            teclas < 200) {
            QTest::keyClick(g, Qt::Key_PageDown);
            ++teclas;
        }
        QVERIFY(!j->QryBusca->CarregamentoPendente());
        QCOMPARE(g->model()->rowCount(), kClientes);
        QCOMPARE(g->currentIndex().row(), kClientes - 1);
        QCOMPARE(j->QryBusca->RecNo(), kClientes); // the dataset follows the grid
        auto inteira = Inteira(j);
        QCOMPARE(ColunaDaGrade(g, QStringLiteral("NOME")), Coluna(*inteira, QStringLiteral("NOME")));
        QCOMPARE(ColunaDaGrade(g, QStringLiteral("CODIGO")), Coluna(*inteira, QStringLiteral("CODIGO")));
        j->close();
    }

    // Ctrl+End goes to the last row of the whole result at once.
    void ctrlEndVaiAoUltimo()
    {
        TPesquisa p;
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        TKVDBGrid *g = j->DBGrid1;
        g->setFocus();
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g->model()->rowCount(), kClientes);
        QCOMPARE(g->currentIndex().row(), kClientes - 1);
        QCOMPARE(j->QryBusca->FieldByName(QStringLiteral("NOME"))->AsString(),
                 QStringLiteral("CLI %1").arg(kClientes - 1, 4, 10, QLatin1Char('0')));
        j->close();
    }

    // Left alone, the window reads the rest a block at a time.
    void ociosoLeORestante()
    {
        TPesquisa p;
        TfrmCpoBusca *j = Abre(p, true);
        QVERIFY(j);
        QTRY_VERIFY(!j->QryBusca->CarregamentoPendente());
        QCOMPARE(j->DBGrid1->model()->rowCount(), kClientes);
        QTRY_VERIFY(!j->TimerCarga->isActive()); // stops at its next turn
        auto inteira = Inteira(j);
        QCOMPARE(ColunaDaGrade(j->DBGrid1, QStringLiteral("NOME")), Coluna(*inteira, QStringLiteral("NOME")));
        j->close();
    }

    // A typed search and a title click run new statements, each read in blocks; the grid keeps
    // its columns across searches of the same statement.
    void buscaEOrdemPeloTitulo()
    {
        TPesquisa p;
        p.SetBuscaTipo(1); // Contendo
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        TKVDBGrid *g = j->DBGrid1;
        TKVColumn *cidade = g->GetColumn(QStringLiteral("CIDADE"));
        g->horizontalHeader()->resizeSection(cidade->Index(), 150);
        QTest::keyClicks(j->EdtBusca, QStringLiteral("i 0"));
        j->Timer1Timer();
        QVERIFY(j->QryBusca->SQLOriginal().contains(QLatin1String("LIKE :PADRAO")));
        QCOMPARE(j->QryBusca->ParamByName(QStringLiteral("PADRAO")).Value.toString(),
                 QStringLiteral("%I 0%"));
        QVERIFY(j->QryBusca->CarregamentoPendente());
        QCOMPARE(g->GetColumn(QStringLiteral("CIDADE")), cidade); // the same column, its width kept
        QCOMPARE(cidade->Width(), 150);
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(ColunaDaGrade(g, QStringLiteral("NOME")), Coluna(*Inteira(j), QStringLiteral("NOME")));

        QHeaderView *h = g->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(cidade->Index()) + 5, 5));
        QTRY_VERIFY(j->QryBusca->SQLOriginal().toUpper().contains(QLatin1String("ORDER BY CIDADE")));
        QVERIFY(j->QryBusca->CarregamentoPendente());
        auto inteira = Inteira(j);
        // Ties among cities come in the server's order: the cities in order, the same codes.
        QCOMPARE(Coluna(*j->QryBusca, QStringLiteral("CIDADE")), Coluna(*inteira, QStringLiteral("CIDADE")));
        QStringList codigos = Coluna(*j->QryBusca, QStringLiteral("CODIGO")),
                    todos = Coluna(*inteira, QStringLiteral("CODIGO"));
        codigos.sort();
        todos.sort();
        QCOMPARE(codigos, todos);
        QCOMPARE(g->model()->rowCount(), inteira->RecordCount());
        j->close();
    }

    // The row of the positioned table is located at show, past the first block.
    void localizaAlemDoPrimeiroBloco()
    {
        TKVClientDataSet posicionar;
        posicionar.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 60);
        posicionar.CreateDataSet();
        posicionar.Append();
        posicionar.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("CLI 0600"));
        posicionar.Post();
        TPesquisa p;
        p.SetBuscaTable(&posicionar);
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        QCOMPARE(j->QryBusca->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("CLI 0600"));
        QCOMPARE(j->QryBusca->RecNo(), 601);
        QCOMPARE(j->DBGrid1->currentIndex().row(), 600);
        j->close();
    }

    // Multiple selection: the title's check box checks every row, those not yet read included;
    // the local filter runs over the whole result; ListaSelecao lists every checked row.
    void multiSelecao()
    {
        TPesquisa p;
        p.SetMultiSelecao(true);
        QString lista;
        p.OnFechaPesquisa = [&](QObject *s) {
            lista = static_cast<TPesquisa *>(s)->ListaSelecao(QStringLiteral("NOME"));
        };
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        TKVDBGrid *g = j->DBGrid1;
        QCOMPARE(j->TbBusca->RegistrosCarregados(), TfrmCpoBusca::BlocoInicial);
        QVERIFY(j->TbBusca->CarregamentoPendente());

        // "CLI 06" only matches names past the first block.
        QTest::keyClicks(j->EdtBusca, QStringLiteral("cli 06"));
        j->Timer1Timer();
        QCOMPARE(j->TbBusca->RecordCount(), 50);
        QCOMPARE(Coluna(*j->TbBusca, QStringLiteral("NOME")).first(), QStringLiteral("CLI 0600"));
        j->EdtBusca->clear();
        j->Timer1Timer();
        QCOMPARE(j->TbBusca->RecordCount(), kClientes);

        // A new window, half read: the title's check box.
        j->close();
        j = Abre(p);
        QVERIFY(j);
        g = j->DBGrid1;
        QVERIFY(j->TbBusca->CarregamentoPendente());
        QHeaderView *h = g->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, 5));
        QTRY_VERIFY(!j->TbBusca->CarregamentoPendente());
        auto inteira = Inteira(j);
        QStringList esperado;
        for (const QString &n : Coluna(*inteira, QStringLiteral("NOME")))
            esperado << QLatin1Char('\'') + n + QLatin1Char('\'');
        const QString todos = esperado.join(QLatin1Char(','));
        QCOMPARE(j->ListaSelecao(QStringLiteral("NOME")), todos.mid(1, todos.size() - 2));
        QTest::mouseClick(j->BitBtn2, Qt::LeftButton);
        QCOMPARE(lista, todos.mid(1, todos.size() - 2));
    }

    // A commit on the connection while the window's result is half read: the rest is read first
    // and the grid shows it.
    void commitComResultadoPelaMetade()
    {
        TPesquisa p;
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        QVERIFY(j->QryBusca->CarregamentoPendente());
        FDb->Transaction()->CommitRetaining();
        QVERIFY(!j->QryBusca->CarregamentoPendente());
        QCOMPARE(j->DBGrid1->model()->rowCount(), kClientes);
        QCOMPARE(ColunaDaGrade(j->DBGrid1, QStringLiteral("NOME")),
                 Coluna(*Inteira(j), QStringLiteral("NOME")));
        j->close();
    }
};

QTEST_MAIN(TstBuscaEmBlocos)
#include "tst_buscaemblocos.moc"
