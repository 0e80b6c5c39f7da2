// TKVDatabase and TKVTransaction: description split, parameter lines and mapping rules per
// driver, field types on real servers, transaction defaults, GetDatabase, GravaLog, bad input.

#include "kvdatabase.h"
#include "kverros.h"
#include "kvfields.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QElapsedTimer>
#include <QTest>

using kvtest::BancoTeste;

// Qt Test fixture for TKVDatabase and its TKVTransaction; cases built on BancoTeste work against a
// database it prepares, the others only set properties or connect to addresses where nothing
// answers.
class TstKVDatabase : public QObject
{
    Q_OBJECT
private slots:
    void divideDatabaseName_data();
    void divideDatabaseName();
    void nomeEmBrancoNaoMudaNada();
    void parametrosERegras_data();
    void parametrosERegras();
    void conectarDuasVezesNaoDobra();
    void tiposDosCampos_data();
    void tiposDosCampos();
    // The four transaction and session cases share the row set built by
    // kvtest::LinhasServidoresComServidorFB, each row giving a "driver" column.
    void transacaoNuncaConfirmaSozinha_data() { kvtest::LinhasServidoresComServidorFB(); }
    void transacaoNuncaConfirmaSozinha();
    void commitRetainingMantemTransacao_data() { kvtest::LinhasServidoresComServidorFB(); }
    void commitRetainingMantemTransacao();
    void leituraConfirmada_data() { kvtest::LinhasServidoresComServidorFB(); }
    void leituraConfirmada();
    void sessaoPerdidaEReconectada_data() { kvtest::LinhasServidoresComServidorFB(); }
    void sessaoPerdidaEReconectada();
    void getDatabase();
    void gravaLog();
    void conexaoRuim();
    void senhaErradaNaoApareceNaMensagem();
};

// SetDatabaseName splits "host:database" at the first colon: "srv01:C:\ERP\DADOS.FDB" gives host
// "srv01" and database "C:\ERP\DADOS.FDB", so the drive letter's colon stays in the path. Only the
// database part is trimmed, and SQLite names are not split.
void TstKVDatabase::divideDatabaseName_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::newRow("host e caminho Windows") << "FB"
                                            << R"(srv01:C:\ERP\DADOS.FDB)"
                                            << "srv01"
                                            << R"(C:\ERP\DADOS.FDB)";
    QTest::newRow("SQLite não divide") << "SQLite"
                                       << "srv01:ORCL"
                                       << ""
                                       << "srv01:ORCL";
    QTest::newRow("caminho sem host") << "FB"
                                      << "/dados/erp.fdb"
                                      << ""
                                      << "/dados/erp.fdb";
    QTest::newRow("host não aparado, banco aparado") << "PG"
                                                     << " srv : erp "
                                                     << " srv "
                                                     << "erp";
    QTest::newRow("MSSQL divide") << "MSSQL"
                                  << "sql01:ERP"
                                  << "sql01"
                                  << "ERP";
}

// HostName is set to "antigo" first so each row shows the split overwrites it, with an empty
// string when there is no host or the driver is SQLite, while DatabaseName keeps the raw value.
void TstKVDatabase::divideDatabaseName()
{
    QFETCH(QString, driver);
    QFETCH(QString, valor);
    TKVDatabase db;
    db.SetDriverName(driver);
    db.SetHostName(QStringLiteral("antigo"));
    db.SetDatabaseName(valor);
    QCOMPARE(db.DatabaseName(), valor);
    QFETCH(QString, host);
    QFETCH(QString, database);
    QCOMPARE(db.HostName(), host);
    QCOMPARE(db.Database(), database);
}

// A blank name is stored as given but not split, so the host and database taken from "srv:/a.fdb"
// survive.
void TstKVDatabase::nomeEmBrancoNaoMudaNada()
{
    TKVDatabase db;
    db.SetDriverName(QStringLiteral("FB"));
    db.SetDatabaseName(QStringLiteral("srv:/a.fdb"));
    db.SetDatabaseName(QStringLiteral("   "));
    QCOMPARE(db.DatabaseName(), QStringLiteral("   "));
    QCOMPARE(db.HostName(), QStringLiteral("srv"));
    QCOMPARE(db.Database(), QStringLiteral("/a.fdb"));
}

// esperado is Params() joined with '|', regras the number of map rules. The rows show which lines
// are conditional: Server only with a host, User_name only with a user, Port only when not zero;
// Firebird adds Protocol=TCPIP with a server and PageSize=4096 always, Oracle adds
// AuthMode=NORMAL, and the password is trimmed.
void TstKVDatabase::parametrosERegras_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<int>("porta");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<int>("regras");
    // Hosts are 127.0.0.1 on closed ports, so that each connect fails at once.
    QTest::newRow("FB servidor")
        << "FB"
        << R"(127.0.0.1:C:\ERP\DADOS.FDB)"
        << "SYSDBA" << 0
        << R"(Server=127.0.0.1|Database=C:\ERP\DADOS.FDB|User_name=SYSDBA|Password=segredo|Protocol=TCPIP|PageSize=4096)"
        << 3;
    QTest::newRow("FB embutido") << "FB"
                                 << "/nao/existe/erp.fdb"
                                 << "" << 0 << "Database=/nao/existe/erp.fdb|Password=segredo|PageSize=4096"
                                 << 3;
    QTest::newRow("PG com porta") << "PG"
                                  << "127.0.0.1:erp"
                                  << "" << 1 << "Server=127.0.0.1|Database=erp|Password=segredo|Port=1" << 7;
    QTest::newRow("Ora") << "Ora"
                         << "127.0.0.1:ORCL"
                         << "ERP" << 0
                         << "Server=127.0.0.1|Database=ORCL|User_name=ERP|Password=segredo|AuthMode=NORMAL"
                         << 6;
    QTest::newRow("MSSQL só o comum")
        << "MSSQL"
        << "127.0.0.1:erp"
        << "" << 1 << "Server=127.0.0.1|Database=erp|Password=segredo|Port=1" << 0;
    // An empty name still yields "Database=" with nothing after it; this row relies on the host
    // and database being cleared before the connect.
    QTest::newRow("banco vazio") << "MSSQL"
                                 << ""
                                 << "" << 0 << "Database=|Password=segredo" << 0;
    QTest::newRow("SQLite") << "SQLite"
                            << ":memory:"
                            << "" << 0 << "Database=:memory:|Password=segredo" << 0;
}

void TstKVDatabase::parametrosERegras()
{
    QFETCH(QString, driver);
    QFETCH(QString, nome);
    QFETCH(QString, usuario);
    QFETCH(int, porta);
    QFETCH(QString, esperado);
    QFETCH(int, regras);

    TKVDatabase db;
    // A previous connect with other rules: they must be gone afterwards.
    db.SetDriverName(QStringLiteral("PG"));
    db.SetDatabaseName(QStringLiteral("127.0.0.1:x"));
    db.SetPort(1);
    // The PG connect to port 1 must fail with EDatabaseError yet leave PG's seven map rules
    // installed, which the second connect must then replace.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.SetConnected(true));
    QCOMPARE(int(db.MapRules().size()), 7);

    db.SetHostName(QString());
    db.SetDatabase(QString());
    db.SetDriverName(driver);
    db.SetDatabaseName(nome);
    db.SetUser(usuario);
    db.SetPassword(QStringLiteral(" segredo "));
    db.SetPort(porta);
    // SQLite with ":memory:" can connect while the other rows fail; either way Params and the
    // rules are checked afterwards, and any error text must not carry the password.
    try {
        db.SetConnected(true);
    } catch (const EDatabaseError &e) {
        QVERIFY2(!e.Message().contains(QStringLiteral("segredo")), qPrintable(e.Message()));
    }
    QCOMPARE(db.Params().join(QLatin1Char('|')), esperado);
    QCOMPARE(int(db.MapRules().size()), regras);
    // OwnMapRules is true exactly in the rows where the driver installed rules.
    QCOMPARE(db.OwnMapRules(), regras > 0);

    using D = TKVDataType;
    // Rules are compared by value and by position, so their order is part of what each driver sets
    // up.
    if (driver == QLatin1String("FB")) {
        QCOMPARE(db.MapRules()[0], (TKVMapRule{D::dtBCD, D::dtDouble, 2, 21, 2, 15}));
        QCOMPARE(db.MapRules()[1], (TKVMapRule{D::dtFmtBCD, D::dtDouble, 2, 21, 2, 15}));
        QCOMPARE(db.MapRules()[2], (TKVMapRule{D::dtDateTimeStamp, D::dtTime}));
    } else if (driver == QLatin1String("Ora")) {
        QCOMPARE(db.MapRules()[0], (TKVMapRule{D::dtBCD, D::dtCurrency, 0, 18, 2, 4, 2, 8}));
        QCOMPARE(db.MapRules()[2], (TKVMapRule{D::dtBCD, D::dtInt32, 0, 9, 0, 0, 0, 0}));
        QCOMPARE(db.MapRules()[5], (TKVMapRule{D::dtWideHMemo, D::dtHMemo}));
    } else if (driver == QLatin1String("PG")) {
        QCOMPARE(db.MapRules()[0], (TKVMapRule{D::dtBCD, D::dtCurrency}));
        QCOMPARE(db.MapRules()[6], (TKVMapRule{D::dtWideString, D::dtAnsiString}));
    }
}

// Disconnecting and connecting again must rebuild Params instead of appending to them: the list is
// unchanged and PageSize occurs once.
void TstKVDatabase::conectarDuasVezesNaoDobra()
{
    BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Nenhum);
    auto db = banco.Conecta();
    const QStringList primeira = db->Params();
    db->SetConnected(false);
    db->SetConnected(true);
    QCOMPARE(db->Params(), primeira);
    QCOMPARE(primeira.filter(QStringLiteral("PageSize=")).size(), 1);
    QVERIFY(db->Connected());
}

// Each row names a column of the TIPOS table built in tiposDosCampos, the DataType name and
// ClassName expected for its field, and AsString's text, which uses a comma for decimals and
// day/month/year dates.
void TstKVDatabase::tiposDosCampos_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("coluna");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<QString>("valor");
    // Firebird: decimals with 2..15 places become doubles; timestamps time values.
    QTest::newRow("FB dinheiro") << "FB"
                                 << "DINHEIRO"
                                 << "ftFloat"
                                 << "TField"
                                 << "1234,56";
    QTest::newRow("FB inteiro") << "FB"
                                << "INTEIRO"
                                << "ftInteger"
                                << "TField"
                                << "42";
    QTest::newRow("FB data") << "FB"
                             << "DIA"
                             << "ftDate"
                             << "TField"
                             << "25/12/2026";
    QTest::newRow("FB timestamp") << "FB"
                                  << "MOMENTO"
                                  << "ftTime"
                                  << "TField"
                                  << "25/12/2026 13:45:10";
    QTest::newRow("FB texto") << "FB"
                              << "NOME"
                              << "ftWideString"
                              << "TField"
                              << "São Paulo";
    QTest::newRow("FB memo") << "FB"
                             << "OBS"
                             << "ftWideMemo"
                             << "TField"
                             << "linha longa";
    QTest::newRow("FB numeric largo") << "FB"
                                      << "LARGO"
                                      << "ftFloat"
                                      << "TField"
                                      << "1,25";
    // NUMERIC(9,1) has one decimal place, below the range the Firebird rules turn into doubles, so
    // it stays BCD.
    QTest::newRow("FB uma casa fica BCD") << "FB"
                                          << "UMA_CASA"
                                          << "ftBCD"
                                          << "TField"
                                          << "7,5";
    // PostgreSQL: money-like decimals as currency, wide text as 8-bit text, text as memo.
    QTest::newRow("PG dinheiro") << "PG"
                                 << "DINHEIRO"
                                 << "ftCurrency"
                                 << "TKVFloatField"
                                 << "1234,56";
    QTest::newRow("PG inteiro") << "PG"
                                << "INTEIRO"
                                << "ftInteger"
                                << "TField"
                                << "42";
    QTest::newRow("PG data") << "PG"
                             << "DIA"
                             << "ftDate"
                             << "TField"
                             << "25/12/2026";
    QTest::newRow("PG timestamp") << "PG"
                                  << "MOMENTO"
                                  << "ftTime"
                                  << "TField"
                                  << "25/12/2026 13:45:10";
    QTest::newRow("PG texto") << "PG"
                              << "NOME"
                              << "ftString"
                              << "TField"
                              << "São Paulo";
    // PostgreSQL's TEXT column becomes ftMemo in a TKVBlobField, while Firebird's text blob stays
    // ftWideMemo in a plain TField.
    QTest::newRow("PG memo") << "PG"
                             << "OBS"
                             << "ftMemo"
                             << "TKVBlobField"
                             << "linha longa";
    QTest::newRow("PG numeric largo") << "PG"
                                      << "LARGO"
                                      << "ftFloat"
                                      << "TField"
                                      << "1,25";
}

void TstKVDatabase::tiposDosCampos()
{
    QFETCH(QString, driver);
    // PG rows pass through KV_EXIGE_POSTGRES before any server work.
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    QFETCH(QString, coluna);
    QFETCH(QString, tipo);
    QFETCH(QString, classe);
    QFETCH(QString, valor);

    BancoTeste banco(driver, kvtest::Esquema::Nenhum);
    const bool fb = driver == QLatin1String("FB");
    // The table differs per server only in the memo column's type and LARGO's precision, 18 on
    // Firebird and 30 on PostgreSQL; both keep scale 4 and are expected as floats.
    banco.Executa(QStringLiteral("CREATE TABLE TIPOS (DINHEIRO NUMERIC(15,2), INTEIRO INTEGER, DIA DATE, "
                                 "MOMENTO TIMESTAMP, NOME VARCHAR(40), OBS %1, UMA_CASA NUMERIC(9,1), "
                                 "LARGO NUMERIC(%2,4))")
                      .arg(fb ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("TEXT"))
                      .arg(fb ? 18 : 30));
    banco.Executa(
        QStringLiteral("INSERT INTO TIPOS VALUES (1234.56, 42, '2026-12-25', '2026-12-25 13:45:10', "
                       "'São Paulo', 'linha longa', 7.5, 1.25)"));
    auto db = banco.Conecta();
    TKVQuery q;
    q.SetDatabase(db.get());
    q.SQL.Add(QStringLiteral("SELECT * FROM TIPOS"));
    q.Open();
    TField *f = q.FieldByName(coluna);
    QCOMPARE(NomeTipoCampo(f->DataType()), tipo);
    QCOMPARE(f->ClassName(), classe);
    QCOMPARE(f->AsString(), valor);
    // Although mapped to ftTime, the timestamp must still carry its date.
    if (coluna == QLatin1String("MOMENTO")) // the date of a timestamp is kept
        QCOMPARE(f->AsDateTime(), QDateTime(QDate(2026, 12, 25), QTime(13, 45, 10)));
    if (auto *ff = dynamic_cast<TKVFloatField *>(f)) QVERIFY(!ff->Currency());
}

void TstKVDatabase::transacaoNuncaConfirmaSozinha()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste banco(driver, kvtest::Esquema::Erp);
    auto db = banco.Conecta();
    // Defaults: no transaction until work needs one, no auto-commit, auto-start on; the ExecSQL
    // below is what starts the transaction.
    QVERIFY(!db->Transaction()->Active());
    QVERIFY(!db->Transaction()->AutoCommit());
    QVERIFY(db->Transaction()->AutoStart());
    TKVQuery q;
    q.SetDatabase(db.get());
    q.SQL.Add(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Empresa')"));
    q.ExecSQL();
    QVERIFY(db->Transaction()->Active());
    // Not visible to anyone else: nothing was committed.
    QCOMPARE(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), 0);
    // Closing the connection rolls back.
    db->SetConnected(false);
    QVERIFY(!db->Transaction()->Active());
    // After reconnecting, the count through this same connection is still 0, so the disconnect
    // rolled the insert back.
    db->SetConnected(true);
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("SELECT COUNT(*) AS N FROM EMPRESA"));
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("N"))->AsInteger(), 0);
}

void TstKVDatabase::commitRetainingMantemTransacao()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste banco(driver, kvtest::Esquema::Erp);
    auto db = banco.Conecta();
    TKVQuery q;
    q.SetDatabase(db.get());
    q.SQL.Add(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Empresa')"));
    q.ExecSQL();
    // CommitRetaining makes the first insert visible (count 1) yet leaves the transaction active;
    // the second insert is then lost on disconnect, so the count stays 1.
    db->Transaction()->CommitRetaining();
    QVERIFY(db->Transaction()->Active());
    QCOMPARE(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), 1);
    // Work after the commit is again uncommitted and rolled back on disconnect.
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_002', 'Outra')"));
    q.ExecSQL();
    db->SetConnected(false);
    QCOMPARE(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), 1);
}

// A transaction that stays open sees what another connection committed meanwhile, and updates
// a row the other connection changed and committed: read committed on both servers (a snapshot
// would count one row and refuse the update as a conflict).
void TstKVDatabase::leituraConfirmada()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste banco(driver, kvtest::Esquema::Nenhum);
    banco.Executa({QStringLiteral("CREATE TABLE CONTA (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"),
                   QStringLiteral("INSERT INTO CONTA VALUES (1, 10)")});
    auto a = banco.Conecta();
    auto b = banco.Conecta();
    TKVQuery qa;
    qa.SetDatabase(a.get());
    qa.SQL << QStringLiteral("SELECT COUNT(*) AS N, SUM(V) AS S FROM CONTA");
    // This Open starts a's transaction, which stays active after Close.
    qa.Open();
    QCOMPARE(qa.FieldByName(QStringLiteral("N"))->AsInteger(), 1);
    QVERIFY(a->Transaction()->Active());
    qa.Close();

    TKVQuery qb;
    qb.SetDatabase(b.get());
    // b inserts (2, 20) and changes row 1 from 10 to 11, then commits.
    qb.SQL << QStringLiteral("INSERT INTO CONTA VALUES (2, 20)");
    qb.ExecSQL();
    qb.SQL.SetText(QStringLiteral("UPDATE CONTA SET V = 11 WHERE ID = 1"));
    qb.ExecSQL();
    b->Transaction()->Commit();

    // Still the transaction the first Open started (nothing committed it).
    QVERIFY(a->Transaction()->Active());
    qa.Open();
    // Under read committed a now sees two rows summing to 11 + 20 = 31.
    QCOMPARE(qa.FieldByName(QStringLiteral("N"))->AsInteger(), 2);
    QCOMPARE(qa.FieldByName(QStringLiteral("S"))->AsInteger(), 31);
    qa.Close();
    // Only Firebird is asked for its isolation level by name.
    if (banco.Driver() == QLatin1String("FB")) {
        qa.SQL.SetText(
            QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') AS I FROM RDB$DATABASE"));
        qa.Open();
        QCOMPARE(qa.FieldByName(QStringLiteral("I"))->AsString(), QStringLiteral("READ COMMITTED"));
        qa.Close();
    }
    // Row 1 was changed and committed by b; under read committed a's update applies to 11, giving
    // 12 after a commits.
    qa.SQL.SetText(QStringLiteral("UPDATE CONTA SET V = V + 1 WHERE ID = 1"));
    qa.ExecSQL();
    QCOMPARE(qa.RowsAffected(), 1);
    a->Transaction()->Commit();
    QCOMPARE(banco.Valor(QStringLiteral("SELECT V FROM CONTA WHERE ID = 1")).toInt(), 12);
}

// The server ends the session (a DBA, a restart): Responde says so with the server's text, and
// Reconecta makes a working connection again with no transaction left over from the lost one.
void TstKVDatabase::sessaoPerdidaEReconectada()
{
    QFETCH(QString, driver);
    BancoTeste banco(driver, kvtest::Esquema::Erp);
    auto db = banco.Conecta();
    QString erro;
    // Responde returns true while the connection answers and otherwise fills the given string with
    // the error text.
    QVERIFY2(db->Responde(&erro), qPrintable(erro));
    TKVQuery q;
    q.SetDatabase(db.get());
    q.SQL.Add(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Empresa')"));
    q.ExecSQL();
    QVERIFY(db->Transaction()->Active());

    banco.EncerraSessao(db.get());

    // The lost session must be reported as false with a non-empty message that, when the test
    // database uses a password, does not contain it.
    QVERIFY(!db->Responde(&erro));
    QVERIFY(!erro.isEmpty());
    if (!banco.Password().isEmpty()) QVERIFY2(!erro.contains(banco.Password()), qPrintable(erro));
    db->Reconecta();
    QVERIFY2(db->Responde(&erro), qPrintable(erro));
    // Reconecta leaves no transaction active, and the uncommitted '_001' insert is gone from the
    // table.
    QVERIFY(!db->Transaction()->Active());
    // The uncommitted insert went with the lost session; the connection works as a new one.
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) AS N FROM EMPRESA"));
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("N"))->AsInteger(), 0);
    q.Close();
    q.SQL.SetText(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_002', 'Outra')"));
    q.ExecSQL();
    // CommitRetaining on the new connection makes '_002' visible to banco.Valor, so the count is
    // 1.
    db->Transaction()->CommitRetaining();
    QCOMPARE(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), 1);
}

// GetDatabase(nullptr) throws "Conexão pai não existe." and leaves the child's properties
// untouched, "antes" included.
void TstKVDatabase::getDatabase()
{
    TKVDatabase filho;
    filho.SetDatabaseName(QStringLiteral("antes"));
    try {
        filho.GetDatabase(nullptr);
        QFAIL("sem pai deveria falhar");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Conexão pai não existe."));
    }
    QCOMPARE(filho.DatabaseName(), QStringLiteral("antes"));

    BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Nenhum);
    auto pai = banco.Conecta();
    pai->SetPort(0);
    // With a connected parent the child copies its properties and connects; Database and User
    // match the parent's afterwards.
    filho.GetDatabase(pai.get());
    QVERIFY(filho.Connected());
    QCOMPARE(filho.Database(), pai->Database());
    QCOMPARE(filho.User(), pai->User());

    // ruim is never connected and names a file that does not exist.
    TKVDatabase ruim;
    ruim.SetDriverName(QStringLiteral("FB"));
    ruim.SetDatabaseName(banco.Pasta() + QStringLiteral("/nao-existe.fdb"));
    ruim.SetUser(QStringLiteral("SYSDBA"));
    try {
        filho.GetDatabase(&ruim);
        QFAIL("pai ruim deveria falhar");
    } catch (const EDatabaseError &e) {
        // The prefix "Erro ao abrir a base " plus a CR is 22 characters, so a size above 22 proves
        // the server's text follows.
        QVERIFY2(e.Message().startsWith(QStringLiteral("Erro ao abrir a base \r")), qPrintable(e.Message()));
        QVERIFY2(e.Message().size() > 22, "a mensagem do servidor vem depois");
    }
    // The copy happens before the failed connect, so the child keeps ruim's Database and ends
    // disconnected.
    QCOMPARE(filho.Database(), ruim.Database()); // copied properties stay
    QVERIFY(!filho.Connected());
}

void TstKVDatabase::gravaLog()
{
    BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Nenhum);
    auto db = banco.Conecta();
    // GravaLog starts off with no log data; switching it on fills DadosGravaLog with the machine
    // name, at most 15 characters, and a non-empty IP.
    QVERIFY(!db->GravaLog());
    QVERIFY(!db->DadosGravaLog());
    db->SetGravaLog(true);
    QVERIFY(db->DadosGravaLog());
    QCOMPARE(db->DadosGravaLog()->NmMaquina, TKVDatabase::NomeMaquina());
    QVERIFY(!db->DadosGravaLog()->NrIP.isEmpty());
    QVERIFY(TKVDatabase::NomeMaquina().size() <= 15);
    // Disconnecting turns the flag off but keeps the data, reconnecting leaves it off, and only
    // SetGravaLog(false) drops the data.
    db->SetConnected(false);
    QVERIFY(!db->GravaLog());
    QVERIFY(db->DadosGravaLog()); // kept through the disconnect
    db->SetConnected(true);
    QVERIFY(!db->GravaLog()); // reconnecting does not switch it on again
    db->SetGravaLog(false);
    QVERIFY(!db->DadosGravaLog());
}

// For each driver a failed connect must throw EDatabaseError whose message contains the row's text
// and never the password, and leave Connected false, all within 20 seconds.
void TstKVDatabase::conexaoRuim()
{
    struct Caso {
        const char *driver;
        QString nome;
        const char *trecho; // expected in the message
    };
    QTemporaryDir pasta;
    // Rows: a Firebird file missing from an empty temporary folder, a Firebird server given as
    // host/port on port 1, PostgreSQL on port 1, Oracle, and an unknown driver name.
    const Caso casos[] = {
        {"FB", pasta.filePath(QStringLiteral("falta.fdb")), "falta.fdb"},
        {"FB", QStringLiteral("127.0.0.1/1:/x.fdb"),
         "Unable to complete network request to host \"127.0.0.1\""},
        {"PG", QStringLiteral("127.0.0.1:erp"), "127.0.0.1"},
        {"Ora", QStringLiteral("127.0.0.1:ORCL"), "QOCI"},
        // Any other driver is SQL Server, reached through ODBC.
        {"XYZ", QStringLiteral("127.0.0.1:erp"), "Unable to connect"},
    };
    for (const Caso &c : casos) {
        TKVDatabase db;
        db.SetDriverName(QString::fromLatin1(c.driver));
        db.SetDatabaseName(c.nome);
        db.SetUser(QStringLiteral("SYSDBA"));
        db.SetPassword(QStringLiteral("MinhaSenha123"));
        // Only PG sets port 1 here; the second Firebird row carries its port in the name, after
        // the slash.
        if (QLatin1String(c.driver) == QLatin1String("PG")) db.SetPort(1);
        QElapsedTimer relogio;
        relogio.start();
        try {
            db.SetConnected(true);
            QFAIL(qPrintable(QStringLiteral("deveria falhar: ") + c.nome));
        } catch (const EDatabaseError &e) {
            QVERIFY2(!e.Message().isEmpty(), c.driver);
            QVERIFY2(e.Message().contains(QLatin1String(c.trecho)), qPrintable(e.Message()));
            QVERIFY2(!e.Message().contains(QStringLiteral("MinhaSenha123")), qPrintable(e.Message()));
        }
        QVERIFY(!db.Connected());
        // Nothing listens there: the start-up must hear so within seconds, not hang on it.
        QVERIFY2(relogio.elapsed() < 20000, c.driver);
    }
}

// Against the PostgreSQL server from BancoTeste, with its database, port and user, only the
// password is wrong: the server's authentication error must come through and the password must
// not.
void TstKVDatabase::senhaErradaNaoApareceNaMensagem()
{
    KV_EXIGE_POSTGRES();
    BancoTeste banco(QStringLiteral("PG"), kvtest::Esquema::Nenhum);
    TKVDatabase db;
    db.SetDriverName(QStringLiteral("PG"));
    db.SetDatabaseName(banco.DatabaseName());
    db.SetPort(banco.Port());
    db.SetUser(banco.User());
    db.SetPassword(QStringLiteral("SenhaErrada#77"));
    try {
        db.SetConnected(true);
        QFAIL("senha errada deveria falhar");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("password authentication failed")),
                 qPrintable(e.Message()));
        QVERIFY(!e.Message().contains(QStringLiteral("SenhaErrada#77")));
    }
}

QTEST_GUILESS_MAIN(TstKVDatabase)
#include "tst_kvdatabase.moc"
