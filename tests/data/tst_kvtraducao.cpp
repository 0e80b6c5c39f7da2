// The dialect translator: the pipeline's rules for every driver (tables of statement, driver,
// expected text or failure message), the bracket macros, the Oracle rewrites with the column
// expansion through a catalogue table on embedded Firebird and PostgreSQL, calls that cannot be
// delimited, the statements the monitor builds translated and run on both servers, the query's
// translation cache, and the kvtraduz tool.

#include "kvcomandossistema.h"
#include "kvdatabase.h"
#include "kverros.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "kvtraducao.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using kvtest::BancoTeste;

namespace
{

// Tests the TKVTradutor dialect translator. Row tables are built with Colunas and Linha: one row
// per driver, with the statement and the expected text both put through ComoLinhas. Verifica then
// runs Traduz and compares either the translated text or the exception message. Tests that need a
// server get one cached database and connection per driver from Conexao, built on first use. Each
// test's work is rolled back in cleanup, and everything is dropped in cleanupTestCase, connections
// first. The last tests run translation through TKVQuery's cache and through the kvtraduz process,
// checking its exit code, stdout and stderr. kDrivers is the set a "*" in a row's driver list
// expands to.
const QStringList kDrivers = {QStringLiteral("FB"), QStringLiteral("Ora"), QStringLiteral("PG"),
                              QStringLiteral("MSSQL")};

// A statement as the query holds it.
QString L(const QString &texto)
{
    // Expected texts must go through this too, because translated text comes back in line form:
    // bare LF or CR become CRLF, with a closing CRLF added (see textoGuardadoComoLinhas).
    return TKVTradutor::ComoLinhas(texto);
}

QString FalhaUDF(const QString &nome)
{
    // The name between the blank lines is whatever text the translator cut out as the function
    // name, which may span line breaks (see the row for an unknown function over several lines).
    return QStringLiteral("Função não reconhecida.\r\n\r\n") + nome +
           QStringLiteral("\r\n\r\nImpossível continuar.");
}

// Oracle catalogue in memory: the columns of NOTA other than large objects.
QStringList CatalogoNota(const QString &tabela)
{
    // Only the exact name NOTA has columns; "SERIE " carries a trailing blank that the expansion
    // trims. Any other table gives an empty list, which leaves its ".*" as written.
    if (tabela == QLatin1String("NOTA"))
        return {QStringLiteral("FATURA"), QStringLiteral("SERIE "), QStringLiteral("DT_EMISSAO")};
    return {};
}

void Colunas()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("esperado"); // text after translation, when it succeeds
    QTest::addColumn<QString>("erro");     // failure message, when it fails
}

// One row per driver listed ("*" for all four).
void Linha(const char *nome, const QString &drivers, const QString &sql, const QString &esperado,
           const QString &erro = {})
{
    // The driver list is split on commas with no trimming, so it must be written with no blanks,
    // e.g. "FB,PG,MSSQL".
    const QStringList lista = drivers == QLatin1String("*") ? kDrivers : drivers.split(QLatin1Char(','));
    for (const QString &d : lista)
        QTest::addRow("%s %s", qPrintable(d), nome)
            << d << L(sql) << (erro.isEmpty() ? L(esperado) : QString()) << erro;
}

// The EDatabaseError handler comes first, so a database error fails the row instead of reaching
// the Exception handler that compares translation messages.
void Verifica(const TKVCatalogo &catalogo = CatalogoNota)
{
    QFETCH(QString, driver);
    QFETCH(QString, sql);
    QFETCH(QString, esperado);
    QFETCH(QString, erro);
    QString texto = sql;
    try {
        TKVTradutor(driver, catalogo).Traduz(texto);
        // A row that expects a failure but translates fails here, and shows what the text became.
        QVERIFY2(erro.isEmpty(), qPrintable(QStringLiteral("deveria falhar; ficou: ") + texto));
        QCOMPARE(texto, esperado);
    } catch (const EDatabaseError &e) {
        QFAIL(qPrintable(QStringLiteral("erro de banco inesperado: ") + e.Message()));
    } catch (const Exception &e) {
        // A translation failure is only accepted when the row expects one, and then the message
        // must match exactly.
        if (erro.isEmpty()) QFAIL(qPrintable(QStringLiteral("falhou: ") + e.Message()));
        QCOMPARE(e.Message(), erro);
    }
}

} // namespace

// Cached connections are shared by every test of the run; cleanup rolls back each active
// transaction so one test's writes never reach the next.
class TstKVTraducao : public QObject
{
    Q_OBJECT
private:
    // One ERP database per server for the whole run, with the ERP tables, their rows and a table
    // playing Oracle's catalogue, and (troca) one exchange database; each test rolls its work back.
    TKVDatabase *Conexao(const QString &driver, bool troca = false);
    // Keyed by driver, or by driver plus "-troca" for the exchange schema; each database is kept
    // here for as long as the connection made from it.
    std::map<QString, std::unique_ptr<BancoTeste>> FBancos;
    std::map<QString, std::unique_ptr<TKVDatabase>> FConexoes;

private slots:
    void cleanup();
    void cleanupTestCase();

    void regrasDasFuncoes_data();
    void regrasDasFuncoes();
    void datas_data();
    void datas();
    void macros_data();
    void macros();
    void reescritasOracle_data();
    void reescritasOracle();
    void chamadasQueNaoSeDelimitam_data();
    void chamadasQueNaoSeDelimitam();
    void fechaParenteses_data();
    void fechaParenteses();
    void textoGuardadoComoLinhas();
    void firebirdAchaOQueReescreveEmQualquerCaixa();
    void postgresqlAchaOQueReescreveEmQualquerCaixa_data();
    void postgresqlAchaOQueReescreveEmQualquerCaixa();

    void comandosDoSistemaTraduzemParaOracleESQLServer();
    void expansaoPeloCatalogoDoBanco_data();
    void expansaoPeloCatalogoDoBanco();
    void falhaDoCatalogoChegaComoErroDoOpen_data();
    void falhaDoCatalogoChegaComoErroDoOpen();
    void falhaNaoEntraNoCache_data();
    void falhaNaoEntraNoCache();
    void consultaRepetidaNaoETraduzidaDeNovo();

    void kvtraduz_data();
    void kvtraduz();
};

TKVDatabase *TstKVTraducao::Conexao(const QString &driver, bool troca)
{
    // Without a configured PostgreSQL the function returns null, and callers then call
    // KV_SEM_POSTGRES.
    if (driver == QLatin1String("PG") && !kvtest::PostgresConfigurado()) return nullptr;
    if (troca) {
        // operator[] creates an empty slot on the first call; it is filled once and reused by
        // later calls for the same driver.
        auto &db = FConexoes[driver + QStringLiteral("-troca")];
        if (!db) {
            auto banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Troca);
            db = banco->Conecta();
            // The database object is moved in only after Conecta, so it stays owned for the life
            // of the connection.
            FBancos[driver + QStringLiteral("-troca")] = std::move(banco);
        }
        return db.get();
    }
    auto &db = FConexoes[driver];
    if (!db) {
        auto banco = std::make_unique<BancoTeste>(driver, kvtest::Esquema::Erp);
        banco->Executa(kvtest::DadosDosComandos());
        // Every column the undelimited calls name (chamadasQueNaoSeDelimitam).
        banco->Executa(QStringLiteral("CREATE TABLE T (X TIMESTAMP, Y TIMESTAMP, Z TIMESTAMP, H1 TIMESTAMP, "
                                      "H2 TIMESTAMP, H TIMESTAMP, A DATE, B DATE, C VARCHAR(10), "
                                      "NOME VARCHAR(30), OBS VARCHAR(100))"));
        // The columns mirror the Oracle catalogue view that the translator's catalogue query
        // reads.
        banco->Executa(QStringLiteral("CREATE TABLE USER_TAB_COLUMNS (TABLE_NAME VARCHAR(30), COLUMN_NAME "
                                      "VARCHAR(30), DATA_TYPE VARCHAR(20), COLUMN_ID INTEGER)"));
        // Out of column order, with a blank-padded BLOB and a CLOB that must be left out.
        banco->Executa(
            {QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('NOTA', 'SERIE', 'VARCHAR2', 2)"),
             QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('NOTA', 'OBS', 'CLOB', 3)"),
             QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('NOTA', 'FATURA', 'VARCHAR2', 1)"),
             QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('NOTA', 'XML', ' BLOB ', 4)"),
             QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('NOTA', 'DT_EMISSAO ', 'DATE', 5)"),
             QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('ENTIDADE', 'NOME', 'VARCHAR2', 2)"),
             QStringLiteral("INSERT INTO USER_TAB_COLUMNS VALUES ('ENTIDADE', 'CODCLI', 'VARCHAR2', 1)")});
        // The catalogue query trims the type with Oracle's Ltrim and Rtrim, which Firebird lacks.
        if (driver == QLatin1String("FB"))
            banco->Executa({QStringLiteral("CREATE FUNCTION LTRIM(S VARCHAR(100)) RETURNS VARCHAR(100) AS "
                                           "BEGIN RETURN TRIM(LEADING FROM S); END"),
                            QStringLiteral("CREATE FUNCTION RTRIM(S VARCHAR(100)) RETURNS VARCHAR(100) AS "
                                           "BEGIN RETURN TRIM(TRAILING FROM S); END")});
        // The connection is opened only after every table, row and function exists.
        db = banco->Conecta();
        FBancos[driver] = std::move(banco);
    }
    return db.get();
}

void TstKVTraducao::cleanup()
{
    // Only active transactions are rolled back; an entry that Conexao left empty is skipped.
    for (auto &[driver, db] : FConexoes)
        if (db && db->Transaction()->Active()) db->Transaction()->Rollback();
}

void TstKVTraducao::cleanupTestCase()
{
    // Connections are dropped before the databases that own them.
    FConexoes.clear();
    FBancos.clear();
}

void TstKVTraducao::regrasDasFuncoes_data()
{
    Colunas();
    Linha("DESCENDING", "*", "ORDER BY ARQUIVO DESCENDING", "ORDER BY ARQUIVO DESC");
    // Every driver except Oracle gets CHAR_LENGTH; Oracle gets lower-case length, each call
    // rewritten, including the nested one.
    Linha("UDF_LEN", "FB,PG,MSSQL", "UDF_LEN(ARQUIVO) = (UDF_LEN('X')+4)",
          "CHAR_LENGTH(ARQUIVO) = (CHAR_LENGTH('X')+4)");
    Linha("UDF_LEN", "Ora", "UDF_LEN(ARQUIVO) = (UDF_LEN('X')+4)", "length(ARQUIVO) = (length('X')+4)");
    Linha("renomes neutros", "*", "UDF_TRIM(A) || UDF_UPPER(B) || UDF_STRIP(C,'.','') || UDF_ROUNDDEC(D,2)",
          "TRIM(A) || UPPER(B) || REPLACE(C,'.','') || ROUND(D,2)");
    Linha("partes da data", "*", "udf_day(D) + UDF_Month(D) + UDF_YEAR(D)",
          "EXTRACT(DAY FROM D) + EXTRACT(MONTH FROM D) + EXTRACT(YEAR FROM D)");
    Linha("data e hora correntes", "Ora", "CURRENT_TIMESTAMP, COALESCE(A,B)", "current_timestamp, nvl(A,B)");
    Linha("data e hora correntes", "FB,PG,MSSQL", "CURRENT_TIMESTAMP, COALESCE(A,B)",
          "CURRENT_TIMESTAMP, COALESCE(A,B)");
    Linha("CURRENT_DATE e CURRENT_TIME", "Ora", "CURRENT_DATE, Current_Time", "sysdate, current_timestamp");
    // Firebird divides the difference by 60, Oracle multiplies the day difference of two DATE
    // casts by 1440, and PostgreSQL divides the epoch seconds by 60 and leaves a trailing blank;
    // SQL Server refuses it.
    Linha("UDF_MINUTESBETWEEN", "FB", "UDF_MINUTESBETWEEN(H1,H2)", "ABS(TRUNC((H1-H2) / 60))");
    Linha("UDF_MINUTESBETWEEN", "Ora", "UDF_MINUTESBETWEEN(H1,H2)",
          "ABS(TRUNC((CAST(H1 AS DATE)-CAST(H2 AS DATE))*1440))");
    Linha("UDF_MINUTESBETWEEN", "PG", "UDF_MINUTESBETWEEN(H1,H2)",
          "ABS(TRUNC(EXTRACT(EPOCH FROM H1 - H2) / 60)) ");
    Linha("UDF_MINUTESBETWEEN", "MSSQL", "UDF_MINUTESBETWEEN(H1,H2)", {}, FalhaUDF("UDF_MINUTESBETWEEN"));
    // The arguments are split at the top-level comma, so COALESCE(H2,H3) stays whole, and a second
    // call in the same statement is rewritten too.
    Linha("UDF_MINUTESBETWEEN duas vezes, parenteses no segundo argumento", "FB",
          "UDF_MINUTESBETWEEN(H1,COALESCE(H2,H3)) + UDF_MINUTESBETWEEN(D,E)",
          "ABS(TRUNC((H1-COALESCE(H2,H3)) / 60)) + ABS(TRUNC((D-E) / 60))");
    Linha("UDF_NVL", "Ora", "UDF_NVL(VALOR)", "NVL(VALOR,0)");
    Linha("UDF_NVL", "PG", "UDF_NVL(VALOR)", "COALESCE(VALOR,0)");
    Linha("UDF_NVL", "FB,MSSQL", "UDF_NVL(VALOR)", {}, FalhaUDF("UDF_NVL"));
    Linha("UDF_NVL com parenteses dentro", "PG", "UDF_NVL((A+B)*C) + 1", "COALESCE((A+B)*C,0) + 1");
    // A second UDF_NVL in one statement is refused on every driver, including those that rewrite
    // the first one.
    Linha("segundo UDF_NVL", "*", "UDF_NVL(A) + UDF_NVL(B)", {}, FalhaUDF("UDF_NVL"));
    Linha("udf_copy", "Ora", "udf_copy(NOME,1,3) || UDF_COPY(X,1,2)", "substr(NOME,1,3) || substr(X,1,2)");
    // PostgreSQL writes SUBSTR in capitals, where Oracle keeps lower-case substr; Firebird has no
    // rule and refuses the call.
    Linha("udf_copy", "PG", "UDF_NVL(A) || udf_copy(NOME,1,3)", "COALESCE(A,0) || SUBSTR(NOME,1,3)");
    Linha("udf_copy", "FB", "udf_copy(NOME,1,3)", {}, FalhaUDF("udf_copy"));
    Linha("POSITION IN", "Ora", "POSITION('-' IN NOME)", "INSTR(NOME,'-')");
    Linha("POSITION IN", "PG", "POSITION('-' IN NOME)", "POSITION('-' IN NOME)");
    // The comma form keeps the blank after the comma: Oracle swaps the arguments into INSTR(
    // NOME,'-'), and PostgreSQL adds "IN " before that blank, giving two blanks.
    Linha("POSITION virgula", "Ora", "POSITION('-', NOME)", "INSTR( NOME,'-')");
    Linha("POSITION virgula", "PG", "POSITION('-', NOME)", "POSITION('-' IN  NOME)");
    Linha("POSITION com blank e duas chamadas", "PG", "POSITION ('-', A) + position('/' in B)",
          "POSITION('-' IN  A) + POSITION('/' IN B)");
    Linha("SUBSTRING", "Ora,PG,MSSQL", "SUBSTRING(NOME FROM 1 FOR 10)", "SUBSTR(NOME,1,10)");
    Linha("SUBSTRING", "FB", "SUBSTRING(NOME FROM 1 FOR 10)", "SUBSTRING(NOME FROM 1 FOR 10)");
    Linha("SUBSTRING aninhada", "PG", "SUBSTRING(SUBSTRING(X FROM 2 FOR 5) FROM 1 FOR 2)",
          "SUBSTR(SUBSTR(X,2,5),1,2)");
    Linha("ASCII_CHAR", "Ora,PG,MSSQL", "ASCII_CHAR(13)", "CHR(13)");
    Linha("ASCII_CHAR", "FB", "ASCII_CHAR(13)", "ASCII_CHAR(13)");
    Linha("UDF_HOUR", "FB", "UDF_HOUR(N.HORA)", "EXTRACT(HOUR FROM N.HORA)");
    // Outside Firebird the hour becomes a TO_CHAR wrapped in parentheses, and only one such call
    // per statement is accepted (see the rows for a second UDF_HOUR).
    Linha("UDF_HOUR", "Ora,PG,MSSQL", "UDF_HOUR(N.HORA)", "(TO_CHAR((N.HORA),'HH24'))");
    Linha("UDF_MINUTE e UDF_DAYNAME", "PG", "UDF_MINUTE(H) || UDF_DAYNAME(D)",
          "(TO_CHAR((H),'MI')) || (TO_CHAR((D),'DAY'))");
    Linha("UDF_MINUTE", "FB", "UDF_MINUTE(H)", "EXTRACT(MINUTE FROM H)");
    Linha("segundo UDF_HOUR", "Ora,PG,MSSQL", "UDF_HOUR(A), UDF_HOUR(B)", {}, FalhaUDF("UDF_HOUR"));
    Linha("segundo UDF_HOUR", "FB", "UDF_HOUR(A), UDF_HOUR(B)", "EXTRACT(HOUR FROM A), EXTRACT(HOUR FROM B)");
    Linha("UDF_DAYSBETWEEN", "*", "UDF_DAYSBETWEEN(N.EMISSAO, N.SAIDA)",
          "ABS(CAST(N.EMISSAO- N.SAIDA AS INTEGER))");
    // On Firebird, a quoted literal argument is cast to DATE before the subtraction.
    Linha("UDF_DAYSPAN com literais", "FB", "UDF_DAYSPAN(CURRENT_DATE,'2024-01-31') > 2",
          "ABS(CAST(CURRENT_DATE-CAST('2024-01-31' AS DATE) AS INTEGER)) > 2");
    Linha("UDF_WEEKDAY", "FB", "UDF_WEEKDAY(N.EMISSAO)", "EXTRACT(WEEKDAY FROM N.EMISSAO)");
    Linha("UDF_WEEKDAY", "Ora,PG,MSSQL", "UDF_WEEKDAY(N.EMISSAO)",
          "CAST(TO_CHAR(N.EMISSAO, 'D') AS INTEGER)-1");
    // On Firebird the weekday rule matches only the upper-case name, while udf_day in the
    // date-parts row is rewritten in lower case.
    Linha("UDF_WEEKDAY em minusculas", "FB", "udf_weekday(D)", {}, FalhaUDF("udf_weekday"));
    // Oracle writes both forms as lower-case dbms_lob.substr with a trailing blank; the other
    // drivers reduce both to the bare argument.
    Linha("KV_BLOB", "Ora", "KV_BLOB(OBS)", "dbms_lob.substr(OBS) ");
    Linha("dbms_lob.substr", "Ora", "DBMS_LOB.SUBSTR(OBS)", "dbms_lob.substr(OBS) ");
    Linha("KV_BLOB", "FB,PG,MSSQL", "KV_BLOB(OBS) || dbms_lob.substr(OBS)", "OBS || OBS");
    // The name in the message runs from UDF_NADA across the line break up to just before "(".
    Linha("funcao desconhecida em varias linhas", "FB", "SELECT A,\r\nUDF_NADA\r\n FROM T WHERE B IN (1)", {},
          FalhaUDF("UDF_NADA\r\n FROM T WHERE B IN "));
    // With no parenthesis, the name runs to the end of the text.
    Linha("funcao desconhecida sem parenteses", "PG", "SELECT UDF_NADA", {}, FalhaUDF("UDF_NADA"));
}

void TstKVTraducao::regrasDasFuncoes()
{
    Verifica();
}

void TstKVTraducao::datas_data()
{
    Colunas();
    // A quoted month-first date becomes day-first on Oracle and year-first without zero padding on
    // PostgreSQL, e.g. '01/31/2024' gives '31/01/2024' and '2024-1-31'; Firebird and SQL Server
    // keep it.
    Linha("data", "Ora", "'01/31/2024'", "'31/01/2024'");
    Linha("data", "PG", "'01/31/2024'", "'2024-1-31'");
    Linha("data", "FB,MSSQL", "'01/31/2024'", "'01/31/2024'");
    // The time parts lose their leading zeros too: 08:05:09 becomes 8:5:9.
    Linha("data e hora", "Ora", "'12/05/2023 08:05:09'", "'05/12/2023 8:5:9'");
    Linha("data e hora", "PG", "'12/05/2023 08:05:09'", "'2023-12-5 8:5:9'");
    // Month 13 is no valid month-first date, so it is left as written on every driver.
    Linha("mes 13", "*", "'13/01/2024'", "'13/01/2024'");
    // 29 February is converted only in leap years: 2024 and 2000 are rewritten, 2023 and 1900
    // stay.
    Linha("29 de fevereiro", "PG", "'02/29/2024' '02/29/2023' '02/29/1900' '02/29/2000'",
          "'2024-2-29' '02/29/2023' '02/29/1900' '2000-2-29'");
    // 24:00:00 is accepted as a time, but 24:00:01 and minute 60 are not.
    Linha("hora fora", "PG", "'01/31/2024 24:00:00' '01/31/2024 24:00:01' '01/31/2024 23:60:00'",
          "'2024-1-31 24:0:0' '01/31/2024 24:00:01' '01/31/2024 23:60:00'");
    // A non-digit, dashes instead of slashes, or a one-digit month leave the literal untouched.
    Linha("campo que nao e numero", "PG", "'0a/31/2024' '01-31-2024' '1/31/2024'",
          "'0a/31/2024' '01-31-2024' '1/31/2024'");
    // Blanks before the date inside the quotes are kept.
    Linha("blancos na frente", "PG", "'  01/31/2024'", "'  2024-1-31'");
    // Rewritten everywhere: the later copies are no dates any more and are read only once.
    Linha("repetida", "Ora", "D = '05/12/2023' OR E = '05/12/2023'", "D = '12/05/2023' OR E = '12/05/2023'");
    // A date after other text inside the same literal is converted as well: 'a 05/12/2023' becomes
    // 'a 2023-5-12'.
    Linha("repetida", "PG", "X = 'a 05/12/2023' AND D = '05/12/2023' AND E = '05/12/2023'",
          "X = 'a 2023-5-12' AND D = '2023-5-12' AND E = '2023-5-12'");
    // An unpaired quote after the date does not stop its conversion.
    Linha("aspa sem par", "PG", "'01/31/2024' || '", "'2024-1-31' || '");
    Linha("marca sem aspas", "Ora", "A @/@ B", "A @/@ B");
}

void TstKVTraducao::datas()
{
    Verifica();
}

void TstKVTraducao::macros_data()
{
    Colunas();
    const QString firstE = QStringLiteral("FIRST[(SELECT NOTA FROM X ORDER BY NOTA) T, 'E', 1]");
    Linha("FIRST E", "FB", firstE, "SELECT FIRST 1  NOTA FROM X ORDER BY NOTA");
    Linha("FIRST E", "Ora", firstE, "SELECT * FROM (SELECT NOTA FROM X ORDER BY NOTA) WHERE ROWNUM <= 1");
    Linha("FIRST E", "PG", firstE, "SELECT * FROM (SELECT NOTA FROM X ORDER BY NOTA LIMIT 1) T");
    Linha("FIRST E", "MSSQL", firstE, "SELECT NOTA FROM X ORDER BY NOTA");
    const QString firstWhere = QStringLiteral("FIRST[(SELECT NOTA FROM X WHERE A = 1), 'I', 5]");
    Linha("FIRST I WHERE", "Ora", firstWhere, "SELECT NOTA FROM X WHERE ROWNUM <= 5 AND  A = 1");
    Linha("FIRST I WHERE", "PG", firstWhere, "SELECT NOTA FROM X  WHERE  A = 1 LIMIT 5");
    const QString firstOrder = QStringLiteral("FIRST[(SELECT NOTA FROM X ORDER BY NOTA), 'I', 5]");
    // With no WHERE, Oracle inserts "WHERE ROWNUM <= 5" before ORDER BY (or GROUP BY in the next
    // row); PostgreSQL still appends LIMIT last.
    Linha("FIRST I ORDER BY", "Ora", firstOrder, "SELECT NOTA FROM X  WHERE  ROWNUM <= 5 ORDER BY NOTA");
    Linha("FIRST I ORDER BY", "PG", firstOrder, "SELECT NOTA FROM X  ORDER BY NOTA LIMIT 5");
    const QString firstGroup = QStringLiteral("FIRST[(SELECT A FROM X GROUP BY A ORDER BY A), 'I', 5]");
    Linha("FIRST I GROUP BY", "Ora", firstGroup, "SELECT A FROM X  WHERE  ROWNUM <= 5 GROUP BY A ORDER BY A");
    const QString firstSo = QStringLiteral("FIRST[(SELECT NOTA FROM X), 'I', 5]");
    Linha("FIRST I", "Ora", firstSo, "SELECT NOTA FROM X WHERE ROWNUM <= 5");
    Linha("FIRST I", "PG", firstSo, "SELECT NOTA FROM X LIMIT 5");
    Linha("FIRST em varias linhas", "PG", "FIRST[(SELECT NOTA\r\nFROM X) T,\r\n'E', 1]",
          "SELECT * FROM (SELECT NOTA FROM X LIMIT 1) T");
    // A literal 'E' inside the statement makes it mode E, the count read after the comma after it.
    const QString firstLiteral =
        QStringLiteral("FIRST[(SELECT NOTA FROM X WHERE T = 'E' ORDER BY NOTA), 'I', 5]");
    // Read as mode E, the count taken after the comma is "'I', 5", and it lands verbatim in FIRST
    // on Firebird and in LIMIT on PostgreSQL.
    Linha("FIRST com 'E' no comando", "FB", firstLiteral,
          "SELECT FIRST 'I', 5  NOTA FROM X WHERE T = 'E' ORDER BY NOTA");
    Linha("FIRST com 'E' no comando", "PG", firstLiteral,
          "SELECT * FROM (SELECT NOTA FROM X WHERE T = 'E' ORDER BY NOTA LIMIT 'I', 5) ");
    // LIST[expression, separator, order]: Firebird keeps LIST and PostgreSQL uses STRING_AGG, both
    // with the third argument dropped; SQL Server removes the macro entirely, leaving "SELECT
    // FROM N".
    const QString list = QStringLiteral("LIST[N.FATURA, ', ', N.FATURA]");
    Linha("LIST", "FB", list, "LIST(N.FATURA, ', ')");
    Linha("LIST", "PG", list, "STRING_AGG(N.FATURA, ', ')");
    Linha("LIST", "MSSQL", QStringLiteral("SELECT ") + list + QStringLiteral(" FROM N"), "SELECT  FROM N");
    // On Oracle the aggregate is an XMLAGG whose ORDER BY is the third argument, wrapped in two
    // REGEXP_REPLACE calls.
    Linha("LIST", "Ora", QStringLiteral("LIST[DISTINCT N.FATURA, ';', N.FATURA]"),
          "REGEXP_REPLACE( REGEXP_REPLACE( XMLAGG(XMLELEMENT(E, N.FATURA,';').EXTRACT('//text()') ORDER BY  "
          "N.FATURA).GETCLOBVAL() ,'([^;]+)(;\\1)*(;|$)', '\\1\\3') ,'(;;)','') ");
    Linha("WEEK_NUMBER", "FB", "WEEK_NUMBER[N.EMISSAO]", "EXTRACT(WEEK FROM N.EMISSAO)");
    // Blanks inside the brackets are dropped: "[ N.EMISSAO ]" gives TO_CHAR(N.EMISSAO,'IW').
    Linha("WEEK_NUMBER", "Ora,PG,MSSQL", "WEEK_NUMBER[ N.EMISSAO ]", "TO_CHAR(N.EMISSAO,'IW')");
    // HORA[value,flag]: on Firebird a false flag keeps only the part after the first blank, so
    // "2024-01-31 10:30" gives "10:30"; every other driver keeps the whole value.
    Linha("HORA False", "FB", "HORA[2024-01-31 10:30,False]", "10:30");
    Linha("HORA False", "Ora,PG,MSSQL", "HORA[2024-01-31 10:30,False]", "2024-01-31 10:30");
    Linha("HORA True", "*", "HORA[2024-01-31 10:30,true]", "2024-01-31 10:30");
    // 0 and 1 are read as false and true.
    Linha("HORA numero", "FB", "HORA[2024-01-31 10:30,0] HORA[2024-01-31 10:30,1]", "10:30 2024-01-31 10:30");
    // The flag must be a boolean written exactly; even one leading blank makes it invalid, and the
    // message quotes it with that blank.
    Linha("HORA sem Booleano", "*", "HORA[2024-01-31 10:30,Talvez]", {},
          QStringLiteral("'Talvez' is not a valid boolean value"));
    Linha("HORA com blank antes da flag", "*", "HORA[2024-01-31 10:30, True]", {},
          QStringLiteral("' True' is not a valid boolean value"));
    // Every occurrence is rewritten, both identical copies and a different argument.
    Linha("duas iguais e uma diferente", "PG", "WEEK_NUMBER[A] = WEEK_NUMBER[A] OR WEEK_NUMBER[B] = 1",
          "TO_CHAR(A,'IW') = TO_CHAR(A,'IW') OR TO_CHAR(B,'IW') = 1");
    // LIST inside a FIRST is rewritten first, so the FIRST then sees STRING_AGG.
    Linha("ordem LIST antes de FIRST", "PG", "FIRST[(SELECT LIST[A, ',', A] FROM X), 'I', 1]",
          "SELECT STRING_AGG(A, ',') FROM X LIMIT 1");
    // Refused before they run.
    Linha(
        "sem ]", "*", "SELECT LIST[N.FATURA, ', '\r\nFROM NOTA N", {},
        QStringLiteral(
            "Macro LIST[ sem o \"]\" que a fecha.\r\n\r\nLIST[N.FATURA, ', '\r\n\r\nImpossível continuar."));
    // When the first occurrence closes and a later one does not, the message quotes the later one.
    Linha(
        "segunda sem ]", "FB", "WEEK_NUMBER[A] + WEEK_NUMBER[B", {},
        QStringLiteral(
            "Macro WEEK_NUMBER[ sem o \"]\" que a fecha.\r\n\r\nWEEK_NUMBER[B\r\n\r\nImpossível continuar."));
    // A LIST inside a LIST is refused, and the quoted text ends at the first "]".
    Linha("macro dentro de outra", "FB,Ora,PG", "LIST[LIST[A, ',', B], ',', C]", {},
          QStringLiteral("Macro LIST[ dentro de outra não é suportada.\r\n\r\nLIST[LIST[A, ',', B]\r\n\r\n"
                         "Impossível continuar."));
}

void TstKVTraducao::macros()
{
    Verifica();
}

void TstKVTraducao::reescritasOracle_data()
{
    Colunas();
    // On Oracle, comparisons with '' become null tests: = gives IS NULL, while <>, >= and <= give
    // IS NOT NULL, each with surrounding blanks.
    Linha("diferente de vazio", "Ora", "SELECT * FROM NOTA WHERE OBS <> ''",
          "SELECT * FROM NOTA WHERE OBS  IS NOT NULL ");
    Linha("igual e maior ou igual a vazio", "Ora",
          "SELECT * FROM NOTA WHERE OBS = '' AND X >= '' AND Y<='' AND Z=''",
          "SELECT * FROM NOTA WHERE OBS  IS NULL  AND X  IS NOT NULL  AND Y IS NOT NULL  AND Z IS NULL ");
    // In an UPDATE, the SET assignment keeps = ''; only the condition after WHERE is rewritten.
    Linha("UPDATE so nas condicoes", "Ora", "UPDATE NOTA SET OBS = '' WHERE OBS = ''",
          "UPDATE NOTA SET OBS = '' WHERE OBS  IS NULL ");
    Linha("DELETE", "Ora", "DELETE FROM NOTA\r\nWHERE OBS = ''", "DELETE FROM NOTA\r\nWHERE OBS  IS NULL ");
    // An INSERT keeps its '' value.
    Linha("INSERT com vazio", "Ora", "INSERT INTO NOTA (OBS) VALUES ('')",
          "INSERT INTO NOTA (OBS) VALUES ('')");
    Linha("vazio nos outros servidores", "FB,PG,MSSQL", "SELECT * FROM NOTA WHERE OBS <> ''",
          "SELECT * FROM NOTA WHERE OBS <> ''");
    // AS is dropped only after a closing parenthesis, also when it is written in lower case on the
    // next line.
    Linha("AS depois de parenteses", "Ora", "SELECT COUNT(*) AS TOTAL FROM NOTA",
          "SELECT COUNT(*)  TOTAL FROM NOTA");
    Linha("AS de subconsulta em outra linha", "Ora", "SELECT X.A FROM (SELECT A FROM T)\r\nas X",
          "SELECT X.A FROM (SELECT A FROM T)\r\n X");
    // Inside CAST, AS stays before NUMERIC, DATE and TIMESTAMP but is dropped before DOUBLE
    // PRECISION.
    Linha("CAST NUMERIC", "Ora", "SELECT CAST(SUM(V) AS NUMERIC(15,2)) FROM NOTA",
          "SELECT CAST(SUM(V) AS NUMERIC(15,2)) FROM NOTA");
    Linha("CAST DATE e TIMESTAMP", "Ora", "SELECT CAST((A) AS DATE), CAST((B) AS TIMESTAMP) FROM NOTA",
          "SELECT CAST((A) AS DATE), CAST((B) AS TIMESTAMP) FROM NOTA");
    Linha("CAST DOUBLE PRECISION", "Ora", "SELECT CAST(SUM(V) AS DOUBLE PRECISION) FROM NOTA",
          "SELECT CAST(SUM(V)  DOUBLE PRECISION) FROM NOTA");
    Linha("AS depois de nome", "Ora", "SELECT N.NOME AS CLIENTE FROM NOTA N",
          "SELECT N.NOME AS CLIENTE FROM NOTA N");
    Linha("AS nos outros servidores", "FB,PG,MSSQL", "SELECT COUNT(*) AS TOTAL FROM NOTA",
          "SELECT COUNT(*) AS TOTAL FROM NOTA");
    // With DISTINCT or GROUP BY, alias.* is expanded from the catalogue. The first column keeps
    // the alias as written and the rest are upper-cased, e.g. "n.*" gives "n.FATURA, N.SERIE,
    // N.DT_EMISSAO ".
    Linha("DISTINCT N.*", "Ora", "SELECT DISTINCT N.* FROM NOTA N WHERE N.FATURA = 1",
          "SELECT DISTINCT N.FATURA, N.SERIE, N.DT_EMISSAO  FROM NOTA N WHERE N.FATURA = 1");
    Linha("GROUP BY n.* em minusculas", "Ora", "select n.*, count(*) from nota n\r\ngroup by n.fatura",
          "select n.FATURA, N.SERIE, N.DT_EMISSAO , count(*) from nota n\r\ngroup by n.fatura");
    // Without DISTINCT or GROUP BY there is no expansion.
    Linha("sem DISTINCT nem GROUP BY", "Ora", "SELECT N.* FROM NOTA N", "SELECT N.* FROM NOTA N");
    // Left open: an alias with no entry, or a word holding ")", keeps its ".*"; the next one goes on.
    Linha("alias sem entrada", "Ora", "SELECT DISTINCT X.*, N.* FROM NOTA N",
          "SELECT DISTINCT X.*, N.FATURA, N.SERIE, N.DT_EMISSAO  FROM NOTA N");
    // Alias E is declared after a comma in FROM, is not resolved, and keeps E.*.
    Linha("tabela depois de virgula", "Ora", "SELECT DISTINCT E.* FROM ENTIDADE, NOTA E",
          "SELECT DISTINCT E.* FROM ENTIDADE, NOTA E");
    Linha("palavra com parenteses", "Ora", "SELECT DISTINCT F(N).*,N.* FROM NOTA N",
          "SELECT DISTINCT F(N).*,N.FATURA, N.SERIE, N.DT_EMISSAO  FROM NOTA N");
    // A table the catalogue returns no columns for keeps V.*.
    Linha("tabela sem colunas no catalogo", "Ora", "SELECT DISTINCT V.* FROM VAZIA V",
          "SELECT DISTINCT V.* FROM VAZIA V");
    // The marker becomes DISTINCT only when the statement has a GROUP BY; without one it stays as
    // written.
    Linha("@@@@@@@@ com GROUP BY", "Ora", "SELECT @@@@@@@@ N.FATURA FROM NOTA N GROUP BY N.FATURA",
          "SELECT DISTINCT N.FATURA FROM NOTA N GROUP BY N.FATURA");
    Linha("@@@@@@@@ sem GROUP BY", "Ora", "SELECT @@@@@@@@ N.FATURA FROM NOTA N",
          "SELECT @@@@@@@@ N.FATURA FROM NOTA N");
}

void TstKVTraducao::reescritasOracle()
{
    Verifica();
}

// Input the rules leave undefined: calls that cannot be delimited, a macro written inside another.
// What is asked of them: the translation ends, either refusing the statement or leaving no dialect
// (no "UDF_" call, no macro) behind, and a server given the result rejects it (table T exists
// with every column named, so only the broken call can make it fail).
void TstKVTraducao::chamadasQueNaoSeDelimitam_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("sql");
    // These rows skip L, because only the absence of dialect and the server's verdict are checked,
    // not an exact text.
    const auto linha = [](const char *nome, const QString &drivers, const char *sql) {
        for (const QString &d : drivers.split(QLatin1Char(',')))
            QTest::addRow("%s %s", qPrintable(d), nome) << d << QString::fromUtf8(sql);
    };
    linha("virgula depois da chamada", "FB", "SELECT UDF_MINUTESBETWEEN(X) UDF_MINUTESBETWEEN(Y,Z) FROM T");
    linha("UDF_MINUTESBETWEEN sem )", "FB,PG", "SELECT UDF_MINUTESBETWEEN(H1, H2 FROM T");
    linha("UDF_NVL sem )", "FB,Ora,PG", "SELECT UDF_NVL(A FROM T");
    linha("POSITION sem )", "Ora,PG", "SELECT POSITION('-' IN NOME FROM T");
    linha("POSITION sem IN nem virgula", "Ora", "SELECT POSITION(NOME) FROM T");
    linha("UDF_HOUR sem )", "PG,Ora", "SELECT UDF_HOUR(H FROM T");
    linha("UDF_DAYSBETWEEN sem )", "FB", "SELECT UDF_DAYSBETWEEN(A, B FROM T");
    linha("KV_BLOB sem )", "PG", "SELECT KV_BLOB(OBS FROM T");
    linha("separador com o nome da macro", "Ora,FB", "SELECT LIST[A, 'LIST[', B] FROM T");
    linha("FIRST dentro de FIRST", "FB,PG", "FIRST[(SELECT 'E', FIRST[Z FROM T) T, 'I', 5]");
    linha("LIST dentro de LIST", "MSSQL,FB,PG", "SELECT LIST[LIST[A, ',', B], ',', C] FROM T");
}

void TstKVTraducao::chamadasQueNaoSeDelimitam()
{
    QFETCH(QString, driver);
    QFETCH(QString, sql);
    QString texto = sql;
    try {
        TKVTradutor(driver, CatalogoNota).Traduz(texto);
    } catch (const EDatabaseError &e) {
        QFAIL(qPrintable(QStringLiteral("erro de banco inesperado: ") + e.Message()));
    } catch (const Exception &) {
        // Any translation failure other than EDatabaseError counts as a refusal, and the row
        // passes.
        return; // refused before it runs
    }
    // No "UDF_" may be left in any letter case; the macro names are searched for in upper case
    // only.
    QVERIFY2(!texto.contains(QLatin1String("UDF_"), Qt::CaseInsensitive), qPrintable(texto));
    for (const char *macro : {"LIST[", "FIRST[", "HORA[", "WEEK_NUMBER["})
        QVERIFY2(!texto.contains(QLatin1String(macro)), qPrintable(texto));
    // Rows for Oracle and SQL Server stop after the text checks.
    if (driver != QLatin1String("FB") && driver != QLatin1String("PG")) return; // no such server here
    TKVDatabase *db = Conexao(driver);
    if (!db) KV_SEM_POSTGRES();
    QSqlQuery q(db->Banco());
    // Table T has every column these calls name, so a rejection can only come from the call left
    // broken.
    QVERIFY2(!q.exec(texto), qPrintable(QStringLiteral("o servidor aceitou: ") + texto));
}

void TstKVTraducao::fechaParenteses_data()
{
    QTest::addColumn<QString>("t");
    QTest::addColumn<int>("posicao");
    // Starting after the first character and counting depth, the result is the 1-based position of
    // the ")" that goes below zero: "x(a)b)c" opens at 2, closes at 4, then the ")" at 6 answers.
    // When nothing closes, as in "((a)" or empty text, the result is 1.
    QTest::newRow("simples") << QStringLiteral("(a)") << 3;
    QTest::newRow("primeiro caractere pulado") << QStringLiteral(")a)") << 3;
    QTest::newRow("par interno") << QStringLiteral("x(a)b)c") << 6;
    QTest::newRow("pares aninhados") << QStringLiteral("x(()))") << 6;
    QTest::newRow("fecha antes de abrir") << QStringLiteral("x)(") << 2;
    QTest::newRow("nada fecha") << QStringLiteral("((a)") << 1;
    QTest::newRow("vazio") << QString() << 1;
}

void TstKVTraducao::fechaParenteses()
{
    QFETCH(QString, t);
    QFETCH(int, posicao);
    QCOMPARE(TKVTradutor::FechaParenteses(t), posicao);
}

// The text is held as the query's line list holds it, before and after every pass.
void TstKVTraducao::textoGuardadoComoLinhas()
{
    const TKVTradutor fb(QStringLiteral("FB"));
    // LF and a lone CR each become CRLF, and a final CRLF is added.
    QCOMPARE(fb.Traduzido(QStringLiteral("SELECT A\nFROM T\rORDER BY A DESCENDING")),
             QStringLiteral("SELECT A\r\nFROM T\r\nORDER BY A DESC\r\n"));
    // Empty text stays empty, with no line break added.
    QCOMPARE(fb.Traduzido(QString()), QString());
    // The UPDATE rewrite works without the final line break; it comes back.
    QCOMPARE(
        TKVTradutor(QStringLiteral("Ora")).Traduzido(QStringLiteral("UPDATE T SET A = '' WHERE B = ''\r\n")),
        QStringLiteral("UPDATE T SET A = '' WHERE B  IS NULL \r\n"));
    // A failed translation leaves the text as far as it was rewritten.
    QString texto = QStringLiteral("SELECT UDF_LEN(A), UDF_NADA(B) FROM T ORDER BY A DESCENDING");
    QVERIFY_THROWS_EXCEPTION(Exception, fb.Traduz(texto));
    // Both the UDF_LEN before the failing call and the DESCENDING after it are already rewritten
    // when the exception leaves.
    QCOMPARE(texto, QStringLiteral("SELECT CHAR_LENGTH(A), UDF_NADA(B) FROM T ORDER BY A DESC\r\n"));
}

// Firebird settles a statement with nothing to rewrite in one scan: that scan must still see each
// pattern in any letter case and in any place, the last characters of the text included.
void TstKVTraducao::firebirdAchaOQueReescreveEmQualquerCaixa()
{
    const TKVTradutor fb(QStringLiteral("FB"));
    const struct {
        const char *sql, *esperado;
    } casos[] = {
        {"SELECT A FROM T ORDER BY A descending", "SELECT A FROM T ORDER BY A DESC\r\n"},
        {"SELECT A FROM T ORDER BY A DescendinG", "SELECT A FROM T ORDER BY A DESC\r\n"},
        {"SELECT udf_len(A) FROM T", "SELECT CHAR_LENGTH(A) FROM T\r\n"},
        {"SELECT Udf_Hour(H) FROM T", "SELECT EXTRACT(HOUR FROM H) FROM T\r\n"},
        {"SELECT LIST[A, ',', B] FROM T", "SELECT LIST(A, ',') FROM T\r\n"},
        // Beginnings of patterns that end with the text, and letters that start none.
        {"SELECT A FROM T WHERE B = 'UDF'", "SELECT A FROM T WHERE B = 'UDF'\r\n"},
        {"SELECT A FROM T ORDER BY DESCENDIN", "SELECT A FROM T ORDER BY DESCENDIN\r\n"},
        {"SELECT KV_BLO, DBMS_LOB FROM UK", "SELECT KV_BLO, DBMS_LOB FROM UK\r\n"},
        {"SELECT 'çãü' FROM T", "SELECT 'çãü' FROM T\r\n"},
    };
    // Each expected text ends with CRLF because Traduzido returns the line form.
    for (const auto &c : casos)
        QCOMPARE(fb.Traduzido(QString::fromUtf8(c.sql)), QString::fromUtf8(c.esperado));
}

// PostgreSQL, too, settles a statement with nothing to rewrite in one scan: each pattern its passes
// rewrite is still seen in any letter case, at the end of the text and after accented letters; a
// "/" counts only inside a quoted literal; what is cut off, or only looks alike, stays as written.
void TstKVTraducao::postgresqlAchaOQueReescreveEmQualquerCaixa_data()
{
    Colunas();
    // Only PostgreSQL rows; both texts still go through L in Linha, so the literals need no final
    // CRLF.
    const auto pg = [](const char *nome, const char *sql, const char *esperado, const QString &erro = {}) {
        Linha(nome, QStringLiteral("PG"), QString::fromUtf8(sql), QString::fromUtf8(esperado), erro);
    };
    pg("descending no fim", "SELECT A FROM T ORDER BY A descending", "SELECT A FROM T ORDER BY A DESC");
    pg("DescendinG", "SELECT A FROM T ORDER BY A DescendinG", "SELECT A FROM T ORDER BY A DESC");
    pg("udf minusculo", "SELECT udf_len(A) FROM T", "SELECT CHAR_LENGTH(A) FROM T");
    pg("udf_nvl misto", "SELECT Udf_Nvl(V) FROM T", "SELECT COALESCE(V,0) FROM T");
    pg("position minusculo", "SELECT position('-' in NOME) FROM T", "SELECT POSITION('-' IN NOME) FROM T");
    pg("position com virgula", "SELECT Position ('-', NOME) FROM T", "SELECT POSITION('-' IN  NOME) FROM T");
    // A #position# marker, even inside a comment, becomes POSITION.
    pg("marca de position", "SELECT A FROM T -- #position#", "SELECT A FROM T -- POSITION");
    pg("substring minusculo", "SELECT substring(NOME from 1 for 10) FROM T",
       "SELECT SUBSTR(NOME,1,10) FROM T");
    // SUBSTRING at the very end, with no parenthesis, still becomes SUBSTR.
    pg("substring no fim", "SELECT A FROM T WHERE B = SUBSTRING", "SELECT A FROM T WHERE B = SUBSTR");
    pg("ascii_char", "SELECT Ascii_Char(65) FROM T", "SELECT CHR(65) FROM T");
    pg("kv_blob", "SELECT KV_BLOB(OBS) FROM T", "SELECT OBS FROM T");
    pg("dbms_lob misto", "SELECT Dbms_Lob.Substr(OBS) FROM T", "SELECT OBS FROM T");
    pg("macro", "SELECT LIST[A, ',', B] FROM T", "SELECT STRING_AGG(A, ',') FROM T");
    pg("data no fim", "SELECT A FROM T WHERE D = '01/31/2024'", "SELECT A FROM T WHERE D = '2024-1-31'");
    pg("data e hora", "SELECT A FROM T WHERE D = '12/05/2023 08:05:09'",
       "SELECT A FROM T WHERE D = '2023-12-5 8:5:9'");
    // The third quote opens a literal again: a doubled quote does not hide the date after it.
    pg("data depois de aspa dobrada", "SELECT A FROM T WHERE B = 'D''01/31/2024'",
       "SELECT A FROM T WHERE B = 'D''2024-1-31'");
    // LF line breaks are converted and the date on the last line is still found.
    pg("data em varias linhas", "SELECT A FROM T\nWHERE B = 'X'\nAND D = '01/31/2024'",
       "SELECT A FROM T\r\nWHERE B = 'X'\r\nAND D = '2024-1-31'");
    // A letter outside ASCII that is upper-cased into a pattern's letter ("ſ" gives "S").
    pg("s longo", "SELECT ſubstring(NOME FROM 1 FOR 3) FROM AÇÃO", "SELECT SUBSTR(NOME,1,3) FROM AÇÃO");
    pg("acentos antes do padrao", "SELECT 'ação', 'São Paulo' FROM CIDADE ORDER BY 1 descending",
       "SELECT 'ação', 'São Paulo' FROM CIDADE ORDER BY 1 DESC");
    // A cut-off "udf_" at the end is taken as an unknown function, whose name runs to the end of
    // the text, closing quote included.
    pg("udf cortado no fim", "SELECT A FROM T WHERE B = 'udf_'", "", FalhaUDF(QStringLiteral("udf_'")));
    // Nothing to rewrite: the text as written.
    const char *iguais[][2] = {
        {"acentos", "SELECT 'São Paulo', 'çãü', 'ÁÉÍÓÚ' FROM CIDADE WHERE UF = 'SP'"},
        {"cortados no fim",
         "SELECT DESCENDIN, SUBSTRIN, POSITIO, ASCII_CHA, KV_BLO, DBMS_LOB.SUBST, UDF FROM UK"},
        {"barra fora de literal", "SELECT A / 2, '01' FROM T WHERE B = '31/2024'"},
        {"barra em literal sem data", "SELECT A || '/' || B FROM T WHERE C = 'a/b/c'"},
        {"literal sem fim", "SELECT A FROM T WHERE D = '01/31/2024"},
        {"data entre literais", "SELECT A FROM T WHERE B = 'X' || 01/31/2024 || 'Y'"},
        {"insert comum",
         "INSERT INTO BENCH (ID, NOME, VALOR, DIA) VALUES (7, 'Cliente 7', 10.50, '2026-12-13')"},
    };
    // Each of these rows expects its own input back unchanged.
    for (const auto &c : iguais)
        pg(c[0], c[1], c[1]);
}

void TstKVTraducao::postgresqlAchaOQueReescreveEmQualquerCaixa()
{
    Verifica();
}

// No server of these two here: every statement must at least translate, with no dialect left.
void TstKVTraducao::comandosDoSistemaTraduzemParaOracleESQLServer()
{
    // Each system command is translated for both drivers with the in-memory catalogue; a failure
    // names the driver and the command.
    for (const QString &driver : {QStringLiteral("Ora"), QStringLiteral("MSSQL")}) {
        const TKVTradutor t(driver, CatalogoNota);
        for (const auto &c : kvtest::ComandosDoSistema()) {
            QString texto = kvtest::TextoDoComando(c.linhas);
            try {
                t.Traduz(texto);
            } catch (const Exception &e) {
                QFAIL(qPrintable(driver + QLatin1Char(' ') + c.nome + QStringLiteral(": ") + e.Message()));
            }
            // Only the upper-case DESCENDING is checked for here.
            QVERIFY2(!texto.contains(QLatin1String("DESCENDING")), qPrintable(c.nome));
        }
    }
    // The Jadlog selection's empty-status test as Oracle reads it ('' is NULL there).
    const auto jadlog = kvtest::ComandosDoSistema();
    // The command is looked up by its name, and the test fails if it is absent.
    const auto it = std::find_if(jadlog.cbegin(), jadlog.cend(),
                                 [](const auto &c) { return c.nome == QLatin1String("Jadlog: notas"); });
    QVERIFY(it != jadlog.cend());
    // COALESCE becomes nvl, and the = '' after it becomes IS NULL, on a line of its own between
    // CRLFs.
    QVERIFY(TKVTradutor(QStringLiteral("Ora"))
                .Traduzido(kvtest::TextoDoComando(it->linhas))
                .contains(QLatin1String("\r\nAND nvl(NOTA.STATUS_VEXLO,'')  IS NULL \r\n")));
}

void TstKVTraducao::expansaoPeloCatalogoDoBanco_data()
{
    kvtest::LinhasServidores();
}

// "Ora" translated on a Firebird or PostgreSQL database whose USER_TAB_COLUMNS plays Oracle's
// catalogue: the column list comes from the query run through Open on that connection, in
// column order, large objects left out, names trimmed.
void TstKVTraducao::expansaoPeloCatalogoDoBanco()
{
    QFETCH(QString, driver);
    TKVDatabase *db = Conexao(driver);
    if (!db) KV_SEM_POSTGRES();
    // The catalogue is read by running TKVQuery::ColunasCatalogo on the cached connection, which
    // is captured as a pointer.
    const TKVTradutor ora(QStringLiteral("Ora"),
                          [db](const QString &tabela) { return TKVQuery::ColunasCatalogo(db, tabela); });
    try {
        // Ordered by COLUMN_ID: FATURA 1, SERIE 2, then DT_EMISSAO 5 with its trailing blank
        // trimmed. OBS (CLOB, 3) and XML (blank-padded ' BLOB ', 4) are left out.
        QCOMPARE(ora.Traduzido(QStringLiteral("SELECT DISTINCT N.* FROM NOTA N WHERE N.FATURA = 1")),
                 QStringLiteral(
                     "SELECT DISTINCT N.FATURA, N.SERIE, N.DT_EMISSAO  FROM NOTA N WHERE N.FATURA = 1\r\n"));
        // GROUP BY expands both aliases. ENTIDADE comes back CODCLI then NOME by COLUMN_ID even
        // though NOME was inserted first, and AS after COUNT(*) is dropped.
        QCOMPARE(ora.Traduzido(
                     QStringLiteral("SELECT E.*, N.*, COUNT(*) AS QTDE FROM NOTA N\r\n"
                                    "LEFT JOIN ENTIDADE E ON (E.CODCLI = N.CODCLI)\r\nGROUP BY N.FATURA")),
                 QStringLiteral(
                     "SELECT E.CODCLI, E.NOME , N.FATURA, N.SERIE, N.DT_EMISSAO , COUNT(*)  QTDE FROM "
                     "NOTA N\r\nLEFT JOIN ENTIDADE E ON (E.CODCLI = N.CODCLI)\r\nGROUP BY N.FATURA\r\n"));
    } catch (const Exception &e) {
        QFAIL(qPrintable(e.Message()));
    }
}

void TstKVTraducao::falhaDoCatalogoChegaComoErroDoOpen_data()
{
    kvtest::LinhasServidores();
}

void TstKVTraducao::falhaDoCatalogoChegaComoErroDoOpen()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    // The Nenhum schema gives a database where the catalogue query the translator runs cannot
    // succeed.
    BancoTeste semCatalogo(driver, kvtest::Esquema::Nenhum);
    const auto db = semCatalogo.Conecta();
    // The lambda holds the connection's unique_ptr by reference, which lives until the end of the
    // test.
    const TKVTradutor ora(QStringLiteral("Ora"), [&db](const QString &tabela) {
        return TKVQuery::ColunasCatalogo(db.get(), tabela);
    });
    QString texto = QStringLiteral("SELECT DISTINCT N.* FROM NOTA N");
    try {
        ora.Traduz(texto);
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &e) {
        // The failure of the catalogue query arrives as an EDatabaseError prefixed "Erro
        // KVQuery.Open: " and naming USER_TAB_COLUMNS.
        QVERIFY2(e.Message().startsWith(QLatin1String("Erro KVQuery.Open: ")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QLatin1String("USER_TAB_COLUMNS"), Qt::CaseInsensitive),
                 qPrintable(e.Message()));
    }
    // The text keeps N.* unexpanded but has already taken the line form with its final CRLF.
    QCOMPARE(texto, QStringLiteral("SELECT DISTINCT N.* FROM NOTA N\r\n"));
}

void TstKVTraducao::falhaNaoEntraNoCache_data()
{
    kvtest::LinhasServidores();
}

// A failing statement leaves no cache entry: written again it fails again with the same message
// (and never runs the previous statement's translation); the good pair stays usable.
void TstKVTraducao::falhaNaoEntraNoCache()
{
    QFETCH(QString, driver);
    TKVDatabase *db = Conexao(driver);
    if (!db) KV_SEM_POSTGRES();
    // The good statement reads NOTA_001, whose single row has invoice 0012341; its DESCENDING must
    // become DESC.
    const QString bom = QStringLiteral("SELECT FATURA FROM NOTA_001 ORDER BY FATURA DESCENDING");
    const QString ruim = QStringLiteral("SELECT UDF_NADA(FATURA) FROM NOTA_001");
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL.SetText(bom);
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("FATURA"))->AsString(), QStringLiteral("0012341"));
    q.Close();
    // The second pass must repeat the same message, so the first failure cannot have left a cached
    // translation behind.
    for (int vez = 0; vez < 2; ++vez) {
        q.SQL.SetText(ruim);
        try {
            q.Open();
            QFAIL("deveria falhar");
        } catch (const EDatabaseError &e) {
            // Open wraps the translation failure with the "Erro KVQuery.Open: " prefix.
            QCOMPARE(e.Message(),
                     QStringLiteral("Erro KVQuery.Open: ") + FalhaUDF(QStringLiteral("UDF_NADA")));
        }
        QVERIFY(!q.Active());
        // SQLAnterior keeps the last translation that succeeded, not the failing text.
        QCOMPARE(q.SQLAnterior(), L(QStringLiteral("SELECT FATURA FROM NOTA_001 ORDER BY FATURA DESC")));
    }
    // ExecSQL lets the translation's own failure through: a plain Exception.
    q.SQL.SetText(ruim);
    try {
        q.ExecSQL();
        QFAIL("deveria falhar");
    } catch (const EDatabaseError &) {
        QFAIL("a falha da tradução não é um erro de banco");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), FalhaUDF(QStringLiteral("UDF_NADA")));
    }
    q.SQL.SetText(bom);
    q.Open();
    // After Open, SQL.Text holds the translated text of the good statement.
    QCOMPARE(q.SQL.Text(), L(QStringLiteral("SELECT FATURA FROM NOTA_001 ORDER BY FATURA DESC")));
    QCOMPARE(q.RecordCount(), 1);
}

// A query run again without its text written again holds the translation, which is used as it
// stands: a day-first Oracle date is not read month first a second time.
void TstKVTraducao::consultaRepetidaNaoETraduzidaDeNovo()
{
    // The Oracle database is never connected; TraduzSQL works on the text alone.
    TKVDatabase ora;
    ora.SetDriverName(QStringLiteral("Ora"));
    TKVQuery q;
    q.SetDatabase(&ora);
    q.SQL << QStringLiteral("SELECT FATURA FROM NOTA WHERE DT_EMISSAO = '05/12/2023'");
    const QString traduzido = L(QStringLiteral("SELECT FATURA FROM NOTA WHERE DT_EMISSAO = '12/05/2023'"));
    // The first translation swaps day and month: '05/12/2023' becomes '12/05/2023'.
    q.TraduzSQL();
    QCOMPARE(q.SQL.Text(), traduzido);
    // Translating again would swap it back to '05/12/2023'; the text must stay '12/05/2023'.
    q.TraduzSQL();
    QCOMPARE(q.SQL.Text(), traduzido);
    // Written again by the caller: the cache answers with the same translation.
    q.SQL.SetText(QStringLiteral("SELECT FATURA FROM NOTA WHERE DT_EMISSAO = '05/12/2023'"));
    q.TraduzSQL();
    QCOMPARE(q.SQL.Text(), traduzido);
}

void TstKVTraducao::kvtraduz_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QByteArray>("catalogo"); // written to a file passed as --catalogue
    QTest::addColumn<int>("saida");
    QTest::addColumn<QByteArray>("saidaPadrao");
    QTest::addColumn<QString>("erroPadrao"); // a part of it

    // Exit codes in these rows are 0 on success, 1 on a translation failure and 2 on bad arguments
    // or a bad catalogue line.
    QTest::newRow("PG, linhas com LF, sem a ultima")
        << QStringList{QStringLiteral("--driver"), QStringLiteral("PG")}
        << QByteArray("SELECT * FROM NOTA\nWHERE DT = '01/31/2024'\nORDER BY FATURA DESCENDING")
        << QByteArray() << 0
        << QByteArray("SELECT * FROM NOTA\r\nWHERE DT = '2024-1-31'\r\nORDER BY FATURA DESC\r\n")
        << QString();
    QTest::newRow("FB, texto em UTF-8")
        << QStringList{QStringLiteral("--driver=FB")} << QByteArray("SELECT 'São' || UDF_TRIM(A) FROM T\r\n")
        << QByteArray() << 0 << QByteArray("SELECT 'São' || TRIM(A) FROM T\r\n") << QString();
    QTest::newRow("falha de traducao") << QStringList{QStringLiteral("--driver"), QStringLiteral("FB")}
                                       << QByteArray("SELECT UDF_NVL(A) FROM T") << QByteArray() << 1
                                       << QByteArray() << FalhaUDF(QStringLiteral("UDF_NVL"));
    // Catalogue lines are table;column;type. Blank lines and CRLF are accepted, the CLOB column
    // and other tables are left out, and " SERIE " is trimmed, so N.* gives N.FATURA, N.SERIE.
    QTest::newRow("Ora com catalogo")
        << QStringList{QStringLiteral("--driver"), QStringLiteral("Ora")}
        << QByteArray("SELECT DISTINCT N.* FROM NOTA N")
        << QByteArray("NOTA;FATURA;VARCHAR2\nNOTA;OBS;CLOB\r\n\nOUTRA;X;NUMBER\nNOTA; SERIE ;VARCHAR2\n") << 0
        << QByteArray("SELECT DISTINCT N.FATURA, N.SERIE  FROM NOTA N\r\n") << QString();
    // With no catalogue, expanding N.* fails with exit code 1 and the unavailability message.
    QTest::newRow("Ora sem catalogo")
        << QStringList{QStringLiteral("--driver"), QStringLiteral("Ora")}
        << QByteArray("SELECT DISTINCT N.* FROM NOTA N") << QByteArray() << 1 << QByteArray()
        << QStringLiteral("Catálogo de colunas indisponível para expandir N.*");
    // A line with only two fields makes the tool exit with 2 and put ":1:" in its error output.
    QTest::newRow("catalogo com linha ruim")
        << QStringList{QStringLiteral("--driver"), QStringLiteral("Ora")} << QByteArray("SELECT 1 FROM T")
        << QByteArray("NOTA;FATURA\n") << 2 << QByteArray() << QStringLiteral(":1:");
    // Without --driver the tool exits with 2, and its error mentions the option.
    QTest::newRow("sem --driver") << QStringList() << QByteArray("SELECT 1") << QByteArray() << 2
                                  << QByteArray() << QStringLiteral("--driver");
}

void TstKVTraducao::kvtraduz()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QByteArray, entrada);
    QFETCH(QByteArray, catalogo);
    QFETCH(int, saida);
    QFETCH(QByteArray, saidaPadrao);
    QFETCH(QString, erroPadrao);
    // The directory and the catalogue file in it are removed when the test ends.
    QTemporaryDir pasta;
    if (!catalogo.isEmpty()) {
        QFile f(pasta.filePath(QStringLiteral("catalogo.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(catalogo);
        // The file is closed when f leaves this block, so its contents are flushed before the tool
        // starts.
        argumentos << QStringLiteral("--catalogue") << f.fileName();
    }
    QProcess p;
    p.start(QStringLiteral(KVTRADUZ), argumentos);
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    // Closing the write channel gives the tool end of input after the statement.
    p.write(entrada);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    // Standard error is read before the checks so every failure message can show it.
    const QByteArray erro = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == saida, erro.constData());
    QCOMPARE(p.readAllStandardOutput(), saidaPadrao);
    if (!erroPadrao.isEmpty())
        QVERIFY2(QString::fromUtf8(erro).contains(erroPadrao), erro.constData());
    else
        QVERIFY2(erro.isEmpty(), erro.constData());
}

QTEST_GUILESS_MAIN(TstKVTraducao)
#include "tst_kvtraducao.moc"
