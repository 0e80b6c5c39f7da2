#pragma once
// Values that hold what the dialect translator rewrites, were they statement text: pseudo-functions,
// SUBSTRING and POSITION, bracket macros, DESCENDING, empty-string comparisons, concatenation, a
// month-first date. Typed into the search components, they must reach the server unchanged.

#include <QStringList>

namespace kvtest
{
inline const QStringList Gatilhos = {
    QStringLiteral("UDF_YEAR(X)"),
    QStringLiteral("KV_BLOB(X)"),
    QStringLiteral("SUBSTRING(A FROM 1 FOR 2)"),
    QStringLiteral("POSITION(A,B"),
    QStringLiteral("[LIST"),
    QStringLiteral("LIST[A,'-']"),
    QStringLiteral("NOME DESCENDING"),
    QStringLiteral("' = '"),
    QStringLiteral("A = '"),
    QStringLiteral("A || B"),
    QStringLiteral("12/31/2024"),
    QStringLiteral("UDF_NVL(V)"),
    QStringLiteral("FIRST[ X"),
    QStringLiteral("dbms_lob.substr(Y)"),
};
} // namespace kvtest
