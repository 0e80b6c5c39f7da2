#pragma once
// A stand-in for the DataFrete quotation service, on 127.0.0.1: it serves the WSDL of the port
// type BuscaFreteWebServicePort (with the port's address on another path than the WSDL) and
// answers getValorFrete with quotes per destination postal code. It is strict about the request:
// an envelope that a general SOAP server would not take (SOAP 1.1, encoding style, operation
// element in the port type's namespace, parameters unqualified, typed xsd:string, in order),
// a missing SOAP action or a Content-Type without charset gets a Client fault.

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

class QSslCertificate;
class QSslKey;

class TKVSimuladorDataFrete : public QAbstractHttpServer
{
    Q_OBJECT
public:
    // How the service answers for one destination postal code.
    struct Cenario {
        enum Tipo {
            Cotacoes,  // quotes made from the postal code and the product (the default)
            Resultado, // the string result given in Texto, as it stands
            Falha,     // a SOAP fault whose faultstring is Texto (HTTP 500)
            Http,      // HTTP status Status with Texto as a plain body
        };
        Tipo tipo = Cotacoes;
        QString Texto;
        int Status = 500;
        int AtrasoMs = 0;
    };
    struct Requisicao {
        QByteArray Metodo;
        QString Caminho, Consulta;
        QList<QPair<QByteArray, QByteArray>> Cabecalhos;
        QByteArray Corpo;
        QByteArray Cabecalho(const QByteArray &nome) const;
    };
    // What a valid getValorFrete request carried.
    struct Chamada {
        QString login, senha, chave, cepOrigem, cepDestino, produtos, infComp;
    };

    explicit TKVSimuladorDataFrete(QObject *parent = nullptr);
    ~TKVSimuladorDataFrete() override;

    static const QString CaminhoWSDL;  // "/demonstracao/busca-frete-web-service"
    static const QString CaminhoPorta; // where the WSDL says the port is

    // Listens on the address (port 0: any free one); returns the port, 0 on failure.
    quint16 Inicia(const QHostAddress &endereco = QHostAddress::LocalHost, quint16 porta = 0);
    quint16 Porta() const { return FPorta; }
    // HTTPS with this certificate (before Inicia).
    void UsaTLS(const QSslCertificate &certificado, const QSslKey &chave);
    // Host written in the port's address of the WSDL (127.0.0.1 by default).
    QString HostDaPorta = QStringLiteral("127.0.0.1");
    // Port type namespace expected on the operation element and in the SOAP action.
    QString Namespace;
    // The address of the WSDL (with "?wsdl").
    QUrl UrlWSDL() const;
    QUrl UrlPorta() const;

    // Credentials the service accepts; none checked while Login is empty.
    QString Login, Senha, Chave;

    void DefineCenario(const QString &cepDestino, const Cenario &cenario);
    void LimpaCenarios() { FCenarios.clear(); }
    // Delay of every answer without its own (ms).
    int AtrasoPadraoMs = 0;

    // Every request received, in order, and the valid calls.
    QList<Requisicao> Requisicoes;
    QList<Chamada> Chamadas;
    // Why the last refused request was refused.
    QString UltimaRecusa;

    // The quotes made for a postal code and the product document (a JSON text with
    // codigo_retorno 1).
    static QString CotacoesGeradas(const QString &cepDestino, const QString &produtos);
    // A result whose data nests niveis levels of lists ({"codigo_retorno":c,"data":[[...]]}).
    static QString ResultadoAninhado(int codigo, int niveis);
    // The envelope of a string result and of a fault.
    static QByteArray EnvelopeResultado(const QString &ns, const QString &resultado);
    static QByteArray EnvelopeFalha(const QString &codigo, const QString &texto);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QByteArray Wsdl() const;
    // Checks the request; fills the call or says why it is refused.
    bool Confere(const QHttpServerRequest &request, Chamada &chamada, QString &motivo) const;
    QHash<QString, Cenario> FCenarios;
    quint16 FPorta = 0;
    bool FTls = false;
};
