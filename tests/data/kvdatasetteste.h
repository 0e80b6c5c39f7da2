#pragma once
// Helpers of the dataset tests: rows appended from a table, and a column read as texts in the
// dataset's order without moving its cursor.

#include "kvdataset.h"
#include "kvmemdataset.h"

#include <QStringList>
#include <QVariantList>

namespace kvtest
{

// Appends and posts one record per row (values in field order; an invalid QVariant leaves the
// field null), then goes to the first record.
inline void Preenche(TDataSet &ds, const QList<QVariantList> &linhas)
{
    for (const QVariantList &linha : linhas) {
        ds.Append();
        for (int i = 0; i < linha.size(); ++i)
            if (linha[i].isValid()) ds.Fields()[size_t(i)]->SetValue(linha[i]);
        ds.Post();
    }
    ds.First();
}

inline QStringList Coluna(const TDataSet &ds, const QString &campo)
{
    const int indice = ds.FieldByName(campo)->Index();
    QStringList r;
    for (int i = 0; i < ds.RecordCount(); ++i)
        r << ds.TextoRegistro(i, indice);
    return r;
}

// The same, walking the cursor (what application code does).
inline QStringList Percorre(TDataSet &ds, const QString &campo)
{
    QStringList r;
    for (ds.First(); !ds.Eof(); ds.Next())
        r << ds.FieldByName(campo)->AsString();
    return r;
}

} // namespace kvtest
