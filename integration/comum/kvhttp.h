#pragma once
// TKVHttp: one HTTP call at a time, waited for in a local event loop that keeps painting and
// timers alive but takes no user input, so the window repaints during a web call and a click
// cannot start a second one. A call made while another is waited for is refused.
//
// Certificates are verified; SetVerificaCertificado(false, host) switches the check off for
// that one host only (a server with a self-made certificate on the company's network).

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

struct TKVRespostaHttp {
    // HTTP status, 0 when no answer came (network error, time-out).
    int Status = 0;
    QByteArray Corpo;
    QList<QPair<QByteArray, QByteArray>> Cabecalhos;
    // Text of a network-level failure (connection refused or dropped, TLS, time-out); empty
    // when the server answered, whatever its status.
    QString ErroRede;
    QNetworkReply::NetworkError Codigo = QNetworkReply::NoError;
    bool TempoEsgotado = false;
    QByteArray Cabecalho(const QByteArray &nome) const;
};

class TKVHttp
{
public:
    TKVHttp();
    ~TKVHttp();
    TKVHttp(const TKVHttp &) = delete;
    TKVHttp &operator=(const TKVHttp &) = delete;

    // Whole-call limit in milliseconds (0: none).
    void SetTempoLimite(int ms) { FTempoLimite = ms; }
    int TempoLimite() const { return FTempoLimite; }
    void SetVerificaCertificado(bool verifica, const QString &host = {});
    // Redirects are followed (never from HTTPS to HTTP) unless switched off; then a redirect
    // answer comes back as it is, for a caller that must decide what goes to the new address.
    void SetSegueRedirecionamentos(bool segue) { FSegueRedirecionamentos = segue; }
    // A body goes to the server at most once per call: a connection that drops before the answer
    // fails the call (the server may have taken the request) instead of being sent again by the
    // network layer. For requests that must not be repeated, such as an order.
    void SetEnvioUnico(bool unico) { FEnvioUnico = unico; }
    // Certificates to trust beyond the system's (a test's own authority, a company's CA).
    void AdicionaAutoridades(const QList<QSslCertificate> &certificados);

    using Cabecalhos = QList<QPair<QByteArray, QByteArray>>;
    TKVRespostaHttp Get(const QUrl &url, const Cabecalhos &cabecalhos = {});
    TKVRespostaHttp Post(const QUrl &url, const QByteArray &corpo, const Cabecalhos &cabecalhos = {});

    // True while a call is being waited for.
    bool Ocupado() const { return FOcupado; }

private:
    TKVRespostaHttp Executa(const QByteArray &verbo, const QUrl &url, const QByteArray &corpo,
                            const Cabecalhos &cabecalhos);
    std::unique_ptr<QNetworkAccessManager> FRede;
    int FTempoLimite = 0;
    bool FOcupado = false;
    bool FSegueRedirecionamentos = true;
    bool FEnvioUnico = false;
    QString FHostSemVerificacao;
    QList<QSslCertificate> FAutoridades;
};

// Raised for a call made while another one is still waited for.
class EKVHttpOcupado : public std::runtime_error
{
public:
    EKVHttpOcupado() : std::runtime_error("HTTP call already in progress") {}
};
