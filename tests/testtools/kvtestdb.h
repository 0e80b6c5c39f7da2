#pragma once
// Test fixture: a fresh database per test on each server. Firebird is an embedded file in a
// temporary folder; PostgreSQL is a new database on the server the test script started
// (KV_PGHOST, KV_PGPORT, KV_PGUSER, KV_PGPASSWORD).

#include "kvdatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kvtest
{

bool PostgresConfigurado();

// Rows "FB" and "PG" of a global data table (column "driver").
void LinhasServidores();

// Statements of a DDL script (whole-line "--" comments dropped; ";" at line end closes one).
QStringList ComandosDoScript(const QString &caminho);

class BancoTeste
{
public:
    // Creates an empty database on the server of the driver ("FB" or "PG"); with esquema,
    // also loads db/<server>/erp.sql and exchange.sql.
    explicit BancoTeste(const QString &driver, bool esquema = true);
    ~BancoTeste();
    BancoTeste(const BancoTeste &) = delete;
    BancoTeste &operator=(const BancoTeste &) = delete;

    const QString &Driver() const { return FDriver; }
    // The connection description as TKVDatabase takes it.
    QString DatabaseName() const { return FDatabaseName; }
    QString User() const { return FUser; }
    QString Password() const { return FPassword; }
    int Port() const { return FPort; }
    QString Pasta() const { return FPasta.path(); }

    // A new, connected TKVDatabase on this database.
    std::unique_ptr<TKVDatabase> Conecta(QObject *owner = nullptr) const;
    // Runs statements outside any transaction (each one commits); fails the test on error.
    void Executa(const QStringList &comandos) const;
    void Executa(const QString &comando) const { Executa(QStringList{comando}); }
    // Value of the first column of the first row.
    QVariant Valor(const QString &select) const;

private:
    QSqlDatabase Admin() const;
    QString FDriver;
    QTemporaryDir FPasta;
    QString FDatabaseName, FUser, FPassword, FNomePg, FConexao;
    int FPort = 0;
};

} // namespace kvtest

// A Qt SQL call that must succeed; prints the server's error otherwise.
#define KV_VERIFY_SQL(q, expr) QVERIFY2((q).expr, qPrintable((q).lastError().text()))
