#include "kvtraducao.h"

#include "kverros.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <string_view>

// Notes on the text operations used by every pass:
// - "CI" searches ignore letter case: the text and the pattern are compared upper-cased, one
//   UTF-16 unit at a time (so positions in the upper-cased copy are positions in the text).
// - A replacement is inserted exactly as written, whatever the case of what it replaces.
// - Passes that delimit a call by its parentheses or brackets never rely on a search that found
//   nothing: a call that cannot be delimited ends the pass (or the translation, for macros), so
//   every loop below ends.

namespace
{

using Vista = QStringView;

inline char16_t Maiuscula(char16_t c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (QChar::isSurrogate(c)) return c;
    const char32_t m = QChar::toUpper(char32_t(c));
    return m <= 0xFFFF ? char16_t(m) : c;
}

QString Maiusculas(Vista s)
{
    QString r(s.size(), Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(r.data());
    const char16_t *o = reinterpret_cast<const char16_t *>(s.utf16());
    for (qsizetype i = 0; i < s.size(); ++i)
        d[i] = Maiuscula(o[i]);
    return r;
}

// Blanks and control characters around a text removed (the platform's Trim).
Vista Apara(Vista s)
{
    qsizetype i = 0, f = s.size();
    while (i < f && s[i].unicode() <= 0x20)
        ++i;
    while (f > i && s[f - 1].unicode() <= 0x20)
        --f;
    return s.mid(i, f - i);
}

QString Concat(std::initializer_list<Vista> partes)
{
    qsizetype n = 0;
    for (Vista p : partes)
        n += p.size();
    QString r;
    r.reserve(n);
    for (Vista p : partes)
        r.append(p);
    return r;
}

// Position of p in s from `de` on, or -1. The first letter is found by Qt's vectorised
// character scan; statements are short, where a substring search goes letter by letter.
qsizetype Busca(Vista s, Vista p, qsizetype de = 0)
{
    const qsizetype n = s.size(), m = p.size();
    if (m == 0) return de <= n ? de : -1;
    const QChar primeira = p[0];
    while (de <= n - m) {
        const qsizetype i = s.indexOf(primeira, de);
        if (i < 0 || i > n - m) return -1;
        if (s.mid(i + 1, m - 1) == p.mid(1)) return i;
        de = i + 1;
    }
    return -1;
}

bool Tem(Vista s, Vista p)
{
    return Busca(s, p) >= 0;
}

// What makes the passes rewrite a statement for one server: patterns found in any letter case
// (letters compared upper-cased, as the passes search), a bracket macro and, where date literals
// are rewritten, a "/" inside a quoted literal (no date without one). A statement with none of
// them comes out of the passes as it went in.
template <size_t N> struct TGatilhos {
    std::array<std::u16string_view, N> padroes;
    bool datas;
    // The ASCII characters that can start a match; any other character goes through Maiuscula.
    std::array<bool, 128> inicio;
};

template <size_t N> constexpr TGatilhos<N> Gatilhos(std::array<std::u16string_view, N> padroes, bool datas)
{
    TGatilhos<N> g{padroes, datas, {}};
    for (const std::u16string_view p : padroes) {
        g.inicio[size_t(p.front())] = true;
        if (p.front() >= u'A' && p.front() <= u'Z') g.inicio[size_t(p.front() + 32)] = true;
    }
    g.inicio[size_t('[')] = true;
    if (datas) g.inicio[size_t('\'')] = g.inicio[size_t('/')] = true;
    return g;
}

constexpr auto kGatilhosFirebird =
    Gatilhos<4>({u"UDF_", u"DESCENDING", u"KV_BLOB", u"DBMS_LOB.SUBSTR"}, false);
// "POSITION" also stands for "POSITION (" and the "#POSITION#" marker the POSITION rule rewrites.
constexpr auto kGatilhosPostgreSQL = Gatilhos<7>(
    {u"UDF_", u"DESCENDING", u"KV_BLOB", u"DBMS_LOB.SUBSTR", u"POSITION", u"ASCII_CHAR", u"SUBSTRING"}, true);

// One scan of the text, no copy of it.
template <size_t N> bool Reescreve(Vista s, const TGatilhos<N> &g)
{
    const char16_t *d = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    bool literal = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t o = d[i];
        if (o < 0x80) {
            if (!g.inicio[o]) continue;
            // Only marked where dates are rewritten.
            if (o == u'\'') {
                literal = !literal;
                continue;
            }
            if (o == u'/') {
                if (literal) return true;
                continue;
            }
        }
        const char16_t c = Maiuscula(o);
        if (c == u'[') return true;
        for (const std::u16string_view p : g.padroes) {
            if (p.front() != c || qsizetype(p.size()) > n - i) continue;
            size_t k = 1;
            while (k < p.size() && Maiuscula(d[i + qsizetype(k)]) == p[k])
                ++k;
            if (k == p.size()) return true;
        }
    }
    return false;
}

// Replaces every occurrence of `de` (exact letters) in s; returns how many were replaced and, in
// *antes, how many of them start before `limite`.
qsizetype TrocaTodos(QString &s, Vista de, Vista para, qsizetype limite = -1, qsizetype *antes = nullptr)
{
    if (antes) *antes = 0;
    if (de.isEmpty()) return 0;
    qsizetype i = Busca(s, de);
    if (i < 0) return 0;
    QString r;
    r.reserve(s.size() + std::max<qsizetype>(0, para.size() - de.size()) * 4);
    qsizetype ult = 0, n = 0;
    while (i >= 0) {
        r.append(Vista(s).mid(ult, i - ult));
        r.append(para);
        if (antes && i < limite) ++*antes;
        ++n;
        ult = i + de.size();
        i = Busca(s, de, ult);
    }
    r.append(Vista(s).mid(ult));
    s = std::move(r);
    return n;
}

// The statement text under translation, with an upper-cased copy made on demand for the
// case-insensitive searches.
class TTexto
{
public:
    explicit TTexto(QString &s) : FS(s) {}

    const QString &S() const { return FS; }
    qsizetype Tam() const { return FS.size(); }
    const QString &U() const
    {
        if (!FUOk) {
            FU = Maiusculas(FS);
            FUOk = true;
        }
        return FU;
    }

    qsizetype PosCI(Vista padrao, qsizetype de = 0) const
    {
        QVarLengthArray<char16_t, 64> p(padrao.size());
        for (qsizetype i = 0; i < padrao.size(); ++i)
            p[i] = Maiuscula(padrao[i].unicode());
        const Vista pm(p.data(), p.size());
        if (!PodeTer(pm)) return -1;
        return Busca(U(), pm, de);
    }
    bool ContemCI(Vista padrao) const { return PosCI(padrao) >= 0; }
    qsizetype Pos(Vista padrao, qsizetype de = 0) const
    {
        // What occurs with these letters also occurs upper-cased.
        QVarLengthArray<char16_t, 64> p(padrao.size());
        for (qsizetype i = 0; i < padrao.size(); ++i)
            p[i] = Maiuscula(padrao[i].unicode());
        if (!PodeTer(Vista(p.data(), p.size()))) return -1;
        return Busca(FS, padrao, de);
    }
    bool Contem(Vista padrao) const { return Pos(padrao) >= 0; }

    // Replace-all, pattern found without regard to letter case.
    void TrocaTudoCI(Vista padrao, Vista novo)
    {
        if (padrao.isEmpty()) return;
        const qsizetype i = PosCI(padrao);
        if (i < 0) return;
        Substitui(U(), Maiusculas(padrao), i, novo);
    }
    // Replace-all, exact letters.
    void TrocaTudo(Vista padrao, Vista novo)
    {
        if (padrao.isEmpty()) return;
        const qsizetype i = Pos(padrao);
        if (i < 0) return;
        Substitui(FS, padrao, i, novo);
    }
    // Replaces a range in place.
    void Troca(qsizetype pos, qsizetype n, Vista novo)
    {
        if (TemQuebra(Vista(FS).mid(pos, n)) || TemQuebra(novo)) FLinhasOk = false;
        FS.replace(pos, n, novo.data(), novo.size());
        FMudou = true;
        if (!FUOk) {
            FParesOk = false;
            return;
        }
        const QString m = Maiusculas(novo);
        FU.replace(pos, n, m);
        AnotaPares(pos, m.size());
    }
    void Define(QString novo, QString maiusculas = {})
    {
        FS = std::move(novo);
        FU = std::move(maiusculas);
        FUOk = !FU.isNull() && FU.size() == FS.size();
        FParesOk = false;
        FLinhasOk = false;
        FMudou = true;
    }

    // Stores the text back as the statement's line list holds it. A replacement that neither
    // removes nor inserts a CR or LF keeps a text that was held as lines so.
    void Guarda(bool sempre = false)
    {
        if (!FMudou && !sempre) return;
        FMudou = false;
        if (FLinhasOk) return;
        if (!ComoLinhasJa(FS)) Define(TKVTradutor::ComoLinhas(FS));
        FMudou = false;
        FLinhasOk = true;
    }

private:
    static bool TemQuebra(Vista s) { return s.contains(u'\r') || s.contains(u'\n'); }

    // Every occurrence of the pattern in `onde` (the text or its upper-cased copy: same
    // positions), the first one at i, replaced by novo; the upper-cased copy and the pair set
    // follow (the set only gains pairs: one left over from removed text costs a search, never a
    // wrong answer).
    void Substitui(const QString &onde, Vista padrao, qsizetype i, Vista novo)
    {
        const bool comU = FUOk;
        const QString nu = comU ? Maiusculas(novo) : QString();
        const qsizetype reserva = FS.size() + std::max<qsizetype>(0, novo.size() - padrao.size()) * 4;
        QString r, ru;
        r.reserve(reserva);
        if (comU) ru.reserve(reserva);
        QVarLengthArray<qsizetype, 16> inicios;
        qsizetype ult = 0;
        while (i >= 0) {
            r.append(Vista(FS).mid(ult, i - ult));
            if (comU) ru.append(Vista(FU).mid(ult, i - ult));
            inicios.append(r.size());
            r.append(novo);
            if (comU) ru.append(nu);
            ult = i + padrao.size();
            i = Busca(onde, padrao, ult);
        }
        r.append(Vista(FS).mid(ult));
        if (comU) ru.append(Vista(FU).mid(ult));
        if (TemQuebra(padrao) || TemQuebra(novo)) FLinhasOk = false;
        FS = std::move(r);
        FMudou = true;
        if (!comU) {
            FParesOk = false;
            return;
        }
        FU = std::move(ru);
        for (qsizetype ini : inicios)
            AnotaPares(ini, nu.size());
    }
    // The pairs of an inserted stretch of the upper-cased copy, with its two neighbours.
    void AnotaPares(qsizetype ini, qsizetype n)
    {
        if (!FParesOk) return;
        for (qsizetype k = std::max<qsizetype>(ini, 1); k <= ini + n && k < FU.size(); ++k)
            AnotaPar(FU[k - 1].unicode(), FU[k].unicode());
    }

    // Every LF right after a CR and as many CR as LF (so every CR right before an LF), ending
    // with CR LF; the line breaks are found by the vectorised character scan.
    static bool ComoLinhasJa(const QString &s)
    {
        const qsizetype n = s.size();
        if (n == 0) return true;
        if (n < 2 || s[n - 2] != u'\r' || s[n - 1] != u'\n') return false;
        qsizetype lf = 0, cr = 0;
        for (qsizetype i = s.indexOf(u'\n'); i >= 0; i = s.indexOf(u'\n', i + 1), ++lf)
            if (i == 0 || s[i - 1] != u'\r') return false;
        for (qsizetype i = s.indexOf(u'\r'); i >= 0; i = s.indexOf(u'\r', i + 1))
            ++cr;
        return cr == lf;
    }

    // Most patterns are absent from a given statement: a set of the pairs of neighbouring
    // letters of the upper-cased text rules a pattern out before any search.
    static unsigned Par(char16_t a, char16_t b) { return (unsigned(a & 0x3F) << 6) | unsigned(b & 0x3F); }
    void AnotaPar(char16_t a, char16_t b) const
    {
        const unsigned k = Par(a, b);
        FPares[k >> 6] |= quint64(1) << (k & 63);
    }
    bool PodeTer(Vista maiusculo) const
    {
        if (maiusculo.size() < 2) return true;
        if (!FParesOk) {
            const QString &u = U();
            FPares.fill(0);
            for (qsizetype i = 1; i < u.size(); ++i)
                AnotaPar(u[i - 1].unicode(), u[i].unicode());
            FParesOk = true;
        }
        for (qsizetype i = 1; i < maiusculo.size(); ++i) {
            const unsigned k = Par(maiusculo[i - 1].unicode(), maiusculo[i].unicode());
            if (!(FPares[k >> 6] & (quint64(1) << (k & 63)))) return false;
        }
        return true;
    }

    QString &FS;
    mutable QString FU;
    mutable bool FUOk = false;
    mutable std::array<quint64, 64> FPares;
    mutable bool FParesOk = false;
    bool FLinhasOk = false;
    bool FMudou = false;
};

// ---------------------------------------------------------------------------------------------
// Rename tables

struct TTroca {
    Vista de;
    Vista para;
};

// Driver-neutral renames of the pseudo-functions, in this order.
constexpr TTroca kRenomesUDF[] = {
    {u"UDF_LEN", u"CHAR_LENGTH"},
    {u"UDF_TRIM", u"TRIM"},
    {u"UDF_REPLACE", u"REPLACE"},
    {u"UDF_DAY(", u"EXTRACT(DAY FROM "},
    {u"UDF_MONTH(", u"EXTRACT(MONTH FROM "},
    {u"UDF_YEAR(", u"EXTRACT(YEAR FROM "},
    {u"UDF_TRUNC", u"TRUNC"},
    {u"UDF_UPPER", u"UPPER"},
    {u"UDF_STRIP", u"REPLACE"},
    {u"UDF_ROUNDDEC", u"ROUND"},
};

// Oracle renames of functions and current-time words, in this order (the two timestamp lines
// leave every CURRENT_TIME and CURRENT_TIMESTAMP as current_timestamp).
constexpr TTroca kRenomesOracle[] = {
    {u"current_date", u"sysdate"},
    {u"current_timestamp", u"current_time"},
    {u"current_time", u"current_timestamp"},
    {u"char_length", u"length"},
    {u"coalesce", u"nvl"},
};

constexpr TTroca kRenomesDiasEntreDatas[] = {
    {u"UDF_DAYSPAN", u"DIFERENCAENTREDATAS"},
    {u"UDF_DAYSBETWEEN", u"DIFERENCAENTREDATAS"},
};

// Time-part pseudo-functions of the servers without them, with their TO_CHAR format.
constexpr TTroca kPartesDeHora[] = {
    {u"UDF_HOUR", u"HH24"},
    {u"UDF_MINUTE", u"MI"},
    {u"UDF_DAYNAME", u"DAY"},
};

// Types that keep the AS of a CAST after a closing parenthesis on Oracle.
constexpr Vista kTiposCast7[] = {u"DECIMAL", u"INTEGER", u"VARCHAR", u"NUMERIC"};
constexpr Vista kTiposCast4[] = {u"DATE", u"TIME"};

// ---------------------------------------------------------------------------------------------
// Call delimiters

// Index of the ")" closing the call whose text starts at r0 (s[r0] itself is skipped), or r0
// when none closes it (the call then ends at its first character).
qsizetype Fecha(Vista s, qsizetype r0)
{
    int nivel = 0;
    for (qsizetype i = r0 + 1; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'(') {
            ++nivel;
        } else if (c == u')') {
            if (nivel == 0) return i;
            --nivel;
        }
    }
    return r0;
}

// A call fragment with its name, its parentheses removed (every occurrence of each).
QString SemNomeNemParenteses(Vista fragmento, Vista nome)
{
    QString r = fragmento.toString();
    TrocaTodos(r, nome, Vista());
    r.remove(u')');
    r.remove(u'(');
    return r;
}

// Every single-quoted literal written as CAST('...' AS DATE).
QString LiteraisComoData(const QString &x)
{
    if (!x.contains(u'\'')) return x;
    QString r;
    qsizetype i = 0;
    for (;;) {
        const qsizetype a = x.indexOf(u'\'', i);
        const qsizetype b = a < 0 ? -1 : x.indexOf(u'\'', a + 1);
        if (b < 0) break;
        r += Vista(x).mid(i, a - i);
        r += Concat({u"CAST(", Vista(x).mid(a, b - a + 1), u" AS DATE)"});
        i = b + 1;
    }
    r += Vista(x).mid(i);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Function rules

using TFormaMinutos = QString (*)(Vista a, Vista b);

QString MinutosFirebird(Vista a, Vista b)
{
    return Concat({u"ABS(TRUNC((", a, u"-", b, u") / 60))"});
}
QString MinutosOracle(Vista a, Vista b)
{
    return Concat({u"ABS(TRUNC((CAST(", a, u" AS DATE)-CAST(", b, u" AS DATE))*1440))"});
}
QString MinutosPostgreSQL(Vista a, Vista b)
{
    return Concat({u"ABS(TRUNC(EXTRACT(EPOCH FROM ", a, u" - ", b, u") / 60)) "});
}

// Rewrites the first UDF_MINUTESBETWEEN(a,b) call. A comma outside the call counts as none (a
// empty, b the whole argument): taking text beyond the call would copy it, and with it further
// calls, so that the loop over the calls would never end.
void RegraMinutos(TTexto &t, TFormaMinutos forma)
{
    constexpr Vista nome = u"UDF_MINUTESBETWEEN";
    const qsizetype p = t.PosCI(nome);
    if (p < 0) return;
    const Vista s = t.S();
    const qsizetype n = s.size();
    const qsizetype r0 = std::min(p + nome.size() + 1, n); // just after its "("
    const qsizetype c = r0 < n ? Fecha(s, r0) : n;
    const qsizetype virgula = s.indexOf(u',', r0);
    Vista a, b;
    if (virgula >= 0 && virgula < c) {
        a = s.mid(r0, virgula - r0);
        b = s.mid(virgula + 1, c - virgula - 1);
    } else {
        b = s.mid(r0, c - r0);
    }
    const QString novo = forma(a, b);
    t.Troca(p, std::min(c + 1, n) - p, novo);
}

// Rewrites the first UDF_NVL(x) call as abre + x + fecha.
void RegraNVL(TTexto &t, Vista abre, Vista fecha)
{
    constexpr Vista nome = u"UDF_NVL";
    const qsizetype p = t.PosCI(nome);
    if (p < 0) return;
    const Vista s = t.S();
    const qsizetype n = s.size();
    const qsizetype r0 = p + nome.size(); // its "("
    const qsizetype c = r0 < n ? Fecha(s, r0) : n;
    const Vista x = c > r0 + 1 ? s.mid(r0 + 1, c - r0 - 1) : Vista();
    const QString novo = Concat({abre, x, fecha});
    t.Troca(p, std::min(c + 1, n) - p, novo);
}

// POSITION(a IN b) or POSITION(a, b): Oracle INSTR(b,a), PostgreSQL POSITION(a IN b). A call
// without its ")" is left as written (the server rejects it) and ends the rule.
void RegraPosition(TTexto &t, bool oracle)
{
    t.TrocaTudoCI(u"POSITION (", u"POSITION(");
    constexpr Vista chamada = u"POSITION(";
    for (;;) {
        const qsizetype p = t.PosCI(chamada);
        if (p < 0) break;
        const qsizetype f = t.Pos(u")", p);
        if (f < 0) break;
        const Vista dentro = Vista(t.S()).mid(p + chamada.size(), f - p - chamada.size());
        Vista a = dentro, b;
        const qsizetype virgula = dentro.indexOf(u',');
        if (virgula >= 0) {
            a = dentro.left(virgula);
            b = dentro.mid(virgula + 1);
        } else {
            const qsizetype in = Busca(Maiusculas(dentro), u" IN ");
            if (in >= 0) {
                a = dentro.left(in);
                b = dentro.mid(in + 4);
            }
        }
        const QString novo =
            oracle ? Concat({u"INSTR(", b, u",", a, u")"}) : Concat({u"#POSITION#(", a, u" IN ", b, u")"});
        t.Troca(p, f - p + 1, novo);
    }
    if (!oracle) t.TrocaTudoCI(u"#POSITION#", u"POSITION");
}

// SUBSTRING(x FROM i FOR n) as SUBSTR(x,i,n), for every occurrence from the first to the last.
void RegraSubstring(TTexto &t)
{
    qsizetype de = 0;
    for (;;) {
        const qsizetype p = t.PosCI(u"SUBSTRING", de);
        if (p < 0) break;
        t.Troca(p, 9, u"SUBSTR");
        de = p + 6;
        const qsizetype f = t.PosCI(u" FROM ", de);
        if (f < 0) continue;
        t.Troca(f, 6, u",");
        const qsizetype g = t.PosCI(u" FOR ", f + 1);
        if (g >= 0) t.Troca(g, 5, u",");
    }
}

// The first call of a time-part pseudo-function as (TO_CHAR((arg),'F')); only the first.
void RegraParteDeHora(TTexto &t, Vista nome, Vista formato)
{
    QVarLengthArray<char16_t, 32> chamada;
    chamada.append(nome.utf16(), nome.size());
    chamada.append(u'(');
    const qsizetype p = t.PosCI(Vista(chamada.data(), chamada.size()));
    if (p < 0) return;
    const Vista s = t.S();
    const qsizetype r0 = p + nome.size(); // its "("
    const qsizetype c = Fecha(s, r0);
    const QString novo = Concat({u"(TO_CHAR(", s.mid(r0, c - r0 + 1), u",'", formato, u"'))"});
    t.Troca(p, c + 1 - p, novo);
}

// Rewrites every call of `nome` (exact letters): the fragment from the name to the first ")"
// after it is replaced, everywhere, by regra(fragment). Without that ")" the rule ends.
template <typename Regra> void RegraFragmento(TTexto &t, Vista nome, Regra regra)
{
    for (;;) {
        const qsizetype p = t.Pos(nome);
        if (p < 0) break;
        const qsizetype f = t.Pos(u")", p + nome.size());
        if (f < 0) break;
        const QString fragmento = t.S().mid(p, f - p + 1);
        t.TrocaTudo(fragmento, regra(fragmento));
    }
}

// ---------------------------------------------------------------------------------------------
// Date literals

bool Numero(Vista s, int &v)
{
    if (s.isEmpty()) return false;
    v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    return true;
}

int DiasNoMes(int ano, int mes)
{
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissexto = ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0);
    return mes == 2 && bissexto ? 29 : dias[mes - 1];
}

// A month-first date (MM/DD/YYYY) or date-time (MM/DD/YYYY HH:MM:SS) in the server's form.
bool DataDoServidor(Vista d, bool oracle, QString &novo)
{
    const qsizetype n = d.size();
    if ((n != 10 && n != 19) || d.count(u'/') != 2) return false;
    const bool comHora = n == 19;
    if (comHora && !d.contains(u':')) return false;
    int mes, dia, ano;
    if (!Numero(d.mid(0, 2), mes) || !Numero(d.mid(3, 2), dia) || !Numero(d.mid(6, 4), ano)) return false;
    if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > DiasNoMes(ano, mes)) return false;
    int h = 0, mi = 0, se = 0;
    if (comHora) {
        if (!Numero(d.mid(11, 2), h) || !Numero(d.mid(14, 2), mi) || !Numero(d.mid(17, 2), se)) return false;
        const bool meiaNoite = h == 24 && mi == 0 && se == 0;
        if (!meiaNoite && (h > 23 || mi > 59 || se > 59)) return false;
    }
    if (oracle)
        // The first "/" stays a marker while the scan runs, so a rewritten date is no date.
        novo = QStringLiteral("%1@/@%2/%3")
                   .arg(dia, 2, 10, QLatin1Char('0'))
                   .arg(mes, 2, 10, QLatin1Char('0'))
                   .arg(ano);
    else
        novo = QStringLiteral("%1-%2-%3").arg(ano).arg(mes).arg(dia);
    if (comHora) novo += QStringLiteral(" %1:%2:%3").arg(h).arg(mi).arg(se);
    return true;
}

void ConverteDatas(TTexto &t, bool oracle)
{
    if (!t.Contem(u"'")) return;
    QString s = t.S();
    bool mudou = false;
    qsizetype i = 0;
    for (;;) {
        const qsizetype a = s.indexOf(u'\'', i);
        const qsizetype b = a < 0 ? -1 : s.indexOf(u'\'', a + 1);
        if (b < 0) break;
        Vista literal = Vista(s).mid(a + 1, b - a - 1);
        qsizetype ini = 0;
        while (ini < literal.size() && literal[ini].unicode() <= 0x20)
            ++ini;
        QString novo;
        if (!DataDoServidor(literal.mid(ini), oracle, novo)) {
            i = b + 1;
            continue;
        }
        // Replaced everywhere; the scan goes on after this literal's closing quote.
        const QString antigo = literal.mid(ini).toString();
        qsizetype antes = 0;
        TrocaTodos(s, antigo, novo, b, &antes);
        mudou = true;
        i = b + antes * (novo.size() - antigo.size()) + 1;
    }
    if (oracle && s.contains(u'\'')) mudou |= TrocaTodos(s, u"@/@", u"/") > 0;
    if (mudou) t.Define(std::move(s));
}

// ---------------------------------------------------------------------------------------------
// Oracle rewrites

// Comparisons with an empty string as NULL tests (Oracle stores '' as NULL). In UPDATE and
// DELETE statements only the conditions from WHERE on change.
void TrocaVazioPorNulo(TTexto &t)
{
    t.TrocaTudoCI(u"<> ''", u" IS NOT NULL ");
    t.TrocaTudoCI(u"<>''", u" IS NOT NULL ");
    if (!t.Contem(u"''")) return;
    const QString &u = t.U();
    const bool alteracao = (Tem(u, u"UPDATE") && Tem(u, u"SET")) || (Tem(u, u"DELETE") && Tem(u, u"FROM"));
    const qsizetype where = alteracao ? Busca(u, u"WHERE") : -1;
    QString cabeca, resto;
    if (where >= 0) {
        cabeca = t.S().left(where);
        resto = t.S().mid(where);
        if (resto.endsWith(u"\r\n")) resto.chop(2);
    } else {
        resto = t.S();
    }
    bool mudou = false;
    for (;;) {
        qsizetype p = Busca(resto, u"= ''");
        qsizetype n = 4;
        if (p < 0) {
            p = Busca(resto, u"=''");
            n = 3;
        }
        if (p < 0) break;
        mudou = true;
        if (p > 0 && (resto[p - 1] == u'>' || resto[p - 1] == u'<'))
            resto.replace(p - 1, n + 1, QStringLiteral(" IS NOT NULL "));
        else
            resto.replace(p, n, QStringLiteral(" IS NULL "));
    }
    if (mudou) t.Define(cabeca + resto);
}

bool EspacoOuQuebra(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

// AS removed where it follows a closing parenthesis (COUNT(*) AS TOTAL, (SELECT ...) AS X),
// kept in CAST(... AS type) for the types the dialect writes there and after a name.
void RemoveAS(TTexto &t)
{
    QString s = t.S();
    QString u = t.U();
    bool mudou = false;
    qsizetype de = 0;
    for (;;) {
        const qsizetype p = Busca(u, u"AS", de);
        if (p < 0) break;
        const qsizetype n = s.size();
        if (p == 0 || p >= n - 2) break;
        qsizetype k = p - 1;
        while (k >= 0 && EspacoOuQuebra(s[k]))
            --k;
        const bool aposParenteses = k >= 0 && s[k] == u')';
        const QChar depois = s[p + 2];
        const bool separado = EspacoOuQuebra(depois) || depois == u'(';
        bool tipo = false;
        if (aposParenteses && separado) {
            qsizetype j = p + 2;
            while (j < n && s[j].unicode() <= 0x20)
                ++j;
            const Vista palavra = Vista(u).mid(j, 7);
            for (Vista w : kTiposCast7)
                tipo |= palavra == w;
            for (Vista w : kTiposCast4)
                tipo |= palavra.left(4) == w;
        }
        if (aposParenteses && separado && !tipo) {
            s.remove(p, 2);
            u.remove(p, 2);
            mudou = true;
            de = p;
        } else {
            de = p + 1;
        }
    }
    if (mudou) t.Define(std::move(s), std::move(u));
}

// In a DISTINCT or GROUP BY statement, alias.* becomes the alias's columns other than large
// objects, read from the catalogue. An alias with no entry in the FROM / JOIN list, or a word
// holding ")", keeps its ".*" as written: the server runs it or rejects it with its own message.
// So does a table of which the catalogue lists no column.
void ExpandeAsterisco(TTexto &t, const TKVCatalogo &catalogo)
{
    {
        const QString &u = t.U();
        if (!Tem(u, u"DISTINCT") && !Tem(u, u"GROUP BY")) return;
    }
    if (t.Contem(u".*")) {
        // Alias table: keyword, table, alias, blank (FROM NOTA N ..., LEFT JOIN ENTIDADE E ON ...).
        QString copia = t.S();
        copia.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
        copia = Maiusculas(Apara(copia));
        QList<std::pair<QString, QString>> aliases; // alias, table
        qsizetype de = 0;
        for (;;) {
            const qsizetype f = Busca(copia, u" FROM ", de);
            const qsizetype j = Busca(copia, u" JOIN ", de);
            const qsizetype k = f < 0 ? j : (j < 0 ? f : std::min(f, j));
            if (k < 0) break;
            const qsizetype iniTabela = k + 6;
            qsizetype fimTabela = copia.indexOf(u' ', iniTabela);
            if (fimTabela < 0) break;
            const qsizetype iniAlias = fimTabela + 1;
            qsizetype fimAlias = copia.indexOf(u' ', iniAlias);
            if (fimAlias < 0) fimAlias = copia.size();
            const QString tabela = copia.mid(iniTabela, fimTabela - iniTabela);
            const QString alias = copia.mid(iniAlias, fimAlias - iniAlias);
            if (!tabela.isEmpty() && !alias.isEmpty()) aliases.append({alias, tabela});
            de = fimAlias;
        }

        QString s = t.S();
        bool mudou = false;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype k = Busca(s, u".*", pos);
            if (k < 0) break;
            pos = k + 2;
            qsizetype b = k;
            while (b > 0 && s[b - 1] != u' ' && s[b - 1] != u',')
                --b;
            const QString w = Maiusculas(Vista(s).mid(b, k - b));
            if (w.isEmpty() || w.contains(u')')) continue;
            const auto it =
                std::find_if(aliases.cbegin(), aliases.cend(), [&w](const auto &e) { return e.first == w; });
            if (it == aliases.cend()) continue;
            if (!catalogo)
                throw Exception(QStringLiteral("Catálogo de colunas indisponível para expandir ") + w +
                                QStringLiteral(".*"));
            const QStringList colunas = catalogo(it->second);
            if (colunas.isEmpty()) continue;
            QString lista;
            for (qsizetype i = 0; i < colunas.size(); ++i) {
                if (i > 0) lista += w;
                lista += u'.';
                lista += Apara(colunas[i]);
                lista += i + 1 < colunas.size() ? Vista(u", ") : Vista(u" ");
            }
            s.replace(k, 2, lista);
            pos = k + lista.size();
            mudou = true;
        }
        if (mudou) t.Define(std::move(s));
    }
    t.TrocaTudo(u"@@@@@@@@", u"DISTINCT");
}

// ---------------------------------------------------------------------------------------------
// Bracket macros

// Text-to-Boolean as the platform reads it: a number (true unless zero) or True / False in any
// letter case; anything else is a conversion error.
bool TextoParaBooleano(const QString &texto)
{
    // Numbers as the workstation writes them ("," as decimal separator).
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?$"));
    const QString v = Apara(texto).toString();
    if (numero.match(v).hasMatch()) return QString(v).replace(u',', u'.').toDouble() != 0;
    if (texto.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (texto.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    throw Exception(QStringLiteral("'%1' is not a valid boolean value").arg(texto));
}

QString Aspas(Vista texto)
{
    return Concat({u"'", texto, u"'"});
}

QString ExpandeLIST(Vista c, const QString &driver)
{
    const qsizetype virgula = c.indexOf(u',');
    const Vista expressao = virgula >= 0 ? c.left(virgula) : c;
    const qsizetype a1 = virgula >= 0 ? c.indexOf(u'\'', virgula) : -1;
    const qsizetype a2 = a1 >= 0 ? c.indexOf(u'\'', a1 + 1) : -1;
    const Vista sep = a2 >= 0 ? c.mid(a1 + 1, a2 - a1 - 1) : Vista();
    const qsizetype v2 = a2 >= 0 ? c.indexOf(u',', a2 + 1) : -1;
    const Vista ordem = v2 >= 0 ? c.mid(v2 + 1) : Vista();
    if (driver == u"FB") return Concat({u"LIST(", expressao, u", ", Aspas(sep), u")"});
    if (driver == u"PG") return Concat({u"STRING_AGG(", expressao, u", ", Aspas(sep), u")"});
    if (driver != u"Ora") return {};
    QString expr = expressao.toString();
    expr.replace(QStringLiteral("DISTINCT"), QString(), Qt::CaseInsensitive);
    return Concat({u"REGEXP_REPLACE( REGEXP_REPLACE( XMLAGG(XMLELEMENT(E,", expr, u",", Aspas(sep),
                   u").EXTRACT(", u"'//text()'", u") ORDER BY ", ordem, u").GETCLOBVAL() ,",
                   Aspas(Concat({u"([^", sep, u"]+)(", sep, u"\\1)*(", sep, u"|$)"})), u", ", u"'\\1\\3'",
                   u") ,", Aspas(Concat({u"(", sep, sep, u")"})), u",", u"''", u") "});
}

QString ExpandeHORA(Vista c, const QString &driver)
{
    const qsizetype virgula = c.indexOf(u',');
    const Vista valor = virgula >= 0 ? c.left(virgula) : c;
    const QString flag = virgula >= 0 ? c.mid(virgula + 1).toString() : QString();
    if (!TextoParaBooleano(flag) && driver == u"FB")
        return Apara(valor.mid(std::min<qsizetype>(10, valor.size()))).toString();
    return valor.toString();
}

QString ExpandeWEEK_NUMBER(Vista c, const QString &driver)
{
    const Vista valor = Apara(c);
    if (driver == u"FB") return Concat({u"EXTRACT(WEEK FROM ", valor, u")"});
    return Concat({u"TO_CHAR(", valor, u",'IW')"});
}

QString ExpandeFIRST(Vista conteudo, const QString &driver)
{
    QString c = conteudo.toString();
    c.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    qsizetype marca = Busca(c, u"'E'");
    const bool modoE = marca >= 0;
    if (!modoE) marca = Busca(c, u"'I'");
    const qsizetype p1 = c.indexOf(u'(');
    const qsizetype p2 = c.lastIndexOf(u')');
    const QString comando =
        p1 >= 0 && p2 > p1 ? Apara(Vista(c).mid(p1 + 1, p2 - p1 - 1)).toString() : QString();
    const qsizetype v = c.indexOf(u',', std::max<qsizetype>(marca, 0));
    const Vista quantos = v >= 0 ? Apara(Vista(c).mid(v + 1)) : Vista();
    const qsizetype va = p2 >= 0 ? c.indexOf(u',', p2 + 1) : -1;
    const Vista alias = va >= 0 ? Apara(Vista(c).mid(p2 + 1, va - p2 - 1)) : Vista();

    if (driver == u"FB")
        return Concat(
            {u"SELECT FIRST ", quantos, u" ", Vista(comando).mid(std::min<qsizetype>(6, comando.size()))});
    const bool oracle = driver == u"Ora";
    const bool pg = driver == u"PG";
    if (!oracle && !pg) return comando;
    if (modoE) {
        if (oracle) return Concat({u"SELECT * FROM (", comando, u") WHERE ROWNUM <= ", quantos});
        return Concat({u"SELECT * FROM (", comando, u" LIMIT ", quantos, u") ", alias});
    }
    const QString u = Maiusculas(comando);
    const Vista cmd = comando;
    const qsizetype where = Busca(u, u"WHERE");
    qsizetype clausula = Busca(u, u"GROUP BY");
    if (clausula < 0) clausula = Busca(u, u"ORDER BY");
    if (oracle) {
        const QString cond = Concat({u"ROWNUM <= ", quantos});
        if (where >= 0) return Concat({cmd.left(where + 5), u" ", cond, u" AND ", cmd.mid(where + 5)});
        if (clausula >= 0) return Concat({cmd.left(clausula), u" WHERE  ", cond, u" ", cmd.mid(clausula)});
        return Concat({cmd, u" WHERE ", cond});
    }
    const QString limite = Concat({u"LIMIT ", quantos});
    if (where >= 0) return Concat({cmd.left(where), u" WHERE ", cmd.mid(where + 5), u" ", limite});
    if (clausula >= 0) return Concat({cmd.left(clausula), u" ", cmd.mid(clausula), u" ", limite});
    return Concat({cmd, u" ", limite});
}

QString TrechoDaMacro(Vista s, qsizetype ini)
{
    qsizetype f = ini;
    while (f < s.size() && s[f] != u'\r' && s[f] != u'\n' && f - ini < 120)
        ++f;
    return s.mid(ini, f - ini).toString();
}

// Every occurrence of the macro (keyword to the first "]" after it) replaced by its expansion;
// identical occurrences go in one pass. A macro without its "]", or one whose expansion brings its
// keyword back (a macro written inside another of the same kind), is refused before it runs.
using TExpansao = QString (*)(Vista conteudo, const QString &driver);

void ExpandeMacro(TTexto &t, Vista chave, TExpansao expande, const QString &driver)
{
    for (;;) {
        const qsizetype k = t.Pos(chave);
        if (k < 0) break;
        const qsizetype f = t.Pos(u"]", k + chave.size());
        if (f < 0)
            throw Exception(Concat({u"Macro ", chave, u" sem o \"]\" que a fecha.\r\n\r\n",
                                    TrechoDaMacro(t.S(), k), u"\r\n\r\nImpossível continuar."}));
        const QString ocorrencia = t.S().mid(k, f - k + 1);
        const QString novo =
            expande(Vista(ocorrencia).mid(chave.size(), ocorrencia.size() - chave.size() - 1), driver);
        if (novo.contains(chave))
            throw Exception(Concat({u"Macro ", chave, u" dentro de outra não é suportada.\r\n\r\n",
                                    ocorrencia, u"\r\n\r\nImpossível continuar."}));
        t.TrocaTudo(ocorrencia, novo);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

TKVTradutor::TKVTradutor(QString driver, TKVCatalogo catalogo)
    : FDriver(std::move(driver)), FCatalogo(std::move(catalogo))
{
}

int TKVTradutor::FechaParenteses(QStringView t)
{
    if (t.isEmpty()) return 1;
    return int(Fecha(t, 0)) + 1;
}

QString TKVTradutor::ComoLinhas(const QString &texto)
{
    if (texto.isEmpty()) return {};
    QString r;
    r.reserve(texto.size() + 2);
    const char16_t *d = reinterpret_cast<const char16_t *>(texto.utf16());
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == u'\r') {
            r += u"\r\n";
            if (i + 1 < n && d[i + 1] == u'\n') ++i;
        } else if (d[i] == u'\n') {
            r += u"\r\n";
        } else {
            r += QChar(d[i]);
        }
    }
    if (!r.endsWith(u"\r\n")) r += u"\r\n";
    return r;
}

void TKVTradutor::Traduz(QString &sql) const
{
    TTexto t(sql);
    t.Guarda(true);
    const QString &d = FDriver;
    // Most statements hold nothing the passes rewrite for their server: one scan settles them.
    // Firebird takes the dialect nearly as written; PostgreSQL also gets POSITION, SUBSTRING,
    // ASCII_CHAR and the month-first date literals rewritten.
    if (d == u"FB" && !Reescreve(sql, kGatilhosFirebird)) return;
    if (d == u"PG" && !Reescreve(sql, kGatilhosPostgreSQL)) return;
    // Every pass stores its result back as the line list holds it, as the query does.
    const auto passo = [&t](auto &&f) {
        f();
        t.Guarda();
    };
    try {
        passo([&] { t.TrocaTudoCI(u"DESCENDING", u"DESC"); });
        if (t.ContemCI(u"UDF_"))
            for (const TTroca &r : kRenomesUDF)
                passo([&] { t.TrocaTudoCI(r.de, r.para); });

        if (Tem(d, u"FB")) {
            while (t.ContemCI(u"UDF_MINUTESBETWEEN"))
                passo([&] { RegraMinutos(t, MinutosFirebird); });
            if (t.ContemCI(u"UDF_HOUR")) passo([&] { t.TrocaTudoCI(u"UDF_HOUR(", u"EXTRACT(HOUR FROM "); });
            if (t.ContemCI(u"UDF_MINUTE"))
                passo([&] { t.TrocaTudoCI(u"UDF_MINUTE(", u"EXTRACT(MINUTE FROM "); });
        }

        if (Tem(d, u"Ora")) {
            passo([&] { TrocaVazioPorNulo(t); });
            for (const TTroca &r : kRenomesOracle)
                passo([&] { t.TrocaTudoCI(r.de, r.para); });
            if (t.ContemCI(u"UDF_")) {
                passo([&] { RegraNVL(t, u"NVL(", u",0)"); });
                passo([&] { t.TrocaTudoCI(u"udf_copy", u"substr"); });
            }
            if (t.ContemCI(u"SELECT")) {
                passo([&] { RemoveAS(t); });
                passo([&] { ExpandeAsterisco(t, FCatalogo); });
            }
            passo([&] { RegraPosition(t, true); });
            while (t.ContemCI(u"UDF_MINUTESBETWEEN"))
                passo([&] { RegraMinutos(t, MinutosOracle); });
        }

        if (Tem(d, u"PG")) {
            if (t.ContemCI(u"UDF_")) {
                passo([&] { RegraNVL(t, u"COALESCE(", u",0)"); });
                passo([&] { t.TrocaTudoCI(u"udf_copy", u"SUBSTR"); });
            }
            passo([&] { RegraPosition(t, false); });
            while (t.ContemCI(u"UDF_MINUTESBETWEEN"))
                passo([&] { RegraMinutos(t, MinutosPostgreSQL); });
        }

        if (d != u"FB") {
            passo([&] { t.TrocaTudoCI(u"ASCII_CHAR", u"CHR"); });
            passo([&] { RegraSubstring(t); });
            for (const TTroca &r : kPartesDeHora)
                passo([&] { RegraParteDeHora(t, r.de, r.para); });
        }

        passo([&] { ExpandeMacro(t, u"LIST[", ExpandeLIST, d); });
        passo([&] { ExpandeMacro(t, u"HORA[", ExpandeHORA, d); });
        passo([&] { ExpandeMacro(t, u"WEEK_NUMBER[", ExpandeWEEK_NUMBER, d); });
        passo([&] { ExpandeMacro(t, u"FIRST[", ExpandeFIRST, d); });

        // Final conversions.
        if (d == u"Ora" || d == u"PG") passo([&] { ConverteDatas(t, d == u"Ora"); });
        if (t.ContemCI(u"UDF_")) {
            for (const TTroca &r : kRenomesDiasEntreDatas)
                passo([&] { t.TrocaTudoCI(r.de, r.para); });
            passo([&] {
                RegraFragmento(t, u"DIFERENCAENTREDATAS", [](const QString &f) {
                    QString r = SemNomeNemParenteses(f, u"DIFERENCAENTREDATAS");
                    r.replace(u',', u'-');
                    return Concat({u"ABS(CAST(", LiteraisComoData(r), u" AS INTEGER))"});
                });
            });
            passo([&] {
                RegraFragmento(t, u"UDF_WEEKDAY", [&d](const QString &f) {
                    const QString x = LiteraisComoData(SemNomeNemParenteses(f, u"UDF_WEEKDAY"));
                    if (d == u"FB") return Concat({u"EXTRACT(WEEKDAY FROM ", x, u")"});
                    return Concat({u"CAST(TO_CHAR(", x, u", 'D') AS INTEGER)-1"});
                });
            });
        }
        passo([&] { t.TrocaTudoCI(u"dbms_lob.substr", u"KV_BLOB"); });
        passo([&] {
            RegraFragmento(t, u"KV_BLOB", [&d](const QString &f) {
                const QString x = SemNomeNemParenteses(f, u"KV_BLOB");
                return d == u"Ora" ? Concat({u"dbms_lob.substr(", x, u") "}) : x;
            });
        });

        const qsizetype p = t.PosCI(u"UDF_");
        if (p >= 0) {
            qsizetype f = t.Pos(u"(", p);
            Vista nome = f >= 0 ? Vista(t.S()).mid(p, f - p) : Apara(Vista(t.S()).mid(p));
            throw Exception(
                Concat({u"Função não reconhecida.\r\n\r\n", nome, u"\r\n\r\nImpossível continuar."}));
        }
    } catch (...) {
        t.Guarda();
        throw;
    }
}
