/*
 * Converts and reads field values and runs a cursor over column storage (TKVDados) that several
 * TDataSet objects can share. Each dataset sees the rows through a view: the storage's natural
 * order when it has no filter or order, or its own vector of row numbers, filtered and sorted,
 * rebuilt by Sincroniza whenever the storage's version differs from the version the view was built
 * from. Rows can arrive in blocks through LeMaisLinhas, and the methods that need every row call
 * LeTudo first. Edits go to a buffer; Post writes it into the columns, moves this cursor's view
 * step by step with signals around each step, and then notifies the other cursors on the same
 * storage.
 */
#include "kvdataset.h"

#include "kvdados.h"
#include "kverros.h"
#include "kvfiltro.h"
#include "kvtexto.h"

#include <QDate>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// Integer and real kinds only; boolean, date, text, memo and blob types give false.
bool KVTipoNumerico(TFieldType tipo)
{
    switch (tipo) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// Gives the enumerator's own name; a value outside the listed cases falls out of the switch and is
// reported as "ftUnknown".
QString NomeTipoCampo(TFieldType tipo)
{
    switch (tipo) {
    case TFieldType::ftUnknown:
        return QStringLiteral("ftUnknown");
    case TFieldType::ftString:
        return QStringLiteral("ftString");
    case TFieldType::ftWideString:
        return QStringLiteral("ftWideString");
    case TFieldType::ftSmallint:
        return QStringLiteral("ftSmallint");
    case TFieldType::ftInteger:
        return QStringLiteral("ftInteger");
    case TFieldType::ftLargeint:
        return QStringLiteral("ftLargeint");
    case TFieldType::ftBoolean:
        return QStringLiteral("ftBoolean");
    case TFieldType::ftFloat:
        return QStringLiteral("ftFloat");
    case TFieldType::ftCurrency:
        return QStringLiteral("ftCurrency");
    case TFieldType::ftBCD:
        return QStringLiteral("ftBCD");
    case TFieldType::ftFMTBcd:
        return QStringLiteral("ftFMTBcd");
    case TFieldType::ftDate:
        return QStringLiteral("ftDate");
    case TFieldType::ftTime:
        return QStringLiteral("ftTime");
    case TFieldType::ftDateTime:
        return QStringLiteral("ftDateTime");
    case TFieldType::ftTimeStamp:
        return QStringLiteral("ftTimeStamp");
    case TFieldType::ftMemo:
        return QStringLiteral("ftMemo");
    case TFieldType::ftWideMemo:
        return QStringLiteral("ftWideMemo");
    case TFieldType::ftFmtMemo:
        return QStringLiteral("ftFmtMemo");
    case TFieldType::ftOraClob:
        return QStringLiteral("ftOraClob");
    case TFieldType::ftBlob:
        return QStringLiteral("ftBlob");
    }
    return QStringLiteral("ftUnknown");
}

namespace
{

// Passed to InsereNaVista as the natural index of a row that is already in the natural order; the
// largest size_t is never a real index there.
constexpr size_t kSemNatural = size_t(-1);

// These groups pick the branch in Converte; ftDate is in none of them and has a branch of its own.
bool EhTexto(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftWideString;
}
bool EhMemo(TFieldType t)
{
    return t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftFmtMemo ||
           t == TFieldType::ftOraClob;
}
bool EhInteiro(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint;
}
bool EhReal(TFieldType t)
{
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD ||
           t == TFieldType::ftFMTBcd;
}
bool EhDataHora(TFieldType t)
{
    return t == TFieldType::ftTime || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}

QString TextoDe(const QVariant &v)
{
    // Byte arrays are decoded as UTF-8 text rather than passed through QVariant::toString.
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QDateTime LeDataHora(const QString &s)
{
    // Formats are tried in this order and the first valid result wins, so day-first text is read
    // before ISO text; text with only a date gets midnight, and text matching none gives an
    // invalid QDateTime, which callers turn into an error.
    static const char *formatos[] = {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm",    "dd/MM/yyyy",
                                     "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"};
    for (const char *f : formatos) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet *dataSet, QString fieldName, TFieldType dataType, int size)
    : FDataSet(dataSet), FFieldName(std::move(fieldName)), FDataType(dataType), FSize(size)
{
}

TField::~TField() = default;

QVariant TField::Value() const
{
    // Reads through the dataset, so during edit or insert the buffer value is seen, not the stored
    // one.
    return FDataSet->LeValor(FIndex);
}

void TField::SetValue(const QVariant &valor)
{
    // Read-only is checked before conversion; a conversion error from Converte then propagates
    // before GravaValor touches the buffer, and GravaValor itself throws outside edit or insert.
    if (FReadOnly) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
    FDataSet->GravaValor(FIndex, Converte(valor));
}

bool TField::IsNull() const
{
    // Goes through Value, so in edit mode this reports the buffer, not the stored row.
    return Value().isNull();
}

void TField::Clear()
{
    if (FReadOnly) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
    // Writes an empty QVariant directly, skipping Converte, so no type check applies to a clear.
    FDataSet->GravaValor(FIndex, QVariant());
}

QVariant TField::Converte(const QVariant &valor) const
{
    // Null or invalid input always becomes a null value, whatever the field type.
    if (valor.isNull() || !valor.isValid()) return {};
    // Only the boolean branch throws this generic message; the other branches build their own.
    const auto recusa = [&] {
        return EDatabaseError(
            QStringLiteral("'%1' is not a valid value for field '%2'").arg(TextoDe(valor), FFieldName));
    };
    const TFieldType t = FDataType;
    if (EhTexto(t)) {
        QString s = TextoDe(valor);
        // A positive size cuts the text: with FSize 3, "abcde" is stored as "abc"; a size of zero
        // or less sets no limit.
        if (FSize > 0 && s.size() > FSize) s.truncate(FSize);
        return s;
    }
    // Memo kinds keep the whole text, with no size limit.
    if (EhMemo(t)) return TextoDe(valor);
    if (EhInteiro(t)) {
        bool ok = false;
        qint64 n = 0;
        // Floating input is rounded to nearest (2.5 becomes 3, -2.5 becomes -3); the 9.2e18 bound
        // keeps the value inside qint64, and NaN or infinity counts as invalid.
        if (valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::Float) {
            const double d = valor.toDouble();
            ok = std::isfinite(d) && std::abs(d) < 9.2e18;
            if (ok) n = qRound64(d);
        } else {
            // Every other type goes through its text, so "12.0" or "1e3" fails here and throws,
            // while " 12 " is accepted after trimming.
            n = TextoDe(valor).trimmed().toLongLong(&ok);
        }
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                     .arg(TextoDe(valor), FFieldName));
        // Range by width: a ftSmallint given 40000 throws with "The allowed range is -32768 to
        // 32767"; ftLargeint accepts the whole qint64 range.
        const qint64 minimo = t == TFieldType::ftSmallint  ? -32768
                              : t == TFieldType::ftInteger ? qint64(std::numeric_limits<int>::min())
                                                           : std::numeric_limits<qint64>::min();
        const qint64 maximo = t == TFieldType::ftSmallint  ? 32767
                              : t == TFieldType::ftInteger ? qint64(std::numeric_limits<int>::max())
                                                           : std::numeric_limits<qint64>::max();
        if (n < minimo || n > maximo)
            throw EDatabaseError(
                QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is "
                               "%3 to %4")
                    .arg(n)
                    .arg(FFieldName)
                    .arg(minimo)
                    .arg(maximo));
        // Only ftLargeint keeps a 64-bit value; smaller kinds are returned as int, safe after the
        // range check.
        if (t == TFieldType::ftLargeint) return QVariant(n);
        return QVariant(int(n));
    }
    if (EhReal(t)) {
        bool ok = false;
        double d = 0;
        // Numeric variants convert directly; anything else, texts included, is parsed by
        // kvtexto::StrToFloat.
        switch (valor.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            d = valor.toDouble(&ok);
            break;
        default:
            d = kvtexto::StrToFloat(TextoDe(valor), &ok);
        }
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                                     .arg(TextoDe(valor), FFieldName));
        // Currency and BCD kinds are returned as a plain double as well.
        return d;
    }
    if (t == TFieldType::ftDate) {
        QDate d;
        // A date-time loses its time; text goes through LeDataHora and keeps only the date part.
        if (valor.typeId() == QMetaType::QDate)
            d = valor.toDate();
        else if (valor.typeId() == QMetaType::QDateTime)
            d = valor.toDateTime().date();
        else
            d = LeDataHora(TextoDe(valor).trimmed()).date();
        if (!d.isValid())
            throw EDatabaseError(
                QStringLiteral("'%1' is not a valid date for field '%2'").arg(TextoDe(valor), FFieldName));
        return d;
    }
    if (EhDataHora(t)) {
        QDateTime dt;
        // A plain date becomes midnight of that day and a plain time is placed on the fixed base
        // date used here, the same one AsDateTime uses.
        if (valor.typeId() == QMetaType::QDateTime)
            dt = valor.toDateTime();
        else if (valor.typeId() == QMetaType::QDate)
            dt = valor.toDate().startOfDay();
        else if (valor.typeId() == QMetaType::QTime)
            dt = QDateTime(QDate(1899, 12, 30), valor.toTime());
        else
            dt = LeDataHora(TextoDe(valor).trimmed());
        // A time field's text is the time alone, as AsString writes it.
        if (!dt.isValid() && t == TFieldType::ftTime) {
            const QString s = TextoDe(valor).trimmed();
            // With seconds first, then without: "9:05" fails the first pattern and is read by the
            // second.
            QTime hora = QTime::fromString(s, QStringLiteral("H:mm:ss"));
            if (!hora.isValid()) hora = QTime::fromString(s, QStringLiteral("H:mm"));
            if (hora.isValid()) dt = QDateTime(QDate(1899, 12, 30), hora);
        }
        if (!dt.isValid())
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time for field '%2'")
                                     .arg(TextoDe(valor), FFieldName));
        return dt;
    }
    // A bool variant is kept as it is; texts are upper-cased, so "true", "s" and "n" are accepted,
    // while anything else such as "yes" throws.
    if (t == TFieldType::ftBoolean) {
        if (valor.typeId() == QMetaType::Bool) return valor;
        const QString s = TextoDe(valor).trimmed().toUpper();
        if (s == QLatin1String("TRUE") || s == QLatin1String("1") || s == QLatin1String("S")) return true;
        if (s == QLatin1String("FALSE") || s == QLatin1String("0") || s == QLatin1String("N")) return false;
        throw recusa();
    }
    // Byte arrays are stored unchanged; any other value is stored as the UTF-8 bytes of its text.
    if (t == TFieldType::ftBlob)
        return valor.typeId() == QMetaType::QByteArray ? valor : QVariant(TextoDe(valor).toUtf8());
    // Types no branch handles pass through unconverted.
    return valor;
}

QString TField::TextoDoValor(const QVariant &v)
{
    // Static, shared by AsString and TextoRegistro; null always gives an empty string.
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return kvtexto::FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time exactly at midnight prints as a date alone, so it looks like a ftDate value;
        // any other time adds hours, minutes and seconds.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        // These texts are read back by Converte's boolean branch, which upper-cases them before
        // comparing.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return TextoDe(v);
    }
}

QString TField::AsString() const
{
    return TextoDoValor(Value());
}

int TField::AsInteger() const
{
    // Narrows AsLargeInt's result to int, so it shares its null, rounding and text rules.
    return int(AsLargeInt());
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    // Null reads as 0, not as an error.
    if (v.isNull()) return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return v.toLongLong();
    case QMetaType::Double:
        // Only Double is rounded here; Float and other types fall through to the text parse below.
        return qRound64(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        break;
    }
    bool ok = false;
    // Anything else must be integer text after trimming, otherwise this throws.
    const qint64 n = TextoDe(v).trimmed().toLongLong(&ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(TextoDe(v)));
    return n;
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
                         ? kvtexto::StrToFloat(TextoDe(v), &ok)
                         : v.toDouble(&ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(TextoDe(v)));
    return d;
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    // Typed values are returned before the null check; an untyped null reaches the isNull test and
    // gives an invalid QDateTime, while unparsable text throws.
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        break;
    }
    if (v.isNull()) return {};
    const QDateTime dt = LeDataHora(TextoDe(v).trimmed());
    if (!dt.isValid())
        throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(TextoDe(v)));
    return dt;
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // Non-bool values are first converted to this field's own type by Converte, then turned to
    // bool by QVariant; Converte may throw for the field's type.
    return Converte(v).toBool();
}

void TField::SetAsString(const QString &v)
{
    // An empty text clears non-text fields, as the platform's fields do.
    if (v.isEmpty() && !EhTexto(FDataType) && !EhMemo(FDataType)) {
        Clear();
        return;
    }
    // Text and memo fields take an empty text as a value rather than a clear.
    SetValue(v);
}

// ---------------------------------------------------------------------------------------------
// TDataSet: fields and rows

TDataSet::TDataSet(QObject *owner) : QObject(owner)
{
    // Every dataset starts attached to its own empty storage, so FDados is never null after
    // construction.
    AnexaDados(std::make_shared<TKVDados>());
}

TDataSet::~TDataSet()
{
    // Unregisters from the shared storage, so AvisaOutrosCursores on another cursor never reaches
    // this object once destroyed.
    auto &c = FDados->Cursores();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void TDataSet::AnexaDados(std::shared_ptr<TKVDados> dados)
{
    // The registration moves from the old storage to the new one, so each storage's cursor list
    // holds exactly the datasets attached to it.
    if (FDados) {
        auto &c = FDados->Cursores();
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    FDados = std::move(dados);
    FDados->Cursores().push_back(this);
    // View and position are dropped; resetting FVersaoVista to 0 makes the next Sincroniza rebuild
    // whenever the storage's version differs from it.
    FVista.clear();
    FVistaPropria = false;
    FVersaoVista = 0;
    FCurrent = -1;
    FLinhaCorrente = -1;
}

TField *TDataSet::FindField(const QString &name) const
{
    // Names are mostly asked as the fields spell them: that plain comparison goes first.
    for (const auto &f : FFields)
        if (f->FieldName() == name) return f.get();
    // A second pass ignores case; in both passes the first field in column order wins, and the
    // result is null when nothing matches.
    for (const auto &f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    // The throwing form of FindField.
    if (!f) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

std::unique_ptr<TField> TDataSet::CriaCampoDe(const TFieldDef &def)
{
    // Single place where a field object is built from a definition; CriaCampo and CompartilhaDados
    // both go through it.
    return std::make_unique<TField>(this, def.Name, def.DataType, def.Size);
}

TField *TDataSet::CriaCampo(const TFieldDef &def)
{
    auto f = CriaCampoDe(def);
    // The column is added to the shared storage first, and the field keeps the column's index as
    // FIndex.
    f->FIndex = FDados->AdicionaColuna(def);
    f->SetPrecision(def.Precision);
    f->FRequired = def.Required;
    FFields.push_back(std::move(f));
    return FFields.back().get();
}

void TDataSet::LimpaCampos()
{
    // Fields, filter and order go, and the storage is replaced, so nothing of the previous open
    // survives.
    FFields.clear();
    FFiltro.reset();
    FOrdem.clear();
    DadosNovos();
}

void TDataSet::DadosNovos()
{
    // Rows already empty that no other cursor shares serve as new ones: an open and close
    // would otherwise make and free the storage several times over.
    const bool vazios = FDados.use_count() == 1 && FDados->ColunaCount() == 0 && FDados->Linhas() == 0;
    AnexaDados(vazios ? FDados : std::make_shared<TKVDados>());
}

void TDataSet::AdicionaRegistro(const TRecord &registro)
{
    // The row is added without moving any view; marking the storage changed makes every cursor's
    // Sincroniza rebuild on next use.
    FDados->AdicionaRegistro(registro);
    FDados->Alterou();
}

size_t TDataSet::BytesDosDados() const
{
    return FDados->BytesUsados();
}

void TDataSet::VerificaAtivo() const
{
    // The guard used by every operation that needs an open dataset.
    if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// ---------------------------------------------------------------------------------------------
// TDataSet: the view

const int32_t *TDataSet::Vista() const
{
    // Returns this dataset's own vector once it has been built, otherwise the storage's natural
    // order, which every cursor without a filter or order shares.
    return FVistaPropria ? FVista.data() : FDados->Ordem().data();
}

int TDataSet::TamanhoVista() const
{
    return int(FVistaPropria ? FVista.size() : FDados->Ordem().size());
}

bool TDataSet::VistaPropria() const
{
    // Whether an own view is needed now; FVistaPropria says whether one is built, and the two
    // differ until the next rebuild.
    return FFiltro != nullptr || !FOrdem.empty();
}

bool TDataSet::Passa(int32_t linha) const
{
    // Without a filter every row passes.
    return !FFiltro || FFiltro->Aceita(*FDados, linha);
}

void TDataSet::Sincroniza() const
{
    // The view is built lazily: only a version change rebuilds it, so many reads after one change
    // cost one rebuild.
    if (FVersaoVista != FDados->Versao()) ReconstroiVista();
}

void TDataSet::ReconstroiVista() const
{
    // Taken before the rebuild, because afterwards only the new size is known; it decides below
    // whether Eof and Bof are cleared.
    const bool estavaVazia = TamanhoVista() == 0 || FCurrent < 0;
    if (!VistaPropria()) {
        // The swap frees the vector's memory as well as emptying it, since the natural order now
        // serves as the view.
        std::vector<int32_t>().swap(FVista);
        FVistaPropria = false;
    } else {
        const auto &ordem = FDados->Ordem();
        FVista.clear();
        if (!FFiltro) {
            FVista.assign(ordem.begin(), ordem.end());
        } else {
            FVista.reserve(ordem.size());
            for (const int32_t r : ordem)
                if (FFiltro->Aceita(*FDados, r)) FVista.push_back(r);
        }
        // Filtered rows are sorted in place by the order keys; an empty FOrdem leaves them in
        // natural order.
        KVOrdena(*FDados, FOrdem, FVista.data(), FVista.size());
        FVistaPropria = true;
    }
    FVersaoVista = FDados->Versao();
    const int n = TamanhoVista();
    if (n == 0) {
        FCurrent = -1;
        FLinhaCorrente = -1;
        FEof = FBof = true;
        return;
    }
    const int32_t *v = Vista();
    if (FLinhaCorrente >= 0) {
        // The same record, wherever it went; when it is gone, its neighbour.
        if (FCurrent >= 0 && FCurrent < n && v[FCurrent] == FLinhaCorrente) return;
        const int32_t *p = std::find(v, v + n, FLinhaCorrente);
        if (p != v + n) {
            FCurrent = int(p - v);
            return;
        }
    }
    // The record is gone: the index is clamped, so with five rows and the cursor at index 4, after
    // that row's removal the cursor lands on index 3.
    FCurrent = std::clamp(FCurrent, 0, n - 1);
    FLinhaCorrente = v[FCurrent];
    if (estavaVazia) FEof = FBof = false;
}

void TDataSet::VaiPara(int indice)
{
    // No range check: callers pass -1 for no record or an index below TamanhoVista.
    FCurrent = indice;
    FLinhaCorrente = indice >= 0 ? Vista()[indice] : -1;
    if (PodeEmitir()) emit PosicaoAlterada();
}

std::vector<int32_t> TDataSet::LinhasVisiveis() const
{
    // Reads every pending block first, so the list covers the whole result.
    LeTudo();
    Sincroniza();
    const int32_t *v = Vista();
    return std::vector<int32_t>(v, v + TamanhoVista());
}

int TDataSet::RecordCount() const
{
    // Counts every row, reading all pending blocks; RegistrosCarregados below counts only rows
    // read so far.
    if (!Active()) return 0;
    LeTudo();
    Sincroniza();
    return TamanhoVista();
}

int TDataSet::RegistrosCarregados() const
{
    if (!Active()) return 0;
    Sincroniza();
    return TamanhoVista();
}

bool TDataSet::IsEmpty() const
{
    if (!Active()) return true;
    // Empty only when no row was read and none waits (a block that came empty ends the reading).
    while (RegistrosCarregados() == 0 && CarregamentoPendente())
        if (const_cast<TDataSet *>(this)->CarregaMaisRegistros() == 0) break;
    return RegistrosCarregados() == 0;
}

// ---------------------------------------------------------------------------------------------
// TDataSet: reading in blocks

int TDataSet::CarregaMaisRegistros(int n)
{
    // FLendoBloco stops a block read from starting while another is in progress, for example from
    // a handler the first one triggers.
    if (!Active() || FLendoBloco || !PodeCarregarMais()) return 0;
    Sincroniza();
    const int antes = TamanhoVista();
    int lidas = 0;
    // The views learn of the rows that came even when the reading fails half-way.
    const auto avisa = [&] {
        FDados->Alterou();
        // With an own view the new rows may fall anywhere in the filtered and sorted order, so the
        // view is rebuilt and a general notification goes out.
        if (VistaPropria()) {
            FVersaoVista = 0;
            Sincroniza();
            Notifica();
            return;
        }
        Sincroniza();
        const int depois = TamanhoVista();
        // In natural order the new rows are appended: with 100 rows before and 50 read,
        // RegistrosAnexados(100, 149) is emitted.
        if (depois > antes && PodeEmitir()) emit RegistrosAnexados(antes, depois - 1);
    };
    FLendoBloco = true;
    try {
        // Zero or a negative count means the dataset's block size, never less than one row.
        lidas = LeMaisLinhas(n > 0 ? n : std::max(1, BlocoPadrao()));
    } catch (...) {
        FLendoBloco = false;
        avisa();
        throw;
    }
    FLendoBloco = false;
    if (lidas > 0) avisa();
    return lidas;
}

void TDataSet::CarregaTodosRegistros()
{
    // Stops when nothing is pending or a read returns no rows.
    while (CarregamentoPendente())
        if (CarregaMaisRegistros(std::numeric_limits<int>::max()) == 0) break;
}

void TDataSet::LeTudo() const
{
    // Reading the rest changes what is read, not what the dataset holds: const for its callers,
    // as the lazily made view is.
    if (CarregamentoPendente() && !FLendoBloco) const_cast<TDataSet *>(this)->CarregaTodosRegistros();
}

void TDataSet::LeTudoNaAbertura()
{
    // During open the rows are read with no per-block signals; the storage is marked changed once,
    // on success or failure.
    FLendoBloco = true;
    try {
        while (PodeCarregarMais())
            if (LeMaisLinhas(std::numeric_limits<int>::max()) == 0) break;
    } catch (...) {
        FLendoBloco = false;
        FDados->Alterou();
        throw;
    }
    FLendoBloco = false;
    FDados->Alterou();
}

int TDataSet::RecNo() const
{
    // One-based; 0 while inserting, when closed, or when there is no current record.
    if (FState == TDataSetState::dsInsert || !Active()) return 0;
    Sincroniza();
    return FCurrent < 0 ? 0 : FCurrent + 1;
}

int TDataSet::IndiceAtual() const
{
    if (!Active()) return -1;
    Sincroniza();
    return FCurrent;
}

int TDataSet::PosicaoInsercao() const
{
    if (FState != TDataSetState::dsInsert) return -1;
    Sincroniza();
    // Clamped because the view may have shrunk since Insert or Append recorded the index.
    return std::clamp(FInsertAt, 0, TamanhoVista());
}

QVariant TDataSet::ValorRegistro(int recIndex, int fieldIndex) const
{
    // Out-of-range field or record indexes give a null value rather than an error.
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount()) return {};
    Sincroniza();
    if (recIndex < 0 || recIndex >= TamanhoVista()) return {};
    // The record being edited shows its buffer; a record being inserted is not yet in the view, so
    // it is never returned here.
    if (FState == TDataSetState::dsEdit && recIndex == FCurrent) return FBuffer[size_t(fieldIndex)];
    return FDados->Coluna(fieldIndex).Valor(Vista()[recIndex]);
}

QString TDataSet::TextoRegistro(int recIndex, int fieldIndex) const
{
    return TField::TextoDoValor(ValorRegistro(recIndex, fieldIndex));
}

QVariant TDataSet::LeValor(int fieldIndex) const
{
    // The buffer is read before the Active test, as editing only happens on an open dataset.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return FBuffer[size_t(fieldIndex)];
    if (!Active()) return {};
    Sincroniza();
    if (FCurrent < 0) return {};
    return FDados->Coluna(fieldIndex).Valor(Vista()[FCurrent]);
}

void TDataSet::GravaValor(int fieldIndex, const QVariant &valor)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    FBuffer[size_t(fieldIndex)] = valor;
    // The flag tells Post which columns to write back when editing an existing record.
    FBufferAlterado[size_t(fieldIndex)] = 1;
    if (PodeEmitir()) emit ValorAlterado(fieldIndex);
}

// ---------------------------------------------------------------------------------------------
// TDataSet: notifications

bool TDataSet::PodeEmitir()
{
    // While controls are disabled each signal is dropped but remembered, and one DadosAlterados on
    // EnableControls stands for all of them.
    if (FDisableCount > 0) {
        FNotificacaoPendente = true;
        return false;
    }
    return true;
}

void TDataSet::Notifica()
{
    // Counted even while signals are held back, so MarcaDosDados still changes.
    ++FMudancas;
    if (PodeEmitir()) emit DadosAlterados();
}

TDataSet::TMarcaDados TDataSet::MarcaDosDados() const
{
    // Storage, its version and this cursor's change count together: two equal marks mean nothing
    // visible changed in between.
    return {FDados.get(), FDados->Versao(), FMudancas};
}

void TDataSet::EnableControls()
{
    // Calls beyond the matching DisableControls do nothing, as the count never goes below zero.
    if (FDisableCount > 0 && --FDisableCount == 0 && FNotificacaoPendente) {
        FNotificacaoPendente = false;
        emit DadosAlterados();
    }
}

void TDataSet::AvisaOutrosCursores()
{
    // Copied first: a view told of the change may open or free cursors.
    std::vector<QPointer<TDataSet>> outros;
    // QPointer lets a cursor destroyed by an earlier notification be skipped instead of used.
    for (TDataSet *c : FDados->Cursores())
        if (c != this) outros.emplace_back(c);
    for (const auto &c : outros)
        if (c) c->Notifica();
}

void TDataSet::DoAfterScroll()
{
    // Handlers run only while the dataset is open, so a close inside a scroll handler silences the
    // rest.
    if (AfterScroll && Active()) AfterScroll(this);
}

// ---------------------------------------------------------------------------------------------
// TDataSet: open and close

std::optional<EDatabaseError> TDataSet::CompilaFiltroAoAbrir()
{
    // Nothing to compile when filtering is off or the text is blank.
    if (!FFiltered || FFilter.trimmed().isEmpty()) return std::nullopt;
    try {
        FFiltro = TKVFiltro::Compila(FFilter, *FDados);
    } catch (const EDatabaseError &e) {
        // A filter that fails to compile is switched off; FiltroRecusadoNaAbertura decides whether
        // that is an error, and an error it throws is returned so the open can finish before it is
        // raised.
        FFiltered = false;
        try {
            FiltroRecusadoNaAbertura(e);
        } catch (const EDatabaseError &x) {
            return x;
        }
    }
    return std::nullopt;
}

void TDataSet::Open()
{
    // Opening an open dataset does nothing.
    if (Active()) return;
    LimpaCampos();
    OpenCursor();
    // The state becomes browse before the filter is compiled and the view prepared, as both run
    // against the fields and rows OpenCursor made.
    FState = TDataSetState::dsBrowse;
    // A filter set before the open that does not fit the fields is switched off.
    std::optional<EDatabaseError> erroFiltro = CompilaFiltroAoAbrir();
    try {
        PreparaVista();
    } catch (const EDatabaseError &e) {
        // The filter error is kept in preference to a PreparaVista error; only the first one is
        // thrown.
        if (!erroFiltro) erroFiltro = e;
    }
    // A filter or an order needs every row (a query reading in blocks).
    if (VistaPropria()) {
        try {
            LeTudoNaAbertura();
        } catch (...) {
            // A failure while reading every row closes the dataset again, leaving no half-read
            // result open.
            Close();
            throw;
        }
    }
    // Resetting version and position forces a rebuild and puts the cursor on the first record.
    FVersaoVista = 0;
    FCurrent = -1;
    FLinhaCorrente = -1;
    Sincroniza();
    VaiPara(TamanhoVista() ? 0 : -1);
    FBof = true;
    FEof = TamanhoVista() == 0;
    if (AfterOpen) AfterOpen(this);
    Notifica();
    DoAfterScroll();
    // The saved error is thrown only after AfterOpen and the notifications, so the dataset stays
    // open, unfiltered, when a refused filter reaches the caller.
    if (erroFiltro) throw *erroFiltro;
}

void TDataSet::Close()
{
    if (!Active()) return;
    // BeforeClose runs while the rows and fields are still there.
    if (BeforeClose) BeforeClose(this);
    // A pending edit or insert is dropped without Cancel's handlers running.
    FBuffer.clear();
    CloseCursor();
    FState = TDataSetState::dsInactive;
    FFiltro.reset();
    // A fresh storage is attached unless this one is unshared and empty, so a clone keeps the rows
    // it shares.
    DadosNovos();
    FEof = FBof = true;
    Notifica();
}

void TDataSet::RecarregaVista()
{
    // The same reset as at the end of Open, without AfterOpen or the scroll handlers.
    FVersaoVista = 0;
    FCurrent = -1;
    FLinhaCorrente = -1;
    Sincroniza();
    VaiPara(TamanhoVista() ? 0 : -1);
    FBof = true;
    FEof = TamanhoVista() == 0;
    Notifica();
}

// ---------------------------------------------------------------------------------------------
// TDataSet: cursor

void TDataSet::First()
{
    // CheckBrowseMode posts a pending edit first, so moving away saves the record or throws.
    VerificaAtivo();
    CheckBrowseMode();
    Sincroniza();
    const int n = TamanhoVista();
    // BeforeScroll can change the rows, hence the second Sincroniza before moving; pending blocks
    // are not read, as the first record is already there.
    if (n > 0 && BeforeScroll) BeforeScroll(this);
    Sincroniza();
    VaiPara(TamanhoVista() ? 0 : -1);
    FBof = true;
    FEof = TamanhoVista() == 0;
    DoAfterScroll();
}

void TDataSet::Last()
{
    VerificaAtivo();
    CheckBrowseMode();
    // Every pending block is read first, so the last record of the whole result is reached.
    LeTudo();
    Sincroniza();
    if (TamanhoVista() > 0 && BeforeScroll) BeforeScroll(this);
    Sincroniza();
    // On an empty view this passes -1, leaving no current record.
    VaiPara(TamanhoVista() - 1);
    FEof = true;
    FBof = TamanhoVista() == 0;
    DoAfterScroll();
}

void TDataSet::Next()
{
    VerificaAtivo();
    CheckBrowseMode();
    Sincroniza();
    // At the end of the rows read, the next block.
    if (FCurrent + 1 >= TamanhoVista() && CarregamentoPendente()) {
        CarregaMaisRegistros();
        Sincroniza();
    }
    // Bof is cleared on every call, even when no move happens.
    FBof = false;
    if (FCurrent + 1 >= TamanhoVista()) {
        FEof = true;
        return;
    }
    // BeforeScroll runs only when there is a next record, and the bound is checked again in case
    // the handler removed rows.
    if (BeforeScroll) BeforeScroll(this);
    Sincroniza();
    if (FCurrent + 1 >= TamanhoVista()) {
        FEof = true;
        return;
    }
    VaiPara(FCurrent + 1);
    FEof = false;
    DoAfterScroll();
}

void TDataSet::Prior()
{
    VerificaAtivo();
    CheckBrowseMode();
    Sincroniza();
    FEof = false;
    // At the first record, or with none, only Bof is set; nothing scrolls.
    if (FCurrent <= 0) {
        FBof = true;
        return;
    }
    if (BeforeScroll) BeforeScroll(this);
    Sincroniza();
    if (FCurrent <= 0) {
        FBof = true;
        return;
    }
    VaiPara(FCurrent - 1);
    FBof = false;
    DoAfterScroll();
}

void TDataSet::SetRecNo(int recNo)
{
    VerificaAtivo();
    CheckBrowseMode();
    Sincroniza();
    // Only the blocks needed are read: asking for record 250 with 100 read requests 150 more rows.
    while (recNo > TamanhoVista() && CarregamentoPendente()) {
        if (CarregaMaisRegistros(recNo - TamanhoVista()) == 0) break;
        Sincroniza();
    }
    // Out-of-range numbers and the current record itself are ignored silently.
    if (recNo < 1 || recNo > TamanhoVista() || recNo - 1 == FCurrent) return;
    if (BeforeScroll) BeforeScroll(this);
    Sincroniza();
    if (recNo > TamanhoVista()) return;
    VaiPara(recNo - 1);
    FBof = FEof = false;
    DoAfterScroll();
}

bool TDataSet::LocateOrdenado(int campo, const QVariant &chave, int &achado) const
{
    // Needs a view sorted with this column as its first key; only that key's direction is
    // consulted.
    const TKVColuna &col = FDados->Coluna(campo);
    const bool desc = FOrdem[0].descendente;
    const int32_t *v = Vista();
    const int n = TamanhoVista();
    // First position whose value is not before the key in the view's order.
    int lo = 0, hi = n;
    // Lower-bound search: ascending values 10, 20, 20, 30 and key 20 narrow to index 1, the first
    // 20, not index 2.
    while (lo < hi) {
        const int meio = lo + (hi - lo) / 2;
        int c = col.ComparaValor(v[meio], chave, false);
        if (desc) c = -c;
        if (c < 0)
            lo = meio + 1;
        else
            hi = meio;
    }
    if (lo < n && col.ComparaValor(v[lo], chave, false) == 0) {
        achado = lo;
        return true;
    }
    return false;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, int options)
{
    VerificaAtivo();
    // Several key fields are separated by ';' and looked up with FieldByName, so an unknown name
    // throws.
    const QStringList nomes = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<TField *> campos;
    for (const QString &n : nomes)
        campos.push_back(FieldByName(n.trimmed()));
    if (campos.empty()) throw EDatabaseError(QStringLiteral("Locate: no key fields"));
    QVariantList valores;
    // One field takes keyValues as its key; several take it as a list whose length must match.
    if (campos.size() == 1)
        valores << keyValues;
    else
        valores = keyValues.toList();
    if (valores.size() != int(campos.size()))
        throw EDatabaseError(
            QStringLiteral("Locate: %1 fields and %2 values").arg(campos.size()).arg(valores.size()));
    // Keys converted once to each field's type; a key the field cannot hold matches nothing.
    // Texts are compared whole: a key longer than its field matches no row.
    std::vector<QVariant> chaves;
    std::vector<bool> texto;
    for (size_t i = 0; i < campos.size(); ++i) {
        const QVariant &valor = valores[int(i)];
        const bool ehTexto = KVArmazemDe(campos[i]->DataType()) == TKVArmazem::Texto;
        texto.push_back(ehTexto);
        // A null key matches only null values in that column.
        if (valor.isNull() || !valor.isValid()) {
            chaves.emplace_back();
        } else if (ehTexto) {
            chaves.emplace_back(TextoDe(valor));
        } else {
            try {
                // A key the field's type cannot hold makes Locate return false without moving the
                // cursor.
                chaves.push_back(campos[i]->Converte(valor));
            } catch (const EDatabaseError &) {
                return false;
            }
        }
    }
    CheckBrowseMode();
    Sincroniza();
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    int achado = -1;
    // The binary search applies only with one key field, no options, and a view ordered first by
    // that field, case-sensitively.
    if (campos.size() == 1 && options == 0 && !FOrdem.empty() && FOrdem[0].coluna == campos[0]->Index() &&
        !FOrdem[0].semCaixa) {
        // The view is ordered by this field: a binary search finds the first match.
        LocateOrdenado(campos[0]->Index(), chaves[0], achado);
    } else {
        const int32_t *v = Vista();
        const int n = TamanhoVista();
        // A linear scan in view order; the first record whose every key matches wins.
        for (int i = 0; i < n && achado < 0; ++i) {
            const int32_t r = v[i];
            bool igual = true;
            for (size_t k = 0; k < campos.size() && igual; ++k) {
                const TKVColuna &col = FDados->Coluna(campos[k]->Index());
                const QVariant &chave = chaves[k];
                if (chave.isNull()) {
                    igual = col.Nulo(r);
                } else if (col.Nulo(r)) {
                    igual = false;
                } else if (texto[k]) {
                    const QStringView s = col.Texto(r);
                    // Text keys were built from QString above, so the stored value is read as one
                    // directly.
                    const QString &c = *static_cast<const QString *>(chave.constData());
                    // A partial key matches by prefix; the case option applies to text fields
                    // only.
                    igual = (options & loPartialKey) ? s.startsWith(c, cs) : s.compare(c, cs) == 0;
                } else {
                    igual = col.ComparaValor(r, chave, false) == 0;
                }
            }
            if (igual) achado = i;
        }
    }
    // Not among the rows read: the rest is read and searched again (the first match is the same).
    if (achado < 0 && CarregamentoPendente()) {
        // The rows already read hold no match, so the whole result is read and the search repeated
        // over it.
        CarregaTodosRegistros();
        return Locate(keyFields, keyValues, options);
    }
    if (achado < 0) return false;
    // BeforeScroll runs only when the match is not already current; the index is checked again
    // afterwards, as the handler may have removed rows.
    if (achado != FCurrent && BeforeScroll) BeforeScroll(this);
    Sincroniza();
    if (achado >= TamanhoVista()) return false;
    VaiPara(achado);
    FBof = FEof = false;
    DoAfterScroll();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TDataSet: editing

void TDataSet::CheckBrowseMode()
{
    // A pending edit or insert is posted, so its errors surface from navigation and from every
    // other caller.
    VerificaAtivo();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) Post();
}

void TDataSet::Append()
{
    VerificaAtivo();
    CheckBrowseMode();
    // The new record goes after every row, those still waiting included.
    LeTudo();
    if (BeforeInsert) BeforeInsert(this);
    if (BeforeScroll) BeforeScroll(this);
    Sincroniza();
    // The new record lives only in the buffer until Post; the view has no row for it yet.
    FBuffer.assign(FFields.size(), QVariant());
    FBufferAlterado.assign(FFields.size(), 1);
    FInsertAt = TamanhoVista();
    // -1 places the record at the end of the natural order when posted.
    FInsereAntes = -1;
    FState = TDataSetState::dsInsert;
    // OnNewRecord runs in insert state, so it can set default values through the fields.
    if (OnNewRecord) OnNewRecord(this);
    if (PodeEmitir()) emit EstadoAlterado();
    if (AfterInsert) AfterInsert(this);
    DoAfterScroll();
}

void TDataSet::Insert()
{
    VerificaAtivo();
    CheckBrowseMode();
    if (BeforeInsert) BeforeInsert(this);
    if (BeforeScroll) BeforeScroll(this);
    Sincroniza();
    FBuffer.assign(FFields.size(), QVariant());
    FBufferAlterado.assign(FFields.size(), 1);
    // The record goes before the current one, or first when there is none.
    FInsertAt = FCurrent < 0 ? 0 : FCurrent;
    // The row number, not the index, is kept, so Post can find the natural place even if the view
    // changes meanwhile.
    FInsereAntes = FCurrent < 0 ? -1 : FLinhaCorrente;
    FState = TDataSetState::dsInsert;
    if (OnNewRecord) OnNewRecord(this);
    if (PodeEmitir()) emit EstadoAlterado();
    if (AfterInsert) AfterInsert(this);
    DoAfterScroll();
}

void TDataSet::Edit()
{
    VerificaAtivo();
    // Only from browse; calling Edit again while editing or inserting does nothing.
    if (FState != TDataSetState::dsBrowse) return;
    Sincroniza();
    // With no current record, editing becomes appending, also after BeforeEdit if that emptied the
    // view.
    if (FCurrent < 0) {
        Append();
        return;
    }
    if (BeforeEdit) BeforeEdit(this);
    Sincroniza();
    if (FCurrent < 0) {
        Append();
        return;
    }
    FLinhaEditada = FLinhaCorrente;
    // The buffer starts as a copy of the stored row with no column marked changed, so Post writes
    // back only what was set.
    FBuffer = FDados->Registro(FLinhaEditada);
    FBufferAlterado.assign(FFields.size(), 0);
    FState = TDataSetState::dsEdit;
    if (PodeEmitir()) emit EstadoAlterado();
    if (AfterEdit) AfterEdit(this);
}

void TDataSet::VerificaRequeridos() const
{
    // Checked on the buffer: a null value is missing, while an empty text counts as a value.
    for (const auto &f : FFields)
        if (f->Required() && FBuffer[size_t(f->Index())].isNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
}

int TDataSet::PosicaoDaLinha(int32_t linha) const
{
    if (linha < 0) return -1;
    const int32_t *v = Vista();
    const int n = TamanhoVista();
    // The current record is checked first, avoiding the linear search in the usual case.
    if (FCurrent >= 0 && FCurrent < n && v[FCurrent] == linha) return FCurrent;
    const int32_t *p = std::find(v, v + n, linha);
    return p == v + n ? -1 : int(p - v);
}

bool TDataSet::LinhaViva(int32_t linha) const
{
    // Alive means still in the natural order; a row hidden by this view's filter is still alive.
    const auto &o = FDados->Ordem();
    return linha >= 0 && std::find(o.begin(), o.end(), linha) != o.end();
}

int TDataSet::PosicaoOrdenada(int32_t linha) const
{
    // After the records that compare equal: a new record goes last among its equals.
    const auto it = std::upper_bound(FVista.begin(), FVista.end(), linha, [&](int32_t a, int32_t b) {
        return KVComparaLinhas(*FDados, FOrdem, a, b) < 0;
    });
    return int(it - FVista.begin());
}

// Whether the record at pos (in the view) is still in order between its neighbours.
bool TDataSet::NoLugar(int pos) const
{
    // Only the two neighbours are compared, which is enough when the rest of the view is still
    // sorted.
    const int32_t linha = FVista[size_t(pos)];
    if (pos > 0 && KVComparaLinhas(*FDados, FOrdem, FVista[size_t(pos - 1)], linha) > 0) return false;
    if (pos + 1 < int(FVista.size()) && KVComparaLinhas(*FDados, FOrdem, linha, FVista[size_t(pos + 1)]) > 0)
        return false;
    return true;
}

// Puts a new row into the natural order (at natural) and, when it shows, into this dataset's
// view at pos (its own view, or the natural order itself), telling the views before and after.
// A row already in the natural order (moved by an edit) passes natural = kSemNatural.
void TDataSet::InsereNaVista(int pos, int32_t linha, size_t natural, bool visivel)
{
    TKVDados &d = *FDados;
    // Rows that do not show change the natural order silently; views are told only of a visible
    // change.
    const bool avisa = visivel && PodeEmitir();
    if (avisa) emit RegistroSeraInserido(pos);
    if (natural != kSemNatural) {
        // A natural index at or past the end appends.
        if (natural >= d.Ordem().size())
            d.Ordem().push_back(linha);
        else
            d.Ordem().insert(natural, linha);
    }
    // Without an own view, the natural order just changed is the view, so nothing more is
    // inserted.
    if (FVistaPropria && visivel) FVista.insert(FVista.begin() + pos, linha);
    if (avisa) emit RegistroInserido(pos);
}

// Takes the row at pos out of the view; deleted rows (natural) leave the natural order too.
void TDataSet::RemoveDaVista(int pos, int32_t linha, bool natural)
{
    TKVDados &d = *FDados;
    const bool avisa = PodeEmitir();
    if (avisa) emit RegistroSeraRemovido(pos);
    if (natural) {
        // Without an own view, pos is also the natural index, usually; otherwise the row is
        // searched for in the natural order.
        if (!FVistaPropria && d.Ordem()[size_t(pos)] == linha) {
            d.Ordem().erase(size_t(pos));
        } else {
            const int32_t *p = std::find(d.Ordem().begin(), d.Ordem().end(), linha);
            if (p != d.Ordem().end()) d.Ordem().erase(size_t(p - d.Ordem().begin()));
        }
    }
    // With an own view, pos indexes this vector.
    if (FVistaPropria) FVista.erase(FVista.begin() + pos);
    if (avisa) emit RegistroRemovido(pos);
}

void TDataSet::Post()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (BeforePost) BeforePost(this);
    // BeforePost may have posted or cancelled itself; that ends this call with no error.
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    // Required fields are checked after BeforePost, so that handler can still fill them.
    VerificaRequeridos();
    const bool inserindo = FState == TDataSetState::dsInsert;
    // Another cursor (a clone, a handler) may have deleted the record being edited: its
    // values must not land on another record.
    Sincroniza();
    // The edited row is gone from both this view and the natural order: the post is refused and
    // the buffer stays for a cancel.
    if (!inserindo && PosicaoDaLinha(FLinhaEditada) < 0 && !LinhaViva(FLinhaEditada))
        throw EDatabaseError(QStringLiteral("Record not found or deleted by another cursor"));
    // The subclass may refuse (database error); the buffer and the state stay for a retry.
    InternalPost(inserindo, inserindo ? TRecord() : FDados->Registro(FLinhaEditada), FBuffer);
    // InternalPost may have changed the storage, so the view is brought up to date before the
    // positions below are used.
    Sincroniza();

    // The values go into the columns; this cursor's view then follows the change step by
    // step (it is not made again), the views told before and after each step.
    TKVDados &d = *FDados;
    int32_t linha = -1;
    if (inserindo) {
        linha = d.NovaLinha();
        for (size_t i = 0; i < FBuffer.size(); ++i)
            if (!FBuffer[i].isNull()) d.Coluna(int(i)).Grava(linha, FBuffer[i]);
    } else {
        linha = FLinhaEditada;
        for (size_t i = 0; i < FBuffer.size(); ++i)
            if (FBufferAlterado[i]) d.Coluna(int(i)).Grava(linha, FBuffer[i]);
    }
    // Where the record was in this view (-1: not shown, a change by another cursor hid it).
    const int posAntiga = inserindo ? -1 : PosicaoDaLinha(linha);
    d.Alterou();
    // The view is declared current for the new version, so Sincroniza does not rebuild it; the
    // steps below move it by hand.
    FVersaoVista = d.Versao();
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    if (PodeEmitir()) emit EstadoAlterado();

    int novaPos = -1;
    if (inserindo) {
        size_t natural = d.Ordem().size();
        if (FInsereAntes >= 0) {
            // Inserting at index 2 before row 7 with natural order 3, 5, 7, 9 puts the new row at
            // natural index 2, ahead of 7.
            if (!FVistaPropria && FInsertAt < int(natural) && d.Ordem()[size_t(FInsertAt)] == FInsereAntes) {
                natural = size_t(FInsertAt);
            } else {
                const int32_t *p = std::find(d.Ordem().begin(), d.Ordem().end(), FInsereAntes);
                // When FInsereAntes is no longer in the natural order, find returns the end and
                // the row is appended.
                natural = size_t(p - d.Ordem().begin());
            }
        }
        // In natural order every record shows; an own view shows it only when the filter accepts
        // it.
        const bool visivel = !FVistaPropria || Passa(linha);
        if (!FVistaPropria)
            novaPos = int(natural);
        else if (visivel)
            novaPos = FOrdem.empty() ? std::clamp(FInsertAt, 0, int(FVista.size())) : PosicaoOrdenada(linha);
        InsereNaVista(novaPos, linha, natural, visivel);
    } else if (posAntiga < 0) {
        // The record was hidden in this view and may show now, at the end or at its sorted
        // position.
        if (Passa(linha)) {
            novaPos = FOrdem.empty() ? int(FVista.size()) : PosicaoOrdenada(linha);
            InsereNaVista(novaPos, linha, kSemNatural, true);
        }
    } else if (!FVistaPropria || (Passa(linha) && (FOrdem.empty() || NoLugar(posAntiga)))) {
        novaPos = posAntiga;
        if (PodeEmitir()) emit RegistroAlterado(posAntiga);
    } else {
        // Moved by its new key, or filtered out by its new values.
        RemoveDaVista(posAntiga, linha, false);
        if (Passa(linha)) {
            novaPos = FOrdem.empty() ? posAntiga : PosicaoOrdenada(linha);
            InsereNaVista(novaPos, linha, kSemNatural, true);
        }
    }
    // A record that no longer shows leaves the cursor at the index it had, clamped to the new
    // size.
    const int n = TamanhoVista();
    if (novaPos >= 0) {
        FCurrent = novaPos;
        FLinhaCorrente = linha;
    } else {
        // Filtered out by its new values: the cursor stays where the record was.
        FCurrent =
            n ? std::clamp(inserindo ? FInsertAt : (posAntiga >= 0 ? posAntiga : FCurrent), 0, n - 1) : -1;
        FLinhaCorrente = FCurrent >= 0 ? Vista()[FCurrent] : -1;
    }
    FEof = FBof = n == 0;
    // Other cursors on the storage are told only once this cursor's view is consistent.
    AvisaOutrosCursores();
    if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    // BeforeCancel may end the edit itself; the state is checked again.
    if (BeforeCancel) BeforeCancel(this);
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    const bool editando = FState == TDataSetState::dsEdit;
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    Sincroniza();
    if (PodeEmitir()) {
        emit EstadoAlterado();
        // After an edit the row signal lets views show the stored values again; an insert never
        // reached the view, so there is nothing to redraw.
        if (editando && FCurrent >= 0) emit RegistroAlterado(FCurrent);
    }
    if (AfterCancel) AfterCancel(this);
}

void TDataSet::Delete()
{
    VerificaAtivo();
    // Deleting an unposted insert just cancels it.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Sincroniza();
    if (TamanhoVista() == 0 || FCurrent < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    try {
        DoBeforeDelete();
        if (BeforeDelete) BeforeDelete(this);
    } catch (const EAbort &) {
        if (FState == TDataSetState::dsEdit) Cancel();
        return;
    }
    // Any edit still pending is discarded, not posted, before the row goes.
    Cancel();
    Sincroniza();
    if (TamanhoVista() == 0 || FCurrent < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (BeforeScroll) BeforeScroll(this);
    Sincroniza();
    const int pos = FCurrent;
    const int32_t linha = FLinhaCorrente;
    // InternalDelete gets the row's values before anything is removed; an exception from it leaves
    // rows and view untouched.
    InternalDelete(FDados->Registro(linha));
    FDados->Alterou();
    FVersaoVista = FDados->Versao();
    RemoveDaVista(pos, linha, true);
    const int n = TamanhoVista();
    // The cursor takes the row that moved into the deleted place, or the new last one: deleting
    // index 4 of 5 leaves it on index 3.
    FCurrent = n ? std::min(pos, n - 1) : -1;
    FLinhaCorrente = FCurrent >= 0 ? Vista()[FCurrent] : -1;
    FEof = FBof = n == 0;
    AvisaOutrosCursores();
    if (AfterDelete) AfterDelete(this);
    DoAfterScroll();
}

void TDataSet::EsvaziaDados()
{
    VerificaAtivo();
    Cancel();
    // The rows are cleared in the shared storage, so every cursor on it loses them; the others are
    // told afterwards.
    FDados->Limpa();
    FVista.clear();
    FVersaoVista = FDados->Versao();
    FCurrent = -1;
    FLinhaCorrente = -1;
    FEof = FBof = true;
    Notifica();
    AvisaOutrosCursores();
}

// ---------------------------------------------------------------------------------------------
// TDataSet: filter, order, clones

void TDataSet::SetFilter(const QString &expressao)
{
    // Both setters go through AplicaFiltro, which compares old and new state.
    AplicaFiltro(FFiltered, expressao);
}

void TDataSet::SetFiltered(bool v)
{
    AplicaFiltro(v, FFilter);
}

void TDataSet::AplicaFiltro(bool ligado, const QString &expressao)
{
    // Compared with the values before any change, as the new text is stored right away.
    const bool mudou = ligado != FFiltered || expressao != FFilter;
    const bool estavaLigado = FFiltered;
    FFilter = expressao;
    if (!Active()) {
        // While closed only the settings are stored; Open compiles them.
        FFiltered = ligado;
        return;
    }
    // A new text while not filtering changes nothing the dataset shows.
    if (!mudou || (!ligado && !estavaLigado)) return;
    CheckBrowseMode();
    // A filter needs every row, so pending blocks are read before compiling.
    if (ligado) LeTudo();
    std::unique_ptr<TKVFiltro> novo;
    // Filtering with a blank text needs no compiled filter and shows every row.
    if (ligado && !expressao.trimmed().isEmpty()) {
        try {
            novo = TKVFiltro::Compila(expressao, *FDados);
        } catch (const EDatabaseError &) {
            // Unfiltered, rows and position untouched.
            FFiltered = false;
            // Views are rebuilt and told only if a filter was in force before.
            if (FFiltro) {
                FFiltro.reset();
                FVersaoVista = 0;
                Sincroniza();
                Notifica();
            }
            throw;
        }
    }
    FFiltered = ligado;
    FFiltro = std::move(novo);
    FVersaoVista = 0;
    Sincroniza();
    Notifica();
    // A successful change moves to the first record, with the scroll handlers.
    First();
}

void TDataSet::DefineOrdem(const QString &campos, const QString &descendentes, const QString &semCaixa,
                           bool todosDescendentes)
{
    VerificaAtivo();
    // Splits a ';' list, trimming names and dropping empty ones.
    const auto nomes = [](const QString &lista) {
        QStringList r;
        for (const QString &n : lista.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty()) r << n.trimmed();
        return r;
    };
    const QStringList lista = nomes(campos);
    const QStringList desc = nomes(descendentes);
    const QStringList sc = nomes(semCaixa);
    for (const QStringList *l : {&lista, &desc, &sc})
        for (const QString &n : *l)
            FieldByName(n); // a missing field fails here, before anything changes
    LeTudo();
    std::vector<TKVChaveOrdem> nova;
    for (const QString &n : lista) {
        TKVChaveOrdem k;
        k.coluna = FieldByName(n)->Index();
        // Descending and case-insensitive lists are matched to the order's field names ignoring
        // case.
        k.descendente = todosDescendentes || desc.contains(n, Qt::CaseInsensitive);
        k.semCaixa = sc.contains(n, Qt::CaseInsensitive);
        nova.push_back(k);
    }
    Sincroniza();
    // The same order keeps the view, the cursor and a pending edit as they are.
    if (nova == FOrdem) return;
    CheckBrowseMode();
    FOrdem = std::move(nova);
    FVersaoVista = 0;
    Sincroniza();
    Notifica();
}

void TDataSet::LimpaOrdem()
{
    // Without an order there is nothing to rebuild, and a pending edit is kept.
    if (FOrdem.empty()) return;
    if (Active()) CheckBrowseMode();
    FOrdem.clear();
    FVersaoVista = 0;
    if (Active()) {
        Sincroniza();
        Notifica();
    }
}

void TDataSet::CompartilhaDados(TDataSet &origem, TConfigClone config)
{
    // Cloning itself is ignored.
    if (&origem == this) return;
    origem.VerificaAtivo();
    // A clone shares the rows read; none may still be waiting on the source's cursor.
    origem.LeTudo();
    std::shared_ptr<TKVDados> dados = origem.FDados;
    // An open clone closes its own cursor: a pending edit is cancelled and BeforeClose runs.
    if (Active()) {
        Cancel();
        if (BeforeClose) BeforeClose(this);
        CloseCursor();
    }
    FFields.clear();
    FFiltro.reset();
    AnexaDados(dados);
    // Fields are rebuilt one per column in column order, so each field's index is its column's
    // index.
    for (int i = 0; i < FDados->ColunaCount(); ++i) {
        const TFieldDef &def = FDados->Coluna(i).Def();
        auto f = CriaCampoDe(def);
        f->FIndex = i;
        f->SetPrecision(def.Precision);
        f->FRequired = def.Required;
        FFields.push_back(std::move(f));
    }
    // The order is cleared before the switch, so only DaOrigem ends with an order; Propria keeps
    // this dataset's own filter settings but no order.
    FOrdem.clear();
    switch (config) {
    case TConfigClone::Nenhuma:
        FFilter.clear();
        FFiltered = false;
        break;
    case TConfigClone::DaOrigem:
        FFilter = origem.FFilter;
        FFiltered = origem.FFiltered;
        FOrdem = origem.FOrdem;
        break;
    case TConfigClone::Propria:
        break;
    }
    FState = TDataSetState::dsBrowse;
    // The filter is compiled against the shared columns; as in Open, a refused filter is raised
    // only after the view is loaded.
    std::optional<EDatabaseError> erroFiltro = CompilaFiltroAoAbrir();
    RecarregaVista();
    if (erroFiltro) throw *erroFiltro;
}
