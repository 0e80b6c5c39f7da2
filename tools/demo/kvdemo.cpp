/*
 * Creates the demo's two embedded Firebird databases and writes the ini file that points the
 * monitor at them. CriaBancos builds erp.fdb and troca.fdb in a folder, each from a Firebird DDL
 * script plus a demo data script found under the folder given at build time by KV_DB_DIR.
 * EscreveIni then writes the platform, both database sections and the timers, with each Base entry
 * naming one of those two files.
 */
#include "kvdemo.h"

#include "kvfirebird.h"
#include "kvini.h"
#include "kvscript.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

#ifndef KV_DB_DIR
#error KV_DB_DIR must name the folder of the DDL scripts
#endif

namespace kvdemo
{
namespace
{

bool CriaBanco(const QString &arquivo, const QStringList &scripts, QString *erro)
{
    // An existing file counts as already built, so a second run neither recreates nor reseeds it.
    // A failed build deletes its file, so this check does not hide a half-built database.
    if (QFile::exists(arquivo)) return true;
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    if (!KVFbCriaBanco(arquivo, QStringLiteral("SYSDBA"), QString(), erro)) return false;
    bool ok = true;
    // The name comes from the file's base name, so erp.fdb gives "kvdemo-erp" and troca.fdb gives
    // "kvdemo-troca". The two builds never share a connection name.
    const QString conexao = QStringLiteral("kvdemo-") + QFileInfo(arquivo).baseName();
    {
        // The inner scope destroys this handle before removeDatabase runs, which Qt needs in order
        // to drop the connection cleanly.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conexao);
        db.setDatabaseName(arquivo);
        db.setUserName(QStringLiteral("SYSDBA"));
        ok = db.open();
        if (!ok && erro) *erro = db.lastError().text();
        for (const QString &script : scripts) {
            if (!ok) break;
            const QStringList comandos = KVComandosDoScript(script, erro);
            // An empty command list counts as a failure, just like a failed run. The scripts run
            // in order, and the first failure stops the rest.
            ok = !comandos.isEmpty() && KVExecutaScript(db, comandos, erro);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conexao);
    if (!ok) QFile::remove(arquivo); // the next run starts again from nothing
    return ok;
}

} // namespace

bool CriaBancos(const QString &pasta, QString *erro)
{
    const QString db = QStringLiteral(KV_DB_DIR);
    // The && short-circuits, so troca.fdb is only attempted once erp.fdb has succeeded.
    return CriaBanco(QDir(pasta).filePath(QStringLiteral("erp.fdb")),
                     {db + QStringLiteral("/firebird/erp.sql"), db + QStringLiteral("/demo/erp-demo.sql")},
                     erro) &&
           CriaBanco(QDir(pasta).filePath(QStringLiteral("troca.fdb")),
                     {db + QStringLiteral("/firebird/exchange.sql"),
                      db + QStringLiteral("/demo/exchange-demo.sql")},
                     erro);
}

bool EscreveIni(const QString &arquivoIni, const QString &pasta, const QString &tipo, QString *erro)
{
    // Made absolute so the Base entries do not depend on the working directory of whatever later
    // reads the ini.
    const QString absoluta = QDir(pasta).absolutePath();
    const struct {
        const char *secao, *chave;
        QString valor;
    } linhas[] = {
        {"Plataforma", "Tipo", tipo},
        {"Plataforma", "TransPadrao", QStringLiteral("999")},
        {"Plataforma", "Transportadora", QStringLiteral("040")},
        {"Plataforma", "Intervalo", QStringLiteral("5")},
        {"Plataforma", "Endereco", QStringLiteral("http://127.0.0.1:8089/embarcador/api/pedido/incluir")},
        {"Plataforma", "Token", QString()},
        {"Plataforma", "Caminho",
         QStringLiteral("http://127.0.0.1:8088/demonstracao/busca-frete-web-service?wsdl")},
        {"Plataforma", "Login", QStringLiteral("demo")},
        {"Banco1", "Banco", QStringLiteral("FIREBIRD")},
        {"Banco1", "Servidor", QString()},
        {"Banco1", "Base", QDir(absoluta).filePath(QStringLiteral("erp.fdb"))},
        {"Banco1", "Usuario", QStringLiteral("SYSDBA")},
        {"Banco1", "Senha", QString()},
        {"Banco1", "Empresa", QStringLiteral("_001")},
        {"Banco2", "Banco", QStringLiteral("FB")},
        {"Banco2", "Servidor", QString()},
        {"Banco2", "Base", QDir(absoluta).filePath(QStringLiteral("troca.fdb"))},
        {"Banco2", "Usuario", QStringLiteral("SYSDBA")},
        {"Banco2", "Senha", QString()},
        {"Timer", "Monitoramento", QStringLiteral("10")},
        {"Timer", "Espera", QStringLiteral("5")},
    };
    // Keys are written one call at a time. The first failure returns false and leaves the keys
    // already written in the file.
    for (const auto &l : linhas)
        if (!kvini::Grava(arquivoIni, QLatin1String(l.secao), QLatin1String(l.chave), l.valor, erro))
            return false;
    return true;
}

} // namespace kvdemo
