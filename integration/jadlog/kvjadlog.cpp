/*
 * Sends invoices that were printed with an NF-e key and are flagged for the configured carrier
 * code to the carrier's order API, and records the shipment it returns. Ciclo restores
 * connections, then SelecionaNotasJadlog copies the invoices and the company row into the
 * in-memory list tbNotasJL, and EnviaNotasJadlog walks that list, posting one JSON order per row
 * through Envia with a bearer token. A success or an "already sent" answer writes a tracking row
 * and marks the invoice so later selections skip it. FExecutando keeps a second selection or pass
 * from starting while one runs. Texts reaching the log are passed through SemToken, and the
 * messages of a failed cycle shown to the user are too.
 */
#include "kvjadlog.h"

#include "kverros.h"
#include "kvjson.h"
#include "kvquery.h"

#include <QEventLoop>
#include <QLocale>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>

using json = nlohmann::ordered_json;

// The event name every integration log entry of this class is written under.
const QString TKVJadlog::Evento = QStringLiteral("Envio de Nota Fiscal");

namespace
{
// The configuration section holding Endereco, Token, Transportadora, VerificarCertificado and
// CertificadoCA.
const QString Plataforma = QStringLiteral("Plataforma");

QString Aspas(const QString &t)
{
    return TKVNucleo::Aspas(t);
}

// A text bound as a parameter: an empty field reads as a null text, and the column gets the
// empty text the quoted literal gave, not NULL.
QString TextoSQL(const QString &t)
{
    // A null QString would bind as SQL NULL; turning it into an empty, non-null text keeps the
    // column empty, as a quoted literal would.
    return t.isNull() ? QStringLiteral("") : t;
}

// Restores a flag when the scope ends, errors included.
struct Restaura {
    // Holds the flag by reference and writes valor back in the destructor, so an early return or
    // an exception still clears FExecutando.
    bool &b;
    bool valor;
    ~Restaura() { b = valor; }
};

// The list's fields in storage order: name, size (0: float) and the selection column it comes
// from (nullptr: the company row).
struct CampoLista {
    // Field name in tbNotasJL; tamanho 0 makes a float field, anything else a string of that
    // width.
    const char *nome;
    int tamanho;
    // Column of the invoice query to copy from, or nullptr to take the field of the same name from
    // the company query.
    const char *origem;
};
// The two postal codes are one wider than the list's text 8 so that a CEP stored with its hyphen
// reaches the carrier whole instead of losing its last digit.
const CampoLista CamposLista[] = {
    {"PED_CLI", 30, "PED_CLI"},
    {"PESOB", 0, "PESOB"},
    {"VAL_PRODUTOS", 0, "VAL_PRODUTOS"},
    {"EMP_NOME", 80, nullptr},
    {"EMP_CNPJ", 18, nullptr},
    {"EMP_INSCRICAO", 18, nullptr},
    {"EMP_ENDERECO", 40, nullptr},
    {"EMP_NUMERO", 5, nullptr},
    {"EMP_BAIRRO", 20, nullptr},
    {"EMP_CIDADE", 30, nullptr},
    {"EMP_ESTADO", 2, nullptr},
    {"EMP_CEP", 9, nullptr},
    {"EMP_TELEFONE", 14, nullptr},
    {"EMP_EMAIL", 50, nullptr},
    {"NOME", 80, "NOME"},
    {"CNPJ_ENT", 18, "CNPJ_ENT"},
    {"INSC_ENT", 18, "INSC_ENT"},
    {"END_ENT", 50, "END_ENT"},
    {"NUM_END", 15, "NUM_END"},
    {"BAIRRO_ENT", 35, "BAIRRO_ENT"},
    {"NOME_CID", 50, "NOME_CID"},
    {"COD_EST", 2, "COD_EST"},
    {"CEP_ENT", 9, "CEP_ENT"},
    {"TELEFONE", 30, "TELEFONE"},
    {"FAX", 18, "FAX"},
    {"EMAIL", 100, "EMAIL"},
    {"CFOP", 8, "CFOP"},
    {"CHAVE_NFE", 45, "CHAVE_NFE"},
    {"FATURA", 7, "FATURA"},
    {"SERIE", 3, "SERIE"},
    {"PESO", 0, "PESO_PED3"},
    {"ALTURA", 0, "ALTURA"},
    {"LARGURA", 0, "LARGURA"},
    {"COMP", 0, "COMP"},
    {"TRANSPORT", 4, "TRANSPORT"},
};

// A JSON string literal (UTF-8, control characters escaped).
std::string TextoJSON(const QString &t)
{
    // Produces the quoted, escaped JSON form; invalid UTF-8 is replaced instead of raising.
    return json(t.toStdString()).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Compact JSON writer for the order document: keys exactly in the order written, numbers in the
// contract's form (the JSON library would write a whole float as "3.0").
class Escritor
{
public:
    // Writes the key (if any) and the opening bracket, then marks the next member as first so it
    // gets no leading comma.
    void Abre(const char *chave, char c)
    {
        Chave(chave);
        s += c;
        FPrimeiro = true;
    }
    // After a closing bracket the container counts as a written member, so its next sibling gets a
    // comma.
    void Fecha(char c)
    {
        s += c;
        FPrimeiro = false;
    }
    void Nulo(const char *chave)
    {
        Chave(chave);
        s += "null";
    }
    void Texto(const char *chave, const QString &v)
    {
        Chave(chave);
        s += TextoJSON(v);
    }
    void Numero(const char *chave, double v)
    {
        Chave(chave);
        s += TKVJadlog::NumeroJSON(v).toStdString();
    }
    void Inteiro(const char *chave, int v)
    {
        Chave(chave);
        s += std::to_string(v);
    }
    std::string s;

private:
    // A null key is used for the root object and for array elements, which take only the comma.
    void Chave(const char *chave)
    {
        if (!FPrimeiro) s += ',';
        FPrimeiro = false;
        if (chave) {
            s += '"';
            s += chave;
            s += "\":";
        }
    }
    bool FPrimeiro = true;
};
} // namespace

// The list belongs to this object through its QObject parent; the four queries share the nucleus's
// database.
TKVJadlog::TKVJadlog(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent)
    : QObject(parent), tbNotasJL(new TKVClientDataSet(this)), FNucleo(nucleo), FRelato(relato)
{
    tbNotasJL->setObjectName(QStringLiteral("tbNotasJL"));
    for (auto *q : {&QryNotasJL, &QryEmpresa, &QryRastreio, &QryAux}) {
        *q = std::make_unique<TKVQuery>();
        (*q)->SetDatabase(FNucleo.KVDatabase1);
    }
}

TKVJadlog::~TKVJadlog() = default;

void TKVJadlog::LeConfiguracao()
{
    // Read on demand; Transportadora may be changed from outside before SelecionaNotasJadlog,
    // which writes it back to the configuration.
    sEndereco = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Endereco"));
    sToken = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Token"));
    Transportadora = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("Transportadora"));
}

void TKVJadlog::CriaTabela()
{
    // The dataset is closed and its definitions rebuilt from CamposLista, so any rows it held are
    // dropped.
    tbNotasJL->Close();
    tbNotasJL->FieldDefs.Clear();
    for (const CampoLista &c : CamposLista) {
        if (c.tamanho > 0)
            tbNotasJL->FieldDefs.Add(QLatin1String(c.nome), TFieldType::ftString, c.tamanho);
        else
            tbNotasJL->FieldDefs.Add(QLatin1String(c.nome), TFieldType::ftFloat);
    }
    tbNotasJL->CreateDataSet();
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TKVJadlog::SoNumeros(const QString &texto)
{
    // Keeps only ASCII digits, e.g. "12.345.678/0001-90" gives "12345678000190" and "(11)
    // 4000-1234" gives "1140001234".
    QString r;
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += c;
    return r;
}

QString TKVJadlog::NumeroJSON(double valor)
{
    // %.15g gives 3.0 → "3", 2.50 → "2.5", 0.1+0.2 → "0.3"; NaN and infinities become "0" so the
    // document stays valid JSON.
    if (!std::isfinite(valor)) return QStringLiteral("0");
    // %.15g: at most 15 significant digits, no trailing zeros, whole values without a point.
    return QString::asprintf("%.15g", valor);
}

QString TKVJadlog::SemToken(const QString &texto) const
{
    // Masks credentials of the configured address and the API token in any text headed for the log
    // or the screen.
    QString r = texto;
    // A user name and password written in Endereco: the address as a message would show it.
    const QUrl endereco(sEndereco);
    if (!endereco.userInfo().isEmpty()) {
        // Both the encoded and decoded forms of "user:pass@" are removed, since a message may hold
        // either.
        for (const auto formato : {QUrl::FullyEncoded, QUrl::PrettyDecoded})
            r.replace(endereco.userInfo(formato) + QLatin1Char('@'), QString());
        // The password alone too (a server may echo it); a very short one would blank out
        // ordinary text, and messages build addresses without it anyway.
        for (const auto formato : {QUrl::FullyEncoded, QUrl::FullyDecoded}) {
            const QString senha = endereco.password(formato);
            if (senha.size() >= 4) r.replace(senha, QStringLiteral("***"));
        }
    }
    if (sToken.isEmpty()) return r;
    // The token as sent, as a JSON string would carry it and as a URL would.
    const QString json = QString::fromStdString(TextoJSON(sToken)).mid(1).chopped(1);
    const QString url = QString::fromLatin1(QUrl::toPercentEncoding(sToken));
    // Empty forms are skipped, since replacing an empty text would insert "***" between every
    // character.
    for (const QString &forma : {sToken, json, url})
        if (!forma.isEmpty()) r.replace(forma, QStringLiteral("***"));
    return r;
}

QString TKVJadlog::SemCredenciais(const QUrl &url)
{
    // Used for addresses shown in exception texts built by Envia.
    return url.toString(QUrl::RemoveUserInfo);
}

void TKVJadlog::Registra(const QString &texto)
{
    // Every log line passes through SemToken first.
    FRelato.RegistraLog(SemToken(texto));
}

void TKVJadlog::GravaLog(const QString &texto, const QString &chave, int status)
{
    // Status 1 marks a success and 2 a failure in the calls made below.
    FNucleo.GravaLogIntegracao(SemToken(texto), chave, Evento, status);
}

QString TKVJadlog::Campo(const char *nome) const
{
    return tbNotasJL->FieldByName(QLatin1String(nome))->AsString();
}

// ---------------------------------------------------------------------------------------------
// Carrier name

QVariant TKVJadlog::LocalizaValor(const QString &tabela, const QString &camposChave,
                                  const QString &valoresChave, const QString &campoResultado)
{
    // Fields and values are split on ";" and paired by position; a missing value reads as an empty
    // text, which is not a literal and so goes into the statement as empty.
    const QStringList campos = camposChave.split(QLatin1Char(';'));
    const QStringList valores = valoresChave.split(QLatin1Char(';'));
    // A key given as a quoted literal is bound as a parameter (the translator never reads it);
    // anything else the caller wrote stays part of the statement.
    const auto literal = [](const QString &v) {
        // Example: "'001'" counts as a literal and is bound as VALOR0 = 001; "'O''Neil'" binds
        // O'Neil after the doubled quotes are undone.
        return v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\''));
    };
    QString condicao = QStringLiteral(" 1=1 ");
    // Each pair adds "and FIELD like value", so a bound value with % or _ still matches as a LIKE
    // pattern.
    for (int i = 0; i < campos.size(); ++i)
        condicao +=
            QStringLiteral(" and ") + campos[i] + QStringLiteral(" like ") +
            (literal(valores.value(i)) ? QStringLiteral(":VALOR") + QString::number(i) : valores.value(i));
    TKVQuery q;
    q.SetDatabase(FNucleo.KVDatabase1);
    q.SQL.Add(QStringLiteral("SELECT ") + campoResultado + QStringLiteral(" FROM ") + tabela +
              QStringLiteral(" WHERE ") + condicao);
    for (int i = 0; i < campos.size(); ++i)
        if (literal(valores.value(i)))
            q.ParamByName(QStringLiteral("VALOR") + QString::number(i))
                .SetAsString(TextoSQL(valores.value(i)
                                          .mid(1, valores.value(i).size() - 2)
                                          .replace(QStringLiteral("''"), QStringLiteral("'"))));
    q.Open();
    // No row gives an empty, non-null QString, while a row whose column is NULL gives an invalid
    // QVariant.
    if (q.IsEmpty()) return QString();
    TField *f = q.FieldByName(campoResultado);
    return f->IsNull() ? QVariant() : f->Value();
}

QString TKVJadlog::NomeTransportadora(const QString &codigo)
{
    try {
        // The code is quoted with Aspas so LocalizaValor binds it as a parameter rather than
        // pasting it in.
        return LocalizaValor(FNucleo.NomeTabela(QStringLiteral("TABTRAN")), QStringLiteral("CODIGO"),
                             Aspas(codigo), QStringLiteral("NOME"))
            .toString();
    } catch (const std::exception &) {
        // A name that cannot be read is shown empty; the selection reports real failures.
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

bool TKVJadlog::SelecionaNotasJadlog()
{
    // A second call while a selection or pass runs is refused; Restaura clears the flag on every
    // way out.
    if (FExecutando) return false;
    FExecutando = true;
    Restaura fim{FExecutando, false};

    if (Transportadora.trimmed().isEmpty()) {
        FRelato.MostraInformacao(QStringLiteral("Transportadora inválida. Impossível Continuar."));
        return false;
    }
    QString erroIni;
    // Failing to save Transportadora is only logged; the selection goes on with the value in
    // memory.
    if (!FNucleo.GravarConfiguracao(Plataforma, QStringLiteral("Transportadora"), Transportadora, &erroIni))
        Registra(QStringLiteral("Não foi possível gravar Transportadora em %1: %2")
                     .arg(FNucleo.CaminhoIni(), erroIni));
    // The list is created the first time and emptied afterwards, so each selection starts from no
    // rows.
    if (!tbNotasJL->Active())
        CriaTabela();
    else
        tbNotasJL->EmptyDataSet();

    try {
        Registra(QStringLiteral("Início da busca das notas no ERP"));
        // Fifty spaces only indent the continued ON clause in the statement text.
        const QString blanks(50, QLatin1Char(' '));
        auto &q = *QryNotasJL;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT DISTINCT  PEDIDO.PED_CLI, PEDIDO3.PESO AS PESO_PED3, NOTA.PESOB, "
                                 "NOTA.VAL_PRODUTOS, NOTA.CHAVE_NFE, NOTA.FATURA, NOTA.SERIE, "));
        q.SQL.Add(QStringLiteral("ENTIDADE.NOME, ENTIDADE.CNPJ_ENT, ENTIDADE.INSC_ENT, ENTIDADE.END_ENT, "
                                 "ENTIDADE.NUM_END, ENTIDADE.BAIRRO_ENT, "));
        q.SQL.Add(QStringLiteral("CIDADE.NOME_CID, CIDADE.COD_EST, ENTIDADE.CEP_ENT, ENTIDADE.TELEFONE, "
                                 "ENTIDADE.FAX, ENTIDADE.EMAIL, NATUREZA.CFOP, NOTA.TRANSPORT, "));
        q.SQL.Add(QStringLiteral("CAIXA.ALTURA, CAIXA.COMP, CAIXA.LARGURA, NOTA.STATUS_VEXLO "));
        q.SQL.Add(QStringLiteral("FROM ") + FNucleo.NomeTabela(QStringLiteral("NOTA")) +
                  QStringLiteral(" NOTA "));
        q.SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("ENTIDADE")) +
                  QStringLiteral(" ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"));
        q.SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("CADCEP")) +
                  QStringLiteral(" CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"));
        q.SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("CIDADE")) +
                  QStringLiteral(" CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"));
        q.SQL.Add(QStringLiteral("LEFT JOIN ") + FNucleo.NomeTabela(QStringLiteral("NATUREZA")) +
                  QStringLiteral(" NATUREZA ON (NOTA.NATUREZA = NATUREZA.NATUREZA)"));
        q.SQL.Add(QStringLiteral("INNER JOIN ") + FNucleo.NomeTabela(QStringLiteral("NOTAITEN")) +
                  QStringLiteral(" NOTAITEN ON (NOTA.FATURA = NOTAITEN.FATURA)"));
        q.SQL.Add(QStringLiteral("INNER JOIN ") + FNucleo.NomeTabela(QStringLiteral("PEDIDO")) +
                  QStringLiteral(" PEDIDO ON (NOTAITEN.PEDIDO = PEDIDO.NUMERO)"));
        q.SQL.Add(QStringLiteral("INNER JOIN ") + FNucleo.NomeTabela(QStringLiteral("PEDIDO3")) +
                  QStringLiteral(" PEDIDO3 ON (NOTAITEN.PEDIDO = PEDIDO3.NUMERO AND "));
        q.SQL.Add(blanks + QStringLiteral("NOTAITEN.CODIGO = PEDIDO3.CODIGO AND "));
        q.SQL.Add(blanks + QStringLiteral("NOTAITEN.COR = PEDIDO3.COR AND "));
        q.SQL.Add(blanks + QStringLiteral("NOTAITEN.TAMANHO = PEDIDO3.TAM)"));
        q.SQL.Add(QStringLiteral("INNER JOIN ") + FNucleo.NomeTabela(QStringLiteral("CAIXA")) +
                  QStringLiteral(" CAIXA ON (PEDIDO3.TCAIXA = CAIXA.CODIGO)"));
        // There is no WHERE: these conditions extend the ON clause of the last inner join, which
        // for an inner join filters rows the same way.
        q.SQL.Add(QStringLiteral("AND NOTA.IMPRESSO = ") + Aspas(QStringLiteral("S")));
        q.SQL.Add(QStringLiteral("AND NOTA.CHAVE_NFE IS NOT NULL"));
        // An invoice is picked only while STATUS_VEXLO is null or empty; GravaRastreio sets it to
        // 'S', so a sent invoice is not picked again.
        q.SQL.Add(QStringLiteral("AND COALESCE(NOTA.STATUS_VEXLO,'') = ''"));
        q.SQL.Add(QStringLiteral("AND NOTA.TRANSPORT = :TRANSPORT"));
        q.SQL.Add(QStringLiteral("ORDER BY NOTA.FATURA "));
        // The carrier code is bound, not pasted into the statement.
        q.ParamByName(QStringLiteral("TRANSPORT")).SetAsString(TextoSQL(Transportadora));
        q.Open();

        auto &e = *QryEmpresa;
        e.Close();
        e.SQL.Clear();
        e.SQL.Add(QStringLiteral("SELECT EMP_NOME, EMP_CNPJ, EMP_INSCRICAO, EMP_ENDERECO, EMP_NUMERO, "
                                 "EMP_BAIRRO, EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_TELEFONE, "));
        e.SQL.Add(QStringLiteral("EMP_FAX, EMP_EMAIL "));
        e.SQL.Add(QStringLiteral("FROM EMPRESA "));
        e.SQL.Add(QStringLiteral("WHERE EMP_PAT = :EMP_PAT"));
        // The company is chosen by the nucleus's sEmpresa; this table name is used as written, not
        // through NomeTabela.
        e.ParamByName(QStringLiteral("EMP_PAT")).SetAsString(TextoSQL(FNucleo.sEmpresa));
        e.Open();
        // Without a company row the EMP_ fields get no source and are left empty (texts) or zero
        // (floats) on every row.
        const bool temEmpresa = !e.IsEmpty();

        // Source fields resolved once; the rows are copied field by field.
        struct Par {
            TField *destino;
            TField *origem;
            int tamanho;
        };
        std::vector<Par> pares;
        // FieldByName is resolved once per field here instead of once per field and row.
        for (const CampoLista &c : CamposLista) {
            TField *origem = c.origem ? q.FieldByName(QLatin1String(c.origem))
                                      : (temEmpresa ? e.FieldByName(QLatin1String(c.nome)) : nullptr);
            pares.push_back({tbNotasJL->FieldByName(QLatin1String(c.nome)), origem, c.tamanho});
        }
        // Controls are paused during the copy; Libera's destructor switches them back on even when
        // an exception leaves the loop.
        tbNotasJL->DisableControls();
        struct Libera {
            TDataSet *ds;
            ~Libera() { ds->EnableControls(); }
        } libera{tbNotasJL};
        for (q.First(); !q.Eof(); q.Next()) {
            tbNotasJL->Append();
            for (const Par &p : pares) {
                // Texts are cut to the field's width, e.g. a CEP "01234-567" fits EMP_CEP's 9;
                // NULL or missing sources give an empty text or 0.
                if (p.tamanho > 0)
                    p.destino->SetAsString(
                        p.origem && !p.origem->IsNull() ? p.origem->AsString().left(p.tamanho) : QString());
                else
                    p.destino->SetAsFloat(p.origem && !p.origem->IsNull() ? p.origem->AsFloat() : 0.0);
            }
            tbNotasJL->Post();
        }
        q.Close();
        e.Close();
        // Leaves the first row current, which is where a pass begins.
        tbNotasJL->First();
        Registra(QStringLiteral("Fim da busca das notas no ERP"));
        return true;
    } catch (const std::exception &ex) {
        // The project's Exception carries its own Message; other standard exceptions give their
        // what() text.
        const QString msg = dynamic_cast<const Exception *>(&ex)
                                ? static_cast<const Exception &>(ex).Message()
                                : QString::fromUtf8(ex.what());
        // Cancels a half-filled appended row so the list is back in browse state before Campo
        // reads it.
        if (tbNotasJL->State() != TDataSetState::dsBrowse) tbNotasJL->Cancel();
        const QString texto =
            QStringLiteral("Nao foi possivel consultar as notas no ERP para envio para Jadlog. Excecao: ") +
            msg;
        Registra(texto);
        // The log entry is keyed to the current row's FATURA, or to no invoice when the list is
        // empty.
        GravaLog(texto, tbNotasJL->IsEmpty() ? QString() : Campo("FATURA"), 2);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Order document

QByteArray TKVJadlog::DocumentoPedido() const
{
    // Builds the order for the current row of tbNotasJL; f, t and n read a field as object, text
    // and number.
    const auto f = [this](const char *nome) { return tbNotasJL->FieldByName(QLatin1String(nome)); };
    const auto t = [&](const char *nome) { return f(nome)->AsString(); };
    const auto n = [&](const char *nome) { return f(nome)->AsFloat(); };
    Escritor w;
    w.Abre(nullptr, '{');
    w.Nulo("conteudo");
    // pedido is an array holding the one customer order number of this row.
    w.Abre("pedido", '[');
    w.Texto(nullptr, t("PED_CLI"));
    w.Fecha(']');
    w.Numero("totPeso", n("PESOB"));
    w.Numero("totValor", n("VAL_PRODUTOS"));
    w.Nulo("obs");
    // modalidade, tpColeta, tipoFrete, cdUnidadeOri and servico are fixed values written for every
    // order.
    w.Inteiro("modalidade", 3);
    w.Nulo("contaCorrente");
    w.Texto("tpColeta", QStringLiteral("S"));
    w.Inteiro("tipoFrete", 0);
    w.Texto("cdUnidadeOri", QStringLiteral("1"));
    w.Nulo("cdUnidadeDes");
    w.Nulo("cdPickupOri");
    w.Nulo("cdPickupDes");
    w.Nulo("nrContrato");
    w.Inteiro("servico", 0);
    w.Nulo("shipmentId");
    w.Nulo("vlColeta");
    // Sender from the company columns, recipient from the customer's: same keys, same order.
    const auto pessoa = [&](const char *chave, const char *nome, const char *cnpj, const char *ie,
                            const char *endereco, const char *numero, const char *bairro, const char *cidade,
                            const char *uf, const char *cep, const char *fone, const char *cel,
                            const char *email) {
        w.Abre(chave, '{');
        w.Texto("nome", t(nome));
        w.Texto("cnpjCpf", SoNumeros(t(cnpj)));
        w.Texto("ie", t(ie));
        w.Texto("endereco", t(endereco));
        w.Texto("numero", t(numero));
        w.Nulo("compl");
        w.Texto("bairro", t(bairro));
        w.Texto("cidade", t(cidade));
        w.Texto("uf", t(uf));
        w.Texto("cep", t(cep));
        w.Texto("fone", SoNumeros(t(fone)));
        w.Texto("cel", t(cel));
        w.Texto("email", t(email));
        w.Nulo("contato");
        w.Fecha('}');
    };
    // The sender's cel repeats the company phone unfiltered, while fone keeps only its digits.
    pessoa("rem", "EMP_NOME", "EMP_CNPJ", "EMP_INSCRICAO", "EMP_ENDERECO", "EMP_NUMERO", "EMP_BAIRRO",
           "EMP_CIDADE", "EMP_ESTADO", "EMP_CEP", "EMP_TELEFONE", "EMP_TELEFONE", "EMP_EMAIL");
    // The recipient's cel is filled from the FAX column.
    pessoa("des", "NOME", "CNPJ_ENT", "INSC_ENT", "END_ENT", "NUM_END", "BAIRRO_ENT", "NOME_CID", "COD_EST",
           "CEP_ENT", "TELEFONE", "FAX", "EMAIL");
    // dfe holds a single document: the invoice, with tpDocumento 2 and its product value.
    w.Abre("dfe", '[');
    w.Abre(nullptr, '{');
    w.Texto("cfop", SoNumeros(t("CFOP")));
    w.Texto("danfeCte", t("CHAVE_NFE"));
    w.Texto("nrDoc", t("FATURA"));
    w.Texto("serie", t("SERIE"));
    w.Inteiro("tpDocumento", 2);
    w.Numero("valor", n("VAL_PRODUTOS"));
    w.Fecha('}');
    w.Fecha(']');
    // volume holds a single package with the box's dimensions and the PESO field, which comes from
    // PEDIDO3's weight.
    w.Abre("volume", '[');
    w.Abre(nullptr, '{');
    w.Numero("altura", n("ALTURA"));
    w.Numero("comprimento", n("COMP"));
    w.Nulo("identificador");
    w.Numero("largura", n("LARGURA"));
    w.Numero("peso", n("PESO"));
    w.Fecha('}');
    w.Fecha(']');
    w.Fecha('}');
    // Written keys stay in exactly this order; numbers use NumeroJSON, e.g. a weight of 2.0 is
    // sent as 2.
    return QByteArray::fromStdString(w.s);
}

// ---------------------------------------------------------------------------------------------
// The pass

void TKVJadlog::ConfiguraTLS()
{
    // Certificates are checked unless the configuration switches it off, and then only for the
    // host of the configured address (the same settings as the quotation service's).
    const QString verificar = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("VerificarCertificado"));
    const QString host = QUrl(sEndereco).host();
    const QString v = verificar.trimmed().toUpper();
    // Verification is switched off only when the address has a host and the setting reads N or NAO
    // (any case, spaces trimmed); otherwise it stays on.
    const bool desliga = !host.isEmpty() && (v == QLatin1String("N") || v == QLatin1String("NAO"));
    // A new transport is made on every pass, so changes to the configuration take effect on the
    // next pass.
    FHttp = std::make_unique<TKVHttp>();
    const QString arquivoCA = FNucleo.LerConfiguracao(Plataforma, QStringLiteral("CertificadoCA")).trimmed();
    if (!arquivoCA.isEmpty()) {
        // Read as PEM; a file that yields nothing is logged and the empty list is still passed on.
        const QList<QSslCertificate> autoridades = QSslCertificate::fromPath(arquivoCA, QSsl::Pem);
        if (autoridades.isEmpty())
            Registra(
                QStringLiteral("Nenhum certificado lido de %1 (Plataforma/CertificadoCA)").arg(arquivoCA));
        FHttp->AdicionaAutoridades(autoridades);
    }
    FHostSemVerificacao = desliga ? host : QString();
    // Stored in FHostSemVerificacao so the host left unchecked is known after the pass.
    FHttp->SetVerificaCertificado(!desliga, FHostSemVerificacao);
    if (desliga)
        Registra(QStringLiteral("Jadlog: verificação do certificado TLS desligada para %1 "
                                "(Plataforma/VerificarCertificado)")
                     .arg(host));
}

void TKVJadlog::Espera(int ms)
{
    // Zero or negative means no wait.
    if (ms <= 0) return;
    // The window keeps painting; clicks wait for the pass to end.
    QEventLoop laco;
    QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
    // The local loop runs timers and painting but holds back user input until the timer ends it.
    laco.exec(QEventLoop::ExcludeUserInputEvents);
}

TKVJadlog::Resposta TKVJadlog::Envia(const QByteArray &documento)
{
    // The timeout is applied before each send, so a change to TempoLimiteMs counts from the next
    // order.
    FHttp->SetTempoLimite(TempoLimiteMs);
    // Redirects are followed here rather than by the network layer, which would hand the
    // Authorization header to whatever server a redirect names: the token goes to the
    // configured origin only, or to the same host over HTTPS (it already went there in clear).
    FHttp->SetSegueRedirecionamentos(false);
    // An order reaches the carrier at most once per pass; a lost answer is retried by the next.
    FHttp->SetEnvioUnico(true);
    const QUrl origem(sEndereco);
    const auto https = [](const QUrl &u) {
        return u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    };
    const auto levaToken = [&origem, &https](const QUrl &u) {
        if (u.host().compare(origem.host(), Qt::CaseInsensitive) != 0) return false;
        if (https(u) && !https(origem)) return true;
        const int padrao = https(u) ? 443 : 80;
        return u.scheme().compare(origem.scheme(), Qt::CaseInsensitive) == 0 &&
               u.port(padrao) == origem.port(padrao);
    };
    QUrl url = origem;
    TKVRespostaHttp r;
    // Each pass of the loop is one POST of the whole document; the loop ends at the first answer
    // that is not a usable redirect.
    for (int saltos = 0;; ++saltos) {
        TKVHttp::Cabecalhos cabecalhos;
        cabecalhos.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        if (levaToken(url))
            cabecalhos.append(
                {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + sToken.toUtf8()});
        r = FHttp->Post(url, documento, cabecalhos);
        const QByteArray destino = r.Cabecalho("Location");
        // A network error, a missing Location or any status other than the five redirect codes
        // ends the loop with that answer.
        if (!r.ErroRede.isEmpty() || destino.isEmpty() ||
            (r.Status != 301 && r.Status != 302 && r.Status != 303 && r.Status != 307 && r.Status != 308))
            break;
        // A relative Location is resolved against the address just posted to.
        const QUrl proxima = url.resolved(QUrl::fromEncoded(destino));
        // An order is judged only by the answer to a POST of its document: these redirects go
        // on as a GET without it, whose answer says nothing about the order.
        if (r.Status == 301 || r.Status == 302 || r.Status == 303)
            throw Exception(QStringLiteral("Redirecionamento HTTP %1 para %2 recusado: o pedido seria "
                                           "reenviado como GET, sem o documento")
                                .arg(r.Status)
                                .arg(SemCredenciais(proxima)));
        // saltos counts redirects already followed, so ten are followed and the eleventh raises.
        if (saltos >= 10)
            throw Exception(QStringLiteral("Redirecionamentos demais a partir de ") + SemCredenciais(origem));
        // A step down from HTTPS to HTTP is refused even without the token, since the order
        // document would travel in clear.
        if (https(url) && !https(proxima))
            throw Exception(QStringLiteral("Redirecionamento de HTTPS para HTTP recusado: ") +
                            SemCredenciais(proxima));
        url = proxima;
    }
    // The pause follows every send, failed or not, before the answer is judged.
    Espera(EsperaMs);

    Resposta res;
    // The body is kept first so a non-200 answer still returns its text for the failure message.
    res.Corpo = QString::fromUtf8(r.Corpo);
    if (!r.ErroRede.isEmpty()) throw Exception(r.ErroRede);
    if (r.Status == 0) throw Exception(QStringLiteral("Sem resposta da API da Jadlog"));
    if (r.Status >= 500) throw Exception(QStringLiteral("HTTP %1: %2").arg(r.Status).arg(res.Corpo));
    // Statuses 1 to 499 other than 200 are returned without a kind set here; EnviaLinha reports
    // them using the body.
    if (r.Status != 200) return res;

    // The depth check runs before parsing so a deeply nested answer is refused without the parser
    // recursing into it.
    if (kvjson::AninhadoDemais(std::string_view(r.Corpo.constData(), size_t(r.Corpo.size()))))
        throw Exception(QStringLiteral("Resposta da API da Jadlog aninhada além de %1 níveis")
                            .arg(kvjson::ProfundidadeMaxima));
    json j;
    try {
        j = json::parse(r.Corpo.toStdString());
    } catch (const json::exception &) {
        throw Exception(QStringLiteral("Resposta da API da Jadlog não é JSON: ") + res.Corpo);
    }
    if (!j.is_object())
        throw Exception(QStringLiteral("Resposta da API da Jadlog não é um objeto JSON: ") + res.Corpo);
    // The answer's JSON text as the JSON library writes it (compact, UTF-8), so that spacing
    // or escapes of the server do not change the kind.
    const QString texto = QString::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::replace));
    const auto textoDe = [](const json &v) -> QString {
        if (v.is_null()) return {};
        if (v.is_string()) return QString::fromStdString(v.get<std::string>());
        return QString::fromStdString(v.dump(-1, ' ', false, json::error_handler_t::replace));
    };
    // Any 200 answer whose compact text lacks the "erro" key is a success; shipmentId is read if
    // present, as a string or as the JSON text of a number.
    if (!texto.contains(QLatin1String("\"erro\":"))) {
        res.Tipo = TipoResposta::Sucesso;
        const auto it = j.find("shipmentId");
        if (it != j.end()) res.ShipmentId = textoDe(*it);
        return res;
    }
    // An answer reporting the order as already sent carries its shipment id at the end of
    // erro.descricao; other answers with "erro" fall through unchanged.
    if (texto.contains(QStringLiteral("já foi enviado")) && texto.contains(QLatin1String("shipmentId:"))) {
        const auto erro = j.find("erro");
        if (erro == j.end() || !erro->is_object() || !erro->contains("descricao"))
            throw Exception(QStringLiteral("Resposta da API da Jadlog sem erro.descricao: ") + res.Corpo);
        const QString descricao = textoDe((*erro)["descricao"]);
        const int dp = int(descricao.lastIndexOf(QLatin1Char(':')));
        if (dp < 0)
            throw Exception(QStringLiteral("Resposta da API da Jadlog sem shipmentId em erro.descricao: ") +
                            res.Corpo);
        res.Tipo = TipoResposta::JaEnviado;
        // Takes the text two characters after the last colon, skipping the colon and one space: "…
        // shipmentId: 123" gives "123".
        res.ShipmentId = descricao.mid(dp + 2);
        return res;
    }
    return res;
}

void TKVJadlog::GravaRastreio(const QString &shipmentId)
{
    auto &q = *QryRastreio;
    q.Close();
    q.SQL.Clear();
    // FTabRastreio and FTabNota are resolved in EnviaNotasJadlog before the loop, so this runs
    // only inside a pass.
    q.SQL.Add(QStringLiteral("INSERT INTO ") + FTabRastreio);
    q.SQL.Add(QStringLiteral("(CODTRAN, CODIGO, DOCUMENTO, NOTA, DATA, HORA) VALUES( "));
    q.SQL.Add(QStringLiteral(":CODTRAN,"));
    q.SQL.Add(Aspas(QStringLiteral("000")) + QLatin1Char(','));
    q.SQL.Add(QStringLiteral(":DOCUMENTO,"));
    q.SQL.Add(QStringLiteral(":NOTA,"));
    q.SQL.Add(QStringLiteral("CURRENT_DATE,"));
    q.SQL.Add(QStringLiteral("CURRENT_TIMESTAMP)"));
    q.ParamByName(QStringLiteral("CODTRAN")).SetAsString(TextoSQL(Campo("TRANSPORT")));
    q.ParamByName(QStringLiteral("DOCUMENTO")).SetAsString(TextoSQL(shipmentId));
    q.ParamByName(QStringLiteral("NOTA")).SetAsString(TextoSQL(Campo("FATURA")));
    q.ExecSQL();
    // The tracking row is committed before the update, so it remains even if marking the invoice
    // fails.
    FNucleo.KVTransaction1->CommitRetaining();

    auto &u = *QryAux;
    u.Close();
    u.SQL.Clear();
    u.SQL.Add(QStringLiteral("UPDATE ") + FTabNota + QStringLiteral(" SET "));
    // Marking the invoice as sent takes it out of the next selection's STATUS_VEXLO filter.
    u.SQL.Add(QStringLiteral("STATUS_VEXLO = ") + Aspas(QStringLiteral("S")));
    u.SQL.Add(QStringLiteral("WHERE FATURA = :FATURA"));
    u.SQL.Add(QStringLiteral("AND IMPRESSO = ") + Aspas(QStringLiteral("S")));
    // The invoice is matched by FATURA and SERIE of the current row, and only while it is printed.
    u.SQL.Add(QStringLiteral("AND SERIE = :SERIE"));
    u.ParamByName(QStringLiteral("FATURA")).SetAsString(TextoSQL(Campo("FATURA")));
    u.ParamByName(QStringLiteral("SERIE")).SetAsString(TextoSQL(Campo("SERIE")));
    u.ExecSQL();
    FNucleo.KVTransaction1->CommitRetaining();
}

void TKVJadlog::EnviaLinha()
{
    // Read before sending so every message below names the invoice of this row.
    const QString fatura = Campo("FATURA");
    try {
        const Resposta r = Envia(DocumentoPedido());
        if (r.Tipo == TipoResposta::Falha) {
            const QString texto = QStringLiteral("Nao foi possivel enviar a Nota: ") + fatura +
                                  QStringLiteral(" para API da Jadlog. Retorno: ") + r.Corpo;
            Registra(texto);
            GravaLog(texto, fatura, 2);
            return;
        }
        // Both a success and an already-sent answer record the shipment and mark the invoice.
        GravaRastreio(r.ShipmentId);
        const QString texto =
            QStringLiteral("Pedido: ") + Campo("PED_CLI") + QStringLiteral(" Nota: ") + fatura +
            (r.Tipo == TipoResposta::Sucesso ? QStringLiteral(" integrada na API da Jadlog")
                                             : QStringLiteral(" integrado na API da Jadlog"));
        Registra(texto);
        GravaLog(texto + QLatin1Char('.'), fatura, 1);
    } catch (const std::exception &ex) {
        const QString msg = dynamic_cast<const Exception *>(&ex)
                                ? static_cast<const Exception &>(ex).Message()
                                : QString::fromUtf8(ex.what());
        const QString texto = QStringLiteral("Nao foi possivel enviar a Nota: ") + fatura +
                              QStringLiteral(" para API da Jadlog. Excecao: ") + msg;
        Registra(texto);
        GravaLog(texto, fatura, 2);
    }
}

void TKVJadlog::EnviaNotasJadlog()
{
    // The same guard as the selection; Ciclo calls the two one after the other, each setting and
    // clearing the flag itself.
    if (FExecutando) return;
    FExecutando = true;
    Restaura fim{FExecutando, false};
    if (!tbNotasJL->Active()) CriaTabela();

    // GravaRastreio commits with CommitRetaining, which needs an active transaction.
    if (!FNucleo.KVTransaction1->Active()) FNucleo.KVTransaction1->StartTransaction();
    Registra(QStringLiteral("Iniciando o envio das notas para Jadlog"));
    tbNotasJL->DisableControls();
    // Re-enables controls and logs the end of the pass on every way out, the empty-list return
    // included.
    struct Libera {
        TKVJadlog *j;
        ~Libera()
        {
            j->tbNotasJL->EnableControls();
            j->Registra(QStringLiteral("Fim do envio das notas para Jadlog"));
        }
    } libera{this};
    if (tbNotasJL->IsEmpty()) return;
    // TLS is set up only when there is something to send.
    ConfiguraTLS();
    // Resolved once per pass: the names do not change while it runs.
    FTabRastreio = FNucleo.NomeTabela(QStringLiteral("TRANS_RASTREIO"));
    FTabNota = FNucleo.NomeTabela(QStringLiteral("NOTA"));
    // Each row becomes current in turn; DocumentoPedido, GravaRastreio and the messages read the
    // current row.
    for (tbNotasJL->First(); !tbNotasJL->Eof(); tbNotasJL->Next())
        EnviaLinha();
}

bool TKVJadlog::RestauraConexoes()
{
    try {
        // Failure here is logged and shown, not thrown, so the caller can simply skip the cycle.
        FNucleo.RestauraConexoes(false, FRelato);
        return true;
    } catch (const std::exception &ex) {
        const auto *x = dynamic_cast<const Exception *>(&ex);
        const QString msg = x ? x->Message() : QString::fromUtf8(ex.what());
        Registra(msg);
        FRelato.MostraErro(SemToken(QStringLiteral("Erro : ") + msg));
        return false;
    }
}

// Returns false only when a selection or pass is already running; a failed reconnection or a
// failed cycle still returns true.
bool TKVJadlog::Ciclo()
{
    if (FExecutando) return false;
    if (!RestauraConexoes()) return true;
    try {
        // Sending runs only after a selection that completed; the list keeps the rows it just
        // selected.
        if (SelecionaNotasJadlog()) EnviaNotasJadlog();
    } catch (const std::exception &ex) {
        const QString msg = dynamic_cast<const Exception *>(&ex)
                                ? static_cast<const Exception &>(ex).Message()
                                : QString::fromUtf8(ex.what());
        FRelato.MostraErro(SemToken(QStringLiteral("Erro : ") + msg));
    }
    return true;
}
