#pragma once
// Direct calls into the Firebird client for what Qt's driver does not offer: creating a
// database file and describing a prepared statement's columns without the catalogue query
// QIBASE runs for every NUMERIC column.

#include <QString>

#include <vector>

class QSqlQuery;

struct KVFbColuna {
    int sqltype = 0; // without the nullable bit
    int subtype = 0;
    int scale = 0; // negative for NUMERIC/DECIMAL
    int len = 0;
    QString alias;
};

// Creates an empty database (UTF8, page size 4096). Returns false with the server's message.
bool KVFbCriaBanco(const QString &caminho, const QString &usuario, const QString &senha, QString *erro);

// Describes the columns of an executed QIBASE query: as the client described them when the query
// was prepared (this library stands in front of isc_dsql_prepare and isc_dsql_describe to keep
// that), or by asking the client again. False when the handle is not Firebird's.
bool KVFbDescreve(const QSqlQuery &q, std::vector<KVFbColuna> &colunas);

// Firebird transactions are read committed (record versions, waiting for locks), as the monitor
// relies on: a cycle that keeps its transaction open must see other connections' commits, and a
// retried update must find the row as the other transaction committed it. QIBASE starts every
// transaction through isc_start_transaction with no parameter block, which is the engine's
// snapshot; this library supplies that function itself (exported from the executable, so the
// plugin binds to it) and gives such a start the read-committed block. A start with a block of
// its own keeps it.
// Transactions started through that path by the calling thread so far; a connection compares it
// before and after starting one to know the block really applied.
int KVFbTransacoesLeituraConfirmada();

// Column type codes of the Firebird client.
namespace kvfb
{
enum : int {
    Varying = 448,
    Text = 452,
    Double = 480,
    Float = 482,
    Long = 496,
    Short = 500,
    Timestamp = 510,
    Blob = 520,
    Time = 560,
    Date = 570,
    Int64 = 580,
    Boolean = 32764,
};
}
