/*
 * Gathers each distinct statement shape that TKVQuery passes to its AoTraduzir hook while a
 * ComandosReais is alive. Confere then translates each gathered statement for Oracle and SQL
 * Server and compares both masked results with a reviewed text file keyed by shape. The
 * constructor installs the hook and the destructor removes it, so statements are gathered only
 * between the two, and Confere must run before destruction.
 */
#include "kvcomandosreais.h"

#include "kverros.h"
#include "kvquery.h"
#include "kvtraducao.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace kvtest
{
namespace
{
// Section markers of the reviewed file; a line must equal one of them exactly.
const QString kFonte = QStringLiteral("-- fonte"), kOra = QStringLiteral("-- Ora"),
              kMssql = QStringLiteral("-- MSSQL"), kFim = QStringLiteral("-- fim");

QString Arquivo(const QString &nome)
{
    return QStringLiteral(KV_TESTS_DIR "/comandos/") + nome + QStringLiteral(".sql");
}

// The reviewed file: shape -> (Oracle, SQL Server).
QMap<QString, QPair<QString, QString>> LeArquivo(const QString &caminho)
{
    QMap<QString, QPair<QString, QString>> r;
    QFile f(caminho);
    // A missing or unreadable file yields an empty map, so every gathered statement is then
    // reported as new.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return r;
    QString secao, fonte, ora, mssql;
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &l : linhas) {
        // Lines before the first marker are ignored, and a block with no closing "-- fim" is
        // dropped.
        if (l == kFonte || l == kOra || l == kMssql) {
            secao = l;
        } else if (l == kFim) {
            // Keys and values are trimmed; a shape that appears twice keeps the later block, since
            // QMap::insert replaces.
            r.insert(fonte.trimmed(), {ora.trimmed(), mssql.trimmed()});
            fonte.clear();
            ora.clear();
            mssql.clear();
            secao.clear();
        } else if (secao == kFonte) {
            fonte += l + QLatin1Char('\n');
        } else if (secao == kOra) {
            ora += l + QLatin1Char('\n');
        } else if (secao == kMssql) {
            mssql += l + QLatin1Char('\n');
        }
    }
    return r;
}

// No server here, so no catalogue: a statement that needs one to expand "alias.*" says so.
QString Traduz(const QString &driver, const QString &texto)
{
    QString t = texto;
    try {
        // The column lister answers with one name built from the table name, so expanding alias.*
        // gives a fixed column list that can be reviewed.
        TKVTradutor(driver, [](const QString &tabela) {
            return QStringList{tabela + QStringLiteral("_COLUNAS")};
        }).Traduz(t);
    } catch (const Exception &e) {
        // A translator exception becomes text starting with "ERRO: ", which Confere counts as not
        // translated.
        return QStringLiteral("ERRO: ") + e.Message();
    }
    return ComandosReais::Mascara(t);
}
} // namespace

ComandosReais::ComandosReais() : FNome(QStringLiteral("traducoes"))
{
    TKVQuery::AoTraduzir = [this](const QString &texto) {
        const QString forma = Mascara(texto);
        // Only the first raw text of each shape is kept; later statements that differ only in
        // literals or numbers add nothing.
        if (!FComandos.contains(forma)) FComandos.insert(forma, texto);
    };
}

ComandosReais::~ComandosReais()
{
    // The hook captures this, so it is cleared here, and copying is deleted so that no copy can
    // leave it pointing at a dead object.
    TKVQuery::AoTraduzir = nullptr;
}

QString ComandosReais::Mascara(const QString &texto)
{
    static const QRegularExpression literal(QStringLiteral("'([^']|'')*'"));
    static const QRegularExpression numero(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    static const QRegularExpression fimDeLinha(QStringLiteral("[ \\t]+(\\r?\\n)"));
    QString t = texto;
    // Literals are masked first, so digits inside quotes never reach the number pattern, and
    // 'D''Avila' counts as one literal. For example, FATURA = '0012341' AND X = 1500.5 becomes
    // FATURA = '?' AND X = 0. NOTA_001 keeps its digits because no word boundary separates them
    // from the underscore.
    t.replace(literal, QStringLiteral("'?'"));
    t.replace(numero, QStringLiteral("0"));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF becomes LF first, so the pattern then only strips blanks before each LF.
    t.replace(fimDeLinha, QStringLiteral("\\1"));
    return t.trimmed();
}

void ComandosReais::Confere()
{
    QVERIFY2(!FComandos.isEmpty(), "nenhum comando traduzido nesta rodada");
    static const QRegularExpression dialeto(
        QStringLiteral("\\bUDF_|\\bKV_BLOB\\b|\\[LIST|\\bDESCENDING\\b|\\bFIRST\\s*\\["));
    auto conhecidos = LeArquivo(Arquivo(FNome));
    // Only the exact value 1 rewrites the file; any other value, or none, just checks.
    const bool regrava = qEnvironmentVariableIntValue("KV_REGRAVA_COMANDOS") == 1;
    QStringList falhas;
    for (auto it = FComandos.cbegin(); it != FComandos.cend(); ++it) {
        const QString ora = Traduz(QStringLiteral("Ora"), it.value());
        const QString mssql = Traduz(QStringLiteral("MSSQL"), it.value());
        for (const QString &t : {ora, mssql})
            if (t.startsWith(QLatin1String("ERRO: ")) || t.contains(dialeto))
                falhas << QStringLiteral("não traduzido:\n%1\n=> %2").arg(it.key(), t);
        // The lookup uses the masked shape, so the reviewed file's keys must be masked the same
        // way.
        const auto c = conhecidos.constFind(it.key());
        if (c == conhecidos.cend())
            falhas << QStringLiteral("comando novo:\n%1\n-- Ora\n%2\n-- MSSQL\n%3").arg(it.key(), ora, mssql);
        else if (c->first != ora || c->second != mssql)
            falhas << QStringLiteral(
                          "tradução mudou:\n%1\n-- Ora era\n%2\n-- Ora é\n%3\n-- MSSQL era\n%4\n-- "
                          "MSSQL é\n%5")
                          .arg(it.key(), c->first, ora, c->second, mssql);
        if (regrava) conhecidos.insert(it.key(), {ora, mssql});
    }
    if (regrava) {
        // The file serves every test program: what this run did not send stays as it was.
        QString saida;
        for (auto it = conhecidos.cbegin(); it != conhecidos.cend(); ++it)
            saida += kFonte + QLatin1Char('\n') + it.key() + QLatin1Char('\n') + kOra + QLatin1Char('\n') +
                     it->first + QLatin1Char('\n') + kMssql + QLatin1Char('\n') + it->second +
                     QLatin1Char('\n') + kFim + QLatin1Char('\n');
        QFile f(Arquivo(FNome));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        f.write(saida.toUtf8());
        // Returns before the final check, so a rewriting run does not fail on the differences it
        // has just written.
        return;
    }
    QVERIFY2(falhas.isEmpty(), qPrintable(falhas.join(QStringLiteral("\n\n")) +
                                          QStringLiteral("\n(revise e regrave com KV_REGRAVA_COMANDOS=1)")));
}
} // namespace kvtest
