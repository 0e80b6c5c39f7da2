#include "kvfirebird.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <dlfcn.h>
#include <ibase.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static_assert(kvfb::Varying == SQL_VARYING && kvfb::Int64 == SQL_INT64 && kvfb::Boolean == SQL_BOOLEAN &&
              kvfb::Timestamp == SQL_TIMESTAMP && kvfb::Date == SQL_TYPE_DATE);

namespace
{

QString MensagemFb(const ISC_STATUS *status)
{
    QString msg;
    char buf[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!msg.isEmpty()) msg += QStringLiteral(" - ");
        msg += QString::fromUtf8(buf);
    }
    return msg;
}

QByteArray Literal(const QString &s)
{
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return t.toUtf8();
}

// Transaction existence block of isc_start_multiple: database, parameter block length and block.
struct KVFbTeb {
    isc_db_handle *banco;
    long tamanho;
    const char *tpb;
};
static_assert(sizeof(KVFbTeb) == 3 * sizeof(void *));

const char kTpbLeituraConfirmada[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_wait};

thread_local int tTransacoesLeituraConfirmada = 0;

// The output columns the client last described on this thread, for one statement: QIBASE has
// them described right after it prepares (through isc_dsql_prepare and, for more than one
// column, isc_dsql_describe), so the query reads them from here rather than asking the engine a
// second time for every opened query.
struct ColunaCapturada {
    short sqltype, subtype, scale, len;
    short aliasLen;
    char alias[32];
};
struct Descricao {
    isc_stmt_handle stmt = 0;
    bool completa = false;
    std::vector<ColunaCapturada> colunas;
};
thread_local Descricao tDescricao;

void Captura(const ISC_STATUS *status, isc_stmt_handle stmt, const XSQLDA *da)
{
    Descricao &d = tDescricao;
    d.colunas.clear();
    d.stmt = stmt;
    d.completa = !(status[0] == 1 && status[1]) && da && da->sqld <= da->sqln;
    if (!d.completa) return;
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR &v = da->sqlvar[i];
        ColunaCapturada c{v.sqltype, v.sqlsubtype, v.sqlscale, v.sqllen, 0, {}};
        c.aliasLen = short(std::clamp<int>(v.aliasname_length, 0, int(sizeof c.alias)));
        std::memcpy(c.alias, v.aliasname, size_t(c.aliasLen));
        d.colunas.push_back(c);
    }
}

// The client library's own function of that name, which ours stand in front of.
template <typename F> F Cliente(const char *nome)
{
    void *f = dlsym(RTLD_NEXT, nome);
    if (!f) {
        std::fprintf(stderr, "kvfirebird: %s not found in the Firebird client\n", nome);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

} // namespace

int KVFbTransacoesLeituraConfirmada()
{
    return tTransacoesLeituraConfirmada;
}

// Takes the place of the client library's function (see kvfirebird.h); the real start is
// isc_start_multiple, which takes the same databases and blocks as an array.
ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS *status, isc_tr_handle *tr, short n, ...)
{
    std::vector<KVFbTeb> teb(n > 0 ? size_t(n) : 0);
    va_list args;
    va_start(args, n);
    bool padrao = false;
    for (KVFbTeb &t : teb) {
        t.banco = va_arg(args, isc_db_handle *);
        t.tamanho = va_arg(args, int); // a short, promoted
        t.tpb = va_arg(args, const char *);
        if (t.tamanho <= 0 || !t.tpb) {
            t.tamanho = long(sizeof kTpbLeituraConfirmada);
            t.tpb = kTpbLeituraConfirmada;
            padrao = true;
        }
    }
    va_end(args);
    const ISC_STATUS r = isc_start_multiple(status, tr, n, teb.data());
    if (padrao && !(status[0] == 1 && status[1])) ++tTransacoesLeituraConfirmada;
    return r;
}

// Stand in front of the client's functions (exported from the executable like
// isc_start_transaction, so the plugin binds to them) to keep what they describe.
ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                       unsigned short tamanho, const ISC_SCHAR *sql, unsigned short dialeto,
                                       XSQLDA *da)
{
    static const auto cliente = Cliente<decltype(&isc_dsql_prepare)>("isc_dsql_prepare");
    const ISC_STATUS r = cliente(status, tr, stmt, tamanho, sql, dialeto, da);
    Captura(status, stmt ? *stmt : 0, da);
    return r;
}

ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS *status, isc_stmt_handle *stmt, unsigned short versao,
                                        XSQLDA *da)
{
    static const auto cliente = Cliente<decltype(&isc_dsql_describe)>("isc_dsql_describe");
    const ISC_STATUS r = cliente(status, stmt, versao, da);
    Captura(status, stmt ? *stmt : 0, da);
    return r;
}

bool KVFbCriaBanco(const QString &caminho, const QString &usuario, const QString &senha, QString *erro)
{
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QByteArray sql = "CREATE DATABASE '" + Literal(caminho) + "'";
    if (!usuario.isEmpty()) sql += " USER '" + Literal(usuario) + "'";
    if (!senha.isEmpty()) sql += " PASSWORD '" + Literal(senha) + "'";
    sql += " PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8";
    isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr);
    if (status[0] == 1 && status[1]) {
        if (erro) *erro = MensagemFb(status);
        return false;
    }
    isc_detach_database(status, &db);
    return true;
}

bool KVFbDescreve(const QSqlQuery &q, std::vector<KVFbColuna> &colunas)
{
    colunas.clear();
    if (!q.result()) return false;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || h.metaType().sizeOf() != int(sizeof(isc_stmt_handle))) return false;
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(h.constData());
    if (!stmt) return false;

    // The description QIBASE had made at prepare, when it is this statement's. Otherwise (another
    // statement was prepared on this thread since) the engine is asked again: our
    // isc_dsql_describe above keeps what it answers.
    const auto descrita = [stmt] { return tDescricao.completa && tDescricao.stmt == stmt; };
    if (!descrita()) {
        ISC_STATUS_ARRAY status{};
        // The descriptor area is only written by the client: one buffer per thread, grown when a
        // statement has more columns, serves every call.
        thread_local std::vector<char> buffer;
        thread_local int capacidade = 0;
        int n = std::max(16, capacidade);
        for (;;) {
            if (n > capacidade) {
                buffer.resize(XSQLDA_LENGTH(n));
                capacidade = n;
            }
            auto *da = reinterpret_cast<XSQLDA *>(buffer.data());
            da->version = SQLDA_VERSION1;
            da->sqln = short(n);
            da->sqld = 0;
            isc_dsql_describe(status, &stmt, SQL_DIALECT_V6, da);
            if (status[0] == 1 && status[1]) return false;
            if (da->sqld <= da->sqln) break;
            n = da->sqld;
        }
        if (!descrita()) return false;
    }
    colunas.reserve(tDescricao.colunas.size());
    for (const ColunaCapturada &v : tDescricao.colunas) {
        KVFbColuna c;
        c.sqltype = v.sqltype & ~1;
        c.subtype = v.subtype;
        c.scale = v.scale;
        c.len = v.len;
        c.alias = QString::fromUtf8(v.alias, v.aliasLen).trimmed();
        colunas.push_back(c);
    }
    return true;
}
