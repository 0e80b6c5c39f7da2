#pragma once
// The dataset layer: typed fields over rows, a current record, browse/edit/insert states,
// events and locate. TKVQuery is a dataset over a statement's rows; TKVTable over a whole
// table; the in-memory tables of the screens are datasets held in memory.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;

enum class TFieldType {
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,
    ftMemo,
    ftWideMemo,
    ftFmtMemo,
    ftOraClob,
    ftBlob,
};

QString NomeTipoCampo(TFieldType tipo);

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TProviderFlag { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

// One column of a dataset. Reads and writes go to the dataset's current record (or its
// edit buffer while editing or inserting).
class TField
{
public:
    TField(TDataSet *dataSet, QString fieldName, TFieldType dataType, int size = 0);
    virtual ~TField();

    virtual QString ClassName() const { return QStringLiteral("TField"); }

    TDataSet *DataSet() const { return FDataSet; }
    const QString &FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int p) { FPrecision = p; }
    int Index() const { return FIndex; }
    int ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(int flags) { FProviderFlags = flags; }

    QVariant Value() const;
    void SetValue(const QVariant &valor);
    bool IsNull() const;
    void Clear();

    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    void SetAsString(const QString &v);
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsDateTime(const QDateTime &v) { SetValue(v); }

    // Converts a value to what this field stores; throws EDatabaseError when it cannot.
    QVariant Converte(const QVariant &valor) const;

protected:
    virtual void SetFieldType(TFieldType tipo) { FDataType = tipo; }
    // Refuses sizes the field class cannot hold.
    virtual void CheckSize(int size) { (void)size; }
    void DefineTamanho(int size)
    {
        CheckSize(size);
        FSize = size;
    }

private:
    friend class TDataSet;
    TDataSet *FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize = 0;
    int FPrecision = 0;
    int FIndex = -1;
    int FProviderFlags = pfInUpdate | pfInWhere;
};

// Definition of a field before the dataset creates it.
struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;
    int Precision = 0;
};

using TRecord = std::vector<QVariant>;

// Base of every dataset: holds the fields and the rows in memory and keeps the cursor.
// Subclasses fill the rows when they open and may act on post and delete.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    // Fields
    const std::vector<std::unique_ptr<TField>> &Fields() const { return FFields; }
    int FieldCount() const { return int(FFields.size()); }
    TField *FindField(const QString &name) const;
    TField *FieldByName(const QString &name) const; // EDatabaseError when missing
    QVariant FieldValues(const QString &name) const { return FieldByName(name)->Value(); }

    // State
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }
    void Open();
    void Close();

    // Cursor
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FRecords.empty(); }
    int RecNo() const; // 1-based; 0 when empty
    void SetRecNo(int recNo);
    int RecordCount() const { return int(FRecords.size()); }
    bool Locate(const QString &keyFields, const QVariant &keyValues, int options = 0);

    // Editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Events of the system's components; an empty function detaches the handler.
    std::function<void(TDataSet *)> AfterScroll;
    std::function<void(TDataSet *)> BeforePost;
    std::function<void(TDataSet *)> AfterOpen;

    // Record access for views and subclasses.
    const QVariant &ValorRegistro(int recIndex, int fieldIndex) const;
    int IndiceAtual() const { return FCurrent; }

signals:
    // Emitted for the views (not while controls are disabled; EnableControls emits once).
    void DadosAlterados();

protected:
    // Called by Open: define the fields (CriaCampo) and fill the rows (AdicionaRegistro).
    virtual void OpenCursor() = 0;
    virtual void CloseCursor() {}
    // Creates the field object for a definition; subclasses choose their field classes.
    virtual std::unique_ptr<TField> CriaCampoDe(const TFieldDef &def);
    // Before a delete; throw EAbort to cancel it silently.
    virtual void DoBeforeDelete() {}
    // A record is about to be stored (old values empty when inserting); throw to refuse.
    virtual void InternalPost(bool inserindo, const TRecord &antigo, const TRecord &novo)
    {
        (void)inserindo, (void)antigo, (void)novo;
    }
    virtual void InternalDelete(const TRecord &registro) { (void)registro; }

    TField *CriaCampo(const TFieldDef &def);
    void LimpaCampos();
    void AdicionaRegistro(TRecord registro) { FRecords.push_back(std::move(registro)); }
    std::vector<TRecord> &Registros() { return FRecords; }
    void Notifica();
    void DoAfterScroll();
    void VerificaAtivo() const;

private:
    friend class TField;
    QVariant LeValor(int fieldIndex) const;
    void GravaValor(int fieldIndex, const QVariant &valor);
    void Posiciona(int indice);

    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<TRecord> FRecords;
    TRecord FBuffer; // edit buffer
    int FInsertAt = -1;
    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;
    TDataSetState FState = TDataSetState::dsInactive;
    int FDisableCount = 0;
    bool FNotificacaoPendente = false;
};
