#pragma once
// A stand-in for the Jadlog shipper API, on 127.0.0.1: it takes shipment orders (a JSON object
// posted to Caminho) with a bearer token and answers each one by a script of answers given in
// advance, by a rule per invoice number (dfe[0].nrDoc), or by default: the first order of an
// invoice gets a new shipment id, a later one the "already sent" error carrying that same id.
// Every request is recorded (method, path, headers, body).

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <functional>

class QSslCertificate;
class QSslKey;

class TKVSimuladorJadlog : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Resposta {
        enum Tipo {
            Sucesso,       // 200 {"codigo":..,"shipmentId":Id,"status":..}; Id empty: a new one
            SemId,         // 200 success without shipmentId
            JaEnviado,     // 200 {"erro":{..."descricao":"... já foi enviado ... shipmentId: Id"}}
            Erro,          // 200 {"erro":{"id":-1,"descricao":Texto}}
            Http,          // status Status with Texto as body
            Malformado,    // 200 with a body that is not JSON
            Derruba,       // the connection is closed without an answer
            EcoaCabecalho, // 200 error whose text echoes the Authorization header received
            Aninhado,      // 200 with an object nested Niveis levels deep ({"a":[[[...]]]})
        };
        Tipo tipo = Sucesso;
        QString Id;
        QString Texto;
        int Status = 200;
        int AtrasoMs = 0;
        int Niveis = 0;
    };
    struct Requisicao {
        QByteArray Metodo;
        QString Caminho;
        QList<QPair<QByteArray, QByteArray>> Cabecalhos;
        QByteArray Corpo;
        QByteArray Cabecalho(const QByteArray &nome) const;
    };

    explicit TKVSimuladorJadlog(QObject *parent = nullptr);
    ~TKVSimuladorJadlog() override;

    static const QString Caminho;            // "/embarcador/api/pedido/incluir"
    static const QString CaminhoRedireciona; // answers StatusRedireciona to Redireciona (Caminho when empty)
    QUrl Redireciona;
    int StatusRedireciona = 307;

    // Listens on the address (port 0: any free one); returns the port, 0 on failure.
    quint16 Inicia(const QHostAddress &endereco = QHostAddress::LocalHost, quint16 porta = 0);
    quint16 Porta() const { return FPorta; }
    void UsaTLS(const QSslCertificate &certificado, const QSslKey &chave);
    QUrl Url(const QString &caminho = Caminho) const;

    // The token accepted; every order without "Authorization: Bearer <Token>" gets HTTP 401.
    // Empty: any request is refused (the simulator has no token of its own).
    QString Token;

    // Answers used one per order, in order, before any rule.
    QQueue<Resposta> Roteiro;
    // Answer for every order of an invoice number.
    void DefineRegra(const QString &nrDoc, const Resposta &resposta) { FRegras.insert(nrDoc, resposta); }
    void LimpaRegras() { FRegras.clear(); }
    // Delay of every answer without its own (ms).
    int AtrasoPadraoMs = 0;
    // Shipment ids given so far, per invoice number.
    QHash<QString, QString> Enviados;

    QList<Requisicao> Requisicoes;
    // Called for every request as it is recorded (the program prints one line each).
    std::function<void(const Requisicao &)> AoReceber;

    // A script line: "sucesso [id]", "sem-id", "ja-enviado [id]", "erro <texto>", "http <status>
    // [corpo]", "lento <ms> [tipo ...]", "malformado", "derruba", "ecoa", "aninhado <niveis>".
    // Nullopt-like: false.
    static bool LeResposta(const QString &linha, Resposta &r, QString *erro = nullptr);

    // A JSON object whose member holds arrays nested to that many levels in all.
    static QByteArray JSONAninhado(int niveis);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHash<QString, Resposta> FRegras;
    quint16 FPorta = 0;
    bool FTls = false;
    qint64 FProximoId = 10452500001;
};
