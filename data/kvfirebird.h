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

// Describes the columns of an executed QIBASE query. False when the handle is not Firebird's.
bool KVFbDescreve(const QSqlQuery &q, std::vector<KVFbColuna> &colunas);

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
