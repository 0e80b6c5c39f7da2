#pragma once
// Values that hold what the dialect translator rewrites, were they statement text: pseudo-functions,
// SUBSTRING and POSITION, bracket macros, DESCENDING, empty-string comparisons, concatenation, a
// month-first date. Typed into the search components, they must reach the server unchanged.

#include <QStringList>
#include <QTest>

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

// Data rows of a test: "driver" (FB, PG) and "valor", each value on each server.
inline void LinhasGatilhosPorServidor()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("valor");
    for (const char *d : {"FB", "PG"})
        for (const QString &g : Gatilhos)
            QTest::newRow(qPrintable(QString::fromLatin1(d) + QLatin1Char(' ') + g))
                << QString::fromLatin1(d) << g;
}
} // namespace kvtest
