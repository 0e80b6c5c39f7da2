#include "kvfields.h"

#include "kverros.h"

TKVFloatField::TKVFloatField(TDataSet *dataSet, QString fieldName, int size)
    : TField(dataSet, std::move(fieldName), TFieldType::ftCurrency, 0)
{
    FCurrency = false;
    DefineTamanho(size);
}

void TKVFloatField::CheckSize(int size)
{
    if (size > 32) throw EDatabaseError(QStringLiteral("Invalid field size"));
}

TKVBlobField::TKVBlobField(TDataSet *dataSet, QString fieldName, int size)
    : TField(dataSet, std::move(fieldName), TFieldType::ftMemo, size)
{
}

void TKVBlobField::SetFieldType(TFieldType tipo)
{
    TField::SetFieldType(tipo == TFieldType::ftOraClob ? TFieldType::ftMemo : tipo);
}
