/*
 * Keeps rows in memory for datasets built from field definitions, and keeps the lists of field and
 * index definitions those datasets use. OpenCursor checks FieldDefs and creates the fields. It
 * also copies rows from FCopiarDe, which CopyDataSet sets only for the length of its Open.
 * CloneCursor shares another dataset's data instead of copying it. The sort order comes from
 * IndexFieldNames, or else from a named index. Each change of that order goes through AplicaOrdem,
 * and on failure the previous settings are put back.
 */
#include "kvmemdataset.h"

#include <algorithm>

#include "kvdados.h"
#include "kverros.h"

#include <numeric>

// ---------------------------------------------------------------------------------------------
// TFieldDefs

TFieldDef &TFieldDefs::Add(const QString &name, TFieldType dataType, int size, bool required)
{
    // Add does not check names; OpenCursor rejects duplicates. The returned reference stays valid
    // when later Adds grow the vector, since each def has its own allocation.
    auto def = std::make_unique<TFieldDef>();
    def->Name = name;
    def->DataType = dataType;
    def->Size = size;
    def->Required = required;
    FItens.push_back(std::move(def));
    return *FItens.back();
}

// Compares ignoring case and returns the first match, or -1 when there is none.
int TFieldDefs::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < FItens.size(); ++i)
        if (FItens[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TIndexDefs

TIndexDef &TIndexDefs::Add(const QString &name, const QString &fields, int options)
{
    // Unnamed indexes may repeat; named ones may not, compared ignoring case.
    if (!name.isEmpty() && IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Index '%1' already exists").arg(name));
    auto def = std::make_unique<TIndexDef>();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    FItens.push_back(std::move(def));
    return *FItens.back();
}

void TIndexDefs::Clear()
{
    FItens.clear();
    // Lets the owning dataset drop an IndexName that can no longer be found.
    FDono->IndicesLimpos();
}

int TIndexDefs::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < FItens.size(); ++i)
        if (FItens[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TIndexDef *TIndexDefs::Find(const QString &name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : FItens[size_t(i)].get();
}

const TIndexDef *TIndexDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : FItens[size_t(i)].get();
}

// ---------------------------------------------------------------------------------------------
// TKVMemDataSet

TKVMemDataSet::TKVMemDataSet(QObject *owner) : TDataSet(owner) {}

TKVMemDataSet::~TKVMemDataSet() = default;

void TKVMemDataSet::OpenCursor()
{
    if (FieldDefs.Count() == 0)
        throw EDatabaseError(QStringLiteral("No fields defined. Cannot create dataset"));
    for (int i = 0; i < FieldDefs.Count(); ++i) {
        const TFieldDef &def = FieldDefs[i];
        if (def.Name.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Field definition %1 has no name").arg(i + 1));
        // An earlier def with the same name, ignoring case, makes IndexOf return its position:
        // with "Nome" at 0 and "NOME" at 2, i=2 finds 0 and raises.
        if (FieldDefs.IndexOf(def.Name) != i)
            throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(def.Name));
        if (def.Size < 0)
            throw EDatabaseError(
                QStringLiteral("Invalid size %1 for field '%2'").arg(def.Size).arg(def.Name));
    }
    // Fields are created only after every def has passed, so a bad def raises before any field
    // exists.
    for (int i = 0; i < FieldDefs.Count(); ++i)
        CriaCampo(FieldDefs[i]);
    // Copies the source's visible rows, in its current order and filter.
    if (FCopiarDe) {
        const std::vector<int32_t> linhas = LinhasVisiveisDe(*FCopiarDe);
        Registros().CopiaLinhas(DadosDe(*FCopiarDe), linhas.data(), linhas.size());
    }
}

void TKVMemDataSet::CreateDataSet()
{
    // Closing first rebuilds an open dataset from its current FieldDefs and leaves it with no
    // rows.
    Close();
    Open();
}

void TKVMemDataSet::EmptyDataSet()
{
    EsvaziaDados();
}

void TKVMemDataSet::CopyDataSet(TDataSet &origem)
{
    // Copying onto itself is ignored, since Close would otherwise empty the source before the
    // copy.
    if (&origem == this) return;
    if (!origem.Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    TFieldDefs defs;
    const TKVDados &dados = DadosDe(origem);
    for (int i = 0; i < dados.ColunaCount(); ++i) {
        const TFieldDef &d = dados.Coluna(i).Def();
        // Every copied field is made not required, whatever the source says.
        defs.Add(d.Name, d.DataType, d.Size, false).Precision = d.Precision;
    }
    Close();
    FieldDefs = std::move(defs);
    // FCopiarDe is cleared on both paths, so a later plain Open does not copy again.
    FCopiarDe = &origem;
    try {
        Open();
    } catch (...) {
        FCopiarDe = nullptr;
        throw;
    }
    FCopiarDe = nullptr;
}

void TKVMemDataSet::CloneCursor(TDataSet &origem, bool reset, bool keepSettings)
{
    if (&origem == this) return;
    if (!origem.Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // reset wins over keepSettings: reset gives Nenhuma, keepSettings alone gives Propria, and
    // neither gives DaOrigem.
    const TConfigClone config =
        reset ? TConfigClone::Nenhuma : (keepSettings ? TConfigClone::Propria : TConfigClone::DaOrigem);
    // Null when the source is not a memory dataset; DaOrigem then only clears the order settings.
    auto *mem = dynamic_cast<TKVMemDataSet *>(&origem);
    if (config == TConfigClone::Nenhuma) {
        FIndexFieldNames.clear();
        FIndexName.clear();
    } else if (config == TConfigClone::DaOrigem) {
        FIndexFieldNames.clear();
        FIndexName.clear();
        if (mem) CopiaConfiguracao(*mem);
    }
    CompartilhaDados(origem, config);
    // Rebuilt from the shared fields, so the defs describe the columns the clone now shows.
    FieldDefs.Clear();
    for (const auto &f : Fields())
        FieldDefs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required()).Precision = f->Precision();
    // Only Propria applies this dataset's own order here. If that fails, the settings are cleared
    // so they do not claim an order the clone lacks.
    if (config == TConfigClone::Propria) {
        try {
            AplicaOrdem();
        } catch (const EDatabaseError &) {
            FIndexFieldNames.clear();
            FIndexName.clear();
            throw;
        }
        First();
    }
}

// Index defs are copied one by one, so a later change to one dataset's indexes leaves the other's
// alone.
void TKVMemDataSet::CopiaConfiguracao(const TKVMemDataSet &origem)
{
    FIndices.FItens.clear();
    for (int i = 0; i < origem.FIndices.Count(); ++i)
        FIndices.FItens.push_back(std::make_unique<TIndexDef>(origem.FIndices[i]));
    FIndexFieldNames = origem.FIndexFieldNames;
    FIndexName = origem.FIndexName;
}

void TKVMemDataSet::PreparaVista()
{
    try {
        AplicaOrdem();
    } catch (const EDatabaseError &) {
        // Open, in natural order; the settings no longer claim an order they do not give.
        FIndexFieldNames.clear();
        FIndexName.clear();
        throw;
    }
}

void TKVMemDataSet::FiltroRecusadoNaAbertura(const EDatabaseError &e)
{
    // A filter refused while opening makes the open fail.
    throw e;
}

void TKVMemDataSet::AplicaOrdem()
{
    if (!Active()) return;
    // IndexFieldNames, when not blank, wins over IndexName.
    if (!FIndexFieldNames.trimmed().isEmpty()) {
        DefineOrdem(FIndexFieldNames, QString(), QString(), false);
        return;
    }
    if (!FIndexName.isEmpty() && IndiceLigado()) {
        const TIndexDef *def = FIndices.Find(FIndexName);
        if (!def) throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(FIndexName));
        VerificaIndice(*def);
        if (def->Fields.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Index '%1' has no fields").arg(FIndexName));
        // With ixDescending and no DescFields, the whole index is descending. ixCaseInsensitive
        // with no CaseInsFields likewise makes every field compare ignoring case.
        const bool todosDesc = (def->Options & ixDescending) && def->DescFields.trimmed().isEmpty();
        const QString semCaixa =
            ((def->Options & ixCaseInsensitive) && def->CaseInsFields.trimmed().isEmpty())
                ? def->Fields
                : def->CaseInsFields;
        DefineOrdem(def->Fields, def->DescFields, semCaixa, todosDesc);
        return;
    }
    // With neither setting in force, the rows return to natural order.
    LimpaOrdem();
}

template <typename F> void TKVMemDataSet::MudaIndice(F mudanca)
{
    // Saved so that a failed order puts back the settings that describe the order still in force.
    const QString campos = FIndexFieldNames, nome = FIndexName;
    mudanca();
    try {
        AplicaOrdem();
    } catch (...) {
        FIndexFieldNames = campos;
        FIndexName = nome;
        throw;
    }
}

void TKVMemDataSet::SetIndexFieldNames(const QString &v)
{
    // Setting one kind of order clears the other.
    MudaIndice([&] {
        FIndexFieldNames = v;
        FIndexName.clear();
    });
}

void TKVMemDataSet::SetIndexName(const QString &v)
{
    MudaIndice([&] {
        FIndexName = v;
        FIndexFieldNames.clear();
    });
}

void TKVMemDataSet::IndicesLimpos()
{
    // Only matters when a named index was selected.
    if (FIndexName.isEmpty()) return;
    FIndexName.clear();
    AplicaOrdem();
}

// ---------------------------------------------------------------------------------------------
// The two kinds

TKVClientDataSet::TKVClientDataSet(QObject *owner) : TKVMemDataSet(owner) {}

TKVMemTable::TKVMemTable(QObject *owner) : TKVMemDataSet(owner) {}

void TKVMemTable::SetIndexesActive(bool v)
{
    // A failed order reverts the flag, so it keeps matching the order in force.
    if (v == FIndexesActive) return;
    FIndexesActive = v;
    try {
        AplicaOrdem();
    } catch (...) {
        FIndexesActive = !v;
        throw;
    }
}

void TKVMemTable::VerificaIndice(const TIndexDef &def) const
{
    if (!def.Active) throw EDatabaseError(QStringLiteral("Index '%1' is not active").arg(def.Name));
}

void TKVMemTable::CopiaConfiguracao(const TKVMemDataSet &origem)
{
    TKVMemDataSet::CopiaConfiguracao(origem);
    // The flag is taken only from another memory table; other sources leave it as it was.
    if (const auto *m = dynamic_cast<const TKVMemTable *>(&origem)) FIndexesActive = m->FIndexesActive;
}

// For each visible row of vista, gives its 1-based position in ordenado's order of campo. The
// result is empty when either dataset is closed, the two do not share data, or the field is
// unknown.
std::vector<int32_t> TKVMemDataSet::PosicoesNaOrdem(const TDataSet &vista, const TDataSet &ordenado,
                                                    const QString &campo)
{
    if (!vista.Active() || !ordenado.Active()) return {};
    const TKVDados &dados = DadosDe(vista);
    if (&dados != &DadosDe(ordenado)) return {};
    const int c = dados.IndiceColuna(campo);
    if (c < 0) return {};
    const TKVColuna &col = dados.Coluna(c);
    const std::vector<int32_t> ordem = LinhasVisiveisDe(ordenado);
    // Rank of each row in the sorted cursor: a run of equal values takes its first position.
    std::vector<int32_t> posicao(size_t(dados.Linhas()), 0);
    int32_t inicioDaSerie = 0;
    for (size_t i = 0; i < ordem.size(); ++i) {
        // Equal values share the first position of their run: values 5,5,7 give 1,1,3.
        if (i == 0 || !col.MesmoValor(ordem[i - 1], ordem[i])) inicioDaSerie = int32_t(i + 1);
        posicao[size_t(ordem[i])] = inicioDaSerie;
    }
    const std::vector<int32_t> linhas = LinhasVisiveisDe(vista);
    std::vector<int32_t> resultado(linhas.size(), 0);
    for (size_t i = 0; i < linhas.size(); ++i) {
        int32_t p = posicao[size_t(linhas[i])];
        if (p == 0 && !ordem.empty()) {
            // A row the sorted cursor does not show: look its value up there.
            const int32_t r = linhas[i];
            // Searches ordem with the column's comparison for the first row not below r. When that
            // row holds the same value, r takes its position; otherwise it stays 0.
            const auto it = std::lower_bound(ordem.begin(), ordem.end(), r, [&](int32_t a, int32_t b) {
                return col.Compara(a, b, false) < 0;
            });
            if (it != ordem.end() && col.MesmoValor(*it, r)) p = posicao[size_t(*it)];
        }
        resultado[i] = p;
    }
    return resultado;
}
