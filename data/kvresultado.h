#pragma once
// Reading a statement's result into a dataset: column descriptions per driver, mapped to
// field types by the connection's rules, and the values as the fields hold them.

#include "kvdados.h"
#include "kvdatabase.h"
#include "kvdataset.h"

#include <QSqlQuery>

#include <vector>

struct KVColunaResultado {
    TFieldDef def;
    TKVDataType origem = TKVDataType::dtUnknown;
    bool fixo = false; // fixed-width text, padded with blanks by the server
};

// The last description made for one query, reused while its PostgreSQL result keeps the same
// columns (names, types and modifiers): describing them costs more than a short statement's own
// work. Forget it when the connection's rules may have changed (a new connection).
struct KVDescricaoGuardada {
    QByteArray assinatura;
    std::vector<KVColunaResultado> colunas;
};

// Describes the columns of an executed query on the connection.
std::vector<KVColunaResultado> KVDescreveResultado(TKVDatabase &db, QSqlQuery &q,
                                                   KVDescricaoGuardada *guardada = nullptr);

// Reads every row of the query into the columns of destino (one per result column, made by
// the dataset's CriaCampo); fixed-width texts lose their trailing blanks when trimFixos.
void KVLeLinhas(QSqlQuery &q, const std::vector<KVColunaResultado> &colunas, bool trimFixos,
                TKVDados &destino);
// The same for at most `maximo` rows (a block); returns how many were read. Fewer than maximo:
// the result has no more rows.
int KVLeLinhasAte(QSqlQuery &q, const std::vector<KVColunaResultado> &colunas, bool trimFixos,
                  TKVDados &destino, int maximo);
