/*
 * Converts between QString and Windows-1252 bytes and writes and reads numbers with "," as the
 * decimal separator. Only the range 0x80..0x9F goes through kAlto: decoding reads it directly, and
 * encoding uses its inverse, built once. Every other code point below 0x100 maps straight to the
 * same byte value.
 */
#include "kvtexto.h"

#include <QHash>
#include <QLocale>

namespace
{

// Code points of the bytes 0x80..0x9F in Windows-1252 (0 = undefined, maps to itself).
constexpr char16_t kAlto[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const QHash<char16_t, char> &TabelaInversa()
{
    // This static local is built on the first call only, and C++ guarantees that initialisation
    // runs once even with concurrent callers.
    static const QHash<char16_t, char> tabela = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kAlto[i], char(0x80 + i));
        return t;
    }();
    return tabela;
}

} // namespace

namespace kvtexto
{

QByteArray ParaCp1252(const QString &texto)
{
    QByteArray saida;
    saida.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        // Code points in these ranges equal their byte value in this code page.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            saida.append(char(u));
            continue;
        }
        const auto it = TabelaInversa().constFind(u);
        // Each UTF-16 unit is handled on its own, and any unit not found in the inverse table
        // becomes '?'.
        saida.append(it != TabelaInversa().constEnd() ? *it : '?');
    }
    return saida;
}

QString DeCp1252(const QByteArray &bytes)
{
    QString saida;
    saida.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // Only bytes 0x80..0x9F are looked up; every other byte becomes the code point with its
        // own value.
        saida.append(QChar(u >= 0x80 && u < 0xA0 ? kAlto[u - 0x80] : char16_t(u)));
    }
    return saida;
}

QString FloatToStr(double valor)
{
    // With 'g' and 15 digits, 1234.5 gives "1234,5" and 0.1 gives "0,1", while very large or very
    // small values switch to exponent form.
    QString s = QString::number(valor, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

double StrToFloat(const QString &texto, bool *ok)
{
    QString s = texto.trimmed();
    // Every "," becomes "." before the C locale parses the text. For example, "1.234,5" becomes
    // "1.234.5", which fails and sets ok to false.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return QLocale::c().toDouble(s, ok);
}

} // namespace kvtexto
