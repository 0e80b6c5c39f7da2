#pragma once
// The statements an integration's tests really run, gathered while they run and translated at the
// end for Oracle and SQL Server, which no server here can run: each must translate, leave none of
// the dialect behind and read as the reviewed translation kept in tests/comandos/traducoes.sql,
// one file for every test program (a statement several of them send is reviewed once).
// Literal values and numbers are masked on both sides (test data and generated keys vary, the
// statement's shape does not). A statement not in the file yet fails with its translations
// printed; KV_REGRAVA_COMANDOS=1 adds to the file, or corrects in it, what the run gathered, for
// review.

#include <QMap>
#include <QString>

namespace kvtest
{
class ComandosReais
{
public:
    // Starts gathering (TKVQuery::AoTraduzir).
    ComandosReais();
    ~ComandosReais();
    ComandosReais(const ComandosReais &) = delete;
    ComandosReais &operator=(const ComandosReais &) = delete;

    // Checks what was gathered (QTest assertions: call it from a test function or
    // cleanupTestCase).
    void Confere();
    // A statement's shape: literal texts as '?', numbers as 0, blanks at line ends dropped.
    static QString Mascara(const QString &texto);

private:
    QString FNome;
    QMap<QString, QString> FComandos; // shape -> the statement as first seen
};
} // namespace kvtest
