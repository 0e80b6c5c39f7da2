#include "kvhttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

QByteArray TKVRespostaHttp::Cabecalho(const QByteArray &nome) const
{
    for (const auto &[n, v] : Cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return {};
}

TKVHttp::TKVHttp() : FRede(std::make_unique<QNetworkAccessManager>()) {}

TKVHttp::~TKVHttp() = default;

void TKVHttp::SetVerificaCertificado(bool verifica, const QString &host)
{
    FHostSemVerificacao = verifica ? QString() : host.toLower();
}

void TKVHttp::AdicionaAutoridades(const QList<QSslCertificate> &certificados)
{
    FAutoridades += certificados;
}

TKVRespostaHttp TKVHttp::Get(const QUrl &url, const Cabecalhos &cabecalhos)
{
    return Executa("GET", url, {}, cabecalhos);
}

TKVRespostaHttp TKVHttp::Post(const QUrl &url, const QByteArray &corpo, const Cabecalhos &cabecalhos)
{
    return Executa("POST", url, corpo, cabecalhos);
}

TKVRespostaHttp TKVHttp::Executa(const QByteArray &verbo, const QUrl &url, const QByteArray &corpo,
                                 const Cabecalhos &cabecalhos)
{
    if (FOcupado) throw EKVHttpOcupado();
    FOcupado = true;
    struct Libera {
        bool &b;
        ~Libera() { b = false; }
    } libera{FOcupado};

    QNetworkRequest pedido(url);
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        FSegueRedirecionamentos ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                : QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[nome, valor] : cabecalhos)
        pedido.setRawHeader(nome, valor);
    if (!FAutoridades.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(FAutoridades);
        pedido.setSslConfiguration(ssl);
    }

    QNetworkReply *resposta = FRede->sendCustomRequest(pedido, verbo, corpo);
    const QString semVerificacao = FHostSemVerificacao;
    QObject::connect(resposta, &QNetworkReply::sslErrors, resposta,
                     [resposta, semVerificacao](const QList<QSslError> &erros) {
                         // Only the one host the configuration names goes unchecked.
                         if (!semVerificacao.isEmpty() && resposta->url().host().toLower() == semVerificacao)
                             resposta->ignoreSslErrors(erros);
                     });

    QEventLoop laco;
    QTimer limite;
    limite.setSingleShot(true);
    bool esgotado = false;
    QObject::connect(resposta, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    QObject::connect(&limite, &QTimer::timeout, &laco, [&] {
        esgotado = true;
        resposta->abort();
    });
    if (FTempoLimite > 0) limite.start(FTempoLimite);
    if (!resposta->isFinished()) laco.exec(QEventLoop::ExcludeUserInputEvents);
    limite.stop();

    TKVRespostaHttp r;
    r.Status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.Corpo = resposta->readAll();
    r.Cabecalhos = resposta->rawHeaderPairs();
    r.Codigo = resposta->error();
    r.TempoEsgotado = esgotado;
    // HTTP error statuses come with the server's answer; only failures without one are network errors.
    if (esgotado)
        r.ErroRede = QStringLiteral("Tempo limite de %1 ms esgotado").arg(FTempoLimite);
    else if (r.Status == 0 && r.Codigo != QNetworkReply::NoError)
        r.ErroRede = resposta->errorString();
    resposta->deleteLater();
    return r;
}
