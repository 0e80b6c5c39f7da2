/*
 * Reads a SQL script file into a list of statements and runs such a list in order on one
 * connection. KVComandosDoScript's output is the input KVExecutaScript expects. A read failure
 * yields an empty list, which KVExecutaScript runs as a success.
 */
#include "kvscript.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

QStringList KVComandosDoScript(const QString &caminho, QString *erro)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (erro) *erro = caminho + QStringLiteral(": ") + f.errorString();
        return {};
    }
    QStringList comandos;
    QString atual;
    for (const QString &linha : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Comment lines are dropped before they are appended, so they never become part of a
        // statement's text.
        if (linha.trimmed().startsWith(QLatin1String("--"))) continue;
        atual += linha + QLatin1Char('\n');
        if (linha.trimmed().endsWith(QLatin1Char(';'))) {
            QString c = atual.trimmed();
            // After trimming, the ";" is the last character, and chop removes only that character.
            c.chop(1);
            comandos << c;
            atual.clear();
        }
    }
    // Text left after the last ";" still becomes a final statement, without a terminator to
    // remove.
    if (!atual.trimmed().isEmpty()) comandos << atual.trimmed();
    return comandos;
}

bool KVExecutaScript(QSqlDatabase &db, const QStringList &comandos, QString *erro)
{
    for (const QString &c : comandos) {
        // Each statement gets a fresh query object, so no result or error carries over to the next
        // one.
        QSqlQuery q(db);
        if (!q.exec(c)) {
            if (erro) *erro = c + QStringLiteral("\n-- ") + q.lastError().text();
            return false;
        }
    }
    return true;
}
