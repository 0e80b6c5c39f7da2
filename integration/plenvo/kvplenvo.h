#pragma once
// The Plenvo exchange-table integration: the invoice key between the ERP and the exchange tables,
// the automatic cycle (cancellations, answers, new invoices with their cubage), the import of the
// platform's answers and the older single-table cycle (INTEGRACAO_TOLV). The window, the headless
// runner and the tests drive the same class; it reports through TKVRelato (memo lines, notices)
// and TKVNucleo::GravaLogIntegracao (LOG_INTEGRACAO rows).

#include "kvnucleo.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TKVQuery;

namespace kvplenvo
{
// Integer value of a text, 0 when it is not a number.
int Inteiro(const QString &texto);
// NUMERO_NF (and ID, PEDIDO) of an ERP invoice key: its first 6 characters as a number.
inline int NumeroNF(const QString &fatura)
{
    return Inteiro(fatura.left(6));
}
// The ERP invoice key of an exchange row: with series control ("S") and a number of fewer than
// 7 characters, the number followed by the series; zeros in front up to 7 (series) or 6 characters.
QString ChaveFatura(const QString &numeroNF, const QString &serieNF, const QString &contrSerie);
// Text shown for a status code of NOTA.STATUS_VEXLO (empty for an unknown code).
QString DescricaoSituacao(const QString &codigo);
} // namespace kvplenvo

class TKVPlenvo : public QObject
{
    Q_OBJECT
public:
    TKVPlenvo(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent = nullptr);
    ~TKVPlenvo() override;

    // One automatic cycle: cancellations, answers, new invoices. False when it ended with an
    // outer error (already reported through ErroCiclo).
    bool CicloPlenvo();
    // One cycle of the older single-table exchange.
    bool CicloTolv();
    // Total cubage of one invoice: each box once, unpacked items by product cubage.
    double CalculaCubagem(const QString &fatura);
    // Answers 2, 7 and 13 of the platform into the ERP (errors reach the caller).
    void ImportaConfirmadas();
    // Answers 2 only, with the monitoring screen's wording.
    void ImportaConfirmadasManual();

    // Timer/Espera: seconds the Tolv cycle waits for each answer.
    int IEspera = 0;
    // The current date of DATA_REMESSA.
    std::function<QDate()> Hoje;
    // A wait of the given milliseconds that processes no window events (the Tolv wait).
    std::function<void(int ms)> Espera;
    // The outer error of a cycle ("Erro : " + message). Without it, TKVRelato::MostraErro.
    std::function<void(const QString &texto)> ErroCiclo;
    // Called once the selection of new invoices is open (tests put a second monitor here).
    std::function<void()> AposSelecaoNovas;

    // Statements run and commits made by this object (LOG_INTEGRACAO rows count their select,
    // insert and commit), for the benchmark.
    qint64 Comandos = 0;
    qint64 Commits = 0;
    // Message of the last outer error (empty when the last cycle ended well).
    QString UltimoErro;

    // A value of a statement, bound to the parameter of that name (the translator never reads
    // it). Its type is the column's: text, integer, floating point or date.
    struct Valor {
        const char *nome;
        QVariant valor;
    };
    static void Liga(TKVQuery &q, std::initializer_list<Valor> valores);
    // Statements of the cycles (also used by the monitoring screen).
    TKVQuery &Abre(TKVQuery &q, std::initializer_list<QString> linhas,
                   std::initializer_list<Valor> valores = {});
    TKVQuery &Executa(TKVQuery &q, std::initializer_list<QString> linhas,
                      std::initializer_list<Valor> valores = {});
    void Commit1();
    void Commit2();
    void GravaLog(const QString &descricao, const QString &chave, const QString &evento, int status);
    // NomeTabela, resolved once per cycle or command.
    QString Tabela(const QString &logico);
    void EsqueceTabelas() { FTabelas.clear(); }
    // EMP_CONTR_SERIE of the selected company.
    QString ContrSerie();
    // Carrier (CODIGO, NOME) whose CGC is the CNPJ as given or formatted.
    std::pair<QString, QString> Transportadora(const QString &cnpj);

    TKVNucleo &Nucleo() { return FNucleo; }
    TKVRelato &Relato() { return FRelato; }

    std::unique_ptr<TKVQuery> Query1, QueryAux1, QryCubagem, Query2, QueryAux2;

private:
    void Cancelamentos();
    void NovasNotas();
    void EnviaNota(TKVQuery &nota, const QString &cnpjEmpresa, const QString &transPadrao, int &nf);
    void InsereNaTroca(TKVQuery &nota, const QString &cnpjEmpresa, int status, int &nf);
    bool JaNaTroca(int nf, const QString &serie);
    void RetentaFalhas(const QStringList &chaves, const QString &cnpjEmpresa, int &nf);
    void RecuperaFalhas();
    void Importa(bool manual);
    void CancelamentosTolv();
    void NovasNotasTolv();
    void ReportaErro(const QString &mensagem);
    void IniciaTransacoes();
    // The connections checked (and made again) before a cycle; false, reported once, when one
    // cannot be made yet.
    bool RestauraConexoes();

    TKVNucleo &FNucleo;
    TKVRelato &FRelato;
    QHash<QString, QString> FTabelas;
    // Invoices whose exchange insert failed, by "FATURA|SERIE": they keep the status written when
    // they were taken (so "Consultar" lists them) and each later cycle sends them again; the
    // message last logged makes a retry log again only when the failure changes.
    struct FalhaEnvio {
        QString fatura, serie, mensagem;
        int status = 0;
    };
    QHash<QString, FalhaEnvio> FFalhasEnvio;
    // Those of an earlier run are looked for once, in the first cycle that gets that far.
    bool FFalhasRecuperadas = false;
    // Answers 2 left waiting (no freight value), logged once.
    QHash<QString, QString> FRetornosPendentes;
    bool FExecutando = false;
};
