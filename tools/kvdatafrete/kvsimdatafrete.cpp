/*
 * A local HTTP or HTTPS server that stands in for a SOAP 1.1 RPC/encoded freight quotation web
 * service: it serves a WSDL on GET and answers getValorFrete POSTs at the port path. handleRequest
 * records every request in Requisicoes, then runs Confere, which checks headers, envelope,
 * encodingStyle, parameter order and types, and the two JSON payloads. A refused call gets a
 * Client fault and sets UltimaRecusa. An accepted call goes into Chamadas, is checked against
 * Login/Senha/Chave when Login is set, and is answered according to the Cenario that DefineCenario
 * registered for its destination CEP, possibly after a delay. Inicia must run before UrlWSDL,
 * UrlPorta or Wsdl so that the URLs carry the real port.
 */
#include "kvsimdatafrete.h"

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
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace
{
// Confere and the envelope writers compare against these namespace URIs exactly.
const QString NsEnvelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString NsEncoding = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString NsXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString NsXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// getValorFrete's seven parameters, in the only order Confere accepts; position i fills the i-th
// field of Chamada.
const QStringList Parametros = {QStringLiteral("login"),      QStringLiteral("senha"),
                                QStringLiteral("chave"),      QStringLiteral("cepOrigem"),
                                QStringLiteral("cepDestino"), QStringLiteral("produtos"),
                                QStringLiteral("infComp")};

// The eight operations of the port type and their parameters (name, xsd type).
struct Operacao {
    // Operation name as sent in SOAPAction and in the WSDL message names.
    const char *nome;
    // Pairs of part name and xsd type, in message order.
    QList<QPair<QString, QString>> parametros;
};
// Used only to describe the port in the WSDL; handleRequest answers getValorFrete alone, and
// Confere refuses the other seven operations.
QList<Operacao> Operacoes()
{
    // The three helpers pair a part name with its xsd type, which keeps the table below short.
    const auto s = [](const char *n) {
        return qMakePair(QString::fromLatin1(n), QStringLiteral("xsd:string"));
    };
    const auto i = [](const char *n) { return qMakePair(QString::fromLatin1(n), QStringLiteral("xsd:int")); };
    const auto b = [](const char *n) {
        return qMakePair(QString::fromLatin1(n), QStringLiteral("xsd:boolean"));
    };
    return {
        {"getValorFrete",
         {s("login"), s("senha"), s("chave"), s("cepOrigem"), s("cepDestino"), s("produtos"), s("infComp")}},
        {"pfGetValorFreteCepCliente",
         {s("login"), s("senha"), s("chave"), i("clienteId"), s("cepColeta"), s("cepEntrega"),
          s("cepCliente"), s("produtos"), b("exibirTodosResultados"), s("infComp"), i("quantidadeItens")}},
        {"getConhecimentoTransporte", {s("login"), s("senha"), s("chave"), s("filtro")}},
        {"getFaturaTransporte", {s("login"), s("senha"), s("chave"), s("filtro")}},
        {"setNotaFiscal", {s("login"), s("senha"), s("chave"), s("xml"), s("infComp")}},
        {"setPedido", {s("login"), s("senha"), s("chave"), s("xml"), s("infComp")}},
        {"getTracking", {s("login"), s("senha"), s("chave"), s("filtro")}},
        {"getCotacaoTransporte",
         {s("login"), s("senha"), s("chave"), s("tipo_documento"), s("numero_documento"),
          s("serie_documento"), s("emissor_documento")}},
    };
}

// Content-Type text/xml with the UTF-8 charset stated.
bool ContentTypeValido(const QByteArray &valor)
{
    // The media type before the first ';' is trimmed and compared case-insensitively.
    const QList<QByteArray> partes = valor.split(';');
    if (partes.isEmpty() || partes[0].trimmed().toLower() != "text/xml") return false;
    for (int i = 1; i < partes.size(); ++i) {
        QByteArray p = partes[i].trimmed().toLower();
        // Parameters other than charset are skipped, and the first charset decides. For example,
        // text/xml; Charset="UTF-8" gives "utf-8" once lowered and unquoted, which is accepted,
        // while a bare text/xml falls through and returns false.
        if (!p.startsWith("charset=")) continue;
        p = p.mid(8);
        // Only one pair of surrounding quotes is removed, and only when both are present.
        if (p.startsWith('"') && p.endsWith('"') && p.size() >= 2) p = p.mid(1, p.size() - 2);
        return p == "utf-8";
    }
    return false;
}
} // namespace

// handleRequest compares the request path to these exactly, so a trailing slash misses.
const QString TKVSimuladorDataFrete::CaminhoWSDL = QStringLiteral("/demonstracao/busca-frete-web-service");
const QString TKVSimuladorDataFrete::CaminhoPorta = QStringLiteral("/ws/BuscaFreteWebServicePort");

// A linear scan that ignores case and returns the first match; an absent header and an empty value
// both give an empty array.
QByteArray TKVSimuladorDataFrete::Requisicao::Cabecalho(const QByteArray &nome) const
{
    for (const auto &[n, v] : Cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Namespace is the target namespace of the WSDL, the prefix of the required SOAPAction and the
// namespace of the operation element.
TKVSimuladorDataFrete::TKVSimuladorDataFrete(QObject *parent)
    : QAbstractHttpServer(parent),
      Namespace(QStringLiteral("https://www.datafrete.com.br/demonstracao/busca-frete-web-service"))
{
}

TKVSimuladorDataFrete::~TKVSimuladorDataFrete() = default;

// Port 0 lets the system pick a free one. Qt's listen returns the bound port, or 0 on failure, and
// it is kept in FPorta for the URLs.
quint16 TKVSimuladorDataFrete::Inicia(const QHostAddress &endereco, quint16 porta)
{
    FPorta = listen(endereco, porta);
    return FPorta;
}

// FTls only switches the scheme in UrlWSDL and UrlPorta; the certificate and key go to the
// server's TLS setup.
void TKVSimuladorDataFrete::UsaTLS(const QSslCertificate &certificado, const QSslKey &chave)
{
    sslSetup(certificado, chave);
    FTls = true;
}

// Always 127.0.0.1. For example, without TLS on port 8080 the result is http, that host, 8080,
// then CaminhoWSDL and the query wsdl.
QUrl TKVSimuladorDataFrete::UrlWSDL() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3?wsdl")
                    .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(FPorta)
                    .arg(CaminhoWSDL));
}

// Uses HostDaPorta, unlike UrlWSDL, so the address the WSDL advertises can name a different host
// from the one clients fetch the WSDL from.
QUrl TKVSimuladorDataFrete::UrlPorta() const
{
    return QUrl(QStringLiteral("%1://%2:%3%4")
                    .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"), HostDaPorta)
                    .arg(FPorta)
                    .arg(CaminhoPorta));
}

// The key is the exact cepDestino text as sent, so "88010-000" and "88010000" are different keys;
// a second call with the same key replaces the first.
void TKVSimuladorDataFrete::DefineCenario(const QString &cepDestino, const Cenario &cenario)
{
    FCenarios.insert(cepDestino, cenario);
}

// Writes the message, portType, binding and service sections in that order, each element opened
// and closed explicitly.
QByteArray TKVSimuladorDataFrete::Wsdl() const
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    const QString wsdl = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
    w.writeStartDocument();
    w.writeNamespace(wsdl, QStringLiteral("wsdl"));
    w.writeNamespace(soap, QStringLiteral("soap"));
    w.writeNamespace(NsXsd, QStringLiteral("xsd"));
    w.writeNamespace(Namespace, QStringLiteral("tns"));
    w.writeStartElement(wsdl, QStringLiteral("definitions"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("BuscaFreteWebServiceService"));
    w.writeAttribute(QStringLiteral("targetNamespace"), Namespace);
    const QList<Operacao> ops = Operacoes();
    for (const Operacao &op : ops) {
        // Each operation gets a Request message with one part per parameter and a Response message
        // with a single string part named return.
        for (const char *sufixo : {"Request", "Response"}) {
            w.writeStartElement(wsdl, QStringLiteral("message"));
            w.writeAttribute(QStringLiteral("name"), QLatin1String(op.nome) + QLatin1String(sufixo));
            if (QLatin1String(sufixo) == QLatin1String("Request")) {
                for (const auto &[nome, tipo] : op.parametros) {
                    w.writeEmptyElement(wsdl, QStringLiteral("part"));
                    w.writeAttribute(QStringLiteral("name"), nome);
                    w.writeAttribute(QStringLiteral("type"), tipo);
                }
            } else {
                w.writeEmptyElement(wsdl, QStringLiteral("part"));
                w.writeAttribute(QStringLiteral("name"), QStringLiteral("return"));
                w.writeAttribute(QStringLiteral("type"), QStringLiteral("xsd:string"));
            }
            w.writeEndElement();
        }
    }
    w.writeStartElement(wsdl, QStringLiteral("portType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("BuscaFreteWebServicePort"));
    for (const Operacao &op : ops) {
        w.writeStartElement(wsdl, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("name"), QLatin1String(op.nome));
        w.writeEmptyElement(wsdl, QStringLiteral("input"));
        w.writeAttribute(QStringLiteral("message"),
                         QStringLiteral("tns:") + QLatin1String(op.nome) + QStringLiteral("Request"));
        w.writeEmptyElement(wsdl, QStringLiteral("output"));
        w.writeAttribute(QStringLiteral("message"),
                         QStringLiteral("tns:") + QLatin1String(op.nome) + QStringLiteral("Response"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(wsdl, QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("BuscaFreteWebServicePortBinding"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:BuscaFreteWebServicePort"));
    w.writeEmptyElement(soap, QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("style"), QStringLiteral("rpc"));
    w.writeAttribute(QStringLiteral("transport"), QStringLiteral("http://schemas.xmlsoap.org/soap/http"));
    for (const Operacao &op : ops) {
        w.writeStartElement(wsdl, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("name"), QLatin1String(op.nome));
        w.writeEmptyElement(soap, QStringLiteral("operation"));
        // Namespace, '#' and the operation name: the same form Confere demands of the SOAPAction
        // header.
        w.writeAttribute(QStringLiteral("soapAction"), Namespace + QLatin1Char('#') + QLatin1String(op.nome));
        w.writeAttribute(QStringLiteral("style"), QStringLiteral("rpc"));
        for (const char *lado : {"input", "output"}) {
            w.writeStartElement(wsdl, QLatin1String(lado));
            w.writeEmptyElement(soap, QStringLiteral("body"));
            // Encoded use with the SOAP encoding style, which is why Confere refuses a request
            // that declares no encodingStyle.
            w.writeAttribute(QStringLiteral("use"), QStringLiteral("encoded"));
            w.writeAttribute(QStringLiteral("encodingStyle"), NsEncoding);
            w.writeAttribute(QStringLiteral("namespace"), Namespace);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(wsdl, QStringLiteral("service"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("BuscaFreteWebServiceService"));
    w.writeStartElement(wsdl, QStringLiteral("port"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("BuscaFreteWebServicePort"));
    w.writeAttribute(QStringLiteral("binding"), QStringLiteral("tns:BuscaFreteWebServicePortBinding"));
    w.writeEmptyElement(soap, QStringLiteral("address"));
    // Taken from UrlPorta, so the port shows as 0 when Inicia has not run yet.
    w.writeAttribute(QStringLiteral("location"), UrlPorta().toString());
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// The result text goes in as character data, so a JSON string is escaped by the writer. The
// wrapper is always getValorFrete's response element, in ns under the prefix ns1.
QByteArray TKVSimuladorDataFrete::EnvelopeResultado(const QString &ns, const QString &resultado)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeNamespace(NsEnvelope, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(NsXsd, QStringLiteral("xsd"));
    w.writeNamespace(NsXsi, QStringLiteral("xsi"));
    w.writeStartElement(NsEnvelope, QStringLiteral("Envelope"));
    // encodingStyle sits on the Envelope, as the encoded binding describes.
    w.writeAttribute(NsEnvelope, QStringLiteral("encodingStyle"), NsEncoding);
    w.writeStartElement(NsEnvelope, QStringLiteral("Body"));
    w.writeNamespace(ns, QStringLiteral("ns1"));
    w.writeStartElement(ns, QStringLiteral("getValorFreteResponse"));
    // return is unqualified and typed xsd:string through xsi:type.
    w.writeStartElement(QStringLiteral("return"));
    w.writeAttribute(NsXsi, QStringLiteral("type"), QStringLiteral("xsd:string"));
    w.writeCharacters(resultado);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// The code is prefixed with the envelope's prefix, so "Client" becomes SOAP-ENV:Client; faultcode
// and faultstring stay unqualified.
QByteArray TKVSimuladorDataFrete::EnvelopeFalha(const QString &codigo, const QString &texto)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeNamespace(NsEnvelope, QStringLiteral("SOAP-ENV"));
    w.writeStartElement(NsEnvelope, QStringLiteral("Envelope"));
    w.writeStartElement(NsEnvelope, QStringLiteral("Body"));
    w.writeStartElement(NsEnvelope, QStringLiteral("Fault"));
    w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("SOAP-ENV:") + codigo);
    w.writeTextElement(QStringLiteral("faultstring"), texto);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Builds a result whose data holds niveis-1 empty nested lists. For example, codigo 1 with niveis
// 3 gives {"codigo_retorno":1,"data":[[]]}.
QString TKVSimuladorDataFrete::ResultadoAninhado(int codigo, int niveis)
{
    const int listas = qMax(0, niveis - 1);
    return QStringLiteral("{\"codigo_retorno\":%1,\"data\":").arg(codigo) +
           QString(listas, QLatin1Char('[')) + QString(listas, QLatin1Char(']')) + QLatin1Char('}');
}

// Six quotes that are always the same for the same CEP and first product, so a run can be
// repeated.
QString TKVSimuladorDataFrete::CotacoesGeradas(const QString &cepDestino, const QString &produtos)
{
    QString digitos;
    for (QChar c : cepDestino)
        if (c.isDigit()) digitos += c;
    // The region is the first digit of the CEP, with 5 when there are no digits. For example,
    // "88010-000" gives 8.
    const int regiao = digitos.isEmpty() ? 5 : digitos.at(0).digitValue();
    double peso = 1, valor = 100;
    // Only the first product counts. Text that is not a JSON array, or that is empty, leaves peso
    // 1 and valor 100.
    const QJsonArray lista = QJsonDocument::fromJson(produtos.toUtf8()).array();
    if (!lista.isEmpty()) {
        peso = lista.at(0).toObject().value(QStringLiteral("peso")).toDouble(1);
        valor = lista.at(0).toObject().value(QStringLiteral("preco")).toDouble(100);
    }
    // Farther regions (from the south, where the demo company ships) cost more and take longer.
    const int distancia = std::abs(8 - regiao) + 1;
    const auto preco = [&](double base, double fator) {
        // Rounded to cents. For example, base 28.9, factor 0.9, peso 1, distancia 1 and valor 100
        // give 28.9 + 0.9 + 0.4 = 30.2.
        return std::round((base + peso * fator * distancia + valor * 0.004) * 100) / 100;
    };
    QJsonArray data;
    const auto cotacao = [&](const char *cnpj, double frete, double prazo, const QJsonValue &tabela,
                             const char *descricao) {
        QJsonObject o;
        o.insert(QStringLiteral("cnpj_transportador"), QLatin1String(cnpj));
        o.insert(QStringLiteral("nome_transportador"),
                 QStringLiteral("Transportadora ") + QLatin1String(cnpj));
        o.insert(QStringLiteral("valor_frete"), frete);
        o.insert(QStringLiteral("prazo"), prazo);
        o.insert(QStringLiteral("cod_tabela"), tabela);
        o.insert(QStringLiteral("descricao"), QLatin1String(descricao));
        data.append(o);
    };
    // Prazo can be fractional: 2 + 1 × 0.9 = 2.9 in region 8. The first two quotes share a
    // carrier.
    cotacao("01268433000195", preco(28.9, 0.9), 2 + distancia * 0.9, QStringLiteral("TX-01"), "Rodoviario");
    cotacao("01268433000195", preco(44.5, 1.1), 1 + distancia * 0.5, QStringLiteral("TX-02"), "Expresso");
    // cod_tabela is the number 101 here and a string in the other quotes, so the reader receives
    // both JSON kinds.
    cotacao("03512847000143", preco(31.4, 0.8), 3 + distancia * 1.1, 101, "Fracionado");
    cotacao("04773185000128", preco(26.0, 1.0), 4 + distancia * 1.3, QStringLiteral("RS-7"), "Economico");
    cotacao("02741963000171", preco(27.5, 0.85), 3 + distancia, QStringLiteral("EC"), "Carga fracionada");
    cotacao("09227654000127", preco(22.0, 0.95), 5 + distancia * 1.2, QStringLiteral("N1"), "Nacional");
    QJsonObject r;
    // codigo_retorno 1 carries the list; the access-denied answer uses 3 with a text in data.
    r.insert(QStringLiteral("codigo_retorno"), 1);
    r.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
}

// The checks run in order and the first failure sets motivo and returns false. chamada is assigned
// only once all seven parameters have been read.
bool TKVSimuladorDataFrete::Confere(const QHttpServerRequest &request, Chamada &chamada,
                                    QString &motivo) const
{
    if (!ContentTypeValido(request.value("Content-Type"))) {
        motivo = QStringLiteral("Content-Type sem text/xml e charset UTF-8");
        return false;
    }
    // Trimmed, with one pair of surrounding quotes removed, then compared case-sensitively with
    // Namespace#getValorFrete.
    QByteArray acao = request.value("SOAPAction").trimmed();
    if (acao.size() >= 2 && acao.startsWith('"') && acao.endsWith('"')) acao = acao.mid(1, acao.size() - 2);
    if (QString::fromUtf8(acao) != Namespace + QStringLiteral("#getValorFrete")) {
        motivo = QStringLiteral("SOAPAction diferente de %1#getValorFrete").arg(Namespace);
        return false;
    }
    // The reader parses the body; prefixos keeps one hash of declarations per open element, pushed
    // by abre and popped when that element ends.
    QXmlStreamReader r(request.body());
    // Prefixes declared so far, innermost last, to resolve the value of xsi:type.
    QList<QHash<QString, QString>> prefixos;
    // Searches from the innermost scope outward. An undeclared prefix gives an empty string, which
    // never equals NsXsd.
    const auto resolve = [&prefixos](const QString &prefixo) {
        for (auto it = prefixos.crbegin(); it != prefixos.crend(); ++it)
            if (it->contains(prefixo)) return it->value(prefixo);
        return QString();
    };
    const auto abre = [&]() {
        QHash<QString, QString> h;
        for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations())
            h.insert(d.prefix().toString(), d.namespaceUri().toString());
        prefixos << h;
    };
    bool estiloCodificado = false;
    // encodingStyle may appear on the Envelope, the Body or the operation element; any one of them
    // sets the flag.
    const auto estilo = [&]() {
        if (r.attributes().value(NsEnvelope, QStringLiteral("encodingStyle")) == NsEncoding)
            estiloCodificado = true;
    };
    // The first element must be the SOAP 1.1 Envelope.
    if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope") ||
        r.namespaceUri() != NsEnvelope) {
        motivo = QStringLiteral("sem Envelope do SOAP 1.1");
        return false;
    }
    // A document with no declared encoding is accepted; a declared one must name UTF-8, in any
    // case.
    if (!r.documentEncoding().isEmpty() &&
        r.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        motivo = QStringLiteral("XML fora de UTF-8");
        return false;
    }
    abre();
    estilo();
    bool corpo = false;
    // Elements before Body, such as a Header, are skipped whole and their scope popped; the Body's
    // scope stays pushed.
    while (r.readNextStartElement()) {
        abre();
        if (r.name() == QLatin1String("Body") && r.namespaceUri() == NsEnvelope) {
            corpo = true;
            break;
        }
        prefixos.removeLast();
        r.skipCurrentElement();
    }
    if (!corpo) {
        motivo = QStringLiteral("sem Body");
        return false;
    }
    estilo();
    // The first child of Body must be getValorFrete in Namespace.
    if (!r.readNextStartElement()) {
        motivo = QStringLiteral("Body vazio");
        return false;
    }
    abre();
    estilo();
    if (r.namespaceUri() != Namespace || r.name() != QLatin1String("getValorFrete")) {
        motivo = QStringLiteral("operação {%1}%2 desconhecida").arg(r.namespaceUri(), r.name());
        return false;
    }
    // Checked only after the operation element has been read, because the style may be declared on
    // it.
    if (!estiloCodificado) {
        motivo = QStringLiteral("sem o encodingStyle da codificação SOAP");
        return false;
    }
    QStringList valores;
    // Each child must be the next expected name, unqualified, and typed string through a prefix
    // bound to the XML Schema namespace. For example, xs:string with xs bound there is accepted,
    // while an undeclared prefix is refused.
    while (r.readNextStartElement()) {
        abre();
        const int i = int(valores.size());
        if (i >= Parametros.size() || r.name() != Parametros[i]) {
            motivo = QStringLiteral("parâmetro %1 fora da ordem (esperado %2)")
                         .arg(r.name(), i < Parametros.size() ? Parametros[i] : QStringLiteral("nenhum"));
            return false;
        }
        if (!r.namespaceUri().isEmpty()) {
            motivo = QStringLiteral("parâmetro %1 qualificado").arg(r.name());
            return false;
        }
        const QString tipo = r.attributes().value(NsXsi, QStringLiteral("type")).toString();
        const int dp = tipo.indexOf(QLatin1Char(':'));
        if (dp < 0 || resolve(tipo.left(dp)) != NsXsd || tipo.mid(dp + 1) != QLatin1String("string")) {
            motivo = QStringLiteral("parâmetro %1 sem xsi:type xsd:string").arg(r.name());
            return false;
        }
        // A child element inside a parameter makes the read fail instead of being flattened into
        // text.
        const QString valor = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r.hasError()) {
            motivo = QStringLiteral("parâmetro %1: %2").arg(Parametros[i], r.errorString());
            return false;
        }
        valores << valor;
        // readElementText has consumed the end tag, so that parameter's scope is closed here.
        prefixos.removeLast();
    }
    // The loop also stops on malformed XML, which readNextStartElement reports through hasError.
    if (r.hasError()) {
        motivo = r.errorString();
        return false;
    }
    // Catches an operation element with fewer than seven children.
    if (valores.size() != Parametros.size()) {
        motivo = QStringLiteral("faltam parâmetros (%1 de %2)").arg(valores.size()).arg(Parametros.size());
        return false;
    }
    // The fields follow the order of Parametros.
    chamada = {valores[0], valores[1], valores[2], valores[3], valores[4], valores[5], valores[6]};
    // The two documents must be what the contract says.
    QJsonParseError e;
    // produtos must be a JSON array, and "[]" is accepted; infComp must be an object. e is reused
    // for both parses.
    const QJsonDocument produtos = QJsonDocument::fromJson(chamada.produtos.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !produtos.isArray()) {
        motivo = QStringLiteral("produtos não é uma lista JSON");
        return false;
    }
    const QJsonDocument inf = QJsonDocument::fromJson(chamada.infComp.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError || !inf.isObject()) {
        motivo = QStringLiteral("infComp não é um objeto JSON");
        return false;
    }
    return true;
}

// Every request is logged before anything is decided. Returning false hands paths this server does
// not serve to missingHandler.
bool TKVSimuladorDataFrete::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Requisicao req;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        req.Metodo = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        req.Metodo = "POST";
        break;
    default:
        req.Metodo = "OTHER";
    }
    req.Caminho = request.url().path();
    req.Consulta = request.url().query();
    req.Cabecalhos = request.headers();
    req.Corpo = request.body();
    Requisicoes << req;

    // The responder is made while the request is current; with no delay the answer is written at
    // once.
    const auto responde = [socket, &request](const QByteArray &corpo, const QByteArray &tipo, int status,
                                             int atraso) {
        QHttpServerResponder resp = makeResponder(request, socket);
        const auto envia = [corpo, tipo, status](QHttpServerResponder &r) {
            r.write(corpo, tipo, QHttpServerResponder::StatusCode(status));
        };
        if (atraso <= 0) {
            envia(resp);
            return;
        }
        // A slow answer: sent later from the event loop (the socket may be gone by then).
        auto *pendente = new QHttpServerResponder(std::move(resp));
        QPointer<QTcpSocket> vivo(socket);
        // vivo becomes null when the socket is destroyed.
        QTimer::singleShot(atraso, [pendente, vivo, envia] {
            if (!vivo) return; // the client gave up; the responder would write to nothing
            envia(*pendente);
            delete pendente;
        });
    };

    // The WSDL is served only on GET, with the default delay.
    if (req.Caminho == CaminhoWSDL && req.Metodo == "GET") {
        responde(Wsdl(), "text/xml; charset=utf-8", 200, AtrasoPadraoMs);
        return true;
    }
    // Any other method on the port path, or any other path, falls through to missingHandler.
    if (req.Caminho != CaminhoPorta || req.Metodo != "POST") return false;

    Chamada chamada;
    QString motivo;
    if (!Confere(request, chamada, motivo)) {
        UltimaRecusa = motivo;
        // A refused call is answered with HTTP 500 and no delay, and it is not added to Chamadas.
        responde(EnvelopeFalha(QStringLiteral("Client"), QStringLiteral("Requisição inválida: ") + motivo),
                 "text/xml; charset=utf-8", 500, 0);
        return true;
    }
    Chamadas << chamada;
    // A CEP without a scenario gets a default-constructed Cenario. A delay of 0 or less falls back
    // to AtrasoPadraoMs.
    const Cenario c = FCenarios.value(chamada.cepDestino);
    const int atraso = c.AtrasoMs > 0 ? c.AtrasoMs : AtrasoPadraoMs;
    // Credentials are checked only when Login is set, and all three must match. A denial is an
    // ordinary result with HTTP 200, not a fault.
    if (!Login.isEmpty() && (chamada.login != Login || chamada.senha != Senha || chamada.chave != Chave)) {
        responde(
            EnvelopeResultado(Namespace, QStringLiteral("{\"codigo_retorno\":3,\"data\":\"Acesso negado: "
                                                        "login, senha ou chave invalidos\"}")),
            "text/xml; charset=utf-8", 200, atraso);
        return true;
    }
    switch (c.tipo) {
    case Cenario::Cotacoes:
        responde(EnvelopeResultado(Namespace, CotacoesGeradas(chamada.cepDestino, chamada.produtos)),
                 "text/xml; charset=utf-8", 200, atraso);
        break;
    case Cenario::Resultado:
        responde(EnvelopeResultado(Namespace, c.Texto), "text/xml; charset=utf-8", 200, atraso);
        break;
    case Cenario::Falha:
        responde(EnvelopeFalha(QStringLiteral("Server"), c.Texto), "text/xml; charset=utf-8", 500, atraso);
        break;
    case Cenario::Http:
        // A raw answer with the scenario's status and plain text, with no SOAP envelope, to
        // exercise HTTP-level errors.
        responde(c.Texto.toUtf8(), "text/plain; charset=utf-8", c.Status, atraso);
        break;
    }
    return true;
}

// Answers 404 in plain text for every request that handleRequest declined.
void TKVSimuladorDataFrete::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write("Not found", "text/plain", QHttpServerResponder::StatusCode::NotFound);
}
