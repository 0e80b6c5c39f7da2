/*
 * Builds and reads the SOAP 1.1 RPC/encoded messages of the quotation service, and binds a client
 * to the service's port through its WSDL. A call goes from a port-type method on TBuscaFreteSoap,
 * which lists the named parameters in order, through TKVClienteSoap::Invoca, which binds once,
 * wraps them with Envelope, posts them over TKVHttp and unpacks the answer with LeResposta. The
 * port's address is cached in FEndereco until WSDLLocation, Service or Port change. Error texts
 * raised as EKVSoap have credential values masked. The kvdatafretejson helpers write the compact
 * JSON texts carried in getValorFrete's string parameters.
 */
#include "kvdatafretews.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

// Also the namespace of every operation element and the prefix of each SOAPAction header Invoca
// sends.
const QString BuscaFreteWebServiceNamespace =
    QStringLiteral("https://www.datafrete.com.br/demonstracao/busca-frete-web-service");
const QString BuscaFreteWebServiceWSDLPadrao =
    QStringLiteral("https://www.datafrete.com.br/demonstracao/busca-frete-web-service?wsdl");

namespace
{
// The SOAP 1.1 envelope namespace; LeResposta accepts only this one, so a SOAP 1.2 answer is
// reported as not valid.
const QString NsEnvelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString NsEncoding = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString NsXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString NsXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// A port's address counts in EnderecoDaPorta when it is in either of these two WSDL binding
// namespaces.
const QString NsWsdlSoap = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString NsWsdlSoap12 = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap12/");

// An address as it may appear in a message: without user name and password.
QString SemCredenciais(const QUrl &url)
{
    // Used in every error text that names the WSDL or the port, so a user name and password
    // written in the address never reach a message.
    return url.toDisplayString(QUrl::RemoveUserInfo);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Envelope and response

namespace kvsoap
{

// Example: operation "getValorFrete" in namespace N gives Envelope/Body/NS1:getValorFrete with
// xmlns:NS1=N and children such as <login xsi:type="xsd:string">…</login>, one per parameter in
// the list's order.
QByteArray Envelope(const QString &ns, const QString &operacao, const QList<TKVParametroSoap> &parametros)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    // Prefixes are declared before the root element so the writer uses SOAP-ENV, xsd, xsi and
    // SOAP-ENC instead of generated names.
    w.writeNamespace(NsEnvelope, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(NsXsd, QStringLiteral("xsd"));
    w.writeNamespace(NsXsi, QStringLiteral("xsi"));
    w.writeNamespace(NsEncoding, QStringLiteral("SOAP-ENC"));
    w.writeStartElement(NsEnvelope, QStringLiteral("Envelope"));
    w.writeStartElement(NsEnvelope, QStringLiteral("Body"));
    // encodingStyle goes on Body, so it covers the operation element and every parameter beneath
    // it.
    w.writeAttribute(NsEnvelope, QStringLiteral("encodingStyle"), NsEncoding);
    // The operation element declares the port type's namespace itself.
    w.writeStartElement(QStringLiteral("NS1:") + operacao);
    // Written as a plain attribute rather than a writer namespace, so the prefix is always NS1
    // whatever the namespace text is.
    w.writeAttribute(QStringLiteral("xmlns:NS1"), ns);
    for (const TKVParametroSoap &p : parametros) {
        // Unqualified parameter elements, each with its xsd type.
        w.writeStartElement(p.Nome);
        QString tipo, texto;
        // The xsd type is chosen from the QVariant's type: only bool and int are told apart, and
        // any other value (a qint64 or double included) is sent as xsd:string through toString.
        switch (p.Valor.typeId()) {
        case QMetaType::Bool:
            tipo = QStringLiteral("xsd:boolean");
            texto = p.Valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case QMetaType::Int:
            tipo = QStringLiteral("xsd:int");
            texto = QString::number(p.Valor.toInt());
            break;
        default:
            tipo = QStringLiteral("xsd:string");
            texto = p.Valor.toString();
        }
        w.writeAttribute(NsXsi, QStringLiteral("type"), tipo);
        // writeCharacters escapes markup characters such as < and &, so parameter texts like JSON
        // documents travel unchanged.
        w.writeCharacters(texto);
        w.writeEndElement();
    }
    // Closes the operation, Body and Envelope, in that order.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

namespace
{
// Text of the element at the reader (children skipped); empty for xsi:nil.
QString TextoDoElemento(QXmlStreamReader &r)
{
    // Both lexical forms of an xsd:boolean true mark a nil, so the result is an empty text instead
    // of whatever the element might contain.
    if (r.attributes().value(NsXsi, QStringLiteral("nil")) == QLatin1String("true") ||
        r.attributes().value(NsXsi, QStringLiteral("nil")) == QLatin1String("1")) {
        r.skipCurrentElement();
        return {};
    }
    // With SkipChildElements, only the element's own text is returned; nested elements are passed
    // over and do not raise an error.
    return r.readElementText(QXmlStreamReader::SkipChildElements);
}

// Text of the element with id="id" anywhere in the document (a multi-reference value).
QString TextoDaReferencia(const QByteArray &xml, const QString &id)
{
    // A fresh reader from the start of the document, because a multi-reference value may sit
    // before or after the element that points to it.
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        // Only an unqualified id attribute matches; the first element carrying it wins, and an id
        // that is never found gives an empty result.
        if (r.isStartElement() && r.attributes().value(QStringLiteral("id")) == id) return TextoDoElemento(r);
    }
    return {};
}
} // namespace

// Walks Envelope, then Body, then the first element in Body: a Fault fills FaultCode and
// FaultString, and anything else is taken as the operation's response, whose first child is the
// result.
TResposta LeResposta(const QByteArray &xml)
{
    TResposta resp;
    QXmlStreamReader r(xml);
    // The root must be Envelope in the SOAP 1.1 namespace; XML that does not parse lands here too,
    // with the reader's error text.
    if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope") ||
        r.namespaceUri() != NsEnvelope) {
        resp.Erro = r.hasError() ? r.errorString() : QStringLiteral("sem o elemento Envelope do SOAP 1.1");
        return resp;
    }
    bool corpo = false;
    // Elements ahead of Body, such as a Header, are skipped whole so the loop stops only at Body
    // or at the end of Envelope.
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Body") && r.namespaceUri() == NsEnvelope) {
            corpo = true;
            break;
        }
        r.skipCurrentElement();
    }
    if (!corpo) {
        resp.Erro = QStringLiteral("sem o elemento Body");
        return resp;
    }
    // An empty Body is not valid, while a Body whose response element has no child is valid and
    // leaves Resultado empty.
    if (!r.readNextStartElement()) {
        resp.Erro = r.hasError() ? r.errorString() : QStringLiteral("corpo vazio");
        return resp;
    }
    // Set before the fault check, so a fault counts as a well-formed answer and Invoca reports its
    // text instead of "not SOAP".
    resp.Valida = true;
    if (r.name() == QLatin1String("Fault") && r.namespaceUri() == NsEnvelope) {
        resp.Falha = true;
        // Children of Fault other than faultcode and faultstring, such as detail, are skipped; the
        // names are matched without a namespace, as SOAP 1.1 leaves them unqualified.
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("faultcode"))
                resp.FaultCode = r.readElementText(QXmlStreamReader::SkipChildElements);
            else if (r.name() == QLatin1String("faultstring"))
                resp.FaultString = r.readElementText(QXmlStreamReader::SkipChildElements);
            else
                r.skipCurrentElement();
        }
        return resp;
    }
    // The operation's response element; its first child carries the string result.
    if (r.readNextStartElement()) {
        // An encoded answer may hold the result as href="#id" pointing to a separate element; the
        // "#" is stripped before the lookup.
        const QString href = r.attributes().value(QStringLiteral("href")).toString();
        if (href.startsWith(QLatin1Char('#')))
            resp.Resultado = TextoDaReferencia(xml, href.mid(1));
        else
            resp.Resultado = TextoDoElemento(r);
    }
    // The reader stops after the result and never reads on to the closing tags, so an answer cut
    // short after its result is still taken; any other parse error makes it not valid.
    if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        resp.Valida = false;
        resp.Erro = r.errorString();
    }
    return resp;
}

// Tracks whether the reader is inside the named service and, within it, inside the named port; the
// first soap:address or soap12:address found there gives the location, which may be relative.
QString EnderecoDaPorta(const QByteArray &wsdl, const QString &servico, const QString &porta, QString *erro)
{
    QXmlStreamReader r(wsdl);
    bool noServico = false, naPorta = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto nome = r.name();
            if (nome == QLatin1String("service"))
                noServico = r.attributes().value(QStringLiteral("name")) == servico;
            else if (nome == QLatin1String("port") && noServico)
                naPorta = r.attributes().value(QStringLiteral("name")) == porta;
            else if (nome == QLatin1String("address") && naPorta &&
                     (r.namespaceUri() == NsWsdlSoap || r.namespaceUri() == NsWsdlSoap12))
                return r.attributes().value(QStringLiteral("location")).toString();
        } else if (r.isEndElement()) {
            // Leaving a service or port clears its flag, so an address under another port of the
            // same service never matches.
            if (r.name() == QLatin1String("service")) noServico = false;
            if (r.name() == QLatin1String("port")) naPorta = false;
        }
    }
    // The error text separates unreadable XML from a readable WSDL that lacks the port.
    if (erro) {
        if (r.hasError())
            *erro = QStringLiteral("WSDL inválido: ") + r.errorString();
        else
            *erro = QStringLiteral("a porta %1 do serviço %2 não está no WSDL").arg(porta, servico);
    }
    return {};
}

} // namespace kvsoap

// ---------------------------------------------------------------------------------------------
// SOAP client

TKVClienteSoap::TKVClienteSoap() : FHttp(std::make_unique<TKVHttp>()) {}

TKVClienteSoap::~TKVClienteSoap() = default;

void TKVClienteSoap::SetWSDLLocation(const QString &v)
{
    // A cached address belongs to the old WSDL, Service and Port; clearing it makes the next
    // Invoca read the WSDL again.
    if (v != FWSDL) FEndereco.clear();
    FWSDL = v;
}

void TKVClienteSoap::SetService(const QString &v)
{
    if (v != FServico) FEndereco.clear();
    FServico = v;
}

void TKVClienteSoap::SetPort(const QString &v)
{
    if (v != FPorta) FEndereco.clear();
    FPorta = v;
}

void TKVClienteSoap::ConfiguraTLS(const QString &hostSemVerificacao,
                                  const QList<QSslCertificate> &autoridades)
{
    // The host is compared in lower case, so "Api.Host" and "api.host" count as the same setting
    // and do not rebuild the transport.
    if (hostSemVerificacao.toLower() == FHostSemVerificacao && autoridades == FAutoridades) return;
    // The transport is replaced below; doing that while a request is running would destroy it
    // under the call, so this throws instead.
    if (FHttp->Ocupado()) throw EKVHttpOcupado();
    FHostSemVerificacao = hostSemVerificacao.toLower();
    FAutoridades = autoridades;
    FHttp = std::make_unique<TKVHttp>();
    // The new transport starts with defaults, so the timeout already set on the old one is applied
    // again here.
    FHttp->SetTempoLimite(FTempoLimite);
    if (!FHostSemVerificacao.isEmpty()) FHttp->SetVerificaCertificado(false, FHostSemVerificacao);
    if (!FAutoridades.isEmpty()) FHttp->AdicionaAutoridades(FAutoridades);
}

// Kept in FTempoLimite so ConfiguraTLS can hand it to any later transport.
void TKVClienteSoap::SetTempoLimite(int ms)
{
    FTempoLimite = ms;
    FHttp->SetTempoLimite(ms);
}

void TKVClienteSoap::Vincula()
{
    // Bound once; after a failure FEndereco stays empty and the next call fetches the WSDL again.
    if (!FEndereco.isEmpty()) return;
    const QUrl wsdl(FWSDL);
    if (FWSDL.trimmed().isEmpty() || !wsdl.isValid())
        throw EKVSoap(QStringLiteral("Endereço do WSDL inválido: \"%1\"").arg(SemCredenciais(wsdl)));
    const TKVRespostaHttp r = FHttp->Get(wsdl);
    if (!r.ErroRede.isEmpty())
        throw EKVSoap(QStringLiteral("WSDL %1: %2").arg(SemCredenciais(wsdl), r.ErroRede));
    // Any status outside 2xx rejects the WSDL, even when a body came back with it.
    if (r.Status < 200 || r.Status > 299)
        throw EKVSoap(QStringLiteral("WSDL %1: HTTP %2").arg(SemCredenciais(wsdl)).arg(r.Status));
    QString erro;
    const QString local = kvsoap::EnderecoDaPorta(r.Corpo, FServico, FPorta, &erro);
    if (local.isEmpty()) throw EKVSoap(QStringLiteral("WSDL %1: %2").arg(SemCredenciais(wsdl), erro));
    const QUrl endereco = wsdl.resolved(QUrl(local));
    if (!endereco.isValid() || endereco.scheme().isEmpty())
        throw EKVSoap(QStringLiteral("WSDL %1: endereço da porta inválido").arg(SemCredenciais(wsdl)));
    FEndereco = endereco;
}

// Every failure leaves as EKVSoap, with binding errors included, and each message passes through
// the masking lambda first.
QString TKVClienteSoap::Invoca(const QString &ns, const QString &operacao,
                               const QList<TKVParametroSoap> &parametros, const QStringList &segredos)
{
    // Credentials never reach an error text, even when the server repeats them.
    QStringList mascaras;
    for (const TKVParametroSoap &p : parametros)
        if (segredos.contains(p.Nome) && p.Valor.toString().size() >= 3) mascaras << p.Valor.toString();
    // Passwords written into the WSDL address or into the port address are masked too.
    for (const QUrl &u : {QUrl(FWSDL), FEndereco})
        if (!u.password().isEmpty()) mascaras << u.password();
    const auto limpa = [&mascaras](QString texto) {
        for (const QString &m : mascaras)
            texto.replace(m, QStringLiteral("***"));
        return texto;
    };

    try {
        Vincula();
        const QByteArray corpo = kvsoap::Envelope(ns, operacao, parametros);
        const TKVRespostaHttp r =
            FHttp->Post(FEndereco, corpo,
                        {{"Content-Type", "text/xml; charset=UTF-8"},
                         {"SOAPAction", '"' + (ns + QLatin1Char('#') + operacao).toUtf8() + '"'}});
        if (!r.ErroRede.isEmpty()) throw EKVSoap(r.ErroRede);
        const kvsoap::TResposta resp = kvsoap::LeResposta(r.Corpo);
        // A fault is checked before the HTTP status because SOAP 1.1 servers send faults with
        // status 500; this way the fault's own text is raised rather than a bare "HTTP 500".
        if (resp.Falha) throw EKVSoap(resp.FaultString.isEmpty() ? resp.FaultCode : resp.FaultString);
        if (r.Status < 200 || r.Status > 299)
            throw EKVSoap(QStringLiteral("HTTP %1 em %2").arg(r.Status).arg(SemCredenciais(FEndereco)));
        // A 2xx answer that is not a SOAP envelope is an error carrying LeResposta's reason.
        if (!resp.Valida) throw EKVSoap(QStringLiteral("Resposta que não é SOAP: ") + resp.Erro);
        return resp.Resultado;
    } catch (const EKVSoap &e) {
        throw EKVSoap(limpa(e.Message()));
    }
}

// ---------------------------------------------------------------------------------------------
// Port type over the client

namespace
{
// Each method maps one operation of the port type to a named parameter list in the order given;
// the names and their order are what Envelope writes on the wire.
class TBuscaFreteSoap : public BuscaFreteWebServicePort
{
public:
    explicit TBuscaFreteSoap(TKVClienteSoap &c) : FCliente(c) {}

    QString getValorFrete(const QString &login, const QString &senha, const QString &chave,
                          const QString &cepOrigem, const QString &cepDestino, const QString &produtos,
                          const QString &infComp) override
    {
        return Chama(QStringLiteral("getValorFrete"), {{QStringLiteral("login"), login},
                                                       {QStringLiteral("senha"), senha},
                                                       {QStringLiteral("chave"), chave},
                                                       {QStringLiteral("cepOrigem"), cepOrigem},
                                                       {QStringLiteral("cepDestino"), cepDestino},
                                                       {QStringLiteral("produtos"), produtos},
                                                       {QStringLiteral("infComp"), infComp}});
    }
    QString pfGetValorFreteCepCliente(const QString &login, const QString &senha, const QString &chave,
                                      qint32 clienteId, const QString &cepColeta, const QString &cepEntrega,
                                      const QString &cepCliente, const QString &produtos,
                                      bool exibirTodosResultados, const QString &infComp,
                                      qint32 quantidadeItens) override
    {
        return Chama(QStringLiteral("pfGetValorFreteCepCliente"),
                     {{QStringLiteral("login"), login},
                      {QStringLiteral("senha"), senha},
                      {QStringLiteral("chave"), chave},
                      {QStringLiteral("clienteId"), clienteId},
                      {QStringLiteral("cepColeta"), cepColeta},
                      {QStringLiteral("cepEntrega"), cepEntrega},
                      {QStringLiteral("cepCliente"), cepCliente},
                      {QStringLiteral("produtos"), produtos},
                      {QStringLiteral("exibirTodosResultados"), exibirTodosResultados},
                      {QStringLiteral("infComp"), infComp},
                      {QStringLiteral("quantidadeItens"), quantidadeItens}});
    }
    QString getConhecimentoTransporte(const QString &login, const QString &senha, const QString &chave,
                                      const QString &filtro) override
    {
        return Filtro(QStringLiteral("getConhecimentoTransporte"), login, senha, chave, filtro);
    }
    QString getFaturaTransporte(const QString &login, const QString &senha, const QString &chave,
                                const QString &filtro) override
    {
        return Filtro(QStringLiteral("getFaturaTransporte"), login, senha, chave, filtro);
    }
    QString setNotaFiscal(const QString &login, const QString &senha, const QString &chave,
                          const QString &xml, const QString &infComp) override
    {
        return Xml(QStringLiteral("setNotaFiscal"), login, senha, chave, xml, infComp);
    }
    QString setPedido(const QString &login, const QString &senha, const QString &chave, const QString &xml,
                      const QString &infComp) override
    {
        return Xml(QStringLiteral("setPedido"), login, senha, chave, xml, infComp);
    }
    QString getTracking(const QString &login, const QString &senha, const QString &chave,
                        const QString &filtro) override
    {
        return Filtro(QStringLiteral("getTracking"), login, senha, chave, filtro);
    }
    QString getCotacaoTransporte(const QString &login, const QString &senha, const QString &chave,
                                 const QString &tipo_documento, const QString &numero_documento,
                                 const QString &serie_documento, const QString &emissor_documento) override
    {
        return Chama(QStringLiteral("getCotacaoTransporte"),
                     {{QStringLiteral("login"), login},
                      {QStringLiteral("senha"), senha},
                      {QStringLiteral("chave"), chave},
                      {QStringLiteral("tipo_documento"), tipo_documento},
                      {QStringLiteral("numero_documento"), numero_documento},
                      {QStringLiteral("serie_documento"), serie_documento},
                      {QStringLiteral("emissor_documento"), emissor_documento}});
    }

private:
    QString Chama(const QString &operacao, const QList<TKVParametroSoap> &p)
    {
        // login, senha and chave are named as secrets on every operation, so their values are
        // masked in any error text.
        return FCliente.Invoca(BuscaFreteWebServiceNamespace, operacao, p,
                               {QStringLiteral("login"), QStringLiteral("senha"), QStringLiteral("chave")});
    }
    QString Filtro(const QString &op, const QString &login, const QString &senha, const QString &chave,
                   const QString &filtro)
    {
        return Chama(op, {{QStringLiteral("login"), login},
                          {QStringLiteral("senha"), senha},
                          {QStringLiteral("chave"), chave},
                          {QStringLiteral("filtro"), filtro}});
    }
    QString Xml(const QString &op, const QString &login, const QString &senha, const QString &chave,
                const QString &xml, const QString &infComp)
    {
        return Chama(op, {{QStringLiteral("login"), login},
                          {QStringLiteral("senha"), senha},
                          {QStringLiteral("chave"), chave},
                          {QStringLiteral("xml"), xml},
                          {QStringLiteral("infComp"), infComp}});
    }
    TKVClienteSoap &FCliente;
};
} // namespace

// The returned port holds a reference to cliente, which must outlive it.
std::unique_ptr<BuscaFreteWebServicePort> GetBuscaFreteWebServicePort(TKVClienteSoap &cliente)
{
    return std::make_unique<TBuscaFreteSoap>(cliente);
}

// ---------------------------------------------------------------------------------------------
// JSON documents

namespace kvdatafretejson
{
using json = nlohmann::ordered_json;

// Example: 3.0 gives "3", 0.1+0.2 gives "0.3" (15 significant digits drop the binary noise), 1e20
// gives "1e+20"; NaN and infinities give "0".
std::string Numero(double v)
{
    if (!std::isfinite(v)) return "0";
    // Negative zero compares equal to 0, so it is written "0" instead of "-0".
    if (v == 0) return "0"; // no "-0"
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

namespace
{
// Compact text; floating-point numbers in the contract's form, the rest as the library writes it.
void Escreve(const json &j, std::string &out)
{
    switch (j.type()) {
    case json::value_t::object: {
        out += '{';
        bool primeiro = true;
        // ordered_json keeps the insertion order, so keys come out in the order Produtos and
        // InfComp set them.
        for (const auto &[k, v] : j.items()) {
            if (!primeiro) out += ',';
            primeiro = false;
            // The key goes through the library's dump so quotes and control characters inside it
            // are escaped.
            out += json(k).dump();
            out += ':';
            Escreve(v, out);
        }
        out += '}';
        break;
    }
    case json::value_t::array: {
        out += '[';
        bool primeiro = true;
        for (const auto &v : j) {
            if (!primeiro) out += ',';
            primeiro = false;
            Escreve(v, out);
        }
        out += ']';
        break;
    }
    case json::value_t::number_float:
        out += Numero(j.get<double>());
        break;
    default:
        // Integers, strings, booleans and null are written by the library; invalid UTF-8 in a
        // string is replaced rather than raising.
        out += j.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

std::string Utf8(const QString &s)
{
    // QString::toStdString yields UTF-8.
    return s.toStdString();
}

QString Texto(const json &j)
{
    std::string s;
    Escreve(j, s);
    return QString::fromStdString(s);
}
} // namespace

QString Produtos(const std::vector<TProduto> &produtos)
{
    json lista = json::array();
    for (const TProduto &p : produtos) {
        json o = json::object();
        // qtd and volume are qint64 and come out as plain digits; the other numbers take the
        // number_float path through Numero.
        o["qtd"] = p.qtd;
        o["preco"] = p.preco;
        o["peso"] = p.peso;
        o["sku"] = Utf8(p.sku);
        o["descricao"] = Utf8(p.descricao);
        o["altura"] = p.altura;
        o["largura"] = p.largura;
        o["comprimento"] = p.comprimento;
        o["volume"] = p.volume;
        o["cubagem"] = p.cubagem;
        lista.push_back(std::move(o));
    }
    return Texto(lista);
}

QString InfComp(const TInfComp &inf)
{
    json o = json::object();
    o["doc_destinatario"] = Utf8(inf.doc_destinatario);
    o["exibir_resultado"] = inf.exibir_resultado;
    o["tipo_ordenacao"] = inf.tipo_ordenacao;
    o["cod_empresa"] = Utf8(inf.cod_empresa);
    o["doc_empresa"] = Utf8(inf.doc_empresa);
    return Texto(o);
}
} // namespace kvdatafretejson
