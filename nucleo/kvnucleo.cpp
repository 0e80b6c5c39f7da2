/*
 * Holds the configuration, connections and shared helpers that the window and the headless runner
 * both use. Settings come from an INI file in the folder given to the constructor. ConectaERP and
 * ConectaTroca turn its Banco1 and Banco2 sections into connections on KVDatabase1 and
 * KVDatabase2, each bound to its own transaction, and RestauraConexoes re-establishes them before
 * a cycle. GravaLogIntegracao writes LOG_INTEGRACAO rows through QryLog on the ERP connection, and
 * FTemLogIntegracao remembers that the table exists so the catalogue is not asked before every
 * row. NomeTabela resolves a logical ERP table through ARQLOCAL and falls back to the company
 * suffix, so ConectaERP must have set sEmpresa first.
 */
#include "kvnucleo.h"

#include "kverros.h"
#include "kvini.h"
#include "kvtexto.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlRecord>

#include <limits>

// Looked for in the constructor's folder, and quoted by name in every configuration error message.
const QString TKVNucleo::ArquivoIni = QStringLiteral("KV_Vexlo.ini");

// Each connection gets one transaction for both reading and writing, so a commit on the ERP never
// touches the exchange session. Every object is a child of this one and goes with it.
TKVNucleo::TKVNucleo(const QString &pastaConfig, QObject *parent) : QObject(parent), FPastaConfig(pastaConfig)
{
    KVDatabase1 = new TKVDatabase(this);
    KVDatabase1->setObjectName(QStringLiteral("KVDatabase1"));
    KVDatabase2 = new TKVDatabase(this);
    KVDatabase2->setObjectName(QStringLiteral("KVDatabase2"));
    KVTransaction1 = new TKVTransaction(this);
    KVTransaction1->setObjectName(QStringLiteral("KVTransaction1"));
    KVTransaction2 = new TKVTransaction(this);
    KVTransaction2->setObjectName(QStringLiteral("KVTransaction2"));
    KVDatabase1->SetTransaction(KVTransaction1);
    KVDatabase1->SetUpdateTransaction(KVTransaction1);
    KVDatabase2->SetTransaction(KVTransaction2);
    KVDatabase2->SetUpdateTransaction(KVTransaction2);
    QryLog = new TKVQuery(this);
    QryLog->setObjectName(QStringLiteral("QryLog"));
    QryLog->SetDatabase(KVDatabase1);
}

// Deleting a child QObject removes it from its parent's list, so the later automatic cleanup of
// children does not delete QryLog a second time.
TKVNucleo::~TKVNucleo()
{
    // The query goes before the connection it runs on.
    delete QryLog;
    QryLog = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Configuration

QString TKVNucleo::CaminhoIni() const
{
    return QDir(FPastaConfig).filePath(ArquivoIni);
}

// Any file of the configuration folder can be read here, but CaminhoIni and GravarConfiguracao
// always name the main file.
QString TKVNucleo::LerConfiguracao(const QString &secao, const QString &chave, const QString &arquivo) const
{
    return kvini::Le(QDir(FPastaConfig).filePath(arquivo), secao, chave);
}

bool TKVNucleo::GravarConfiguracao(const QString &secao, const QString &chave, const QString &valor,
                                   QString *erro)
{
    // Writes go only to the main INI file. The result and erro come straight from kvini::Grava.
    return kvini::Grava(CaminhoIni(), secao, chave, valor, erro);
}

QString TKVNucleo::MapearDriver(const QString &tipo)
{
    // The comparison ignores case, so 'postgres', 'Postgres' and 'POSTGRES' all give PG. Any other
    // value, an empty one included, falls back to FB.
    const QString t = tipo.toUpper();
    if (t == QLatin1String("ORACLE")) return QStringLiteral("Ora");
    if (t == QLatin1String("POSTGRES")) return QStringLiteral("PG");
    return QStringLiteral("FB");
}

int TKVNucleo::LeInteiro(const QString &secao, const QString &chave) const
{
    const QString texto = LerConfiguracao(secao, chave);
    bool ok = false;
    // Blanks around the value are ignored. An empty value or text such as 'cinco' fails toInt, and
    // the message quotes the raw text, e.g. '' is not a valid integer value.
    const int n = texto.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value (%2/%3 in %4)")
                            .arg(texto, secao, chave, ArquivoIni));
    return n;
}

int TKVNucleo::LeIntervaloMs(const QString &secao, const QString &chave, int msPorUnidade,
                             const QString &unidade) const
{
    const QString texto = LerConfiguracao(secao, chave).trimmed();
    static const QRegularExpression inteiro(QStringLiteral("^[+-]?[0-9]+$"));
    // Only a plain signed integer gets the range check. Anything else ('5min', '') goes to
    // LeInteiro so that it raises the 'not a valid integer' message.
    if (!inteiro.match(texto).hasMatch()) return LeInteiro(secao, chave); // its own message
    bool cabe = false;
    // cabe is false when the digits do not fit in 64 bits, e.g. 99999999999999999999. That value
    // is then reported as out of range rather than as not an integer.
    const qlonglong n = texto.toLongLong(&cabe);
    // This is the largest count whose milliseconds still fit in an int. At 1000 ms per unit it is
    // 2147483647/1000 = 2147483; at 60000 it is 35791.
    const qlonglong maximo = std::numeric_limits<int>::max() / msPorUnidade;
    // Zero would run the cycle back to back against the databases and the carrier.
    if (!cabe || n < 1 || n > maximo)
        throw Exception(QStringLiteral("%1/%2 = %3 em %4: fora do intervalo aceito, de 1 a %5 %6")
                            .arg(secao, chave, texto, ArquivoIni)
                            .arg(maximo)
                            .arg(unidade));
    // Cannot overflow, because n is at most maximo and so n*msPorUnidade is at most INT_MAX.
    return int(n) * msPorUnidade;
}

void TKVNucleo::LePlataforma()
{
    // The value is upper-cased, so 'vexlomanual' or 'DataFrete' in the file select the same mode
    // as the capitals. Any other value, empty included, leaves all three flags false.
    sPlataforma = LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("Tipo")).toUpper();
    bDataFrete = sPlataforma == QLatin1String("DATAFRETE");
    bVexloManual = sPlataforma == QLatin1String("VEXLOMANUAL");
    bJadlog = sPlataforma == QLatin1String("JADLOG");
}

void TKVNucleo::ConectaPelaConfiguracao(TKVDatabase *db, const QString &secao, const QString &driver)
{
    // An open connection is closed first so that the new driver, server and credentials take
    // effect on the reconnect.
    if (db->Connected()) db->SetConnected(false);
    db->SetDriverName(driver);
    // The database name is Servidor and Base joined by ':'. An empty Servidor still leaves the
    // leading colon.
    db->SetDatabaseName(LerConfiguracao(secao, QStringLiteral("Servidor")) + QLatin1Char(':') +
                        LerConfiguracao(secao, QStringLiteral("Base")));
    db->SetPassword(LerConfiguracao(secao, QStringLiteral("Senha")));
    db->SetUser(LerConfiguracao(secao, QStringLiteral("Usuario")));
    db->SetConnected(true);
}

void TKVNucleo::ConectaERP()
{
    // A new ERP connection may reach another database, so the existence of LOG_INTEGRACAO is asked
    // again on the next log row.
    FTemLogIntegracao = false;
    ConectaPelaConfiguracao(KVDatabase1, QStringLiteral("Banco1"),
                            MapearDriver(LerConfiguracao(QStringLiteral("Banco1"), QStringLiteral("Banco"))));
    sEmpresa = LerConfiguracao(QStringLiteral("Banco1"), QStringLiteral("Empresa"));
    // With no Empresa key the company is _001. NomeTabela then falls back to names ending in _001.
    if (sEmpresa.isEmpty()) sEmpresa = QStringLiteral("_001");
}

void TKVNucleo::ConectaTroca()
{
    // Unlike the ERP, the exchange section's Banco value is used as the driver name exactly as
    // written (FB, PG, mssql), with no MapearDriver mapping.
    ConectaPelaConfiguracao(KVDatabase2, QStringLiteral("Banco2"),
                            LerConfiguracao(QStringLiteral("Banco2"), QStringLiteral("Banco")));
    IniciaSessaoTroca();
}

void TKVNucleo::IniciaSessaoTroca()
{
    // Only the SQL Server session gets a start-up statement. It runs on a temporary query that is
    // gone when the block ends.
    if (KVDatabase2->DriverName() == QLatin1String("mssql")) {
        TKVQuery q;
        q.SetDatabase(KVDatabase2);
        q.SQL.Add(QStringLiteral("set language english"));
        q.ExecSQL();
    }
}

void TKVNucleo::RestauraConexoes(bool troca, TKVRelato &relato)
{
    // The ERP connection is checked first. If it cannot be restored, the exception leaves before
    // the exchange connection is looked at.
    Restaura(KVDatabase1, QStringLiteral("do ERP"), relato);
    if (troca) Restaura(KVDatabase2, QStringLiteral("de troca"), relato);
}

void TKVNucleo::Restaura(TKVDatabase *db, const QString &nome, TKVRelato &relato)
{
    QString motivo;
    // A connection that still answers is left alone. When it does not, Responde fills motivo,
    // which then names the reason in both the memo line and the error.
    if (db->Responde(&motivo)) return;
    // After an ERP reconnect, QryLog's statement belongs to a dead session. It is closed, and the
    // log table's existence is forgotten so the next row checks the catalogue again.
    if (db == KVDatabase1) {
        FTemLogIntegracao = false;
        QryLog->Close();
    }
    try {
        db->Reconecta();
        // The session statement is lost with the old session, so the exchange connection runs it
        // again after reconnecting.
        if (db == KVDatabase2) IniciaSessaoTroca();
    } catch (const std::exception &e) {
        // A project Exception supplies its Message. Any other std::exception falls back to what(),
        // decoded as UTF-8.
        const auto *x = dynamic_cast<const Exception *>(&e);
        throw Exception(QStringLiteral("Sem conexão com a base %1 (%2); nova tentativa no próximo ciclo: %3")
                            .arg(nome, motivo, x ? x->Message() : QString::fromUtf8(e.what())));
    }
    // Counted only after a reconnect succeeds, because a failed attempt has already thrown.
    ++FReconexoes;
    relato.RegistraLog(QStringLiteral("Conexão com a base %1 refeita (%2)").arg(nome, motivo));
}

// ---------------------------------------------------------------------------------------------
// Logs

QString TKVNucleo::LinhaDeLog(const QString &texto, const QDateTime &quando)
{
    // The layout is 'dd/MM/yyyy - HH:mm:ss: text'. linhasDeLog checks this exact shape.
    return quando.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
           quando.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + texto;
}

QString TKVNucleo::NomeIntegracao() const
{
    // Goes by sPlataforma, so LePlataforma must have run. An empty or unknown platform gets the
    // last name.
    if (sPlataforma == QLatin1String("JADLOG")) return QStringLiteral("Embarcador Jadlog");
    if (sPlataforma == QLatin1String("VEXLOMANUAL")) return QStringLiteral("Plenvo");
    if (sPlataforma == QLatin1String("DATAFRETE")) return QStringLiteral("DataFrete");
    return QStringLiteral("Tolv"); // the older exchange table, INTEGRACAO_TOLV
}

QString TKVNucleo::Aspas(const QString &texto)
{
    // Doubles each single quote and wraps the result in quotes. For example, d'água becomes
    // 'd''água'.
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Tries the name as given, then in upper case, then in lower case. The first spelling with a
// non-empty record wins; if all three are empty, the answer is false.
bool TKVNucleo::TemTabela(TKVDatabase *db, const QString &tabela)
{
    // Asked of the driver's catalogue: a probing statement that fails would, on PostgreSQL, take
    // the caller's uncommitted work down with the transaction it aborts.
    if (!db || !db->Connected()) return false;
    // Servers fold unquoted names to upper or to lower case, and some drivers pass the name on
    // as given.
    for (const QString &nome : {tabela, tabela.toUpper(), tabela.toLower()})
        if (!db->Banco().record(nome).isEmpty()) return true;
    return false;
}

void TKVNucleo::GravaLogIntegracao(const QString &descricao, const QString &chave, const QString &evento,
                                   int status, const QString &empresa)
{
    // The callback hears every event first, before the table check and before an insert that might
    // throw. So the runner's counters are fed even when no row is written.
    if (AoGravarLog) AoGravarLog(descricao, chave, evento, status);
    if (!FTemLogIntegracao) {
        // With no table, the row is dropped silently. The flag stays down, so the next call asks
        // the catalogue again.
        if (!TemTabela(KVDatabase1, QStringLiteral("LOG_INTEGRACAO"))) return; // no log table in this ERP
        FTemLogIntegracao = true;
    }
    // QryLog is reused for every row. Close and Clear drop the previous statement before the next
    // one is built.
    QryLog->Close();
    QryLog->SQL.Clear();
    QryLog->SQL.Add(QStringLiteral("INSERT INTO LOG_INTEGRACAO"));
    QryLog->SQL.Add(QStringLiteral(
        "(CHAVE, APLICACAO, INTEGRACAO, EVENTO, STATUS, DESCRICAO, EMPRESA, DATA, HORA) VALUES("));
    // The texts are data (a server message may quote SQL with "UDF_", "[LIST" or "DESCENDING"):
    // bound as parameters, they never pass through the dialect translator.
    QryLog->SQL.Add(QStringLiteral(":CHAVE,"));
    // Only these constant texts are inlined, quoted by Aspas. status is an int and so cannot carry
    // text.
    QryLog->SQL.Add(Aspas(QStringLiteral("Fretes")) + QLatin1Char(','));
    QryLog->SQL.Add(Aspas(NomeIntegracao()) + QLatin1Char(','));
    QryLog->SQL.Add(QStringLiteral(":EVENTO,"));
    QryLog->SQL.Add(QString::number(status) + QLatin1Char(','));
    QryLog->SQL.Add(QStringLiteral(":DESCRICAO,"));
    QryLog->SQL.Add(QStringLiteral(":EMPRESA,"));
    // DATA and HORA come from the server's clock, not the client's.
    QryLog->SQL.Add(QStringLiteral("CURRENT_DATE,"));
    QryLog->SQL.Add(QStringLiteral("CURRENT_TIMESTAMP)"));
    QryLog->ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
    QryLog->ParamByName(QStringLiteral("EVENTO")).SetAsString(evento);
    // Descriptions are cut to 250 characters; a 300-character message is stored as its first 250.
    QryLog->ParamByName(QStringLiteral("DESCRICAO")).SetAsString(descricao.left(250));
    QryLog->ParamByName(QStringLiteral("EMPRESA")).SetAsString(empresa);
    try {
        QryLog->ExecSQL();
    } catch (...) {
        // Any failure lowers the flag, so the table is looked up again on the next row. The error
        // still reaches the caller.
        FTemLogIntegracao = false;
        throw;
    }
    // Committed at once while the transaction stays open, so other connections see each row. This
    // also commits any other pending work on KVTransaction1.
    KVTransaction1->CommitRetaining();
}

// ---------------------------------------------------------------------------------------------
// ERP table names and text operations

QString TKVNucleo::NomeTabela(const QString &logico)
{
    TKVQuery q;
    q.SetDatabase(KVDatabase1);
    // The name is bound: the server cannot type a parameter inside UDF_LEN, so its length
    // plus the company suffix is computed here.
    q.SQL.Add(QStringLiteral(" SELECT ARQUIVO FROM ARQLOCAL WHERE (ARQUIVO LIKE :PADRAO") +
              QStringLiteral(" AND UDF_LEN(ARQUIVO) = :TAMANHO) ") +
              QStringLiteral(" OR (ARQUIVO = :LOGICO) ") + QStringLiteral(" ORDER BY ARQUIVO DESCENDING "));
    // For NOTA the pattern is 'NOTA_%' and TAMANHO is 8, so NOTA_001 qualifies. The OR also admits
    // a row equal to logico exactly as given.
    q.ParamByName(QStringLiteral("PADRAO")).SetAsString(logico.toUpper() + QStringLiteral("_%"));
    q.ParamByName(QStringLiteral("TAMANHO")).SetAsInteger(int(logico.size()) + 4);
    q.ParamByName(QStringLiteral("LOGICO")).SetAsString(logico);
    q.Open();
    // "_" in the LIKE pattern matches any character, and the server orders by the column's
    // collation: a linguistic one puts NOTAITEN after NOTA_001. So of the rows only the logical
    // name itself or the name plus a company suffix ("_" and three more characters) count, and
    // the greatest of them by character code wins.
    QString melhor;
    for (q.First(); !q.Eof(); q.Next()) {
        QString arquivo = q.FieldByName(QStringLiteral("ARQUIVO"))->AsString();
        while (arquivo.endsWith(QLatin1Char(' ')))
            arquivo.chop(1); // a CHAR column pads with blanks
        // Compares by character code, so NOTA_002 beats NOTA_001. A suffixed name also beats the
        // bare name, since it extends the same prefix.
        if (NomeFisicoDe(logico, arquivo) && (melhor.isNull() || arquivo.compare(melhor) > 0))
            melhor = arquivo;
    }
    q.Close();
    if (!melhor.isNull()) return melhor;
    // With no qualifying row, the result is logico plus the trimmed company, keeping logico's
    // case; e.g. NOTA with _003 gives NOTA_003.
    return logico.trimmed() + sEmpresa.trimmed();
}

bool TKVNucleo::NomeFisicoDe(const QString &logico, const QString &arquivo)
{
    // The exact match uses logico as given, while the suffixed form requires upper case. For
    // 'cidade', CIDADE_001 matches (length 10 = 6+4, '_' at index 6), but CIDADE does not.
    // NOTAITEN fails for NOTA because index 4 is 'I'.
    if (arquivo == logico) return true;
    const QString u = logico.toUpper();
    return arquivo.size() == u.size() + 4 && arquivo.startsWith(u) &&
           arquivo.at(u.size()) == QLatin1Char('_');
}

QString TKVNucleo::LimpaDocumento(const QString &texto)
{
    // Keeps digits and the letters of ISENTO one character at a time, wherever they stand. So
    // 12.345.678/0001-90 becomes 12345678000190, and lower-case 'isento' vanishes.
    static const QString validos = QStringLiteral("1234567890ISENTO");
    QString r;
    for (QChar c : texto)
        if (validos.contains(c)) r += c;
    return r;
}

QString TKVNucleo::FloatParaSQL(double valor)
{
    QString s = kvtexto::FloatToStr(valor);
    // Only the first comma, if there is one, becomes a point. The rest of kvtexto::FloatToStr's
    // text is kept.
    const int virgula = s.indexOf(QLatin1Char(','));
    if (virgula >= 0) s[virgula] = QLatin1Char('.');
    return s;
}

QString TKVNucleo::FormataCNPJ(const QString &t)
{
    // Cuts the text by position into pieces of 2-3-3-4-2 with no length check. 14 digits give
    // 12.345.678/0001-90, while 1234567 gives 12.345.67/- and empty text gives ../-.
    return t.mid(0, 2) + QLatin1Char('.') + t.mid(2, 3) + QLatin1Char('.') + t.mid(5, 3) + QLatin1Char('/') +
           t.mid(8, 4) + QLatin1Char('-') + t.mid(12, 2);
}
