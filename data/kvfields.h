#pragma once
// Field classes of money-like and long-text columns.

#include "kvdataset.h"

// Money-like values shown as plain numbers, not as money.
class TKVFloatField : public TField
{
public:
    TKVFloatField(TDataSet *dataSet, QString fieldName, int size = 0);
    QString ClassName() const override { return QStringLiteral("TKVFloatField"); }

    bool Currency() const { return FCurrency; }
    void SetCurrency(bool v) { FCurrency = v; }
    // Sizes above 32 are refused with "Invalid field size".
    void SetSize(int size) { DefineTamanho(size); }

protected:
    void CheckSize(int size) override;

private:
    bool FCurrency = true;
};

// Long text; an Oracle CLOB is recorded as a memo.
class TKVBlobField : public TField
{
public:
    TKVBlobField(TDataSet *dataSet, QString fieldName, int size = 0);
    QString ClassName() const override { return QStringLiteral("TKVBlobField"); }
    void SetFieldType(TFieldType tipo) override;
};
