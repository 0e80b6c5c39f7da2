#pragma once
// TKVDBFilterDialog: up to three conditions (column, operator, value) joined by "E" / "Ou",
// turned into the filter expression of a TKVDBGrid's dataset. The application's own filter is
// kept in front of the marker "(3=3)"; the conditions stay in the dialog between uses.
// TFmDBFilterDialog is its window, one panel per condition.

#include "kvdbgrid.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <optional>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TDataSet;
class TKVClientDataSet;

class TFmDBFilterDialog;

class TKVDBFilterDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TKVDBGrid *DBGrid READ DBGrid WRITE SetDBGrid)
    Q_PROPERTY(QString Colunas READ Colunas)
public:
    explicit TKVDBFilterDialog(QObject *owner = nullptr);
    ~TKVDBFilterDialog() override;

    TKVDBGrid *DBGrid() const { return FDBGrid; }
    void SetDBGrid(TKVDBGrid *grid);
    // The dataset's whole filter text as the dialog last set it.
    QString Colunas() const { return FColunas; }
    // "*FIELD*" per condition in force; none before the first confirmation.
    const std::optional<QStringList> &Campos() const { return FCampos; }

    // Shows the window modally; true when it closed with OK.
    bool Execute();
    // Removes the dialog's filter: conditions, column list and the dataset's filter.
    void EmptyFilter();

    TFmDBFilterDialog *FmFiltro() const { return FFmFiltro; }

private:
    friend class TFmDBFilterDialog;
    void DefineColunas(const QString &v);
    void DefineCampos(const std::optional<QStringList> &v);

    QPointer<TKVDBGrid> FDBGrid;
    QString FColunas;
    std::optional<QStringList> FCampos;
    TFmDBFilterDialog *FFmFiltro = nullptr;
};

class TFmDBFilterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFmDBFilterDialog(TKVDBFilterDialog *owner);
    ~TFmDBFilterDialog() override;

    // The ten operators, in code order.
    static const QStringList &NomesOperadores();
    // Display of OPERADOR: the name of the code given by the text's first character; any other
    // text unchanged.
    static QString TextoOperador(const QString &armazenado);
    // Entry: a name stores its code; nothing for any other text.
    static std::optional<int> CodigoOperador(const QString &nome);

    // The condition expression of the current record of TbColunas, for a dataset whose field
    // FIELDNAME has the given type.
    QString ExpressaoCondicao(TDataSet *d) const;

    TKVClientDataSet *TbColunas = nullptr;
    TKVClientDataSet *TbOri = nullptr;
    QPushButton *BitBtn2 = nullptr; // confirm
    QPushButton *BitBtn3 = nullptr; // cancel

    // Row controls of each panel (one per record of TbColunas, in its order).
    struct Painel {
        QFrame *Panel3;
        QComboBox *CbCondicao, *CbColuna, *CbOperador;
        QLineEdit *EdValor;
        QToolButton *Image1, *Image2;
    };
    const std::vector<Painel> &Paineis() const { return FPaineis; }
    QStringList oListColumns;
    QString sFiltrosOriginais;
    TKVDBFilterDialog *oDBFilter = nullptr;

    // The actions of the window's controls.
    void AdicionaCondicao();         // Image1
    void RemoveCondicao(int painel); // Image2 of that panel
    void InsereCondicao(int painel); // Insert key on a panel
    void Confirma();                 // BitBtn2
    void Cancela();                  // BitBtn3

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void MontaPaineis();
    int IndiceDaColuna(const QComboBox *cb, const QString &titulo, const QString &campo) const;
    void GravaNoRegistro(int painel);
    void RestauraDe(TKVClientDataSet *origem, TKVClientDataSet *destino);
    bool FMontando = false;
    bool FRestaurando = false;
    bool FConfirmando = false;
    int FPainelAtual = -1;
    QVBoxLayout *FLayoutPaineis = nullptr;
    std::vector<Painel> FPaineis;
};
