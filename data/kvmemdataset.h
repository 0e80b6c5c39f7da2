#pragma once
// The in-memory datasets of the screens: the client dataset (TKVClientDataSet) and the memory
// table (TKVMemTable). Both are made from field definitions, keep their rows in memory only,
// sort by index definitions or by IndexFieldNames, share their rows with clone cursors and can
// be loaded with the rows of another dataset (a TKVQuery result). They differ in how an index
// is chosen, as the grid's sorting expects of each kind:
//   client dataset: IndexDefs; setting IndexName orders the rows by that definition;
//   memory table:   Indexes; the rows follow IndexName only while IndexesActive is on and
//                   that index is Active.
// Index field lists are names each followed by ";" (NOME;VALOR;). Every sort is stable: rows
// with equal keys keep their natural order.

#include "kvdataset.h"

#include <QString>

#include <memory>
#include <vector>

class TKVMemDataSet;

class TFieldDefs
{
public:
    TFieldDef &Add(const QString &name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() { FItens.clear(); }
    int Count() const { return int(FItens.size()); }
    TFieldDef &operator[](int i) { return *FItens.at(size_t(i)); }
    const TFieldDef &operator[](int i) const { return *FItens.at(size_t(i)); }
    int IndexOf(const QString &name) const;

private:
    std::vector<std::unique_ptr<TFieldDef>> FItens;
};

enum TIndexOption {
    ixDescending = 1,      // every field descending when DescFields is empty
    ixCaseInsensitive = 2, // every text field without case when CaseInsFields is empty
};

struct TIndexDef {
    QString Name;
    QString Fields;        // "NOME;VALOR;"
    QString DescFields;    // the fields of Fields sorted descending
    QString CaseInsFields; // the text fields compared without case
    int Options = 0;       // TIndexOption
    bool Active = true;    // memory table: the index can be chosen
};

// The index definitions of an in-memory dataset (IndexDefs of the client dataset, Indexes of
// the memory table). A definition takes effect when it is chosen by IndexName; clearing the
// collection drops the order it gave.
class TIndexDefs
{
public:
    TIndexDef &Add(const QString &name, const QString &fields, int options = 0);
    void Clear();
    // The definitions are always current; kept for the callers that ask for it.
    void Update() {}
    int Count() const { return int(FItens.size()); }
    TIndexDef &operator[](int i) { return *FItens.at(size_t(i)); }
    const TIndexDef &operator[](int i) const { return *FItens.at(size_t(i)); }
    TIndexDef *Find(const QString &name);
    const TIndexDef *Find(const QString &name) const;
    int IndexOf(const QString &name) const;

private:
    friend class TKVMemDataSet;
    explicit TIndexDefs(TKVMemDataSet *dono) : FDono(dono) {}
    TKVMemDataSet *FDono;
    std::vector<std::unique_ptr<TIndexDef>> FItens;
};

class TKVMemDataSet : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
public:
    ~TKVMemDataSet() override;

    TFieldDefs FieldDefs;

    // Opens the dataset empty, with one field per definition.
    void CreateDataSet();
    // Drops every row (clones too).
    void EmptyDataSet();
    // Structure and rows of another open dataset, as it shows them (its filter and order);
    // afterwards this dataset is independent of it (the source may be closed).
    void CopyDataSet(TDataSet &origem);
    // A second cursor over the rows of another open dataset: changes made through either
    // show in both; filter, order and position are its own. reset: no filter and no order;
    // otherwise keepSettings keeps this dataset's own settings, or else the source's are taken.
    void CloneCursor(TDataSet &origem, bool reset, bool keepSettings = false);

    // For each record `vista` shows, in its order: the 1-based position in `ordenado`'s order
    // of the first record there whose field `campo` holds the same value; 0 when none does.
    // Both must be cursors over the same rows (one a clone of the other); otherwise, or when a
    // field is missing, the result is empty. One pass over each cursor: meant to be computed
    // once per change of the rows, not per cell shown.
    static std::vector<int32_t> PosicoesNaOrdem(const TDataSet &vista, const TDataSet &ordenado,
                                                const QString &campo);

    // Order by fields (ascending; ";"-separated). Setting it clears IndexName.
    QString IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString &v);
    // The index definition that orders the rows. Setting it clears IndexFieldNames. An unknown
    // index or one naming a missing field raises EDatabaseError and keeps the order it had.
    QString IndexName() const { return FIndexName; }
    void SetIndexName(const QString &v);

protected:
    explicit TKVMemDataSet(QObject *owner);
    void OpenCursor() override;
    void PreparaVista() override;
    // In memory, a filter that does not fit is reported (the dataset opens unfiltered).
    void FiltroRecusadoNaAbertura(const EDatabaseError &e) override;
    TIndexDefs &Indices() { return FIndices; }
    const TIndexDefs &Indices() const { return FIndices; }
    // Whether IndexName orders the rows now.
    virtual bool IndiceLigado() const { return true; }
    // Checks that an index may be chosen (the memory table wants it Active).
    virtual void VerificaIndice(const TIndexDef &def) const { (void)def; }
    // Takes the index settings of the source of a clone.
    virtual void CopiaConfiguracao(const TKVMemDataSet &origem);
    // Orders the view by the current settings; throws EDatabaseError without changing it.
    void AplicaOrdem();
    // Changes index settings and orders by them; on failure every setting is put back.
    template <typename F> void MudaIndice(F mudanca);

private:
    friend class TIndexDefs;
    void IndicesLimpos();

    TIndexDefs FIndices{this};
    QString FIndexFieldNames;
    QString FIndexName;
    TDataSet *FCopiarDe = nullptr;
};

// The client dataset kind.
class TKVClientDataSet : public TKVMemDataSet
{
    Q_OBJECT
public:
    explicit TKVClientDataSet(QObject *owner = nullptr);
    TIndexDefs &IndexDefs() { return Indices(); }
    const TIndexDefs &IndexDefs() const { return Indices(); }
};

// The memory table kind.
class TKVMemTable : public TKVMemDataSet
{
    Q_OBJECT
    Q_PROPERTY(bool IndexesActive READ IndexesActive WRITE SetIndexesActive)
public:
    explicit TKVMemTable(QObject *owner = nullptr);
    TIndexDefs &Indexes() { return Indices(); }
    const TIndexDefs &Indexes() const { return Indices(); }
    // Off: the rows keep their natural order whatever IndexName says (IndexFieldNames still
    // orders them). On again: IndexName orders them.
    bool IndexesActive() const { return FIndexesActive; }
    void SetIndexesActive(bool v);

protected:
    bool IndiceLigado() const override { return FIndexesActive; }
    void VerificaIndice(const TIndexDef &def) const override;
    void CopiaConfiguracao(const TKVMemDataSet &origem) override;

private:
    bool FIndexesActive = true;
};
