/*
 * Formats numbers with a format picture and defines the numeric, float and long-text field
 * classes. FormataNumero splits the picture into sections with Secoes, reads the chosen section
 * into a TSecao with LeSecao, and writes the digits with Digitos. TKVNumericField passes a value
 * and its display or edit format along that path. It falls back to TField::TextoDoValor when there
 * is no format or the value does not convert to a number.
 */
#include "kvfields.h"

#include "kverros.h"

#include <cmath>

namespace
{

// One section of a format picture: the literal text before and after the digits and what the
// digit placeholders ask for.
struct TSecao {
    QString antes, depois;
    int inteirosMin = 0; // "0" before the decimal point
    int decimaisMin = 0; // "0" after it
    // decimaisMin is the position of the last "0" after the point, so "#.#0" always writes two
    // decimals: the "0" also forces the "#" before it.
    int decimaisMax = 0; // "0" and "#" after it
    bool milhar = false;
    // Set by the first placeholder; a section without any writes only its literal text.
    bool digitos = false;
};

TSecao LeSecao(const QString &s)
{
    TSecao r;
    bool decimal = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {
            // An unclosed quote runs to the end of the section; the quote characters themselves
            // are never written.
            qsizetype f = s.indexOf(c, i + 1);
            if (f < 0) f = s.size();
            (r.digitos ? r.depois : r.antes) += s.mid(i + 1, f - i - 1);
            i = f;
        } else if (c == u'0' || c == u'#') {
            // Text written between digit placeholders goes after the number.
            r.digitos = true;
            if (decimal) {
                ++r.decimaisMax;
                if (c == u'0') r.decimaisMin = r.decimaisMax;
            } else if (c == u'0') {
                ++r.inteirosMin;
            }
        } else if (c == u'.' && !decimal) {
            decimal = true;
        } else if (c == u',' && !decimal) {
            r.milhar = true;
        } else if (c != u'.' && c != u',') {
            (r.digitos ? r.depois : r.antes) += c;
        }
    }
    return r;
}

// The picture's sections, split at ";" outside quotes.
QStringList Secoes(const QString &formato)
{
    // Quote characters stay in each section so LeSecao can still tell quoted text from
    // placeholders; a ';' inside quotes stays in its section.
    QStringList r{QString()};
    QChar aspa;
    for (const QChar c : formato) {
        if (!aspa.isNull()) {
            if (c == aspa) aspa = QChar();
        } else if (c == u'"' || c == u'\'') {
            aspa = c;
        } else if (c == u';') {
            r << QString();
            continue;
        }
        r.last() += c;
    }
    return r;
}

// |valor| written as the section asks, without sign.
QString Digitos(const TSecao &s, double valor)
{
    // Rounds to the most decimals asked for, then trims. For "#.##" and 0.5, t is "0.50" and
    // decimais loses its trailing 0 to become "5". inteiros "0" is dropped because no "0" was
    // asked before the point, so the result is ",5".
    QString t = QString::number(std::fabs(valor), 'f', s.decimaisMax);
    QString inteiros = t, decimais;
    const qsizetype ponto = t.indexOf(u'.');
    if (ponto >= 0) {
        inteiros = t.left(ponto);
        decimais = t.mid(ponto + 1);
    }
    while (decimais.size() > s.decimaisMin && decimais.endsWith(u'0'))
        decimais.chop(1);
    if (inteiros == u"0" && s.inteirosMin == 0) inteiros.clear();
    while (inteiros.size() < s.inteirosMin)
        inteiros.prepend(u'0');
    // Groups from the right: "740700" gets one '.' at index 3, and the loop stops before index 0.
    if (s.milhar)
        for (qsizetype i = inteiros.size() - 3; i > 0; i -= 3)
            inteiros.insert(i, u'.');
    return decimais.isEmpty() ? inteiros : inteiros + u',' + decimais;
}

} // namespace

QString FormataNumero(const QString &formato, double valor)
{
    // With an empty picture, NaN or infinity, the value is written as any field writes it.
    if (formato.isEmpty() || !std::isfinite(valor)) return TField::TextoDoValor(valor);
    const QStringList secoes = Secoes(formato);
    const TSecao positiva = LeSecao(secoes[0]);
    // Zero is what the positive picture rounds to zero.
    const bool zero = QString::number(std::fabs(valor), 'f', positiva.decimaisMax).toDouble() == 0;
    if (zero && secoes.size() > 2 && !secoes[2].isEmpty()) {
        const TSecao s = LeSecao(secoes[2]);
        return s.antes + (s.digitos ? Digitos(s, 0) : QString()) + s.depois;
    }
    if (valor < 0 && !zero) {
        if (secoes.size() > 1 && !secoes[1].isEmpty()) {
            const TSecao s = LeSecao(secoes[1]);
            return s.antes + (s.digitos ? Digitos(s, valor) : QString()) + s.depois;
        }
        // Without a negative section, the positive one is used with a leading '-'.
        return u'-' + positiva.antes + Digitos(positiva, valor) + positiva.depois;
    }
    return positiva.antes + (positiva.digitos ? Digitos(positiva, valor) : QString()) + positiva.depois;
}

TKVNumericField::TKVNumericField(TDataSet *dataSet, QString fieldName, TFieldType tipo, int size)
    : TField(dataSet, std::move(fieldName), tipo, size)
{
}

QString TKVNumericField::Formatado(const QVariant &valor, const QString &formato) const
{
    if (valor.isNull() || formato.isEmpty()) return TextoDoValor(valor);
    bool ok = false;
    const double v = valor.toDouble(&ok);
    return ok ? FormataNumero(formato, v) : TextoDoValor(valor);
}

QString TKVNumericField::DisplayText(const QVariant &valor) const
{
    return Formatado(valor, FDisplayFormat);
}

QString TKVNumericField::EditText(const QVariant &valor) const
{
    return Formatado(valor, FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat);
}

TKVFloatField::TKVFloatField(TDataSet *dataSet, QString fieldName, int size)
    : TKVNumericField(dataSet, std::move(fieldName), TFieldType::ftCurrency, 0)
{
    // The member defaults to true, but a field built here starts as not currency even though its
    // type is ftCurrency.
    FCurrency = false;
    // The base gets size 0 and the size is set in this body, where virtual calls already resolve
    // to this class's overrides such as CheckSize.
    DefineTamanho(size);
}

void TKVFloatField::CheckSize(int size)
{
    if (size > 32) throw EDatabaseError(QStringLiteral("Invalid field size"));
}

TKVBlobField::TKVBlobField(TDataSet *dataSet, QString fieldName, int size)
    : TField(dataSet, std::move(fieldName), TFieldType::ftMemo, size)
{
}

void TKVBlobField::SetFieldType(TFieldType tipo)
{
    // Every type other than ftOraClob is passed through unchanged.
    TField::SetFieldType(tipo == TFieldType::ftOraClob ? TFieldType::ftMemo : tipo);
}
