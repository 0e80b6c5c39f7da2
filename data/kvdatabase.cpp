/*
 * Manages a database connection through Qt SQL and its transactions. TKVDatabase turns its
 * properties into "Name=value" parameter lines (MontaParametros) and per-driver type-mapping rules
 * (InstalaRegras), then opens a QSqlDatabase under a connection name of its own (Conecta);
 * SetConnected(true) runs these in that order, since Conecta reads the lines back. TKVTransaction
 * starts, commits and rolls back through its connection's QSqlDatabase. Readers holding a
 * half-read result register a callback that ends it; commit, rollback, disconnect and the liveness
 * test run those callbacks first. Cancelamento hands out a function that cancels a running
 * statement on PostgreSQL or Firebird.
 */
#include "kvdatabase.h"

#include "kverros.h"
#include "kvfirebird.h"

#include <QAtomicInt>
#include <QDir>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>

#include <ibase.h>
#include <libpq-fe.h>
#include <unistd.h>

namespace
{

// Gives each TKVDatabase a distinct Qt connection name; fetchAndAddRelaxed returns the old value,
// so the first instance is "KVDatabase-0".
QAtomicInt gProximaConexao;

// Value of an ODBC connection-string attribute. One holding a character the connection-string
// grammar gives a meaning to (";" ends the attribute) or blanks at its ends is braced, so it
// cannot end early or change another attribute; a plain one goes as it is, since some drivers
// (psqlODBC) keep braces as part of a value such as the server name.
QString ValorOdbc(const QString &v)
{
    // Any of these characters forces braces. For example "a;b" becomes "{a;b}", and an empty value
    // becomes "{}".
    static const QString especiais = QStringLiteral("[]{}(),;?*=!@");
    bool precisa = v.isEmpty() || v.front().isSpace() || v.back().isSpace();
    for (const QChar c : v)
        precisa = precisa || especiais.contains(c);
    if (!precisa) return v;
    QString s = v;
    // A closing brace inside a braced value is doubled so it does not end the value: "p}w;"
    // becomes "{p}}w;}".
    s.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + s + QLatin1Char('}');
}

// Value of a parameter line ("Name=value").
QString Parametro(const QStringList &params, const QString &nome)
{
    // The '=' in the prefix keeps "Database" from matching a line such as "DatabaseX=...". The
    // match is case-sensitive, the first matching line wins, and a missing name gives an empty
    // string.
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString &p : params)
        if (p.startsWith(prefixo)) return p.mid(prefixo.size());
    return {};
}

} // namespace

QString NomeTipoDado(TKVDataType tipo)
{
    static const char *nomes[] = {"dtUnknown",       "dtBoolean",    "dtInt16",      "dtInt32",
                                  "dtInt64",         "dtDouble",     "dtCurrency",   "dtBCD",
                                  "dtFmtBCD",        "dtDate",       "dtTime",       "dtDateTime",
                                  "dtDateTimeStamp", "dtAnsiString", "dtWideString", "dtMemo",
                                  "dtWideMemo",      "dtHMemo",      "dtWideHMemo",  "dtBlob"};
    // The enum's numeric value is the index, so the names must stay in the order of the
    // TKVDataType enumerators.
    return QString::fromLatin1(nomes[int(tipo)]);
}

bool TKVMapRule::Aplica(TKVDataType tipo, int prec, int scale, int size) const
{
    // A negative bound means no limit on that side. With PrecMin 2 and PrecMax 21, a precision of
    // 18 fits and 22 does not; with -1 and -1 any precision fits.
    const auto dentro = [](int v, int lo, int hi) { return (lo < 0 || v >= lo) && (hi < 0 || v <= hi); };
    return tipo == SourceDataType && dentro(prec, PrecMin, PrecMax) && dentro(scale, ScaleMin, ScaleMax) &&
           dentro(size, SizeMin, SizeMax);
}

// ---------------------------------------------------------------------------------------------
// TKVTransaction

TKVTransaction::TKVTransaction(QObject *owner) : QObject(owner) {}

TKVTransaction::~TKVTransaction() = default;

QSqlDatabase &TKVTransaction::Banco() const
{
    // Every transaction operation goes through here, so a transaction with no connection throws
    // even before its FActive is checked.
    if (!FConnection) throw EDatabaseError(QStringLiteral("Transação sem conexão"));
    return FConnection->Banco();
}

void TKVTransaction::StartTransaction()
{
    QSqlDatabase &db = Banco();
    // A call while a transaction is already active does nothing.
    if (FActive) return;
    if (!db.isOpen()) throw EDatabaseError(QStringLiteral("Conexão fechada"));
    const bool fb = FConnection->DriverName() == QLatin1String("FB");
    // The count is read before and after the start; an unchanged count means the new transaction
    // was not started as read committed.
    const int antes = fb ? KVFbTransacoesLeituraConfirmada() : 0;
    if (!db.transaction())
        throw EDatabaseError(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                     : db.lastError().databaseText());
    if (fb && KVFbTransacoesLeituraConfirmada() == antes) {
        // A snapshot would hide other connections' commits for as long as it stays open.
        db.rollback();
        throw EDatabaseError(QStringLiteral("Firebird: a transação não foi iniciada como read committed "
                                            "(isc_start_transaction do cliente não foi substituída)"));
    }
    // Set only after success, so a failed start leaves the transaction inactive and a later
    // GaranteAtiva tries again.
    FActive = true;
}

void TKVTransaction::GaranteAtiva()
{
    if (!FActive) StartTransaction();
}

void TKVTransaction::Commit()
{
    QSqlDatabase &db = Banco();
    if (!FActive) return;
    // Pending readers are finished first, so no result is still being read when the transaction
    // ends.
    FConnection->TerminaLeiturasPendentes();
    const bool ok = db.commit();
    // Cleared even when the commit fails, so a later Commit returns early instead of retrying; the
    // error is still thrown.
    FActive = false;
    if (!ok) {
        throw EDatabaseError(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                     : db.lastError().databaseText());
    }
}

void TKVTransaction::Rollback()
{
    QSqlDatabase &db = Banco();
    if (!FActive) return;
    FConnection->TerminaLeiturasPendentes();
    const bool ok = db.rollback();
    FActive = false;
    if (!ok)
        throw EDatabaseError(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                     : db.lastError().databaseText());
}

void TKVTransaction::CommitRetaining()
{
    // Ends the transaction and starts a new one. If Commit throws, no new one is started and the
    // transaction stays inactive. If none was active, this only starts one.
    Commit();
    StartTransaction();
}

void TKVTransaction::RollbackRetaining()
{
    Rollback();
    StartTransaction();
}

// ---------------------------------------------------------------------------------------------
// TKVDatabase

TKVDatabase::TKVDatabase(QObject *owner) : QObject(owner)
{
    FNomeConexao = QStringLiteral("KVDatabase-%1").arg(gProximaConexao.fetchAndAddRelaxed(1));
    // The default transaction is owned by this object (its QObject parent), and both the reading
    // and the update slot start with it.
    FTransacaoPadrao = new TKVTransaction(this);
    FTransacaoPadrao->SetConnection(this);
    FTransaction = FUpdateTransaction = FTransacaoPadrao;
}

TKVDatabase::~TKVDatabase()
{
    try {
        // The destructor closes quietly: errors from the rollback are swallowed.
        SetConnected(false);
    } catch (...) {
        // The connection is going away; a failed rollback has nothing left to report to.
    }
    // Our copy of the handle is dropped before removeDatabase, because Qt treats a connection
    // still held by a QSqlDatabase as in use.
    FBanco = QSqlDatabase();
    if (QSqlDatabase::contains(FNomeConexao)) QSqlDatabase::removeDatabase(FNomeConexao);
}

void TKVDatabase::SetTransaction(TKVTransaction *t)
{
    // A null argument restores the default transaction, so these slots never hold null.
    FTransaction = t ? t : FTransacaoPadrao;
    FTransaction->SetConnection(this);
}

void TKVDatabase::SetUpdateTransaction(TKVTransaction *t)
{
    FUpdateTransaction = t ? t : FTransacaoPadrao;
    FUpdateTransaction->SetConnection(this);
}

void TKVDatabase::SetDatabaseName(const QString &value)
{
    FDatabaseName = value;
    if (value.trimmed().isEmpty()) return;
    // Unless the driver is SQLite, "host:path" is split at the first colon: "srv:/dados/a.fdb"
    // gives host "srv" and database "/dados/a.fdb". The driver name therefore has to be set first,
    // as GetDatabase does. A blank value leaves FDatabase and FHostName as they were.
    const int doisPontos = value.indexOf(QLatin1Char(':'));
    if (doisPontos >= 0 && FDriverName != QLatin1String("SQLite")) {
        FHostName = value.left(doisPontos);
        FDatabase = value.mid(doisPontos + 1).trimmed();
        return;
    }
    FDatabase = value;
    FHostName.clear();
}

void TKVDatabase::SetGravaLog(bool value)
{
    // Turning logging off drops the log data. Turning it on creates that data with this machine's
    // name and IP; if the data already exists with a non-blank machine name, both values are
    // refreshed.
    FGravaLog = value;
    if (!value) {
        FDadosGravaLog.reset();
        return;
    }
    if (!FDadosGravaLog) {
        FDadosGravaLog = std::make_unique<TKVGravaLog>();
        FDadosGravaLog->NmMaquina = NomeMaquina();
        FDadosGravaLog->NrIP = IPLocal();
    } else if (!FDadosGravaLog->NmMaquina.trimmed().isEmpty()) {
        FDadosGravaLog->NmMaquina = NomeMaquina();
        FDadosGravaLog->NrIP = IPLocal();
    }
}

bool TKVDatabase::Connected() const
{
    return FBanco.isValid() && FBanco.isOpen();
}

void TKVDatabase::MontaParametros()
{
    // The lines are rebuilt from scratch. Values are trimmed, and a blank host, user or password,
    // or a port of 0, is left out. For Firebird with a host, the lines are Server, Database,
    // Protocol=TCPIP and PageSize=4096.
    FParams.clear();
    const QString host = FHostName.trimmed();
    if (!host.isEmpty()) FParams << QStringLiteral("Server=") + host;
    FParams << QStringLiteral("Database=") + FDatabase.trimmed();
    if (!FUser.trimmed().isEmpty()) FParams << QStringLiteral("User_name=") + FUser.trimmed();
    if (!FPassword.trimmed().isEmpty()) FParams << QStringLiteral("Password=") + FPassword.trimmed();
    if (FPort != 0) FParams << QStringLiteral("Port=") + QString::number(FPort);
    if (FDriverName == QLatin1String("Ora")) {
        FParams << QStringLiteral("AuthMode=NORMAL");
    } else if (FDriverName == QLatin1String("FB")) {
        if (!host.isEmpty()) FParams << QStringLiteral("Protocol=TCPIP");
        FParams << QStringLiteral("PageSize=4096");
    }
}

void TKVDatabase::InstalaRegras()
{
    using D = TKVDataType;
    // Drivers with no branch below (SQLite, ODBC) get no rules, so TipoCampo maps their types
    // directly.
    FMapRules.clear();
    FOwnMapRules = false;
    const auto regra = [this](D de, D para, int pMin = -1, int pMax = -1, int sMin = -1, int sMax = -1,
                              int zMin = -1, int zMax = -1) {
        FMapRules.push_back(TKVMapRule{de, para, pMin, pMax, sMin, sMax, zMin, zMax});
    };
    if (FDriverName == QLatin1String("FB")) {
        FOwnMapRules = true;
        // A Firebird BCD with precision 18 and scale 2 becomes dtDouble (ftFloat); with scale 0 it
        // fails the scale range and stays ftBCD.
        regra(D::dtBCD, D::dtDouble, 2, 21, 2, 15);
        regra(D::dtFmtBCD, D::dtDouble, 2, 21, 2, 15);
        regra(D::dtDateTimeStamp, D::dtTime);
    } else if (FDriverName == QLatin1String("Ora")) {
        FOwnMapRules = true;
        // Order matters, because TipoCampo takes the first match. A BCD with precision 10, scale 2
        // and size 4 becomes dtCurrency; one with precision 9, scale 0 and size 0 fails the first
        // rule's scale range and reaches dtInt32.
        regra(D::dtBCD, D::dtCurrency, 0, 18, 2, 4, 2, 8);
        regra(D::dtFmtBCD, D::dtDouble, 0, 38, 0, 38, 2, 8);
        regra(D::dtBCD, D::dtInt32, 0, 9, 0, 0, 0, 0);
        regra(D::dtDateTime, D::dtDate);
        regra(D::dtDateTimeStamp, D::dtTime);
        regra(D::dtWideHMemo, D::dtHMemo);
    } else if (FDriverName == QLatin1String("PG")) {
        FOwnMapRules = true;
        regra(D::dtBCD, D::dtCurrency);
        regra(D::dtFmtBCD, D::dtDouble);
        regra(D::dtDateTime, D::dtDate);
        regra(D::dtDateTimeStamp, D::dtTime);
        regra(D::dtWideMemo, D::dtMemo);
        regra(D::dtWideHMemo, D::dtHMemo);
        regra(D::dtWideString, D::dtAnsiString);
    }
}

TFieldType TKVDatabase::TipoCampo(TKVDataType origem, int prec, int scale, int size) const
{
    TKVDataType tipo = origem;
    // Only one mapping step is done: the target type is not mapped again.
    for (const TKVMapRule &r : FMapRules) {
        if (r.Aplica(origem, prec, scale, size)) {
            tipo = r.TargetDataType;
            break;
        }
    }
    switch (tipo) {
    case TKVDataType::dtBoolean:
        return TFieldType::ftBoolean;
    case TKVDataType::dtInt16:
        return TFieldType::ftSmallint;
    case TKVDataType::dtInt32:
        return TFieldType::ftInteger;
    case TKVDataType::dtInt64:
        return TFieldType::ftLargeint;
    case TKVDataType::dtDouble:
        return TFieldType::ftFloat;
    case TKVDataType::dtCurrency:
        return TFieldType::ftCurrency;
    case TKVDataType::dtBCD:
        return TFieldType::ftBCD;
    case TKVDataType::dtFmtBCD:
        return TFieldType::ftFMTBcd;
    case TKVDataType::dtDate:
        return TFieldType::ftDate;
    case TKVDataType::dtTime:
        return TFieldType::ftTime;
    case TKVDataType::dtDateTime:
        return TFieldType::ftDateTime;
    case TKVDataType::dtDateTimeStamp:
        return TFieldType::ftTimeStamp;
    case TKVDataType::dtAnsiString:
        return TFieldType::ftString;
    case TKVDataType::dtWideString:
        return TFieldType::ftWideString;
    case TKVDataType::dtMemo:
    case TKVDataType::dtHMemo:
        return TFieldType::ftMemo;
    case TKVDataType::dtWideMemo:
    case TKVDataType::dtWideHMemo:
        return TFieldType::ftWideMemo;
    case TKVDataType::dtBlob:
        return TFieldType::ftBlob;
    case TKVDataType::dtUnknown:
        break;
    }
    // dtUnknown and any value outside the switch give ftUnknown.
    return TFieldType::ftUnknown;
}

void TKVDatabase::Conecta()
{
    // The values come back from FParams, so MontaParametros must have run first; the port is taken
    // from FPort directly.
    const QString host = Parametro(FParams, QStringLiteral("Server"));
    const QString banco = Parametro(FParams, QStringLiteral("Database"));
    const QString usuario = Parametro(FParams, QStringLiteral("User_name"));
    const QString senha = Parametro(FParams, QStringLiteral("Password"));
    const int porta = FPort;

    QString plugin;
    QString opcoes;
    QString nomeBanco = banco;
    if (FDriverName == QLatin1String("FB")) {
        plugin = QStringLiteral("QIBASE");
        // The embedded engine keeps its lock files where FIREBIRD_LOCK says; the default
        // folder is writable by root only.
        if (host.isEmpty() && qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && geteuid() != 0) {
            const QString pasta = QDir::temp().filePath(QStringLiteral("kvvexlo-firebird-%1").arg(geteuid()));
            QDir().mkpath(pasta);
            qputenv("FIREBIRD_LOCK", QFile::encodeName(pasta));
        }
    } else if (FDriverName == QLatin1String("PG")) {
        plugin = QStringLiteral("QPSQL");
        // TempoConexaoSeg is used as seconds.
        opcoes = QStringLiteral("connect_timeout=%1").arg(TempoConexaoSeg);
    } else if (FDriverName == QLatin1String("Ora")) {
        plugin = QStringLiteral("QOCI");
    } else if (FDriverName == QLatin1String("SQLite")) {
        plugin = QStringLiteral("QSQLITE");
    } else {
        plugin = QStringLiteral("QODBC");
        // The whole ODBC connection string goes in as the database name; for this driver host,
        // user and password are not set separately (see below). Each value passes through
        // ValorOdbc.
        QString cs = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;TDS_Version=7.4;")
                         .arg(ValorOdbc(host), ValorOdbc(banco));
        if (porta != 0) cs += QStringLiteral("PORT=%1;").arg(porta);
        if (!usuario.isEmpty()) cs += QStringLiteral("UID=%1;").arg(ValorOdbc(usuario));
        if (!senha.isEmpty()) cs += QStringLiteral("PWD=%1;").arg(ValorOdbc(senha));
        nomeBanco = cs;
        opcoes =
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(TempoConexaoSeg);
    }
    // Checked before the old connection is removed, so a missing plugin leaves FBanco as it was.
    if (!QSqlDatabase::isDriverAvailable(plugin))
        throw EDatabaseError(QStringLiteral("Driver %1 do banco \"%2\" não está instalado nesta máquina")
                                 .arg(plugin, FDriverName));

    // Our handle is cleared first so removeDatabase does not find the name in use; the new
    // connection is added under the same name.
    FBanco = QSqlDatabase();
    if (QSqlDatabase::contains(FNomeConexao)) QSqlDatabase::removeDatabase(FNomeConexao);
    FBanco = QSqlDatabase::addDatabase(plugin, FNomeConexao);
    FBanco.setDatabaseName(nomeBanco);
    if (plugin != QLatin1String("QODBC")) {
        FBanco.setHostName(host);
        FBanco.setUserName(usuario);
        FBanco.setPassword(senha);
        if (porta != 0) FBanco.setPort(porta);
    }
    FBanco.setConnectOptions(opcoes);
    if (!FBanco.open()) {
        const QSqlError e = FBanco.lastError();
        QString msg = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        // The password is masked in the error text.
        if (!senha.isEmpty()) msg.replace(senha, QStringLiteral("****"));
        throw EDatabaseError(msg.trimmed());
    }
    if (plugin == QLatin1String("QPSQL")) {
        // The native PGconn is read from the driver handle only after its size and type name look
        // right. PQgetCancel yields a cancel object that can be used while a statement runs; the
        // shared_ptr frees it with PQfreeCancel.
        const QVariant h = FBanco.driver()->handle();
        if (h.isValid() && h.metaType().sizeOf() == int(sizeof(PGconn *)) &&
            QByteArray(h.typeName()).contains("conn")) {
            PGconn *conn = *static_cast<PGconn *const *>(h.constData());
            if (PGcancel *c = PQgetCancel(conn))
                FCancelaPG =
                    std::shared_ptr<void>(c, [](void *p) { PQfreeCancel(static_cast<PGcancel *>(p)); });
        }
    }
}

std::function<void()> TKVDatabase::Cancelamento() const
{
    // An empty function means nothing can cancel. The PostgreSQL function holds its own shared_ptr
    // copy, so it still works after FCancelaPG is reset. In both branches the error text and
    // status are discarded.
    if (!Connected()) return {};
    if (FCancelaPG) {
        std::shared_ptr<void> c = FCancelaPG;
        return [c] {
            char erro[256];
            PQcancel(static_cast<PGcancel *>(c.get()), erro, sizeof erro);
        };
    }
    if (FDriverName == QLatin1String("FB")) {
        const QVariant h = FBanco.driver()->handle();
        if (!h.isValid() || h.metaType().sizeOf() != int(sizeof(isc_db_handle))) return {};
        const isc_db_handle db = *static_cast<const isc_db_handle *>(h.constData());
        return [db] {
            ISC_STATUS_ARRAY status{};
            isc_db_handle alvo = db;
            fb_cancel_operation(status, &alvo, fb_cancel_raise);
        };
    }
    return {};
}

void TKVDatabase::SetConnected(bool value)
{
    if (value) {
        // Rules and parameters are rebuilt from the properties on every connect.
        FMapRules.clear();
        FOwnMapRules = false;
        MontaParametros();
        InstalaRegras();
        // Already connected: params and rules are refreshed but nothing is reopened, so changes to
        // host, user or database apply only after a disconnect.
        if (Connected()) return;
        Conecta();
        return;
    }
    // Disconnecting always switches the logging flag off.
    FGravaLog = false;
    if (!Connected()) return;
    TerminaLeiturasPendentes();
    // Whatever is uncommitted is rolled back when the connection closes.
    for (TKVTransaction *t : {FTransaction, FUpdateTransaction}) {
        if (t && t->Active()) {
            try {
                t->Rollback();
            } catch (const EDatabaseError &) {
                t->FActive = false;
            }
        }
    }
    // The cancel object is dropped here; functions handed out earlier keep their own copy.
    FCancelaPG.reset();
    FBanco.close();
}

bool TKVDatabase::Responde(QString *erro)
{
    if (!Connected()) {
        if (erro) *erro = QStringLiteral("Conexão fechada");
        return false;
    }
    // Where the server keeps one result per connection, this statement would discard a half-read one.
    TerminaLeiturasPendentes();
    // The test statement follows each dialect: Firebird needs FROM RDB$DATABASE and Oracle FROM
    // DUAL.
    QString teste = QStringLiteral("SELECT 1");
    if (FDriverName == QLatin1String("FB"))
        teste = QStringLiteral("SELECT 1 FROM RDB$DATABASE");
    else if (FDriverName == QLatin1String("Ora"))
        teste = QStringLiteral("SELECT 1 FROM DUAL");
    QSqlQuery q(FBanco);
    q.setForwardOnly(true);
    if (q.exec(teste) && q.next()) return true;
    if (erro) {
        const QSqlError e = q.lastError();
        *erro = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
        // The untrimmed FPassword is masked in the message.
        if (!FPassword.isEmpty()) erro->replace(FPassword, QStringLiteral("****"));
    }
    return false;
}

void TKVDatabase::Reconecta()
{
    // The old session is gone: its rollback and detach may fail, and nothing of it is kept.
    SetConnected(false);
    for (TKVTransaction *t : {FTransaction, FUpdateTransaction})
        if (t) t->FActive = false; // a driver that noticed the loss already counts itself closed
    SetConnected(true);
}

void TKVDatabase::RegistraLeituraPendente(QObject *leitor, std::function<void()> terminaLeitura)
{
    // Each reader has at most one entry; registering again replaces it and moves it to the end.
    RemoveLeituraPendente(leitor);
    FLeiturasPendentes.emplace_back(leitor, std::move(terminaLeitura));
}

void TKVDatabase::RemoveLeituraPendente(QObject *leitor)
{
    auto &l = FLeiturasPendentes;
    l.erase(std::remove_if(l.begin(), l.end(), [leitor](const auto &p) { return p.first == leitor; }),
            l.end());
}

void TKVDatabase::TerminaLeiturasPendentes()
{
    // Each reader takes itself off the list when done (or when its reading fails).
    while (!FLeiturasPendentes.empty()) {
        // A copy is taken because the callback may remove its own entry. The removal afterwards
        // makes the loop end even when a callback does not remove itself.
        const auto leitura = FLeiturasPendentes.front();
        leitura.second();
        RemoveLeituraPendente(leitura.first);
    }
}

void TKVDatabase::GetDatabase(TKVDatabase *parent)
{
    if (!parent) throw EDatabaseError(QStringLiteral("Conexão pai não existe."));
    if (Connected()) SetConnected(false);
    // The driver name is set before the database name so the host split follows the parent's
    // driver; the parent's raw FDatabase and FHostName then overwrite the split result. Connection
    // errors are rethrown with a prefix.
    SetDriverName(parent->DriverName());
    SetDatabaseName(parent->DatabaseName());
    FDatabase = parent->FDatabase;
    FHostName = parent->FHostName;
    FPort = parent->FPort;
    FUser = parent->FUser;
    FPassword = parent->FPassword;
    try {
        SetConnected(true);
    } catch (const Exception &e) {
        throw EDatabaseError(QStringLiteral("Erro ao abrir a base \r") + e.Message());
    }
}

QString TKVDatabase::NomeMaquina()
{
    // A Windows computer name has at most 15 characters; the host name is cut the same way.
    QString nome = QSysInfo::machineHostName();
    // "pc-vendas.local" gives "PC-VENDAS". A name starting with a dot (ponto 0) is not cut.
    const int ponto = nome.indexOf(QLatin1Char('.'));
    if (ponto > 0) nome.truncate(ponto);
    return nome.left(15).toUpper();
}

QString TKVDatabase::IPLocal()
{
    // Returns the first IPv4 address of the first interface that is up and not loopback, in the
    // order Qt lists them; with none, the result is 127.0.0.1.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}
