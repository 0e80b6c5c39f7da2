/*
 * Stores a table column by column in memory and sorts its rows. Each TKVColuna keeps one field in
 * a typed array chosen by KVArmazemDe from the field type, plus a bitmap of nulls. Texts share one
 * UTF-16 pool addressed by a 32-bit start and a length per row; space freed by rewrites is counted
 * in FLixo until Compacta rebuilds the pool. Dates are kept as Julian days, and date-times and
 * times as local milliseconds counted from Julian day 0, so comparing them is integer comparison.
 * TKVDados holds the columns, the row count and FOrdem, the row numbers in their current order.
 * KVComparaTexto orders texts by accent- and case-free weights first, and KVOrdena sorts row
 * numbers key by key on compact images of the values.
 */
#include "kvdados.h"

#include "kverros.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{

// Milliseconds per day (24 × 60 × 60 × 1000). A date-time is stored as its Julian day times this,
// plus the milliseconds of its time of day.
constexpr int64_t kMsDia = 86400000;
// The day a time without a date belongs to (the platform's day zero, 30/12/1899).
const int64_t kDiaZero = QDate(1899, 12, 30).toJulianDay();

// Primary weights of every UTF-16 code unit: the upper-case form of the character without its
// accents (canonical decomposition followed to its base letter).
const uint16_t *TabelaPesos()
{
    // Built once on first use as a static local: 65536 weights of 16 bits, 128 KiB in all.
    static const std::unique_ptr<uint16_t[]> tabela = [] {
        auto t = std::make_unique<uint16_t[]>(65536);
        for (uint32_t c = 0; c < 65536; ++c) {
            char32_t base = c;
            // Decomposition is followed only for code units from 0xC0 up to 0x2000, at most four
            // steps, each time taking the first character. A letter with stacked accents therefore
            // reaches its base letter; for example, U+00C9 'É' becomes 'E'.
            if (c >= 0xC0 && c < 0x2000) {
                for (int passos = 0; passos < 4; ++passos) {
                    const QChar q{char16_t(base)};
                    if (q.decompositionTag() != QChar::Canonical) break;
                    const QString d = q.decomposition();
                    if (d.isEmpty()) break;
                    base = d.at(0).unicode();
                }
            }
            // Surrogate halves keep their own value. Every other code unit takes the upper-case
            // form of its base, so 'é', 'e' and 'É' all weigh as 'E'.
            const char32_t u = (c >= 0xD800 && c < 0xE000) ? base : QChar::toUpper(base);
            // An upper-case form beyond U+FFFF does not fit the 16-bit table, so the code unit
            // becomes its own weight.
            t[c] = uint16_t(u <= 0xFFFF ? u : c);
        }
        return t;
    }();
    return tabela.get();
}

// Order-keeping 64-bit image of a double (NaN after everything, -0 as 0).
uint64_t ChaveReal(double d)
{
    // Every NaN is folded to a single bit pattern, so all NaNs get one key.
    if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
    // -0 == 0 holds, so this rewrites -0 as +0 and both share a key.
    if (d == 0) d = 0;
    uint64_t u = std::bit_cast<uint64_t>(d);
    // A negative double has the sign bit set; inverting all its bits reverses its order and puts
    // it below the positives. A positive double gets the sign bit set and sits above. For example,
    // 0.0 maps to 0x8000000000000000, -1.0 below it and +1.0 above it.
    return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
}

int ComparaReal(double a, double b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    // Any two NaNs are equal, and a NaN sorts after every number, in agreement with ChaveReal.
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename T> int ComparaSimples(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // C++ division truncates toward zero; this rounds down when the signs differ and there is a
    // remainder. For example, FloorDiv(-1, kMsDia) is -1, not 0, so the time of day stays in
    // 0..kMsDia-1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t MsDeDataHora(QDateTime dt)
{
    // All stored milliseconds are local wall-clock time, so UTC or offset date-times are converted
    // before encoding.
    if (dt.timeSpec() != Qt::LocalTime) dt = dt.toLocalTime();
    // Julian day × kMsDia plus the time of day gives one int64 that orders like the date-time. For
    // example, noon adds 43200000.
    return dt.date().toJulianDay() * kMsDia + dt.time().msecsSinceStartOfDay();
}

QDateTime DataHoraDeMs(int64_t ms)
{
    const int64_t dia = FloorDiv(ms, kMsDia);
    // Flooring with a positive divisor leaves a remainder from 0 to kMsDia-1, which is always a
    // valid time of day.
    return QDateTime(QDate::fromJulianDay(dia), QTime::fromMSecsSinceStartOfDay(int(ms - dia * kMsDia)));
}

QString TextoDeVariante(const QVariant &v)
{
    // Byte arrays are read as UTF-8 rather than through QVariant's own string conversion.
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

TKVArmazem KVArmazemDe(TFieldType tipo)
{
    // The field type chooses which typed array holds the values. Small and ordinary integers and
    // dates share 32-bit storage, while large integers, date-times and times share 64-bit storage.
    // ftUnknown and any unlisted type fall to Variante, which keeps the QVariant as given.
    switch (tipo) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
        return TKVArmazem::Texto;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return TKVArmazem::Int32;
    case TFieldType::ftLargeint:
        return TKVArmazem::Int64;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return TKVArmazem::Real;
    case TFieldType::ftDate:
        return TKVArmazem::Data;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return TKVArmazem::DataHora;
    case TFieldType::ftTime:
        return TKVArmazem::Hora;
    case TFieldType::ftBoolean:
        return TKVArmazem::Logico;
    case TFieldType::ftBlob:
        return TKVArmazem::Bytes;
    case TFieldType::ftUnknown:
        break;
    }
    return TKVArmazem::Variante;
}

uint16_t KVPesoPrimario(char16_t c)
{
    return TabelaPesos()[c];
}

char16_t KVDobra(char16_t c, int modo)
{
    // Mode 0 leaves the character unchanged, 1 upper-cases it, and any other value lower-cases it.
    if (modo == 0) return c;
    // ASCII is folded by arithmetic, without a Unicode case lookup.
    if (c < 128) {
        if (modo == 1) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    // A surrogate half cannot be case-mapped on its own, so it is returned unchanged.
    if (c >= 0xD800 && c < 0xE000) return c;
    const char32_t u = modo == 1 ? QChar::toUpper(char32_t(c)) : QChar::toLower(char32_t(c));
    return u <= 0xFFFF ? char16_t(u) : c;
}

int KVComparaTexto(QStringView a, QStringView b, bool semCaixa)
{
    const uint16_t *pesos = TabelaPesos();
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    // The first pass compares primary weights only, so accents and case do not count yet. For
    // example, 'ação' and 'ACAO' are equal here, since both weigh A C A O.
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i]) continue;
        const uint16_t wa = pesos[pa[i]], wb = pesos[pb[i]];
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    // When the weights match over the common prefix, the shorter text comes first, before any
    // accent or case is looked at. For example, 'Ab' sorts before 'abc'.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // The second pass runs only when weights and lengths match: the first differing code unit
    // decides. With semCaixa, both units are upper-cased first, so only accents still count. For
    // example, 'acao' sorts before 'ação' because 'C' (0x43) is below 'Ç' (0xC7).
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i], cb = pb[i];
        if (ca == cb) continue;
        if (semCaixa) {
            ca = KVDobra(ca, 1);
            cb = KVDobra(cb, 1);
            if (ca == cb) continue;
        }
        return ca < cb ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TKVColuna

TKVColuna::TKVColuna(const TFieldDef &def) : FDef(def), FArmazem(KVArmazemDe(def.DataType)) {}

void TKVColuna::AdicionaLinhas(int32_t n)
{
    // Nothing is added for a zero or negative count.
    if (n <= 0) return;
    const int32_t total = FLinhas + n;
    // The null bitmap grows in 64-bit words, one bit per row. For example, 65 rows need 2 words.
    FNulos.resize((size_t(total) + 63) / 64, 0);
    for (int32_t r = FLinhas; r < total; ++r)
        DefineNulo(r, true);
    switch (FArmazem) {
    case TKVArmazem::Texto:
        // New text rows point at the pool's current end with length 0. The start is clamped so it
        // fits in 32 bits.
        FInicio.resize(size_t(total), uint32_t(std::min<size_t>(FPool.size(), UINT32_MAX)));
        FTamanhos.resize(size_t(total), 0);
        break;
    case TKVArmazem::Int32:
    case TKVArmazem::Data:
        FI32.resize(size_t(total), 0);
        break;
    case TKVArmazem::Int64:
    case TKVArmazem::DataHora:
    case TKVArmazem::Hora:
        FI64.resize(size_t(total), 0);
        break;
    case TKVArmazem::Real:
        FReal.resize(size_t(total), 0);
        break;
    case TKVArmazem::Logico:
        FU8.resize(size_t(total), 0);
        break;
    case TKVArmazem::Bytes:
        FBytes.resize(size_t(total));
        break;
    case TKVArmazem::Variante:
        FVariantes.resize(size_t(total));
        break;
    }
    FLinhas = total;
}

void TKVColuna::Limpa()
{
    FLinhas = 0;
    FNulos.libera();
    FI32.libera();
    FI64.libera();
    FReal.libera();
    FU8.libera();
    FPool.libera();
    FInicio.libera();
    FTamanhos.libera();
    FLixo = 0;
    // Swapping with a temporary empty vector releases the capacity too, which clear() would keep.
    std::vector<QByteArray>().swap(FBytes);
    std::vector<QVariant>().swap(FVariantes);
}

QVariant TKVColuna::Valor(int32_t r) const
{
    if (Nulo(r)) return {};
    switch (FArmazem) {
    case TKVArmazem::Texto:
        // Texto(r) is a view into the pool; toString copies it, so the variant does not depend on
        // later pool changes.
        return Texto(r).toString();
    case TKVArmazem::Int32:
        return QVariant(int(FI32[size_t(r)]));
    case TKVArmazem::Int64:
        return QVariant(qlonglong(FI64[size_t(r)]));
    case TKVArmazem::Real:
        return QVariant(FReal[size_t(r)]);
    case TKVArmazem::Data:
        return QVariant(QDate::fromJulianDay(FI32[size_t(r)]));
    case TKVArmazem::DataHora:
        return QVariant(DataHoraDeMs(FI64[size_t(r)]));
    case TKVArmazem::Hora: {
        // A time field may hold a whole timestamp (a mapping rule of the connection); a time
        // alone sits on day zero.
        const int64_t ms = FI64[size_t(r)];
        // A value on day zero comes back as a QTime; any other day gives a full QDateTime. For
        // example, 14:30 is stored as kDiaZero × kMsDia + 52200000.
        if (FloorDiv(ms, kMsDia) == kDiaZero)
            return QVariant(QTime::fromMSecsSinceStartOfDay(int(ms - kDiaZero * kMsDia)));
        return QVariant(DataHoraDeMs(ms));
    }
    case TKVArmazem::Logico:
        return QVariant(FU8[size_t(r)] != 0);
    case TKVArmazem::Bytes:
        return QVariant(FBytes[size_t(r)]);
    case TKVArmazem::Variante:
        return FVariantes[size_t(r)];
    }
    return {};
}

void TKVColuna::GravaNulo(int32_t r)
{
    // A text row keeps its pool slot, but the slot's length becomes garbage in FLixo for a later
    // Compacta. The !Nulo test stops a null row from being counted twice.
    if (FArmazem == TKVArmazem::Texto && !Nulo(r)) {
        FLixo += FTamanhos[size_t(r)];
        FTamanhos[size_t(r)] = 0;
    } else if (FArmazem == TKVArmazem::Bytes) {
        // Byte arrays and variants are released at once. The fixed-size arrays keep their old
        // value behind the null bit.
        FBytes[size_t(r)] = QByteArray();
    } else if (FArmazem == TKVArmazem::Variante) {
        FVariantes[size_t(r)] = QVariant();
    }
    DefineNulo(r, true);
}

void TKVColuna::Grava(int32_t r, const QVariant &v)
{
    // Both null and invalid variants are written as null.
    if (v.isNull() || !v.isValid()) {
        GravaNulo(r);
        return;
    }
    switch (FArmazem) {
    case TKVArmazem::Texto:
        // A QString variant is read in place and handed to GravaTexto without converting it first.
        if (v.typeId() == QMetaType::QString) {
            const QString &s = *static_cast<const QString *>(v.constData());
            GravaTexto(r, s);
        } else {
            GravaTexto(r, TextoDeVariante(v));
        }
        break;
    case TKVArmazem::Int32:
        // Numeric conversions that fail give 0 here, not null.
        FI32[size_t(r)] = v.toInt();
        break;
    case TKVArmazem::Int64:
        FI64[size_t(r)] = v.toLongLong();
        break;
    case TKVArmazem::Real:
        FReal[size_t(r)] = v.toDouble();
        break;
    case TKVArmazem::Data: {
        // A date-time keeps only its date. A value that does not convert gives an invalid date,
        // which is stored as null.
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (!d.isValid()) {
            GravaNulo(r);
            return;
        }
        FI32[size_t(r)] = int32_t(d.toJulianDay());
        break;
    }
    case TKVArmazem::DataHora: {
        QDateTime dt;
        // A date alone is taken as the start of that day in local time.
        if (v.typeId() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else
            dt = v.toDateTime();
        if (!dt.isValid()) {
            GravaNulo(r);
            return;
        }
        FI64[size_t(r)] = MsDeDataHora(dt);
        break;
    }
    case TKVArmazem::Hora: {
        int64_t ms = 0;
        if (v.typeId() == QMetaType::QTime) {
            const QTime t = v.toTime();
            if (!t.isValid()) {
                GravaNulo(r);
                return;
            }
            // A plain time is placed on day zero, which is how Valor knows to return a QTime.
            ms = kDiaZero * kMsDia + t.msecsSinceStartOfDay();
        } else {
            const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
            if (!dt.isValid()) {
                GravaNulo(r);
                return;
            }
            ms = MsDeDataHora(dt);
        }
        FI64[size_t(r)] = ms;
        break;
    }
    case TKVArmazem::Logico:
        FU8[size_t(r)] = v.toBool() ? 1 : 0;
        break;
    case TKVArmazem::Bytes:
        FBytes[size_t(r)] = v.toByteArray();
        break;
    case TKVArmazem::Variante:
        FVariantes[size_t(r)] = v;
        break;
    }
    // Only a value that was actually stored clears the null bit; the early returns above leave the
    // row null.
    DefineNulo(r, false);
}

void TKVColuna::GravaTexto(int32_t r, QStringView s)
{
    const size_t n = size_t(s.size());
    // The code units the row occupies now. A null row counts as none, whatever length is left in
    // FTamanhos.
    const size_t antigo = Nulo(r) ? 0 : FTamanhos[size_t(r)];
    // A text no longer than the old one is written over it, and the unused tail becomes garbage.
    // For example, writing 3 characters over 10 adds 7 to FLixo.
    if (n <= antigo) {
        // Shorter or equal: written over the old text.
        if (n) std::memcpy(FPool.data() + FInicio[size_t(r)], s.utf16(), n * sizeof(char16_t));
        FLixo += antigo - n;
        FTamanhos[size_t(r)] = uint32_t(n);
        return;
    }
    FLixo += antigo;
    // The length is zeroed before any compaction, so Compacta does not copy text this row no
    // longer needs.
    FTamanhos[size_t(r)] = 0;
    // Compacts only when garbage exceeds 1 Mi code units and also half of the pool.
    if (FLixo > (size_t(1) << 20) && FLixo > FPool.size() / 2) Compacta();
    // Starts are 32-bit, so the pool cannot grow past UINT32_MAX code units. A compaction is tried
    // before the write is refused.
    if (FPool.size() + n > UINT32_MAX) {
        Compacta();
        if (FPool.size() + n > UINT32_MAX)
            throw EDatabaseError(QStringLiteral("Field '%1': too much text in memory").arg(FDef.Name));
    }
    FInicio[size_t(r)] = uint32_t(FPool.size());
    FPool.append(reinterpret_cast<const char16_t *>(s.utf16()), n);
    FTamanhos[size_t(r)] = uint32_t(n);
}

void TKVColuna::Compacta()
{
    KVBuffer<char16_t> novo;
    // The reserve is the pool minus the garbage, and never less than zero.
    novo.reserve(FPool.size() - std::min(FLixo, FPool.size()));
    // Live texts are copied in row order. Rows of length 0, including nulls, get the new end as
    // their start.
    for (int32_t r = 0; r < FLinhas; ++r) {
        const uint32_t n = FTamanhos[size_t(r)];
        const uint32_t ini = uint32_t(novo.size());
        if (n) novo.append(FPool.data() + FInicio[size_t(r)], n);
        FInicio[size_t(r)] = ini;
    }
    FPool = std::move(novo);
    FLixo = 0;
}

double TKVColuna::Numero(int32_t r) const
{
    // The null bit is not checked here; a null row gives whatever value its slot holds. Logico
    // gives 0 or 1, and other storage gives 0.
    switch (FArmazem) {
    case TKVArmazem::Int32:
        return FI32[size_t(r)];
    case TKVArmazem::Int64:
        return double(FI64[size_t(r)]);
    case TKVArmazem::Real:
        return FReal[size_t(r)];
    case TKVArmazem::Logico:
        return FU8[size_t(r)];
    default:
        return 0;
    }
}

int64_t TKVColuna::Milissegundos(int32_t r) const
{
    switch (FArmazem) {
    case TKVArmazem::Data:
        // A date becomes midnight of its Julian day on the same millisecond scale as DataHora and
        // Hora.
        return int64_t(FI32[size_t(r)]) * kMsDia;
    case TKVArmazem::DataHora:
    case TKVArmazem::Hora:
        return FI64[size_t(r)];
    default:
        return 0;
    }
}

int TKVColuna::Compara(int32_t a, int32_t b, bool semCaixa) const
{
    const bool na = Nulo(a), nb = Nulo(b);
    // Two nulls are equal, and a null sorts before any value.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (FArmazem) {
    case TKVArmazem::Texto:
        return KVComparaTexto(Texto(a), Texto(b), semCaixa);
    case TKVArmazem::Int32:
    case TKVArmazem::Data:
        return ComparaSimples(FI32[size_t(a)], FI32[size_t(b)]);
    case TKVArmazem::Int64:
    case TKVArmazem::DataHora:
    case TKVArmazem::Hora:
        return ComparaSimples(FI64[size_t(a)], FI64[size_t(b)]);
    case TKVArmazem::Real:
        return ComparaReal(FReal[size_t(a)], FReal[size_t(b)]);
    case TKVArmazem::Logico:
        return ComparaSimples(FU8[size_t(a)], FU8[size_t(b)]);
    case TKVArmazem::Bytes:
        // QByteArray::compare may return any magnitude; comparing it with 0 reduces it to -1, 0 or
        // 1.
        return ComparaSimples(FBytes[size_t(a)].compare(FBytes[size_t(b)]), 0);
    case TKVArmazem::Variante: {
        const auto o = QVariant::compare(FVariantes[size_t(a)], FVariantes[size_t(b)]);
        if (o == QPartialOrdering::Less) return -1;
        if (o == QPartialOrdering::Greater) return 1;
        if (o == QPartialOrdering::Equivalent) return 0;
        // Variants that QVariant cannot order, including values of unrelated types, fall back to
        // comparing their text.
        return TextoDeVariante(FVariantes[size_t(a)]).compare(TextoDeVariante(FVariantes[size_t(b)]));
    }
    }
    return 0;
}

int TKVColuna::ComparaValor(int32_t r, const QVariant &v, bool semCaixa) const
{
    const bool nv = v.isNull() || !v.isValid();
    const bool nr = Nulo(r);
    // The same null rule applies as in Compara: a null row is below any value, and a non-null row
    // is above a null argument.
    if (nr || nv) return nr == nv ? 0 : (nr ? -1 : 1);
    switch (FArmazem) {
    case TKVArmazem::Texto:
        if (v.typeId() == QMetaType::QString)
            return KVComparaTexto(Texto(r), *static_cast<const QString *>(v.constData()), semCaixa);
        return KVComparaTexto(Texto(r), TextoDeVariante(v), semCaixa);
    case TKVArmazem::Int32:
        // Both sides are widened to 64 bits, so a large argument is not truncated to the column's
        // width.
        return ComparaSimples<int64_t>(FI32[size_t(r)], v.toLongLong());
    case TKVArmazem::Int64:
        return ComparaSimples<int64_t>(FI64[size_t(r)], v.toLongLong());
    case TKVArmazem::Real:
        return ComparaReal(FReal[size_t(r)], v.toDouble());
    case TKVArmazem::Data: {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        return ComparaSimples<int64_t>(FI32[size_t(r)], d.toJulianDay());
    }
    case TKVArmazem::DataHora: {
        const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        return ComparaSimples<int64_t>(FI64[size_t(r)], MsDeDataHora(dt));
    }
    case TKVArmazem::Hora: {
        int64_t ms = 0;
        if (v.typeId() == QMetaType::QTime)
            ms = kDiaZero * kMsDia + v.toTime().msecsSinceStartOfDay();
        else
            ms = MsDeDataHora(v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime());
        return ComparaSimples<int64_t>(FI64[size_t(r)], ms);
    }
    case TKVArmazem::Logico:
        return ComparaSimples<int>(FU8[size_t(r)], v.toBool() ? 1 : 0);
    case TKVArmazem::Bytes:
        return ComparaSimples(FBytes[size_t(r)].compare(v.toByteArray()), 0);
    case TKVArmazem::Variante: {
        const auto o = QVariant::compare(FVariantes[size_t(r)], v);
        if (o == QPartialOrdering::Less) return -1;
        if (o == QPartialOrdering::Greater) return 1;
        if (o == QPartialOrdering::Equivalent) return 0;
        return TextoDeVariante(FVariantes[size_t(r)]).compare(TextoDeVariante(v));
    }
    }
    return 0;
}

uint64_t TKVColuna::ChaveOrdem(int32_t r) const
{
    // A null row maps to 0 so it sorts first, in agreement with Compara.
    if (Nulo(r)) return 0;
    switch (FArmazem) {
    case TKVArmazem::Texto: {
        // The primary weights of the first 8 characters, each saturated to 1..255: never
        // against the order of KVComparaTexto, which breaks the ties.
        const uint16_t *pesos = TabelaPesos();
        const QStringView s = Texto(r);
        const qsizetype n = std::min<qsizetype>(s.size(), 8);
        const char16_t *p = s.utf16();
        uint64_t k = 0;
        for (qsizetype i = 0; i < 8; ++i) {
            uint64_t w = 0;
            // Weights above 255 saturate and positions past the text stay 0, first character in
            // the top byte. For example, 'AB' gives 0x4142000000000000.
            if (i < n) w = std::clamp<uint16_t>(pesos[p[i]], 1, 255);
            k = (k << 8) | w;
        }
        return k;
    }
    case TKVArmazem::Int32:
    case TKVArmazem::Data:
        // The offset moves the signed range to 1..0x100000000 in the same order (INT32_MIN gives
        // 1), so no value shares null's 0.
        return uint64_t(int64_t(FI32[size_t(r)]) + 0x80000001LL);
    case TKVArmazem::Int64:
    case TKVArmazem::DataHora:
    case TKVArmazem::Hora:
        // Flipping the sign bit orders signed values as unsigned ones: INT64_MIN gives 0, -1 gives
        // 0x7FFFFFFFFFFFFFFF and 0 gives 0x8000000000000000.
        return uint64_t(FI64[size_t(r)]) ^ (uint64_t(1) << 63);
    case TKVArmazem::Real:
        return ChaveReal(FReal[size_t(r)]);
    case TKVArmazem::Logico:
        // false gives 1 and true gives 2, both above null.
        return uint64_t(FU8[size_t(r)]) + 1;
    case TKVArmazem::Bytes:
    case TKVArmazem::Variante:
        // Byte arrays and variants all share one key, and ChaveExata is false for them, so every
        // tie goes to the full comparison.
        return 1;
    }
    return 1;
}

bool TKVColuna::MesmoValor(int32_t a, int32_t b) const
{
    const bool na = Nulo(a), nb = Nulo(b);
    if (na || nb) return na == nb;
    // Texts are compared code unit by code unit, so 'a' and 'A' are not the same value here even
    // where Compara with semCaixa calls them equal.
    if (FArmazem == TKVArmazem::Texto) return Texto(a) == Texto(b);
    return Compara(a, b, false) == 0;
}

void TKVColuna::ChaveTexto(int32_t r, qsizetype desde, uint64_t &k1, uint64_t &k2) const
{
    k1 = k2 = 0;
    if (Nulo(r)) return;
    // Each weight saturated to 1..255 (0 marks the end of the text): never against the order
    // of KVComparaTexto, which settles the ties.
    const uint16_t *pesos = TabelaPesos();
    const QStringView s = Texto(r);
    const char16_t *p = s.utf16();
    // The window holds up to 16 characters from position desde. A desde at or past the end gives
    // an empty window, and both keys stay 0.
    const qsizetype n = std::min<qsizetype>(s.size() - std::min(desde, s.size()), 16);
    uint8_t w[16] = {};
    for (qsizetype i = 0; i < n; ++i)
        w[i] = uint8_t(std::clamp<uint16_t>(pesos[p[desde + i]], 1, 255));
    // k1 takes window characters 0 to 7 and k2 characters 8 to 15, first character in the top
    // byte, so comparing (k1, k2) follows the weights.
    for (int i = 0; i < 8; ++i) {
        k1 = (k1 << 8) | w[i];
        k2 = (k2 << 8) | w[i + 8];
    }
}

bool TKVColuna::ChaveExata() const
{
    switch (FArmazem) {
    case TKVArmazem::Int32:
    case TKVArmazem::Data:
    case TKVArmazem::DataHora:
    case TKVArmazem::Hora:
    case TKVArmazem::Real:
    case TKVArmazem::Logico:
        return true;
    default:
        // Texts beyond 8 characters; the smallest 64-bit integer shares its key with null.
        return false;
    }
}

void TKVColuna::CopiaLinhas(const TKVColuna &o, const int32_t *linhas, size_t n)
{
    const int32_t base = FLinhas;
    // The appended rows start null, so null sources need no write.
    AdicionaLinhas(int32_t(n));
    if (FArmazem != o.FArmazem) {
        // Different storage (a field type changed): through the values.
        for (size_t i = 0; i < n; ++i)
            Grava(base + int32_t(i), o.Valor(linhas[i]));
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const int32_t src = linhas[i];
        const int32_t dst = base + int32_t(i);
        if (o.Nulo(src)) continue;
        DefineNulo(dst, false);
        switch (FArmazem) {
        case TKVArmazem::Texto: {
            const uint32_t t = o.FTamanhos[size_t(src)];
            // Each copied text is appended to this column's own pool, so garbage in the source
            // pool is not carried over.
            if (FPool.size() + t > UINT32_MAX)
                throw EDatabaseError(QStringLiteral("Field '%1': too much text in memory").arg(FDef.Name));
            FInicio[size_t(dst)] = uint32_t(FPool.size());
            FTamanhos[size_t(dst)] = t;
            FPool.append(o.FPool.data() + o.FInicio[size_t(src)], t);
            break;
        }
        case TKVArmazem::Int32:
        case TKVArmazem::Data:
            FI32[size_t(dst)] = o.FI32[size_t(src)];
            break;
        case TKVArmazem::Int64:
        case TKVArmazem::DataHora:
        case TKVArmazem::Hora:
            FI64[size_t(dst)] = o.FI64[size_t(src)];
            break;
        case TKVArmazem::Real:
            FReal[size_t(dst)] = o.FReal[size_t(src)];
            break;
        case TKVArmazem::Logico:
            FU8[size_t(dst)] = o.FU8[size_t(src)];
            break;
        case TKVArmazem::Bytes:
            FBytes[size_t(dst)] = o.FBytes[size_t(src)];
            break;
        case TKVArmazem::Variante:
            FVariantes[size_t(dst)] = o.FVariantes[size_t(src)];
            break;
        }
    }
}

size_t TKVColuna::BytesUsados() const
{
    // Capacities are counted rather than sizes, so reserved space is included. Pool entries are
    // 2-byte code units.
    size_t b = FNulos.capacity() * 8 + FI32.capacity() * 4 + FI64.capacity() * 8 + FReal.capacity() * 8 +
               FU8.capacity() + FPool.capacity() * 2 + FInicio.capacity() * 4 + FTamanhos.capacity() * 4;
    // Byte arrays add their own heap capacity; variants count only their in-place size.
    b += FBytes.capacity() * sizeof(QByteArray) + FVariantes.capacity() * sizeof(QVariant);
    for (const QByteArray &a : FBytes)
        b += size_t(a.capacity());
    return b;
}

// ---------------------------------------------------------------------------------------------
// TKVDados

int TKVDados::IndiceColuna(const QString &nome) const
{
    // Names match case-insensitively. With duplicate names the first column wins, and -1 means
    // none matched.
    for (size_t i = 0; i < FColunas.size(); ++i)
        if (FColunas[i]->Def().Name.compare(nome, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TKVDados::AdicionaColuna(const TFieldDef &def)
{
    // A new column gets as many rows as the table already has, all null.
    auto c = std::make_unique<TKVColuna>(def);
    c->AdicionaLinhas(FLinhas);
    FColunas.push_back(std::move(c));
    return int(FColunas.size()) - 1;
}

int32_t TKVDados::NovaLinha()
{
    // Row numbers are int32_t, so the largest value is refused before FLinhas would overflow.
    if (FLinhas == std::numeric_limits<int32_t>::max())
        throw EDatabaseError(QStringLiteral("Too many records in memory"));
    for (auto &c : FColunas)
        c->AdicionaLinhas(1);
    return FLinhas++;
}

void TKVDados::AdicionaRegistro(const TRecord &valores)
{
    const int32_t r = NovaLinha();
    // Extra values are ignored and missing ones stay null. Null variants skip Grava because the
    // new row is already null.
    const size_t n = std::min(valores.size(), FColunas.size());
    for (size_t i = 0; i < n; ++i)
        if (!valores[i].isNull()) FColunas[i]->Grava(r, valores[i]);
    // The new row is placed at the end of the current order.
    FOrdem.push_back(r);
}

TRecord TKVDados::Registro(int32_t r) const
{
    TRecord reg(FColunas.size());
    for (size_t i = 0; i < FColunas.size(); ++i)
        reg[i] = FColunas[i]->Valor(r);
    return reg;
}

void TKVDados::CopiaLinhas(const TKVDados &origem, const int32_t *linhas, size_t n)
{
    // Columns are matched by position, so the counts must agree. Types may differ, since
    // TKVColuna::CopiaLinhas then converts through the values.
    if (origem.ColunaCount() != ColunaCount())
        throw EDatabaseError(QStringLiteral("Cannot copy rows between different structures"));
    // The sum is checked in size_t, so it cannot wrap before the comparison.
    if (size_t(FLinhas) + n > size_t(std::numeric_limits<int32_t>::max()))
        throw EDatabaseError(QStringLiteral("Too many records in memory"));
    for (size_t i = 0; i < FColunas.size(); ++i)
        FColunas[i]->CopiaLinhas(*origem.FColunas[i], linhas, n);
    FOrdem.reserve(FOrdem.size() + n);
    // The copied rows are appended to the order in the order given by linhas.
    for (size_t i = 0; i < n; ++i)
        FOrdem.push_back(FLinhas + int32_t(i));
    FLinhas += int32_t(n);
    Alterou();
}

void TKVDados::Limpa()
{
    for (auto &c : FColunas)
        c->Limpa();
    FOrdem.libera();
    FLinhas = 0;
    Alterou();
}

size_t TKVDados::BytesUsados() const
{
    size_t b = FOrdem.capacity() * 4;
    for (const auto &c : FColunas)
        b += c->BytesUsados();
    return b;
}

// ---------------------------------------------------------------------------------------------
// Sorting

namespace
{

int ComparaDesde(const TKVDados &dados, const std::vector<TKVChaveOrdem> &chaves, size_t inicio, int32_t a,
                 int32_t b)
{
    // Keys are checked from inicio onward, and a descending key negates its result. The result is
    // 0 only when every key ties.
    for (size_t i = inicio; i < chaves.size(); ++i) {
        const TKVChaveOrdem &k = chaves[i];
        const int c = dados.Coluna(k.coluna).Compara(a, b, k.semCaixa);
        if (c != 0) return k.descendente ? -c : c;
    }
    return 0;
}

} // namespace

int KVComparaLinhas(const TKVDados &dados, const std::vector<TKVChaveOrdem> &chaves, int32_t a, int32_t b)
{
    // Compares two rows by every key in turn using the full value comparison.
    return ComparaDesde(dados, chaves, 0, a, b);
}

namespace
{

struct ItemOrdem {
    // k1 and k2 are the image of the current key for this row.
    uint64_t k1, k2;
    // pos is the item's place before the sort, used as the stable tiebreak; linha is the row
    // number being sorted.
    int32_t pos, linha;
};

bool MenorItem(const ItemOrdem &a, const ItemOrdem &b)
{
    if (a.k1 != b.k1) return a.k1 < b.k1;
    if (a.k2 != b.k2) return a.k2 < b.k2;
    // Items with the same 128-bit image keep their relative order through pos.
    return a.pos < b.pos;
}

// Sorts one key over runs of rows; collects the runs of rows equal in that key.
class OrdenaChave
{
public:
    OrdenaChave(const TKVColuna &col, const TKVChaveOrdem &chave, std::vector<ItemOrdem> &itens, bool ultima,
                std::vector<std::pair<size_t, size_t>> &iguais)
        : FCol(col), FChave(chave), FItens(itens), FUltima(ultima), FIguais(iguais)
    {
    }

    // Sorts items ini to fim by this key and records, in FIguais, the runs still equal in it.
    void Faixa(size_t ini, size_t fim)
    {
        if (FCol.Armazem() == TKVArmazem::Texto) {
            Texto(ini, fim, 0);
            return;
        }
        for (size_t i = ini; i < fim; ++i) {
            ItemOrdem &it = FItens[i];
            it.k1 = FCol.ChaveOrdem(it.linha);
            it.k2 = 0;
            // Inverting the image reverses its unsigned order, so one ascending sort serves both
            // directions. A descending null (0) becomes the largest key and goes last.
            if (FChave.descendente) it.k1 = ~it.k1;
        }
        Ordena(ini, fim);
        const bool exata = FCol.ChaveExata();
        for (size_t a = ini; a < fim;) {
            const size_t b = FimDoEmpate(a, fim);
            if (b - a > 1) {
                // With an exact image, equal images mean equal values, so the run is recorded
                // without any further comparison.
                if (exata)
                    Iguais(a, b);
                else
                    Desempata(a, b);
            }
            a = b;
        }
    }

private:
    void Ordena(size_t ini, size_t fim)
    {
        std::sort(FItens.begin() + ptrdiff_t(ini), FItens.begin() + ptrdiff_t(fim), MenorItem);
    }
    size_t FimDoEmpate(size_t a, size_t fim) const
    {
        size_t b = a + 1;
        // The run ends at the first item whose 128-bit image differs.
        while (b < fim && FItens[b].k1 == FItens[a].k1 && FItens[b].k2 == FItens[a].k2)
            ++b;
        return b;
    }
    void Iguais(size_t a, size_t b)
    {
        // After the last key there is nothing left to sort a run by, so runs are not collected.
        if (!FUltima) FIguais.emplace_back(a, b);
    }

    // Texts: 16 characters at a time from desde; a run that ties goes on with the next 16
    // characters, until its texts end.
    void Texto(size_t ini, size_t fim, qsizetype desde)
    {
        for (size_t i = ini; i < fim; ++i) {
            ItemOrdem &it = FItens[i];
            FCol.ChaveTexto(it.linha, desde, it.k1, it.k2);
            if (FChave.descendente) {
                it.k1 = ~it.k1;
                it.k2 = ~it.k2;
            }
        }
        Ordena(ini, fim);
        for (size_t a = ini; a < fim;) {
            const size_t b = FimDoEmpate(a, fim);
            if (b - a > 1) {
                const int32_t r = FItens[a].linha;
                // Weights tie and one text ends in the window: they all end there. Very long
                // texts (memos) are settled by the full comparison past 256 characters.
                if (FCol.Nulo(r) || FCol.Texto(r).size() <= desde + 16 || desde >= 240)
                    Desempata(a, b);
                else
                    Texto(a, b, desde + 16);
            }
            a = b;
        }
    }

    // Rows whose images tie: mostly the same value (already in their places), otherwise put
    // in order by the full comparison.
    void Desempata(size_t a, size_t b)
    {
        bool mesmos = true;
        // Checks whether every row in the run holds the first row's value. If any differs, the run
        // is sorted by Compara with pos as the tiebreak.
        for (size_t i = a + 1; i < b && mesmos; ++i)
            mesmos = FCol.MesmoValor(FItens[a].linha, FItens[i].linha);
        if (mesmos) {
            Iguais(a, b);
            return;
        }
        std::sort(FItens.begin() + ptrdiff_t(a), FItens.begin() + ptrdiff_t(b),
                  [&](const ItemOrdem &x, const ItemOrdem &y) {
                      const int c = FCol.Compara(x.linha, y.linha, FChave.semCaixa);
                      // A descending key reverses the comparison, while equal rows keep their
                      // original order through pos.
                      if (c != 0) return FChave.descendente ? c > 0 : c < 0;
                      return x.pos < y.pos;
                  });
        // Runs that Compara finds equal are recorded for the next key. For example, with semCaixa,
        // 'abc' and 'ABC' form one run.
        for (size_t c = a; c < b;) {
            size_t d = c + 1;
            while (d < b && FCol.Compara(FItens[c].linha, FItens[d].linha, FChave.semCaixa) == 0)
                ++d;
            if (d - c > 1) Iguais(c, d);
            c = d;
        }
    }

    const TKVColuna &FCol;
    const TKVChaveOrdem &FChave;
    std::vector<ItemOrdem> &FItens;
    bool FUltima;
    std::vector<std::pair<size_t, size_t>> &FIguais;
};

} // namespace

void KVOrdena(const TKVDados &dados, const std::vector<TKVChaveOrdem> &chaves, int32_t *linhas, size_t n)
{
    // With no keys, or fewer than two rows, linhas is left unchanged.
    if (chaves.empty() || n < 2) return;
    // Key by key: the rows are sorted by a 128-bit image of the key (and by their place, which
    // keeps the sort stable), reading each value once rather than once per comparison; ties
    // of the image are settled by the rest of the text or the full comparison; then each run
    // of rows equal in that key is sorted the same way by the next key.
    std::vector<ItemOrdem> itens(n);
    for (size_t i = 0; i < n; ++i)
        itens[i] = {0, 0, int32_t(i), linhas[i]};
    // faixas holds the runs still to be sorted by the current key, starting with all rows;
    // proximas collects the runs that tie in it.
    std::vector<std::pair<size_t, size_t>> faixas{{0, n}}, proximas;
    // Stops as soon as no run ties, even if keys remain.
    for (size_t k = 0; k < chaves.size() && !faixas.empty(); ++k) {
        proximas.clear();
        OrdenaChave ordena(dados.Coluna(chaves[k].coluna), chaves[k], itens, k + 1 == chaves.size(),
                           proximas);
        for (const auto &[ini, fim] : faixas)
            ordena.Faixa(ini, fim);
        faixas.swap(proximas);
    }
    // Writes the sorted row numbers back over the caller's array.
    for (size_t i = 0; i < n; ++i)
        linhas[i] = itens[i].linha;
}
