#pragma once
// The rows of a dataset, held in typed columns: one array per column (texts in one character
// pool per column), a null bit per value, and the natural order of the live rows. A dataset
// and its clone cursors share one TKVDados; each keeps its own view (filter and order) of it.
// A row keeps its number for life: a deleted row only leaves the natural order (its storage is
// given back when the dataset is emptied), so views and cursors can hold row numbers.

#include "kvdataset.h"

#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

// A growable array of plain values kept with realloc: large blocks grow in place (the C library
// remaps them), so a column never holds its old and its new copy at once while it grows.
template <typename T> class KVBuffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    KVBuffer() = default;
    KVBuffer(const KVBuffer &o) { Atribui(o); }
    KVBuffer &operator=(const KVBuffer &o)
    {
        if (this != &o) Atribui(o);
        return *this;
    }
    KVBuffer(KVBuffer &&o) noexcept : FDados(o.FDados), FTamanho(o.FTamanho), FCapacidade(o.FCapacidade)
    {
        o.FDados = nullptr;
        o.FTamanho = o.FCapacidade = 0;
    }
    KVBuffer &operator=(KVBuffer &&o) noexcept
    {
        std::swap(FDados, o.FDados);
        std::swap(FTamanho, o.FTamanho);
        std::swap(FCapacidade, o.FCapacidade);
        return *this;
    }
    ~KVBuffer() { std::free(FDados); }

    size_t size() const { return FTamanho; }
    bool empty() const { return FTamanho == 0; }
    size_t capacity() const { return FCapacidade; }
    T *data() { return FDados; }
    const T *data() const { return FDados; }
    T &operator[](size_t i) { return FDados[i]; }
    const T &operator[](size_t i) const { return FDados[i]; }
    const T *begin() const { return FDados; }
    const T *end() const { return FDados + FTamanho; }
    T *begin() { return FDados; }
    T *end() { return FDados + FTamanho; }

    void reserve(size_t n)
    {
        if (n > FCapacidade) Realoca(n);
    }
    void push_back(T v)
    {
        if (FTamanho == FCapacidade) Cresce(FTamanho + 1);
        FDados[FTamanho++] = v;
    }
    void append(const T *p, size_t n)
    {
        if (FTamanho + n > FCapacidade) Cresce(FTamanho + n);
        if (n) std::memcpy(FDados + FTamanho, p, n * sizeof(T));
        FTamanho += n;
    }
    void resize(size_t n, T v = T())
    {
        if (n > FCapacidade) Realoca(n);
        for (size_t i = FTamanho; i < n; ++i)
            FDados[i] = v;
        FTamanho = n;
    }
    void insert(size_t pos, T v)
    {
        if (FTamanho == FCapacidade) Cresce(FTamanho + 1);
        std::memmove(FDados + pos + 1, FDados + pos, (FTamanho - pos) * sizeof(T));
        FDados[pos] = v;
        ++FTamanho;
    }
    void erase(size_t pos)
    {
        std::memmove(FDados + pos, FDados + pos + 1, (FTamanho - pos - 1) * sizeof(T));
        --FTamanho;
    }
    void clear() { FTamanho = 0; }
    // Gives the memory back.
    void libera()
    {
        std::free(FDados);
        FDados = nullptr;
        FTamanho = FCapacidade = 0;
    }

private:
    void Cresce(size_t minimo)
    {
        size_t novo = FCapacidade + FCapacidade / 2 + 16;
        Realoca(novo < minimo ? minimo : novo);
    }
    void Realoca(size_t n)
    {
        T *p = static_cast<T *>(std::realloc(FDados, n * sizeof(T)));
        if (!p) throw std::bad_alloc();
        FDados = p;
        FCapacidade = n;
    }
    void Atribui(const KVBuffer &o)
    {
        clear();
        reserve(o.FTamanho);
        append(o.FDados, o.FTamanho);
    }

    T *FDados = nullptr;
    size_t FTamanho = 0;
    size_t FCapacidade = 0;
};

// How a column keeps its values.
enum class TKVArmazem : uint8_t {
    Texto,    // strings and memos: UTF-16 in a pool
    Int32,    // smallint, integer
    Int64,    // largeint
    Real,     // float, currency, BCD
    Data,     // date: day number
    DataHora, // date and time: milliseconds of the wall clock from the start of the day count
    Hora,     // time: as DataHora, a time alone on the platform's day zero (30/12/1899)
    Logico,   // Boolean
    Bytes,    // binary large objects
    Variante, // anything else, as given
};

TKVArmazem KVArmazemDe(TFieldType tipo);

// Text comparison of the dataset layer, used by sorts and by the filter's < and >: letters are
// compared first without accents and case (so Álvaro sorts beside Alvaro), then, between texts
// equal so far, by their characters (case-sensitive unless semCaixa). Two texts compare equal
// only when they are identical (or, with semCaixa, identical but for case).
int KVComparaTexto(QStringView a, QStringView b, bool semCaixa = false);
// Primary weight of a character (upper-case letter without its accent).
uint16_t KVPesoPrimario(char16_t c);
// Case folding of one character: 1 upper, 2 lower, 0 none.
char16_t KVDobra(char16_t c, int modo);

// One key of an order: a column, descending or not, texts compared without case or not.
struct TKVChaveOrdem {
    int coluna = -1;
    bool descendente = false;
    bool semCaixa = false;
    bool operator==(const TKVChaveOrdem &o) const = default;
};

class TKVColuna
{
public:
    TKVColuna(const TFieldDef &def);

    const TFieldDef &Def() const { return FDef; }
    TKVArmazem Armazem() const { return FArmazem; }

    bool Nulo(int32_t r) const { return (FNulos[size_t(r) >> 6] >> (r & 63)) & 1u; }
    // The value in the type the field gives it (QString, int, qlonglong, double, QDate, ...).
    QVariant Valor(int32_t r) const;
    // Stores a value already converted by the field (TField::Converte), or null.
    void Grava(int32_t r, const QVariant &v);
    void GravaNulo(int32_t r);

    // Typed reads (the value must not be null).
    QStringView Texto(int32_t r) const
    {
        return QStringView(FPool.data() + FInicio[size_t(r)], qsizetype(FTamanhos[size_t(r)]));
    }
    int32_t Int32(int32_t r) const { return FI32[size_t(r)]; }
    int64_t Int64(int32_t r) const { return FI64[size_t(r)]; }
    double Real(int32_t r) const { return FReal[size_t(r)]; }
    uint8_t Logico(int32_t r) const { return FU8[size_t(r)]; }
    // Numbers of every numeric column as a double.
    double Numero(int32_t r) const;
    // Dates, date-times and times as milliseconds of the wall clock (day number * 86400000 +
    // milliseconds of the day; a time alone is on 30/12/1899).
    int64_t Milissegundos(int32_t r) const;

    // Comparisons (null before every value).
    int Compara(int32_t a, int32_t b, bool semCaixa) const;
    // Identical values (texts: the same characters).
    bool MesmoValor(int32_t a, int32_t b) const;
    // Against a value converted by the field (TField::Converte) or null.
    int ComparaValor(int32_t r, const QVariant &v, bool semCaixa) const;
    // A 64-bit key whose order agrees with Compara (ties may still differ); exact when equal
    // keys always mean equal values.
    uint64_t ChaveOrdem(int32_t r) const;
    // Texts: the primary weights of 16 characters from desde, in two 64-bit halves.
    void ChaveTexto(int32_t r, qsizetype desde, uint64_t &k1, uint64_t &k2) const;
    bool ChaveExata() const;

    // Adds rows (null).
    void AdicionaLinhas(int32_t n);
    // Appends the given rows of another column of the same kind.
    void CopiaLinhas(const TKVColuna &origem, const int32_t *linhas, size_t n);
    void Limpa();
    size_t BytesUsados() const;

private:
    void DefineNulo(int32_t r, bool nulo)
    {
        uint64_t &w = FNulos[size_t(r) >> 6];
        const uint64_t bit = uint64_t(1) << (r & 63);
        w = nulo ? (w | bit) : (w & ~bit);
    }
    void GravaTexto(int32_t r, QStringView s);
    void Compacta();

    TFieldDef FDef;
    TKVArmazem FArmazem;
    int32_t FLinhas = 0;
    KVBuffer<uint64_t> FNulos;
    KVBuffer<int32_t> FI32;
    KVBuffer<int64_t> FI64;
    KVBuffer<double> FReal;
    KVBuffer<uint8_t> FU8;
    KVBuffer<char16_t> FPool;
    KVBuffer<uint32_t> FInicio;
    KVBuffer<uint32_t> FTamanhos;
    size_t FLixo = 0; // characters of the pool no row uses any more
    std::vector<QByteArray> FBytes;
    std::vector<QVariant> FVariantes;
};

class TKVDados
{
public:
    TKVDados() = default;
    TKVDados(const TKVDados &) = delete;
    TKVDados &operator=(const TKVDados &) = delete;

    int ColunaCount() const { return int(FColunas.size()); }
    TKVColuna &Coluna(int i) { return *FColunas[size_t(i)]; }
    const TKVColuna &Coluna(int i) const { return *FColunas[size_t(i)]; }
    // Index of the column of that name (case-insensitive), -1 when there is none.
    int IndiceColuna(const QString &nome) const;
    int AdicionaColuna(const TFieldDef &def);

    // Rows allocated (live and deleted) and the live ones in natural order.
    int32_t Linhas() const { return FLinhas; }
    KVBuffer<int32_t> &Ordem() { return FOrdem; }
    const KVBuffer<int32_t> &Ordem() const { return FOrdem; }
    // A new row, all null, not yet in the natural order.
    int32_t NovaLinha();
    // Appends a row of values (already in the fields' types) at the end of the natural order.
    void AdicionaRegistro(const TRecord &valores);
    TRecord Registro(int32_t r) const;
    // Appends copies of rows of another TKVDados with the same columns, at the end of the
    // natural order.
    void CopiaLinhas(const TKVDados &origem, const int32_t *linhas, size_t n);
    // Drops every row.
    void Limpa();

    // Grows with every change of the rows; views compare it to know they are stale.
    quint64 Versao() const { return FVersao; }
    void Alterou() { ++FVersao; }

    // Cursors (datasets) over these rows, told when another one changes them.
    std::vector<TDataSet *> &Cursores() { return FCursores; }

    size_t BytesUsados() const;

private:
    std::vector<std::unique_ptr<TKVColuna>> FColunas;
    KVBuffer<int32_t> FOrdem;
    int32_t FLinhas = 0;
    quint64 FVersao = 1;
    std::vector<TDataSet *> FCursores;
};

// Sorts the rows (stable) by the keys.
void KVOrdena(const TKVDados &dados, const std::vector<TKVChaveOrdem> &chaves, int32_t *linhas, size_t n);
// Compares two rows by the keys (descending keys reversed).
int KVComparaLinhas(const TKVDados &dados, const std::vector<TKVChaveOrdem> &chaves, int32_t a, int32_t b);
