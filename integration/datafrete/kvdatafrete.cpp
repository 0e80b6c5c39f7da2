/*
 * Fetches freight quotes from a SOAP web service for each unprinted CIF invoice whose carrier is
 * the configured default, lets the user choose one carrier per invoice, and writes the choices
 * back to the database. Consultar reads the settings, the company's CEP, the carrier register and
 * the invoices; for each invoice ConsultaNota appends a tbNotas row and calls the service, and
 * TrataResposta turns the JSON answer into tbTransp rows through AdicionaCotacao. tbTransp is
 * filtered to the current invoice by FiltraCotacoes, and UmaEscolhaPorNota clears other choices of
 * that invoice through the FClone cursor. FSuspenso mutes both table handlers during bulk loads,
 * and FExecutando keeps Consultar and Gravar from overlapping. Gravar updates NOTA and RECEBER in
 * one transaction, commits, and then runs Consultar again.
 */
#include "kvdatafrete.h"

#include "kverros.h"
#include "kvjson.h"
#include "kvquery.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSslCertificate>

#include <nlohmann/json.hpp>

#include <cmath>

using json = nlohmann::ordered_json;

namespace
{
// Configuration section that every setting read in this file comes from.
const QString Plataforma = QStringLiteral("Plataforma");

QString Aspas(const QString &t)
{
    return TKVNucleo::Aspas(t);
}

// A text bound as a parameter: an empty field reads as a null text, and the column gets the
// empty text the quoted literal gave, not NULL.
QString TextoSQL(const QString &t)
{
    return t.isNull() ? QStringLiteral("") : t;
}

// The JSON text of a member (as it stands in the answer); "null" when it is missing.
QString TextoJSON(const json &o, const char *chave)
{
    if (!o.is_object()) return QStringLiteral("null");
    const auto it = o.find(chave);
    if (it == o.end()) return QStringLiteral("null");
    return QString::fromStdString(it->dump(-1, ' ', true, json::error_handler_t::replace));
}

// A text member read as the text it carries (escapes undone) and reduced to ASCII like a raw
// answer, so a table reads alike whether the service sends "\u00f4" or "ô"; any other member
// (number, null, missing) as its JSON text without the quotes.
QString TextoMembro(const json &o, const char *chave)
{
    if (o.is_object()) {
        const auto it = o.find(chave);
        if (it != o.end() && it->is_string())
            return TKVDataFrete::ParaAscii(QString::fromStdString(it->get<std::string>()));
    }
    // For a number such as 3 this gives "3"; for null or a missing member it gives "null", which
    // RemoveAspas turns into an empty text.
    return TKVDataFrete::RemoveAspas(TextoJSON(o, chave));
}

// Whole days of a delivery time (fraction dropped); a value no integer holds counts as 0.
int Dias(double v)
{
    // Example: 4.9 gives 4 and -4.9 gives -4; 1e20 is out of int range and gives 0; NaN fails both
    // comparisons and gives 0.
    const double t = std::trunc(v);
    return t >= -2147483648.0 && t <= 2147483647.0 ? int(t) : 0;
}

// Restores a flag when the scope ends, errors included.
struct Restaura {
    // Referenced flag; it must outlive the Restaura object, which holds only the reference.
    bool &b;
    bool valor;
    ~Restaura() { b = valor; }
};
} // namespace

int32_t TKVTabelaCotacoes::LinhaAtual() const
{
    const int i = IndiceAtual();
    if (i < 0) return -1;
    // The current index counts only visible (filtered) rows; this list maps it to the underlying
    // row number, and an index past its end gives -1.
    const std::vector<int32_t> linhas = LinhasVisiveis();
    return i < int(linhas.size()) ? linhas[size_t(i)] : -1;
}

TKVDataFrete::TKVDataFrete(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent)
    : QObject(parent), tbNotas(new TKVClientDataSet(this)), tbTransp(new TKVTabelaCotacoes(this)),
      FNucleo(nucleo), FRelato(relato)
{
    tbNotas->setObjectName(QStringLiteral("tbNotas"));
    tbTransp->setObjectName(QStringLiteral("tbTransp"));
    // Default WSDL until Consultar replaces it with the configured Caminho.
    HTTPDataCenter.SetWSDLLocation(BuscaFreteWebServiceWSDLPadrao);
    // Separate queries are needed because QryNotas stays open as the loop cursor while QryCubagem
    // runs for each invoice, and QryAux is reused for updates.
    for (auto *q : {&QryEmpresa, &QryTransp, &QryNotas, &QryCubagem, &QryAux}) {
        *q = std::make_unique<TKVQuery>();
        (*q)->SetDatabase(FNucleo.KVDatabase1);
    }
    // A new current invoice shows its own quotes.
    tbNotas->AfterScroll = [this](TDataSet *) {
        // FSuspenso is set while Consultar fills the tables, so bulk appends do not refilter on
        // every scroll.
        if (!FSuspenso) FiltraCotacoes();
    };
    // At most one chosen carrier per invoice.
    tbTransp->BeforePost = [this](TDataSet *) {
        if (!FSuspenso) UmaEscolhaPorNota();
    };
}

TKVDataFrete::~TKVDataFrete()
{
    // The tables are children of this object and are deleted only after this body runs; clearing
    // the lambdas keeps them from calling back into a half-destroyed object.
    tbNotas->AfterScroll = nullptr;
    tbTransp->BeforePost = nullptr;
}

void TKVDataFrete::CriaTabelas()
{
    tbNotas->Close();
    tbNotas->FieldDefs.Clear();
    tbNotas->FieldDefs.Add(QStringLiteral("Fatura"), TFieldType::ftString, 7);
    // 9: a CEP stored with its hyphen shows whole.
    tbNotas->FieldDefs.Add(QStringLiteral("CEP_ENT"), TFieldType::ftString, 9);
    tbNotas->FieldDefs.Add(QStringLiteral("Nome"), TFieldType::ftString, 80);
    tbNotas->FieldDefs.Add(QStringLiteral("Cidade"), TFieldType::ftString, 80);
    tbNotas->FieldDefs.Add(QStringLiteral("Estado"), TFieldType::ftString, 2);
    tbNotas->FieldDefs.Add(QStringLiteral("Valor"), TFieldType::ftFloat);
    tbNotas->FieldDefs.Add(QStringLiteral("Volumes"), TFieldType::ftInteger);
    tbNotas->FieldDefs.Add(QStringLiteral("Peso"), TFieldType::ftFloat);
    tbNotas->FieldDefs.Add(QStringLiteral("CNPJ"), TFieldType::ftString, 18);
    tbNotas->FieldDefs.Add(QStringLiteral("Carencia"), TFieldType::ftInteger);
    // CreateDataSet leaves the table open and empty with the fields above.
    tbNotas->CreateDataSet();

    tbTransp->Close();
    tbTransp->FieldDefs.Clear();
    tbTransp->FieldDefs.Add(QStringLiteral("Sel"), TFieldType::ftString, 1);
    tbTransp->FieldDefs.Add(QStringLiteral("Fatura"), TFieldType::ftString, 7);
    tbTransp->FieldDefs.Add(QStringLiteral("CNPJ_Trans"), TFieldType::ftString, 18);
    tbTransp->FieldDefs.Add(QStringLiteral("CodTrans"), TFieldType::ftString, 4);
    tbTransp->FieldDefs.Add(QStringLiteral("Nome_Trans"), TFieldType::ftString, 80);
    tbTransp->FieldDefs.Add(QStringLiteral("ValorFrete"), TFieldType::ftFloat);
    tbTransp->FieldDefs.Add(QStringLiteral("Prazo"), TFieldType::ftInteger);
    tbTransp->FieldDefs.Add(QStringLiteral("Tabela"), TFieldType::ftString, 50);
    tbTransp->CreateDataSet();

    // The clone is rebuilt along with the tables; the first time FClone is null and delete does
    // nothing.
    delete FClone;
    FClone = new TKVTabelaCotacoes(this);
    FClone->setObjectName(QStringLiteral("tbTranspEscolha"));
}

// ---------------------------------------------------------------------------------------------
// Conversions

QString TKVDataFrete::RemoveAspas(const QString &texto)
{
    // "null" in any letter case gives a null text. Otherwise one quote is removed from each end:
    // "\"abc\"" gives "abc", and a lone "\"" gives "".
    if (texto.toUpper() == QLatin1String("NULL")) return {};
    QString t = texto;
    if (t.startsWith(QLatin1Char('"'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('"'))) t.chop(1);
    return t;
}

double TKVDataFrete::ValorDecimal(const QString &texto)
{
    QString t = texto;
    const int ponto = t.indexOf(QLatin1Char('.'));
    // Only the first "." becomes ",", and a trailing "," is dropped. Examples: "12.50" to "12,50"
    // to 12.5; "7." to "7" to 7; "1.234,5" becomes "1,234,5", fails the pattern and gives 0.
    if (ponto >= 0) t[ponto] = QLatin1Char(',');
    if (t.endsWith(QLatin1Char(','))) t.chop(1);
    // The Brazilian number format: "," is the decimal separator; a "." left over is a
    // thousands separator, which a number read this way does not take.
    static const QRegularExpression numero(
        QStringLiteral("^\\s*[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?\\s*$"));
    // Text that is not a number, such as "null" or "abc", counts as 0.
    if (!numero.match(t).hasMatch()) return 0;
    t = t.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale makes parsing independent of the system locale; an overflow such as "1e400"
    // fails or is infinite and gives 0.
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString TKVDataFrete::ParaAscii(const QString &texto)
{
    QString r;
    r.reserve(texto.size());
    bool puro = true;
    for (QChar c : texto)
        if (c.unicode() > 127) {
            puro = false;
            break;
        }
    // Text that is already pure ASCII is returned unchanged, with no normalization pass.
    if (puro) return texto;
    // Form D splits "ô" into "o" plus a combining circumflex; the mark is dropped below, so "ô"
    // becomes "o". A character with no ASCII base, such as "€", becomes "?".
    const QString decomposto = texto.normalized(QString::NormalizationForm_D);
    for (int i = 0; i < decomposto.size(); ++i) {
        const QChar c = decomposto.at(i);
        if (c.unicode() < 128) {
            r += c;
        } else if (c.category() == QChar::Mark_NonSpacing) {
            continue; // the accent of the letter before
        } else {
            // Both halves of a surrogate pair are consumed, so a character outside the BMP yields
            // a single "?".
            if (c.isHighSurrogate() && i + 1 < decomposto.size()) ++i;
            r += QLatin1Char('?');
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Quotation run

void TKVDataFrete::Avisa(int valor, int maximo)
{
    // Remembered so that Consultar's opening Avisa(0, FMaximo) repeats the previous run's total
    // until the new count is known.
    FMaximo = maximo;
    if (Progresso) Progresso(valor, maximo);
}

void TKVDataFrete::ConfiguraTLS(const QString &caminho)
{
    // Certificates are checked unless the configuration switches it off, and then only for the
    // host of the configured address.
    const QString verificar = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("VerificarCertificado"));
    const QString host = QUrl(caminho).host();
    // Only "N" or "NAO", trimmed and in any case, turns checking off; when the address has no
    // host, checking stays on.
    const bool desliga = !host.isEmpty() && (verificar.trimmed().toUpper() == QLatin1String("N") ||
                                             verificar.trimmed().toUpper() == QLatin1String("NAO"));
    QList<QSslCertificate> autoridades;
    const QString arquivoCA = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("CertificadoCA")).trimmed();
    if (!arquivoCA.isEmpty()) {
        // A PEM file may hold several authorities; if none is read the run still goes on, and only
        // a log line records it.
        autoridades = QSslCertificate::fromPath(arquivoCA, QSsl::Pem);
        if (autoridades.isEmpty())
            FRelato.RegistraLog(
                QStringLiteral("Nenhum certificado lido de %1 (Plataforma/CertificadoCA)").arg(arquivoCA));
    }
    // An empty host means certificates are checked for every host.
    FHostSemVerificacao = desliga ? host : QString();
    HTTPDataCenter.ConfiguraTLS(FHostSemVerificacao, autoridades);
    if (desliga)
        FRelato.RegistraLog(QStringLiteral("DataFrete: verificação do certificado TLS desligada para %1 "
                                           "(Plataforma/VerificarCertificado)")
                                .arg(host));
}

void TKVDataFrete::Consultar()
{
    // Re-entry guard; Restaura clears the flag on every exit, exceptions included.
    if (FExecutando) return;
    FExecutando = true;
    Restaura fimExecucao{FExecutando, false};
    if (!tbNotas->Active() || !tbTransp->Active()) CriaTabelas();

    Avisa(0, FMaximo);
    // Settings are read again on each run, so a changed setting applies to the next query.
    FTransPadrao = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("TransPadrao"));
    FCaminho = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Caminho"));
    FLogin = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Login"));
    FSenha = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Senha"));
    FChave = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Chave"));

    // Filtering is switched off so EmptyDataSet clears the quotes of every invoice, and FSuspenso
    // and DisableControls mute the handlers and grid refresh during the bulk load.
    tbTransp->SetFiltered(false);
    FSuspenso = true;
    tbNotas->DisableControls();
    tbTransp->DisableControls();
    try {
        HTTPDataCenter.SetWSDLLocation(FCaminho);
        HTTPDataCenter.SetPort(QStringLiteral("BuscaFreteWebServicePort"));
        HTTPDataCenter.SetService(QStringLiteral("BuscaFreteWebServiceService"));
        HTTPDataCenter.SetTempoLimite(TempoLimiteMs);
        // TLS is configured before the port is created from HTTPDataCenter.
        ConfiguraTLS(FCaminho);
        const std::unique_ptr<BuscaFreteWebServicePort> porta = GetBuscaFreteWebServicePort(HTTPDataCenter);

        // No index while rows are appended; the sort by freight value is set once all rows are in.
        tbTransp->SetIndexFieldNames(QString());
        tbNotas->EmptyDataSet();
        tbTransp->EmptyDataSet();

        QryEmpresa->Close();
        QryEmpresa->SQL.Clear();
        QryEmpresa->SQL.Add(QStringLiteral("SELECT EMP_CEP FROM EMPRESA "));
        QryEmpresa->SQL.Add(QStringLiteral("WHERE EMP_PAT = :EMP_PAT"));
        QryEmpresa->ParamByName(QStringLiteral("EMP_PAT")).SetAsString(TextoSQL(FNucleo.sEmpresa));
        QryEmpresa->Open();
        // With no company row, the origin CEP is an empty text.
        const QString cepOrigem = QryEmpresa->IsEmpty()
                                      ? QString()
                                      : QryEmpresa->FieldByName(QStringLiteral("EMP_CEP"))->AsString();

        QryTransp->Close();
        QryTransp->SQL.Clear();
        QryTransp->SQL.Add(QStringLiteral("SELECT CODIGO, CGC, NOME"));
        QryTransp->SQL.Add(QStringLiteral("FROM ") + FNucleo.NomeTabela(QStringLiteral("TABTRAN")));
        QryTransp->Open();
        FTranspPorCGC.clear();
        FTransportadoras.clear();
        for (QryTransp->First(); !QryTransp->Eof(); QryTransp->Next()) {
            const QString cgc = QryTransp->FieldByName(QStringLiteral("CGC"))->AsString();
            // For a CGC that is repeated in the register, the first row wins; e.g. rows 3 and 7
            // with the same CGC map to 3. Every row is still kept, so stored indices stay valid.
            if (!FTranspPorCGC.contains(cgc)) FTranspPorCGC.insert(cgc, int(FTransportadoras.size()));
            // Holds CGC, code and name in that order; TrataResposta reads them as t[0], t[1] and
            // t[2].
            FTransportadoras.push_back({cgc, QryTransp->FieldByName(QStringLiteral("CODIGO"))->AsString(),
                                        QryTransp->FieldByName(QStringLiteral("NOME"))->AsString()});
        }

        QryNotas->Close();
        QryNotas->SQL.Clear();
        QryNotas->SQL.Add(QStringLiteral(
            "SELECT NOTA.FATURA, ENTIDADE.CEP_ENT, CIDADE.NOME_CID AS CIDADE, CIDADE.COD_EST AS ESTADO, "));
        QryNotas->SQL.Add(QStringLiteral("ENTIDADE.NOME, ENTIDADE.CNPJ, NOTA.VOLUMES, NOTA.VALOR, NOTA.PESOB "
                                         "AS PESO, NOTA.PECAS AS QTDE "));
        QryNotas->SQL.Add(QStringLiteral("FROM ") + FNucleo.NomeTabela(QStringLiteral("NOTA")) +
                          QStringLiteral(" NOTA "));
        QryNotas->SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("ENTIDADE")) +
                          QStringLiteral(" ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"));
        QryNotas->SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("CADCEP")) +
                          QStringLiteral(" CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"));
        QryNotas->SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("CIDADE")) +
                          QStringLiteral(" CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"));
        // Only invoices with CIF '1', not yet printed ('N'), whose carrier is the configured
        // default.
        QryNotas->SQL.Add(QStringLiteral("WHERE NOTA.CIF = ") + Aspas(QStringLiteral("1")));
        QryNotas->SQL.Add(QStringLiteral("AND  NOTA.TRANSPORT = :TRANSPORT"));
        QryNotas->SQL.Add(QStringLiteral("AND  NOTA.IMPRESSO = ") + Aspas(QStringLiteral("N")));
        QryNotas->ParamByName(QStringLiteral("TRANSPORT")).SetAsString(TextoSQL(FTransPadrao));
        QryNotas->Open();
        const int total = QryNotas->RecordCount();
        Avisa(0, total);
        int feitas = 0;
        for (QryNotas->First(); !QryNotas->Eof(); QryNotas->Next()) {
            // Calls are made one after another; a failed call is reported inside ConsultaNota, and
            // the loop goes on to the next invoice.
            ConsultaNota(*porta, cepOrigem);
            Avisa(++feitas, total);
        }
        QryNotas->Close();
        // Cheapest quote first; ties are ordered by name, code, CNPJ and table.
        tbTransp->SetIndexFieldNames(QStringLiteral("ValorFrete;Nome_Trans;CodTrans;CNPJ_Trans;Tabela"));
    } catch (const Exception &e) {
        FRelato.MostraErro(e.Message());
    } catch (const EKVSoap &e) {
        FRelato.MostraErro(e.Message());
    } catch (const std::exception &e) {
        FRelato.MostraErro(QString::fromUtf8(e.what()));
    }
    FSuspenso = false;
    tbTransp->EnableControls();
    tbNotas->EnableControls();
    tbNotas->First();
    // Called directly so the filter applies even if First does not move the cursor.
    FiltraCotacoes();
}

void TKVDataFrete::ConsultaNota(BuscaFreteWebServicePort &porta, const QString &cepOrigem)
{
    // Reads columns of the current QryNotas row.
    const auto campo = [this](const char *nome) { return QryNotas->FieldByName(QLatin1String(nome)); };
    const QString fatura = campo("FATURA")->AsString();
    const QString cepDestino = campo("CEP_ENT")->AsString();
    const QString cnpj = campo("CNPJ")->AsString();
    const double valor = campo("VALOR")->AsFloat();
    const double peso = campo("PESO")->AsFloat();
    const int volumes = campo("VOLUMES")->AsInteger();

    // The invoice row is stored before the call, so an invoice whose call fails still shows, with
    // no quotes; Carencia starts at 0.
    tbNotas->Append();
    tbNotas->FieldByName(QStringLiteral("Fatura"))->SetAsString(fatura);
    tbNotas->FieldByName(QStringLiteral("CEP_ENT"))->SetAsString(cepDestino);
    tbNotas->FieldByName(QStringLiteral("Nome"))->SetAsString(campo("NOME")->AsString());
    tbNotas->FieldByName(QStringLiteral("Cidade"))->SetAsString(campo("CIDADE")->AsString());
    tbNotas->FieldByName(QStringLiteral("Estado"))->SetAsString(campo("ESTADO")->AsString());
    tbNotas->FieldByName(QStringLiteral("CNPJ"))->SetAsString(cnpj);
    tbNotas->FieldByName(QStringLiteral("Valor"))->SetAsFloat(valor);
    tbNotas->FieldByName(QStringLiteral("Peso"))->SetAsFloat(peso);
    tbNotas->FieldByName(QStringLiteral("Volumes"))->SetAsInteger(volumes);
    tbNotas->FieldByName(QStringLiteral("Carencia"))->SetAsInteger(0);
    tbNotas->Post();

    // Cubage: one row per box of the invoice.
    QryCubagem->Close();
    QryCubagem->SQL.Clear();
    // DISTINCT and GROUP BY keep one row per box, so a box spread over several lines counts once
    // in the sum.
    QryCubagem->SQL.Add(QStringLiteral("SELECT DISTINCT PEDIDI3.NOTAFISCAL, PEDIDI3.CAIXA, CAIXA.CUBAGEM "));
    QryCubagem->SQL.Add(QStringLiteral("FROM ") + FNucleo.NomeTabela(QStringLiteral("PEDIDO3")) +
                        QStringLiteral(" PEDIDI3 "));
    QryCubagem->SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("CAIXA")) +
                        QStringLiteral(" CAIXA ON (PEDIDI3.TCAIXA = CAIXA.CODIGO) "));
    QryCubagem->SQL.Add(QStringLiteral("WHERE PEDIDI3.NOTAFISCAL = :NOTAFISCAL"));
    QryCubagem->SQL.Add(QStringLiteral("GROUP BY PEDIDI3.NOTAFISCAL, PEDIDI3.CAIXA, CAIXA.CUBAGEM "));
    QryCubagem->ParamByName(QStringLiteral("NOTAFISCAL")).SetAsString(TextoSQL(fatura));
    QryCubagem->Open();
    double cubagem = 0;
    for (QryCubagem->First(); !QryCubagem->Eof(); QryCubagem->Next())
        cubagem += QryCubagem->FieldByName(QStringLiteral("CUBAGEM"))->AsFloat();
    QryCubagem->Close();

    kvdatafretejson::TProduto produto;
    produto.qtd = 1;
    produto.preco = valor;
    produto.peso = peso;
    produto.sku = fatura;
    produto.volume = volumes;
    // Rounds the sum to 5 decimals by formatting and reading it back; e.g. 0.1234567 becomes
    // "0,12346" and then 0.12346.
    produto.cubagem =
        ValorDecimal(QString::number(cubagem, 'f', 5).replace(QLatin1Char('.'), QLatin1Char(',')));
    kvdatafretejson::TInfComp inf;
    // Only the digits of the CNPJ are sent; e.g. "12.345.678/0001-90" becomes "12345678000190".
    inf.doc_destinatario =
        QString(cnpj).remove(QLatin1Char('/')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));

    QString resultado, erro;
    try {
        resultado = porta.getValorFrete(FLogin, FSenha, FChave, cepOrigem, cepDestino,
                                        kvdatafretejson::Produtos({produto}), kvdatafretejson::InfComp(inf));
    } catch (const EKVSoap &e) {
        erro = QStringLiteral("Erro inesperado na Consulta: ") + e.Message();
        resultado.clear();
    } catch (const std::exception &e) {
        erro = QStringLiteral("Erro inesperado na Consulta: ") + QString::fromUtf8(e.what());
        resultado.clear();
    }
    // An empty answer, thrown or not, ends this invoice without quotes.
    if (resultado.isEmpty()) {
        FRelato.MostraInformacao(erro);
        return;
    }
    TrataResposta(fatura, resultado);
}

void TKVDataFrete::TrataResposta(const QString &fatura, const QString &resultado)
{
    const auto invalida = [&](const QString &porque) {
        FRelato.MostraInformacao(
            QStringLiteral("Resposta inválida do DataFrete para a nota %1: %2").arg(fatura, porque));
    };
    // The answer is reduced to ASCII before measuring and parsing, so toStdString yields plain
    // single-byte text.
    const std::string ascii = ParaAscii(resultado).toStdString();
    if (kvjson::AninhadoDemais(ascii)) {
        invalida(QStringLiteral("JSON aninhado além de %1 níveis").arg(kvjson::ProfundidadeMaxima));
        return;
    }
    json resposta;
    try {
        // Malformed text throws a json::exception, which is reported for this invoice only.
        resposta = json::parse(ascii);
    } catch (const json::exception &) {
        invalida(QStringLiteral("não é JSON"));
        return;
    }
    if (!resposta.is_object()) {
        invalida(QStringLiteral("não é um objeto JSON"));
        return;
    }
    const auto itCodigo = resposta.find("codigo_retorno");
    if (itCodigo == resposta.end()) {
        invalida(QStringLiteral("falta codigo_retorno"));
        return;
    }
    if (!itCodigo->is_number_integer()) {
        invalida(QStringLiteral("codigo_retorno não é um número inteiro"));
        return;
    }
    // Unsigned values are read as quint64 and cast; any value other than 1 is treated as a failure
    // below.
    const qint64 codigo =
        itCodigo->is_number_unsigned() ? qint64(itCodigo->get<quint64>()) : qint64(itCodigo->get<qint64>());
    // The service's "data" member, usually a message here, is shown along with the code.
    if (codigo != 1) {
        FRelato.MostraInformacao(QStringLiteral("Problema na Consulta. Retorno: ") + QString::number(codigo) +
                                 QStringLiteral(" - ") + TextoMembro(resposta, "data"));
        return;
    }
    const auto itDados = resposta.find("data");
    if (itDados == resposta.end() || !itDados->is_array()) {
        invalida(QStringLiteral("data não é uma lista de cotações"));
        return;
    }
    bool algum = false;
    QString cnpj;
    // cnpj keeps the value from the last quotation, which the placeholder row below uses.
    for (const json &cotacao : *itDados) {
        cnpj = TextoMembro(cotacao, "cnpj_transportador");
        // No CNPJ names no carrier: it must not land on a register row whose CGC is empty
        // (as a rule the placeholder carrier itself).
        if (cnpj.trimmed().isEmpty()) continue;
        // The text must match the register's CGC exactly, formatting included.
        const auto it = FTranspPorCGC.constFind(cnpj);
        if (it == FTranspPorCGC.constEnd()) continue; // carrier not registered
        const auto &t = FTransportadoras[size_t(*it)];
        AdicionaCotacao(fatura, t[0], t[1], t[2], ValorDecimal(TextoJSON(cotacao, "valor_frete")),
                        Dias(ValorDecimal(TextoJSON(cotacao, "prazo"))),
                        TextoMembro(cotacao, "cod_tabela") + QStringLiteral(" - ") +
                            TextoMembro(cotacao, "descricao"));
        algum = true;
    }
    // When no quotation names a registered carrier, or the list is empty, one placeholder row is
    // added; its CNPJ is the last one seen, or empty.
    if (!algum)
        AdicionaCotacao(fatura, cnpj, QString(), QStringLiteral("SEM TRANSPORTADORA CADASTRADA"), 0, 0,
                        QString());
}

void TKVDataFrete::AdicionaCotacao(const QString &fatura, const QString &cnpj, const QString &codigo,
                                   const QString &nome, double valor, int prazo, const QString &tabela)
{
    // Every new quote starts unselected ("N").
    tbTransp->Append();
    tbTransp->FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("N"));
    tbTransp->FieldByName(QStringLiteral("Fatura"))->SetAsString(fatura);
    tbTransp->FieldByName(QStringLiteral("CNPJ_Trans"))->SetAsString(cnpj);
    tbTransp->FieldByName(QStringLiteral("CodTrans"))->SetAsString(codigo);
    tbTransp->FieldByName(QStringLiteral("Nome_Trans"))->SetAsString(nome);
    tbTransp->FieldByName(QStringLiteral("ValorFrete"))->SetAsFloat(valor);
    tbTransp->FieldByName(QStringLiteral("Prazo"))->SetAsInteger(prazo);
    tbTransp->FieldByName(QStringLiteral("Tabela"))->SetAsString(tabela);
    tbTransp->Post();
}

void TKVDataFrete::FiltraCotacoes()
{
    if (!tbNotas->Active() || !tbTransp->Active()) return;
    const QString fatura =
        tbNotas->IsEmpty() ? QString() : tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString();
    // With no invoices the filter compares against an empty fatura, which matches only rows with
    // an empty Fatura.
    tbTransp->SetFilter(QStringLiteral("FATURA = ") + Aspas(fatura));
    tbTransp->SetFiltered(true);
}

void TKVDataFrete::UmaEscolhaPorNota()
{
    // Only a row being stored as chosen ("S") clears the others.
    if (tbTransp->FieldByName(QStringLiteral("Sel"))->AsString() != QLatin1String("S")) return;
    const QString fatura = tbTransp->FieldByName(QStringLiteral("Fatura"))->AsString();
    // Underlying row number of the row being posted, so the loop below can skip it.
    const int32_t propria = tbTransp->LinhaAtual();
    // A second cursor over all the quotes, so the grid's cursor stays on the row being stored.
    FClone->CloneCursor(*tbTransp, true);
    // Row numbers in the clone's order, matched to the loop by position i.
    const std::vector<int32_t> linhas = FClone->Linhas();
    TField *sel = FClone->FieldByName(QStringLiteral("Sel"));
    TField *fat = FClone->FieldByName(QStringLiteral("Fatura"));
    size_t i = 0;
    for (FClone->First(); !FClone->Eof(); FClone->Next(), ++i) {
        // The posted row is skipped; its own "S" must stand. Example: invoice A has X marked "S";
        // posting Y as "S" turns X to "N".
        if (i < linhas.size() && linhas[i] == propria) continue;
        if (fat->AsString() == fatura && sel->AsString() == QLatin1String("S")) {
            FClone->Edit();
            sel->SetAsString(QStringLiteral("N"));
            FClone->Post();
        }
    }
    FClone->Close();
}

void TKVDataFrete::LocalizaNota(const QString &fatura)
{
    if (!tbNotas->Active() || tbNotas->IsEmpty()) return;
    // Moving to another invoice fires AfterScroll, which refilters the quotes.
    tbNotas->Locate(QStringLiteral("Fatura"), fatura);
}

// ---------------------------------------------------------------------------------------------
// Recording

void TKVDataFrete::Gravar()
{
    // FExecutando also blocks recording while a query is running.
    if (FExecutando || !tbTransp->Active()) return;
    {
        FExecutando = true;
        Restaura fimExecucao{FExecutando, false};
        try {
            // Posts any pending edit (a Sel change included) so it is counted; a failure here ends
            // the recording.
            tbNotas->CheckBrowseMode();
            tbTransp->CheckBrowseMode();
        } catch (const Exception &e) {
            FRelato.MostraErro(e.Message());
            return;
        }

        // Each invoice's receivables move by that invoice's own grace period.
        QHash<QString, int> carencias;
        if (tbNotas->Active()) {
            const int cFatura = tbNotas->FieldByName(QStringLiteral("Fatura"))->Index();
            const int cCarencia = tbNotas->FieldByName(QStringLiteral("Carencia"))->Index();
            // Reads rows by index, without moving the tbNotas cursor; the first row of each fatura
            // sets its grace period.
            for (int i = 0; i < tbNotas->RecordCount(); ++i) {
                const QString f = tbNotas->TextoRegistro(i, cFatura);
                if (!carencias.contains(f)) carencias.insert(f, tbNotas->ValorRegistro(i, cCarencia).toInt());
            }
        }

        tbTransp->DisableControls();
        // Unfiltered, so the choices of every invoice are recorded, not just the one on screen.
        tbTransp->SetFiltered(false);
        const int total = tbTransp->RecordCount();
        Avisa(0, total);
        try {
            TField *sel = tbTransp->FieldByName(QStringLiteral("Sel"));
            TField *fat = tbTransp->FieldByName(QStringLiteral("Fatura"));
            TField *cod = tbTransp->FieldByName(QStringLiteral("CodTrans"));
            int n = 0;
            for (tbTransp->First(); !tbTransp->Eof(); tbTransp->Next()) {
                ++n;
                // Each chosen quote sets its carrier code on NOTA.TRANSPORT for that invoice.
                if (sel->AsString() == QLatin1String("S")) {
                    const QString fatura = fat->AsString();
                    QryAux->Close();
                    QryAux->SQL.Clear();
                    QryAux->SQL.Add(QStringLiteral("UPDATE ") + FNucleo.NomeTabela(QStringLiteral("NOTA")) +
                                    QStringLiteral(" SET "));
                    QryAux->SQL.Add(QStringLiteral("TRANSPORT = :TRANSPORT"));
                    QryAux->SQL.Add(QStringLiteral("WHERE FATURA = :FATURA"));
                    QryAux->ParamByName(QStringLiteral("TRANSPORT")).SetAsString(TextoSQL(cod->AsString()));
                    QryAux->ParamByName(QStringLiteral("FATURA")).SetAsString(TextoSQL(fatura));
                    QryAux->ExecSQL();

                    const int carencia = carencias.value(fatura, 0);
                    // A grace period of 0 or less leaves the receivables untouched.
                    if (carencia > 0) {
                        const QString receber = FNucleo.NomeTabela(QStringLiteral("RECEBER"));
                        QryAux->Close();
                        QryAux->SQL.Clear();
                        QryAux->SQL.Add(QStringLiteral("SELECT DT_VENCTO, NUMERO, DT_PREVISAO FROM  ") +
                                        receber + QStringLiteral(" "));
                        QryAux->SQL.Add(QStringLiteral("WHERE FATURA = :FATURA"));
                        QryAux->ParamByName(QStringLiteral("FATURA")).SetAsString(TextoSQL(fatura));
                        QryAux->Open();
                        struct Parcela {
                            QString numero;
                            QDate vencto, previsao;
                        };
                        std::vector<Parcela> parcelas;
                        // All installments are read into memory and the query is closed first,
                        // because QryAux is reused for the UPDATEs.
                        for (QryAux->First(); !QryAux->Eof(); QryAux->Next()) {
                            TField *v = QryAux->FieldByName(QStringLiteral("DT_VENCTO"));
                            TField *p = QryAux->FieldByName(QStringLiteral("DT_PREVISAO"));
                            parcelas.push_back({QryAux->FieldByName(QStringLiteral("NUMERO"))->AsString(),
                                                v->IsNull() ? QDate() : v->AsDateTime().date(),
                                                p->IsNull() ? QDate() : p->AsDateTime().date()});
                        }
                        QryAux->Close();
                        for (const Parcela &p : parcelas) {
                            // An empty date stays empty (it is no day to move from).
                            if (!p.vencto.isValid() && !p.previsao.isValid()) continue;
                            QryAux->SQL.Clear();
                            // The SET list holds only valid dates, with commas placed to match;
                            // only previsao valid gives "SET DT_PREVISAO = :DT_PREVISAO".
                            QryAux->SQL.Add(QStringLiteral("UPDATE ") + receber + QStringLiteral(" SET "));
                            if (p.vencto.isValid()) {
                                QryAux->SQL.Add(QStringLiteral("ORIGINAL = :ORIGINAL, "));
                                QryAux->SQL.Add(
                                    QStringLiteral("DT_VENCTO = :DT_VENCTO") +
                                    (p.previsao.isValid() ? QStringLiteral(", ") : QStringLiteral(" ")));
                            }
                            if (p.previsao.isValid())
                                QryAux->SQL.Add(QStringLiteral("DT_PREVISAO = :DT_PREVISAO "));
                            QryAux->SQL.Add(QStringLiteral("WHERE FATURA = :FATURA "));
                            QryAux->SQL.Add(QStringLiteral("AND NUMERO = :NUMERO"));
                            if (p.vencto.isValid()) {
                                // ORIGINAL and DT_VENCTO both get the moved due date; e.g. vencto
                                // 10 Mar with a grace of 5 gives 15 Mar.
                                QryAux->ParamByName(QStringLiteral("ORIGINAL"))
                                    .SetAsDate(p.vencto.addDays(carencia));
                                QryAux->ParamByName(QStringLiteral("DT_VENCTO"))
                                    .SetAsDate(p.vencto.addDays(carencia));
                            }
                            if (p.previsao.isValid())
                                QryAux->ParamByName(QStringLiteral("DT_PREVISAO"))
                                    .SetAsDate(p.previsao.addDays(carencia));
                            QryAux->ParamByName(QStringLiteral("FATURA")).SetAsString(TextoSQL(fatura));
                            QryAux->ParamByName(QStringLiteral("NUMERO")).SetAsString(TextoSQL(p.numero));
                            QryAux->ExecSQL();
                        }
                    }
                }
                Avisa(n, total);
            }
            // Every update of the run goes in one commit, made after the last row.
            FNucleo.KVTransaction1->CommitRetaining();
        } catch (const Exception &e) {
            // Nothing of a failed recording stays behind for a later commit.
            try {
                // A failing rollback is ignored, so the original error is the one shown.
                FNucleo.KVTransaction1->RollbackRetaining();
            } catch (const Exception &) {
            }
            tbTransp->EnableControls();
            FiltraCotacoes();
            FRelato.MostraErro(e.Message());
            return;
        }
        tbTransp->EnableControls();
        FiltraCotacoes();
    }
    // The guard is already cleared by the end of the block above; otherwise Consultar would return
    // at once. The new query leaves out invoices whose carrier moved away from the default.
    FRelato.MostraInformacao(QStringLiteral("Gravação efetuada"));
    Consultar();
}
