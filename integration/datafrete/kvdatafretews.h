#pragma once
// The DataFrete quotation service: the port type BuscaFreteWebServicePort (eight operations, only
// getValorFrete is called), the SOAP client HTTPDataCenter that binds to it through the service's
// WSDL and speaks RPC/encoded SOAP 1.1 over TKVHttp, and the JSON documents that travel in
// getValorFrete's string parameters.

#include "kvhttp.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

// Namespace of the port type (the service's web-service address without the query); the SOAP
// action of an operation is this followed by "#" and the operation's name.
extern const QString BuscaFreteWebServiceNamespace;
// The WSDL address the form carries until the configuration is read.
extern const QString BuscaFreteWebServiceWSDLPadrao;

// Raised by an invocation: transport error, HTTP error or SOAP fault, with its text. The text
// never carries the request body nor a credential.
class EKVSoap : public std::runtime_error
{
public:
    explicit EKVSoap(const QString &texto) : std::runtime_error(texto.toStdString()), FTexto(texto) {}
    const QString &Message() const { return FTexto; }

private:
    QString FTexto;
};

class BuscaFreteWebServicePort
{
public:
    virtual ~BuscaFreteWebServicePort() = default;
    virtual QString getValorFrete(const QString &login, const QString &senha, const QString &chave,
                                  const QString &cepOrigem, const QString &cepDestino,
                                  const QString &produtos, const QString &infComp) = 0;
    virtual QString pfGetValorFreteCepCliente(const QString &login, const QString &senha,
                                              const QString &chave, qint32 clienteId,
                                              const QString &cepColeta, const QString &cepEntrega,
                                              const QString &cepCliente, const QString &produtos,
                                              bool exibirTodosResultados, const QString &infComp,
                                              qint32 quantidadeItens) = 0;
    virtual QString getConhecimentoTransporte(const QString &login, const QString &senha,
                                              const QString &chave, const QString &filtro) = 0;
    virtual QString getFaturaTransporte(const QString &login, const QString &senha, const QString &chave,
                                        const QString &filtro) = 0;
    virtual QString setNotaFiscal(const QString &login, const QString &senha, const QString &chave,
                                  const QString &xml, const QString &infComp) = 0;
    virtual QString setPedido(const QString &login, const QString &senha, const QString &chave,
                              const QString &xml, const QString &infComp) = 0;
    virtual QString getTracking(const QString &login, const QString &senha, const QString &chave,
                                const QString &filtro) = 0;
    virtual QString getCotacaoTransporte(const QString &login, const QString &senha, const QString &chave,
                                         const QString &tipo_documento, const QString &numero_documento,
                                         const QString &serie_documento,
                                         const QString &emissor_documento) = 0;
};

// One parameter of an RPC call: its name and value (QString: xsd:string, qint32: xsd:int,
// bool: xsd:boolean).
struct TKVParametroSoap {
    QString Nome;
    QVariant Valor;
};

namespace kvsoap
{
// The request envelope of an RPC/encoded call: SOAP 1.1, the operation element in the namespace,
// one unqualified, typed child per parameter, in order. UTF-8.
QByteArray Envelope(const QString &ns, const QString &operacao, const QList<TKVParametroSoap> &parametros);

// The response read: the string result, or a fault.
struct TResposta {
    bool Falha = false;
    QString FaultCode, FaultString;
    QString Resultado;
    bool Valida = false; // a SOAP envelope with a body was found
    QString Erro;        // why it is not valid
};
TResposta LeResposta(const QByteArray &xml);

// The address of a port in a WSDL (soap:address of service/port); empty with erro when missing.
QString EnderecoDaPorta(const QByteArray &wsdl, const QString &servico, const QString &porta, QString *erro);
} // namespace kvsoap

// The SOAP client (the form's HTTPDataCenter): bound to a service through its WSDL. The WSDL is
// read on the first call after WSDLLocation, Service or Port change; a failure is raised by that
// call and the next call tries again.
class TKVClienteSoap
{
public:
    TKVClienteSoap();
    ~TKVClienteSoap();

    QString WSDLLocation() const { return FWSDL; }
    void SetWSDLLocation(const QString &v);
    QString Service() const { return FServico; }
    void SetService(const QString &v);
    QString Port() const { return FPorta; }
    void SetPort(const QString &v);

    // TLS: verification on unless switched off for hostSemVerificacao; extra authorities. The
    // transport is made again only when these change.
    void ConfiguraTLS(const QString &hostSemVerificacao, const QList<QSslCertificate> &autoridades);
    void SetTempoLimite(int ms);
    TKVHttp &Http() { return *FHttp; }

    // The port's address taken from the WSDL (empty before the first call).
    QUrl Endereco() const { return FEndereco; }

    // One RPC/encoded call; returns the string result. Raises EKVSoap. The values of the
    // parameters named in segredos are masked in any error text.
    QString Invoca(const QString &ns, const QString &operacao, const QList<TKVParametroSoap> &parametros,
                   const QStringList &segredos = {});

private:
    void Vincula();
    std::unique_ptr<TKVHttp> FHttp;
    QString FWSDL, FServico, FPorta;
    QUrl FEndereco;
    QString FHostSemVerificacao;
    QList<QSslCertificate> FAutoridades;
    int FTempoLimite = 0;
};

// The port type over the SOAP client, as the client's interface cast gives it.
std::unique_ptr<BuscaFreteWebServicePort> GetBuscaFreteWebServicePort(TKVClienteSoap &cliente);

// The JSON documents of getValorFrete.
namespace kvdatafretejson
{
struct TProduto {
    qint64 qtd = 1;
    double preco = 0;
    double peso = 0;
    QString sku;
    QString descricao;
    double altura = 0, largura = 0, comprimento = 0;
    qint64 volume = 0;
    double cubagem = 0;
};
struct TInfComp {
    QString doc_destinatario;
    qint64 exibir_resultado = 0;
    qint64 tipo_ordenacao = 0;
    QString cod_empresa;
    QString doc_empresa;
};
// Compact JSON texts: integers as digits, other numbers in the shortest general form with at
// most 15 significant digits (a whole value without a decimal point).
QString Produtos(const std::vector<TProduto> &produtos);
QString InfComp(const TInfComp &inf);
// A number as those documents write it.
std::string Numero(double v);
} // namespace kvdatafretejson
