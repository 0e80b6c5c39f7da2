#include "kvhttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

namespace
{
// A request body that can be read once and never rewound. Qt's HTTP layer sends a request again
// by itself when the connection drops before an answer (on a fresh connection too, whatever the
// method): it rewinds the body first, and with this one it cannot, so the call fails instead.
class TCorpoUnico : public QIODevice
{
public:
    TCorpoUnico(const QByteArray &dados, QObject *parent) : QIODevice(parent), FDados(dados)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return FDados.size(); }
    qint64 bytesAvailable() const override
    {
        return qint64(FDados.size()) - FPosicao + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *destino, qint64 maximo) override
    {
        const qint64 n = qMin(maximo, qint64(FDados.size()) - FPosicao);
        if (n <= 0) return -1;
        memcpy(destino, FDados.constData() + FPosicao, size_t(n));
        FPosicao += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray FDados;
    qint64 FPosicao = 0;
};
} // namespace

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

    QNetworkReply *resposta = nullptr;
    if (FEnvioUnico && !corpo.isEmpty()) {
        // A fresh connection: on a kept-alive one the server may have closed, the layer's own
        // re-send would be the only rescue, and it is switched off below.
        FRede->clearConnectionCache();
        pedido.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        pedido.setHeader(QNetworkRequest::ContentLengthHeader, corpo.size());
        auto *dispositivo = new TCorpoUnico(corpo, nullptr);
        resposta = FRede->sendCustomRequest(pedido, verbo, dispositivo);
        dispositivo->setParent(resposta);
    } else {
        resposta = FRede->sendCustomRequest(pedido, verbo, corpo);
    }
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
    if (resposta->isOpen()) r.Corpo = resposta->readAll();
    r.Cabecalhos = resposta->rawHeaderPairs();
    r.Codigo = resposta->error();
    r.TempoEsgotado = esgotado;
    // HTTP error statuses come with the server's answer; only failures without one are network errors.
    if (esgotado)
        r.ErroRede = QStringLiteral("Tempo limite de %1 ms esgotado").arg(FTempoLimite);
    else if (r.Status == 0 && r.Codigo == QNetworkReply::ContentReSendError)
        r.ErroRede = QStringLiteral("Conexão encerrada antes da resposta; o envio não é repetido nesta "
                                    "chamada");
    else if (r.Status == 0 && r.Codigo != QNetworkReply::NoError)
        r.ErroRede = resposta->errorString();
    resposta->deleteLater();
    return r;
}
