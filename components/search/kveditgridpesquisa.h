#pragma once
// TKVEditGridPesquisa: an edit with a caption label and a drop-down result grid. While the user
// types, the statement SQLConsulta runs with the typed words as a filter once typing pauses for
// half a second (a timer of the user-interface thread); choosing a row puts its return column into
// the edit and keeps every column value of the row for the caller.

#include "kvdatabase.h"
#include "kvdbgrid.h"

#include <QDate>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
#include "kvboundlabel.h"
class TKVQuery;

// The typing pause: one wait at a time, started again by every key release. The default runs on a
// QTimer of the user-interface thread; tests put a clock of their own in its place.
class TKVEspera
{
public:
    virtual ~TKVEspera() = default;
    virtual void Inicia(int ms) = 0;
    virtual void Para() = 0;
    virtual bool Ativa() const = 0;
    std::function<void()> AoTerminar;
};

// A kept column value of the last chosen row, held as text.
class TKVEditGridPesquisaField
{
public:
    explicit TKVEditGridPesquisaField(QString campo = {}, QString valor = {})
        : FCampo(std::move(campo)), FValor(std::move(valor))
    {
    }
    QString FCampo;
    QString FValor;

    QString AsString() const { return FValor; }
    void SetAsString(const QString &v) { FValor = v; }
    // 0 when the text is no integer.
    int AsInteger() const;
    void SetAsInteger(int v) { FValor = QString::number(v); }
    // Workstation number format; 0 when the text is no number.
    double AsFloat() const;
    void SetAsFloat(double v);
    // Workstation date format (dd/mm/yyyy); an invalid text raises an error.
    QDate AsDate() const;
    void SetAsDate(const QDate &v);
};

// The drop-down grid.
class TKVDBGridPesquisa : public TKVDBGrid
{
    Q_OBJECT
public:
    explicit TKVDBGridPesquisa(QWidget *parent = nullptr) : TKVDBGrid(parent) {}
};

class TKVCustomEditGridPesquisa : public QLineEdit
{
    Q_OBJECT
public:
    enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
    Q_ENUM(TLabelPosition)

    explicit TKVCustomEditGridPesquisa(QWidget *parent = nullptr);
    ~TKVCustomEditGridPesquisa() override;

    TKVDatabase *Database() const { return FDatabase; }
    void SetDatabase(TKVDatabase *db) { FDatabase = db; }
    TKVBoundLabel *EditLabel() const { return FLabel; }
    QList<TKVColumn *> GridColumns() const;
    TKVColumn *AddGridColumn(const QString &campo);
    int GridHeight() const { return FGridHeight; }
    void SetGridHeight(int v);
    int GridWidth() const { return FGridWidth; }
    void SetGridWidth(int v);
    int GridOptions() const;
    void SetGridOptions(int v);
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition v);
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int v);
    QStringList SQLConsulta() const { return FSQLConsulta; }
    void SetSQLConsulta(const QStringList &v);
    QString SQLCampoRetorno() const { return FSQLCampoRetorno; }
    void SetSQLCampoRetorno(const QString &v) { FSQLCampoRetorno = v; }
    QString SQLCampoPesquisa() const { return FSQLCampoPesquisa; }
    void SetSQLCampoPesquisa(const QString &v) { FSQLCampoPesquisa = v; }

    std::function<void(QObject *)> BeforePesquisa;
    std::function<void(QObject *)> AfterPesquisa;
    std::function<void(QObject *)> FechaPesquisa;
    std::function<void(QObject *)> BeforeEnterGrid;
    // The edit's exit event.
    std::function<void(QObject *)> OnExit;

    // Kept values of the last chosen row.
    TKVEditGridPesquisaField &FieldByName(const QString &nome);
    const std::vector<TKVEditGridPesquisaField> &Campos() const { return FCampos; }
    bool IsEmpty() const;
    void Clear();
    TKVDBGridPesquisa *GridConsulta() const { return FGrid; }
    TKVQuery *Consulta() const { return FQuery; }
    void SetFieldFormat(const QString &campo, const QString &displayFormat, const QString &editFormat);

    // The statement the last search ran (its lines).
    QStringList SQLExecutado() const { return FSQLExecutado; }
    // The words of a text as the search splits them.
    static QStringList Palavras(const QString &texto);
    // The lines a search appends for these words on column `campo`, and the values of their
    // parameters (the LIKE patterns of each word, in the order the lines name them).
    struct TGrupos {
        QStringList Linhas;
        QList<std::pair<QString, QString>> Valores;
    };
    static TGrupos GruposDePalavras(const QString &driver, const QString &campo, const QString &texto,
                                    const QString &conector);

    // The typing pause (replaceable by tests; nullptr puts the timer back).
    TKVEspera &Espera() { return *FEspera; }
    void SetEspera(std::unique_ptr<TKVEspera> espera);
    static constexpr int PausaDigitacaoMs = 500;

    void MostraGrid();
    void FechaGrid();
    void Pesquisa();

    bool FFocoNoGrid = false;
    bool FFocoNoEdit = true;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void PosicionaLabel();
    void AplicaFormatos();
    void PosicionaGrid();
    void FimDaEspera();
    void EscolheLinha();
    bool TemCampoRetorno() const;

    QPointer<TKVDatabase> FDatabase;
    TKVBoundLabel *FLabel = nullptr;
    QPointer<TKVDBGridPesquisa> FGrid;
    TKVQuery *FQuery = nullptr;
    int FGridHeight = 200;
    int FGridWidth = 0;
    TLabelPosition FLabelPosition = lpLeft;
    int FLabelSpacing = 3;
    QStringList FSQLConsulta;
    QString FSQLCampoRetorno;
    QString FSQLCampoPesquisa;
    QStringList FSQLExecutado;
    std::vector<TKVEditGridPesquisaField> FCampos;
    QHash<QString, std::pair<QString, QString>> FFormatos;
    std::unique_ptr<TKVEspera> FEspera;
    QString FTextoLembrado;
    // The text whose rows the query holds (empty before the first search).
    QString FTextoPesquisado;
    quint64 FGeracao = 0;
    bool FFechando = false;
};

class TKVEditGridPesquisa : public TKVCustomEditGridPesquisa
{
    Q_OBJECT
    Q_PROPERTY(TKVDatabase *Database READ Database WRITE SetDatabase)
    Q_PROPERTY(TKVBoundLabel *EditLabel READ EditLabel)
    Q_PROPERTY(int GridHeight READ GridHeight WRITE SetGridHeight)
    Q_PROPERTY(int GridWidth READ GridWidth WRITE SetGridWidth)
    Q_PROPERTY(int GridOptions READ GridOptions WRITE SetGridOptions)
    Q_PROPERTY(TLabelPosition LabelPosition READ LabelPosition WRITE SetLabelPosition)
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)
    Q_PROPERTY(QStringList SQLConsulta READ SQLConsulta WRITE SetSQLConsulta)
    Q_PROPERTY(QString SQLCampoRetorno READ SQLCampoRetorno WRITE SetSQLCampoRetorno)
    Q_PROPERTY(QString SQLCampoPesquisa READ SQLCampoPesquisa WRITE SetSQLCampoPesquisa)
public:
    explicit TKVEditGridPesquisa(QWidget *parent = nullptr) : TKVCustomEditGridPesquisa(parent) {}
};
