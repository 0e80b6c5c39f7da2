#pragma once
// The work of the "Jadlog" tab: the selection of the printed invoices handed to one carrier into
// the list tbNotasJL, and the pass that posts one shipment order per listed row to the Jadlog
// shipper API and records the tracking row and the invoice's status. The window and the headless
// runner wire buttons and timers to these methods; tests drive them without a window.
//
// The bearer token is a secret: every text this class writes to a log line, an integration log
// row or an error is first cleared of it (a server may echo the Authorization header back).

#include "kvhttp.h"
#include "kvmemdataset.h"
#include "kvnucleo.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class TKVQuery;

class TKVJadlog : public QObject
{
    Q_OBJECT
public:
    TKVJadlog(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent = nullptr);
    ~TKVJadlog() override;

    // The Jadlog list (created by CriaTabela, or on the first selection).
    TKVClientDataSet *const tbNotasJL;

    // Settings: the order endpoint (Endereco), the bearer token (Token) and the carrier code
    // (the text of edtTranspJL in the window, Transportadora in the configuration).
    QString sEndereco;
    QString sToken;
    QString Transportadora;
    // Reads Endereco, Token and Transportadora of section Plataforma.
    void LeConfiguracao();

    // Whole-call limit of each order post and the wait after it, in milliseconds.
    int TempoLimiteMs = 120000;
    int EsperaMs = 500;

    void CriaTabela();
    // Fills the list; false when the carrier is blank or the ERP could not be read.
    bool SelecionaNotasJadlog();
    // Sends an order for every row of the list.
    void EnviaNotasJadlog();
    // One timer tick: a selection and, when it succeeds, a pass. A tick that comes while a
    // selection or a pass is still running (the network waits keep the event loop turning) is
    // refused: false.
    bool Ciclo();
    // Before a tick's selection: the ERP connection still answers or is made again (a server that
    // dropped it would fail every tick until a restart). False, reported once, when it cannot be
    // made yet; the next tick tries again.
    bool RestauraConexoes();
    // True while a selection or a pass runs.
    bool Executando() const { return FExecutando; }

    // The value of campoResultado in the first row of tabela whose key fields are like the key
    // values (lists separated by ";", values already quoted); an unset value when it is null,
    // an empty text when there is no row.
    QVariant LocalizaValor(const QString &tabela, const QString &camposChave, const QString &valoresChave,
                           const QString &campoResultado);
    // The carrier's name for the code (edtDescTransJL); empty when unknown.
    QString NomeTransportadora(const QString &codigo);

    // The order document of the list's current row.
    QByteArray DocumentoPedido() const;
    // Host whose certificate went unchecked in the last pass (empty: all were checked).
    QString HostSemVerificacao() const { return FHostSemVerificacao; }

    // Text with the token (and its escaped forms) replaced by "***", and without the user name
    // and password that Endereco may carry.
    QString SemToken(const QString &texto) const;
    // An address as messages show it: without user name and password.
    static QString SemCredenciais(const QUrl &url);
    static QString SoNumeros(const QString &texto);
    // A JSON number: shortest general form, "." as decimal point, at most 15 significant digits.
    static QString NumeroJSON(double valor);

    static const QString Evento; // "Envio de Nota Fiscal"

private:
    enum class TipoResposta { Sucesso, JaEnviado, Falha };
    struct Resposta {
        TipoResposta Tipo = TipoResposta::Falha;
        QString ShipmentId;
        QString Corpo;
    };
    Resposta Envia(const QByteArray &documento);
    void EnviaLinha();
    void GravaRastreio(const QString &shipmentId);
    void Registra(const QString &texto);
    void GravaLog(const QString &texto, const QString &chave, int status);
    void ConfiguraTLS();
    void Espera(int ms);
    QString Campo(const char *nome) const;

    TKVNucleo &FNucleo;
    TKVRelato &FRelato;
    std::unique_ptr<TKVQuery> QryNotasJL, QryEmpresa, QryRastreio, QryAux;
    std::unique_ptr<TKVHttp> FHttp;
    QString FTabRastreio, FTabNota;
    QString FHostSemVerificacao;
    bool FExecutando = false;
};
