#pragma once
// TKVTable: a whole table opened by name on a TKVDatabase, ordered by IndexFieldNames, with
// its rows written back through INSERT / UPDATE / DELETE on post and delete.

#include "kvdatabase.h"
#include "kvdataset.h"

#include <QPointer>
#include <QStringList>

class TKVTable : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(TKVDatabase *Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
public:
    explicit TKVTable(QObject *owner = nullptr);

    TKVDatabase *Database() const { return FDatabase; }
    void SetDatabase(TKVDatabase *db);
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &v) { FTableName = v; }
    QString IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString &v) { FIndexFieldNames = v; }
    QString SchemaName() const { return FSchemaName; }
    bool StrsTrim() const { return false; }

    // Moves to the last record and inserts the new one there, at the end of the order.
    void Append();

    // The statement the table opens with.
    QString TextoSelect() const;
    // Names of the key fields used to write rows back.
    QStringList CamposChave() const;

protected:
    void OpenCursor() override;
    void CloseCursor() override;
    void InternalPost(bool inserindo, const TRecord &antigo, const TRecord &novo) override;
    void InternalDelete(const TRecord &registro) override;

private:
    QString NomeQualificado() const;
    void MarcaChaves();
    void Executa(const QString &texto, const QVariantList &valores, bool exigeUmaLinha);
    QString Onde(const TRecord &registro, QVariantList &valores) const;

    QPointer<TKVDatabase> FDatabase; // cleared when the connection goes first
    QString FTableName;
    QString FIndexFieldNames;
    QString FSchemaName;
    bool FbCarregado = false;
    QStringList FChaves;
};
