#pragma once
// The dataset layer: typed fields over rows, a current record, browse/edit/insert states,
// events, locate, filters and orders. TKVQuery is a dataset over a statement's rows; TKVTable
// over a whole table; the in-memory tables of the screens (kvmemdataset.h) are datasets held in
// memory. The rows live in typed columns (kvdados.h) that clone cursors share; each dataset
// sees them through its own view: its filter, its order and its current record.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class EDatabaseError;
class TKVDados;
class TKVFiltro;
struct TKVChaveOrdem;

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
// Numbers (integers, floats, currency, BCD): shown aligned to the right.
bool KVTipoNumerico(TFieldType tipo);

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
    // A post with this field null is refused.
    bool Required() const { return FRequired; }
    void SetRequired(bool v) { FRequired = v; }
    // Writes are refused.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    // Title shown for the field; the field name unless set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &v) { FDisplayLabel = v; }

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
    void SetAsBoolean(bool v) { SetValue(v); }

    // Converts a value to what this field stores; throws EDatabaseError when it cannot (a
    // text that is no number, a number out of the field's range, an impossible date).
    QVariant Converte(const QVariant &valor) const;
    // The text AsString gives for a value of this field.
    static QString TextoDoValor(const QVariant &v);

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
    bool FRequired = false;
    bool FReadOnly = false;
    QString FDisplayLabel;
};

// Definition of a field before the dataset creates it.
struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0; // texts: longer values are cut to it (0: no limit)
    int Precision = 0;
    bool Required = false;
};

using TRecord = std::vector<QVariant>;

// Base of every dataset: holds the fields and the rows in memory and keeps the cursor.
// Subclasses fill the rows when they open and may act on post and delete.
//
// Positions (RecNo, the signals, ValorRegistro) count the rows the dataset shows: those that
// pass its filter, in its order.
class TDataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool Filtered READ Filtered WRITE SetFiltered)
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
    bool IsEmpty() const;
    int RecNo() const; // 1-based; 0 when empty or inserting
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool Locate(const QString &keyFields, const QVariant &keyValues, int options = 0);

    // Editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();

    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Filter: an expression (kvfiltro.h) that rows must pass while Filtered is set. A
    // malformed expression raises EDatabaseError and leaves the dataset unfiltered, with its
    // rows and position as they were. A filter that does not fit the fields when the dataset
    // opens (a field that is gone) is switched off (Filtered false); see FiltroRecusadoNaAbertura.
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &expressao);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool v);

    // Events of the system's components; an empty function detaches the handler. Append and
    // Insert move to the new record: they fire the scroll events too.
    std::function<void(TDataSet *)> BeforeScroll;
    std::function<void(TDataSet *)> AfterScroll;
    std::function<void(TDataSet *)> BeforeInsert;
    std::function<void(TDataSet *)> AfterInsert;
    std::function<void(TDataSet *)> OnNewRecord;
    std::function<void(TDataSet *)> BeforeEdit;
    std::function<void(TDataSet *)> AfterEdit;
    std::function<void(TDataSet *)> BeforePost;
    std::function<void(TDataSet *)> AfterPost;
    std::function<void(TDataSet *)> BeforeCancel;
    std::function<void(TDataSet *)> AfterCancel;
    std::function<void(TDataSet *)> BeforeDelete; // throw EAbort to cancel silently
    std::function<void(TDataSet *)> AfterDelete;
    std::function<void(TDataSet *)> AfterOpen;
    std::function<void(TDataSet *)> BeforeClose;

    // Record access for views, without moving the cursor: recIndex is a 0-based position.
    // The current record shows its edit buffer while it is being edited.
    QVariant ValorRegistro(int recIndex, int fieldIndex) const;
    QString TextoRegistro(int recIndex, int fieldIndex) const;
    // 0-based position of the current record; -1 when there is none.
    int IndiceAtual() const;
    // While inserting: the position where the new record shows (it is not counted by
    // RecordCount until it is posted); -1 otherwise.
    int PosicaoInsercao() const;

    // Bytes held by the rows (shared with clones).
    size_t BytesDosDados() const;

    // Changes whenever the rows this dataset shows may have changed: a row written, deleted or
    // read in, the rows emptied, the dataset closed or opened, its filter or order changed (also
    // through a clone). A reader that lets events run (a long export) compares it to know that it
    // still walks the rows it started on. Cursor moves leave it alone.
    struct TMarcaDados {
        const void *dados = nullptr;
        quint64 versao = 0;
        quint64 mudancas = 0;
        bool operator==(const TMarcaDados &) const = default;
    };
    TMarcaDados MarcaDosDados() const;

    // Reading in blocks (TKVQuery::TamanhoBloco): a dataset may open with only its first rows read
    // and the rest still waiting on the server. Whatever needs every row (RecordCount, Last, Locate
    // past the rows read, a filter, an order, a clone or a copy, Append) reads the rest first, and
    // Next reads the next block at the end of those read, so nothing differs from a dataset that
    // read every row when it opened.
    // Rows still waiting on the server.
    bool CarregamentoPendente() const { return Active() && PodeCarregarMais(); }
    // Rows read so far, counted as RecordCount counts them; reads nothing.
    int RegistrosCarregados() const;
    // Reads up to n more rows (n <= 0: the dataset's own block); the views hear of them through
    // RegistrosAnexados. Returns how many came.
    int CarregaMaisRegistros(int n = 0);
    // Reads every row still waiting.
    void CarregaTodosRegistros();

signals:
    // For the views. None is emitted while controls are disabled; EnableControls then emits
    // DadosAlterados once.
    // Anything may have changed (open, close, filter, order, many rows).
    void DadosAlterados();
    // The record at this position changed its values and kept its place.
    void RegistroAlterado(int recIndex);
    // A record is about to show at this position (RecordCount and the rows do not include it
    // yet), and then does.
    void RegistroSeraInserido(int recIndex);
    void RegistroInserido(int recIndex);
    // The record at this position is about to leave the view (deleted, or moved or filtered
    // out by its new values), and then did. Both signals of a pair always come together.
    void RegistroSeraRemovido(int recIndex);
    void RegistroRemovido(int recIndex);
    // The state changed (browse, edit, insert).
    void EstadoAlterado();
    // The cursor moved to another record.
    void PosicaoAlterada();
    // A field of the record being edited or inserted got a new value.
    void ValorAlterado(int fieldIndex);
    // A block of rows was read: they show at positions primeiro..ultimo, after all the others.
    void RegistrosAnexados(int primeiro, int ultimo);

protected:
    // Called by Open: define the fields (CriaCampo) and fill the rows (Registros()).
    virtual void OpenCursor() = 0;
    virtual void CloseCursor() {}
    // Called by Open once the rows are there and the dataset is in browse state, before the
    // cursor goes to the first record (the in-memory datasets set their order here). An
    // EDatabaseError leaves the dataset open and is raised at the end of Open.
    virtual void PreparaVista() {}
    // Open switched off a filter that does not fit the fields; the dataset is open, unfiltered.
    // Nothing is raised here: a query's failed open is taken as a server failure (on
    // PostgreSQL it rolls the transaction back), which a stale filter is not. A subclass may
    // raise e to report it; Open raises it once the dataset is open.
    virtual void FiltroRecusadoNaAbertura(const EDatabaseError &e) { (void)e; }
    // Compiles the filter set before an open; returns the error to raise once the open is done.
    std::optional<EDatabaseError> CompilaFiltroAoAbrir();
    // Reading in blocks: whether rows are still waiting, and appending up to n of them to
    // Registros() (columns and natural order); returns how many came. n is never above INT_MAX
    // and never below 1.
    virtual bool PodeCarregarMais() const { return false; }
    virtual int LeMaisLinhas(int n)
    {
        (void)n;
        return 0;
    }
    // The block Next and CarregaMaisRegistros(0) read.
    virtual int BlocoPadrao() const { return 1000; }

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

    // Fields and rows: LimpaCampos starts new, empty rows (clones keep the old ones);
    // CriaCampo adds a field and its column.
    TField *CriaCampo(const TFieldDef &def);
    void LimpaCampos();
    void AdicionaRegistro(const TRecord &registro);
    TKVDados &Registros() { return *FDados; }
    const TKVDados &Registros() const { return *FDados; }
    void Notifica();
    void DoAfterScroll();
    void VerificaAtivo() const;

    // For the in-memory datasets: the order of the view (empty: natural order). Throws
    // EDatabaseError for a missing field and keeps the order it had.
    void DefineOrdem(const QString &campos, const QString &descendentes, const QString &semCaixa,
                     bool todosDescendentes);
    void LimpaOrdem();
    // Settings a clone cursor starts with: none, those of its source, or its own.
    enum class TConfigClone { Nenhuma, DaOrigem, Propria };
    // The rows of another (open) dataset, shared from now on: a clone cursor.
    void CompartilhaDados(TDataSet &origem, TConfigClone config);
    // Drops every row (the clones see it too).
    void EsvaziaDados();
    // The rows this dataset shows, in its order.
    std::vector<int32_t> LinhasVisiveis() const;
    static const TKVDados &DadosDe(const TDataSet &ds) { return *ds.FDados; }
    static std::vector<int32_t> LinhasVisiveisDe(const TDataSet &ds) { return ds.LinhasVisiveis(); }
    // After rows were added straight into Registros(): the view is made again, on the first row.
    void RecarregaVista();

private:
    friend class TField;
    QVariant LeValor(int fieldIndex) const;
    void GravaValor(int fieldIndex, const QVariant &valor);

    // The view of the rows: FDados->Ordem() itself while no filter or order is set.
    const int32_t *Vista() const;
    int TamanhoVista() const;
    bool VistaPropria() const;
    // Brings the view up to date when another cursor changed the rows.
    void Sincroniza() const;
    void ReconstroiVista() const;
    bool Passa(int32_t linha) const;
    void VaiPara(int indice);
    bool PodeEmitir();
    void AvisaOutrosCursores();
    void AplicaFiltro(bool ligado, const QString &expressao);
    int PosicaoDaLinha(int32_t linha) const;
    bool LinhaViva(int32_t linha) const;
    int PosicaoOrdenada(int32_t linha) const;
    bool NoLugar(int pos) const;
    void InsereNaVista(int pos, int32_t linha, size_t natural, bool visivel);
    void RemoveDaVista(int pos, int32_t linha, bool natural);
    void AnexaDados(std::shared_ptr<TKVDados> dados);
    void DadosNovos();
    void VerificaRequeridos() const;
    bool LocateOrdenado(int campo, const QVariant &chave, int &achado) const;
    // Every row waiting is read (views told) before something that needs them all.
    void LeTudo() const;
    // The same inside Open, before the view is first made (nobody to tell yet).
    void LeTudoNaAbertura();

    std::vector<std::unique_ptr<TField>> FFields;
    std::shared_ptr<TKVDados> FDados;
    // The view and the cursor, brought up to date lazily (hence mutable).
    mutable std::vector<int32_t> FVista;
    mutable bool FVistaPropria = false;
    mutable quint64 FVersaoVista = 0;
    mutable int FCurrent = -1;
    mutable int32_t FLinhaCorrente = -1; // row number of the current record
    int32_t FLinhaEditada = -1;          // row number of the record being edited
    mutable bool FEof = true;
    mutable bool FBof = true;
    TRecord FBuffer; // edit buffer
    std::vector<char> FBufferAlterado;
    int FInsertAt = -1;        // position of the record being inserted
    int32_t FInsereAntes = -1; // Insert: the row it goes before in the natural order
    TDataSetState FState = TDataSetState::dsInactive;
    int FDisableCount = 0;
    bool FNotificacaoPendente = false;
    quint64 FMudancas = 0; // every Notifica: open, close, filter, order, other cursors' writes
    QString FFilter;
    bool FFiltered = false;
    std::unique_ptr<TKVFiltro> FFiltro;
    std::vector<TKVChaveOrdem> FOrdem;
    bool FLendoBloco = false;
};
