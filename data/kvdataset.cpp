#include "kvdataset.h"

#include "kverros.h"
#include "kvtexto.h"

#include <QDate>
#include <QTime>

#include <algorithm>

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
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QDateTime LeDataHora(const QString &s)
{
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
    return FDataSet->LeValor(FIndex);
}

void TField::SetValue(const QVariant &valor)
{
    FDataSet->GravaValor(FIndex, Converte(valor));
}

bool TField::IsNull() const
{
    return Value().isNull();
}

void TField::Clear()
{
    FDataSet->GravaValor(FIndex, QVariant());
}

QVariant TField::Converte(const QVariant &valor) const
{
    if (valor.isNull() || !valor.isValid()) return {};
    const auto recusa = [&] {
        return EDatabaseError(
            QStringLiteral("'%1' is not a valid value for field '%2'").arg(TextoDe(valor), FFieldName));
    };
    const TFieldType t = FDataType;
    if (EhTexto(t)) {
        QString s = TextoDe(valor);
        if (FSize > 0 && s.size() > FSize) s.truncate(FSize);
        return s;
    }
    if (EhMemo(t)) return TextoDe(valor);
    if (EhInteiro(t)) {
        bool ok = false;
        qint64 n = 0;
        if (valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::Float) {
            n = qRound64(valor.toDouble());
            ok = true;
        } else {
            n = TextoDe(valor).trimmed().toLongLong(&ok);
        }
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(TextoDe(valor)));
        if (t == TFieldType::ftLargeint) return QVariant(n);
        return QVariant(int(n));
    }
    if (EhReal(t)) {
        bool ok = false;
        double d = 0;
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
            throw EDatabaseError(
                QStringLiteral("'%1' is not a valid floating point value").arg(TextoDe(valor)));
        return d;
    }
    if (t == TFieldType::ftDate) {
        QDate d;
        if (valor.typeId() == QMetaType::QDate)
            d = valor.toDate();
        else if (valor.typeId() == QMetaType::QDateTime)
            d = valor.toDateTime().date();
        else
            d = LeDataHora(TextoDe(valor).trimmed()).date();
        if (!d.isValid())
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date").arg(TextoDe(valor)));
        return d;
    }
    if (EhDataHora(t)) {
        QDateTime dt;
        if (valor.typeId() == QMetaType::QDateTime)
            dt = valor.toDateTime();
        else if (valor.typeId() == QMetaType::QDate)
            dt = valor.toDate().startOfDay();
        else if (valor.typeId() == QMetaType::QTime)
            dt = QDateTime(QDate(1899, 12, 30), valor.toTime());
        else
            dt = LeDataHora(TextoDe(valor).trimmed());
        if (!dt.isValid())
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(TextoDe(valor)));
        return dt;
    }
    if (t == TFieldType::ftBoolean) {
        if (valor.typeId() == QMetaType::Bool) return valor;
        const QString s = TextoDe(valor).trimmed().toUpper();
        if (s == QLatin1String("TRUE") || s == QLatin1String("1") || s == QLatin1String("S")) return true;
        if (s == QLatin1String("FALSE") || s == QLatin1String("0") || s == QLatin1String("N")) return false;
        throw recusa();
    }
    if (t == TFieldType::ftBlob)
        return valor.typeId() == QMetaType::QByteArray ? valor : QVariant(TextoDe(valor).toUtf8());
    return valor;
}

QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return kvtexto::FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return TextoDe(v);
    }
}

int TField::AsInteger() const
{
    return int(AsLargeInt());
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::Double) return qRound64(v.toDouble());
    bool ok = false;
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
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return Converte(v).toBool();
}

void TField::SetAsString(const QString &v)
{
    // An empty text clears non-text fields, as the platform's fields do.
    if (v.isEmpty() && !EhTexto(FDataType) && !EhMemo(FDataType)) {
        Clear();
        return;
    }
    SetValue(v);
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet() = default;

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    if (!f) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

std::unique_ptr<TField> TDataSet::CriaCampoDe(const TFieldDef &def)
{
    return std::make_unique<TField>(this, def.Name, def.DataType, def.Size);
}

TField *TDataSet::CriaCampo(const TFieldDef &def)
{
    auto f = CriaCampoDe(def);
    f->FIndex = int(FFields.size());
    f->SetPrecision(def.Precision);
    FFields.push_back(std::move(f));
    return FFields.back().get();
}

void TDataSet::LimpaCampos()
{
    FFields.clear();
}

void TDataSet::VerificaAtivo() const
{
    if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::Open()
{
    if (Active()) return;
    FRecords.clear();
    OpenCursor();
    FState = TDataSetState::dsBrowse;
    Posiciona(FRecords.empty() ? -1 : 0);
    FBof = true;
    if (AfterOpen) AfterOpen(this);
    Notifica();
    DoAfterScroll();
}

void TDataSet::Close()
{
    if (!Active()) return;
    CloseCursor();
    FState = TDataSetState::dsInactive;
    FRecords.clear();
    FBuffer.clear();
    FCurrent = -1;
    FEof = FBof = true;
    Notifica();
}

void TDataSet::Posiciona(int indice)
{
    FCurrent = indice;
    FEof = FBof = FRecords.empty();
}

void TDataSet::DoAfterScroll()
{
    if (AfterScroll && Active()) AfterScroll(this);
}

void TDataSet::Notifica()
{
    if (FDisableCount > 0) {
        FNotificacaoPendente = true;
        return;
    }
    emit DadosAlterados();
}

void TDataSet::EnableControls()
{
    if (FDisableCount > 0 && --FDisableCount == 0 && FNotificacaoPendente) {
        FNotificacaoPendente = false;
        emit DadosAlterados();
    }
}

void TDataSet::First()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) Post();
    Posiciona(FRecords.empty() ? -1 : 0);
    FBof = true;
    DoAfterScroll();
}

void TDataSet::Last()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) Post();
    Posiciona(int(FRecords.size()) - 1);
    FEof = true;
    DoAfterScroll();
}

void TDataSet::Next()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) Post();
    FBof = false;
    if (FCurrent + 1 >= int(FRecords.size())) {
        FEof = true;
        return;
    }
    ++FCurrent;
    FEof = false;
    DoAfterScroll();
}

void TDataSet::Prior()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) Post();
    FEof = false;
    if (FCurrent <= 0) {
        FBof = true;
        return;
    }
    --FCurrent;
    FBof = false;
    DoAfterScroll();
}

int TDataSet::RecNo() const
{
    if (FState == TDataSetState::dsInsert) return 0;
    return FCurrent < 0 ? 0 : FCurrent + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    VerificaAtivo();
    if (recNo < 1 || recNo > int(FRecords.size())) return;
    if (FState != TDataSetState::dsBrowse) Post();
    Posiciona(recNo - 1);
    FBof = FEof = false;
    DoAfterScroll();
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, int options)
{
    VerificaAtivo();
    const QStringList nomes = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<TField *> campos;
    for (const QString &n : nomes)
        campos.push_back(FieldByName(n.trimmed()));
    QVariantList valores;
    if (campos.size() == 1)
        valores << keyValues;
    else
        valores = keyValues.toList();
    if (valores.size() != int(campos.size()))
        throw EDatabaseError(
            QStringLiteral("Locate: %1 fields and %2 values").arg(campos.size()).arg(valores.size()));
    // Keys converted once to each field's type; a key the field cannot hold matches nothing.
    std::vector<QVariant> chaves;
    std::vector<QString> textos;
    for (size_t i = 0; i < campos.size(); ++i) {
        QVariant c;
        try {
            c = campos[i]->Converte(valores[int(i)]);
        } catch (const EDatabaseError &) {
            return false;
        }
        chaves.push_back(c);
        textos.push_back(valores[int(i)].toString());
    }
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < int(FRecords.size()); ++r) {
        bool igual = true;
        for (size_t i = 0; i < campos.size() && igual; ++i) {
            const QVariant &v = FRecords[r][campos[i]->Index()];
            if (chaves[i].isNull()) {
                igual = v.isNull();
            } else if (v.isNull()) {
                igual = false;
            } else if (chaves[i].typeId() == QMetaType::QString) {
                const QString s = TextoDe(v);
                igual = (options & loPartialKey) ? s.startsWith(textos[i], cs)
                                                 : s.compare(chaves[i].toString(), cs) == 0;
            } else {
                igual = QVariant::compare(v, chaves[i]) == QPartialOrdering::Equivalent;
            }
        }
        if (igual) {
            if (FState != TDataSetState::dsBrowse) Post();
            Posiciona(r);
            FBof = FEof = false;
            DoAfterScroll();
            return true;
        }
    }
    return false;
}

const QVariant &TDataSet::ValorRegistro(int recIndex, int fieldIndex) const
{
    return FRecords.at(size_t(recIndex)).at(size_t(fieldIndex));
}

QVariant TDataSet::LeValor(int fieldIndex) const
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return FBuffer[size_t(fieldIndex)];
    if (FCurrent < 0 || FCurrent >= int(FRecords.size())) return {};
    return FRecords[size_t(FCurrent)][size_t(fieldIndex)];
}

void TDataSet::GravaValor(int fieldIndex, const QVariant &valor)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    FBuffer[size_t(fieldIndex)] = valor;
}

void TDataSet::Append()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) Post();
    FBuffer.assign(FFields.size(), QVariant());
    FInsertAt = int(FRecords.size());
    FState = TDataSetState::dsInsert;
}

void TDataSet::Insert()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) Post();
    FBuffer.assign(FFields.size(), QVariant());
    FInsertAt = FCurrent < 0 ? 0 : FCurrent;
    FState = TDataSetState::dsInsert;
}

void TDataSet::Edit()
{
    VerificaAtivo();
    if (FState != TDataSetState::dsBrowse) return;
    if (FCurrent < 0) {
        Append();
        return;
    }
    FBuffer = FRecords[size_t(FCurrent)];
    FState = TDataSetState::dsEdit;
}

void TDataSet::Post()
{
    VerificaAtivo();
    if (FState == TDataSetState::dsBrowse)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (BeforePost) BeforePost(this);
    const bool inserindo = FState == TDataSetState::dsInsert;
    // The subclass may refuse (database error); the buffer and the state stay for a retry.
    InternalPost(inserindo, inserindo ? TRecord() : FRecords[size_t(FCurrent)], FBuffer);
    if (inserindo) {
        const int pos = std::clamp(FInsertAt, 0, int(FRecords.size()));
        FRecords.insert(FRecords.begin() + pos, std::move(FBuffer));
        FCurrent = pos;
    } else {
        FRecords[size_t(FCurrent)] = std::move(FBuffer);
    }
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    FEof = FBof = false;
    Notifica();
}

void TDataSet::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
    Notifica();
}

void TDataSet::Delete()
{
    VerificaAtivo();
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FRecords.empty() || FCurrent < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    try {
        DoBeforeDelete();
    } catch (const EAbort &) {
        if (FState == TDataSetState::dsEdit) Cancel();
        return;
    }
    Cancel();
    InternalDelete(FRecords[size_t(FCurrent)]);
    FRecords.erase(FRecords.begin() + FCurrent);
    if (FCurrent >= int(FRecords.size())) FCurrent = int(FRecords.size()) - 1;
    FEof = FBof = FRecords.empty();
    Notifica();
    DoAfterScroll();
}
