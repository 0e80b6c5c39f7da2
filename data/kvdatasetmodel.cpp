/*
 * Shows a TDataSet as a flat Qt table model whose rows are the records read so far plus, while
 * inserting, one pending row for the new record, and whose columns are the dataset's fields or a
 * chosen map of field indexes. The model follows the dataset through its signals: each row-level
 * signal pair becomes a begin/end insert or remove, while broader changes become a full reset.
 * After each change Confere compares the counts and resets when they disagree. Cells are read
 * through ValorRegistro or, on the pending row, the edit buffer, and setData moves the cursor,
 * edits and posts. Blocks still on the server are read only when the view asks through
 * canFetchMore and fetchMore.
 */
#include "kvdatasetmodel.h"

#include "kverros.h"
#include "kvfields.h"

TKVDataSetModel::TKVDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

// Drops the connections made by SetDataSet, so the dataset's signals stop reaching this model as
// it goes away.
TKVDataSetModel::~TKVDataSetModel()
{
    for (const auto &c : FConexoes)
        disconnect(c);
}

// Setting the same dataset again does nothing; otherwise the old dataset's connections are cut
// before the new ones are made, and the final Recarrega rebuilds the model for the new dataset, or
// leaves it empty for null.
void TKVDataSetModel::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == FDataSet) return;
    for (const auto &c : FConexoes)
        disconnect(c);
    FConexoes.clear();
    FDataSet = dataSet;
    if (dataSet) {
        // Each "about to" and "done" signal of a pair goes to the same handler, told apart by the
        // bool, and the handler carries the row between the two calls in FMudanca.
        FConexoes << connect(dataSet, &TDataSet::DadosAlterados, this, &TKVDataSetModel::Recarrega)
                  << connect(dataSet, &TDataSet::RegistroAlterado, this, &TKVDataSetModel::AoAlterarRegistro)
                  << connect(dataSet, &TDataSet::RegistroSeraInserido, this,
                             [this](int pos) { AoInserirRegistro(pos, true); })
                  << connect(dataSet, &TDataSet::RegistroInserido, this,
                             [this](int pos) { AoInserirRegistro(pos, false); })
                  << connect(dataSet, &TDataSet::RegistroSeraRemovido, this,
                             [this](int pos) { AoRemoverRegistro(pos, true); })
                  << connect(dataSet, &TDataSet::RegistroRemovido, this,
                             [this](int pos) { AoRemoverRegistro(pos, false); })
                  << connect(dataSet, &TDataSet::EstadoAlterado, this, &TKVDataSetModel::AoAlterarEstado)
                  << connect(dataSet, &TDataSet::ValorAlterado, this, &TKVDataSetModel::AoAlterarValor)
                  << connect(dataSet, &TDataSet::RegistrosAnexados, this, &TKVDataSetModel::AoAnexarRegistros)
                  << connect(dataSet, &TDataSet::PosicaoAlterada, this,
                             [this] { emit LinhaAtualAlterada(LinhaAtual()); })
                  << connect(dataSet, &QObject::destroyed, this, [this] {
                         // Once the dataset is destroyed the model forgets it and empties, so no
                         // later call reads a deleted object.
                         FDataSet = nullptr;
                         Recarrega();
                     });
    }
    Recarrega();
}

void TKVDataSetModel::DefineCaixaMarcacao(int coluna, const QString &valorMarcado,
                                          const QString &valorDesmarcado)
{
    // The setting is kept even for a column not shown yet; dataChanged goes out only when that
    // column and some rows exist.
    FCaixas[coluna] = {valorMarcado, valorDesmarcado};
    if (coluna >= 0 && coluna < FColunas && FLinhas > 0)
        emit dataChanged(index(0, coluna), index(FLinhas - 1, coluna));
}

void TKVDataSetModel::RemoveCaixaMarcacao(int coluna)
{
    FCaixas.erase(coluna);
    if (coluna >= 0 && coluna < FColunas && FLinhas > 0)
        emit dataChanged(index(0, coluna), index(FLinhas - 1, coluna));
}

void TKVDataSetModel::DefineColunas(const std::vector<int> &campos)
{
    FMapa = campos;
    FComMapa = true;
    Recarrega();
}

void TKVDataSetModel::GuardaColunas(const std::vector<int> &campos)
{
    // Unlike DefineColunas this stores the map without a reset; the model applies it at its next
    // Recarrega, which Confere also triggers once the column count no longer matches the map.
    FMapa = campos;
    FComMapa = true;
}

void TKVDataSetModel::LimpaColunas()
{
    FMapa.clear();
    FComMapa = false;
    Recarrega();
}

int TKVDataSetModel::CampoDaColuna(int coluna) const
{
    // Returns -1 with no dataset, for a column outside the model, or for a mapped field index not
    // below FieldCount. Example: map {3, 0} on a dataset of three fields gives -1 for column 0 and
    // 0 for column 1.
    if (!FDataSet || coluna < 0 || coluna >= FColunas) return -1;
    const int campo = FComMapa ? FMapa[size_t(coluna)] : coluna;
    return campo < FDataSet->FieldCount() ? campo : -1;
}

int TKVDataSetModel::ColunasEsperadas() const
{
    // Callers check FDataSet first; this reads it unconditionally.
    return FComMapa ? int(FMapa.size()) : FDataSet->FieldCount();
}

// ---------------------------------------------------------------------------------------------
// Following the dataset

void TKVDataSetModel::Recarrega()
{
    // FEmMudanca is saved and restored so a reset inside another change leaves the outer flag as
    // it was; while it is set canFetchMore refuses.
    const bool emMudanca = FEmMudanca;
    FEmMudanca = true;
    beginResetModel();
    FLinhas = 0;
    FColunas = 0;
    FPendente = -1;
    if (FDataSet && FDataSet->Active()) {
        FColunas = ColunasEsperadas();
        // Only the rows already read are counted, so opening a view does not pull every block from
        // the server. Example: 5 rows read and an insert at position 2 give FLinhas 6 and
        // FPendente 2.
        FLinhas = RegistrosDoDataSet();
        if (FDataSet->State() == TDataSetState::dsInsert) {
            FPendente = FDataSet->PosicaoInsercao();
            ++FLinhas;
        }
    }
    endResetModel();
    FEmMudanca = emMudanca;
}

int TKVDataSetModel::LinhaDaPosicao(int pos) const
{
    // Rows at or after the pending row shift down by one. Example with FPendente 2: position 1
    // stays row 1, position 2 becomes row 3.
    return (FPendente >= 0 && pos >= FPendente) ? pos + 1 : pos;
}

int TKVDataSetModel::PosicaoDaLinha(int linha) const
{
    if (FPendente >= 0) {
        // The pending row has no dataset position; -1 tells callers to read the edit buffer.
        // Example with FPendente 2: row 4 maps to position 3.
        if (linha == FPendente) return -1;
        if (linha > FPendente) return linha - 1;
    }
    return linha;
}

int TKVDataSetModel::LinhaAtual() const
{
    if (!FDataSet || !FDataSet->Active()) return -1;
    // While inserting, the current record is the pending row.
    if (FPendente >= 0) return FPendente;
    const int pos = FDataSet->IndiceAtual();
    return pos < 0 ? -1 : LinhaDaPosicao(pos);
}

// The model's count must stay the dataset's; should a change ever arrive in a way not
// followed row by row, the model starts over rather than show wrong rows.
void TKVDataSetModel::Confere()
{
    if (!FDataSet || !FDataSet->Active()) return;
    const int esperado = RegistrosDoDataSet() + (FDataSet->State() == TDataSetState::dsInsert ? 1 : 0);
    if (esperado != FLinhas || FColunas != ColunasEsperadas()) Recarrega();
}

void TKVDataSetModel::AoAlterarRegistro(int pos)
{
    const int linha = LinhaDaPosicao(pos);
    if (linha >= 0 && linha < FLinhas && FColunas > 0)
        emit dataChanged(index(linha, 0), index(linha, FColunas - 1));
    Confere();
}

void TKVDataSetModel::AoInserirRegistro(int pos, bool antes)
{
    if (antes) {
        const int linha = LinhaDaPosicao(pos);
        // A row may go right after the last one (linha == FLinhas); an impossible row is marked -2
        // so the matching "done" signal skips endInsertRows and Confere resets instead.
        FMudanca = (linha >= 0 && linha <= FLinhas) ? linha : -2;
        if (FMudanca >= 0) beginInsertRows(QModelIndex(), linha, linha);
        return;
    }
    if (FMudanca >= 0) {
        // The count grows before endInsertRows so the views read the new rowCount when they react.
        ++FLinhas;
        endInsertRows();
    }
    FMudanca = -1;
    Confere();
}

void TKVDataSetModel::AoRemoverRegistro(int pos, bool antes)
{
    if (antes) {
        const int linha = LinhaDaPosicao(pos);
        // Only an existing row can be removed; anything else is marked -2 and left to Confere.
        FMudanca = (linha >= 0 && linha < FLinhas) ? linha : -2;
        if (FMudanca >= 0) beginRemoveRows(QModelIndex(), linha, linha);
        return;
    }
    if (FMudanca >= 0) {
        --FLinhas;
        endRemoveRows();
    }
    FMudanca = -1;
    Confere();
}

void TKVDataSetModel::AoAlterarEstado()
{
    if (!FDataSet || !FDataSet->Active()) {
        Recarrega();
        return;
    }
    // The pending row is kept where the dataset says the insert shows. When it moves or ends, the
    // old row is removed before any new one is inserted, so each begin/end pair sees consistent
    // counts.
    const int desejado = FDataSet->State() == TDataSetState::dsInsert ? FDataSet->PosicaoInsercao() : -1;
    if (desejado == FPendente) return;
    if (FPendente >= 0) {
        beginRemoveRows(QModelIndex(), FPendente, FPendente);
        FPendente = -1;
        --FLinhas;
        endRemoveRows();
    }
    if (desejado >= 0) {
        beginInsertRows(QModelIndex(), desejado, desejado);
        FPendente = desejado;
        ++FLinhas;
        endInsertRows();
    }
}

// The rows read so far: counting them must not read the rest.
int TKVDataSetModel::RegistrosDoDataSet() const
{
    return FDataSet->RegistrosCarregados();
}

void TKVDataSetModel::AoAnexarRegistros(int primeiro, int ultimo)
{
    if (!FDataSet || !FDataSet->Active() || ultimo < primeiro) return;
    // Rows read after all the others: appended, unless the model is not where the dataset was.
    if (FPendente >= 0 || primeiro != FLinhas || FMudanca != -1) {
        Recarrega();
        return;
    }
    const bool emMudanca = FEmMudanca;
    FEmMudanca = true;
    beginInsertRows(QModelIndex(), primeiro, ultimo);
    // Example: 1000 rows shown and a block of 1000 arrives as 1000..1999, so FLinhas becomes 2000.
    FLinhas = ultimo + 1;
    endInsertRows();
    FEmMudanca = emMudanca;
    Confere();
}

bool TKVDataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // Not from a handler of a change still being told (a reset, rows appended): the next block
    // waits for the next ask.
    return !parent.isValid() && !FEmMudanca && FMudanca == -1 && FDataSet && FDataSet->CarregamentoPendente();
}

void TKVDataSetModel::fetchMore(const QModelIndex &parent)
{
    // Views call this themselves, so a read failure is stored in FUltimoErro instead of being
    // thrown into them.
    if (!canFetchMore(parent)) return;
    try {
        FDataSet->CarregaMaisRegistros();
    } catch (const Exception &e) {
        // The reading stopped (the cursor is gone); the rows read stay.
        FUltimoErro = e.Message();
    }
}

void TKVDataSetModel::AoAlterarValor(int campo)
{
    const int linha = LinhaAtual();
    if (linha < 0 || linha >= FLinhas) return;
    // A field may be mapped to several columns; each one on the current row is refreshed.
    for (int c = 0; c < FColunas; ++c)
        if (CampoDaColuna(c) == campo) emit dataChanged(index(linha, c), index(linha, c));
}

// ---------------------------------------------------------------------------------------------
// Reading

int TKVDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FLinhas;
}

int TKVDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FColunas;
}

QVariant TKVDataSetModel::ValorDaCelula(int linha, int coluna) const
{
    const int campo = CampoDaColuna(coluna);
    if (campo < 0) return {};
    const int pos = PosicaoDaLinha(linha);
    // The pending row has no stored record; the field's value is the edit buffer.
    if (pos < 0) return FDataSet->Fields()[size_t(campo)]->Value(); // the edit buffer
    return FDataSet->ValorRegistro(pos, campo);
}

QVariant TKVDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !FDataSet || index.row() >= FLinhas || index.column() >= FColunas) return {};
    const auto caixa = FCaixas.find(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A check-box column shows no text, only its check state.
        if (caixa != FCaixas.end()) return {};
        if (const int campo = CampoDaColuna(index.column()); campo >= 0)
            if (const auto *n =
                    dynamic_cast<const TKVNumericField *>(FDataSet->Fields()[size_t(campo)].get()))
                return n->DisplayText(ValorDaCelula(index.row(), index.column()));
        return TField::TextoDoValor(ValorDaCelula(index.row(), index.column()));
    case Qt::EditRole:
        return ValorDaCelula(index.row(), index.column());
    case Qt::CheckStateRole:
        if (caixa == FCaixas.end()) return {};
        // Checked only when the cell's text equals the marked text; any other value, null
        // included, shows unchecked.
        return TField::TextoDoValor(ValorDaCelula(index.row(), index.column())) == caixa->second.marcado
                   ? Qt::Checked
                   : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        if (caixa != FCaixas.end()) return int(Qt::AlignCenter);
        const int campo = CampoDaColuna(index.column());
        if (campo < 0) return int(Qt::AlignLeft | Qt::AlignVCenter);
        return KVTipoNumerico(FDataSet->Fields()[size_t(campo)]->DataType())
                   ? int(Qt::AlignRight | Qt::AlignVCenter)
                   : int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TKVDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        const int campo = CampoDaColuna(section);
        if (campo < 0) return {};
        return FDataSet->Fields()[size_t(campo)]->DisplayLabel();
    }
    if (section < 0 || section >= FLinhas) return {};
    // Row numbers start at 1 and count the pending row too.
    return section + 1;
}

Qt::ItemFlags TKVDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !FDataSet || index.column() >= FColunas) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int campoDaColuna = CampoDaColuna(index.column());
    // A column whose field is gone can be selected but not changed.
    if (campoDaColuna < 0) return f;
    const bool somenteLeitura = FSomenteLeitura || FDataSet->Fields()[size_t(campoDaColuna)]->ReadOnly();
    if (somenteLeitura) return f;
    // A check-box column is toggled by check state instead of being edited as text.
    if (FCaixas.count(index.column())) return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TKVDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !FDataSet || !FDataSet->Active() || index.row() >= FLinhas ||
        index.column() >= FColunas || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const auto caixa = FCaixas.find(index.column());
    QVariant valor = value;
    if (caixa != FCaixas.end()) {
        if (role != Qt::CheckStateRole) return false;
        // Qt::Checked stores the marked text; any other state stores the unmarked text.
        valor = value.toInt() == Qt::Checked ? caixa->second.marcado : caixa->second.desmarcado;
    } else if (role != Qt::EditRole) {
        return false;
    }
    TDataSet *ds = FDataSet;
    TField *campo = ds->Fields()[size_t(CampoDaColuna(index.column()))].get();
    const int pos = PosicaoDaLinha(index.row());
    bool iniciou = false;
    FUltimoErro.clear();
    try {
        if (pos < 0) {
            // The record being inserted: only the field; the caller posts it.
            campo->SetValue(valor);
            // Setting the field is enough here because the value joins the insert already under
            // way.
            return true;
        }
        // An edit or insert on another record is posted before the cursor moves off it; SetRecNo
        // counts from 1, hence pos + 1.
        if (ds->State() != TDataSetState::dsBrowse && ds->IndiceAtual() != pos) ds->CheckBrowseMode();
        if (ds->IndiceAtual() != pos) ds->SetRecNo(pos + 1);
        // If posting or moving left the cursor on another record (rows moved or filtered out),
        // nothing is written.
        if (ds->IndiceAtual() != pos) return false;
        // iniciou records whether this call started the edit. Only such an edit is posted here or
        // cancelled on failure, so an edit already under way on this record keeps its other
        // changes pending.
        if (ds->State() == TDataSetState::dsBrowse) {
            ds->Edit();
            iniciou = true;
        }
        campo->SetValue(valor);
        if (iniciou) ds->Post();
        return true;
    } catch (const Exception &e) {
        // The message is kept for the caller, and any edit this call started is cancelled so the
        // dataset is back in browse mode.
        FUltimoErro = e.Message();
        if (iniciou && ds->State() != TDataSetState::dsBrowse) ds->Cancel();
        return false;
    }
}
