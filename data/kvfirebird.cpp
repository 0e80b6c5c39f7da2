#include "kvfirebird.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <ibase.h>

#include <cstdlib>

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

} // namespace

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

    ISC_STATUS_ARRAY status{};
    int n = 16;
    for (;;) {
        auto *da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
        da->version = SQLDA_VERSION1;
        da->sqln = short(n);
        isc_dsql_describe(status, &stmt, SQL_DIALECT_V6, da);
        if (status[0] == 1 && status[1]) {
            std::free(da);
            return false;
        }
        if (da->sqld > da->sqln) {
            n = da->sqld;
            std::free(da);
            continue;
        }
        for (int i = 0; i < da->sqld; ++i) {
            const XSQLVAR &v = da->sqlvar[i];
            KVFbColuna c;
            c.sqltype = v.sqltype & ~1;
            c.subtype = v.sqlsubtype;
            c.scale = v.sqlscale;
            c.len = v.sqllen;
            c.alias = QString::fromUtf8(v.aliasname, v.aliasname_length).trimmed();
            colunas.push_back(c);
        }
        std::free(da);
        return true;
    }
}
