#include "kvquery.h"

#include "kverros.h"
#include "kvfields.h"
#include "kvodbc.h"
#include "kvrelogio.h"
#include "kvresultado.h"
#include "kvtexto.h"
#include "kvtraducao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QThread>

std::function<QString()> TKVQuery::NomeJanelaAtiva;

namespace
{

const QString kPG = QStringLiteral("PG");
const QString kFB = QStringLiteral("FB");

// A statement returns rows unless its first six characters hold UPDATE, INSERT or DELETE.
bool RetornaLinhas(const QString &texto)
{
    const QString inicio = texto.left(6).toUpper();
    return !(inicio.contains(QLatin1String("UPDATE")) || inicio.contains(QLatin1String("INSERT")) ||
             inicio.contains(QLatin1String("DELETE")));
}

// Whether the statement's first word (after blanks) is SELECT, in any letter case.
bool ComecaComSelect(const QString &texto)
{
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i).isSpace())
        ++i;
    if (!QStringView(texto).sliced(i).startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) return false;
    return i + 6 == texto.size() || !(texto.at(i + 6).isLetterOrNumber() || texto.at(i + 6) == u'_');
}

bool EhTempoEsgotado(const EDatabaseError &e)
{
    return e.TipoErro() == EDatabaseError::Tipo::TimeOut ||
           e.Message().toUpper().contains(QLatin1String("TIMEOUT EXPIRED"));
}

bool ValeRepetir(const EDatabaseError &e)
{
    return EhTempoEsgotado(e) || e.TipoErro() == EDatabaseError::Tipo::Deadlock ||
           e.Message().toUpper().contains(QLatin1String("DEADLOCK"));
}

// Every ":NAME" parameter of a statement, outside quotes and comments, in order: its place in
// the text (from the ":"), its length and its name in upper case.
template <typename F> void PercorreParametros(const QString &texto, F cada)
{
    if (!texto.contains(QLatin1Char(':'))) return;
    const int n = int(texto.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int fim = int(texto.indexOf(c, i + 1));
            if (fim < 0) break;
            i = fim;
        } else if (c == QLatin1Char('-') && i + 1 < n && texto.at(i + 1) == QLatin1Char('-')) {
            const int fim = int(texto.indexOf(QLatin1Char('\n'), i));
            if (fim < 0) break;
            i = fim;
        } else if (c == QLatin1Char(':') && i + 1 < n) {
            if (texto.at(i + 1) == QLatin1Char(':')) { // PostgreSQL cast
                ++i;
                continue;
            }
            if (i > 0 && texto.at(i - 1).isLetterOrNumber()) continue;
            int j = i + 1;
            while (j < n && (texto.at(j).isLetterOrNumber() || texto.at(j) == QLatin1Char('_')))
                ++j;
            if (j > i + 1 && !texto.at(i + 1).isDigit())
                cada(i, j - i, texto.mid(i + 1, j - i - 1).toUpper());
            i = j - 1;
        }
    }
}

QStringList NomesParametros(const QString &texto)
{
    QStringList nomes;
    PercorreParametros(texto, [&nomes](int, int, const QString &nome) {
        if (!nomes.contains(nome)) nomes << nome;
    });
    return nomes;
}

// A parameter's value as the log shows it: a literal of the statement's own kind.
QString LiteralDoLog(const QVariant &v)
{
    if (v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return QLatin1Char('\'') + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QLatin1Char('\'');
    default:
        return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QLatin1String("\'\'")) +
               QLatin1Char('\'');
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKVStrings

void TKVStrings::Mudou()
{
    FTexto.clear();
    ++FVersao;
    if (AoMudar) AoMudar();
}

void TKVStrings::Add(const QString &linha)
{
    FLinhas << linha;
    Mudou();
}

void TKVStrings::Clear()
{
    FLinhas.clear();
    Mudou();
}

const QString &TKVStrings::Text() const
{
    if (FTexto.isEmpty() && !FLinhas.isEmpty()) {
        for (const QString &l : FLinhas) {
            FTexto += l;
            FTexto += QLatin1String("\r\n");
        }
    }
    return FTexto;
}

void TKVStrings::SetText(const QString &texto)
{
    if (texto == Text()) return;
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    FLinhas = t.isEmpty() && texto.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    Mudou();
}

// ---------------------------------------------------------------------------------------------
// TKVQuery

TKVQuery::TKVQuery(QObject *owner) : TDataSet(owner)
{
    // As on the platform, a new text closes the open query, so the next Open runs it.
    SQL.AoMudar = [this] {
        if (Active()) Close();
    };
}

TKVQuery::~TKVQuery()
{
    // Closing first, so that the fields go while the query is still whole.
    Close();
    if (FQuery && FDatabase && FDatabase->Connected() && FQuery->driver() == FDatabase->Banco().driver())
        FQuery->finish();
}

void TKVQuery::SetDatabase(TKVDatabase *db)
{
    FDatabase = db;
    FDescricao = {};
}

QString TKVQuery::DriverName() const
{
    return FDatabase ? FDatabase->DriverName() : QString();
}

quint32 TKVQuery::TempoLimiteDriver(const QString &driver, bool tempoLimite)
{
    if (!tempoLimite) return SemLimite;
    return driver == kFB ? TempoLimiteFBMs : TempoLimiteOutrosMs;
}

void TKVQuery::VerificaBanco()
{
    if (!FDatabase) throw EDatabaseError(QStringLiteral("Query sem conexão (Database não definido)"));
    if (!FDatabase->Connected())
        throw EDatabaseError(QStringLiteral("Conexão %1 não está aberta").arg(FDatabase->DriverName()));
}

void TKVQuery::CarregaParametros()
{
    if (FVersaoParams == SQL.Versao()) return;
    // Values of parameters that keep their names survive a change of text (the translation
    // stores its result back into SQL).
    std::map<QString, TKVParam> novos;
    FOrdemParams = NomesParametros(SQL.Text());
    for (const QString &nome : FOrdemParams) {
        TKVParam p(nome);
        const auto it = FParams.find(nome);
        if (it != FParams.end()) p.Value = it->second.Value;
        novos.emplace(nome, p);
    }
    FParams.swap(novos);
    FVersaoParams = SQL.Versao();
}

TKVParam &TKVQuery::ParamByName(const QString &nome)
{
    CarregaParametros();
    const auto it = FParams.find(nome.toUpper());
    if (it == FParams.end()) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(nome));
    return it->second;
}

int TKVQuery::ParamCount()
{
    CarregaParametros();
    return int(FOrdemParams.size());
}

void TKVQuery::TraduzSQL()
{
    CarregaParametros();
    const QString atual = SQL.Text();
    // Cache: the statement the caller last wrote, compared letter for letter (a literal written
    // in another letter case is another statement), or its translation still standing in SQL
    // (the query run again without its text written again: translating it once more would read
    // a rewritten day-first date month first).
    if (atual != FSQLOriginal && atual != FSQLAnterior) {
        if (AoTraduzir) AoTraduzir(atual);
        QString texto = atual;
        try {
            TKVTradutor(DriverName(), [this](const QString &tabela) {
                return ColunasCatalogo(FDatabase, tabela);
            }).Traduz(texto);
        } catch (...) {
            // The text stays as far as it was rewritten; the cache keeps its last good pair.
            SQL.SetText(texto);
            throw;
        }
        FSQLOriginal = atual;
        FSQLAnterior = texto;
    }
    SQL.SetText(FSQLAnterior);
    if (FDatabase && FDatabase->GravaLog() && FDatabase->DadosGravaLog()) {
        const TKVGravaLog *d = FDatabase->DadosGravaLog();
        GravaLogSQL(d->NmMaquina, d->NrIP, FDatabase->NmUsuario(), TextoComValores());
    }
}

QString TKVQuery::TextoComValores()
{
    const QString texto = SQL.Text();
    CarregaParametros();
    if (FOrdemParams.isEmpty()) return texto;
    QString r;
    r.reserve(texto.size() + 64);
    int ult = 0;
    PercorreParametros(texto, [&](int pos, int tam, const QString &nome) {
        r += QStringView(texto).mid(ult, pos - ult);
        const auto it = FParams.find(nome);
        r += it == FParams.end() ? texto.mid(pos, tam) : LiteralDoLog(it->second.Value);
        ult = pos + tam;
    });
    r += QStringView(texto).mid(ult);
    return r;
}

QStringList TKVQuery::ColunasCatalogo(TKVDatabase *db, const QString &tabela)
{
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL << QStringLiteral("SELECT T.COLUMN_NAME AS NmCampo FROM USER_TAB_COLUMNS t")
          << QStringLiteral("WHERE t.TABLE_NAME = '") +
                 QString(tabela).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'')
          << QStringLiteral("AND Ltrim(Rtrim(T.DATA_TYPE)) NOT IN ('BLOB', 'CLOB')")
          << QStringLiteral("ORDER BY T.COLUMN_ID");
    q.Open();
    QStringList colunas;
    for (q.First(); !q.Eof(); q.Next())
        colunas << q.Fields().front()->AsString();
    q.Close();
    return colunas;
}

EDatabaseError TKVQuery::ErroDoBanco(const QString &driver, const QSqlError &erro,
                                     const QStringList &estadosOdbc)
{
    QString msg = erro.databaseText().trimmed();
    if (msg.isEmpty()) msg = erro.text().trimmed();
    const QString codigo = erro.nativeErrorCode();
    const QString upper = msg.toUpper();
    auto tipo = EDatabaseError::Tipo::Outro;
    if (driver == kPG) {
        // SQLSTATE: deadlock_detected, serialization_failure; query_canceled (statement
        // timeout), lock_not_available (lock timeout).
        if (codigo == QLatin1String("40P01") || codigo == QLatin1String("40001"))
            tipo = EDatabaseError::Tipo::Deadlock;
        else if (codigo == QLatin1String("57014") || codigo == QLatin1String("55P03"))
            tipo = EDatabaseError::Tipo::TimeOut;
    } else if (driver == kFB) {
        // SQLCODE -913: deadlock / update conflict; -901 with a lock conflict or lock time-out.
        if (codigo == QLatin1String("-913") || upper.contains(QLatin1String("LOCK CONFLICT")) ||
            upper.contains(QLatin1String("UPDATE CONFLICTS")))
            tipo = EDatabaseError::Tipo::Deadlock;
        else if (upper.contains(QLatin1String("LOCK TIME-OUT")))
            tipo = EDatabaseError::Tipo::TimeOut;
    }
    // ODBC: the driver's SQLSTATE. HYT00/HYT01: the statement's or the connection's time-out
    // (SQL Server's "Query timeout expired"); 40001: SQL Server's deadlock victim; the
    // PostgreSQL states above as psqlODBC passes them on.
    for (const QString &e : estadosOdbc) {
        if (tipo != EDatabaseError::Tipo::Outro) break;
        if (e == QLatin1String("HYT00") || e == QLatin1String("HYT01") || e == QLatin1String("57014") ||
            e == QLatin1String("55P03"))
            tipo = EDatabaseError::Tipo::TimeOut;
        else if (e == QLatin1String("40001") || e == QLatin1String("40P01"))
            tipo = EDatabaseError::Tipo::Deadlock;
    }
    if (tipo == EDatabaseError::Tipo::Outro) {
        if (upper.contains(QLatin1String("TIMEOUT EXPIRED")))
            tipo = EDatabaseError::Tipo::TimeOut;
        else if (upper.contains(QLatin1String("DEADLOCK")))
            tipo = EDatabaseError::Tipo::Deadlock;
    }
    return EDatabaseError(msg, tipo);
}

void TKVQuery::ExecutaNoBanco(bool trazLinhas)
{
    AntesDoComando();
    TKVTransaction *t = FDatabase->Transaction();
    t->GaranteAtiva();

    // One Qt query per component, made again only when the connection was reopened.
    if (!FQuery || FQuery->driver() != FDatabase->Banco().driver()) {
        FQuery = std::make_unique<QSqlQuery>(FDatabase->Banco());
        FQuery->setForwardOnly(true);
        FDescricao = {};
    }
    QSqlQuery &q = *FQuery;
    const QString texto = SQL.Text();
    CarregaParametros();
    const auto semLinhas = [] {
        return EDatabaseError(QStringLiteral("O comando não retorna linhas (use ExecSQL)"));
    };
    // The time-out is kept by the watchdog, which cancels the statement on the server. ODBC
    // cancels per statement, so its statement is prepared first (QODBC allocates the handle
    // there) and also gets the limit as its own time-out attribute, which the driver keeps
    // (SQL Server's "Query timeout expired") should the cancel not get through.
    const bool odbc = FDatabase->Banco().driverName() == QLatin1String("QODBC");
    const bool limite = FCmdExecTimeout != SemLimite;
    int alarme = 0;
    // `cancelamento` makes the cancel only for a statement that has a limit.
    const auto arma = [&](const auto &cancelamento) {
        if (!limite) return;
        if (std::function<void()> cancela = cancelamento())
            alarme = kvrelogio::Arma(std::chrono::milliseconds(FCmdExecTimeout), std::move(cancela));
    };
    bool ok;
    // Firebird prepares every statement anyway. One opened for rows is prepared apart first, so
    // that a statement that returns none is refused before it runs, unless its first word already
    // says it is a SELECT.
    const bool fbPrepara = trazLinhas && DriverName() == kFB && !ComecaComSelect(texto);
    if (FOrdemParams.isEmpty() && !fbPrepara && !odbc) {
        arma([this] { return FDatabase->Cancelamento(); });
        ok = q.exec(texto);
    } else {
        ok = q.prepare(texto);
        if (ok && trazLinhas && DriverName() == kFB && !q.isSelect()) throw semLinhas();
        if (ok) {
            if (odbc) {
                KVOdbcDefineTempoLimite(q, limite ? FCmdExecTimeout : 0);
                arma([&q] { return KVOdbcCancelamento(q); });
            } else {
                arma([this] { return FDatabase->Cancelamento(); });
            }
            for (const QString &nome : FOrdemParams)
                q.bindValue(QLatin1Char(':') + nome, FParams[nome].Value);
            ok = q.exec();
        }
    }
    const bool esgotou = alarme && kvrelogio::Desarma(alarme);
    const auto erro = [&] {
        return ErroDoBanco(DriverName(), q.lastError(), odbc ? KVOdbcEstados(q) : QStringList());
    };
    if (!ok && esgotou)
        throw EDatabaseError(QStringLiteral("Timeout expired (%1 ms): ").arg(FCmdExecTimeout) +
                                 erro().Message(),
                             EDatabaseError::Tipo::TimeOut);
    if (!ok) throw erro();
    if (!trazLinhas) {
        FRowsAffected = -2; // asked of the driver when wanted
        return;
    }
    if (!q.isSelect()) throw semLinhas();
    const auto colunas = KVDescreveResultado(*FDatabase, q, &FDescricao);
    LimpaCampos();
    for (const KVColunaResultado &c : colunas)
        CriaCampo(c.def);
    FRowsAffected = -1;
    if (FTamanhoBloco > 0) {
        // A full first block: more rows may wait; the cursor stays open for them.
        if (KVLeLinhasAte(q, colunas, true, Registros(), FTamanhoBloco) == FTamanhoBloco) {
            FLeituraPendente = true;
            FColunasLeitura = colunas;
            FErroLeitura.clear();
            FDatabase->RegistraLeituraPendente(this, [this] { TerminaLeitura(); });
            return;
        }
    } else {
        KVLeLinhas(q, colunas, true, Registros());
    }
    q.finish();
}

int TKVQuery::LeMaisLinhas(int n)
{
    if (!FLeituraPendente || !FQuery) return 0;
    int lidas = 0;
    try {
        lidas = KVLeLinhasAte(*FQuery, FColunasLeitura, true, Registros(), n);
    } catch (...) {
        LargaCursor();
        throw;
    }
    if (lidas < n) {
        // A short block is the end of the result, or a fetch that failed.
        const QSqlError erro = FQuery->lastError();
        LargaCursor();
        if (erro.isValid()) throw ErroDoBanco(DriverName(), erro);
    }
    return lidas;
}

void TKVQuery::TerminaLeitura()
{
    if (!FLeituraPendente) return;
    try {
        CarregaTodosRegistros();
    } catch (const Exception &e) {
        // Whoever asked (a commit, another statement) goes on; the failure is kept and logged.
        FErroLeitura = e.Message();
        RegistraFalha(QStringLiteral("Leitura em blocos (") + e.Message() + QStringLiteral("): ") +
                      TextoComValores());
    }
    LargaCursor();
}

void TKVQuery::LargaCursor()
{
    if (!FLeituraPendente) return;
    FLeituraPendente = false;
    FColunasLeitura.clear();
    if (FDatabase) {
        FDatabase->RemoveLeituraPendente(this);
        if (FQuery && FDatabase->Connected() && FQuery->driver() == FDatabase->Banco().driver())
            FQuery->finish();
    }
}

void TKVQuery::AntesDoComando()
{
    TerminaLeitura();
    if (FDatabase && FDatabase->UmCursorPorVez()) FDatabase->TerminaLeiturasPendentes();
}

void TKVQuery::RegistraFalha(const QString &texto)
{
    GravaLogSQL(TKVDatabase::NomeMaquina(), TKVDatabase::IPLocal(),
                FDatabase ? FDatabase->NmUsuario() : QString(), texto);
}

void TKVQuery::OpenCursor()
{
    VerificaBanco();
    TraduzSQL();
    FbCarregado = true;
    ExecutaNoBanco(true);
}

void TKVQuery::CloseCursor()
{
    LargaCursor();
    LimpaCampos();
}

int TKVQuery::RowsAffected() const
{
    if (FRowsAffected == -2 && FQuery && FQuery->isActive()) return FQuery->numRowsAffected();
    return FRowsAffected < 0 ? -1 : FRowsAffected;
}

std::unique_ptr<TField> TKVQuery::CriaCampoDe(const TFieldDef &def)
{
    switch (def.DataType) {
    case TFieldType::ftCurrency:
        return std::make_unique<TKVFloatField>(this, def.Name);
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob: {
        auto f = std::make_unique<TKVBlobField>(this, def.Name);
        f->SetFieldType(def.DataType);
        return f;
    }
    default:
        return TDataSet::CriaCampoDe(def);
    }
}

void TKVQuery::DoBeforeDelete()
{
    if (BloqueiaDelete) throw EAbort();
}

void TKVQuery::Open()
{
    if (Active()) return;
    const QString driver = DriverName();
    try {
        if (!TimeOutOpen || driver == kPG) FCmdExecTimeout = SemLimite;
        if (RetornaLinhas(SQL.Text()))
            TDataSet::Open();
        else
            ExecSQL();
    } catch (const Exception &e) {
        const QString msg = QStringLiteral("Erro KVQuery.Open: ") + e.Message();
        if (driver == kPG && FDatabase && FDatabase->Connected() && FDatabase->Transaction()->Active()) {
            TKVTransaction *t = FDatabase->Transaction();
            try {
                t->RollbackRetaining();
            } catch (const Exception &) {
                try {
                    t->RollbackRetaining();
                } catch (const Exception &) {
                    throw EDatabaseError(msg);
                }
            }
        }
        const auto *db = dynamic_cast<const EDatabaseError *>(&e);
        throw EDatabaseError(msg, db ? db->TipoErro() : EDatabaseError::Tipo::Outro);
    }
}

void TKVQuery::ExecSQL()
{
    VerificaBanco();
    TraduzSQL();
    const QString driver = DriverName();
    try {
        FCmdExecTimeout = TempoLimiteDriver(driver, FTempoLimite);
        if (driver == kPG) FDatabase->Transaction()->GaranteAtiva();
        ExecutaNoBanco(false);
    } catch (const EDatabaseError &e) {
        if (driver == kPG) {
            try {
                FDatabase->Transaction()->RollbackRetaining();
            } catch (const Exception &) {
                // The server's own failure below is what the caller needs to see.
            }
        }
        RegistraFalha(QStringLiteral("ExecSQL (") + e.Message() + QStringLiteral("): ") + TextoComValores());
        if (EhTempoEsgotado(e))
            throw EDatabaseError(QStringLiteral("ERRO PROVÁVEL DE DEADLOCK :\r\r") + SQL.Text(),
                                 EDatabaseError::Tipo::TimeOut);
        throw EDatabaseError(e.Message(), e.TipoErro());
    }
}

std::function<void(int ms)> TKVQuery::PausaTentativa = [](int ms) { QThread::msleep(ulong(ms)); };

void TKVQuery::TryExecSQL()
{
    VerificaBanco();
    TraduzSQL();
    const QString driver = DriverName();
    FCmdExecTimeout = TempoLimiteDriver(driver, FTempoLimite);
    const bool pg = driver == kPG;
    // Before the savepoint, which is a statement of its own.
    AntesDoComando();
    int n = 0;
    bool feito = false;
    while (n <= 3 && !feito) {
        if (n > 0) PausaTentativa(1000);
        try {
            if (pg) {
                FDatabase->Transaction()->GaranteAtiva();
                // A failed statement aborts a PostgreSQL transaction; the savepoint takes back
                // only this attempt, so the retry can run and the caller's earlier work stays.
                QSqlQuery sp(FDatabase->Banco());
                if (!sp.exec(QStringLiteral("SAVEPOINT KV_TENTATIVA")))
                    throw ErroDoBanco(driver, sp.lastError());
                try {
                    ExecutaNoBanco(false);
                } catch (const EDatabaseError &) {
                    sp.exec(QStringLiteral("ROLLBACK TO SAVEPOINT KV_TENTATIVA"));
                    throw;
                }
                sp.exec(QStringLiteral("RELEASE SAVEPOINT KV_TENTATIVA"));
            } else {
                ExecutaNoBanco(false);
            }
            feito = true;
        } catch (const EDatabaseError &e) {
            ++n;
            if (ValeRepetir(e) && n <= 3) continue;
            RegistraFalha(QStringLiteral("TryExecSQL (Tentativa: %1) (").arg(n) + e.Message() +
                          QStringLiteral("): ") + TextoComValores());
            throw EDatabaseError(e.Message(), e.TipoErro());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SQL log file

QString TKVQuery::PastaLogSQL()
{
    const QString base = QCoreApplication::applicationDirPath();
    const QString pasta = QDir(base).filePath(QStringLiteral("Log/SQL"));
    if (QDir().mkpath(pasta)) return pasta;
    return base;
}

QString TKVQuery::ArquivoLogSQL(const QString &maquina, const QDate &dia)
{
    const QString nome = (maquina.isEmpty() ? QStringLiteral("MaqDesconhecida") : maquina) +
                         QLatin1Char('-') + dia.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    return QDir(PastaLogSQL()).filePath(nome);
}

void TKVQuery::GravaLogSQL(const QString &maquina, const QString &ip, const QString &usuario,
                           const QString &texto)
{
    const QDateTime agora = QDateTime::currentDateTime();
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Server messages may carry bare line feeds (PostgreSQL's do): one entry, one line.
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('|'), QChar(0x00DF)); // ß
    t = t.trimmed();
    const QString janela = NomeJanelaAtiva ? NomeJanelaAtiva() : QString();
    const QString linha = QLatin1Char('|') + ip + QLatin1Char('|') + janela + QLatin1Char('|') + usuario +
                          QLatin1Char('|') + agora.toString(QStringLiteral("dd/MM/yy HH:mm:ss")) +
                          QLatin1Char('|') + t + QLatin1Char('|') + QLatin1String("\r\n");
    QFile arq(ArquivoLogSQL(maquina, agora.date()));
    // A log that cannot be written must not hide the failure being reported.
    if (arq.open(QIODevice::WriteOnly | QIODevice::Append)) arq.write(kvtexto::ParaCp1252(linha));
}
