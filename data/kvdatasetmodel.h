#pragma once
// A table model over any dataset, for a QTableView: one row per record the dataset shows (its
// filter and order), one column per field, titled with the field's DisplayLabel. The cursor
// does not move to read a cell. A record being inserted shows as a row at its place until it is
// posted or cancelled; the record being edited shows its unposted values.
//
// Editing a cell positions the dataset on its record and writes the field (edit and post when
// the dataset was browsing; only the field when that record was already being edited or
// inserted). A text column can be shown as a check box (Qt::CheckStateRole): checked while the
// field holds the checked value; toggling writes the checked or the unchecked value.
//
// A dataset that reads its rows in blocks (TKVQuery::TamanhoBloco) shows the rows read so far;
// the view asks for the next block through canFetchMore/fetchMore as it scrolls to the end.

#include "kvdataset.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <map>
#include <vector>

class TKVDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TKVDataSetModel(QObject *parent = nullptr);
    ~TKVDataSetModel() override;

    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *dataSet);

    // Which field each column shows (-1: an empty column, for a column bound to a field the
    // dataset does not have). Without a map, one column per field in field order.
    void DefineColunas(const std::vector<int> &campos);
    // The same without reading the rows again: for a map made while the dataset is about to be
    // read again anyway (from a handler of DadosAlterados connected before the model's).
    void GuardaColunas(const std::vector<int> &campos);
    void LimpaColunas();
    // Field shown by a column (-1 when none).
    int CampoDaColuna(int coluna) const;

    void DefineCaixaMarcacao(int coluna, const QString &valorMarcado, const QString &valorDesmarcado);
    void RemoveCaixaMarcacao(int coluna);
    bool SomenteLeitura() const { return FSomenteLeitura; }
    void SetSomenteLeitura(bool v) { FSomenteLeitura = v; }

    // Row of the model of the dataset's current record (-1 when none); the record of a row
    // (0-based position in the dataset, -1 for the record being inserted).
    int LinhaAtual() const;
    int PosicaoDaLinha(int linha) const;
    // Message of the last edit the dataset refused.
    QString UltimoErro() const { return FUltimoErro; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // The dataset's current record moved (row of the model, -1 when none).
    void LinhaAtualAlterada(int linha);

private:
    struct CaixaMarcacao {
        QString marcado, desmarcado;
    };
    void Recarrega();
    void AoAlterarRegistro(int pos);
    void AoInserirRegistro(int pos, bool antes);
    void AoRemoverRegistro(int pos, bool antes);
    void AoAlterarEstado();
    void AoAlterarValor(int campo);
    void AoAnexarRegistros(int primeiro, int ultimo);
    int RegistrosDoDataSet() const;
    void Confere();
    int LinhaDaPosicao(int pos) const;
    QVariant ValorDaCelula(int linha, int coluna) const;

    QPointer<TDataSet> FDataSet;
    QList<QMetaObject::Connection> FConexoes;
    int FLinhas = 0;
    int FColunas = 0;
    int FPendente = -1;      // row of the record being inserted
    int FMudanca = -1;       // row being inserted or removed between the dataset's two signals
    bool FEmMudanca = false; // between the signals of a reset or of a block of rows read
    bool FSomenteLeitura = false;
    std::map<int, CaixaMarcacao> FCaixas;
    std::vector<int> FMapa;
    bool FComMapa = false;
    int ColunasEsperadas() const;
    QString FUltimoErro;
};
