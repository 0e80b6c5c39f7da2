#pragma once
// Field classes of money-like and long-text columns, and the numeric field that carries display
// and edit formats.

#include "kvdataset.h"

// A number written with a format picture as the workstation writes it ("." between thousands,
// "," before the decimals): "0" a digit always written, "#" a digit written when significant, "."
// where the decimals start, "," anywhere in the integer part groups thousands; text in quotes and
// other characters before or after the digits are written as they stand; up to three sections
// separated by ";" for positive, negative and zero values. "#,0.00" writes 740700 as "740.700,00".
QString FormataNumero(const QString &formato, double valor);

// A float, currency or BCD column with display and edit formats. Without a display format it
// shows its value as any field does.
class TKVNumericField : public TField
{
public:
    TKVNumericField(TDataSet *dataSet, QString fieldName, TFieldType tipo, int size = 0);
    QString ClassName() const override { return QStringLiteral("TKVNumericField"); }

    const QString &DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString &v) { FDisplayFormat = v; }
    const QString &EditFormat() const { return FEditFormat; }
    void SetEditFormat(const QString &v) { FEditFormat = v; }

    // The text shown for a value of this field; the text offered for editing it (the edit
    // format, or the display format when there is none).
    QString DisplayText(const QVariant &valor) const;
    QString EditText(const QVariant &valor) const;

private:
    QString Formatado(const QVariant &valor, const QString &formato) const;

    QString FDisplayFormat;
    QString FEditFormat;
};

// Money-like values shown as plain numbers, not as money.
class TKVFloatField : public TKVNumericField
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
