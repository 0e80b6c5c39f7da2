#pragma once
// TKVTradutor: rewrites a statement written in the system's SQL dialect (Firebird SQL with "UDF_"
// pseudo-functions, bracket macros, DESCENDING and month-first date literals) into the dialect of
// one server. The rewriting is textual: named passes of search-and-replace over the statement
// text, in a fixed order, some of them per driver. TKVQuery runs it right before every execution
// and keeps the translation cache; the kvtraduz tool runs it from the command line.
//
// Only QtCore is needed here, so the translator can be built alone (the fuzz target does).

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Columns of a table, large objects (BLOB, CLOB) left out, in column order, as the server's
// catalogue lists them. Oracle needs it to expand "alias.*" in DISTINCT and GROUP BY statements.
using TKVCatalogo = std::function<QStringList(const QString &tabela)>;

class TKVTradutor
{
public:
    // driver: "FB", "Ora", "PG", "MSSQL" or any other id (which gets the driver-neutral passes).
    explicit TKVTradutor(QString driver, TKVCatalogo catalogo = {});

    const QString &Driver() const { return FDriver; }

    // Translates the statement text in place. The text is held as a query holds it (lines joined
    // by CR LF, ending with one) before the first pass and after every pass. Raises Exception when
    // a pseudo-function is left untranslated, a macro cannot be expanded or a HORA flag is no
    // Boolean; the text then stays as far as it was rewritten. A failure of the catalogue reaches
    // the caller as the catalogue raised it.
    void Traduz(QString &sql) const;
    QString Traduzido(QString sql) const
    {
        Traduz(sql);
        return sql;
    }

    // Position, counted from 1, of the ")" that closes the "(" t is taken to begin with: t's
    // first character is skipped, inner pairs are matched; 1 when nothing closes it.
    static int FechaParenteses(QStringView t);

    // The text as the query's line list gives it back: every line break (CR LF, CR or LF) becomes
    // CR LF and a non-empty text ends with one.
    static QString ComoLinhas(const QString &texto);

private:
    QString FDriver;
    TKVCatalogo FCatalogo;
};
