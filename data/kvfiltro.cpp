/*
 * Compiles a filter expression into a tree that tests rows of a TKVDados column store. Analisador
 * tokenizes the whole text when built, then parses it by descent (OR, AND, NOT, one comparison,
 * operand). The result is NoValor nodes that yield a Valor per row and Condicao nodes that combine
 * them in three-valued logic. Field names become column indexes and constant texts are converted
 * to their comparison's kind while parsing, so a bad expression throws EDatabaseError from
 * TKVFiltro::Compila before any row is tested. Aceita then runs the tree for one row.
 */
#include "kvfiltro.h"

#include "kvdados.h"
#include "kverros.h"
#include "kvtexto.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <vector>

namespace
{

// Milliseconds per day. Dates here are the Julian day times kMsDia plus the time of day in
// milliseconds.
constexpr int64_t kMsDia = 86400000;
// The day a time without a date belongs to, as time fields keep it.
const int64_t kDiaZero = QDate(1899, 12, 30).toJulianDay();

enum class Tipo : uint8_t { Nulo, Num, Txt, Dt, Bool };

// A value while a row is tested. Texts are views (into a column's pool or a constant), folded
// to upper or lower case on the fly when dobra is set; only converted values own their text.
struct Valor {
    Tipo t = Tipo::Nulo;
    // 0 leaves the text as stored, 1 folds to upper case and 2 to lower case, the modes UPPER and
    // LOWER set.
    uint8_t dobra = 0;
    bool b = false;
    double num = 0;
    // Date value on the scale LeData writes: Julian day times kMsDia plus the time of day.
    int64_t ms = 0;
    const char16_t *s = nullptr;
    qsizetype n = 0;
    // Holds text only when the value owns it; for views into a column or a constant it stays null.
    QString dono;

    void DefineTexto(QString x)
    {
        // From here on, s and n describe dono; dobra is cleared because the converted text is
        // already final.
        dono = std::move(x);
        s = reinterpret_cast<const char16_t *>(dono.constData());
        n = dono.size();
        t = Tipo::Txt;
        dobra = 0;
    }
    QStringView Vista() const { return QStringView(s, n); }
};

// Folds each UTF-16 unit separately with KVDobra in the given mode, so the result always has the
// source's length.
QString Dobrado(QStringView s, int modo)
{
    QString r;
    r.resize(s.size());
    for (qsizetype i = 0; i < s.size(); ++i)
        r[i] = QChar(KVDobra(s[i].unicode(), modo));
    return r;
}

// The text of a non-text value, as the fields show it.
QString TextoDoValor(const Valor &v)
{
    switch (v.t) {
    case Tipo::Num:
        return kvtexto::FloatToStr(v.num);
    case Tipo::Bool:
        return v.b ? QStringLiteral("True") : QStringLiteral("False");
    case Tipo::Dt: {
        // Splits ms by floor division so a value before day 0 still gets a time of day in [0,
        // kMsDia): ms = -1 gives day -1 and 86399999 ms.
        int64_t dia = v.ms / kMsDia;
        int64_t resto = v.ms % kMsDia;
        if (resto < 0) {
            resto += kMsDia;
            --dia;
        }
        const QDate d = QDate::fromJulianDay(dia);
        // Exact midnight is written as the date alone.
        if (resto == 0) return d.toString(QStringLiteral("dd/MM/yyyy"));
        return d.toString(QStringLiteral("dd/MM/yyyy ")) +
               QTime::fromMSecsSinceStartOfDay(int(resto)).toString(QStringLiteral("HH:mm:ss"));
    }
    case Tipo::Txt:
        // Text is returned with its pending fold applied.
        return Dobrado(v.Vista(), v.dobra);
    case Tipo::Nulo:
        break;
    }
    return {};
}

bool LeNumero(QStringView texto, double &n)
{
    bool ok = false;
    // n is overwritten even when the text does not read as a number.
    n = kvtexto::StrToFloat(texto.toString(), &ok);
    return ok;
}

// Dates as the workstation's short date format reads them: dd/mm/yyyy, d/m/yy (a two-digit
// year within 50 years back and 49 ahead), d/m (this year) or yyyy-mm-dd, each with an optional
// time; a time alone (hh:mm[:ss]) for time fields.
bool LeData(QStringView texto, int64_t &ms, bool *temDataSaida = nullptr)
{
    // Groups 1 to 3 are d/m[/y], 4 to 6 are yyyy-mm-dd, and 7 to 10 are hours, minutes, seconds
    // and up to three fraction digits. A time must follow the date after spaces or a T, or stand
    // alone.
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:(\d{1,2})/(\d{1,2})(?:/(\d{4}|\d{2}))?|(\d{4})-(\d{1,2})-(\d{1,2}))?(?:(?:^|[\sT]+)(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$)"));
    const auto m = re.match(texto.trimmed().toString());
    if (!m.hasMatch()) return false;
    const bool temData = m.hasCaptured(1) || m.hasCaptured(4);
    const bool temHora = m.hasCaptured(7);
    // A blank text matches the pattern with nothing captured and is refused here.
    if (!temData && !temHora) return false;
    // Starting from kDiaZero places a time without a date on that day.
    int64_t total = kDiaZero * kMsDia;
    if (temData) {
        QDate d;
        if (m.hasCaptured(1)) {
            const int anoAtual = QDate::currentDate().year();
            int ano = m.hasCaptured(3) ? m.captured(3).toInt() : anoAtual;
            // limite is the current year minus 50. A two-digit year is put in limite's century and
            // moved up a century when it falls below limite, so every result lies from limite to
            // limite plus 99.
            if (m.hasCaptured(3) && m.capturedLength(3) == 2) {
                const int limite = anoAtual - 50;
                ano += limite - limite % 100;
                if (ano < limite) ano += 100;
            }
            // An impossible day or month gives an invalid QDate and the text is refused.
            d = QDate(ano, m.captured(2).toInt(), m.captured(1).toInt());
        } else {
            d = QDate(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        }
        if (!d.isValid()) return false;
        total = d.toJulianDay() * kMsDia;
    }
    if (temHora) {
        // The fraction is read as milliseconds by padding it on the right: ".5" becomes 500 and
        // ".05" becomes 50.
        QString milis = m.captured(10);
        while (milis.size() < 3)
            milis += QLatin1Char('0');
        const QTime t(m.captured(7).toInt(), m.captured(8).toInt(),
                      m.hasCaptured(9) ? m.captured(9).toInt() : 0, milis.toInt());
        if (!t.isValid()) return false;
        total += t.msecsSinceStartOfDay();
    }
    ms = total;
    // Lets KVFiltroData tell a time alone from a date.
    if (temDataSaida) *temDataSaida = temData;
    return true;
}

bool LeLogico(QStringView texto, bool &b)
{
    // After trimming, and in any case, TRUE, T, S and 1 read as true and FALSE, F, N and 0 as
    // false; anything else does not read.
    const QString s = texto.trimmed().toString().toUpper();
    if (s == QLatin1String("TRUE") || s == QLatin1String("S") || s == QLatin1String("1") ||
        s == QLatin1String("T")) {
        b = true;
        return true;
    }
    if (s == QLatin1String("FALSE") || s == QLatin1String("N") || s == QLatin1String("0") ||
        s == QLatin1String("F")) {
        b = false;
        return true;
    }
    return false;
}

bool ParaNumero(Valor &v)
{
    // Converts in place for a numeric comparison; a failure makes the comparison unknown.
    switch (v.t) {
    case Tipo::Num:
        return true;
    case Tipo::Bool:
        v.num = v.b ? 1 : 0;
        return true;
    case Tipo::Txt:
        // A folded text is parsed from a folded copy, which lives until LeNumero returns.
        return LeNumero(v.dobra ? QStringView(Dobrado(v.Vista(), v.dobra)) : v.Vista(), v.num);
    default:
        return false;
    }
}

bool ParaData(Valor &v)
{
    // Only a date, or a text that LeData reads, converts; numbers and Booleans do not.
    if (v.t == Tipo::Dt) return true;
    if (v.t == Tipo::Txt) return LeData(v.Vista(), v.ms);
    return false;
}

bool ParaLogico(Valor &v)
{
    switch (v.t) {
    case Tipo::Bool:
        return true;
    case Tipo::Num:
        // Any nonzero number is true.
        v.b = v.num != 0;
        return true;
    case Tipo::Txt:
        return LeLogico(v.Vista(), v.b);
    default:
        return false;
    }
}

bool IgualTexto(const Valor &a, const Valor &b)
{
    // Folding keeps the length, so texts of different lengths are never equal. With neither side
    // folded, the units are compared byte for byte.
    if (a.n != b.n) return false;
    if (!a.dobra && !b.dobra) return a.n == 0 || std::memcmp(a.s, b.s, size_t(a.n) * 2) == 0;
    // Each side is folded with its own mode, one unit at a time, without building copies.
    for (qsizetype i = 0; i < a.n; ++i)
        if (KVDobra(a.s[i], a.dobra) != KVDobra(b.s[i], b.dobra)) return false;
    return true;
}

int ComparaTexto(const Valor &a, const Valor &b)
{
    // Folded copies are built only when a side carries a fold; the order itself comes from
    // KVComparaTexto.
    if (!a.dobra && !b.dobra) return KVComparaTexto(a.Vista(), b.Vista());
    return KVComparaTexto(Dobrado(a.Vista(), a.dobra), Dobrado(b.Vista(), b.dobra));
}

// A LIKE pattern cut at its % signs; _ stands for any one character.
class Padrao
{
public:
    // Cuts at every %, keeping empty pieces: "A%B%" gives "A", "B" and "", and a pattern without %
    // gives one piece. The pieces are copies, so the pattern may outlive the text it was read
    // from. There is no escape for % or _.
    explicit Padrao(QStringView p)
    {
        qsizetype ini = 0;
        for (qsizetype i = 0; i <= p.size(); ++i) {
            if (i == p.size() || p[i] == QLatin1Char('%')) {
                FPartes.emplace_back(reinterpret_cast<const char16_t *>(p.utf16()) + ini, size_t(i - ini));
                ini = i + 1;
            }
        }
    }

    bool Casa(const char16_t *s, qsizetype n, int dobra) const
    {
        // One piece means no %, so the subject must have exactly the piece's length.
        if (FPartes.size() == 1) return size_t(n) == FPartes[0].size() && CasaEm(s, 0, FPartes[0], dobra);
        const std::u16string &primeira = FPartes.front();
        const std::u16string &ultima = FPartes.back();
        // The first piece must fit at the start and the last at the end without overlapping.
        if (size_t(n) < primeira.size() + ultima.size()) return false;
        if (!CasaEm(s, 0, primeira, dobra)) return false;
        const qsizetype fim = n - qsizetype(ultima.size());
        if (!CasaEm(s, fim, ultima, dobra)) return false;
        qsizetype pos = qsizetype(primeira.size());
        // Middle pieces are found left to right at their earliest place between the previous
        // match's end and the last piece's start. For "A%B%C" on "AXBYC", A is at 0, C at 4 and B
        // is found at 2.
        for (size_t k = 1; k + 1 < FPartes.size(); ++k) {
            const std::u16string &parte = FPartes[k];
            if (parte.empty()) continue;
            const qsizetype m = qsizetype(parte.size());
            bool achou = false;
            for (; pos + m <= fim; ++pos) {
                if (CasaEm(s, pos, parte, dobra)) {
                    achou = true;
                    break;
                }
            }
            if (!achou) return false;
            pos += m;
        }
        return true;
    }

private:
    static bool CasaEm(const char16_t *s, qsizetype pos, const std::u16string &parte, int dobra)
    {
        for (size_t j = 0; j < parte.size(); ++j) {
            const char16_t p = parte[j];
            if (p == u'_') continue;
            // Only the subject is folded; each pattern unit is compared as written.
            if (KVDobra(s[pos + qsizetype(j)], dobra) != p) return false;
        }
        return true;
    }

    std::vector<std::u16string> FPartes;
};

// ---------------------------------------------------------------------------------------------
// Nodes

struct NoValor {
    // tipo is the kind the node yields, known while parsing and used to pick the comparison mode.
    // constante marks nodes that need no row, which the parser evaluates with row 0.
    Tipo tipo = Tipo::Nulo;
    bool constante = false;
    virtual ~NoValor() = default;
    virtual void Avalia(const TKVDados &d, int32_t r, Valor &v) const = 0;
};

struct NoConst : NoValor {
    Valor valor;
    explicit NoConst(Valor v) : valor(std::move(v))
    {
        tipo = valor.t;
        constante = true;
        // Points a text constant's view at this node's own text, so views handed out by Avalia
        // refer to text owned by the tree.
        if (valor.t == Tipo::Txt && !valor.dono.isNull()) {
            valor.s = reinterpret_cast<const char16_t *>(valor.dono.constData());
            valor.n = valor.dono.size();
        }
    }
    void Avalia(const TKVDados &, int32_t, Valor &v) const override
    {
        // Copies everything but dono; v's view stays valid while this node lives.
        v.t = valor.t;
        v.dobra = valor.dobra;
        v.b = valor.b;
        v.num = valor.num;
        v.ms = valor.ms;
        v.s = valor.s;
        v.n = valor.n;
    }
};

struct NoCampo : NoValor {
    int coluna;
    TKVArmazem armazem;
    NoCampo(int c, TKVArmazem a) : coluna(c), armazem(a)
    {
        // Bytes and Variante columns get no kind here; the parser refuses them before building
        // this node.
        switch (a) {
        case TKVArmazem::Texto:
            tipo = Tipo::Txt;
            break;
        case TKVArmazem::Int32:
        case TKVArmazem::Int64:
        case TKVArmazem::Real:
            tipo = Tipo::Num;
            break;
        case TKVArmazem::Data:
        case TKVArmazem::DataHora:
        case TKVArmazem::Hora:
            tipo = Tipo::Dt;
            break;
        case TKVArmazem::Logico:
            tipo = Tipo::Bool;
            break;
        default:
            tipo = Tipo::Nulo;
        }
    }
    void Avalia(const TKVDados &d, int32_t r, Valor &v) const override
    {
        const TKVColuna &c = d.Coluna(coluna);
        // A null cell yields Nulo whatever the column's kind.
        if (c.Nulo(r)) {
            v.t = Tipo::Nulo;
            return;
        }
        v.t = tipo;
        v.dobra = 0;
        switch (armazem) {
        case TKVArmazem::Texto: {
            const QStringView s = c.Texto(r);
            // The value is a view into what the column returns, not a copy.
            v.s = s.utf16();
            v.n = s.size();
            break;
        }
        case TKVArmazem::Int32:
        case TKVArmazem::Int64:
        case TKVArmazem::Real:
            v.num = c.Numero(r);
            break;
        case TKVArmazem::Logico:
            v.b = c.Logico(r) != 0;
            break;
        default:
            // Date, date-time and time columns are read as milliseconds.
            v.ms = c.Milissegundos(r);
        }
    }
};

// UPPER / LOWER.
struct NoDobra : NoValor {
    std::unique_ptr<NoValor> filho;
    int modo;
    NoDobra(std::unique_ptr<NoValor> f, int m) : filho(std::move(f)), modo(m) { tipo = Tipo::Txt; }
    void Avalia(const TKVDados &d, int32_t r, Valor &v) const override
    {
        filho->Avalia(d, r, v);
        if (v.t == Tipo::Nulo) return;
        // A non-text argument is turned into its text first. The fold is only recorded here and
        // applied when the text is read.
        if (v.t != Tipo::Txt) v.DefineTexto(TextoDoValor(v));
        v.dobra = uint8_t(modo);
    }
};

} // namespace

// Conditions are true, false or unknown (a null or unconvertible operand), as in SQL: NOT of
// unknown is unknown, and a row passes only when the whole condition is true.
enum class Tri : uint8_t { Falso, Verdadeiro, Desconhecido };

struct TKVFiltro::Condicao {
    virtual ~Condicao() = default;
    // The tree is built once by the parser and then tested row by row.
    virtual Tri Teste(const TKVDados &d, int32_t r) const = 0;
};

namespace
{

using Condicao = TKVFiltro::Condicao;

struct CondConst : Condicao {
    bool valor;
    explicit CondConst(bool v) : valor(v) {}
    Tri Teste(const TKVDados &, int32_t) const override { return valor ? Tri::Verdadeiro : Tri::Falso; }
};

// Stands for a LIKE whose constant pattern is NULL: every row is unknown, so no row passes, with
// or without NOT.
struct CondDesconhecida : Condicao {
    Tri Teste(const TKVDados &, int32_t) const override { return Tri::Desconhecido; }
};

struct CondE : Condicao {
    std::unique_ptr<Condicao> a, b;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        // The right side is skipped when the left is false; unknown AND true is unknown, and
        // unknown AND false is false.
        const Tri x = a->Teste(d, r);
        if (x == Tri::Falso) return Tri::Falso;
        const Tri y = b->Teste(d, r);
        if (y == Tri::Falso) return Tri::Falso;
        return (x == Tri::Verdadeiro && y == Tri::Verdadeiro) ? Tri::Verdadeiro : Tri::Desconhecido;
    }
};

struct CondOu : Condicao {
    std::unique_ptr<Condicao> a, b;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        // Mirrors CondE: true on the left skips the right; unknown OR false is unknown, and
        // unknown OR true is true.
        const Tri x = a->Teste(d, r);
        if (x == Tri::Verdadeiro) return Tri::Verdadeiro;
        const Tri y = b->Teste(d, r);
        if (y == Tri::Verdadeiro) return Tri::Verdadeiro;
        return (x == Tri::Falso && y == Tri::Falso) ? Tri::Falso : Tri::Desconhecido;
    }
};

struct CondNao : Condicao {
    std::unique_ptr<Condicao> a;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        const Tri x = a->Teste(d, r);
        // NOT keeps unknown, so NOT (x = 1) rejects a row where x is null, just as x = 1 does.
        if (x == Tri::Desconhecido) return x;
        return x == Tri::Verdadeiro ? Tri::Falso : Tri::Verdadeiro;
    }
};

struct CondNulo : Condicao {
    std::unique_ptr<NoValor> v;
    bool nao = false;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        Valor x;
        v->Avalia(d, r, x);
        // IS NULL is never unknown. Tri(bool) relies on Falso and Verdadeiro being 0 and 1, and
        // nao turns IS NULL into IS NOT NULL.
        return Tri((x.t == Tipo::Nulo) != nao);
    }
};

// A Boolean value used as a condition.
struct CondLogico : Condicao {
    std::unique_ptr<NoValor> v;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        Valor x;
        v->Avalia(d, r, x);
        // A null or non-Boolean value is unknown, so the row does not pass.
        if (x.t != Tipo::Bool) return Tri::Desconhecido;
        return Tri(x.b);
    }
};

enum class Op { Igual, Diferente, Menor, MenorIgual, Maior, MaiorIgual };
enum class Modo { Txt, Num, Dt, Bool };

// Maps the sign of a comparison to the operator's answer: with c = -1, Menor gives true and
// MaiorIgual gives false.
Tri Resultado(Op op, int c)
{
    switch (op) {
    case Op::Igual:
        return Tri(c == 0);
    case Op::Diferente:
        return Tri(c != 0);
    case Op::Menor:
        return Tri(c < 0);
    case Op::MenorIgual:
        return Tri(c <= 0);
    case Op::Maior:
        return Tri(c > 0);
    case Op::MaiorIgual:
        return Tri(c >= 0);
    }
    return Tri::Falso;
}

template <typename T> int Cmp(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

struct CondCompara : Condicao {
    std::unique_ptr<NoValor> a, b;
    Op op;
    Modo modo;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        Valor x, y;
        a->Avalia(d, r, x);
        // A null left side makes the comparison unknown without evaluating the right side.
        if (x.t == Tipo::Nulo) return Tri::Desconhecido;
        b->Avalia(d, r, y);
        if (y.t == Tipo::Nulo) return Tri::Desconhecido;
        switch (modo) {
        case Modo::Txt:
            // = and <> go through IgualTexto unit by unit; only the order operators use
            // ComparaTexto.
            if (op == Op::Igual) return Tri(IgualTexto(x, y));
            if (op == Op::Diferente) return Tri(!IgualTexto(x, y));
            return Resultado(op, ComparaTexto(x, y));
        case Modo::Num:
            // Values that are not constants, such as a text column compared with a number, are
            // converted here per row; a cell that does not convert makes the row unknown.
            if (!ParaNumero(x) || !ParaNumero(y)) return Tri::Desconhecido;
            return Resultado(op, Cmp(x.num, y.num));
        case Modo::Dt:
            if (!ParaData(x) || !ParaData(y)) return Tri::Desconhecido;
            return Resultado(op, Cmp(x.ms, y.ms));
        case Modo::Bool:
            if (!ParaLogico(x) || !ParaLogico(y)) return Tri::Desconhecido;
            return Resultado(op, Cmp(int(x.b), int(y.b)));
        }
        return Tri::Desconhecido;
    }
};

struct CondLike : Condicao {
    std::unique_ptr<NoValor> a, b;
    std::unique_ptr<Padrao> fixo; // when the pattern is a constant
    bool nao = false;
    Tri Teste(const TKVDados &d, int32_t r) const override
    {
        Valor x;
        a->Avalia(d, r, x);
        if (x.t == Tipo::Nulo) return Tri::Desconhecido;
        // A non-text subject is matched against its text as TextoDoValor writes it, for a date
        // dd/MM/yyyy.
        if (x.t != Tipo::Txt) x.DefineTexto(TextoDoValor(x));
        // A constant pattern was cut once while parsing. Otherwise the pattern is rebuilt from the
        // right value on every row, with its fold applied by TextoDoValor.
        if (fixo) return Tri(fixo->Casa(x.s, x.n, x.dobra) != nao);
        Valor y;
        b->Avalia(d, r, y);
        if (y.t == Tipo::Nulo) return Tri::Desconhecido;
        const QString p = TextoDoValor(y);
        return Tri(Padrao(p).Casa(x.s, x.n, x.dobra) != nao);
    }
};

// ---------------------------------------------------------------------------------------------
// Tokens and parser

enum class Tk { Fim, Ident, Texto, Numero, Data, Op, AbreP, FechaP, Menos, Virgula };

struct Token {
    Tk tipo = Tk::Fim;
    QString texto;
    double num = 0;
    int64_t ms = 0;
    bool citado = false; // [Field Name]
    int pos = 0;         // 1-based
};

class Analisador
{
public:
    // The whole text is tokenized here, so a lexical error throws before any parsing.
    Analisador(const QString &expr, const TKVDados &dados) : FExpr(expr), FDados(dados) { Lexico(); }

    std::unique_ptr<Condicao> Compila()
    {
        // A lone end token means a blank expression, which accepts every row.
        if (FTokens.size() == 1) return std::make_unique<CondConst>(true);
        Expr e = ParseOu();
        // Any token left after a full expression, such as the second '=' of "a = b = c", is
        // reported.
        if (Atual().tipo != Tk::Fim) Inesperado(Atual());
        return ComoCondicao(std::move(e));
    }

private:
    // A parsed piece is either a value (v) or a condition (c), never both; pos is its 1-based
    // start, used in messages.
    struct Expr {
        std::unique_ptr<NoValor> v;
        std::unique_ptr<Condicao> c;
        int pos = 0;
    };

    [[noreturn]] void Erro(const QString &motivo) const
    {
        // Every parse error leaves as EDatabaseError with the whole expression quoted.
        throw EDatabaseError(QStringLiteral("Invalid filter expression \"%1\": %2").arg(FExpr, motivo));
    }
    [[noreturn]] void Inesperado(const Token &t) const
    {
        if (t.tipo == Tk::Fim) Erro(QStringLiteral("unexpected end of the expression"));
        Erro(QStringLiteral("unexpected '%1' at position %2").arg(t.texto).arg(t.pos));
    }

    void Lexico()
    {
        const QString &s = FExpr;
        const qsizetype n = s.size();
        qsizetype i = 0;
        static const QRegularExpression reData(QStringLiteral(R"(\G(\d{4})-(\d{2})-(\d{2})(?![\d\w]))"));
        static const QRegularExpression reNumero(QStringLiteral(R"(\G(\d+(?:[.,]\d+)?|[.,]\d+)(?![\w]))"));
        while (true) {
            while (i < n && s[i].isSpace())
                ++i;
            Token t;
            t.pos = int(i) + 1;
            if (i >= n) {
                t.tipo = Tk::Fim;
                FTokens.push_back(t);
                return;
            }
            const QChar c = s[i];
            // A quote inside text is written as two quotes: 'd''x' reads as d'x.
            if (c == QLatin1Char('\'')) {
                QString texto;
                qsizetype j = i + 1;
                bool fechou = false;
                while (j < n) {
                    if (s[j] == QLatin1Char('\'')) {
                        if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                            texto += QLatin1Char('\'');
                            j += 2;
                            continue;
                        }
                        fechou = true;
                        break;
                    }
                    texto += s[j++];
                }
                if (!fechou) Erro(QStringLiteral("text not closed, from position %1").arg(t.pos));
                t.tipo = Tk::Texto;
                t.texto = texto;
                i = j + 1;
            } else if (c == QLatin1Char('[')) {
                // A bracketed name runs to the first ']' and is trimmed. It may hold spaces and is
                // never taken as a keyword or function.
                const qsizetype fim = s.indexOf(QLatin1Char(']'), i + 1);
                if (fim < 0) Erro(QStringLiteral("field name not closed, from position %1").arg(t.pos));
                t.tipo = Tk::Ident;
                t.citado = true;
                t.texto = s.mid(i + 1, fim - i - 1).trimmed();
                i = fim + 1;
            } else if (c.isDigit() || ((c == QLatin1Char('.') || c == QLatin1Char(',')) && i + 1 < n &&
                                       s[i + 1].isDigit())) {
                // yyyy-mm-dd is tried first and becomes a date at midnight; an impossible day or
                // month is an error, not a number.
                const auto md = reData.match(s, i);
                if (md.hasMatch() && md.capturedStart() == i) {
                    const QDate d(md.captured(1).toInt(), md.captured(2).toInt(), md.captured(3).toInt());
                    if (!d.isValid())
                        Erro(QStringLiteral("'%1' is not a valid date (position %2)")
                                 .arg(md.captured(0))
                                 .arg(t.pos));
                    t.tipo = Tk::Data;
                    t.texto = md.captured(0);
                    t.ms = d.toJulianDay() * kMsDia;
                    i += md.capturedLength();
                } else {
                    const auto mn = reNumero.match(s, i);
                    // A number must not run into letters: for "12ab" the whole word is quoted in
                    // the error.
                    if (!mn.hasMatch() || mn.capturedStart() != i) {
                        qsizetype j = i;
                        while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
                            ++j;
                        Erro(QStringLiteral("'%1' is not a valid number (position %2)")
                                 .arg(s.mid(i, j - i))
                                 .arg(t.pos));
                    }
                    t.tipo = Tk::Numero;
                    t.texto = mn.captured(0);
                    bool ok = false;
                    // The value comes from kvtexto::StrToFloat; text it refuses is an error even
                    // though the pattern matched.
                    t.num = kvtexto::StrToFloat(t.texto, &ok);
                    if (!ok) Erro(QStringLiteral("'%1' is not a valid number").arg(t.texto));
                    i += mn.capturedLength();
                }
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                qsizetype j = i;
                // Identifiers take letters, digits, underscores and combining marks, so a name
                // written with marks stays one token.
                while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j].isMark()))
                    ++j;
                t.tipo = Tk::Ident;
                t.texto = s.mid(i, j - i);
                i = j;
            } else if (c == QLatin1Char('(')) {
                t.tipo = Tk::AbreP;
                t.texto = c;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.tipo = Tk::FechaP;
                t.texto = c;
                ++i;
            } else if (c == QLatin1Char(',')) {
                t.tipo = Tk::Virgula;
                t.texto = c;
                ++i;
            } else if (c == QLatin1Char('-')) {
                // A minus is its own token; the parser accepts it only directly before a number
                // literal.
                t.tipo = Tk::Menos;
                t.texto = c;
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                       c == QLatin1Char('!')) {
                QString op = c;
                // The two-character operators are <>, <=, >= and !=. Any other character after a
                // one-character operator starts the next token.
                if (i + 1 < n) {
                    const QChar d = s[i + 1];
                    if ((c == QLatin1Char('<') && (d == QLatin1Char('>') || d == QLatin1Char('='))) ||
                        (c == QLatin1Char('>') && d == QLatin1Char('=')) ||
                        (c == QLatin1Char('!') && d == QLatin1Char('=')))
                        op += d;
                }
                if (op == QLatin1String("!"))
                    Erro(QStringLiteral("unexpected '!' at position %1").arg(t.pos));
                t.tipo = Tk::Op;
                t.texto = op;
                i += op.size();
            } else {
                Erro(QStringLiteral("unexpected '%1' at position %2").arg(c).arg(t.pos));
            }
            FTokens.push_back(t);
        }
    }

    const Token &Atual() const { return FTokens[FPos]; }
    // Lookahead is clamped to the last token, which is always the end token, and Avanca never
    // moves past it. Reading at the end therefore keeps returning the end token.
    const Token &Proximo() const { return FTokens[std::min(FPos + 1, FTokens.size() - 1)]; }
    void Avanca()
    {
        if (FPos + 1 < FTokens.size()) ++FPos;
    }
    static bool EhPalavra(const Token &t, const char *palavra)
    {
        // Keywords match in any case, but only unbracketed: [OR] is a field named OR.
        return t.tipo == Tk::Ident && !t.citado &&
               t.texto.compare(QLatin1String(palavra), Qt::CaseInsensitive) == 0;
    }
    static bool EhReservada(const Token &t)
    {
        for (const char *p : {"AND", "OR", "NOT", "LIKE", "IS", "NULL", "TRUE", "FALSE"})
            if (EhPalavra(t, p)) return true;
        return false;
    }

    std::unique_ptr<Condicao> ComoCondicao(Expr e) const
    {
        if (e.c) return std::move(e.c);
        // A Boolean value, such as a Boolean field or TRUE, stands as a condition by itself; any
        // other value where a condition is needed is an error.
        if (e.v && e.v->tipo == Tipo::Bool) {
            auto c = std::make_unique<CondLogico>();
            c->v = std::move(e.v);
            return c;
        }
        Erro(QStringLiteral("a condition was expected at position %1").arg(e.pos));
    }

    std::unique_ptr<NoValor> ComoValor(Expr e) const
    {
        if (e.v) return std::move(e.v);
        // A condition where a value is needed, as in "(a = 1) = TRUE", is an error.
        Erro(QStringLiteral("a value was expected at position %1, not a condition").arg(e.pos));
    }

    Expr ParseOu()
    {
        // OR binds loosest and AND tighter, both grouping from the left: "a OR b AND c" is a OR (b
        // AND c).
        Expr e = ParseE();
        while (EhPalavra(Atual(), "OR")) {
            Avanca();
            Expr d = ParseE();
            auto c = std::make_unique<CondOu>();
            // pos is read before e is moved into the condition.
            const int pos = e.pos;
            c->a = ComoCondicao(std::move(e));
            c->b = ComoCondicao(std::move(d));
            e = Expr{};
            e.c = std::move(c);
            e.pos = pos;
        }
        return e;
    }

    Expr ParseE()
    {
        Expr e = ParseNao();
        while (EhPalavra(Atual(), "AND")) {
            Avanca();
            Expr d = ParseNao();
            auto c = std::make_unique<CondE>();
            const int pos = e.pos;
            c->a = ComoCondicao(std::move(e));
            c->b = ComoCondicao(std::move(d));
            e = Expr{};
            e.c = std::move(c);
            e.pos = pos;
        }
        return e;
    }

    Expr ParseNao()
    {
        if (EhPalavra(Atual(), "NOT")) {
            const int pos = Atual().pos;
            Avanca();
            auto c = std::make_unique<CondNao>();
            // NOT applies to the next NOT or comparison, so "NOT a = 1" is NOT (a = 1), and NOT
            // NOT stacks.
            c->a = ComoCondicao(ParseNao());
            Expr e;
            e.c = std::move(c);
            e.pos = pos;
            return e;
        }
        return ParseComparacao();
    }

    Expr ParseComparacao()
    {
        // At most one comparison is read; a second operator is left for the caller to report.
        Expr esq = ParseOperando();
        const Token &t = Atual();
        if (t.tipo == Tk::Op) {
            const QString op = t.texto;
            Avanca();
            Expr dir = ParseOperando();
            return Compara(op, std::move(esq), std::move(dir));
        }
        // NOT is taken here only when LIKE follows, which Proximo checks without consuming it.
        if (EhPalavra(t, "LIKE") || (EhPalavra(t, "NOT") && EhPalavra(Proximo(), "LIKE"))) {
            const bool nao = EhPalavra(t, "NOT");
            Avanca();
            if (nao) Avanca();
            Expr dir = ParseOperando();
            return Like(std::move(esq), std::move(dir), nao);
        }
        if (EhPalavra(t, "IS")) {
            Avanca();
            bool nao = false;
            if (EhPalavra(Atual(), "NOT")) {
                nao = true;
                Avanca();
            }
            // IS must be followed by NULL or by NOT NULL.
            if (!EhPalavra(Atual(), "NULL")) Inesperado(Atual());
            Avanca();
            auto c = std::make_unique<CondNulo>();
            const int pos = esq.pos;
            c->v = ComoValor(std::move(esq));
            c->nao = nao;
            Expr e;
            e.c = std::move(c);
            e.pos = pos;
            return e;
        }
        return esq;
    }

    Expr Constante(Valor v, int pos)
    {
        Expr e;
        e.v = std::make_unique<NoConst>(std::move(v));
        e.pos = pos;
        return e;
    }

    Expr ParseOperando()
    {
        // Copied rather than referenced, since the token is still needed after Avanca.
        const Token t = Atual();
        switch (t.tipo) {
        case Tk::Numero: {
            Avanca();
            Valor v;
            v.t = Tipo::Num;
            v.num = t.num;
            return Constante(std::move(v), t.pos);
        }
        case Tk::Menos: {
            Avanca();
            // A minus is accepted only directly before a number; "-a" and "-(1)" are errors.
            if (Atual().tipo != Tk::Numero) Inesperado(Atual());
            Valor v;
            v.t = Tipo::Num;
            v.num = -Atual().num;
            Avanca();
            return Constante(std::move(v), t.pos);
        }
        case Tk::Texto: {
            Avanca();
            Valor v;
            v.DefineTexto(t.texto);
            return Constante(std::move(v), t.pos);
        }
        case Tk::Data: {
            Avanca();
            Valor v;
            v.t = Tipo::Dt;
            v.ms = t.ms;
            return Constante(std::move(v), t.pos);
        }
        case Tk::AbreP: {
            Avanca();
            Expr e = ParseOu();
            if (Atual().tipo != Tk::FechaP) Inesperado(Atual());
            Avanca();
            // A parenthesized piece reports the position of its '('.
            e.pos = t.pos;
            return e;
        }
        case Tk::Ident:
            break;
        default:
            Inesperado(t);
        }
        if (EhPalavra(t, "NULL")) {
            Avanca();
            // Valor{} is of kind Nulo, which Compara turns into an IS NULL test.
            return Constante(Valor{}, t.pos);
        }
        if (EhPalavra(t, "TRUE") || EhPalavra(t, "FALSE")) {
            Avanca();
            Valor v;
            v.t = Tipo::Bool;
            v.b = EhPalavra(t, "TRUE");
            return Constante(std::move(v), t.pos);
        }
        // The other keywords cannot start an operand.
        if (EhReservada(t)) Inesperado(t);
        // Only UPPER and LOWER exist, each with one argument; a comma inside the parentheses is
        // unexpected.
        if (!t.citado && Proximo().tipo == Tk::AbreP) {
            int modo = 0;
            if (t.texto.compare(QLatin1String("UPPER"), Qt::CaseInsensitive) == 0)
                modo = 1;
            else if (t.texto.compare(QLatin1String("LOWER"), Qt::CaseInsensitive) == 0)
                modo = 2;
            else
                Erro(QStringLiteral("unknown function '%1' at position %2").arg(t.texto).arg(t.pos));
            Avanca();
            Avanca();
            Expr arg = ParseOu();
            if (Atual().tipo != Tk::FechaP) Inesperado(Atual());
            Avanca();
            auto v = ComoValor(std::move(arg));
            if (v->constante) {
                // Folded now: the function of a constant is a constant.
                Valor x;
                v->Avalia(FDados, 0, x);
                // UPPER or LOWER of NULL is NULL.
                if (x.t == Tipo::Nulo) return Constante(Valor{}, t.pos);
                Valor r;
                r.DefineTexto(Dobrado(x.t == Tipo::Txt ? x.Vista() : QStringView(TextoDoValor(x)), modo));
                return Constante(std::move(r), t.pos);
            }
            Expr e;
            e.v = std::make_unique<NoDobra>(std::move(v), modo);
            e.pos = t.pos;
            return e;
        }
        // The name becomes a column index now, so the tree is tied to the column layout of the
        // dados it was compiled against.
        const int coluna = FDados.IndiceColuna(t.texto);
        if (coluna < 0) Erro(QStringLiteral("field '%1' not found").arg(t.texto));
        const TKVArmazem a = FDados.Coluna(coluna).Armazem();
        // Byte and variant columns have no kind to compare and are refused.
        if (a == TKVArmazem::Bytes || a == TKVArmazem::Variante)
            Erro(QStringLiteral("field '%1' cannot be used in a filter").arg(t.texto));
        Avanca();
        Expr e;
        e.v = std::make_unique<NoCampo>(coluna, a);
        e.pos = t.pos;
        return e;
    }

    // A constant text turned into the kind of its comparison, now, so that a bad one is
    // reported before any row is tested.
    void ConverteConstante(std::unique_ptr<NoValor> &no, Modo modo, const QString &campo)
    {
        // Only constant text is converted. A constant number, date or Boolean already has the form
        // the comparison needs, and non-constant text is converted per row.
        if (!no->constante || no->tipo != Tipo::Txt) return;
        Valor x;
        no->Avalia(FDados, 0, x);
        const QString texto = x.Vista().toString();
        Valor r;
        // For a date field compared with a constant text, LeData reads the text once here. A text
        // it refuses stops compiling, with the field's name in the message.
        switch (modo) {
        case Modo::Num:
            r.t = Tipo::Num;
            if (!LeNumero(texto, r.num))
                Erro(QStringLiteral("'%1' is not a valid number%2").arg(texto, campo));
            break;
        case Modo::Dt:
            r.t = Tipo::Dt;
            if (!LeData(texto, r.ms)) Erro(QStringLiteral("'%1' is not a valid date%2").arg(texto, campo));
            break;
        case Modo::Bool:
            r.t = Tipo::Bool;
            if (!LeLogico(texto, r.b))
                Erro(QStringLiteral("'%1' is not a valid Boolean%2").arg(texto, campo));
            break;
        case Modo::Txt:
            return;
        }
        no = std::make_unique<NoConst>(std::move(r));
    }

    QString NomeDoCampo(const NoValor &a, const NoValor &b) const
    {
        // Only an operand that is itself a field counts; a field under UPPER or LOWER gives no
        // name.
        for (const NoValor *n : {&a, &b})
            if (const auto *c = dynamic_cast<const NoCampo *>(n))
                return QStringLiteral(" for field '%1'").arg(FDados.Coluna(c->coluna).Def().Name);
        return {};
    }

    Expr Compara(const QString &op, Expr esq, Expr dir)
    {
        const int pos = esq.pos;
        auto a = ComoValor(std::move(esq));
        auto b = ComoValor(std::move(dir));
        // Lexico yields only these seven operator texts, so every one maps to an Op.
        Op o = Op::Igual;
        if (op == QLatin1String("="))
            o = Op::Igual;
        else if (op == QLatin1String("<>") || op == QLatin1String("!="))
            o = Op::Diferente;
        else if (op == QLatin1String("<"))
            o = Op::Menor;
        else if (op == QLatin1String("<="))
            o = Op::MenorIgual;
        else if (op == QLatin1String(">"))
            o = Op::Maior;
        else if (op == QLatin1String(">="))
            o = Op::MaiorIgual;
        Expr e;
        e.pos = pos;
        // "= NULL" and "<> NULL" read as IS NULL and IS NOT NULL.
        if (a->tipo == Tipo::Nulo || b->tipo == Tipo::Nulo) {
            if (o != Op::Igual && o != Op::Diferente)
                Erro(QStringLiteral("NULL can only be compared with = or <> (position %1)").arg(pos));
            auto c = std::make_unique<CondNulo>();
            // The non-NULL side is the one tested. When both are NULL the constant itself is
            // tested, so NULL = NULL passes every row.
            c->v = a->tipo == Tipo::Nulo ? std::move(b) : std::move(a);
            c->nao = o == Op::Diferente;
            e.c = std::move(c);
            return e;
        }
        const Tipo ta = a->tipo, tb = b->tipo;
        const auto par = [&](Tipo x, Tipo y) { return (ta == x && tb == y) || (ta == y && tb == x); };
        // Matching kinds compare as themselves. Text against a number, date or Boolean takes the
        // other kind, and a number against a Boolean compares as Boolean. The pairs left, a date
        // with a number or a Boolean, are refused.
        Modo modo = Modo::Txt;
        if (ta == Tipo::Txt && tb == Tipo::Txt)
            modo = Modo::Txt;
        else if (ta == Tipo::Num && tb == Tipo::Num)
            modo = Modo::Num;
        else if (ta == Tipo::Dt && tb == Tipo::Dt)
            modo = Modo::Dt;
        else if (ta == Tipo::Bool && tb == Tipo::Bool)
            modo = Modo::Bool;
        else if (par(Tipo::Num, Tipo::Txt))
            modo = Modo::Num;
        else if (par(Tipo::Dt, Tipo::Txt))
            modo = Modo::Dt;
        else if (par(Tipo::Bool, Tipo::Txt) || par(Tipo::Bool, Tipo::Num))
            modo = Modo::Bool;
        else
            Erro(QStringLiteral("a date cannot be compared with a number (position %1)").arg(pos));
        const QString campo = NomeDoCampo(*a, *b);
        // Both sides are tried, so a constant on either side is converted.
        ConverteConstante(a, modo, campo);
        ConverteConstante(b, modo, campo);
        auto c = std::make_unique<CondCompara>();
        c->a = std::move(a);
        c->b = std::move(b);
        c->op = o;
        c->modo = modo;
        e.c = std::move(c);
        return e;
    }

    Expr Like(Expr esq, Expr dir, bool nao)
    {
        const int pos = esq.pos;
        auto c = std::make_unique<CondLike>();
        c->a = ComoValor(std::move(esq));
        c->b = ComoValor(std::move(dir));
        c->nao = nao;
        // A constant pattern is cut once here; a NULL one makes the whole test unknown for every
        // row.
        if (c->b->constante) {
            Valor x;
            c->b->Avalia(FDados, 0, x);
            if (x.t == Tipo::Nulo) {
                Expr e;
                e.c = std::make_unique<CondDesconhecida>();
                e.pos = pos;
                return e;
            }
            // A non-text constant pattern is read from its text; the temporary may go, since
            // Padrao keeps copies.
            c->fixo = std::make_unique<Padrao>(x.t == Tipo::Txt ? x.Vista() : QStringView(TextoDoValor(x)));
        }
        Expr e;
        e.c = std::move(c);
        e.pos = pos;
        return e;
    }

    QString FExpr;
    // Used only while compiling, to resolve names and evaluate constants.
    const TKVDados &FDados;
    std::vector<Token> FTokens;
    size_t FPos = 0;
};

} // namespace

TKVFiltro::TKVFiltro() = default;
TKVFiltro::~TKVFiltro() = default;

// Throws EDatabaseError for any expression that does not tokenize, parse or convert; on success
// the filter owns the tree.
std::unique_ptr<TKVFiltro> TKVFiltro::Compila(const QString &expressao, const TKVDados &dados)
{
    Analisador a(expressao, dados);
    std::unique_ptr<TKVFiltro> f(new TKVFiltro);
    f->FRaiz = a.Compila();
    return f;
}

bool TKVFiltro::Aceita(const TKVDados &dados, int32_t linha) const
{
    // Only a true condition accepts the row; false and unknown both reject it.
    return FRaiz->Teste(dados, linha) == Tri::Verdadeiro;
}

QDateTime KVFiltroData(const QString &texto)
{
    int64_t ms = 0;
    bool temData = false;
    // A time alone, or text that does not read, gives a null QDateTime.
    if (!LeData(texto, ms, &temData) || !temData) return {};
    return QDateTime(QDate::fromJulianDay(ms / kMsDia), QTime::fromMSecsSinceStartOfDay(int(ms % kMsDia)));
}
