// kvmonitor --verifica [--offline]: the start-up path of the runner, checked step by step and
// stopped before the timers. One line per check ("OK:", "AVISO:", "FALHA:"), then a summary; exit
// 0 when nothing failed, 1 when a check failed, SaidaConfiguracao when the file cannot be read.
// Offline: the configuration and its files only (fits ExecStartPre=). In full: both connections,
// every table of the integration resolved through ARQLOCAL with the columns it reads and writes,
// and the platform reached without sending anything. No secret is ever printed.

#include "kvdatafretews.h"
#include "kverros.h"
#include "kvhttp.h"
#include "kvmonitor.h"
#include "kvmonitor_servico.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTextStream>

namespace
{
// Counts each check by kind and prints one line per check. Every line goes through Mascara and
// then simplified(), so a multi-line message still prints as one line. Falhas() decides the exit
// code.
class TVerificacao
{
public:
    // The stream is held by reference and must outlive the object.
    explicit TVerificacao(QTextStream &out) : FOut(out) {}
    void Ok(const QString &t) { Linha("OK: ", t, FOk); }
    void Aviso(const QString &t) { Linha("AVISO: ", t, FAvisos); }
    void Falha(const QString &t) { Linha("FALHA: ", t, FFalhas); }
    int Falhas() const { return FFalhas; }
    void Resumo()
    {
        // Picks singular or plural for each count. For example, 5 OK, 1 warning and 2 failures
        // print "Resumo: 5 OK, 1 aviso, 2 falhas".
        FOut << QStringLiteral("Resumo: %1 OK, %2 %3, %4 %5\n")
                    .arg(FOk)
                    .arg(FAvisos)
                    .arg(FAvisos == 1 ? QStringLiteral("aviso") : QStringLiteral("avisos"))
                    .arg(FFalhas)
                    .arg(FFalhas == 1 ? QStringLiteral("falha") : QStringLiteral("falhas"));
        FOut.flush();
    }
    // Starts as the identity. VerificaConfiguracao replaces it once the service has read its
    // configuration, so lines printed before that go out as they are.
    std::function<QString(const QString &)> Mascara = [](const QString &t) { return t; };

private:
    void Linha(const char *tipo, const QString &t, int &n)
    {
        // The count goes up before printing. The flush makes each line visible before the next
        // check starts, which may be a slow connection.
        ++n;
        FOut << tipo << Mascara(t).simplified() << '\n';
        FOut.flush();
    }
    QTextStream &FOut;
    int FOk = 0, FAvisos = 0, FFalhas = 0;
};

QString Mensagem(const std::exception &e)
{
    // Uses the project's Exception message when the exception is one; any other std::exception
    // gives what() decoded as UTF-8.
    const auto *x = dynamic_cast<const Exception *>(&e);
    return x ? x->Message() : QString::fromUtf8(e.what());
}

// A logical table name and the upper-case columns the integration uses. ConfereTabela compares
// these columns against the catalogue.
struct TabelaUsada {
    const char *nome;
    QStringList colunas;
};

// The ERP tables each integration reads and writes, with their columns.
QList<TabelaUsada> TabelasERP(const QString &plataforma)
{
    // JADLOG and DATAFRETE have their own lists. Any other mode, meaning the exchange modes, gets
    // the last list. Names here are logical: the full check maps them to physical names through
    // NomeTabela.
    if (plataforma == QLatin1String("JADLOG"))
        return {
            {"NOTA",
             {"FATURA", "SERIE", "CODCLI", "NATUREZA", "TRANSPORT", "IMPRESSO", "VAL_PRODUTOS", "PESOB",
              "CHAVE_NFE", "STATUS_VEXLO"}},
            {"ENTIDADE",
             {"CODCLI", "NOME", "CNPJ_ENT", "INSC_ENT", "END_ENT", "NUM_END", "BAIRRO_ENT", "CEP_ENT",
              "TELEFONE", "FAX", "EMAIL"}},
            {"CADCEP", {"CEP", "COD_CID"}},
            {"CIDADE", {"COD_CID", "NOME_CID", "COD_EST"}},
            {"TABTRAN", {"CODIGO", "NOME", "CEP"}},
            {"NOTAITEN", {"FATURA", "PEDIDO", "CODIGO", "COR", "TAMANHO"}},
            {"PEDIDO", {"NUMERO", "PED_CLI"}},
            {"PEDIDO3", {"NUMERO", "CODIGO", "COR", "TAM", "CAIXA", "TCAIXA", "PESO"}},
            {"CAIXA", {"CODIGO", "ALTURA", "LARGURA", "COMP"}},
            {"NATUREZA", {"NATUREZA", "CFOP"}},
            {"TRANS_RASTREIO", {"CODTRAN", "CODIGO", "DOCUMENTO", "NOTA", "DATA", "HORA"}},
        };
    if (plataforma == QLatin1String("DATAFRETE"))
        return {
            {"NOTA",
             {"FATURA", "CODCLI", "TRANSPORT", "CIF", "IMPRESSO", "VALOR", "PESOB", "PECAS", "VOLUMES"}},
            {"ENTIDADE", {"CODCLI", "NOME", "CNPJ", "CEP_ENT"}},
            {"CADCEP", {"CEP", "COD_CID"}},
            {"CIDADE", {"COD_CID", "NOME_CID", "COD_EST"}},
            {"TABTRAN", {"CODIGO", "NOME", "CGC", "CEP"}},
            {"PEDIDO3", {"NUMERO", "NOTAFISCAL", "CODIGO", "CAIXA", "TCAIXA", "QTDE", "PESO"}},
            {"CAIXA", {"CODIGO", "CUBAGEM"}},
            {"RECEBER", {"FATURA", "NUMERO", "DT_VENCTO", "DT_PREVISAO", "ORIGINAL"}},
        };
    return {
        {"NOTA",
         {"FATURA", "SERIE", "CODCLI", "NATUREZA", "TRANSPORT", "REDESP", "CIF", "IMPRESSO", "VALOR", "PESOL",
          "PESOB", "VOLUMES", "ESPECIE", "STATUS_VEXLO", "STATUS_CANCEL_VEXLO", "VAL_FRETE_VEXLO"}},
        {"ENTIDADE",
         {"CODCLI", "NOME", "CNPJ", "CNPJ_ENT", "INSC_ENT", "END_ENT", "NUM_ENT", "BAIRRO_ENT", "CEP_ENT"}},
        {"CADCEP", {"CEP", "COD_CID"}},
        {"CIDADE", {"COD_CID", "NOME_CID", "COD_EST"}},
        {"TABTRAN", {"CODIGO", "NOME", "CGC", "INSCRICAO", "ENDERECO", "BAIRRO", "CEP"}},
        {"NOTAITEN", {"FATURA", "PEDIDO", "CODIGO", "COR", "TAMANHO", "QTDE"}},
        {"PRODUTO", {"CODIGO", "CUBAGEM"}},
        {"PEDIDO3", {"NOTAFISCAL", "CODIGO", "COR", "TAM", "CAIXA", "TCAIXA", "QTDE"}},
        {"CAIXA", {"CODIGO", "CUBAGEM"}},
    };
}

// Tables of the exchange database (KVDatabase2). They are checked under these exact names, with no
// ARQLOCAL mapping. Tolv uses one table; otherwise there are two.
QList<TabelaUsada> TabelasTroca(bool tolv)
{
    if (tolv)
        return {
            {"INTEGRACAO_TOLV",
             {"NUMERO_NF",        "SERIE_NF",     "CNPJ_CLIENTE9",  "CNPJ_CLIENTE4",      "CNPJ_CLIENTE2",
              "NOME_CLIENTE",     "BAIRRO",       "LOGRADOURO",     "INSCRICAO_ESTADUAL", "CEP_CLIENTE",
              "CIDADE_CLIENTE",   "UF_CLIENTE",   "VALOR_TOTAL_NF", "PESO_TOTAL_LIQ",     "PESO_TOTAL_BRU",
              "VOLUME",           "QTD_VOLUMES",  "TIPO_VOLUME",    "CNPJ_TRANS_PEDI9",   "CNPJ_TRANS_PEDI4",
              "CNPJ_TRANS_PEDI2", "DATA_REMESSA", "SITUACAO"}}};
    return {{"INTEGRACAO_PLENVO",
             {"ID",
              "CNPJ_EMPRESA",
              "NUMERO_NF",
              "SERIE_NF",
              "PEDIDO",
              "CNPJ_CLIENTE",
              "NOME_CLIENTE",
              "CEP_CLIENTE",
              "CIDADE_CLIENTE",
              "UF_CLIENTE",
              "BAIRRO",
              "LOGRADOURO",
              "INSCRICAO_ESTADUAL",
              "VALOR_TOTAL_NF",
              "PESO_TOTAL_LIQ",
              "PESO_TOTAL_BRU",
              "VOLUME",
              "QTD_VOLUMES",
              "TIPO_VOLUME",
              "DATA_REMESSA",
              "CFOP",
              "CNPJ_TRANS_PEDI",
              "SITUACAO",
              "CNPJ_TRANSP"}},
            {"INTEGRACAO_PLENVO_RETORNO", {"NUMERO_NF", "SERIE_NF", "PEDIDO", "CNPJ_TRANSP"}}};
}

// The columns of a table as the driver's catalogue gives them (upper case), empty when none.
QStringList Colunas(TKVDatabase *db, const QString &tabela)
{
    // Tries the name as given, then upper case, then lower case, because catalogues store case
    // differently; the first non-empty record wins. Field names are trimmed and upper-cased so
    // they match the upper-case lists.
    for (const QString &nome : {tabela, tabela.toUpper(), tabela.toLower()}) {
        const QSqlRecord r = db->Banco().record(nome);
        if (r.isEmpty()) continue;
        QStringList c;
        for (int i = 0; i < r.count(); ++i)
            c << r.fieldName(i).trimmed().toUpper();
        return c;
    }
    // Empty both when the table is absent and when its record has no fields; the caller treats
    // either as "not found".
    return {};
}

void ConfereTabela(TVerificacao &v, TKVDatabase *db, const QString &logico, const QString &fisico,
                   const QStringList &usadas)
{
    // The display name shows the mapping when there is one, such as "NOTA -> NOTA001"; otherwise
    // it is just the name.
    const QString nome = logico == fisico ? fisico : logico + QStringLiteral(" -> ") + fisico;
    const QStringList tem = Colunas(db, fisico);
    if (tem.isEmpty()) {
        v.Falha(QStringLiteral("tabela %1: nao encontrada").arg(nome));
        return;
    }
    QStringList faltam;
    // Missing columns are listed in the order of the usage list; the presence check is
    // case-sensitive against the upper-cased catalogue.
    for (const QString &c : usadas)
        if (!tem.contains(c)) faltam << c;
    if (faltam.isEmpty())
        v.Ok(QStringLiteral("tabela %1 (%2 colunas usadas presentes)").arg(nome).arg(usadas.size()));
    else
        v.Falha(
            QStringLiteral("tabela %1: faltam as colunas %2").arg(nome, faltam.join(QStringLiteral(", "))));
}

QString SemCredenciais(const QUrl &u)
{
    // Drops user info and the query string before an address is printed, since either may carry
    // credentials or tokens.
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString();
}

// A platform address: http(s) with a host; a plain http one is a warning (nothing is encrypted).
bool ConfereEndereco(TVerificacao &v, const QString &chave, const QString &texto, QUrl *url)
{
    *url = QUrl(texto.trimmed(), QUrl::StrictMode);
    const QString esquema = url->scheme().toLower();
    // Fails on empty text, on an address StrictMode rejects, on a missing host, or on a scheme
    // other than http or https. *url is set even then.
    if (texto.trimmed().isEmpty() || !url->isValid() || url->host().isEmpty() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https"))) {
        v.Falha(QStringLiteral("%1: esperado um endereco http:// ou https://").arg(chave));
        return false;
    }
    // A plain http address still returns true, so the reachability GET later runs against it.
    if (esquema == QLatin1String("http"))
        v.Aviso(QStringLiteral("%1 = %2: sem TLS").arg(chave, SemCredenciais(*url)));
    else
        v.Ok(QStringLiteral("%1 = %2").arg(chave, SemCredenciais(*url)));
    return true;
}

// The platform's TLS settings, as its integration reads them.
void ConfiguraTLS(TVerificacao &v, TKVNucleo &n, TKVHttp &http, const QUrl &url)
{
    // Only "N" or "NAO", trimmed and in any case, turn verification off. Any other value,
    // including an empty one, leaves it on.
    const QString verificar =
        n.LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("VerificarCertificado"))
            .trimmed()
            .toUpper();
    if (verificar == QLatin1String("N") || verificar == QLatin1String("NAO")) {
        http.SetVerificaCertificado(false, url.host());
        v.Aviso(QStringLiteral("Plataforma/VerificarCertificado: verificacao TLS desligada para %1")
                    .arg(url.host()));
    }
    const QString ca =
        n.LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("CertificadoCA")).trimmed();
    if (!ca.isEmpty()) {
        // Reads the file or path as PEM. An empty result is recorded as a failure, and the GET
        // still runs afterwards.
        const auto autoridades = QSslCertificate::fromPath(ca, QSsl::Pem);
        if (autoridades.isEmpty())
            v.Falha(QStringLiteral("Plataforma/CertificadoCA: nenhum certificado lido de %1").arg(ca));
        http.AdicionaAutoridades(autoridades);
    }
}
} // namespace

// Checks in start-up order: the file, the mode, [Monitor] and [Alerta], the connections' settings,
// then mode-specific keys. Unless offline or something already failed, it then connects, checks
// tables and contacts the platform.
int VerificaConfiguracao(const QString &arquivoIni, bool offline, TKVRelato &relato)
{
    QTextStream out(stdout);
    TVerificacao v(out);
    const QFileInfo info(arquivoIni);
    QFile f(arquivoIni);
    // Both checks must pass: a regular file and one that opens for reading. Otherwise the summary
    // is printed and the run exits with SaidaConfiguracao before anything else is read.
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        v.Falha(QStringLiteral("arquivo de configuracao %1 nao pode ser lido").arg(arquivoIni));
        v.Resumo();
        return SaidaConfiguracao;
    }
    f.close();
    // The file name must equal ArquivoIni exactly, so a copy under another name is refused even
    // when readable.
    if (info.fileName() != TKVNucleo::ArquivoIni) {
        v.Falha(QStringLiteral("o arquivo de configuracao deve se chamar %1: %2")
                    .arg(TKVNucleo::ArquivoIni, arquivoIni));
        v.Resumo();
        return SaidaConfiguracao;
    }
    v.Ok(QStringLiteral("arquivo de configuracao %1 lido").arg(info.absoluteFilePath()));
    // Any group or other read bit, alone or together, gives the warning.
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        v.Aviso(QStringLiteral("%1 guarda senhas e pode ser lido por outros usuarios (chmod 600)")
                    .arg(info.fileName()));

    // The core is built on the file's folder, which is where it looks for ArquivoIni.
    TKVNucleo n(info.absolutePath());
    // Every value is read trimmed, so surrounding spaces never count as content.
    const auto le = [&](const char *s, const char *k) {
        return n.LerConfiguracao(QLatin1String(s), QLatin1String(k)).trimmed();
    };
    n.LePlataforma();
    const QString &modo = n.sPlataforma;
    // troca means neither Jadlog nor DataFrete. Within troca, bVexloManual selects Plenvo, and
    // everything else is Tolv.
    const bool jadlog = n.bJadlog, datafrete = n.bDataFrete, troca = !jadlog && !datafrete;
    const bool tolv = troca && !n.bVexloManual;
    // A warning when Tolv was chosen although Plataforma/Tipo is not literally "TOLV".
    if (datafrete)
        v.Ok(QStringLiteral("modo DATAFRETE (%1): so verificado; a cotacao e feita na janela do KV_Vexlo")
                 .arg(n.NomeIntegracao()));
    else if (tolv && modo != QLatin1String("TOLV"))
        v.Aviso(QStringLiteral("Plataforma/Tipo = '%1': modo Tolv (INTEGRACAO_TOLV)").arg(modo));
    else
        v.Ok(QStringLiteral("modo %1 (%2)").arg(modo, n.NomeIntegracao()));

    // Built only to read configuration, mask text and parse the listener address; Inicia is never
    // called here, so nothing listens.
    TKVServicoMonitor servico(n, relato);
    try {
        servico.LeConfiguracao();
        // Installed only after LeConfiguracao returned, since the masking relies on the secrets it
        // collects.
        v.Mascara = [&](const QString &t) { return servico.Mascara(t); };
        const QString m = le("Monitor", "Metricas");
        if (m.isEmpty())
            v.Ok(QStringLiteral("Monitor/Metricas vazio: metricas desligadas"));
        else {
            QHostAddress h;
            quint16 p = 0;
            QString erro;
            // The return value is not used. An address that is not loopback, including one left
            // unset, gives the warning.
            TKVServicoMonitor::LeEndereco(m, &h, &p, &erro);
            if (h.isLoopback())
                v.Ok(QStringLiteral("Monitor/Metricas: /metrics e /saude em %1 porta %2")
                         .arg(h.toString())
                         .arg(p));
            else
                v.Aviso(QStringLiteral(
                            "Monitor/Metricas: /metrics e /saude abertos fora desta maquina (%1 porta %2)")
                            .arg(h.toString())
                            .arg(p));
        }
        const QString w = le("Alerta", "Webhook");
        if (w.isEmpty())
            v.Aviso(QStringLiteral("Alerta/Webhook vazio: nenhum alerta sera enviado"));
        else
            v.Ok(QStringLiteral("Alerta/Webhook = %1, apos %2 ciclos com erro")
                     .arg(SemCredenciais(QUrl(w)))
                     .arg(servico.AposFalhas()));
    } catch (const Exception &e) {
        // A configuration Exception counts as one failure, and the later checks still run.
        v.Falha(e.Message());
    }

    // Connections, as ConectaPelaConfiguracao makes them.
    const auto confereBanco = [&](const char *secao, bool erp) {
        const QString tipo = le(secao, "Banco");
        // The ERP section's value goes through MapearDriver. The exchange section's value is used
        // as the driver code itself.
        const QString driver = erp ? TKVNucleo::MapearDriver(tipo) : tipo;
        // For the ERP, FIREBIRD, POSTGRES or ORACLE in any case pass silently, and so does an
        // empty value.
        if (erp && !tipo.isEmpty() && tipo.toUpper() != QLatin1String("FIREBIRD") &&
            tipo.toUpper() != QLatin1String("POSTGRES") && tipo.toUpper() != QLatin1String("ORACLE"))
            v.Aviso(QStringLiteral("%1/Banco = '%2': tratado como FIREBIRD").arg(QLatin1String(secao), tipo));
        // For the exchange database the codes are compared case-sensitively, so "pg" gives the
        // warning.
        if (!erp && !QStringList{"FB", "PG", "Ora", "MSSQL"}.contains(driver))
            v.Aviso(QStringLiteral("%1/Banco = '%2': tratado como MSSQL (esperado FB, PG, Ora ou MSSQL)")
                        .arg(QLatin1String(secao), driver));
        const QString servidor = le(secao, "Servidor"), base = le(secao, "Base");
        // An empty Base fails and ends this section's check.
        if (base.isEmpty()) {
            v.Falha(QStringLiteral("%1/Base vazio").arg(QLatin1String(secao)));
            return;
        }
        // Firebird with no Servidor means a local file path, which must exist on this machine.
        if (driver == QLatin1String("FB") && servidor.isEmpty() && !QFileInfo::exists(base)) {
            v.Falha(QStringLiteral("%1: base Firebird local %2 nao existe").arg(QLatin1String(secao), base));
            return;
        }
        // Prints driver, "server:" when set, base and user. The password key is not read here.
        v.Ok(QStringLiteral("%1: %2 %3%4, usuario %5")
                 .arg(QLatin1String(secao), driver,
                      servidor.isEmpty() ? QString() : servidor + QLatin1Char(':'), base,
                      le(secao, "Usuario")));
    };
    confereBanco("Banco1", true);
    // An empty value falls back to "_001". Otherwise it needs exactly 4 characters starting with
    // '_': "_002" passes, while "002" and "_0002" warn.
    const QString empresa = le("Banco1", "Empresa");
    if (empresa.isEmpty())
        v.Aviso(QStringLiteral("Banco1/Empresa vazio: empresa _001"));
    else if (empresa.size() != 4 || !empresa.startsWith(QLatin1Char('_')))
        v.Aviso(QStringLiteral("Banco1/Empresa = '%1': esperado '_' e 3 caracteres (_001)").arg(empresa));
    // Only exchange modes use a second database.
    if (troca) confereBanco("Banco2", false);

    const auto intervalo = [&](const char *s, const char *k, int ms, const char *unidade) {
        try {
            // LeIntervaloMs returns milliseconds, and the display divides by the unit's size with
            // integer division. For example, 300000 ms at 60000 prints "5 minutos". A bad value
            // raises an Exception, which is recorded as a failure.
            const int i = n.LeIntervaloMs(QLatin1String(s), QLatin1String(k), ms, QLatin1String(unidade));
            v.Ok(QStringLiteral("%1/%2 = %3 %4")
                     .arg(QLatin1String(s), QLatin1String(k))
                     .arg(i / ms)
                     .arg(QLatin1String(unidade)));
        } catch (const Exception &e) {
            v.Falha(e.Message());
        }
    };
    QUrl plataforma;
    bool temPlataforma = false;
    if (troca) {
        // Exchange modes read Timer/Monitoramento in seconds.
        intervalo("Timer", "Monitoramento", 1000, "segundos");
        if (tolv) {
            try {
                // Tolv also needs Timer/Espera as a whole number not below zero. A non-number
                // raises and is recorded as a failure.
                if (n.LeInteiro(QStringLiteral("Timer"), QStringLiteral("Espera")) < 0)
                    v.Falha(QStringLiteral("Timer/Espera negativo"));
            } catch (const Exception &e) {
                v.Falha(e.Message());
            }
        }
    } else if (jadlog) {
        // Jadlog takes its interval in minutes plus Endereco, Token and Transportadora. The token
        // is only reported as filled, never printed.
        intervalo("Plataforma", "Intervalo", 60000, "minutos");
        temPlataforma = ConfereEndereco(v, QStringLiteral("Plataforma/Endereco"),
                                        le("Plataforma", "Endereco"), &plataforma);
        if (le("Plataforma", "Token").isEmpty())
            v.Falha(QStringLiteral("Plataforma/Token vazio"));
        else
            v.Ok(QStringLiteral("Plataforma/Token preenchido"));
        if (le("Plataforma", "Transportadora").isEmpty())
            v.Falha(QStringLiteral("Plataforma/Transportadora vazio"));
    } else {
        // DataFrete's Caminho is the address fetched below and parsed as a WSDL. Empty Login,
        // Senha or Chave only warn.
        temPlataforma = ConfereEndereco(v, QStringLiteral("Plataforma/Caminho"), le("Plataforma", "Caminho"),
                                        &plataforma);
        for (const char *k : {"Login", "Senha", "Chave"})
            if (le("Plataforma", k).isEmpty())
                v.Aviso(QStringLiteral("Plataforma/%1 vazio").arg(QLatin1String(k)));
    }

    // Offline, or when any check already failed, the run stops here before any connection. The
    // exit code is 1 if anything failed and 0 otherwise.
    if (offline || v.Falhas() > 0) {
        if (!offline)
            v.Aviso(QStringLiteral("conexoes e plataforma nao verificadas: a configuracao tem falhas"));
        v.Resumo();
        return v.Falhas() ? 1 : 0;
    }

    // The full form: connections, tables, platform.
    bool erp = false;
    try {
        // Any std::exception from the connection is caught, not only the project's Exception.
        n.ConectaERP();
        v.Ok(QStringLiteral("conexao com a base do ERP"));
        erp = true;
    } catch (const std::exception &e) {
        v.Falha(QStringLiteral("conexao com a base do ERP: ") + Mensagem(e));
    }
    if (erp) {
        // Each logical name is resolved through NomeTabela. If ARQLOCAL cannot be read, the loop
        // stops and the remaining tables go unchecked.
        for (const TabelaUsada &t : TabelasERP(modo)) {
            const QString logico = QLatin1String(t.nome);
            QString fisico;
            try {
                fisico = n.NomeTabela(logico);
            } catch (const std::exception &e) {
                v.Falha(QStringLiteral("tabela %1: ARQLOCAL nao pode ser lida: %2").arg(logico, Mensagem(e)));
                break;
            }
            ConfereTabela(v, n.KVDatabase1, logico, fisico, t.colunas);
        }
        // EMPRESA is checked under its fixed name, and Jadlog needs more of its columns than the
        // other modes.
        ConfereTabela(v, n.KVDatabase1, QStringLiteral("EMPRESA"), QStringLiteral("EMPRESA"),
                      jadlog ? QStringList{"EMP_PAT", "EMP_NOME", "EMP_CNPJ", "EMP_CEP"}
                             : QStringList{"EMP_PAT", "EMP_CNPJ"});
        // LOG_INTEGRACAO is optional: its absence only warns.
        if (TKVNucleo::TemTabela(n.KVDatabase1, QStringLiteral("LOG_INTEGRACAO")))
            v.Ok(QStringLiteral("tabela LOG_INTEGRACAO"));
        else
            v.Aviso(QStringLiteral("tabela LOG_INTEGRACAO ausente: o log de integracao nao sera gravado"));
    }
    if (troca) {
        try {
            // If the exchange connection fails, the table checks inside the same try are skipped.
            n.ConectaTroca();
            v.Ok(QStringLiteral("conexao com a base de troca"));
            for (const TabelaUsada &t : TabelasTroca(tolv))
                ConfereTabela(v, n.KVDatabase2, QLatin1String(t.nome), QLatin1String(t.nome), t.colunas);
        } catch (const std::exception &e) {
            v.Falha(QStringLiteral("conexao com a base de troca: ") + Mensagem(e));
        }
    }
    // temPlataforma is set only for Jadlog or DataFrete with an address that passed
    // ConfereEndereco.
    if (temPlataforma) {
        // A GET only: nothing is posted to the carrier.
        TKVHttp http;
        // A 15-second limit keeps an unreachable host from stalling the check.
        http.SetTempoLimite(15000);
        // The TLS settings are applied before the GET, as the integration would apply them.
        ConfiguraTLS(v, n, http, plataforma);
        const TKVRespostaHttp r = http.Get(plataforma);
        const QString onde = SemCredenciais(plataforma);
        // The suffix is added for any https address that gets an answer.
        const QString tls = plataforma.scheme().toLower() == QLatin1String("https")
                                ? QStringLiteral(", TLS verificado")
                                : QString();
        // Status 0 means no HTTP answer at all; ErroRede explains why.
        if (r.Status == 0) {
            v.Falha(QStringLiteral("%1 nao respondeu: %2").arg(onde, r.ErroRede));
        } else if (jadlog) {
            // For Jadlog, any HTTP status, even an error one, counts as reachable.
            v.Ok(QStringLiteral("Jadlog responde em %1 (HTTP %2%3); nenhum pedido enviado")
                     .arg(onde)
                     .arg(r.Status)
                     .arg(tls));
        } else {
            QString erro;
            // For DataFrete, the body is parsed as a WSDL to find the BuscaFreteWebServicePort
            // address. Success needs HTTP 200 and a non-empty port, and a failure shows the
            // parser's error or a default message.
            const QString porta =
                kvsoap::EnderecoDaPorta(r.Corpo, QStringLiteral("BuscaFreteWebServiceService"),
                                        QStringLiteral("BuscaFreteWebServicePort"), &erro);
            if (r.Status != 200 || porta.isEmpty())
                v.Falha(QStringLiteral("WSDL da DataFrete em %1 (HTTP %2): %3")
                            .arg(onde)
                            .arg(r.Status)
                            .arg(erro.isEmpty()
                                     ? QStringLiteral("porta BuscaFreteWebServicePort nao encontrada")
                                     : erro));
            else
                v.Ok(QStringLiteral("WSDL da DataFrete lido de %1%2: porta BuscaFreteWebServicePort em %3")
                         .arg(onde, tls, SemCredenciais(QUrl(porta))));
        }
    }
    // Warnings never change the exit code; only failures make it 1.
    v.Resumo();
    return v.Falhas() ? 1 : 0;
}
