/*
 * Turns an executed query's result into field definitions and row values for a dataset.
 * KVDescreveResultado picks a path by driver name: Firebird's own column descriptions,
 * PostgreSQL's result handle read with libpq, or Qt's record for anything else or when those paths
 * cannot describe the result. Each path maps its native type to a TKVDataType, then lets the
 * connection's TipoCampo choose the field type from that type, precision, scale and size.
 * KVLeLinhasAte then fills a TKVDados whose columns must match the description one for one,
 * converting byte arrays and trimming fixed-width text on the way.
 */
#include "kvresultado.h"

#include "kverros.h"
#include "kvfirebird.h"

#include <QSqlField>
#include <QSqlResult>

#include <QSqlRecord>
#include <libpq-fe.h>

#include <cstring>
#include <limits>

namespace
{

// PostgreSQL type oids.
enum : int {
    PgBool = 16,
    PgBytea = 17,
    PgInt8 = 20,
    PgInt2 = 21,
    PgInt4 = 23,
    PgText = 25,
    PgFloat4 = 700,
    PgFloat6 = 701,
    PgMoney = 790,
    PgBpchar = 1042,
    PgVarchar = 1043,
    PgDate = 1082,
    PgTime = 1083,
    PgTimestamp = 1114,
    PgTimestampTz = 1184,
    PgNumeric = 1700,
};

KVColunaResultado ColunaFirebird(const TKVDatabase &db, const KVFbColuna &c)
{
    KVColunaResultado r;
    r.def.Name = c.alias;
    int prec = 0;
    int scale = 0;
    int size = 0;
    switch (c.sqltype) {
    case kvfb::Varying:
    case kvfb::Text:
        // The connection speaks UTF8: texts arrive as wide strings of up to len/4 characters.
        r.origem = TKVDataType::dtWideString;
        // A declared length below 4 bytes would give 0 characters, so the byte length is kept
        // instead: len 40 gives 10 characters, len 3 stays 3.
        size = c.len / 4 > 0 ? c.len / 4 : c.len;
        r.fixo = c.sqltype == kvfb::Text;
        break;
    case kvfb::Short:
    case kvfb::Long:
    case kvfb::Int64:
        // A negative scale marks a scaled integer; scale -2 on a Long gives dtBCD with precision 9
        // and scale 2.
        if (c.scale < 0) {
            // NUMERIC/DECIMAL: the precision is that of the storage (4, 9 or 18 digits),
            // which is what the mapping limits need; no catalogue query per column.
            r.origem = TKVDataType::dtBCD;
            prec = c.sqltype == kvfb::Short ? 4 : c.sqltype == kvfb::Long ? 9 : 18;
            scale = -c.scale;
            size = 8;
        } else {
            r.origem = c.sqltype == kvfb::Short  ? TKVDataType::dtInt16
                       : c.sqltype == kvfb::Long ? TKVDataType::dtInt32
                                                 : TKVDataType::dtInt64;
        }
        break;
    case kvfb::Float:
    case kvfb::Double:
        r.origem = TKVDataType::dtDouble;
        break;
    case kvfb::Timestamp:
        r.origem = TKVDataType::dtDateTimeStamp;
        break;
    case kvfb::Date:
        r.origem = TKVDataType::dtDate;
        break;
    case kvfb::Time:
        r.origem = TKVDataType::dtTime;
        break;
    case kvfb::Blob:
        // Subtype 1 becomes wide memo text; every other blob subtype stays binary.
        r.origem = c.subtype == 1 ? TKVDataType::dtWideMemo : TKVDataType::dtBlob;
        break;
    case kvfb::Boolean:
        r.origem = TKVDataType::dtBoolean;
        break;
    default:
        r.origem = TKVDataType::dtUnknown;
    }
    // Only texts keep a size in the definition; every other type gets Size 0.
    r.def.DataType = db.TipoCampo(r.origem, prec, scale, size);
    r.def.Size = (r.origem == TKVDataType::dtWideString) ? size : 0;
    r.def.Precision = prec;
    return r;
}

// A PostgreSQL column as the server describes it: type oid and type modifier.
struct ColunaPg {
    QString nome;
    int oid = 0;
    int mod = -1;
};

KVColunaResultado ColunaPostgres(const TKVDatabase &db, const ColunaPg &f)
{
    KVColunaResultado r;
    r.def.Name = f.nome;
    int prec = 0;
    int scale = 0;
    int size = 0;
    switch (f.oid) {
    case PgBool:
        r.origem = TKVDataType::dtBoolean;
        break;
    case PgInt2:
        r.origem = TKVDataType::dtInt16;
        break;
    case PgInt4:
        r.origem = TKVDataType::dtInt32;
        break;
    case PgInt8:
        r.origem = TKVDataType::dtInt64;
        break;
    case PgFloat4:
    case PgFloat6:
        r.origem = TKVDataType::dtDouble;
        break;
    case PgMoney:
        r.origem = TKVDataType::dtCurrency;
        break;
    case PgNumeric:
        // The modifier of numeric(p, s) is ((p << 16) | s) + 4; unconstrained: -1.
        if (f.mod >= 4) {
            prec = ((f.mod - 4) >> 16) & 0xFFFF;
            scale = (f.mod - 4) & 0xFFFF;
        }
        r.origem = (prec > 0 && prec <= 18) ? TKVDataType::dtBCD : TKVDataType::dtFmtBCD;
        size = 8;
        break;
    case PgDate:
        r.origem = TKVDataType::dtDate;
        break;
    case PgTime:
        r.origem = TKVDataType::dtTime;
        break;
    case PgTimestamp:
    case PgTimestampTz:
        r.origem = TKVDataType::dtDateTimeStamp;
        break;
    case PgText:
        r.origem = TKVDataType::dtWideMemo;
        break;
    case PgBytea:
        r.origem = TKVDataType::dtBlob;
        break;
    case PgBpchar:
    case PgVarchar:
        r.origem = TKVDataType::dtWideString;
        // varchar(20) arrives with mod 24 and gets size 20; an unconstrained varchar or text-like
        // column (mod -1) gets 0, so its definition carries no size.
        size = f.mod >= 4 ? f.mod - 4 : 0;
        r.fixo = f.oid == PgBpchar;
        break;
    // Any type not listed, including PostgreSQL types with no case here, is read as wide text.
    default:
        r.origem = TKVDataType::dtWideString;
    }
    r.def.DataType = db.TipoCampo(r.origem, prec, scale, size);
    r.def.Size = size > 0 && r.origem == TKVDataType::dtWideString ? size : 0;
    r.def.Precision = prec;
    return r;
}

KVColunaResultado ColunaGenerica(const TKVDatabase &db, const QSqlField &f)
{
    KVColunaResultado r;
    r.def.Name = f.name();
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        r.origem = TKVDataType::dtBoolean;
        break;
    case QMetaType::Short:
        r.origem = TKVDataType::dtInt16;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        r.origem = TKVDataType::dtInt32;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        r.origem = TKVDataType::dtInt64;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        r.origem = TKVDataType::dtDouble;
        break;
    case QMetaType::QDate:
        r.origem = TKVDataType::dtDate;
        break;
    case QMetaType::QTime:
        r.origem = TKVDataType::dtTime;
        break;
    case QMetaType::QDateTime:
        r.origem = TKVDataType::dtDateTimeStamp;
        break;
    case QMetaType::QByteArray:
        r.origem = TKVDataType::dtBlob;
        break;
    default:
        r.origem = TKVDataType::dtWideString;
    }
    r.def.DataType = db.TipoCampo(r.origem, f.length(), f.precision(), 0);
    return r;
}

} // namespace

std::vector<KVColunaResultado> KVDescreveResultado(TKVDatabase &db, QSqlQuery &q,
                                                   KVDescricaoGuardada *guardada)
{
    std::vector<KVColunaResultado> colunas;
    if (db.DriverName() == QLatin1String("FB")) {
        std::vector<KVFbColuna> fb;
        // When KVFbDescreve fails, this path gives up and the generic description below is used.
        if (KVFbDescreve(q, fb)) {
            colunas.reserve(fb.size());
            for (const KVFbColuna &c : fb)
                colunas.push_back(ColunaFirebird(db, c));
            return colunas;
        }
    }
    if (db.DriverName() == QLatin1String("PG")) {
        // Straight from the result: Qt's record() costs more than the statement's own work.
        const QVariant h = q.result() ? q.result()->handle() : QVariant();
        // The handle is taken as a PGresult pointer only when its size matches a pointer and its
        // type name mentions a result; otherwise the Qt record is used.
        if (h.isValid() && h.metaType().sizeOf() == int(sizeof(PGresult *)) && h.typeName() &&
            std::strstr(h.typeName(), "result")) {
            const PGresult *res = *static_cast<PGresult *const *>(h.constData());
            if (res) {
                const int n = PQnfields(res);
                QByteArray assinatura;
                // The signature holds each column's type oid and modifier as raw bytes, then its
                // name ended by a NUL. An identical signature means the same columns, so the
                // cached description is returned without mapping anything.
                if (guardada) {
                    assinatura.reserve(n * 24);
                    for (int i = 0; i < n; ++i) {
                        const int tipo[2] = {int(PQftype(res, i)), PQfmod(res, i)};
                        assinatura.append(reinterpret_cast<const char *>(tipo), sizeof tipo);
                        assinatura.append(PQfname(res, i)).append('\0');
                    }
                    if (assinatura == guardada->assinatura) return guardada->colunas;
                }
                colunas.reserve(n);
                for (int i = 0; i < n; ++i)
                    colunas.push_back(ColunaPostgres(db, ColunaPg{QString::fromUtf8(PQfname(res, i)),
                                                                  int(PQftype(res, i)), PQfmod(res, i)}));
                // Only this path fills the cache; Firebird and generic descriptions leave it
                // untouched.
                if (guardada) *guardada = {std::move(assinatura), colunas};
                return colunas;
            }
        }
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        colunas.push_back(ColunaGenerica(db, rec.field(i)));
    return colunas;
}

void KVLeLinhas(QSqlQuery &q, const std::vector<KVColunaResultado> &colunas, bool trimFixos,
                TKVDados &destino)
{
    // The largest int stands for no limit, so every row is read.
    KVLeLinhasAte(q, colunas, trimFixos, destino, std::numeric_limits<int>::max());
}

int KVLeLinhasAte(QSqlQuery &q, const std::vector<KVColunaResultado> &colunas, bool trimFixos,
                  TKVDados &destino, int maximo)
{
    const int n = int(colunas.size());
    // A mismatch throws before any row is read, so destino is left as it was.
    if (destino.ColunaCount() != n)
        throw EDatabaseError(
            QStringLiteral("The result has %1 columns for %2 fields").arg(n).arg(destino.ColunaCount()));
    int lidas = 0;
    // The limit is tested before next() so that the row after a full block stays unread in the
    // cursor for the following block; in the other order it would be fetched and lost.
    while (lidas < maximo && q.next()) {
        ++lidas;
        const int32_t r = destino.NovaLinha();
        for (int i = 0; i < n; ++i) {
            QVariant v = q.value(i);
            // A null leaves the new row's cell as NovaLinha made it.
            if (v.isNull()) continue;
            const TFieldType t = colunas[size_t(i)].def.DataType;
            // Bytes read for a non-blob field are taken as UTF-8 text.
            if (v.typeId() == QMetaType::QByteArray && t != TFieldType::ftBlob)
                v = QString::fromUtf8(v.toByteArray());
            else if (trimFixos && colunas[size_t(i)].fixo && v.typeId() == QMetaType::QString) {
                QString s = v.toString();
                int fim = int(s.size());
                // Only trailing blanks are removed; leading blanks and other whitespace stay.
                while (fim > 0 && s.at(fim - 1) == QLatin1Char(' '))
                    --fim;
                s.truncate(fim);
                v = s;
            }
            destino.Coluna(i).Grava(r, v);
        }
        // Rows are appended to the display order in the order they were read.
        destino.Ordem().push_back(r);
    }
    // Called even when no row was read, so observers are notified after an empty block too.
    destino.Alterou();
    return lidas;
}
