/*
 * LePrometheus walks the body line by line and fills an Amostras, stopping at the first fault with
 * erro set and the maps holding only what was read before it, so callers check erro before reading
 * values. Promtool pipes the same body to the external linter and returns its complaint text, so a
 * test can run both checks on one scrape. A sample's key is rebuilt from its labels in QMap order,
 * so the order of labels in the input does not change the key.
 */
#pragma once
// A strict reader of the Prometheus text format (0.0.4) for the tests, and promtool's lint when
// the prometheus package put it here. Each sample is kept by its name and its labels as written
// back in a fixed order ("name{a=\"x\",b=\"y\"}"), label values unescaped.

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>

namespace kvtest
{
struct Amostras {
    QMap<QString, double> valores;                 // "name{labels}" -> value
    QMap<QString, QString> tipos;                  // family -> type
    QMap<QString, QMap<QString, QString>> rotulos; // "name{labels}" -> labels
    QString erro;
    // A key that is not present yields NaN, which compares unequal to everything, so a comparison
    // against a missing sample fails instead of passing on zero.
    double operator[](const QString &chave) const { return valores.value(chave, NAN); }
};

inline Amostras LePrometheus(const QByteArray &corpo)
{
    Amostras r;
    if (!corpo.endsWith('\n')) {
        r.erro = QStringLiteral("o texto nao termina em quebra de linha");
        return r;
    }
    const QString texto = QString::fromUtf8(corpo);
    // The required final newline is cut before splitting, so no trailing empty element reaches the
    // empty-line check below.
    const QStringList linhas = texto.left(texto.size() - 1).split(QLatin1Char('\n'));
    QString familia;
    for (const QString &l : linhas) {
        if (l.startsWith(QLatin1String("# HELP "))) continue;
        if (l.startsWith(QLatin1String("# TYPE "))) {
            const QStringList p = l.mid(7).split(QLatin1Char(' '));
            // A TYPE needs exactly a name and a type, and each family may be typed once; the
            // latest TYPE becomes the family that every following sample name must start with.
            if (p.size() != 2 || r.tipos.contains(p[0])) {
                r.erro = QStringLiteral("TYPE repetido ou malformado: ") + l;
                return r;
            }
            familia = p[0];
            r.tipos[familia] = p[1];
            continue;
        }
        if (l.isEmpty() || l.startsWith(QLatin1Char('#'))) {
            r.erro = QStringLiteral("linha inesperada: ") + l;
            return r;
        }
        // name{labels} value
        int i = 0;
        while (i < l.size() &&
               (l[i].isLetterOrNumber() || l[i] == QLatin1Char('_') || l[i] == QLatin1Char(':')))
            ++i;
        const QString nome = l.left(i);
        // The prefix match lets suffixed series through: family x accepts x_bucket or x_sum. A
        // sample before any TYPE meets an empty family, which every name starts with, so it passes
        // this check.
        if (nome.isEmpty() || nome[0].isDigit() || !nome.startsWith(familia)) {
            r.erro = QStringLiteral("amostra sem familia declarada: ") + l;
            return r;
        }
        QMap<QString, QString> rot;
        if (i < l.size() && l[i] == QLatin1Char('{')) {
            ++i;
            while (i < l.size() && l[i] != QLatin1Char('}')) {
                int j = i;
                while (j < l.size() && l[j] != QLatin1Char('='))
                    ++j;
                const QString chave = l.mid(i, j - i);
                // The key runs up to '='; a key with no '=' at all ends at the line end and fails
                // here.
                if (j + 1 >= l.size() || l[j + 1] != QLatin1Char('"')) {
                    r.erro = QStringLiteral("rotulo malformado: ") + l;
                    return r;
                }
                QString valor;
                int k = j + 2;
                for (; k < l.size() && l[k] != QLatin1Char('"'); ++k) {
                    if (l[k] == QLatin1Char('\\')) {
                        ++k;
                        if (k >= l.size()) break;
                        if (l[k] == QLatin1Char('n'))
                            valor += QLatin1Char('\n');
                        else if (l[k] == QLatin1Char('\\') || l[k] == QLatin1Char('"'))
                            valor += l[k];
                        else {
                            r.erro = QStringLiteral("escape invalido: ") + l;
                            return r;
                        }
                    } else {
                        valor += l[k];
                    }
                }
                if (k >= l.size()) {
                    r.erro = QStringLiteral("valor de rotulo sem fim: ") + l;
                    return r;
                }
                rot[chave] = valor;
                i = k + 1;
                // One comma after the closing quote is skipped; anything else is read as the start
                // of the next key.
                if (i < l.size() && l[i] == QLatin1Char(',')) ++i;
            }
            // Steps past '}'; if the line ended without one, i goes past the end and the value
            // check below fails.
            ++i;
        }
        if (i >= l.size() || l[i] != QLatin1Char(' ')) {
            r.erro = QStringLiteral("sem valor: ") + l;
            return r;
        }
        bool ok = false;
        const QString v = l.mid(i + 1);
        // +Inf is matched literally; any other text must parse fully as a number.
        double valor = v == QLatin1String("+Inf") ? INFINITY : v.toDouble(&ok);
        if (v != QLatin1String("+Inf") && !ok) {
            r.erro = QStringLiteral("valor invalido: ") + l;
            return r;
        }
        QStringList partes;
        for (auto it = rot.cbegin(); it != rot.cend(); ++it)
            partes << it.key() + QStringLiteral("=\"") + it.value() + QLatin1Char('"');
        // Labels le="0.5" and a="x" are written back sorted as name{a="x",le="0.5"}; a sample
        // without labels gives name{}.
        const QString chave = nome + QLatin1Char('{') + partes.join(QLatin1Char(',')) + QLatin1Char('}');
        if (r.valores.contains(chave)) {
            r.erro = QStringLiteral("amostra repetida: ") + l;
            return r;
        }
        r.valores[chave] = valor;
        r.rotulos[chave] = rot;
    }
    return r;
}

// promtool check metrics: its lint's complaints, empty when it has none. Fails loudly when the
// program is missing (tools/bootstrap.sh installs it).
inline QString Promtool(const QByteArray &corpo)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    // A missing program comes back as a non-empty complaint, so a test expecting an empty result
    // fails instead of silently skipping the lint.
    if (exe.isEmpty()) return QStringLiteral("promtool nao encontrado (pacote prometheus)");
    QProcess p;
    p.start(exe, {QStringLiteral("check"), QStringLiteral("metrics")});
    p.write(corpo);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    const QString saida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    // A nonzero exit with no text still yields a message, keeping the empty string for a passing
    // lint only.
    return p.exitCode() == 0 ? QString() : (saida.isEmpty() ? QStringLiteral("promtool falhou") : saida);
}
} // namespace kvtest
