// Fuzz target over TKVTradutor. The first byte picks the driver (FB, Ora, PG, MSSQL), the rest is
// the statement in UTF-8. A translation must end (libFuzzer's -timeout catches one that does not)
// and either fail with the system's Exception or give a text held as lines (CR LF, ending with
// one) with no "UDF_" left. The parenthesis matcher is checked against its plain definition.

#include "kverros.h"
#include "kvtraducao.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace
{

// The matcher as the system defines it: skip the first character, blank out the first "(" and
// the first ")" while the "(" comes first, answer the first ")" left (counted from 1), 1 if none.
int FechaParentesesDefinicao(QString t)
{
    if (t.isEmpty()) return 1;
    for (;;) {
        const qsizetype a = t.indexOf(QLatin1Char('('), 1);
        const qsizetype f = t.indexOf(QLatin1Char(')'), 1);
        if (f < 0) return 1;
        if (a < 0 || a > f) return int(f) + 1;
        t[a] = QLatin1Char(' ');
        t[f] = QLatin1Char(' ');
    }
}

// A catalogue that answers some tables, knows none of others and fails for one.
QStringList Catalogo(const QString &tabela)
{
    if (tabela.startsWith(QLatin1String("ERRO"))) throw Exception(QStringLiteral("catalogo indisponivel"));
    if (tabela.startsWith(QLatin1Char('V'))) return {};
    return {QStringLiteral(" C1"), tabela.left(8), QStringLiteral("C3 ")};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    static const QString drivers[] = {QStringLiteral("FB"), QStringLiteral("Ora"), QStringLiteral("PG"),
                                      QStringLiteral("MSSQL")};
    if (tamanho == 0) return 0;
    const QString driver = drivers[dados[0] % 4];
    const QString entrada =
        QString::fromUtf8(reinterpret_cast<const char *>(dados + 1), qsizetype(tamanho - 1));

    if (TKVTradutor::FechaParenteses(entrada) != FechaParentesesDefinicao(entrada)) std::abort();

    QString texto = entrada;
    try {
        TKVTradutor(driver, Catalogo).Traduz(texto);
    } catch (const Exception &) {
        if (TKVTradutor::ComoLinhas(texto) != texto) std::abort();
        return 0;
    }
    if (TKVTradutor::ComoLinhas(texto) != texto) std::abort();
    if (texto.contains(QLatin1String("UDF_"), Qt::CaseInsensitive)) std::abort();
    return 0;
}
