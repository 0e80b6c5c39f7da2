#pragma once
// Statement-level calls into the ODBC driver manager for what Qt's QODBC does not offer: the
// statement time-out attribute, the cancel call the time-out watchdog makes from its thread, and
// the SQLSTATE of a failure (QODBC reports the driver's native code only). Each takes the Qt query
// after prepare(), when QODBC has allocated the statement handle that exec() runs.

#include <QStringList>

#include <functional>

class QSqlQuery;

// Sets SQL_ATTR_QUERY_TIMEOUT of the prepared statement: the limit in milliseconds rounded up to
// whole seconds (the attribute's unit), 0 for none. False when the handle is not ODBC's or the
// driver refused the value.
bool KVOdbcDefineTempoLimite(const QSqlQuery &q, quint32 ms);

// A call that cancels the prepared statement while it runs (SQLCancel on its handle, allowed from
// another thread); empty when the handle is not ODBC's. Valid until the query prepares again.
std::function<void()> KVOdbcCancelamento(const QSqlQuery &q);

// SQLSTATEs of the diagnostics the statement's last call left, in order.
QStringList KVOdbcEstados(const QSqlQuery &q);
