#pragma once
// SQL scripts (DDL and data files of db/): statements split one per chunk.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Statements of a script read as UTF-8: whole-line "--" comments are dropped and a ";" at the
// end of a line closes a statement. Empty with erro set when the file cannot be read.
QStringList KVComandosDoScript(const QString &caminho, QString *erro = nullptr);

// Runs the statements one by one outside any transaction (each one commits, as DDL on Firebird
// needs). Stops at the first failure: false, with the statement and the server's message.
bool KVExecutaScript(QSqlDatabase &db, const QStringList &comandos, QString *erro = nullptr);
