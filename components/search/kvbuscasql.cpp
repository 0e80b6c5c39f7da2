/*
 * Builds the SQL text of the search components from plain string work and a few ARQLOCAL lookups.
 * PadraoLike and PadraoBusca make the LIKE patterns that get bound. CondicaoBusca and OrdemBusca
 * make the condition line and order key, and MontaBusca assembles them with the stored statement
 * and its filter lines, per UNION branch when there is one. ListaSelecao walks a dataset for its
 * checked rows, while TrocaTabelas and SufixoEmpresa turn logical table names into physical ones
 * by querying ARQLOCAL with bound parameters.
 */
#include "kvbuscasql.h"

#include "kvdatabase.h"
#include "kvquery.h"

#include <QRegularExpression>

namespace kvbusca
{

QString Aspas(const QString &texto)
{
    // Inner quotes are doubled on a copy, so O'Brien becomes 'O''Brien'.
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString PadraoLike(const QString &driver, const QString &antes, const QString &digitado,
                   const QString &depois)
{
    // SQL Server alone reads "[" as the start of a character class; the others refuse an escape
    // before a character that needs none.
    const bool colchete =
        driver != QLatin1String("FB") && driver != QLatin1String("Ora") && driver != QLatin1String("PG");
    QString p;
    // Room for the worst case, where every typed character gets its own "!" in front.
    p.reserve(antes.size() + digitado.size() * 2 + depois.size());
    p += antes;
    // With driver "PG", antes empty, digitado "50%_a" and depois "%", the result is "50!%!_a%". On
    // SQL Server "[x" becomes "![x". An empty driver also counts as SQL Server here.
    for (QChar c : digitado) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!') ||
            (colchete && c == QLatin1Char('[')))
            p += QLatin1Char('!');
        p += c;
    }
    p += depois;
    return p;
}

namespace
{
// Firebird uses an index for STARTING WITH a parameter, not for LIKE a parameter: "Iniciando"
// there compares the typed text itself as the start, which needs no wildcard and no escape.
bool PrefixoFirebird(const QString &driver, int modo)
{
    // Any mode other than mbContendo counts as Iniciando.
    return driver == QLatin1String("FB") && modo != mbContendo;
}
} // namespace

QString PadraoBusca(const QString &driver, const QString &texto, int modo)
{
    // The raw text, with no wildcard or escape, because CondicaoBusca's STARTING WITH line has no
    // ESCAPE clause.
    if (PrefixoFirebird(driver, modo)) return texto;
    // "ab" gives "%ab%" for Contendo and "ab%" for Iniciando.
    return modo == mbContendo ? PadraoLike(driver, QStringLiteral("%"), texto, QStringLiteral("%"))
                              : PadraoLike(driver, QString(), texto, QStringLiteral("%"));
}

namespace
{
bool TipoTexto(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftWideString;
}
bool TipoData(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}
} // namespace

QString CondicaoBusca(const QString &driver, const QString &chave, TFieldType tipo, const QString &texto,
                      int modo)
{
    // A blank or whitespace-only text gives no condition, and MontaBusca then adds no line for it.
    if (texto.trimmed().isEmpty()) return {};
    if (PrefixoFirebird(driver, modo))
        return QStringLiteral("AND UPPER(") + chave + QStringLiteral(") STARTING WITH :") + ParamPadrao;
    // The common right-hand side, ":PADRAO ESCAPE '!'".
    const QString p = QLatin1Char(':') + ParamPadrao + EscapeLike;
    // PostgreSQL: text columns are compared directly. Dates go through to_char in day/month/year
    // form, so a typed "01/02" matches their start. Any other type is cast to TEXT so UPPER
    // receives text.
    if (driver == QLatin1String("PG")) {
        if (TipoTexto(tipo)) return QStringLiteral("AND UPPER(") + chave + QStringLiteral(") LIKE ") + p;
        if (TipoData(tipo))
            return QStringLiteral("AND to_char(") + chave + QLatin1Char(',') +
                   Aspas(QStringLiteral("DD/MM/YYYY")) + QStringLiteral(") LIKE ") + p;
        return QStringLiteral("AND UPPER(CAST(") + chave + QStringLiteral(" AS TEXT)) LIKE ") + p;
    }
    // Every other driver applies UPPER to the column whatever its type.
    return QStringLiteral("AND UPPER(") + chave + QStringLiteral(") LIKE ") + p;
}

namespace
{
// "WHERE " as the rule reads it; a WHERE that ends its line counts too.
bool TemWhere(const QString &texto)
{
    // Static so the expression is built once. The match is case-sensitive and needs whitespace
    // after WHERE, so a lowercase "where" is not seen.
    static const QRegularExpression where(QStringLiteral("WHERE\\s"));
    return texto.contains(where) || texto.endsWith(QLatin1String("WHERE"));
}

QStringList WhereAdicionado(const QString &parte, const QStringList &filtro)
{
    // A part that already has a WHERE gets nothing, and then the filter lines are not added to it
    // either.
    if (TemWhere(parte)) return {};
    // Filter {"A = 1", "AND B = 2"} becomes {"WHERE A = 1", "AND B = 2"}. Filter lines that are
    // all blank count as no filter.
    if (!filtro.isEmpty() && !filtro.join(QString()).trimmed().isEmpty())
        return QStringList{QStringLiteral("WHERE ") + filtro.first()} + filtro.mid(1);
    // A WHERE that is always true, so a condition beginning with AND can follow.
    return {QStringLiteral("WHERE 1 = 1")};
}
} // namespace

QString OrdemBusca(const QString &driver, const QString &ordem, bool ordemTexto, int modo, bool filtrada)
{
    // On Firebird, "NOME" becomes "NOME || ''" only when all four conditions hold and there is an
    // order column.
    if (driver == QLatin1String("FB") && filtrada && ordemTexto && modo == mbContendo && !ordem.isEmpty())
        return ordem + QStringLiteral(" || ''");
    return ordem;
}

QStringList MontaBusca(const QStringList &sql, const QStringList &filtro, const QString &condicao,
                       const QString &ordem)
{
    // The lines are joined so that UNION can be found and split across line breaks.
    const QString texto = sql.join(QStringLiteral("\r\n"));
    QStringList linhas;
    // No UNION: the statement, its WHERE or filter, the condition, then ORDER BY.
    if (!texto.contains(QLatin1String("UNION"))) {
        linhas << sql << WhereAdicionado(texto, filtro);
        if (!condicao.isEmpty()) linhas << condicao;
        if (!ordem.isEmpty()) linhas << QStringLiteral(" ORDER BY ") + ordem;
        return linhas;
    }
    // UNION ALL is tested first because "UNION" is also found inside it.
    const QString separador =
        texto.contains(QLatin1String("UNION ALL")) ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
    QStringList partes;
    // Blank pieces, such as one after a trailing separator, are dropped.
    for (const QString &parte : texto.split(separador))
        if (!parte.trimmed().isEmpty()) partes << parte;
    // Each branch gets its own WHERE and condition, with the separator between branches. No ORDER
    // BY is added in this case.
    for (int i = 0; i < partes.size(); ++i) {
        linhas << partes[i] << WhereAdicionado(partes[i], filtro);
        if (!condicao.isEmpty()) linhas << condicao;
        if (i + 1 < partes.size()) linhas << separador;
    }
    return linhas;
}

QString ListaSelecao(TDataSet &ds, const QString &marca, const QString &campo)
{
    TField *fMarca = ds.FieldByName(marca);
    TField *fCampo = ds.FieldByName(campo);
    const bool filtrado = ds.Filtered();
    const int posicao = ds.RecNo();
    // Rows are walked unfiltered with the controls disabled. The filter and position are saved
    // first and put back after the walk.
    ds.DisableControls();
    QStringList valores;
    try {
        ds.SetFiltered(false);
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // A boolean field that is null counts as unchecked. Fields of any other type are
            // checked only when their text is exactly "True".
            const bool marcado = fMarca->DataType() == TFieldType::ftBoolean
                                     ? (!fMarca->IsNull() && fMarca->AsBoolean())
                                     : fMarca->AsString() == QLatin1String("True");
            if (marcado) valores << Aspas(fCampo->AsString());
        }
        ds.SetFiltered(filtrado);
        // The old position is restored only while it still lies within the records once the filter
        // is back.
        if (posicao > 0 && posicao <= ds.RecordCount()) ds.SetRecNo(posicao);
    } catch (...) {
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
    const QString junto = valores.join(QLatin1Char(','));
    // Values 'A' and 'B' join to "'A','B'", which is returned as "A','B". No checked row gives an
    // empty string.
    return junto.size() < 2 ? QString() : junto.mid(1, junto.size() - 2);
}

QString TrocaTabelas(TKVDatabase *db, const QString &sql, const QString &sufixoEmpresa)
{
    QString texto = sql;
    for (;;) {
        // Each pass replaces the first "{...}" in the text and starts over from the beginning.
        const qsizetype abre = texto.indexOf(QLatin1Char('{'));
        if (abre < 0) break;
        // The first "}" after the "{": a stray "}" before it would otherwise never go away.
        const qsizetype fecha = texto.indexOf(QLatin1Char('}'), abre);
        if (fecha < 0) break;
        const QString nome = texto.mid(abre + 1, fecha - abre - 1).trimmed();
        // The braces are removed before the lookup, so an empty "{}" just disappears and the loop
        // moves on.
        texto.remove(abre, fecha - abre + 1);
        if (nome.isEmpty()) continue;
        TKVQuery q;
        q.SetDatabase(db);
        // The name comes from a stored row: bound, with the length it gives (the server cannot
        // tell the type of a parameter inside a length function).
        q.SQL.Add(QStringLiteral("SELECT ARQUIVO FROM ARQLOCAL WHERE (ARQUIVO LIKE :PADRAO"));
        q.SQL.Add(QStringLiteral("AND UDF_LEN(ARQUIVO) = :TAMANHO) "));
        q.SQL.Add(QStringLiteral("OR (ARQUIVO = :NOME) "));
        q.SQL.Add(QStringLiteral("ORDER BY ARQUIVO DESCENDING "));
        q.ParamByName(QStringLiteral("PADRAO")).SetAsString(nome.toUpper() + QStringLiteral("_%"));
        q.ParamByName(QStringLiteral("TAMANHO")).SetAsInteger(int(nome.size()) + 4);
        q.ParamByName(QStringLiteral("NOME")).SetAsString(nome);
        q.Open();
        // With no ARQLOCAL row, the name plus the trimmed suffix is used: "CLI" with suffix "_001"
        // gives "CLI_001".
        const QString fisico = q.IsEmpty() ? nome + sufixoEmpresa.trimmed()
                                           : q.FieldByName(QStringLiteral("ARQUIVO"))->AsString();
        q.Close();
        // The physical name goes where the braces were.
        texto.insert(abre, fisico);
    }
    return texto;
}

QString SufixoEmpresa(TKVDatabase *db, const QString &tabela, TDataSet *tabelaEmpresa)
{
    if (!tabelaEmpresa) return {};
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL.Add(QStringLiteral(" SELECT ARQUIVO FROM ARQLOCAL WHERE ARQUIVO LIKE :PADRAO") +
              QStringLiteral(" AND UDF_LEN(ARQUIVO) = :TAMANHO ") +
              QStringLiteral(" ORDER BY ARQUIVO DESCENDING "));
    q.ParamByName(QStringLiteral("PADRAO")).SetAsString(tabela.toUpper() + QStringLiteral("_%"));
    q.ParamByName(QStringLiteral("TAMANHO")).SetAsInteger(int(tabela.size()) + 4);
    q.Open();
    // "CLI_001" gives "_001", the same suffix TrocaTabelas appends to a name.
    if (!q.IsEmpty()) return q.FieldByName(QStringLiteral("ARQUIVO"))->AsString().right(4);
    // With no ARQLOCAL row, the company table must be open for its EMP_PAT to be read.
    if (!tabelaEmpresa->Active()) return {};
    return tabelaEmpresa->FieldByName(QStringLiteral("EMP_PAT"))->AsString().trimmed();
}

} // namespace kvbusca
