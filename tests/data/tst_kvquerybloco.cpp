// A query reading its rows in blocks (TKVQuery::TamanhoBloco) on embedded Firebird and
// PostgreSQL: whatever the caller does (walk to the end, count, Last, Locate, filter, clone, copy
// and sort, append, a model scrolled to its end) gives what a query that read every row at open
// gives; a commit, a rollback, the disconnect or another statement never leaves a half-read
// cursor behind; a reading that fails says so instead of ending short.

#include "kvdatasetmodel.h"
#include "kverros.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <map>
#include <memory>

using kvtest::BancoTeste;

namespace
{

constexpr int kLinhas = 95;
constexpr int kBloco = 10;
const QString kSelect = QStringLiteral("SELECT ID, NOME, VALOR FROM ITEM ORDER BY ID");

struct Base {
    std::unique_ptr<BancoTeste> banco;
    std::unique_ptr<TKVDatabase> db;
};

Base NovaBase(const QString &driver)
{
    Base b;
    b.banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Nenhum);
    b.banco->Executa(QStringLiteral(
        "CREATE TABLE ITEM (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20), VALOR INTEGER)"));
    b.banco->Executa(QStringLiteral("CREATE TABLE OUTRA (ID INTEGER)"));
    QStringList ins;
    // Names repeat and come in another order than the keys, so filters and sorts move rows.
    for (int i = 1; i <= kLinhas; ++i)
        ins << QStringLiteral("INSERT INTO ITEM VALUES (%1, 'NOME %2', %3)")
                   .arg(i)
                   .arg((i * 37) % 50)
                   .arg(i % 7);
    b.banco->Executa(ins);
    b.db = b.banco->Conecta();
    return b;
}

std::unique_ptr<TKVQuery> Consulta(TKVDatabase *db, int bloco, const QString &sql = kSelect)
{
    auto q = std::make_unique<TKVQuery>();
    q->SetDatabase(db);
    q->SetTamanhoBloco(bloco);
    q->SQL.Add(sql);
    q->Open();
    return q;
}

// Every row the dataset shows, walked with First/Next as the callers do.
QStringList Linhas(TDataSet &ds)
{
    QStringList r;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList c;
        for (const auto &f : ds.Fields())
            c << f->AsString();
        r << c.join(QLatin1Char('|'));
    }
    return r;
}

QStringList LinhasDoModelo(const QAbstractItemModel &m)
{
    QStringList r;
    for (int i = 0; i < m.rowCount(); ++i) {
        QStringList c;
        for (int j = 0; j < m.columnCount(); ++j)
            c << m.data(m.index(i, j)).toString();
        r << c.join(QLatin1Char('|'));
    }
    return r;
}

} // namespace

class TstKVQueryBloco : public QObject
{
    Q_OBJECT

    // One database per server for the whole run (making one costs seconds); no test changes ITEM.
    std::map<QString, Base> FBases;
    Base *FBaseAtual = nullptr;
    Base &FBase() { return *FBaseAtual; }

private slots:
    void initTestCase_data() { kvtest::LinhasServidoresComServidorFB(); }

    void init()
    {
        QFETCH_GLOBAL(QString, driver);
        if (driver == QLatin1String("PG") && !kvtest::PostgresConfigurado()) KV_SEM_POSTGRES();
        if (!FBases.count(driver)) FBases.emplace(driver, NovaBase(driver));
        FBaseAtual = &FBases[driver];
        if (!FBase().db->Connected()) FBase().db->Open();
    }
    void cleanup()
    {
        if (FBaseAtual && FBase().db->Connected()) FBase().db->Transaction()->Rollback();
    }
    void cleanupTestCase() { FBases.clear(); }

    // Open reads one block and keeps the cursor; walking to the end reads the rest, block by block.
    void leAosPoucos()
    {
        auto todo = Consulta(FBase().db.get(), 0);
        QVERIFY(!todo->CarregamentoPendente());
        QCOMPARE(todo->RegistrosCarregados(), kLinhas);

        auto q = Consulta(FBase().db.get(), kBloco);
        QCOMPARE(q->RegistrosCarregados(), kBloco);
        QVERIFY(q->CarregamentoPendente());
        QVERIFY(!q->IsEmpty());
        QCOMPARE(q->RegistrosCarregados(), kBloco);
        QCOMPARE(Linhas(*q), Linhas(*todo));
        QVERIFY(!q->CarregamentoPendente());
        QVERIFY(!FBase().db->TemLeituraPendente());

        // A result that fits in the first block ends the reading at open; an empty one is empty.
        auto poucas = Consulta(FBase().db.get(), kBloco, QStringLiteral("SELECT ID FROM ITEM WHERE ID <= 3"));
        QVERIFY(!poucas->CarregamentoPendente());
        QCOMPARE(poucas->RecordCount(), 3);
        auto exata = Consulta(FBase().db.get(), kBloco, QStringLiteral("SELECT ID FROM ITEM WHERE ID <= 10"));
        QVERIFY(exata->CarregamentoPendente()); // a full block: the cursor cannot tell yet
        QCOMPARE(exata->RecordCount(), 10);
        QVERIFY(!exata->CarregamentoPendente());
        auto vazia = Consulta(FBase().db.get(), kBloco, QStringLiteral("SELECT ID FROM ITEM WHERE ID < 0"));
        QVERIFY(vazia->IsEmpty());
        QVERIFY(vazia->Eof());
    }

    // Everything that needs every row reads the rest first: the same answer as a full read.
    void operacoesComTodasAsLinhas_data()
    {
        QTest::addColumn<QString>("operacao");
        for (const char *op : {"RecordCount", "Last", "Locate alem do lido", "Locate sem achar", "Filtro",
                               "Filtro antes de abrir", "Clone", "Copia ordenada", "Append", "SetRecNo"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void operacoesComTodasAsLinhas()
    {
        QFETCH(QString, operacao);
        const auto aplica = [&](TKVQuery &q) -> QStringList {
            if (operacao == QLatin1String("RecordCount")) return {QString::number(q.RecordCount())};
            if (operacao == QLatin1String("Last")) {
                q.Last();
                return {QString::number(q.RecNo()), q.FieldByName(QStringLiteral("ID"))->AsString(),
                        QString::number(q.Eof())};
            }
            if (operacao == QLatin1String("Locate alem do lido")) {
                const bool achou = q.Locate(QStringLiteral("NOME"), QStringLiteral("NOME 49"));
                return {QString::number(achou), QString::number(q.RecNo()),
                        q.FieldByName(QStringLiteral("ID"))->AsString()};
            }
            if (operacao == QLatin1String("Locate sem achar")) {
                const bool achou = q.Locate(QStringLiteral("NOME"), QStringLiteral("NINGUEM"));
                return {QString::number(achou), QString::number(q.RecNo()), QString::number(q.RecordCount())};
            }
            if (operacao == QLatin1String("Filtro")) {
                q.SetFilter(QStringLiteral("VALOR = 3"));
                q.SetFiltered(true);
                return Linhas(q);
            }
            if (operacao == QLatin1String("Clone")) {
                TKVClientDataSet c;
                c.CloneCursor(q, false);
                return Linhas(c);
            }
            if (operacao == QLatin1String("Copia ordenada")) {
                TKVMemTable m;
                m.CopyDataSet(q);
                m.SetIndexFieldNames(QStringLiteral("NOME;ID"));
                return Linhas(m);
            }
            if (operacao == QLatin1String("Append")) {
                q.Append();
                q.FieldByName(QStringLiteral("ID"))->SetAsInteger(1000);
                q.Post();
                return Linhas(q);
            }
            if (operacao == QLatin1String("SetRecNo")) {
                q.SetRecNo(kLinhas - 2);
                return {QString::number(q.RecNo()), q.FieldByName(QStringLiteral("ID"))->AsString()};
            }
            return {};
        };
        const auto abre = [&](int bloco) {
            auto q = std::make_unique<TKVQuery>();
            q->SetDatabase(FBase().db.get());
            q->SetTamanhoBloco(bloco);
            q->SQL.Add(kSelect);
            if (operacao == QLatin1String("Filtro antes de abrir")) {
                q->SetFilter(QStringLiteral("VALOR = 5"));
                q->SetFiltered(true);
            }
            q->Open();
            return q;
        };
        auto todo = abre(0);
        auto q = abre(kBloco);
        QStringList esperado = aplica(*todo);
        QStringList obtido = aplica(*q);
        if (operacao == QLatin1String("Filtro antes de abrir")) {
            esperado = Linhas(*todo);
            QCOMPARE(q->RegistrosCarregados(), todo->RecordCount());
            obtido = Linhas(*q);
        }
        QVERIFY(!esperado.isEmpty());
        QCOMPARE(obtido, esperado);
        // SetRecNo reads only as far as the record asked for.
        QCOMPARE(q->CarregamentoPendente(), operacao == QLatin1String("SetRecNo"));
    }

    // A Locate that finds its row among those read reads no more.
    void locateNoQueJaLeu()
    {
        auto q = Consulta(FBase().db.get(), kBloco);
        QVERIFY(q->Locate(QStringLiteral("ID"), 7));
        QCOMPARE(q->RecNo(), 7);
        QCOMPARE(q->RegistrosCarregados(), kBloco);
        QVERIFY(q->CarregamentoPendente());
    }

    // The model shows the rows read and asks for more as a view scrolls to its end.
    void modeloRolaAteOFim()
    {
        auto todo = Consulta(FBase().db.get(), 0);
        auto q = Consulta(FBase().db.get(), kBloco);
        TKVDataSetModel modelo;
        QAbstractItemModelTester tester(&modelo, QAbstractItemModelTester::FailureReportingMode::QtTest);
        modelo.SetDataSet(q.get());
        // (The tester itself may have asked for a block.)
        QVERIFY(modelo.rowCount() >= kBloco && modelo.rowCount() < kLinhas);
        QVERIFY(modelo.canFetchMore(QModelIndex()));
        QVERIFY(!modelo.canFetchMore(modelo.index(0, 0)));

        QTableView vista;
        vista.setModel(&modelo);
        vista.resize(400, 200);
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista));
        // Scrolled to the bottom, again and again: each time the view asks for one more block.
        for (int i = 0; i < 50 && modelo.canFetchMore(QModelIndex()); ++i) {
            vista.scrollToBottom();
            vista.verticalScrollBar()->setValue(vista.verticalScrollBar()->maximum());
            QApplication::processEvents();
        }
        QVERIFY(!modelo.canFetchMore(QModelIndex()));
        QCOMPARE(modelo.rowCount(), kLinhas);
        TKVDataSetModel modeloTodo;
        modeloTodo.SetDataSet(todo.get());
        QCOMPARE(LinhasDoModelo(modelo), LinhasDoModelo(modeloTodo));
    }

    // A commit, a rollback and the disconnect close the cursors of the transaction: the rest is
    // read before, and the query goes on with every row.
    void transacaoComCursorPelaMetade_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::newRow("commit") << "commit";
        QTest::newRow("commit mantendo a transacao") << "CommitRetaining";
        QTest::newRow("rollback") << "rollback";
        QTest::newRow("desconexao") << "desconexao";
    }
    void transacaoComCursorPelaMetade()
    {
        QFETCH(QString, acao);
        auto todo = Consulta(FBase().db.get(), 0);
        const QStringList esperado = Linhas(*todo);
        const auto contaOutra = [&] {
            return Consulta(FBase().db.get(), 0, QStringLiteral("SELECT COUNT(*) FROM OUTRA"))
                ->Fields()
                .front()
                ->AsInteger();
        };
        FBase().db->Transaction()->CommitRetaining();
        const int antes = contaOutra();
        // A write in the transaction, a query half read, then the end of the transaction.
        TKVQuery w;
        w.SetDatabase(FBase().db.get());
        w.SQL.Add(QStringLiteral("INSERT INTO OUTRA VALUES (1)"));
        w.ExecSQL();
        auto q = Consulta(FBase().db.get(), kBloco);
        q->Next();
        QVERIFY(q->CarregamentoPendente());
        QVERIFY(FBase().db->TemLeituraPendente());
        TKVTransaction *t = FBase().db->Transaction();
        if (acao == QLatin1String("commit"))
            t->Commit();
        else if (acao == QLatin1String("CommitRetaining"))
            t->CommitRetaining();
        else if (acao == QLatin1String("rollback"))
            t->Rollback();
        else
            FBase().db->Close();

        QVERIFY(!q->CarregamentoPendente());
        QVERIFY(!FBase().db->TemLeituraPendente());
        QCOMPARE(q->RegistrosCarregados(), kLinhas);
        QVERIFY(q->ErroLeitura().isEmpty());
        QCOMPARE(q->RecNo(), 2); // the cursor stays where it was
        QCOMPARE(Linhas(*q), esperado);
        if (acao != QLatin1String("desconexao")) {
            // The connection goes on working, and the write went as asked.
            QCOMPARE(contaOutra(), antes + (acao == QLatin1String("rollback") ? 0 : 1));
        }
    }

    // Another statement on the same connection: Firebird keeps both cursors open; PostgreSQL keeps
    // one pending result per connection, so the half-read one reads its rest first. Either way
    // both results are whole.
    void outroComandoNaMesmaConexao()
    {
        QFETCH_GLOBAL(QString, driver);
        auto todo = Consulta(FBase().db.get(), 0);
        const QStringList esperado = Linhas(*todo);
        todo.reset();
        auto q = Consulta(FBase().db.get(), kBloco);
        auto outra = Consulta(FBase().db.get(), 0, QStringLiteral("SELECT ID FROM ITEM WHERE ID > 90"));
        QCOMPARE(outra->RecordCount(), 5);
        TKVQuery w;
        w.SetDatabase(FBase().db.get());
        w.SQL.Add(QStringLiteral("INSERT INTO OUTRA VALUES (2)"));
        w.TryExecSQL();
        if (kvtest::DriverDe(driver) == QLatin1String("FB")) {
            QVERIFY(q->CarregamentoPendente());
            QCOMPARE(q->RegistrosCarregados(), kBloco);
        } else {
            QVERIFY(!q->CarregamentoPendente());
            QCOMPARE(q->RegistrosCarregados(), kLinhas);
        }
        QCOMPARE(Linhas(*q), esperado);

        // Two queries reading in blocks side by side, then a statement of the query itself.
        auto a = Consulta(FBase().db.get(), kBloco);
        auto b = Consulta(FBase().db.get(), kBloco);
        QCOMPARE(Linhas(*b), esperado);
        QVERIFY(a->Active());
        a->ExecSQL(); // the query's own Qt query runs it: its cursor reads its rest first
        QCOMPARE(Linhas(*a), esperado);
    }

    // The server ends the session while the rest of a result waits there: reading on raises the
    // server's error, and a commit that reads the rest first keeps it in ErroLeitura; neither
    // leaves a result that merely ends short.
    void sessaoEncerradaNoMeioDaLeitura_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("lendo o resto") << false;
        QTest::newRow("commit le o resto") << true;
    }
    void sessaoEncerradaNoMeioDaLeitura()
    {
        QFETCH_GLOBAL(QString, driver);
        QFETCH(bool, commit);
        const bool pg = driver == QLatin1String("PG");
        auto db = FBase().banco->Conecta(); // its own: the shared connection would go with it
        QString sessao;
        {
            QSqlQuery s(db->Banco());
            QVERIFY(s.exec(pg ? QStringLiteral("SELECT pg_backend_pid()")
                              : QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")) &&
                    s.next());
            sessao = s.value(0).toString();
        }
        // More rows than the client library takes ahead: PostgreSQL's past the 500th wait in the
        // server (its first rows are on the wire), Firebird's are fetched as asked.
        const QString sql =
            pg ? QStringLiteral("SELECT g, CASE WHEN g = 500 THEN pg_sleep(60) END AS PAUSA "
                                "FROM generate_series(1, 1000) g")
               : QStringLiteral("SELECT A.RDB$FIELD_NAME, B.RDB$FIELD_NAME FROM RDB$FIELDS A CROSS JOIN "
                                "RDB$FIELDS B");
        auto q = Consulta(db.get(), kBloco, sql);
        QVERIFY(q->CarregamentoPendente());
        if (pg)
            QVERIFY(
                FBase().banco->Valor(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(sessao)).toBool());
        else
            FBase().banco->Executa(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ") +
                                   sessao);
        const QString servidor =
            pg ? QStringLiteral("terminating connection") : QStringLiteral("connection shutdown");
        QString erro;
        if (commit) {
            try {
                db->Transaction()->CommitRetaining(); // the commit itself fails on the lost session
            } catch (const Exception &) {
            }
            erro = q->ErroLeitura();
        } else {
            try {
                q->Last();
            } catch (const EDatabaseError &e) {
                erro = e.Message();
            }
        }
        QVERIFY2(
            erro.contains(servidor, Qt::CaseInsensitive),
            qPrintable(QStringLiteral("%1 linhas lidas; erro: %2").arg(q->RegistrosCarregados()).arg(erro)));
        QVERIFY(!q->CarregamentoPendente());
    }

    // Closing or freeing a half-read query drops its cursor; the connection forgets it.
    void fecharLargaOCursor()
    {
        auto q = Consulta(FBase().db.get(), kBloco);
        QVERIFY(FBase().db->TemLeituraPendente());
        q->Close();
        QVERIFY(!FBase().db->TemLeituraPendente());
        QVERIFY(!q->CarregamentoPendente());
        q->Open();
        QVERIFY(FBase().db->TemLeituraPendente());
        q.reset();
        QVERIFY(!FBase().db->TemLeituraPendente());
        FBase().db->Transaction()->Commit();
    }
};

QTEST_MAIN(TstKVQueryBloco)
#include "tst_kvquerybloco.moc"
