// kvtraduz: shows exactly what the monitor sends to a server. Reads one statement written in the
// monitor's SQL dialect from standard input, holds it as the query holds its text (lines joined by
// CR LF, ending with one), translates it for the driver and writes the result to standard output
// as it then stands. A translation failure goes to standard error with exit code 1; a usage or
// catalogue-file error exits with 2.
//
//   kvtraduz --driver FB|Ora|PG|MSSQL [--catalogue FILE] < statement.sql
//
// FILE stands in for Oracle's catalogue when a DISTINCT or GROUP BY statement has "alias.*": one
// TABLE;COLUMN;DATA_TYPE line per column, in column order, names as the catalogue holds them.

#include "kverros.h"
#include "kvtraducao.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace
{

void Escreve(FILE *f, const QString &texto)
{
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
}

int Uso(const QString &motivo)
{
    Escreve(
        stderr,
        QStringLiteral("kvtraduz: ") + motivo +
            QStringLiteral("\nuso: kvtraduz --driver FB|Ora|PG|MSSQL [--catalogue ARQUIVO] < comando.sql\n"));
    return 2;
}

// Columns per table, large objects left out, as the catalogue query of the monitor reads them.
std::optional<QHash<QString, QStringList>> LeCatalogo(const QString &caminho, QString &erro)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        erro = caminho + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    QHash<QString, QStringList> colunas;
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < linhas.size(); ++i) {
        QString linha = linhas[i];
        if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
        if (linha.trimmed().isEmpty()) continue;
        const QStringList campos = linha.split(QLatin1Char(';'));
        if (campos.size() != 3 || campos[0].trimmed().isEmpty() || campos[1].trimmed().isEmpty()) {
            erro = QStringLiteral("%1:%2: esperado TABELA;COLUNA;TIPO").arg(caminho).arg(i + 1);
            return std::nullopt;
        }
        const QString tipo = campos[2].trimmed();
        if (tipo == QLatin1String("BLOB") || tipo == QLatin1String("CLOB")) continue;
        colunas[campos[0].trimmed()] << campos[1].trimmed();
    }
    return colunas;
}

} // namespace

int main(int argc, char **argv)
{
    QString driver, catalogo;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const auto valor = [&](const QString &nome, QString &destino) {
            if (a == nome) {
                if (i + 1 >= argc) return false;
                destino = QString::fromLocal8Bit(argv[++i]);
                return true;
            }
            destino = a.mid(nome.size() + 1);
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            Uso(QStringLiteral("traduz um comando do dialeto do monitor para o do servidor"));
            return 0;
        } else if (a == QLatin1String("--driver") || a.startsWith(QLatin1String("--driver="))) {
            if (!valor(QStringLiteral("--driver"), driver)) return Uso(QStringLiteral("--driver sem valor"));
        } else if (a == QLatin1String("--catalogue") || a.startsWith(QLatin1String("--catalogue="))) {
            if (!valor(QStringLiteral("--catalogue"), catalogo))
                return Uso(QStringLiteral("--catalogue sem arquivo"));
        } else {
            return Uso(QStringLiteral("argumento desconhecido: ") + a);
        }
    }
    if (driver.isEmpty()) return Uso(QStringLiteral("falta --driver"));

    TKVCatalogo consulta;
    if (!catalogo.isEmpty()) {
        QString erro;
        const auto colunas = LeCatalogo(catalogo, erro);
        if (!colunas) return Uso(erro);
        consulta = [colunas = *colunas](const QString &tabela) { return colunas.value(tabela); };
    }

    QFile entrada;
    if (!entrada.open(stdin, QIODevice::ReadOnly)) return Uso(QStringLiteral("não leu a entrada padrão"));
    QString texto = TKVTradutor::ComoLinhas(QString::fromUtf8(entrada.readAll()));
    try {
        TKVTradutor(driver, consulta).Traduz(texto);
    } catch (const Exception &e) {
        Escreve(stderr, e.Message() + QLatin1Char('\n'));
        return 1;
    }
    Escreve(stdout, texto);
    std::fflush(stdout);
    return 0;
}
