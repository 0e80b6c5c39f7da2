#pragma once
// TfrmCpoBusca: the search window "Pesquisa Padrão" the search button opens. It runs the search
// statement with the typed text as a condition (or filters its local copy in multiple-selection
// mode), lets the user pick the key column and the match mode, and hands the chosen row(s) back
// to the button's close event. It frees itself when it closes.

#include "kvdatabase.h"
#include "kvdataset.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TKVDBGrid;
class TKVQuery;
class TKVMemTable;
class TPesquisa;

class TfrmCpoBusca : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCpoBusca(QWidget *parent = nullptr);
    ~TfrmCpoBusca() override;

    static const QString CaptionPadrao; // "Pesquisa Padrão"

    // The result is read in blocks: the first fills the grid with a margin, more come as the grid
    // scrolls, and the rest a block at a time while the window is idle. Whatever needs every row
    // (the filter of multiple selection, ListaSelecao, Locate past the rows read) reads the rest
    // first.
    static constexpr int BlocoInicial = 200;
    static constexpr int BlocoOcioso = 200;
    static constexpr int FatiaOciosaMs = 10;

    // State handed over by the search button.
    QString vTabela;
    QString vChave;
    QString VEmpresa;
    QStringList FWhere;
    QStringList FSQL;
    QPointer<TDataSet> FTable;
    bool FMultiCel = false;
    std::function<void(QObject *)> EOnFecha;
    QPointer<TPesquisa> fPesquisa;
    TKVDatabase *BaseDados = nullptr;
    int BuscaTipo = 0;
    // From the stored definition.
    QString vForm;
    QString vbpl;
    // Last searched text.
    QString sTexto;

    // Controls.
    QLabel *lblPor = nullptr;
    QLabel *lblProcurar = nullptr;
    QComboBox *CbCaption = nullptr;
    QComboBox *CbTipo = nullptr;
    QLineEdit *EdtBusca = nullptr;
    QToolButton *imgConsulta = nullptr;
    QToolButton *ImgCadastra = nullptr;
    TKVDBGrid *DBGrid1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QTimer *Timer1 = nullptr;
    // Reads the rest of the result a block at a time while the window is idle.
    QTimer *TimerCarga = nullptr;
    TKVQuery *QryBusca = nullptr;
    TKVMemTable *TbBusca = nullptr;

    // Per result column, in result order: name (key list), caption, data type.
    QStringList Campos() const { return FCampos; }
    QStringList Titulos() const { return FTitulos; }
    TFieldType TipoChave() const { return FTipoChave; }

    void MontaPesquisa();
    void ExecutaBusca(const QStringList &sql, const QString &ordem, const QString &texto);
    void FiltraSelecao();
    // One tick of Timer1: searches again when the trimmed text changed.
    void Timer1Timer();
    // The magnifier: searches again whatever the text.
    void Consulta();
    void Confirma();
    void IncluirNovo();

    // Value of a column of the chosen row (or the checked values in multiple selection).
    QVariant RetornoPesquisa(const QString &campo);
    QString ListaSelecao(const QString &campo);

    // The data set the grid shows (the result, or the local copy in multiple selection).
    TDataSet *Resultado() const;

    // Restyles a registration window (fonts, buttons, grids) before it shows.
    static void RestilizaTela(QWidget *tela);

    // Message boxes of the search components (tests put a recorder in its place).
    static std::function<void(QWidget *pai, const QString &titulo, const QString &texto)> MostraMensagem;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void Pesquisa();
    void TrocaCaption(int indice);
    void MontaColunas();
    void CarregaNoOcio();
    void CarregaCopia();
    void MarcaAtual();
    bool PodeIncluir(const QString &usuario);
    void DefineLista(const TDataSet &ds);

    QStringList FCampos;
    QStringList FTitulos;
    QList<TFieldType> FTipos;
    TFieldType FTipoChave = TFieldType::ftString;
    bool FMontado = false;
    // What the grid's columns were made for (fields, captions, key); the same again keeps them.
    QStringList FColunasMontadas;
};
