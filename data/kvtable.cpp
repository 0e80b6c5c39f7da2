/*
 * Opens a whole table by reading every row of one SELECT into the dataset's records, and writes
 * posted or deleted records back with statements built from the field flags. OpenCursor needs a
 * connected database. It rebuilds the fields on every open and keeps in FChaves the key set chosen
 * on the first open. InternalPost and InternalDelete both go through Executa, which binds values
 * by position and, for UPDATE and DELETE, requires exactly one affected row. Any of their errors
 * is rethrown as EDatabaseError.
 */
#include "kvtable.h"

#include "kverros.h"
#include "kvquery.h"
#include "kvresultado.h"

#include <QSqlError>
#include <QSqlQuery>

TKVTable::TKVTable(QObject *owner) : TDataSet(owner) {}

void TKVTable::SetDatabase(TKVDatabase *db)
{
    FDatabase = db;
    if (!db) return;
    // Only the "Ora" driver with a non-blank user qualifies the name. For example, user "KV" and
    // table "NOTA" give "KV.NOTA". Any other driver uses the bare table name.
    FSchemaName = (db->DriverName() == QLatin1String("Ora") && !db->User().trimmed().isEmpty()) ? db->User()
                                                                                                : QString();
}

QString TKVTable::NomeQualificado() const
{
    return FSchemaName.isEmpty() ? FTableName : FSchemaName + QLatin1Char('.') + FTableName;
}

QString TKVTable::TextoSelect() const
{
    QString texto = QStringLiteral("SELECT * FROM ") + NomeQualificado();
    // Empty parts are dropped, so "A;;B;" gives "ORDER BY A, B" and a blank IndexFieldNames gives
    // no ORDER BY.
    const QStringList ordem = FIndexFieldNames.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!ordem.isEmpty()) texto += QStringLiteral(" ORDER BY ") + ordem.join(QStringLiteral(", "));
    return texto;
}

QStringList TKVTable::CamposChave() const
{
    QStringList nomes;
    for (const auto &f : Fields())
        if (f->ProviderFlags() & pfInKey) nomes << f->FieldName();
    return nomes;
}

void TKVTable::MarcaChaves()
{
    // Fields already flagged as keys win, and IndexFieldNames is then ignored.
    for (const auto &f : Fields())
        if (f->ProviderFlags() & pfInKey) return;
    // The parts are not trimmed: a name with blanks around it is no field.
    for (const QString &nome : FIndexFieldNames.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        TField *f = FieldByName(nome);
        f->SetProviderFlags(f->ProviderFlags() | pfInKey);
    }
}

void TKVTable::OpenCursor()
{
    if (!FDatabase || !FDatabase->Connected())
        throw EDatabaseError(QStringLiteral("Tabela %1 sem conexão aberta").arg(FTableName));
    const QString i = FIndexFieldNames.trimmed();
    // A trailing " ASC" is removed and stored back before TextoSelect and MarcaChaves read the
    // names. For example, "CODIGO ASC" becomes "CODIGO", which FieldByName can then find.
    if (i.size() > 4 && i.right(4).toUpper() == QLatin1String(" ASC"))
        FIndexFieldNames = i.left(i.size() - 4);

    FDatabase->Transaction()->GaranteAtiva();
    // A half-read result of a query on this connection would be lost to this statement.
    if (FDatabase->UmCursorPorVez()) FDatabase->TerminaLeiturasPendentes();
    QSqlQuery q(FDatabase->Banco());
    // The rows are read once, front to back, into Registros, so no scrolling is needed.
    q.setForwardOnly(true);
    if (!q.exec(TextoSelect())) throw TKVQuery::ErroDoBanco(FDatabase->DriverName(), q.lastError());
    const auto colunas = KVDescreveResultado(*FDatabase, q);
    // The old fields go before the columns of this result create new ones, so the field list
    // always matches the SELECT.
    LimpaCampos();
    for (const KVColunaResultado &c : colunas)
        CriaCampo(c.def);
    KVLeLinhas(q, colunas, StrsTrim(), Registros());

    if (!FbCarregado) {
        // MarcaChaves runs only on the first open and only if there are fields. The resulting key
        // names are saved so later opens can flag the recreated fields.
        if (!FIndexFieldNames.trimmed().isEmpty() && FieldCount() > 0) MarcaChaves();
        FChaves = CamposChave();
        FbCarregado = true;
    } else {
        // Fields are made again on each open; the keys chosen on the first one stay.
        for (const QString &nome : FChaves)
            if (TField *f = FindField(nome)) f->SetProviderFlags(f->ProviderFlags() | pfInKey);
    }
}

// There is nothing to release, because OpenCursor has already read every row and the query is
// gone.
void TKVTable::CloseCursor() {}

void TKVTable::Append()
{
    // Moving to the last record first places the new record at the end of the order.
    Last();
    TDataSet::Append();
}

void TKVTable::Executa(const QString &texto, const QVariantList &valores, bool exigeUmaLinha)
{
    FDatabase->Transaction()->GaranteAtiva();
    // A half-read result of a query on this connection would be lost to this statement.
    if (FDatabase->UmCursorPorVez()) FDatabase->TerminaLeiturasPendentes();
    QSqlQuery q(FDatabase->Banco());
    q.setForwardOnly(true);
    bool ok = q.prepare(texto);
    if (ok) {
        // Values bind by position, so their order must match the order of the "?" marks in the
        // text.
        for (int i = 0; i < valores.size(); ++i)
            q.bindValue(i, valores[i]);
        ok = q.exec();
    }
    if (!ok) throw TKVQuery::ErroDoBanco(FDatabase->DriverName(), q.lastError());
    // Both zero rows and several rows raise an error.
    if (exigeUmaLinha && q.numRowsAffected() != 1)
        throw EDatabaseError(
            QStringLiteral("Update command updated [%1] instead of [1] record").arg(q.numRowsAffected()));
}

QString TKVTable::Onde(const TRecord &registro, QVariantList &valores) const
{
    QStringList condicoes;
    // Key fields define the row when there are any. Otherwise the fields flagged for WHERE do.
    // Memo and blob fields are never compared.
    const bool temChave = !CamposChave().isEmpty();
    for (const auto &f : Fields()) {
        const bool usa = temChave ? (f->ProviderFlags() & pfInKey) : (f->ProviderFlags() & pfInWhere);
        const TFieldType t = f->DataType();
        if (!usa || t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftBlob)
            continue;
        const QVariant &v = registro[size_t(f->Index())];
        // A NULL becomes "IS NULL" and binds no value, which keeps the "?" marks and the value
        // list aligned.
        if (v.isNull()) {
            condicoes << f->FieldName() + QStringLiteral(" IS NULL");
        } else {
            condicoes << f->FieldName() + QStringLiteral(" = ?");
            valores << v;
        }
    }
    return condicoes.join(QStringLiteral(" AND "));
}

void TKVTable::InternalPost(bool inserindo, const TRecord &antigo, const TRecord &novo)
{
    try {
        QVariantList valores;
        if (inserindo) {
            QStringList colunas, marcas;
            for (const auto &f : Fields()) {
                const QVariant &v = novo[size_t(f->Index())];
                // NULL values and fields without the update flag are left out of the column list.
                if (v.isNull() || !(f->ProviderFlags() & pfInUpdate)) continue;
                colunas << f->FieldName();
                marcas << QStringLiteral("?");
                valores << v;
            }
            Executa(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(NomeQualificado(), colunas.join(QStringLiteral(", ")),
                             marcas.join(QStringLiteral(", "))),
                    valores, false);
            return;
        }
        QStringList sets;
        for (const auto &f : Fields()) {
            const size_t i = size_t(f->Index());
            // Only the changed fields go into SET. Their values come first in the list because
            // Onde appends the WHERE values after them.
            if (!(f->ProviderFlags() & pfInUpdate) || novo[i] == antigo[i]) continue;
            sets << f->FieldName() + QStringLiteral(" = ?");
            valores << novo[i];
        }
        // With no changed field, no statement is sent.
        if (sets.isEmpty()) return;
        const QString onde = Onde(antigo, valores);
        Executa(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(NomeQualificado(), sets.join(QStringLiteral(", ")), onde),
                valores, true);
    } catch (const Exception &e) {
        // Any error, whether from the server or from the row-count check, reaches the caller as
        // EDatabaseError with the same message.
        throw EDatabaseError(e.Message());
    }
}

void TKVTable::InternalDelete(const TRecord &registro)
{
    try {
        QVariantList valores;
        const QString onde = Onde(registro, valores);
        // The WHERE clause comes from the record as it was read, with the same rule as for UPDATE.
        Executa(QStringLiteral("DELETE FROM %1 WHERE %2").arg(NomeQualificado(), onde), valores, true);
    } catch (const Exception &e) {
        throw EDatabaseError(e.Message());
    }
}
