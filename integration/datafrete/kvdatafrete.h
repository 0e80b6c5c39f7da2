#pragma once
// The quote-and-apply work of the "Data Frete" tab: the quotation run (Consultar) that asks the
// DataFrete service for quotes of every invoice still carrying the placeholder carrier, and the
// recording (Gravar) of the checked quotes into the ERP, with the grace period of each invoice
// moving its receivables. The window binds its grids to tbNotas and tbTransp and wires buttons
// to these methods; tests drive them without a window.

#include "kvdatafretews.h"
#include "kvmemdataset.h"
#include "kvnucleo.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TKVQuery;

// The quote list: a client dataset that can name the row of its current record, so that the
// one-choice rule can tell the row being stored from its siblings.
class TKVTabelaCotacoes : public TKVClientDataSet
{
    Q_OBJECT
public:
    using TKVClientDataSet::TKVClientDataSet;
    // Rows shown, in order (row numbers kept for life).
    std::vector<int32_t> Linhas() const { return LinhasVisiveis(); }
    // Row of the current record (also while it is being edited); -1 when none.
    int32_t LinhaAtual() const;
};

class TKVDataFrete : public QObject
{
    Q_OBJECT
public:
    TKVDataFrete(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent = nullptr);
    ~TKVDataFrete() override;

    // The invoice list and the quote list (created by CriaTabelas).
    TKVClientDataSet *const tbNotas;
    TKVTabelaCotacoes *const tbTransp;
    // The SOAP client of the service.
    TKVClienteSoap HTTPDataCenter;

    // Start-up in DATAFRETE mode: both lists created, empty.
    void CriaTabelas();
    // The quotation run.
    void Consultar();
    // Records the checked quotes, then runs a quotation again.
    void Gravar();
    // Leaving EdtNota: the first invoice whose Fatura is exactly this becomes current.
    void LocalizaNota(const QString &fatura);

    // Progress of a run or a recording (value, maximum).
    std::function<void(int valor, int maximo)> Progresso;
    // True while a run or a recording is going on (a second one is refused).
    bool Executando() const { return FExecutando; }
    // Host whose certificate went unchecked in the last run (empty: all were checked).
    QString HostSemVerificacao() const { return FHostSemVerificacao; }
    // Whole-call limit of each service call, in milliseconds.
    int TempoLimiteMs = 60000;

    // Value conversions of the service's texts.
    static QString RemoveAspas(const QString &texto);
    static double ValorDecimal(const QString &texto);
    // 7-bit ASCII: accents dropped, other characters outside ASCII become "?".
    static QString ParaAscii(const QString &texto);

private:
    void ConsultaNota(BuscaFreteWebServicePort &porta, const QString &cepOrigem);
    void TrataResposta(const QString &fatura, const QString &resultado);
    void AdicionaCotacao(const QString &fatura, const QString &cnpj, const QString &codigo,
                         const QString &nome, double valor, int prazo, const QString &tabela);
    void FiltraCotacoes();
    void UmaEscolhaPorNota();
    void Avisa(int valor, int maximo);
    void ConfiguraTLS(const QString &caminho);

    TKVNucleo &FNucleo;
    TKVRelato &FRelato;
    std::unique_ptr<TKVQuery> QryEmpresa, QryTransp, QryNotas, QryCubagem, QryAux;
    TKVTabelaCotacoes *FClone = nullptr;
    QHash<QString, int> FTranspPorCGC; // first register row of each CGC
    std::vector<std::array<QString, 3>> FTransportadoras;
    QString FLogin, FSenha, FChave, FTransPadrao, FCaminho;
    QString FHostSemVerificacao;
    bool FSuspenso = false;
    bool FExecutando = false;
    int FMaximo = 0;
};
