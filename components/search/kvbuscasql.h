#pragma once
// The SQL text of the search components: LIKE patterns, the search condition by server and data
// type, the added WHERE and UNION rules, the {name} table names of the stored search definitions
// and the company suffix. Nothing typed by the user or read from a row goes into the text: it is
// bound as a parameter, so neither the server nor the dialect translator reads it as SQL.

#include "kvdataset.h"

#include <QString>
#include <QStringList>

class TKVDatabase;
class TDataSet;

namespace kvbusca
{

// Match modes of the search window's "Por" choice.
enum TModoBusca { mbIniciando = 0, mbContendo = 1 };

// A text literal: between single quotes, inner quotes doubled.
QString Aspas(const QString &texto);

// The escape clause every search pattern is compared with.
inline const QString EscapeLike = QStringLiteral(" ESCAPE '!'");
// Name of the search window's pattern parameter.
inline const QString ParamPadrao = QStringLiteral("PADRAO");

// A LIKE pattern made of the typed text and the wildcards around it, to be bound as a parameter
// and compared with EscapeLike. The typed text's own "%", "_" and "!" match themselves, escaped
// with "!"; so does "[" on SQL Server (driver other than "FB", "Ora" and "PG"), where it opens a
// character class.
QString PadraoLike(const QString &driver, const QString &antes, const QString &digitado,
                   const QString &depois);
// Search text + "%" (Iniciando) or "%" + search text + "%" (Contendo); on Firebird "Iniciando"
// binds the search text as it is (see CondicaoBusca).
QString PadraoBusca(const QString &driver, const QString &texto, int modo);

// The search condition line of the search window for key column K on a connection of driver
// `driver` ("PG" chooses by the key's data type), comparing with the parameter :PADRAO (bind
// PadraoBusca to it); empty when the trimmed text is empty. "Iniciando" on Firebird is
// STARTING WITH the typed text (the form its optimizer serves from an index).
QString CondicaoBusca(const QString &driver, const QString &chave, TFieldType tipo, const QString &texto,
                      int modo);

// The order key of a search with a condition (`filtrada`). Firebird answers ORDER BY a column
// that has an index by walking that index and fetching row after row; a "Contendo" pattern rules
// every index out, so it would fetch the whole table in index order before the few matching rows
// are known. Ordered by an expression of the text column (`ordemTexto`: the same order), it reads
// the table once and sorts only the matches. Otherwise `ordem` as it is.
QString OrdemBusca(const QString &driver, const QString &ordem, bool ordemTexto, int modo, bool filtrada);

// The statement ExecutaBusca opens: the WHERE and UNION rules over the statement's lines, the
// filter lines and the condition; ORDER BY only without UNION and with an order column.
QStringList MontaBusca(const QStringList &sql, const QStringList &filtro, const QString &condicao,
                       const QString &ordem);

// The values of `campo` in the rows whose `marca` field is checked ("True"), each quoted, joined
// by "," and without their first and last character: A','B','C.
QString ListaSelecao(TDataSet &ds, const QString &marca, const QString &campo);

// {name} table names of a stored statement replaced by their physical names (ARQLOCAL, else the
// name followed by the company suffix).
QString TrocaTabelas(TKVDatabase *db, const QString &sql, const QString &sufixoEmpresa);

// Company suffix of a logical table: the last four characters of its greatest per-company name in
// ARQLOCAL, else the company table's current EMP_PAT (trimmed); empty without a company table.
QString SufixoEmpresa(TKVDatabase *db, const QString &tabela, TDataSet *tabelaEmpresa);

} // namespace kvbusca
