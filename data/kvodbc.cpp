/*
 * Reads the ODBC statement handle that QODBC keeps behind a prepared Qt query and uses it to set
 * the statement's time-out, to build a cancel call, and to list the SQLSTATEs of its diagnostics;
 * each of the three returns a neutral result when no such handle is found.
 */
#include "kvodbc.h"

#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace
{

SQLHSTMT Handle(const QSqlQuery &q)
{
    if (!q.result()) return SQL_NULL_HSTMT;
    const QVariant h = q.result()->handle();
    // A handle whose size is not that of SQLHSTMT is not read as one, so another driver's handle
    // gives the null handle.
    if (!h.isValid() || h.metaType().sizeOf() != int(sizeof(SQLHSTMT))) return SQL_NULL_HSTMT;
    return *static_cast<const SQLHSTMT *>(h.constData());
}

} // namespace

bool KVOdbcDefineTempoLimite(const QSqlQuery &q, quint32 ms)
{
    const SQLHSTMT h = Handle(q);
    if (h == SQL_NULL_HSTMT) return false;
    // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 0 stays 0.
    const SQLULEN segundos = (SQLULEN(ms) + 999) / 1000;
    const SQLRETURN r =
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(segundos), SQL_IS_UINTEGER);
    return r == SQL_SUCCESS;
}

std::function<void()> KVOdbcCancelamento(const QSqlQuery &q)
{
    const SQLHSTMT h = Handle(q);
    if (h == SQL_NULL_HSTMT) return {};
    // The handle is captured by value, so the call is good only while that statement handle lives.
    return [h] { SQLCancel(h); };
}

QStringList KVOdbcEstados(const QSqlQuery &q)
{
    QStringList estados;
    const SQLHSTMT h = Handle(q);
    if (h == SQL_NULL_HSTMT) return estados;
    // Diagnostic records are numbered from 1; the loop stops at the first record number the call
    // does not return.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR estado[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER nativo = 0;
        SQLSMALLINT tamanho = 0;
        // No message buffer is given, so only the state is read.
        const SQLRETURN r = SQLGetDiagRecA(SQL_HANDLE_STMT, h, i, estado, &nativo, nullptr, 0, &tamanho);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
        estados << QString::fromLatin1(reinterpret_cast<const char *>(estado));
    }
    return estados;
}
