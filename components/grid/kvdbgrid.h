#pragma once
// TKVDBGrid, the data grid of every screen: a QTableView over a dataset (through
// TKVDataSetModel) with columns of its own (TKVColumn), check-box columns with mark-all from the
// title, zebra rows, the highlight of the row under the mouse, a colour scale of a column's values,
// sorting by title click on the in-memory datasets, a context menu rebuilt on each right click,
// the storage of the visible columns per user and in-place editors for dates and long texts.
//
// The columns are the grid's own collection, in display order: a column's Index is its position,
// and the model's column of the same number shows it. Widths, visibility and order live in the
// columns and are put back on the view whenever the dataset's rows are read again.

#include "kvdatabase.h"
#include "kvdataset.h"
#include "kvtable.h"

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class TKVDBGrid;
class TKVClientDataSet;
class TKVMemTable;
class TKVEdtDate;
class TKVDataSetModel;
class TKVDialogoArquivo;
class TKVDBFilterDialog;

// Options of the grid (a set of these flags).
enum TDBGridOption {
    dgEditing = 1 << 0,
    dgAlwaysShowEditor = 1 << 1,
    dgTitles = 1 << 2,
    dgIndicator = 1 << 3,
    dgColumnResize = 1 << 4,
    dgColLines = 1 << 5,
    dgRowLines = 1 << 6,
    dgTabs = 1 << 7,
    dgRowSelect = 1 << 8,
    dgAlwaysShowSelection = 1 << 9,
    dgConfirmDelete = 1 << 10,
    dgCancelOnExit = 1 << 11,
    dgMultiSelect = 1 << 12,
    dgTitleClick = 1 << 13,
    dgTitleHotTrack = 1 << 14,
};

// Colours the grid uses by name.
namespace kvcores
{
inline const QColor clSkyBlue{166, 202, 240};
inline const QColor clBlack{0, 0, 0};
} // namespace kvcores

class TKVColumn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString TitleCaption READ TitleCaption WRITE SetTitleCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(bool CheckBox READ CheckBox WRITE SetCheckBox)
    Q_PROPERTY(bool MemoEditor READ MemoEditor WRITE SetMemoEditor)
    Q_PROPERTY(bool CheckAll READ CheckAll WRITE SetCheckAll)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnChecked READ ValueUnChecked WRITE SetValueUnChecked)
public:
    TKVDBGrid *Grid() const { return FGrid; }
    // Position of the column in the grid.
    int Index() const;
    // The dataset field the column shows; none when the dataset has no field of that name.
    TField *Field() const;

    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &v);
    QString TitleCaption() const { return FTitleCaption; }
    void SetTitleCaption(const QString &v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    // Text alignment; the field's (numbers right, others left) unless set.
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment a) { FAlignment = a; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &c);
    QFont Font() const { return FFont; }
    void SetFont(const QFont &f);
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *m) { FPopupMenu = m; }

    bool CheckBox() const { return FCheckBox; }
    void SetCheckBox(bool v);
    bool MemoEditor() const { return FMemoEditor; }
    void SetMemoEditor(bool v) { FMemoEditor = v; }
    bool CheckAll() const { return FCheckAll; }
    void SetCheckAll(bool v);
    QString ValueChecked() const { return FValueChecked; }
    void SetValueChecked(const QString &v);
    QString ValueUnChecked() const { return FValueUnChecked; }
    void SetValueUnChecked(const QString &v) { FValueUnChecked = v; }

    // State of the title check box (flipped by each mark-all pass) and of the colour scale.
    bool CheckTodos() const { return FCheckTodos; }
    bool EscalaCorLigada() const { return FEscalaCor; }

private:
    friend class TKVDBGrid;
    TKVColumn(TKVDBGrid *grid, const QString &fieldName);
    void Atualiza();

    TKVDBGrid *FGrid;
    QString FFieldName;
    QString FTitleCaption;
    int FWidth = 64;
    bool FVisible = true;
    bool FReadOnly = false;
    std::optional<Qt::Alignment> FAlignment;
    QColor FColor;
    QFont FFont;
    QPointer<QMenu> FPopupMenu;
    bool FCheckBox = false;
    bool FMemoEditor = false;
    bool FCheckAll = true;
    QString FValueChecked;
    QString FValueUnChecked;
    bool FCheckTodos = false;
    bool FEscalaCor = false;
};

// The memo laid over a cell of a MemoEditor column; its "+" button grows the row.
class TKVMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TKVMemo(TKVDBGrid *grid, QWidget *parent = nullptr);
    QToolButton *oBtn = nullptr;
    TKVDBGrid *FKVGrid = nullptr;
    int FNrRow = 0;
    // The "+" button: the memo and its row grow to 90 pixels.
    void Expande();

protected:
    void resizeEvent(QResizeEvent *e) override;
};

class TKVDBGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool Filtrar READ Filtrar WRITE SetFiltrar)
    Q_PROPERTY(TKVDatabase *BaseDados READ BaseDados WRITE SetBaseDados)
    Q_PROPERTY(TKVTable *Empresa READ Empresa WRITE SetEmpresa)
    Q_PROPERTY(bool Zebrado READ Zebrado WRITE SetZebrado)
    Q_PROPERTY(QColor Zeb_Cor1 READ Zeb_Cor1 WRITE SetZeb_Cor1)
    Q_PROPERTY(QColor Zeb_Cor2 READ Zeb_Cor2 WRITE SetZeb_Cor2)
    Q_PROPERTY(bool Exporta READ Exporta WRITE SetExporta)
    Q_PROPERTY(bool Ordenacao READ Ordenacao WRITE SetOrdenacao)
    Q_PROPERTY(bool DestacarLinha READ DestacarLinha WRITE SetDestacarLinha)
    Q_PROPERTY(QColor DestL_Cor READ DestL_Cor WRITE SetDestL_Cor)
    Q_PROPERTY(bool TituloAutomatico READ TituloAutomatico WRITE SetTituloAutomatico)
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
public:
    explicit TKVDBGrid(QWidget *parent = nullptr);
    ~TKVDBGrid() override;

    // Data
    TDataSet *DataSet() const;
    void SetDataSet(TDataSet *ds);
    TKVDataSetModel *Modelo() const;

    // Properties
    bool Filtrar() const { return FFiltrar; }
    void SetFiltrar(bool v) { FFiltrar = v; }
    TKVDatabase *BaseDados() const;
    void SetBaseDados(TKVDatabase *db);
    TKVTable *Empresa() const;
    void SetEmpresa(TKVTable *t);
    bool Zebrado() const { return FZebrado; }
    void SetZebrado(bool v);
    QColor Zeb_Cor1() const { return FZebCor1; }
    void SetZeb_Cor1(const QColor &c);
    QColor Zeb_Cor2() const { return FZebCor2; }
    void SetZeb_Cor2(const QColor &c);
    bool Exporta() const { return FExporta; }
    void SetExporta(bool v);
    bool Ordenacao() const { return FOrdenacao; }
    void SetOrdenacao(bool v);
    bool DestacarLinha() const { return FDestacarLinha; }
    void SetDestacarLinha(bool v);
    QColor DestL_Cor() const { return FDestLCor; }
    void SetDestL_Cor(const QColor &c);
    bool TituloAutomatico() const { return FTituloAutomatico; }
    void SetTituloAutomatico(bool v) { FTituloAutomatico = v; }
    int Options() const { return FOptions; }
    void SetOptions(int opcoes);
    QMenu *PopupMenu() const;
    void SetPopupMenu(QMenu *m);

    // Columns, in display order. Without columns of its own the grid shows one column per field
    // of the dataset, made again whenever the fields change.
    QList<TKVColumn *> Columns() const;
    int ColumnCount() const;
    TKVColumn *Column(int index) const;
    TKVColumn *AddColumn(const QString &fieldName);
    // Back to one column per field.
    void ClearColumns();
    // Moves a column to another position (the others shift).
    void MoveColumn(int from, int to);
    // The first column showing that field (name compared without case), none when there is none.
    TKVColumn *GetColumn(const QString &fieldName) const;
    // Column of the current cell.
    TKVColumn *SelectedColumn() const;
    int SelectedIndex() const;
    void SetSelectedIndex(int index);

    // Automatic title of a field name: NOME_CLIENTE gives "Nome Cliente".
    static QString AjustaTitulo(const QString &titulo);
    // Switches the colour scale of the column iColumnIndex.
    void EscalaCor(QObject *sender = nullptr);
    // Sorts by a column (Ctrl held: one more key, or that key flipped).
    void p_Ordena(TKVDBGrid *grid, TKVColumn *column, TKVClientDataSet *ds);
    void p_Ordena(TKVDBGrid *grid, TKVColumn *column, TKVMemTable *ds);
    void LimparOrdenacao(QObject *sender = nullptr);
    // Stores the visible columns of this grid for the ERP user in OPCOES_USUARIO.
    void GravaLayoutColunas();

    // The title click and the cell click of the grid (what a mouse-up on a title or a cell runs).
    void TitleClick(TKVColumn *column);
    void CellClick(TKVColumn *column);

    // Events of the grid.
    std::function<void(TKVDBGrid *)> BeforeCheckAllClick;
    std::function<void(TKVDBGrid *)> AfterCheckAllClick;
    std::function<void(TKVColumn *)> OnTitleClick; // only while dgTitleClick is set
    std::function<void(TKVColumn *)> OnCellClick;

    // Filter state kept for the titles' filter mark and the emptied grid: the expression the
    // filter dialog built and its "*FIELD*" entries. EmptyFilter drops the dialog's filter.
    QString FiltroColunas;
    QStringList FiltroCampos;
    std::function<void()> EmptyFilter;

    // The ERP user whose layout is stored; by default the per-user setting "Usuario" of
    // "Venda"/"Parametros".
    static std::function<QString()> UsuarioERP;
    static QString UsuarioDoRegistro();
    // Errors of mouse and key handling reach the user through this (an error box by default).
    static std::function<void(QWidget *, const QString &)> MostraErro;

    // State, for the window and for tests.
    int iColumnIndex() const { return FiColumnIndex; }
    int fMouseOverRow() const { return FMouseOverRow; }
    QMenu *_PopupMenuGrid() const;
    TKVEdtDate *oData() const;
    TKVMemo *oMemo() const;
    int NumeroRow() const { return FNumeroRow; }
    bool oOpcoesSalvas() const { return FOpcoesSalvas.has_value(); }
    // Builds the context menu for a right click at this point of the grid (viewport or title
    // coordinates of the grid widget).
    void MontaMenu(const QPoint &posNaGrade);

    // Background the grid paints a data cell with (row of the model, column index), and the font
    // colour; for the painting code and for checking colours without reading pixels.
    QColor CorDeFundo(int linha, int coluna, bool selecionada, QColor *corFonte = nullptr) const;
    // Long text cut to a width: "..." replaces its end (never loops below the ellipsis).
    static QString CortaTexto(const QFontMetrics &fm, const QString &texto, int largura);
    // Opens the in-place editor of the current cell when its column has one: the date editor on
    // the date in textoDoEditor (the cell's text; blank layout when it is no date), or the memo
    // on the field's text.
    bool AbreEditor(const QString &textoDoEditor);

    // Exports, import and print of the context menu (kvdbgridexporta.cpp, kvdbgridpdf.cpp). The
    // exports ask for a file with sdExp, the import with odImp; every file is written under a
    // temporary name beside the chosen one and renamed at the end.
    void ExpDOC(QObject *sender = nullptr);
    void ExpXLS(QObject *sender = nullptr);
    void ExpTXT(QObject *sender = nullptr);
    void ExpXML(QObject *sender = nullptr);
    void ExpHTML(QObject *sender = nullptr);
    void ImportarTXT(QObject *sender = nullptr);
    void ExpPDF(bool paisagem);
    void ExpPDFRetrato(QObject *sender = nullptr) { (void)sender, ExpPDF(false); }
    void ExpPDFPaisagem(QObject *sender = nullptr) { (void)sender, ExpPDF(true); }
    TKVDialogoArquivo *sdExp();
    TKVDialogoArquivo *odImp();
    // The grid's filter dialog (made on first use, owned by the grid).
    TKVDBFilterDialog *KVFilterDialog();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    friend class TKVColumn;
    friend class TKVTitulos;
    friend class TKVIndicador;
    friend class TKVDelegado;
    struct Private;
    std::unique_ptr<Private> d;

    void AplicaOpcoes();
    void NovoLayout();
    void ColunasMudaram();
    void PreparaColunas();
    int LarguraPadrao(const TField *f, const QString &titulo) const;
    std::vector<int> MapaDeColunas() const;
    void AposRecarregar();
    void AntesDeRecarregar();
    void DadosMudaram();
    void EstadoMudou();
    void PosicaoMudou(int linha);
    void AjustaTitulos();
    void AplicaNaVista();
    void MouseDown(QMouseEvent *e, QWidget *origem);
    void MouseUp();
    void TitleClickOrdena(TKVColumn *column);
    bool ColunaDeMarcacaoAtiva(TKVColumn *c) const;
    void OcultaColuna();
    void ExibeColuna(int indice);
    void ExibeTodas();
    void ColunaMovida(int de, int para);
    void LayoutMudou();
    void DesenhaMarcadores(QPainter *p, const QRect &rect, int coluna);
    void DesenhaCanto(QWidget *canto);
    int LarguraComMarcadores(TKVColumn *c, int folga);
    const std::vector<int32_t> *PosicoesDaEscala(int coluna);
    void FechaEditorData(bool escape);
    // An open editor stays open when the focus went to another window (a message box, another
    // program), to a menu (its own context menu) or, for the date editor, into its calendar.
    bool EditorFicaAberto(QWidget *editor, Qt::FocusReason motivo) const;
    // The focus left the date editor's calendar: for somewhere else in the window, the editor closes.
    void FocoMudou(QWidget *antes, QWidget *agora);
    void FechaEditorMemo(bool escape);
    void RegraTabOrder(QWidget *editor);
    void TrataErro(const QString &msg, bool doTitulo = false);
    bool CampoData(const TField *f) const;

    bool FFiltrar = false;
    bool FZebrado = false;
    QColor FZebCor1 = kvcores::clBlack;
    QColor FZebCor2 = kvcores::clBlack;
    bool FExporta = true;
    bool FOrdenacao = false;
    bool FDestacarLinha = false;
    QColor FDestLCor = kvcores::clBlack;
    bool FTituloAutomatico = false;
    int FOptions = 0;
    std::optional<int> FOpcoesSalvas; // oOpcoes
    int FMouseOverRow = 0;
    int FiColumnIndex = -1;
    bool FbMoveuColuna = false;
    bool FbMouseDown = false;
    bool FbEmptyGrid = false;
    int FNumeroRow = 0;
};
