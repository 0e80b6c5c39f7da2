// The search button and its window on embedded Firebird and PostgreSQL: the search condition by
// server and data type, typed texts that must stay literals (quote, %, _, ;--), the WHERE and
// UNION rules, stored definitions with {name} tables and the company suffix, multiple selection
// with ListaSelecao, RetornoPesquisa, the timer rule, the registration window by class name, and
// a whole search opened by a real click on the button.

#include "kvbuscasql.h"
#include "kvdbgrid.h"
#include "kvgatilhos.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvregistrotelas.h"
#include "kvtestdb.h"
#include "kvtraducao.h"
#include "untcpobusca.h"
#include "untcpopesquisa.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>

using kvtest::BancoTeste;

namespace
{

// One message box the window would have shown, captured by the hook that init installs: its title
// and its text.
struct Mensagem {
    QString titulo, texto;
};

// The clients every search runs over; names chosen to catch LIKE wildcards and quotes.
const QStringList Clientes = {
    QStringLiteral("1|ANA SILVA|BLUMENAU|1990-05-12"), QStringLiteral("2|O'BRIEN|ITAJAI|1985-01-20"),
    QStringLiteral("3|50% OFF|JOINVILLE|2000-12-01"),  QStringLiteral("4|A_B|BLUMENAU|1991-07-03"),
    QStringLiteral("5|AXB|ITAJAI|1992-08-04"),         QStringLiteral("6|;--DROP|GASPAR|1993-09-05"),
    QStringLiteral("7|C:\\TEMP|GASPAR|1994-10-06"),    QStringLiteral("12|BRUNO|ITAJAI|1988-03-15"),
    QStringLiteral("21|CARLA|BLUMENAU|1970-11-30"),
};

using kvtest::Gatilhos;

// Members are destroyed in reverse order, so the connection in db goes before the database helper
// in banco that it was opened from.
struct Base {
    std::unique_ptr<BancoTeste> banco;
    std::unique_ptr<TKVDatabase> db;
};

// Builds a fresh ERP-schema database for the driver, adds CLIENTE with the nine rows of Clientes,
// and connects. Each call gives a new base, so tests that add rows, tables or indexes call it
// directly instead of sharing a cached one.
Base NovaBase(const QString &driver)
{
    Base b;
    b.banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Erp);
    b.banco->Executa(QStringLiteral("CREATE TABLE CLIENTE (CODIGO INTEGER NOT NULL, NOME VARCHAR(60), "
                                    "CIDADE VARCHAR(40), NASCIMENTO DATE)"));
    QStringList ins;
    for (const QString &c : Clientes) {
        // Each entry splits on "|" into code, name, city and ISO date. For example
        // "2|O'BRIEN|ITAJAI|1985-01-20" gives four parts, and p[1] is O'BRIEN.
        const QStringList p = c.split(QLatin1Char('|'));
        // %2 and %3 stand bare in the statement, so kvbusca::Aspas has to supply each whole quoted
        // literal. The date is wrapped here in DATE '...' instead.
        ins << QStringLiteral("INSERT INTO CLIENTE VALUES (%1, %2, %3, DATE '%4')")
                   .arg(p[0], kvbusca::Aspas(p[1]), kvbusca::Aspas(p[2]), p[3]);
    }
    // Every insert goes in one Executa call before the connection is opened, so the connection
    // sees the loaded table.
    b.banco->Executa(ins);
    b.db = b.banco->Conecta();
    return b;
}

// Reads one column of every record as displayed text, in record order, by record number and field
// index. It gives an empty list when the dataset has no records.
QStringList Coluna(TDataSet *ds, const QString &campo)
{
    QStringList v;
    const int c = ds->FieldByName(campo)->Index();
    for (int i = 0; i < ds->RecordCount(); ++i)
        v << ds->TextoRegistro(i, c);
    return v;
}

// Row of the dataset showing that value (the servers order punctuation differently).
int LinhaDe(TDataSet *ds, const QString &campo, const QString &valor)
{
    // Gives -1 when no record shows the value, as QStringList::indexOf does.
    return int(Coluna(ds, campo).indexOf(valor));
}

// Upper-cases each name, so a check passes whichever case the server reports column names in.
QStringList Maiusculas(const QStringList &l)
{
    QStringList r;
    for (const QString &s : l)
        r << s.toUpper();
    return r;
}

// Sorts a copy. It is used where the test checks which rows came back but not their order; the
// sort is case-sensitive.
QStringList Ordenada(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

// FMensagens collects the boxes of the current test. FGatilhos and FClientes cache one base per
// driver for the whole run, and cleanupTestCase releases them.
class TstCpoBusca : public QObject
{
    Q_OBJECT
    QList<Mensagem> FMensagens;
    // Built once per driver, so the many data rows of gatilhos share one set of inserted values.
    std::map<QString, Base> FGatilhos;
    std::map<QString, Base> FClientes;

    // The clients alone, one base per server for the tests that only read them.
    Base &BaseClientes(const QString &driver)
    {
        auto it = FClientes.find(driver);
        if (it != FClientes.end()) return it->second;
        // The first request for a driver builds and stores the base; every later one returns the
        // same object. Tests using it only read, so it stays as loaded.
        return FClientes[driver] = NovaBase(driver);
    }

    // The clients plus one row per value of Gatilhos (NOME as written, CIDADE in lower case),
    // written through the query component as the system writes a value; one base per server for
    // every row of the table.
    Base &BaseGatilhos(const QString &driver)
    {
        auto it = FGatilhos.find(driver);
        if (it != FGatilhos.end()) return it->second;
        // A reference into std::map stays valid when later drivers are inserted, so callers may
        // hold it across calls.
        Base &b = FGatilhos[driver] = NovaBase(driver);
        TKVQuery ins;
        ins.SetDatabase(b.db.get());
        ins.SQL << QStringLiteral(
            "INSERT INTO CLIENTE (CODIGO, NOME, CIDADE) VALUES (:CODIGO, :NOME, :CIDADE)");
        // Codes start at 100, above every code in Clientes (the highest is 21). The row of a value
        // is therefore 100 + its index in Gatilhos, which gatilhos relies on.
        for (int i = 0; i < Gatilhos.size(); ++i) {
            ins.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(100 + i);
            ins.ParamByName(QStringLiteral("NOME")).SetAsString(Gatilhos[i]);
            ins.ParamByName(QStringLiteral("CIDADE")).SetAsString(Gatilhos[i].toLower());
            ins.ExecSQL();
        }
        // Commits the inserted rows while keeping the transaction open, so the later reads through
        // banco and the window find them.
        b.db->Transaction()->CommitRetaining();
        return b;
    }

    // Shows the search window non-modally and makes it active, so key clicks reach it. Gives
    // nullptr when the window is never exposed; every caller checks the result with QVERIFY.
    TfrmCpoBusca *Abre(TPesquisa &p)
    {
        TfrmCpoBusca *j = p.CriaJanela();
        j->show();
        QApplication::setActiveWindow(j);
        if (!QTest::qWaitForWindowExposed(j)) return nullptr;
        return j;
    }

    void Digita(TfrmCpoBusca *j, const QString &texto)
    {
        // The edit takes focus first so it receives the keys the way it does when a user types.
        j->EdtBusca->setFocus();
        QTest::keyClicks(j->EdtBusca, texto);
    }

private slots:
    void cleanupTestCase()
    {
        // Drops the cached bases; each connection is destroyed before its database helper.
        FGatilhos.clear();
        FClientes.clear();
    }
    // Runs before every test. The box hook records instead of showing a modal box, so a failed
    // search cannot block the run. The ERP user goes back to JOAO, which the permission rows in
    // definicaoGuardada and incluirNovo grant, even after a test has changed it.
    void init()
    {
        FMensagens.clear();
        TfrmCpoBusca::MostraMensagem = [this](QWidget *, const QString &t, const QString &m) {
            FMensagens.append({t, m});
        };
        TKVDBGrid::UsuarioERP = [] { return QStringLiteral("JOAO"); };
    }

    // ---- the condition and the statement as text, every connection kind: the typed text is in
    // the bound pattern only
    void condicao_data()
    {
        QTest::addColumn<QString>("driver");
        // tipo is a TFieldType cast to int. modo 0 is a prefix search and 1 a containing one, as
        // the expected patterns show: "AB%" against "%AB%".
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QString>("padrao");
        const int str = int(TFieldType::ftString), inteiro = int(TFieldType::ftInteger),
                  data = int(TFieldType::ftDate), dh = int(TFieldType::ftTimeStamp);
        // Most conditions end the same way: the typed text never enters the condition, it is bound
        // as :PADRAO, with "!" as the escape character.
        const QString p = QStringLiteral("LIKE :PADRAO ESCAPE '!'");
        QTest::newRow("FB contendo") << "FB" << str << 1 << "AB"
                                     << "AND UPPER(K) " + p << "%AB%";
        QTest::newRow("Ora contendo") << "Ora" << str << 1 << "AB"
                                      << "AND UPPER(K) " + p << "%AB%";
        QTest::newRow("MSSQL iniciando") << "MSSQL" << str << 0 << "AB"
                                         << "AND UPPER(K) " + p << "AB%";
        // Firebird compares a numeric column with STARTING WITH and no CAST, and the pattern is
        // the typed text with no wildcard.
        QTest::newRow("FB numero sem CAST") << "FB" << inteiro << 0 << "1"
                                            << "AND UPPER(K) STARTING WITH :PADRAO"
                                            << "1";
        QTest::newRow("PG texto") << "PG" << str << 0 << "AB"
                                  << "AND UPPER(K) " + p << "AB%";
        // PostgreSQL has no LIKE on integers, so the column is cast to TEXT before UPPER.
        QTest::newRow("PG numero") << "PG" << inteiro << 1 << "12"
                                   << "AND UPPER(CAST(K AS TEXT)) " + p << "%12%";
        // Dates are matched on their DD/MM/YYYY text, so "12/05" finds the 12th of May. Timestamps
        // use the same format and so match on the date part only.
        QTest::newRow("PG data") << "PG" << data << 0 << "12/05"
                                 << "AND to_char(K,'DD/MM/YYYY') " + p << "12/05%";
        QTest::newRow("PG data-hora") << "PG" << dh << 0 << "12"
                                      << "AND to_char(K,'DD/MM/YYYY') " + p << "12%";
        // Blank text gives no condition at all, yet the pattern is still built with the blanks
        // kept.
        QTest::newRow("em branco") << "PG" << str << 0 << "   "
                                   << ""
                                   << "   %";
        QTest::newRow("aspas") << "Ora" << str << 0 << "O'B"
                               << "AND UPPER(K) " + p << "O'B%";
        // A typed "%" becomes "!%" so it matches only itself, and the trailing "%" is the real
        // wildcard: "50%" gives "50!%%".
        QTest::newRow("porcento") << "MSSQL" << str << 0 << "50%"
                                  << "AND UPPER(K) " + p << "50!%%";
        QTest::newRow("sublinhado") << "PG" << str << 1 << "A_B"
                                    << "AND UPPER(K) " + p << "%A!_B%";
        // "!" is the escape character itself, so a typed one is doubled.
        QTest::newRow("exclamacao") << "FB" << str << 1 << "OI!"
                                    << "AND UPPER(K) " + p << "%OI!!%";
        // Firebird serves a prefix from an index with STARTING WITH: the typed text as it is.
        QTest::newRow("FB iniciando") << "FB" << str << 0 << "5%_!"
                                      << "AND UPPER(K) STARTING WITH :PADRAO"
                                      << "5%_!";
        // A backslash gets no escape, because "!" is the declared escape character.
        QTest::newRow("barra invertida") << "PG" << str << 0 << "C:\\"
                                         << "AND UPPER(K) " + p << "C:\\%";
        QTest::newRow("comentario") << "Ora" << str << 1 << ";--"
                                    << "AND UPPER(K) " + p << "%;--%";
        // SQL Server reads "[" as a character class; the other servers refuse an escape it needs not.
        QTest::newRow("colchete MSSQL") << "MSSQL" << str << 1 << "[LIST"
                                        << "AND UPPER(K) " + p << "%![LIST%";
        QTest::newRow("colchete FB") << "FB" << str << 1 << "[LIST"
                                     << "AND UPPER(K) " + p << "%[LIST%";
        QTest::newRow("colchete PG") << "PG" << str << 0 << "A[B]"
                                     << "AND UPPER(K) " + p << "A[B]%";
        QTest::newRow("colchete Ora") << "Ora" << str << 0 << "A[B]"
                                      << "AND UPPER(K) " + p << "A[B]%";
    }
    // Checks both halves for each row: the condition text, which never holds the typed value, and
    // the pattern that is bound to :PADRAO.
    void condicao()
    {
        QFETCH(QString, driver);
        QFETCH(int, tipo);
        QFETCH(int, modo);
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QFETCH(QString, padrao);
        QCOMPARE(kvbusca::CondicaoBusca(driver, QStringLiteral("K"), TFieldType(tipo), texto, modo),
                 esperado);
        QCOMPARE(kvbusca::PadraoBusca(driver, texto, modo), padrao);
    }

    // Oracle and SQL Server cannot run here: the statement the window builds goes through their
    // translation and comes out the same whatever was typed (the value is bound, not in the text),
    // with the typed text whole in the bound pattern.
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
        // A three-line UNION statement, so the translation also covers the condition placed in
        // each part.
        const QStringList sql = {QStringLiteral("SELECT NOME, CODIGO FROM CLIENTE WHERE CODIGO > 0"),
                                 QStringLiteral("UNION"), QStringLiteral("SELECT NOME, CODIGO FROM CLIENTE")};
        // Builds the containing condition for the text, assembles it with no filter and no order,
        // joins the lines with CR LF and runs the result through the driver's translator.
        const auto traduzido = [&](const QString &texto) {
            const QString cond = kvbusca::CondicaoBusca(driver, QStringLiteral("NOME"), TFieldType::ftString,
                                                        texto, kvbusca::mbContendo);
            return TKVTradutor(driver).Traduzido(
                kvbusca::MontaBusca(sql, {}, cond, {}).join(QStringLiteral("\r\n")));
        };
        // The statement built for a harmless "X" is the reference that every value must reproduce.
        const QString sem = traduzido(QStringLiteral("X"));
        QVERIFY(sem.contains(QStringLiteral("LIKE :PADRAO ESCAPE '!'")));
        // The same text for any value shows that the value never reaches the statement.
        QCOMPARE(traduzido(valor.toUpper()), sem);
        // The expected pattern escapes "_" on every server and "[" only on SQL Server, then wraps
        // the text in "%" for the containing mode.
        QString esperado = valor.toUpper();
        esperado.replace(QLatin1Char('_'), QStringLiteral("!_"));
        if (driver == QLatin1String("MSSQL")) esperado.replace(QLatin1Char('['), QStringLiteral("!["));
        QCOMPARE(kvbusca::PadraoBusca(driver, valor.toUpper(), kvbusca::mbContendo),
                 QLatin1Char('%') + esperado + QLatin1Char('%'));
    }

    // The same values written into a table and searched in the window with real keys, on the real
    // servers: each is found, read back as written, and the SQL log shows the search with its value.
    void gatilhos_data() { kvtest::LinhasGatilhosPorServidor(); }
    void gatilhos()
    {
        QFETCH(QString, driver);
        QFETCH(QString, valor);
        // PostgreSQL rows go through KV_EXIGE_POSTGRES before anything touches the server.
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base &b = BaseGatilhos(driver);
        QVERIFY(b.db);
        // Checks the round trip first: row 100 + index holds NOME exactly as the value was
        // written.
        QCOMPARE(b.banco
                     ->Valor(QStringLiteral("SELECT NOME FROM CLIENTE WHERE CODIGO = %1")
                                 .arg(100 + Gatilhos.indexOf(valor)))
                     .toString(),
                 valor);

        // Logging is on, so the statement the window ran can be read back after each search.
        b.db->SetGravaLog(true);
        for (int modo : {kvbusca::mbIniciando, kvbusca::mbContendo}) {
            // The log file is removed per mode, so the last line read belongs to this mode's
            // search.
            QFile::remove(kvtest::ArquivoLog());
            TPesquisa p;
            p.SetBaseDados(b.db.get());
            p.SetBuscaSQL({QStringLiteral("SELECT NOME, CODIGO, CIDADE FROM CLIENTE")});
            p.SetBuscaTipo(modo);
            TfrmCpoBusca *j = Abre(p);
            QVERIFY(j);
            for (const QString &chave : {QStringLiteral("NOME"), QStringLiteral("CIDADE")}) {
                const bool nome = chave == QLatin1String("NOME");
                // "Por" the column, with the keyboard.
                j->CbCaption->setFocus();
                // Home picks the first caption (NOME) and End the last (CIDADE). This follows the
                // order NOME, CODIGO, CIDADE of the statement.
                QTest::keyClick(j->CbCaption, nome ? Qt::Key_Home : Qt::Key_End);
                QCOMPARE(j->vChave.toUpper(), chave);
                // Cleared so the value is not appended to the text typed for the previous column.
                j->EdtBusca->clear();
                Digita(j, valor);
                // Called directly instead of waiting the timer's 1000 ms.
                j->Timer1Timer();
                QVERIFY2(FMensagens.isEmpty(),
                         FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
                // Expected rows are every Clientes value of the column plus every Gatilhos value
                // (lower case for CIDADE), filtered in the same mode on upper case. With t = "A"
                // in mbIniciando, ANA SILVA, A_B and AXB stay from Clientes.
                QStringList esperado;
                for (const QString &c : Clientes)
                    esperado << c.section(QLatin1Char('|'), nome ? 1 : 2, nome ? 1 : 2);
                for (const QString &g : Gatilhos)
                    esperado << (nome ? g : g.toLower());
                const QString t = valor.toUpper();
                esperado.erase(std::remove_if(esperado.begin(), esperado.end(),
                                              [&](const QString &v) {
                                                  return modo == kvbusca::mbContendo
                                                             ? !v.toUpper().contains(t)
                                                             : !v.toUpper().startsWith(t);
                                              }),
                               esperado.end());
                // Both sides are sorted, so only the set of rows is checked here and not the
                // server's order.
                QCOMPARE(Ordenada(Coluna(j->Resultado(), chave)), Ordenada(esperado));
            }
            // Read back as written, through the window's own result.
            QVERIFY(j->Resultado()->Locate(QStringLiteral("CODIGO"), 100 + Gatilhos.indexOf(valor)));
            QCOMPARE(j->RetornoPesquisa(QStringLiteral("NOME")).toString(), valor);
            QCOMPARE(j->RetornoPesquisa(QStringLiteral("CIDADE")).toString(), valor.toLower());
            // The log shows the search with the pattern where the parameter stands ("|" is
            // written "ß" there).
            const QString padrao = kvbusca::PadraoBusca(driver, valor.toUpper(), modo)
                                       .replace(QLatin1Char('\''), QStringLiteral("''"))
                                       .replace(QLatin1Char('|'), QChar(0x00DF));
            const QStringList log = kvtest::LinhasLog();
            QVERIFY(!log.isEmpty());
            // Only a Firebird prefix search uses STARTING WITH, which takes no ESCAPE clause;
            // every other case uses LIKE with ESCAPE '!'.
            const QString trecho = driver == QLatin1String("FB") && modo == kvbusca::mbIniciando
                                       ? QStringLiteral("STARTING WITH '") + padrao + QLatin1Char('\'')
                                       : QStringLiteral("LIKE '") + padrao + QStringLiteral("' ESCAPE '!'");
            QVERIFY2(kvtest::TextoLog(log.last()).contains(trecho), qPrintable(log.last()));
            j->close();
        }
        b.db->SetGravaLog(false);
        // The row count is still 9 + the number of Gatilhos values, so no typed value ran as a
        // statement.
        QCOMPARE(b.banco->Valor(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")).toInt(),
                 Clientes.size() + Gatilhos.size());
    }

    void montaBusca_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("filtro");
        QTest::addColumn<QString>("ordem");
        QTest::addColumn<QStringList>("esperado");
        // c stands in each row for the condition MontaBusca receives.
        const QString c = QStringLiteral("AND UPPER(K) LIKE 'A%'");
        // Without a WHERE, "WHERE 1 = 1" is added so the condition's leading AND has something to
        // join. The order is appended with a leading space.
        QTest::newRow("sem WHERE, sem filtro")
            << QStringList{"SELECT * FROM T"} << QStringList{} << "K"
            << QStringList{"SELECT * FROM T", "WHERE 1 = 1", c, " ORDER BY K"};
        // The filter's first line takes the WHERE, and the condition follows the filter.
        QTest::newRow("sem WHERE, com filtro")
            << QStringList{"SELECT * FROM T"} << QStringList{"X = 1", "AND Y = 2"} << ""
            << QStringList{"SELECT * FROM T", "WHERE X = 1", "AND Y = 2", c};
        // When the statement has its own WHERE, the filter is dropped and only the condition is
        // added.
        QTest::newRow("com WHERE: filtro ignorado")
            << QStringList{"SELECT * FROM T", "WHERE Z = 3"} << QStringList{"X = 1"} << "K"
            << QStringList{"SELECT * FROM T", "WHERE Z = 3", c, " ORDER BY K"};
        // Each UNION part gets its own WHERE or condition, and no ORDER BY is added even though K
        // is given. The split keeps the spaces around the parts.
        QTest::newRow("UNION: cada parte, sem ORDER BY")
            << QStringList{"SELECT A FROM T1 UNION SELECT A FROM T2 WHERE B = 1"} << QStringList{} << "K"
            << QStringList{
                   "SELECT A FROM T1 ", "WHERE 1 = 1", c, "UNION", " SELECT A FROM T2 WHERE B = 1", c};
        // The empty part between two UNION ALL is dropped, leaving one separator; each real part
        // takes the filter.
        QTest::newRow("UNION ALL, parte vazia")
            << QStringList{"SELECT A FROM T1 UNION ALL UNION ALL SELECT A FROM T2"} << QStringList{"X = 1"}
            << "K" << QStringList{"SELECT A FROM T1 ", "WHERE X = 1", c, "UNION ALL",
                                  " SELECT A FROM T2", "WHERE X = 1", c};
    }
    void montaBusca()
    {
        QFETCH(QStringList, sql);
        QFETCH(QStringList, filtro);
        QFETCH(QString, ordem);
        QFETCH(QStringList, esperado);
        QCOMPARE(kvbusca::MontaBusca(sql, filtro, QStringLiteral("AND UPPER(K) LIKE 'A%'"), ordem), esperado);
    }

    // ---- typed texts on the real servers
    void textoDigitado_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("nomes");
        // Each server gets texts with quote, wildcard, comment and backslash characters, typed in
        // lower case, together with the names each one must find.
        for (const char *d : {"FB", "PG"}) {
            const QString s = QString::fromLatin1(d);
            QTest::newRow(qPrintable(s + " aspas")) << s << 0 << "o'b" << QStringList{"O'BRIEN"};
            QTest::newRow(qPrintable(s + " porcento")) << s << 1 << "%" << QStringList{"50% OFF"};
            QTest::newRow(qPrintable(s + " sublinhado")) << s << 0 << "A_" << QStringList{"A_B"};
            QTest::newRow(qPrintable(s + " comentario")) << s << 1 << ";--" << QStringList{";--DROP"};
            QTest::newRow(qPrintable(s + " barra")) << s << 1 << "\\T" << QStringList{"C:\\TEMP"};
            QTest::newRow(qPrintable(s + " contendo")) << s << 1 << "sil" << QStringList{"ANA SILVA"};
            QTest::newRow(qPrintable(s + " iniciando")) << s << 0 << "b" << QStringList{"BRUNO"};
        }
    }
    void textoDigitado()
    {
        QFETCH(QString, driver);
        QFETCH(int, modo);
        QFETCH(QString, texto);
        QFETCH(QStringList, nomes);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base &b = BaseClientes(driver);
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL(
            {QStringLiteral("SELECT NOME, CODIGO, CIDADE, NASCIMENTO"), QStringLiteral("FROM CLIENTE")});
        p.SetBuscaTipo(modo);
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        // Before typing, all nine clients are listed.
        QCOMPARE(j->Resultado()->RecordCount(), Clientes.size());
        Digita(j, texto);
        // The edit shows the typed text in upper case.
        QCOMPARE(j->EdtBusca->text(), texto.toUpper());
        j->Timer1Timer();
        QVERIFY2(FMensagens.isEmpty(), FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
        // "%" in containing mode finds only "50% OFF", and "A_" as a prefix finds A_B but not AXB,
        // because the characters are matched literally.
        QCOMPARE(Ordenada(Coluna(j->Resultado(), QStringLiteral("NOME"))), nomes);
        // The table is whole: nothing typed ran as SQL.
        QCOMPARE(b.banco->Valor(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")).toInt(), Clientes.size());
        j->close();
    }

    // With an index on the order column (as an ERP keeps on NOME), each mode lists the rows the
    // server's own ORDER BY gives, in that order: a Firebird "Contendo" orders by an expression
    // of the column, which must keep its order.
    void ordemComIndice_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("texto");
        for (const char *d : {"FB", "PG"}) {
            const QString s = QString::fromLatin1(d);
            QTest::newRow(qPrintable(s + " contendo")) << s << int(kvbusca::mbContendo) << "A";
            QTest::newRow(qPrintable(s + " iniciando")) << s << int(kvbusca::mbIniciando) << "A";
        }
    }
    void ordemComIndice()
    {
        QFETCH(QString, driver);
        QFETCH(int, modo);
        QFETCH(QString, texto);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        // A fresh base, because this test adds rows and an index.
        Base b = NovaBase(driver);
        // ZACARIAS, ABEL and MARIA add names with "A" at the start, in the middle and at the end,
        // so order and filtering are both visible.
        b.banco->Executa({QStringLiteral("INSERT INTO CLIENTE (CODIGO, NOME) VALUES (30, 'ZACARIAS')"),
                          QStringLiteral("INSERT INTO CLIENTE (CODIGO, NOME) VALUES (31, 'ABEL')"),
                          QStringLiteral("INSERT INTO CLIENTE (CODIGO, NOME) VALUES (32, 'MARIA')"),
                          QStringLiteral("CREATE INDEX IX_CLIENTE_NOME ON CLIENTE (NOME)")});
        // The reference pattern mirrors the mode for the typed "A": "%A%" for containing, "A%" for
        // a prefix.
        const QString padrao = modo == kvbusca::mbContendo ? QStringLiteral("%A%") : QStringLiteral("A%");
        QStringList esperados;
        QSqlQuery q(b.db->Banco());
        // The server's own ORDER BY NOME, run directly, gives the order the window must reproduce.
        QVERIFY(q.exec(QStringLiteral("SELECT NOME FROM CLIENTE WHERE NOME LIKE '%1' ORDER BY NOME").arg(padrao)));
        while (q.next())
            esperados << q.value(0).toString();
        QVERIFY(esperados.size() >= 3);
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL({QStringLiteral("SELECT NOME, CODIGO FROM CLIENTE")});
        p.SetBuscaTipo(modo);
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        Digita(j, texto);
        j->Timer1Timer();
        QVERIFY2(FMensagens.isEmpty(), FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
        // Compared without sorting, because here the order is what is checked.
        QCOMPARE(Coluna(j->Resultado(), QStringLiteral("NOME")), esperados);
        j->close();
    }

    // Number and date keys chosen in "Por": PostgreSQL casts, Firebird compares the text.
    void chaveNumeroEData_data() { kvtest::LinhasServidores(); }
    void chaveNumeroEData()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        // A fresh base per server.
        Base b = NovaBase(driver);
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL({QStringLiteral("SELECT NOME, CODIGO, CIDADE, NASCIMENTO FROM CLIENTE")});
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        // PostgreSQL names the columns in lower case.
        QCOMPARE(Maiusculas(j->Campos()), (QStringList{"NOME", "CODIGO", "CIDADE", "NASCIMENTO"}));
        // "Por" CODIGO with the keyboard: the key follows the caption.
        j->CbCaption->setFocus();
        // Down moves from NOME to CODIGO.
        QTest::keyClick(j->CbCaption, Qt::Key_Down);
        QCOMPARE(j->vChave.toUpper(), QStringLiteral("CODIGO"));
        // The chosen key column is moved to the first place in the grid.
        QCOMPARE(j->DBGrid1->Column(0)->FieldName().toUpper(),
                 QStringLiteral("CODIGO")); // key swapped to the front
        Digita(j, QStringLiteral("1"));
        j->Timer1Timer();
        QVERIFY2(FMensagens.isEmpty(), FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
        // The prefix "1" on CODIGO finds codes 1 and 12 but not 21; they are sorted as text.
        QCOMPARE(Ordenada(Coluna(j->Resultado(), QStringLiteral("CODIGO"))), (QStringList{"1", "12"}));
        // Date keys are checked only on PostgreSQL.
        if (driver == QLatin1String("PG")) {
            // Two more Downs pass CIDADE and reach NASCIMENTO.
            QTest::keyClick(j->CbCaption, Qt::Key_Down);
            QTest::keyClick(j->CbCaption, Qt::Key_Down);
            QCOMPARE(j->vChave.toUpper(), QStringLiteral("NASCIMENTO"));
            j->EdtBusca->clear();
            // "12/05" as a prefix of the DD/MM/YYYY text matches only 1990-05-12, which is ANA
            // SILVA.
            Digita(j, QStringLiteral("12/05"));
            j->Timer1Timer();
            QVERIFY2(FMensagens.isEmpty(), FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
            QCOMPARE(Coluna(j->Resultado(), QStringLiteral("NOME")), QStringList{"ANA SILVA"});
        }
        j->close();
    }

    // UNION statements run on both servers with the condition in every part.
    void uniao_data() { kvtest::LinhasServidores(); }
    void uniao()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base b = NovaBase(driver);
        // The same statement is run with each separator.
        for (const QString &sep : {QStringLiteral("UNION"), QStringLiteral("UNION ALL")}) {
            TPesquisa p;
            p.SetBaseDados(b.db.get());
            p.SetBuscaSQL({QStringLiteral("SELECT NOME, CIDADE FROM CLIENTE WHERE CODIGO < 3"), sep,
                           QStringLiteral("SELECT NOME, CIDADE FROM CLIENTE"), sep,
                           QStringLiteral("SELECT NOME, CIDADE FROM CLIENTE WHERE CODIGO = 12")});
            // The filter reaches only the part that has no WHERE of its own.
            p.SetFiltro({QStringLiteral("CIDADE = 'GASPAR'")});
            TfrmCpoBusca *j = Abre(p);
            QVERIFY(j);
            QVERIFY2(FMensagens.isEmpty(), FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
            // Part 2 takes the filter (no WHERE of its own): 2 + 2 + 1 rows.
            QCOMPARE(j->Resultado()->RecordCount(), 5);
            Digita(j, QStringLiteral("b"));
            j->Timer1Timer();
            // Only BRUNO, so the default mode is a prefix search: O'BRIEN holds a B but does not
            // start with one.
            QCOMPARE(Coluna(j->Resultado(), QStringLiteral("NOME")), QStringList{"BRUNO"});
            // No ORDER BY is added to a UNION statement.
            QVERIFY(!j->QryBusca->SQLOriginal().contains(QLatin1String("ORDER BY")));
            j->close();
        }
    }

    // The timer searches only when the trimmed text changed; the magnifier always.
    void timerSoComTextoNovo()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL({QStringLiteral("SELECT NOME, CODIGO FROM CLIENTE")});
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        // The timer is already running when the window opens.
        QCOMPARE(j->Timer1->interval(), 1000);
        QVERIFY(j->Timer1->isActive());
        int aberturas = 0;
        // Counts each opening of the query. The opening done by Abre happened before this hook was
        // set, so it is not counted.
        j->QryBusca->AfterOpen = [&](TDataSet *) { ++aberturas; };
        // With nothing typed, the timer does not search.
        j->Timer1Timer();
        QCOMPARE(aberturas, 0);
        Digita(j, QStringLiteral("an"));
        j->Timer1Timer();
        QCOMPARE(aberturas, 1);
        // The same text again does not search.
        j->Timer1Timer();
        QTest::keyClick(j->EdtBusca, Qt::Key_Space); // only a blank more: the trimmed text is the same
        j->Timer1Timer();
        QCOMPARE(aberturas, 1);
        // The magnifier searches even when the text is unchanged.
        QTest::mouseClick(j->imgConsulta, Qt::LeftButton);
        QCOMPARE(aberturas, 2);
        // The real timer runs the search by itself after a change.
        QTest::keyClick(j->EdtBusca, Qt::Key_A);
        // Waits up to 3 s for the real 1000 ms timer to run the search on its own.
        QTRY_COMPARE_WITH_TIMEOUT(aberturas, 3, 3000);
        j->close();
    }

    // Title click orders by the column; a failing statement shows the error box and the window stays.
    void tituloEErro()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL({QStringLiteral("SELECT NOME, CODIGO FROM CLIENTE")});
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        QHeaderView *h = j->DBGrid1->horizontalHeader();
        const int col = 1; // CODIGO
        // Clicks 5 pixels into the CODIGO section of the header.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 5, 5));
        // Waited for, since the new order may be applied through queued events.
        QTRY_VERIFY(j->QryBusca->SQLOriginal().contains(QLatin1String("ORDER BY CODIGO")));
        // Ascending order, so code 1 comes first.
        QCOMPARE(Coluna(j->Resultado(), QStringLiteral("CODIGO")).first(), QStringLiteral("1"));

        // A QPointer, so a deleted window shows up as null instead of a dangling pointer.
        QPointer<TfrmCpoBusca> j2;
        TPesquisa ruim;
        ruim.SetBaseDados(b.db.get());
        ruim.SetBuscaSQL({QStringLiteral("SELECT NOME FROM NAO_EXISTE")});
        j2 = Abre(ruim);
        QVERIFY(j2);
        // Opening on a missing table gives exactly one box and no more.
        QCOMPARE(FMensagens.size(), 1);
        QCOMPARE(FMensagens[0].titulo, QStringLiteral("Pesquisa Padrão"));
        const QString inicio = QStringLiteral("A Consulta não pode ser executada.\r\r");
        QVERIFY(FMensagens[0].texto.startsWith(inicio));
        // The server's own text, twice: the box must say what failed, not only that something did.
        const QString erro = FMensagens[0].texto.mid(inicio.size());
        // The server text is expected twice, joined by "\n". That makes the length 2n + 1, so
        // (size - 1) / 2 = n; a 21-character error gives a 10-character server text.
        const QString doServidor = erro.left((erro.size() - 1) / 2);
        QCOMPARE(erro, doServidor + QLatin1Char('\n') + doServidor);
        QVERIFY2(doServidor.contains(QLatin1String("NAO_EXISTE"), Qt::CaseInsensitive), qPrintable(erro));
        // The window stays visible after the failure.
        QVERIFY(j2->isVisible());
        j->close();
        j2->close();
    }

    // ---- stored definitions
    void definicaoGuardada_data() { kvtest::LinhasServidores(); }
    void definicaoGuardada()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base b = NovaBase(driver);
        // TABTRAN_001 has two rows, and TABTRAN has one that must not be listed. PESQUISA holds
        // two definitions, and JOAO is granted level 01, whose NOME_FORM is TFRMCADTRANSP. The
        // caption joins "Código" and "Razão Social" with CR LF; PostgreSQL builds those characters
        // with CHR instead of ASCII_CHAR.
        b.banco->Executa({
            QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME) VALUES ('040', 'JADLOG LOGISTICA')"),
            QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME) VALUES ('001', 'RODONAVES')"),
            QStringLiteral("INSERT INTO TABTRAN (CODIGO, NOME) VALUES ('777', 'SEM EMPRESA')"),
            QStringLiteral("CREATE TABLE CLIENTE_002 (CODIGO INTEGER, NOME VARCHAR(60))"),
            QStringLiteral("INSERT INTO CLIENTE_002 VALUES (9, 'DA EMPRESA 2')"),
            QStringLiteral(
                "INSERT INTO PESQUISA (PESQ_TAB, PESQ_SQL, PESQ_DESC, PESQ_FORM, PESQ_BPL, PESQ_CAPT) "
                "VALUES ('TABTRAN', 'SELECT T.CODIGO, T.NOME FROM { TABTRAN } T', 'Transportadoras', "
                "'TFrmCadTransp', '', 'Código' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Razão Social')")
                .replace(QStringLiteral("ASCII_CHAR"), driver == QLatin1String("PG")
                                                           ? QStringLiteral("CHR")
                                                           : QStringLiteral("ASCII_CHAR")),
            QStringLiteral("INSERT INTO PESQUISA (PESQ_TAB, PESQ_SQL, PESQ_DESC, PESQ_CAPT) "
                           "VALUES ('CLIENTE', 'SELECT * FROM {CLIENTE}', 'Clientes', 'Código')"),
            QStringLiteral("INSERT INTO ACESSO_USUARIOS (CODIGO, NOME, TIPO) VALUES (1, 'JOAO', 'A')"),
            QStringLiteral("INSERT INTO ACESSO_MENU (NIVEL, DESCRICAO, NOME_FORM) VALUES ('01', 'Transp', "
                           "'TFRMCADTRANSP')"),
            QStringLiteral("INSERT INTO ACESSO (USUARIO, LOCAL, ALTERA) VALUES (1, '01', 'Sim')"),
        });
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        // Picks the stored definition whose PESQ_TAB is TABTRAN.
        p.SetBuscaTabela(QStringLiteral("TABTRAN"));
        TfrmCpoBusca *j = Abre(p);
        QVERIFY(j);
        QVERIFY2(FMensagens.isEmpty(), FMensagens.isEmpty() ? "" : qPrintable(FMensagens.first().texto));
        // The title comes from PESQ_DESC.
        QCOMPARE(j->windowTitle(), QStringLiteral("Transportadoras"));
        // "{ TABTRAN }", blanks included, becomes TABTRAN_001.
        QCOMPARE(j->FSQL.join(QString()), QStringLiteral("SELECT T.CODIGO, T.NOME FROM TABTRAN_001 T"));
        // The stored caption is split at CR LF into one title per column.
        QCOMPARE(j->Titulos(), (QStringList{"Código", "Razão Social"}));
        QCOMPARE(j->DBGrid1->Column(1)->TitleCaption(), QStringLiteral("Razão Social"));
        QCOMPARE(Ordenada(Coluna(j->Resultado(), QStringLiteral("NOME"))),
                 (QStringList{"JADLOG LOGISTICA", "RODONAVES"}));
        // PESQ_FORM 'TFrmCadTransp' matches the upper-case NOME_FORM, and JOAO has ALTERA 'Sim'
        // there.
        QVERIFY(j->ImgCadastra->isVisible()); // JOAO may change TFrmCadTransp
        j->close();

        // Another user: no "Incluir novo".
        TKVDBGrid::UsuarioERP = [] { return QStringLiteral("MARIA'); --"); };
        j = Abre(p);
        QVERIFY(j);
        QVERIFY(!j->ImgCadastra->isVisible());
        j->close();

        // {CLIENTE} is not in ARQLOCAL: the name takes the company suffix of the company table.
        TKVClientDataSet empresa;
        // A one-row company table whose EMP_PAT carries a trailing blank.
        empresa.FieldDefs.Add(QStringLiteral("EMP_PAT"), TFieldType::ftString, 10);
        empresa.CreateDataSet();
        empresa.Append();
        empresa.FieldByName(QStringLiteral("EMP_PAT"))->SetAsString(QStringLiteral("_002 "));
        empresa.Post();
        TPesquisa pc;
        pc.SetBaseDados(b.db.get());
        pc.SetBuscaTabela(QStringLiteral("CLIENTE"));
        pc.SetTabelaEmpresa(&empresa);
        // Emptied, so the stored definition for CLIENTE is used.
        pc.SetBuscaSQL({});
        j = Abre(pc);
        QVERIFY(j);
        // The suffix is taken with the trailing blank removed.
        QCOMPARE(j->VEmpresa, QStringLiteral("_002"));
        // {CLIENTE} takes the company suffix and becomes CLIENTE_002.
        QCOMPARE(j->FSQL.join(QString()), QStringLiteral("SELECT * FROM CLIENTE_002"));
        // A caption list shorter than the columns: reported as a failed search.
        QCOMPARE(FMensagens.size(), 1);
        QVERIFY(FMensagens[0].texto.startsWith(QStringLiteral("A Consulta não pode ser executada.")));
        j->close();

        // With TABTRAN_001 listed the suffix comes from ARQLOCAL.
        pc.SetBuscaTabela(QStringLiteral("TABTRAN"));
        j = Abre(pc);
        QVERIFY(j);
        // TABTRAN takes _001 even though the company table says _002.
        QCOMPARE(j->VEmpresa, QStringLiteral("_001"));
        j->close();
    }

    void trocaTabelas()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        // The suffix passed is _009, yet NOTA and ENTIDADE both come out with _001.
        QCOMPARE(kvbusca::TrocaTabelas(b.db.get(),
                                       QStringLiteral("SELECT * FROM {NOTA} N JOIN {ENTIDADE} E ON 1=1"),
                                       QStringLiteral("_009")),
                 QStringLiteral("SELECT * FROM NOTA_001 N JOIN ENTIDADE_001 E ON 1=1"));
        // O'X takes the passed suffix with its blanks removed, and the empty "{}" vanishes,
        // leaving the blank that stood before it.
        QCOMPARE(kvbusca::TrocaTabelas(b.db.get(), QStringLiteral("SELECT * FROM {O'X} {}"),
                                       QStringLiteral(" _009 ")),
                 QStringLiteral("SELECT * FROM O'X_009 "));
        // A "}" before the "{" does not stop the replacement (nor loop for ever).
        QCOMPARE(kvbusca::TrocaTabelas(b.db.get(), QStringLiteral("} {NOTA}"), QString()),
                 QStringLiteral("} NOTA_001"));
    }

    // ---- "Incluir novo": the registration window by class name
    void incluirNovo()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        // Three definitions: CLIENTE with a registered class, OUTRO with a class nobody
        // registered, and MODULO with a PESQ_BPL module. JOAO is granted both menu levels.
        b.banco->Executa({
            QStringLiteral(
                "INSERT INTO PESQUISA (PESQ_TAB, PESQ_SQL, PESQ_DESC, PESQ_FORM, PESQ_BPL, PESQ_CAPT) "
                "VALUES ('CLIENTE', 'SELECT NOME FROM CLIENTE', 'Clientes', 'TFrmCadCliente', '', 'Nome')"),
            QStringLiteral(
                "INSERT INTO PESQUISA (PESQ_TAB, PESQ_SQL, PESQ_DESC, PESQ_FORM, PESQ_BPL, PESQ_CAPT) "
                "VALUES ('OUTRO', 'SELECT NOME FROM CLIENTE', 'Outro', 'TFrmNaoExiste', '', 'Nome')"),
            QStringLiteral(
                "INSERT INTO PESQUISA (PESQ_TAB, PESQ_SQL, PESQ_DESC, PESQ_FORM, PESQ_BPL, PESQ_CAPT) "
                "VALUES ('MODULO', 'SELECT NOME FROM CLIENTE', 'Mod', 'TFrmCadCliente', 'cadastros.bpl', "
                "'Nome')"),
            QStringLiteral("INSERT INTO ACESSO_USUARIOS (CODIGO, NOME, TIPO) VALUES (1, 'JOAO', 'A')"),
            QStringLiteral("INSERT INTO ACESSO_MENU (NIVEL, NOME_FORM) VALUES ('01', 'TFRMCADCLIENTE')"),
            QStringLiteral("INSERT INTO ACESSO_MENU (NIVEL, NOME_FORM) VALUES ('02', 'TFRMNAOEXISTE')"),
            QStringLiteral("INSERT INTO ACESSO (USUARIO, LOCAL, ALTERA) VALUES (1, '01', 'Sim')"),
            QStringLiteral("INSERT INTO ACESSO (USUARIO, LOCAL, ALTERA) VALUES (1, '02', 'Sim')"),
        });
        QPointer<QWidget> criada;
        // The registration is global, so it is removed at the end of the test. The factory builds
        // a widget with Gravar (Tag 1) and Excluir (Tag 3).
        kvtelas::RegistraClasse(QStringLiteral("TFrmCadCliente"), [&](QWidget *pai) {
            auto *w = new QWidget(pai);
            w->setObjectName(QStringLiteral("FrmCadCliente"));
            auto *gravar = new QPushButton(QStringLiteral("Gravar"), w);
            gravar->setObjectName(QStringLiteral("btnGravar"));
            gravar->setProperty("Tag", 1);
            auto *excluir = new QPushButton(QStringLiteral("Excluir"), w);
            excluir->setObjectName(QStringLiteral("btnExcluir"));
            excluir->setProperty("Tag", 3);
            criada = w;
            return w;
        });

        // Unknown class: a clear message, the search stays open.
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaTabela(QStringLiteral("OUTRO"));
        QPointer<TfrmCpoBusca> j = Abre(p);
        // The button shows because level 02 grants TFRMNAOEXISTE.
        QVERIFY(j && j->ImgCadastra->isVisible());
        QTest::mouseClick(j->ImgCadastra, Qt::LeftButton);
        QCOMPARE(FMensagens.size(), 1);
        QCOMPARE(FMensagens[0].titulo, QStringLiteral("Erro"));
        QCOMPARE(FMensagens[0].texto, QStringLiteral("Não foi possível encontrar a classe da Tela!"));
        QVERIFY(j->isVisible());
        j->close();

        // A module nobody registered: its failure is shown, the search stays open.
        FMensagens.clear();
        p.SetBuscaTabela(QStringLiteral("MODULO"));
        j = Abre(p);
        QVERIFY(j);
        QTest::mouseClick(j->ImgCadastra, Qt::LeftButton);
        QCOMPARE(FMensagens.size(), 1);
        // The box names the module that failed.
        QVERIFY(FMensagens[0].texto.contains(QStringLiteral("cadastros.bpl")));
        // The factory did not run for MODULO, even though its class TFrmCadCliente is registered.
        QVERIFY(j->isVisible() && !criada);
        j->close();

        // Registered class: opened on top where the search was, restyled; the search closes.
        FMensagens.clear();
        p.SetBuscaTabela(QStringLiteral("CLIENTE"));
        j = Abre(p);
        QVERIFY(j);
        // Saved to compare the size of the window that opens in place of the search.
        const QRect onde = j->geometry();
        QTest::mouseClick(j->ImgCadastra, Qt::LeftButton);
        QVERIFY(FMensagens.isEmpty());
        QVERIFY(criada);
        QVERIFY(criada->isVisible() && criada->isWindow());
        QVERIFY(criada->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(criada->geometry().size(), onde.size());
        auto *gravar = criada->findChild<QPushButton *>(QStringLiteral("btnGravar"));
        auto *excluir = criada->findChild<QPushButton *>(QStringLiteral("btnExcluir"));
        // After opening, Gravar is enabled and Excluir disabled.
        QVERIFY(gravar->isEnabled() && !excluir->isEnabled());
        QCOMPARE(gravar->font().family(), QStringLiteral("Tahoma"));
        // Waits for the search window to be deleted, since that may happen after this point.
        QTRY_VERIFY(!j);
        // Deleted here and the class unregistered, so no later test finds either.
        delete criada.data();
        kvtelas::RemoveClasse(QStringLiteral("TFrmCadCliente"));
    }

    // ---- multiple selection
    void multiSelecao_data() { kvtest::LinhasServidores(); }
    void multiSelecao()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        Base b = NovaBase(driver);
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL({QStringLiteral("SELECT CODIGO, NOME, CIDADE FROM CLIENTE")});
        // NOME is the key returned on confirm.
        p.SetBuscaCampo(QStringLiteral("NOME"));
        p.SetMultiSelecao(true);
        QString lista, cidade, desconhecida;
        int fechou = 0;
        // Records what a listener would read when the search closes: the checked names, their
        // cities, and an unknown field.
        p.OnFechaPesquisa = [&](QObject *sender) {
            ++fechou;
            auto *pq = qobject_cast<TPesquisa *>(sender);
            lista = pq->RetornoPesquisa(QStringLiteral("NOME")).toString();
            cidade = pq->ListaSelecao(QStringLiteral("CIDADE"));
            desconhecida = pq->RetornoPesquisa(QStringLiteral("NAOEXISTE")).toString();
        };
        QPointer<TfrmCpoBusca> j = Abre(p);
        QVERIFY(j);
        TKVDBGrid *g = j->DBGrid1;
        // Multiple selection adds a checkbox column named Sel in the first place.
        QCOMPARE(g->Column(0)->FieldName(), QStringLiteral("Sel"));
        QVERIFY(g->Column(0)->CheckBox());
        QCOMPARE(g->Column(1)->FieldName().toUpper(),
                 QStringLiteral("NOME")); // key swapped to the second place
        // In this mode the result is the in-memory TbBusca, not the query.
        QCOMPARE(j->Resultado(), static_cast<TDataSet *>(j->TbBusca));
        QCOMPARE(j->TbBusca->RecordCount(), Clientes.size());
        // Clicks the centre of the checkbox cell of the given row.
        const auto clica = [&](int linha) {
            const QRect r = g->visualRect(g->model()->index(linha, 0));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        };
        // LinhaDe finds the row, because the servers order these names differently.
        clica(LinhaDe(j->TbBusca, QStringLiteral("NOME"), QStringLiteral("ANA SILVA")));
        clica(LinhaDe(j->TbBusca, QStringLiteral("NOME"), QStringLiteral("O'BRIEN")));
        // Filtering keeps the checks; "O" narrows to O'BRIEN.
        Digita(j, QStringLiteral("o'"));
        j->Timer1Timer();
        // ANA SILVA is hidden by the filter but stays checked.
        QCOMPARE(Coluna(j->TbBusca, QStringLiteral("NOME")), QStringList{"O'BRIEN"});
        QTest::mouseClick(j->BitBtn2, Qt::LeftButton);
        QCOMPARE(fechou, 1);
        // The checked names are joined by "','" with inner quotes doubled, in the order of their
        // rows.
        QCOMPARE(lista, QStringLiteral("ANA SILVA','O''BRIEN"));
        // The cities of the same checked rows, in the same order.
        QCOMPARE(cidade, QStringLiteral("BLUMENAU','ITAJAI"));
        QCOMPARE(desconhecida, QString());
        QCOMPARE(FMensagens.size(), 1);
        // The unknown field gives an empty value and exactly one box.
        QCOMPARE(FMensagens[0].texto, QStringLiteral("Chave não encontrada na pesquisa!"));
        // Confirming deletes the window.
        QTRY_VERIFY(!j);

        // Numeric key: a text that is no number shows no rows; a number finds its row. A double
        // click checks the row and confirms at once.
        j = Abre(p);
        QVERIFY(j);
        j->CbCaption->setFocus();
        // Up moves from NOME to CODIGO, the first column of the statement.
        QTest::keyClick(j->CbCaption, Qt::Key_Up);
        QCOMPARE(j->vChave.toUpper(), QStringLiteral("CODIGO"));
        QCOMPARE(j->DBGrid1->Column(1)->FieldName().toUpper(), QStringLiteral("CODIGO"));
        Digita(j, QStringLiteral("X"));
        j->Timer1Timer();
        // Non-numeric text on a numeric key gives no rows.
        QCOMPARE(j->TbBusca->RecordCount(), 0);
        j->EdtBusca->clear();
        Digita(j, QStringLiteral("12"));
        j->Timer1Timer();
        // The prefix "12" on CODIGO finds only BRUNO in this base.
        QCOMPARE(Coluna(j->TbBusca, QStringLiteral("NOME")), QStringList{"BRUNO"});
        g = j->DBGrid1;
        // A double click as the system delivers it: press and release, then the double click.
        const QPoint celula = g->visualRect(g->model()->index(0, 2)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, celula);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, celula);
        // Closed a second time. lista holds only BRUNO, because the previous window's checks do
        // not carry over.
        QCOMPARE(fechou, 2);
        QCOMPARE(lista, QStringLiteral("BRUNO"));
        QTRY_VERIFY(!j);

        // Nothing checked: an empty list.
        j = Abre(p);
        QVERIFY(j);
        QTest::mouseClick(j->BitBtn2, Qt::LeftButton);
        // With nothing checked, the list is empty.
        QCOMPARE(lista, QString());
    }

    // Currency columns of the list of multiple selection show as "#,0.00"; the single-selection list
    // shows the result's own fields, money as plain numbers (the TKVFloatField of the query).
    void formatoDeMoeda_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QStringList>("valores");
        // The multiple-selection format with "." for thousands and "," for decimals: 740700 shows
        // as "740.700,00".
        const QStringList moeda{"740.700,00", "1.234,50", "-0,05", "0,00"};
        // Plain numbers with "," as the decimal mark and no trailing zeros.
        const QStringList simples{"740700", "1234,5", "-0,05", "0"};
        // Firebird gives NUMERIC(15,2) as a float column, PostgreSQL as a currency column.
        QTest::newRow("FB multipla") << QStringLiteral("FB") << true << simples;
        QTest::newRow("FB simples") << QStringLiteral("FB") << false << simples;
        QTest::newRow("PG multipla") << QStringLiteral("PG") << true << moeda;
        QTest::newRow("PG simples") << QStringLiteral("PG") << false << simples;
    }
    void formatoDeMoeda()
    {
        QFETCH(QString, driver);
        QFETCH(bool, multi);
        QFETCH(QStringList, valores);
        // A fresh base per row, because each one creates PRECO.
        Base b = NovaBase(driver);
        b.banco->Executa({QStringLiteral("CREATE TABLE PRECO (CODIGO INTEGER NOT NULL, VALOR NUMERIC(15,2))"),
                          QStringLiteral("INSERT INTO PRECO VALUES (1, 740700)"),
                          QStringLiteral("INSERT INTO PRECO VALUES (2, 1234.5)"),
                          QStringLiteral("INSERT INTO PRECO VALUES (3, -0.05)"),
                          QStringLiteral("INSERT INTO PRECO VALUES (4, 0)")});
        TPesquisa p;
        p.SetBaseDados(b.db.get());
        p.SetBuscaSQL({QStringLiteral("SELECT CODIGO, VALOR FROM PRECO")});
        p.SetBuscaCampo(QStringLiteral("CODIGO"));
        p.SetMultiSelecao(multi);
        QPointer<TfrmCpoBusca> j = Abre(p);
        QVERIFY(j);
        TKVDBGrid *g = j->DBGrid1;
        const QAbstractItemModel *m = g->model();
        int coluna = -1;
        // The column is found by header text, so the extra Sel column in multiple selection does
        // not matter.
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString().toUpper() == QLatin1String("VALOR")) coluna = c;
        QVERIFY(coluna >= 0);
        QStringList vistos;
        // Reads the display text of every row in model order.
        for (int r = 0; r < m->rowCount(); ++r)
            vistos << m->index(r, coluna).data(Qt::DisplayRole).toString();
        QCOMPARE(vistos, valores);
        j->close();
    }

    // ---- the whole road: a real click on the button, the modal window, a choice
    void cliqueNoBotao()
    {
        Base b = NovaBase(QStringLiteral("FB"));
        QWidget tela;
        // The search button is a child of tela, so tela's destruction frees it.
        auto *botao = new TPesquisa(&tela);
        botao->setGeometry(10, 10, 24, 24);
        botao->SetBaseDados(b.db.get());
        botao->SetBuscaSQL({QStringLiteral("SELECT CODIGO, NOME FROM CLIENTE")});
        // Codes 1, 12 and 21 on the first record. The window opens on the current code (1), and a
        // choice moves this dataset to the chosen code.
        TKVClientDataSet posicionar;
        posicionar.FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
        posicionar.CreateDataSet();
        for (int c : {1, 12, 21}) {
            posicionar.Append();
            posicionar.FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(c);
            posicionar.Post();
        }
        posicionar.First();
        botao->SetBuscaTable(&posicionar);
        QVariant escolhido;
        QStringList ordem;
        botao->OnFechaPesquisa = [&](QObject *s) {
            ordem << QStringLiteral("fecha");
            escolhido = static_cast<TPesquisa *>(s)->RetornoPesquisa(QStringLiteral("NOME"));
        };
        // Expected after "fecha": the whole modal search opens and closes inside the button's own
        // handling, before this later slot runs.
        connect(botao, &QToolButton::clicked, this, [&] { ordem << QStringLiteral("click"); });
        tela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tela));
        bool viu = false;
        // mouseClick below blocks in the modal loop, so the checks and keys run from a timer that
        // fires inside that loop.
        QTimer::singleShot(50, this, [&] {
            auto *j = qobject_cast<TfrmCpoBusca *>(QApplication::activeModalWidget());
            QVERIFY(j);
            QCOMPARE(j->size(), QSize(980, 550));
            QCOMPARE(j->windowTitle(), QStringLiteral("Pesquisa Padrão"));
            QVERIFY(j->EdtBusca->hasFocus());
            // The query is positioned on code 1, taken from posicionar.
            QCOMPARE(j->QryBusca->FieldByName(QStringLiteral("CODIGO"))->AsInteger(), 1); // positioned
            QTest::keyClicks(j->EdtBusca, QStringLiteral("1"));
            j->Timer1Timer();
            // The prefix "1" gives codes 1 and 12.
            QCOMPARE(j->Resultado()->RecordCount(), 2); // 1 and 12
            // Tab leaves the search text: the grid takes the focus; Down, Enter confirms.
            QTest::keyClick(j->EdtBusca, Qt::Key_Tab);
            QVERIFY(j->DBGrid1->hasFocus());
            QTest::keyClick(j->DBGrid1, Qt::Key_Down);
            viu = true;
            QTest::keyClick(j->DBGrid1, Qt::Key_Return);
        });
        QTest::mouseClick(botao, Qt::LeftButton);
        QVERIFY(viu);
        QCOMPARE(ordem, (QStringList{"fecha", "click"}));
        QCOMPARE(escolhido.toString(), QStringLiteral("BRUNO"));
        // The choice moved posicionar to code 12.
        QCOMPARE(posicionar.FieldByName(QStringLiteral("CODIGO"))->AsInteger(), 12);
        QVERIFY(!botao->Janela()); // freed on close

        // Esc closes without the event.
        ordem.clear();
        // Escape ends the modal loop without OnFechaPesquisa, so escolhido keeps BRUNO and only
        // "click" is recorded.
        QTimer::singleShot(50, this, [&] {
            auto *j = qobject_cast<TfrmCpoBusca *>(QApplication::activeModalWidget());
            QVERIFY(j);
            QTest::keyClick(j->EdtBusca, Qt::Key_Escape);
        });
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(ordem, QStringList{"click"});
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot.
QTEST_MAIN(TstCpoBusca)
#include "tst_cpobusca.moc"
