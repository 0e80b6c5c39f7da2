/*
 * Simulates a shipment-order HTTP(S) endpoint. handleRequest records each request, answers the
 * redirect path, then checks the method, the bearer token and the JSON body before choosing an
 * answer. For a valid POST, the answer comes first from the queued Roteiro, then from a rule in
 * FRegras for dfe[0].nrDoc, then from a repeat-send reply if that nrDoc is already in Enviados;
 * otherwise a default-constructed Resposta is used. LeResposta turns a one-line text such as
 * "lento 800 erro CEP ruim" into a Resposta. Enviados and FProximoId persist across requests, so a
 * repeated note can be answered with the id it got before.
 */
#include "kvsimjadlog.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

// The only path that takes orders; CaminhoRedireciona answers with a redirect.
const QString TKVSimuladorJadlog::Caminho = QStringLiteral("/embarcador/api/pedido/incluir");
const QString TKVSimuladorJadlog::CaminhoRedireciona = QStringLiteral("/embarcador/api/pedido/antigo");

QByteArray TKVSimuladorJadlog::Requisicao::Cabecalho(const QByteArray &nome) const
{
    // Header names are compared without regard to case, and the first match wins. A missing header
    // gives an empty array, which the token and Content-Type checks then reject.
    for (const auto &[n, v] : Cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return {};
}

TKVSimuladorJadlog::TKVSimuladorJadlog(QObject *parent) : QAbstractHttpServer(parent) {}

TKVSimuladorJadlog::~TKVSimuladorJadlog() = default;

quint16 TKVSimuladorJadlog::Inicia(const QHostAddress &endereco, quint16 porta)
{
    // listen() returns the bound port, or 0 on failure; with porta 0 the system picks a free port.
    FPorta = listen(endereco, porta);
    return FPorta;
}

void TKVSimuladorJadlog::UsaTLS(const QSslCertificate &certificado, const QSslKey &chave)
{
    // Call this before Inicia. FTls only changes the scheme that Url reports.
    sslSetup(certificado, chave);
    FTls = true;
}

QUrl TKVSimuladorJadlog::Url(const QString &caminho) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(FPorta)
                    .arg(caminho));
}

// Reads the line word by word; only the keywords are lowercased, and the rest keeps its case as
// argument text. r is reset first. For example, "lento 800 erro CEP ruim" gives AtrasoMs 800, type
// Erro and Texto "CEP ruim".
bool TKVSimuladorJadlog::LeResposta(const QString &linha, Resposta &r, QString *erro)
{
    QString resto = linha.trimmed();
    // Takes the first space-separated word, lowercased, and leaves the trimmed remainder in resto.
    // When resto is empty it returns an empty string.
    const auto palavra = [&resto]() {
        const int i = int(resto.indexOf(QLatin1Char(' ')));
        const QString p = i < 0 ? resto : resto.left(i);
        resto = i < 0 ? QString() : resto.mid(i + 1).trimmed();
        return p.toLower();
    };
    r = Resposta();
    QString tipo = palavra();
    if (tipo == QLatin1String("lento")) {
        bool ok = false;
        r.AtrasoMs = palavra().toInt(&ok);
        if (!ok || r.AtrasoMs < 0) {
            // erro is optional; with a null pointer the caller only gets false.
            if (erro) *erro = QStringLiteral("lento sem milissegundos: %1").arg(linha);
            return false;
        }
        // A bare "lento 500" means a delayed success with a generated id.
        tipo = resto.isEmpty() ? QStringLiteral("sucesso") : palavra();
    }
    if (tipo == QLatin1String("sucesso")) {
        r.tipo = Resposta::Sucesso;
        // Id may be empty; handleRequest then takes a number from FProximoId.
        r.Id = resto;
    } else if (tipo == QLatin1String("sem-id")) {
        r.tipo = Resposta::SemId;
    } else if (tipo == QLatin1String("ja-enviado")) {
        r.tipo = Resposta::JaEnviado;
        r.Id = resto;
    } else if (tipo == QLatin1String("erro")) {
        r.tipo = Resposta::Erro;
        r.Texto = resto.isEmpty() ? QStringLiteral("CEP do destinatario invalido") : resto;
    } else if (tipo == QLatin1String("http")) {
        r.tipo = Resposta::Http;
        bool ok = false;
        r.Status = palavra().toInt(&ok);
        // Accepts 100 to 599. "http 503 fora" gives Status 503 and body "fora".
        if (!ok || r.Status < 100 || r.Status > 599) {
            if (erro) *erro = QStringLiteral("http sem status válido: %1").arg(linha);
            return false;
        }
        r.Texto = resto;
    } else if (tipo == QLatin1String("malformado")) {
        r.tipo = Resposta::Malformado;
    } else if (tipo == QLatin1String("derruba")) {
        r.tipo = Resposta::Derruba;
    } else if (tipo == QLatin1String("ecoa")) {
        r.tipo = Resposta::EcoaCabecalho;
    } else if (tipo == QLatin1String("aninhado")) {
        r.tipo = Resposta::Aninhado;
        bool ok = false;
        r.Niveis = palavra().toInt(&ok);
        if (!ok || r.Niveis < 1) {
            if (erro) *erro = QStringLiteral("aninhado sem número de níveis: %1").arg(linha);
            return false;
        }
    } else {
        if (erro) *erro = QStringLiteral("resposta desconhecida: %1").arg(linha);
        return false;
    }
    return true;
}

QByteArray TKVSimuladorJadlog::JSONAninhado(int niveis)
{
    // The object counts as one level, so niveis 3 gives two lists: {"a":[[]]}.
    const int listas = qMax(0, niveis - 1);
    return QByteArrayLiteral("{\"a\":") + QByteArray(listas, '[') + QByteArray(listas, ']') + '}';
}

bool TKVSimuladorJadlog::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Requisicao req;
    // Only POST and GET are told apart. Any other method is recorded as "OTHER" and, on the order
    // path, gets the 405 below.
    req.Metodo = request.method() == QHttpServerRequest::Method::Post  ? QByteArray("POST")
                 : request.method() == QHttpServerRequest::Method::Get ? QByteArray("GET")
                                                                       : QByteArray("OTHER");
    req.Caminho = request.url().path();
    req.Cabecalhos = request.headers();
    req.Corpo = request.body();
    // Recorded before any check, so refused and misrouted requests also appear in Requisicoes, and
    // AoReceber sees them in the same order.
    Requisicoes << req;
    if (AoReceber) AoReceber(req);

    // Creates the responder at once, then writes status, Content-Type, extra headers,
    // Content-Length and body together, either now or after atraso ms.
    const auto responde = [socket, &request](const QByteArray &corpo, int status, int atraso,
                                             const QList<QPair<QByteArray, QByteArray>> &extras = {}) {
        QHttpServerResponder resp = makeResponder(request, socket);
        const auto envia = [corpo, status, extras](QHttpServerResponder &r) {
            r.writeStatusLine(QHttpServerResponder::StatusCode(status));
            r.writeHeader(QByteArrayLiteral("Content-Type"),
                          QByteArrayLiteral("application/json; charset=utf-8"));
            for (const auto &e : extras)
                r.writeHeader(e.first, e.second);
            r.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(corpo.size()));
            r.writeBody(corpo);
        };
        if (atraso <= 0) {
            envia(resp);
            return;
        }
        // A slow answer: sent later from the event loop (the client may have gone by then).
        auto *pendente = new QHttpServerResponder(std::move(resp));
        QPointer<QTcpSocket> vivo(socket);
        QTimer::singleShot(atraso, socket, [pendente, vivo, envia] {
            if (vivo && vivo->state() == QAbstractSocket::ConnectedState) envia(*pendente);
            delete pendente;
        });
    };
    const auto objeto = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const auto erroJson = [&objeto](int id, const QString &descricao) {
        return objeto(
            QJsonObject{{QStringLiteral("erro"),
                         QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("descricao"), descricao}}}});
    };

    // Checked before method and token, so every method gets the redirect. Location is Redireciona
    // when it is set, otherwise Url() with its default path.
    if (req.Caminho == CaminhoRedireciona) {
        responde(
            {}, StatusRedireciona, 0,
            {{QByteArrayLiteral("Location"), (Redireciona.isEmpty() ? Url() : Redireciona).toEncoded()}});
        return true;
    }
    // Returning false hands other paths to missingHandler.
    if (req.Caminho != Caminho) return false;
    if (req.Metodo != "POST") {
        responde(erroJson(-405, QStringLiteral("Use POST")), 405, 0);
        return true;
    }
    const QByteArray autorizacao = req.Cabecalho("Authorization");
    // An empty Token refuses every request. The header must equal "Bearer " plus the token
    // exactly, so "bearer x" fails.
    if (Token.isEmpty() || autorizacao != QByteArrayLiteral("Bearer ") + Token.toUtf8()) {
        responde(
            objeto(QJsonObject{{QStringLiteral("status"), 401},
                               {QStringLiteral("error"), QStringLiteral("Unauthorized")},
                               {QStringLiteral("message"), QStringLiteral("Token inválido ou ausente")}}),
            401, 0);
        return true;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(req.Corpo, &pe);
    // A missing step anywhere in the chain yields an empty value, so nrDoc is empty rather than an
    // error when dfe is absent or not an array.
    const QString nrDoc = doc.object()
                              .value(QStringLiteral("dfe"))
                              .toArray()
                              .at(0)
                              .toObject()
                              .value(QStringLiteral("nrDoc"))
                              .toString();
    // Content-Type only has to start with application/json, so "application/json; charset=utf-8"
    // passes.
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || nrDoc.isEmpty() ||
        !req.Cabecalho("Content-Type").startsWith("application/json")) {
        responde(erroJson(-400, QStringLiteral("Pedido inválido: JSON sem dfe[0].nrDoc ou sem Content-Type "
                                               "application/json")),
                 400, 0);
        return true;
    }

    Resposta r;
    // Roteiro comes first and loses one entry per valid request. FRegras entries are not used up
    // and repeat for their nrDoc.
    if (!Roteiro.isEmpty())
        r = Roteiro.dequeue();
    else if (FRegras.contains(nrDoc))
        r = FRegras.value(nrDoc);
    else if (Enviados.contains(nrDoc))
        r.tipo = Resposta::JaEnviado;
    // A per-answer delay of 0 falls back to AtrasoPadraoMs.
    const int atraso = r.AtrasoMs > 0 ? r.AtrasoMs : AtrasoPadraoMs;
    // Uses the scripted id first, then the id this nrDoc got before, then a new number, and
    // records the result. So even a first "ja-enviado" reports an id.
    const auto novoId = [this, &nrDoc](const QString &dado) {
        QString id = dado;
        if (id.isEmpty()) id = Enviados.value(nrDoc);
        if (id.isEmpty()) id = QString::number(FProximoId++);
        Enviados.insert(nrDoc, id);
        return id;
    };
    // Echoes pedido[0]; if it is missing, the reply holds an empty string.
    const QString pedido = doc.object().value(QStringLiteral("pedido")).toArray().at(0).toString();

    switch (r.tipo) {
    case Resposta::Sucesso: {
        // Overwrites Enviados for this nrDoc, so a later default request for it gets JaEnviado
        // with this id.
        const QString id = r.Id.isEmpty() ? QString::number(FProximoId++) : r.Id;
        Enviados.insert(nrDoc, id);
        responde(objeto(QJsonObject{
                     {QStringLiteral("codigo"), pedido},
                     {QStringLiteral("shipmentId"), id},
                     {QStringLiteral("status"), QStringLiteral("Solicitação inserida com sucesso.")}}),
                 200, atraso);
        break;
    }
    // Records no id, so the same nrDoc still counts as new on its next request.
    case Resposta::SemId:
        responde(objeto(QJsonObject{
                     {QStringLiteral("codigo"), pedido},
                     {QStringLiteral("status"), QStringLiteral("Solicitação inserida com sucesso.")}}),
                 200, atraso);
        break;
    case Resposta::JaEnviado: {
        const QString id = novoId(r.Id);
        responde(
            erroJson(-2, QStringLiteral("O pedido %1 da nota %2 já foi enviado anteriormente. shipmentId: %3")
                             .arg(pedido, nrDoc, id)),
            200, atraso);
        break;
    }
    case Resposta::Erro:
        responde(erroJson(-1, r.Texto), 200, atraso);
        break;
    case Resposta::Http:
        // Texto is sent as the raw body under the JSON Content-Type, whatever the status.
        responde(r.Texto.toUtf8(), r.Status, atraso);
        break;
    case Resposta::Malformado:
        // A body that is not JSON, sent with status 200 and the JSON Content-Type.
        responde(QByteArrayLiteral("<html><body>Gateway em manutencao</body></html>"), 200, atraso);
        break;
    case Resposta::Derruba: {
        // No answer is written. The connection is aborted from the event loop after the delay, or
        // on the next pass when the delay is 0.
        QPointer<QTcpSocket> vivo(socket);
        QTimer::singleShot(atraso, socket, [vivo] {
            if (vivo) vivo->abort();
        });
        break;
    }
    case Resposta::EcoaCabecalho:
        // Puts the received Authorization value inside a -3 error.
        responde(erroJson(-3, QStringLiteral("Cabecalho recebido: Authorization: ") +
                                  QString::fromUtf8(autorizacao) +
                                  QStringLiteral(" nao autorizado para a conta")),
                 200, atraso);
        break;
    case Resposta::Aninhado:
        responde(JSONAninhado(r.Niveis), 200, atraso);
        break;
    }
    return true;
}

void TKVSimuladorJadlog::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Any path not handled gets a JSON 404 in the same shape as erroJson.
    makeResponder(request, socket)
        .write(QByteArrayLiteral("{\"erro\":{\"id\":-404,\"descricao\":\"Not found\"}}"), "application/json",
               QHttpServerResponder::StatusCode::NotFound);
}
