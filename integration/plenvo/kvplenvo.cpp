/*
 * Moves invoices between the ERP database (KVDatabase1: NOTA, EMPRESA, carriers) and the
 * platform's exchange tables (KVDatabase2), one cycle at a time. CicloPlenvo reopens lost
 * connections and starts both transactions. It then marks cancelled invoices, imports the
 * platform's answers into NOTA, and finally takes new invoices and inserts them into
 * INTEGRACAO_PLENVO, retrying earlier failed inserts. CicloTolv runs the older INTEGRACAO_TOLV
 * flow, polling for each invoice's answer right after sending it. Every statement goes through
 * Abre/Executa, which rebuild the SQL text, bind it with Liga and count it; Commit1/Commit2 commit
 * each side with retaining. FExecutando blocks re-entry, and FFalhasEnvio and FRetornosPendentes
 * carry state from one cycle to the next.
 */
#include "kvplenvo.h"

#include "kverros.h"
#include "kvquery.h"

#include <QThread>

namespace
{
// Forwards to TKVNucleo::Aspas; in this file it only wraps fixed literals such as "1", "C" or "N"
// that are appended to SQL text.
QString Aspas(const QString &t)
{
    return TKVNucleo::Aspas(t);
}

// Reads a named column or alias of the current record as text; the name must belong to the
// statement open on the dataset.
QString Texto(const TDataSet &d, const char *campo)
{
    return d.FieldByName(QLatin1String(campo))->AsString();
}

// A NULL column reads as 0.0, so the inserts bind zero instead of NULL; for example, a NOTA row
// with an empty PESOL sends 0 as PESO_TOTAL_LIQ.
double Numero(const TDataSet &d, const char *campo)
{
    const TField *f = d.FieldByName(QLatin1String(campo));
    return f->IsNull() ? 0.0 : f->AsFloat();
}

// Forwards to TKVNucleo::FloatParaSQL; used only for the fixed VOLUME literal of the Tolv insert.
QString Sql(double v)
{
    return TKVNucleo::FloatParaSQL(v);
}

// Restores a flag when the scope ends, errors included.
struct Restaura {
    // The flag being guarded; it must outlive this object, which holds it by reference.
    bool &b;
    // Value written back on destruction; both cycles pass false.
    bool valor;
    // Runs on every way out of the cycle's scope, including the early return after a failed
    // reconnection, so FExecutando never stays set.
    ~Restaura() { b = valor; }
};

// The server's message on one line: a statement line holds no line break (the SQL text would
// grow past the log column's 250 characters when its lines are joined).
QString MensagemDe(const std::exception &e)
{
    // An Exception supplies its Message(); any other std::exception falls back to what(), decoded
    // as local 8-bit text.
    const auto *k = dynamic_cast<const Exception *>(&e);
    QString m = k ? k->Message() : QString::fromLocal8Bit(e.what());
    // The pair is replaced before the single characters, so "a\r\nb" becomes "a b" with one space,
    // not two; the next two lines catch a lone \n or \r.
    m.replace(QLatin1String("\r\n"), QLatin1String(" "));
    m.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return m;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Invoice key and status texts

namespace kvplenvo
{
// Any text toInt rejects yields 0: an empty field, "12a", or a number too large for int. "007"
// gives 7.
int Inteiro(const QString &texto)
{
    bool ok = false;
    const int v = texto.toInt(&ok);
    return ok ? v : 0;
}

// With the series rule "S" and a number shorter than 7, the series is appended and the result
// padded to 7: number "123", series "1" gives "0001231". Otherwise only the number is padded to 6:
// "123" gives "000123". Longer texts are not cut, because rightJustified does not truncate by
// default.
QString ChaveFatura(const QString &numeroNF, const QString &serieNF, const QString &contrSerie)
{
    if (contrSerie == QLatin1String("S") && numeroNF.length() < 7)
        return (numeroNF + serieNF).rightJustified(7, QLatin1Char('0'));
    return numeroNF.rightJustified(6, QLatin1Char('0'));
}

// The table is built once, on the first call. An unknown code returns an empty QString
// (QHash::value with no default).
QString DescricaoSituacao(const QString &codigo)
{
    static const QHash<QString, QString> textos = {
        {QStringLiteral("0"), QStringLiteral("Em Análise")},
        {QStringLiteral("13"), QStringLiteral("Definir Transportadora")},
        {QStringLiteral("14"), QStringLiteral("Transportadora Escolhida")},
        {QStringLiteral("2"), QStringLiteral("Valores prontos para integrar")},
        {QStringLiteral("9"), QStringLiteral("Importado (Concluído)")},
        {QStringLiteral("3"), QStringLiteral("Transportadora não encontrada")},
        {QStringLiteral("6"), QStringLiteral("Carta Correção\\Ignorar")},
        {QStringLiteral("7"), QStringLiteral("Confirmado Carta Correção\\Ignorar")},
        {QStringLiteral("5"), QStringLiteral("Cancelado")},
    };
    return textos.value(codigo);
}
} // namespace kvplenvo

using kvplenvo::Inteiro;
using kvplenvo::NumeroNF;

// ---------------------------------------------------------------------------------------------
// Construction and statement helpers

TKVPlenvo::TKVPlenvo(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent)
    : QObject(parent), FNucleo(nucleo), FRelato(relato)
{
    // Builds an owned query bound to the given database; the object name only labels it.
    const auto query = [](TKVDatabase *db, const char *nome) {
        auto q = std::make_unique<TKVQuery>();
        q->setObjectName(QLatin1String(nome));
        q->SetDatabase(db);
        return q;
    };
    // Query1, QueryAux1 and QryCubagem work on the ERP database and Query2 and QueryAux2 on the
    // exchange database. The methods below keep these roles: NOTA is changed through QueryAux1 and
    // committed by Commit1, and the exchange tables go through Query2/QueryAux2 and Commit2.
    Query1 = query(nucleo.KVDatabase1, "Query1");
    QueryAux1 = query(nucleo.KVDatabase1, "QueryAux1");
    QryCubagem = query(nucleo.KVDatabase1, "QryCubagem");
    Query2 = query(nucleo.KVDatabase2, "Query2");
    QueryAux2 = query(nucleo.KVDatabase2, "QueryAux2");
    // The date and the pause are taken only through these members: Hoje() fills DATA_REMESSA and
    // Espera(1000) paces the Tolv poll.
    Hoje = [] { return QDate::currentDate(); };
    Espera = [](int ms) { QThread::msleep(ulong(ms)); };
}

// The unique_ptr members release the five queries.
TKVPlenvo::~TKVPlenvo() = default;

// Chooses the binding from the QVariant's type. Int binds an integer (for example {"NUMERO_NF",
// nf}), Double a float, QDate a date, and anything else, QString included, binds text. Every name
// given must be a parameter of the statement text already loaded into q.
void TKVPlenvo::Liga(TKVQuery &q, std::initializer_list<Valor> valores)
{
    for (const Valor &v : valores) {
        TKVParam &p = q.ParamByName(QLatin1String(v.nome));
        switch (v.valor.typeId()) {
        case QMetaType::Int:
            p.SetAsInteger(v.valor.toInt());
            break;
        case QMetaType::Double:
            p.SetAsFloat(v.valor.toDouble());
            break;
        case QMetaType::QDate:
            p.SetAsDate(v.valor.toDate());
            break;
        default:
            // An empty field reads as a null text; the column gets the empty text, not NULL.
            p.SetAsString(v.valor.toString().isNull() ? QStringLiteral("") : v.valor.toString());
        }
    }
}

// Closes first so the text can be replaced, loads the lines in order, binds, counts one command
// and opens. It returns the same query, so callers can test IsEmpty() or read fields right away.
TKVQuery &TKVPlenvo::Abre(TKVQuery &q, std::initializer_list<QString> linhas,
                          std::initializer_list<Valor> valores)
{
    q.Close();
    q.SQL.Clear();
    for (const QString &l : linhas)
        q.SQL.Add(l);
    Liga(q, valores);
    ++Comandos;
    q.Open();
    return q;
}

// Like Abre, but runs ExecSQL. It does not commit: callers read RowsAffected() and then call
// Commit1/Commit2 themselves.
TKVQuery &TKVPlenvo::Executa(TKVQuery &q, std::initializer_list<QString> linhas,
                             std::initializer_list<Valor> valores)
{
    q.Close();
    q.SQL.Clear();
    for (const QString &l : linhas)
        q.SQL.Add(l);
    Liga(q, valores);
    ++Comandos;
    q.ExecSQL();
    return q;
}

// CommitRetaining leaves transaction 1 active, so the cursors and statements of the cycle go on
// without a new StartTransaction.
void TKVPlenvo::Commit1()
{
    ++Commits;
    FNucleo.KVTransaction1->CommitRetaining();
}

// The same as Commit1, for the exchange-side transaction 2.
void TKVPlenvo::Commit2()
{
    ++Commits;
    FNucleo.KVTransaction2->CommitRetaining();
}

// Counts the log write as two commands and one commit. Callers pass status 1 with success texts
// and 2 with error texts.
void TKVPlenvo::GravaLog(const QString &descricao, const QString &chave, const QString &evento, int status)
{
    Comandos += 2;
    ++Commits;
    FNucleo.GravaLogIntegracao(descricao, chave, evento, status);
}

// Caches the physical name for each logical name, so only the first look-up of a cycle counts a
// command and reaches FNucleo. Both cycles call EsqueceTabelas before their first look-up.
QString TKVPlenvo::Tabela(const QString &logico)
{
    auto it = FTabelas.constFind(logico);
    if (it != FTabelas.constEnd()) return *it;
    ++Comandos;
    const QString nome = FNucleo.NomeTabela(logico);
    FTabelas.insert(logico, nome);
    return nome;
}

// Returns an empty text when the company row is missing. It closes QueryAux1 so the next statement
// can reuse it.
QString TKVPlenvo::ContrSerie()
{
    Abre(*QueryAux1,
         {QStringLiteral("SELECT EMP_CONTR_SERIE FROM EMPRESA "), QStringLiteral("WHERE EMP_PAT = :EMP_PAT")},
         {{"EMP_PAT", FNucleo.sEmpresa}});
    const QString s = QueryAux1->IsEmpty() ? QString() : Texto(*QueryAux1, "EMP_CONTR_SERIE");
    QueryAux1->Close();
    return s;
}

// Matches a CGC stored either as bare digits or in the form FormataCNPJ gives. With no match both
// strings come back empty.
std::pair<QString, QString> TKVPlenvo::Transportadora(const QString &cnpj)
{
    Abre(*QueryAux1,
         {QStringLiteral("SELECT CODIGO, NOME FROM ") + Tabela(QStringLiteral("TABTRAN")),
          QStringLiteral("WHERE CGC = :CGC"), QStringLiteral("OR CGC = :CGC_MASCARA")},
         {{"CGC", cnpj}, {"CGC_MASCARA", TKVNucleo::FormataCNPJ(cnpj)}});
    std::pair<QString, QString> r;
    if (!QueryAux1->IsEmpty()) r = {Texto(*QueryAux1, "CODIGO"), Texto(*QueryAux1, "NOME")};
    QueryAux1->Close();
    return r;
}

bool TKVPlenvo::RestauraConexoes()
{
    // A server that dropped a connection (a DBA ending attachments, a restart, a network cut)
    // would otherwise fail every cycle until the program is restarted. Nothing is pending in a
    // lost connection: every write was committed.
    try {
        FNucleo.RestauraConexoes(true, FRelato);
        return true;
    } catch (const std::exception &e) {
        const QString mensagem = MensagemDe(e);
        FRelato.RegistraLog(mensagem);
        ReportaErro(mensagem);
        return false;
    }
}

// Starts only a transaction that is not active, so calling this every cycle leaves the retained
// ones running.
void TKVPlenvo::IniciaTransacoes()
{
    if (!FNucleo.KVTransaction1->Active()) FNucleo.KVTransaction1->StartTransaction();
    if (!FNucleo.KVTransaction2->Active()) FNucleo.KVTransaction2->StartTransaction();
}

// UltimoErro keeps the last message until a cycle succeeds. The "Erro : " text goes to the
// ErroCiclo callback when one is set, and to FRelato.MostraErro otherwise.
void TKVPlenvo::ReportaErro(const QString &mensagem)
{
    UltimoErro = mensagem;
    const QString texto = QStringLiteral("Erro : ") + mensagem;
    if (ErroCiclo)
        ErroCiclo(texto);
    else
        FRelato.MostraErro(texto);
}

// ---------------------------------------------------------------------------------------------
// CicloPlenvo

namespace
{
// Last invoice number computed in the running cycle, for the outer error's memo line.
thread_local int UltimoNF = 0;

// Selects invoices not yet taken (STATUS_VEXLO IS NULL) with CIF '1', joined to customer and
// carrier data. TABTRAN, CADCEP and CIDADE are each joined twice: once for the redispatch carrier
// (NOTA.REDESP) and once for the customer and the main carrier (NOTA.TRANSPORT). RetentaFalhas
// relies on the last two lines being exactly the WHERE on STATUS_VEXLO and the CIF condition, so
// keep them last.
QStringList SelecaoNovas(TKVPlenvo &p)
{
    return {QStringLiteral(
                "SELECT NOTA.*, ENTIDADE.CEP_ENT, CIDADE.NOME_CID AS CIDADE, CIDADE.COD_EST AS ESTADO, "),
            QStringLiteral("ENTIDADE.NOME, ENTIDADE.CNPJ_ENT, TABTRAN.CGC AS CNPJ_TRANS, "),
            QStringLiteral("ENTIDADE.BAIRRO_ENT, ENTIDADE.END_ENT, ENTIDADE.NUM_ENT, ENTIDADE.INSC_ENT, "),
            QStringLiteral("REDESP.CGC AS CNPJ_REDESP, REDESP.CEP AS CEP_REDESP, "),
            QStringLiteral("CIDADE_REDESP.NOME_CID AS CID_REDESP, CIDADE_REDESP.COD_EST AS EST_REDESP, "),
            QStringLiteral("REDESP.ENDERECO AS ENDER_REDESP, REDESP.BAIRRO AS BAIRRO_REDESP, "),
            QStringLiteral("REDESP.INSCRICAO AS INSCR_REDESP "),
            QStringLiteral("FROM ") + p.Tabela(QStringLiteral("NOTA")) + QStringLiteral(" NOTA "),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("ENTIDADE")) +
                QStringLiteral(" ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("CADCEP")) +
                QStringLiteral(" CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("CIDADE")) +
                QStringLiteral(" CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("TABTRAN")) +
                QStringLiteral(" REDESP ON (NOTA.REDESP = REDESP.CODIGO)"),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("CADCEP")) +
                QStringLiteral(" CADCEP_REDESP ON (REDESP.CEP = CADCEP_REDESP.CEP)"),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("CIDADE")) +
                QStringLiteral(" CIDADE_REDESP ON (CADCEP_REDESP.COD_CID = CIDADE_REDESP.COD_CID)"),
            QStringLiteral("LEFT OUTER JOIN ") + p.Tabela(QStringLiteral("TABTRAN")) +
                QStringLiteral(" TABTRAN ON (NOTA.TRANSPORT = TABTRAN.CODIGO)"),
            QStringLiteral("WHERE NOTA.STATUS_VEXLO IS NULL "),
            QStringLiteral("AND NOTA.CIF = ") + Aspas(QStringLiteral("1"))};
}

// Cancelled invoices (IMPRESSO 'C') whose cancellation is not yet sent. Once STATUS_CANCEL_VEXLO
// is set to 5 they leave this selection.
QStringList SelecaoCanceladas(TKVPlenvo &p)
{
    return {QStringLiteral("SELECT NOTA.* "),
            QStringLiteral("FROM ") + p.Tabela(QStringLiteral("NOTA")) + QStringLiteral(" NOTA "),
            QStringLiteral("WHERE NOTA.STATUS_CANCEL_VEXLO IS NULL "),
            QStringLiteral("AND NOTA.IMPRESSO = ") + Aspas(QStringLiteral("C"))};
}

// Like Abre, but without parameters and without counting; its callers add to Comandos themselves.
void AbreLinhas(TKVQuery &q, const QStringList &linhas)
{
    q.Close();
    q.SQL.Clear();
    for (const QString &l : linhas)
        q.SQL.Add(l);
    q.Open();
}

// Delivery data of the exchange row: the redispatch carrier's when the invoice has one.
struct Entrega {
    // Texts already cut to the exchange columns' lengths: bairro 20, logradouro 40, inscricao 15.
    QString cep, cidade, uf, bairro, logradouro, inscricao;
};

// Chooses the redispatch carrier's address when CNPJ_REDESP is not empty, and the customer's
// otherwise.
Entrega DadosDeEntrega(const TDataSet &n)
{
    Entrega e;
    const bool redespacho = !Texto(n, "CNPJ_REDESP").isEmpty();
    if (redespacho) {
        // The CEP goes through Inteiro, so leading zeros are dropped and text that does not parse
        // becomes "0".
        e.cep = QString::number(Inteiro(TKVNucleo::LimpaDocumento(Texto(n, "CEP_REDESP"))));
        e.cidade = Texto(n, "CID_REDESP");
        e.uf = Texto(n, "EST_REDESP");
        e.bairro = Texto(n, "BAIRRO_REDESP").left(20);
        e.logradouro = Texto(n, "ENDER_REDESP").left(40);
        e.inscricao = TKVNucleo::LimpaDocumento(Texto(n, "INSCR_REDESP")).left(15);
    } else {
        e.cep = QString::number(Inteiro(TKVNucleo::LimpaDocumento(Texto(n, "CEP_ENT"))));
        e.cidade = Texto(n, "CIDADE");
        e.uf = Texto(n, "ESTADO");
        e.bairro = Texto(n, "BAIRRO_ENT").left(20);
        const QString numero = Texto(n, "NUM_ENT").trimmed();
        const QString rua = Texto(n, "END_ENT");
        // The street is cut to leave room for ", " and the number within 40 characters. With
        // number "123", the street keeps 35 characters and ", 123" adds 5. A number of 38
        // characters or more leaves no street text.
        if (!numero.isEmpty())
            e.logradouro =
                rua.left(std::max(0, 40 - int(numero.length() + 2))) + QStringLiteral(", ") + numero;
        else
            e.logradouro = rua.left(40);
        e.inscricao = TKVNucleo::LimpaDocumento(Texto(n, "INSC_ENT")).left(15);
    }
    return e;
}
} // namespace

bool TKVPlenvo::CicloPlenvo()
{
    if (FExecutando) return true; // a timer tick during a cycle does not start a second one
    // Resets FExecutando to false on every return from here on; the early return above leaves it
    // untouched, since it belongs to the cycle already running.
    Restaura r{FExecutando, false};
    FExecutando = true;
    // Zero until an invoice number is computed, so an error before any invoice reports "nota 0".
    UltimoNF = 0;
    // Physical table names are read again in each cycle.
    EsqueceTabelas();
    if (!RestauraConexoes()) return false;
    try {
        IniciaTransacoes();
        // Cancellations come first: they set STATUS_VEXLO to 5, so NovasNotas, which selects
        // STATUS_VEXLO IS NULL, does not send those invoices.
        Cancelamentos();
        FRelato.RegistraLog(QStringLiteral("Iniciou a atualização das notas confirmadas pela Plenvos"));
        ImportaConfirmadas();
        FRelato.RegistraLog(QStringLiteral("Finalizou a atualização das notas confirmadas pela Plenvos"));
        NovasNotas();
        // Only a cycle that reaches its end clears the last error.
        UltimoErro.clear();
        return true;
    } catch (const std::exception &e) {
        const QString mensagem = MensagemDe(e);
        FRelato.RegistraLog(QStringLiteral("Erro ao integrar a nota ") + QString::number(UltimoNF) +
                            QLatin1Char(':') + mensagem);
        ReportaErro(mensagem);
        return false;
    }
}

// Each invoice has its own try, so one failure is logged with status 2 and the loop goes on to the
// next invoice.
void TKVPlenvo::Cancelamentos()
{
    FRelato.RegistraLog(QStringLiteral("Iniciou a busca das notas canceladas no ERP"));
    AbreLinhas(*Query1, SelecaoCanceladas(*this));
    // Counted here because AbreLinhas does not count.
    ++Comandos;
    FRelato.RegistraLog(QStringLiteral("Finalizou a busca das notas canceladas no ERP"));
    const QString nota = Tabela(QStringLiteral("NOTA"));
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
        const QString fatura = Texto(*Query1, "FATURA");
        const QString serie = Texto(*Query1, "SERIE");
        // The exchange table is keyed by the number NumeroNF gives plus SERIE_NF.
        const int nf = NumeroNF(fatura);
        UltimoNF = nf;
        try {
            // The exchange side is committed before NOTA. If the NOTA update then fails, the
            // invoice still has STATUS_CANCEL_VEXLO NULL, and the next cycle repeats this update,
            // which only sets 5 again.
            Executa(*Query2,
                    {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = 5"),
                     QStringLiteral("WHERE NUMERO_NF = :NUMERO_NF"),
                     QStringLiteral("AND SERIE_NF = :SERIE_NF")},
                    {{"NUMERO_NF", nf}, {"SERIE_NF", serie}});
            Commit2();
            FRelato.RegistraLog(QStringLiteral("Alterou o status da nota ") + QString::number(nf) +
                                QStringLiteral(" na base da Plenvos para 5"));
            GravaLog(
                QStringLiteral("Nota ") + fatura +
                    QStringLiteral(" esta cancelada no ERP. Atualizado status para 5-Cancelado na Plenvo"),
                fatura, QStringLiteral("Cancelamento de Nota"), 1);
            // Both statuses are set, so neither SelecaoCanceladas nor SelecaoNovas picks the
            // invoice again.
            Executa(*QueryAux1,
                    {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                     QStringLiteral("STATUS_CANCEL_VEXLO = 5"), QStringLiteral(",STATUS_VEXLO = 5"),
                     QStringLiteral("WHERE FATURA = :FATURA"), QStringLiteral("AND SERIE = :SERIE")},
                    {{"FATURA", fatura}, {"SERIE", serie}});
            Commit1();
            FRelato.RegistraLog(QStringLiteral("Alterou o status da nota ") + fatura +
                                QStringLiteral(" na base da ERP para 5"));
        } catch (const std::exception &e) {
            GravaLog(QStringLiteral("Erro ao cancelar nota. Retorno: ") + MensagemDe(e), fatura,
                     QStringLiteral("Cancelamento de Nota"), 2);
        }
    }
    Query1->Close();
}

void TKVPlenvo::NovasNotas()
{
    FRelato.RegistraLog(QStringLiteral("Iniciou a integração das novas notas"));
    // The configured default carrier code; EnviaNota compares it, trimmed, with NOTA.TRANSPORT.
    const QString transPadrao =
        FNucleo.LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("TransPadrao"));
    // FFalhasRecuperadas is set only at the end of RecuperaFalhas, so the scan runs once per
    // object, or again next cycle if it threw.
    if (!FFalhasRecuperadas) RecuperaFalhas();
    // The failures of earlier cycles; one that fails again below is not retried twice in a cycle.
    const QStringList falhas = FFalhasEnvio.keys();
    AbreLinhas(*Query1, SelecaoNovas(*this));
    ++Comandos;
    // Optional hook, called with the new-invoice selection open and before any invoice is sent.
    if (AposSelecaoNovas) AposSelecaoNovas();
    Abre(*QueryAux1,
         {QStringLiteral("SELECT EMP_CNPJ FROM EMPRESA "), QStringLiteral("WHERE EMP_PAT = :EMP_PAT")},
         {{"EMP_PAT", FNucleo.sEmpresa}});
    // The company's CNPJ is read once: QueryAux1 serves the other statements of the phase too.
    const QString cnpjEmpresa =
        TKVNucleo::LimpaDocumento(QueryAux1->IsEmpty() ? QString() : Texto(*QueryAux1, "EMP_CNPJ"));
    // Passed by reference down to InsereNaTroca, which stores each invoice number it computes.
    int nf = UltimoNF;
    QStringList tentadas;
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
        // Built with the same "fatura|serie" form as the FFalhasEnvio keys, so the filter below
        // can compare them.
        tentadas << Texto(*Query1, "FATURA") + QLatin1Char('|') + Texto(*Query1, "SERIE");
        EnviaNota(*Query1, cnpjEmpresa, transPadrao, nf);
    }
    Query1->Close();
    QStringList retentar;
    // Only earlier failures not attempted in the loop above are retried. For example, with falhas
    // {A|1, B|1} and A|1 sent in the loop, only B|1 is retried.
    for (const QString &chave : falhas)
        if (!tentadas.contains(chave)) retentar << chave;
    RetentaFalhas(retentar, cnpjEmpresa, nf);
    FRelato.RegistraLog(QStringLiteral("Finalizou a integração das novas notas"));
}

void TKVPlenvo::EnviaNota(TKVQuery &n, const QString &cnpjEmpresa, const QString &transPadrao, int &nf)
{
    // The company's own fleet is never sent: no status change and no exchange row.
    if (cnpjEmpresa == Texto(n, "CNPJ_TRANS")) return; // the company's own fleet
    const QString fatura = Texto(n, "FATURA");
    const QString serie = Texto(n, "SERIE");
    // Status 0 when the invoice's carrier is the configured default and 6 otherwise. For example,
    // TransPadrao " 15 " and TRANSPORT "15" give 0.
    const int status = transPadrao.trimmed() == Texto(n, "TRANSPORT") ? 0 : 6;
    const QString nota = Tabela(QStringLiteral("NOTA"));

    // Taken only while nobody else took it: a second monitor on the same company (or a manual
    // action in between) leaves it alone.
    Executa(*QueryAux1,
            {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
             QStringLiteral("STATUS_VEXLO = ") + QString::number(status),
             QStringLiteral("WHERE FATURA = :FATURA"), QStringLiteral("AND SERIE = :SERIE"),
             QStringLiteral("AND STATUS_VEXLO IS NULL")},
            {{"FATURA", fatura}, {"SERIE", serie}});
    // Read before the commit, since the commit could reset the query's count.
    const int tomadas = QueryAux1->RowsAffected();
    Commit1();
    // Zero rows means STATUS_VEXLO was no longer NULL: the invoice is skipped with no log row and
    // no insert.
    if (tomadas == 0) {
        FRelato.RegistraLog(QStringLiteral("Nota ") + fatura +
                            QStringLiteral(" ja foi tomada por outro monitor; ignorada neste ciclo"));
        return;
    }
    // An invoice with a failure on record already had this status line logged, so it is not logged
    // again.
    if (!FFalhasEnvio.contains(fatura + QLatin1Char('|') + serie))
        GravaLog(QStringLiteral("Alterado status no ERP da nota ") + fatura +
                     (status == 0 ? QStringLiteral(" para 0-Em analise")
                                  : QStringLiteral(" para 6-Carta Correcao/Ignorar")),
                 fatura, QStringLiteral("Atualizacao de Nota"), 1);
    // Inserted with the status it was taken with, which is also the status that RetentaFalhas
    // later requires.
    InsereNaTroca(n, cnpjEmpresa, status, nf);
}

// Sends again the invoices whose insert failed in an earlier cycle, each while it still holds the
// status it was taken with (a cancellation or a manual action ends the retries).
void TKVPlenvo::RetentaFalhas(const QStringList &chaves, const QString &cnpjEmpresa, int &nf)
{
    // Nothing to retry: the select is not built.
    if (chaves.isEmpty()) return;
    // Drops SelecaoNovas's last two lines (STATUS_VEXLO IS NULL and CIF) and keeps its columns and
    // joins, so InsereNaTroca finds the same fields.
    QStringList linhas = SelecaoNovas(*this);
    linhas.removeLast();
    linhas.removeLast();
    // The invoice must still hold the status it was taken with. STATUS is bound as text, so 6
    // binds "6".
    linhas << QStringLiteral("WHERE NOTA.FATURA = :FATURA ") << QStringLiteral("AND NOTA.SERIE = :SERIE ")
           << QStringLiteral("AND NOTA.STATUS_VEXLO = :STATUS ")
           << QStringLiteral("AND NOTA.STATUS_CANCEL_VEXLO IS NULL ")
           << QStringLiteral("AND NOTA.CIF = ") + Aspas(QStringLiteral("1"));
    for (const QString &chave : chaves) {
        const auto it = FFalhasEnvio.constFind(chave);
        // A key removed from the map after the list was made is skipped.
        if (it == FFalhasEnvio.constEnd()) continue;
        // Copied, because InsereNaTroca may remove or replace the map entry.
        const FalhaEnvio falha = *it;
        // NovasNotas closed Query1 after its loop, so it can be reused here for each key.
        Query1->Close();
        Query1->SQL.Clear();
        for (const QString &l : linhas)
            Query1->SQL.Add(l);
        Query1->ParamByName(QStringLiteral("FATURA")).SetAsString(falha.fatura);
        Query1->ParamByName(QStringLiteral("SERIE")).SetAsString(falha.serie);
        Query1->ParamByName(QStringLiteral("STATUS")).SetAsString(QString::number(falha.status));
        ++Comandos;
        Query1->Open();
        // A missing row (status changed by hand, cancelled, or no longer CIF '1') or the company's
        // own fleet ends the retries for that key. Otherwise the insert is tried again, and a new
        // failure replaces the entry.
        if (Query1->IsEmpty() || cnpjEmpresa == Texto(*Query1, "CNPJ_TRANS"))
            FFalhasEnvio.remove(chave);
        else
            InsereNaTroca(*Query1, cnpjEmpresa, falha.status, nf);
        Query1->Close();
    }
}

// An invoice taken (0 or 6) whose insert failed before this run started (the monitor was closed
// or restarted) has no exchange row: it joins the failures retried by every cycle. Printed or
// cancelled invoices are left alone.
void TKVPlenvo::RecuperaFalhas()
{
    // Invoices taken (0 or 6) but not printed or cancelled. Only those without an exchange row
    // become failures.
    Abre(*Query1,
         {QStringLiteral("SELECT NOTA.FATURA, NOTA.SERIE, NOTA.STATUS_VEXLO "),
          QStringLiteral("FROM ") + Tabela(QStringLiteral("NOTA")) + QStringLiteral(" NOTA "),
          QStringLiteral("WHERE NOTA.CIF = ") + Aspas(QStringLiteral("1")),
          QStringLiteral("AND (NOTA.STATUS_VEXLO = ") + Aspas(QStringLiteral("0")) +
              QStringLiteral(" OR NOTA.STATUS_VEXLO = ") + Aspas(QStringLiteral("6")) + QLatin1Char(')'),
          QStringLiteral("AND NOTA.STATUS_CANCEL_VEXLO IS NULL "),
          QStringLiteral("AND NOTA.IMPRESSO = ") + Aspas(QStringLiteral("N"))});
    // Recovered entries have an empty message, so the first error for one of them differs from it
    // and gets logged by InsereNaTroca.
    QList<FalhaEnvio> tomadas;
    for (Query1->First(); !Query1->Eof(); Query1->Next())
        tomadas.append(FalhaEnvio{Texto(*Query1, "FATURA"), Texto(*Query1, "SERIE"), QString(),
                                  Inteiro(Texto(*Query1, "STATUS_VEXLO"))});
    // Query1 is closed before the look-ups; NovasNotas opens it again for its own selection.
    Query1->Close();
    for (const FalhaEnvio &f : tomadas) {
        const QString chave = f.fatura + QLatin1Char('|') + f.serie;
        // Keys already known and invoices whose exchange row exists are left out.
        if (!FFalhasEnvio.contains(chave) && !JaNaTroca(NumeroNF(f.fatura), f.serie))
            FFalhasEnvio.insert(chave, f);
    }
    // Set only after the whole scan; an exception above leaves it false, and the next cycle scans
    // again.
    FFalhasRecuperadas = true;
}

// The invoice's row of the exchange table (number and series) is there already: an insert whose
// commit reached the server although its answer was lost.
bool TKVPlenvo::JaNaTroca(int nf, const QString &serie)
{
    // Runs on the exchange side and closes before returning, so callers may use QueryAux2
    // afterwards.
    TKVQuery &q = *QueryAux2;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("SELECT ID FROM INTEGRACAO_PLENVO "));
    q.SQL.Add(QStringLiteral("WHERE NUMERO_NF = :NUMERO_NF "));
    q.SQL.Add(QStringLiteral("AND SERIE_NF = :SERIE_NF"));
    q.ParamByName(QStringLiteral("NUMERO_NF")).SetAsInteger(nf);
    q.ParamByName(QStringLiteral("SERIE_NF")).SetAsString(serie);
    ++Comandos;
    q.Open();
    const bool ha = !q.IsEmpty();
    q.Close();
    return ha;
}

void TKVPlenvo::InsereNaTroca(TKVQuery &n, const QString &cnpjEmpresa, int status, int &nf)
{
    const QString fatura = Texto(n, "FATURA");
    const QString serie = Texto(n, "SERIE");
    const QString nome = Texto(n, "NOME");
    const QString chave = fatura + QLatin1Char('|') + serie;
    // Tells a failure before the exchange commit from one after it, for example while writing the
    // success log: the rollback and the retry entry apply only to the former.
    bool inserida = false;
    try {
        // Stored first, so NovasNotas's nf and the cycle's memo line name this invoice even if a
        // later step throws.
        nf = NumeroNF(fatura);
        UltimoNF = nf;
        // An existing row means an earlier insert reached the server: the failure is dropped and
        // nothing is inserted.
        if (JaNaTroca(nf, serie)) {
            FFalhasEnvio.remove(chave);
            GravaLog(QStringLiteral("Nota ") + fatura +
                         QStringLiteral(" ja estava na Plenvo. Nao foi inserida de novo"),
                     fatura, QStringLiteral("Envio de Nota"), 1);
            FRelato.RegistraLog(QStringLiteral("A NF ") + fatura + QStringLiteral(" de ") + nome +
                                QStringLiteral(" ja estava na Plenvo; envio nao repetido"));
            return;
        }
        const double cubagem = CalculaCubagem(fatura);
        const Entrega e = DadosDeEntrega(n);
        // The cleaned NATUREZA is parsed as an integer and cut to its first four characters; for
        // example, a cleaned text "510201" gives "5102".
        const QString cfop =
            QString::number(Inteiro(TKVNucleo::LimpaDocumento(Texto(n, "NATUREZA")))).left(4);
        const QString snf = QString::number(nf);
        const QString v = QStringLiteral(",");
        TKVQuery &q = *Query2;
        q.Close();
        q.SQL.Clear();
        // SITUACAO is not a parameter: the status is appended as a literal in the last line, so
        // status 6 gives ",6)".
        for (const QString &l :
             {QStringLiteral("INSERT INTO INTEGRACAO_PLENVO "),
              QStringLiteral("(ID, CNPJ_EMPRESA, NUMERO_NF, SERIE_NF, PEDIDO, CNPJ_CLIENTE, NOME_CLIENTE, "),
              QStringLiteral(
                  "CEP_CLIENTE, CIDADE_CLIENTE, UF_CLIENTE, BAIRRO, LOGRADOURO, INSCRICAO_ESTADUAL, "),
              QStringLiteral("VALOR_TOTAL_NF, PESO_TOTAL_LIQ, "),
              QStringLiteral("PESO_TOTAL_BRU, VOLUME, QTD_VOLUMES, TIPO_VOLUME,  DATA_REMESSA, "),
              QStringLiteral("CFOP, CNPJ_TRANS_PEDI , SITUACAO) "),
              QStringLiteral(" VALUES "),
              QStringLiteral("(:ID"),
              QStringLiteral(",:CNPJ_EMPRESA"),
              QStringLiteral(",:NUMERO_NF"),
              QStringLiteral(",:SERIE_NF"),
              QStringLiteral(",:PEDIDO"),
              QStringLiteral(",:CNPJ_CLIENTE"),
              QStringLiteral(",:NOME_CLIENTE"),
              QStringLiteral(",:CEP_CLIENTE"),
              QStringLiteral(",:CIDADE_CLIENTE"),
              QStringLiteral(",:UF_CLIENTE"),
              QStringLiteral(",:BAIRRO"),
              QStringLiteral(",:LOGRADOURO"),
              QStringLiteral(",:INSCRICAO_ESTADUAL"),
              QStringLiteral(",:VALOR_TOTAL_NF"),
              QStringLiteral(",:PESO_TOTAL_LIQ"),
              QStringLiteral(",:PESO_TOTAL_BRU"),
              QStringLiteral(",:VOLUME"),
              QStringLiteral(",:QTD_VOLUMES"),
              QStringLiteral(",:TIPO_VOLUME"),
              QStringLiteral(",:DATA_REMESSA"),
              QStringLiteral(",:CFOP"),
              QStringLiteral(",:CNPJ_TRANS_PEDI"),
              v + QString::number(status) + QLatin1Char(')')})
            q.SQL.Add(l);
        // ID and PEDIDO both take the invoice number. CEP and CFOP go through Inteiro, so text
        // that does not parse binds 0.
        Liga(q, {{"ID", nf},
                 {"CNPJ_EMPRESA", cnpjEmpresa},
                 {"NUMERO_NF", nf},
                 {"SERIE_NF", serie},
                 {"PEDIDO", nf},
                 {"CNPJ_CLIENTE", TKVNucleo::LimpaDocumento(Texto(n, "CNPJ_ENT"))},
                 {"NOME_CLIENTE", nome.left(40)},
                 {"CEP_CLIENTE", Inteiro(e.cep)},
                 {"CIDADE_CLIENTE", e.cidade},
                 {"UF_CLIENTE", e.uf},
                 {"BAIRRO", e.bairro},
                 {"LOGRADOURO", e.logradouro},
                 {"INSCRICAO_ESTADUAL", e.inscricao},
                 {"VALOR_TOTAL_NF", Numero(n, "VALOR")},
                 {"PESO_TOTAL_LIQ", Numero(n, "PESOL")},
                 {"PESO_TOTAL_BRU", Numero(n, "PESOB")},
                 {"VOLUME", cubagem},
                 {"QTD_VOLUMES", Numero(n, "VOLUMES")},
                 {"TIPO_VOLUME", Texto(n, "ESPECIE")},
                 {"DATA_REMESSA", Hoje()},
                 {"CFOP", Inteiro(cfop)},
                 {"CNPJ_TRANS_PEDI", TKVNucleo::LimpaDocumento(Texto(n, "CNPJ_TRANS"))}});
        ++Comandos;
        q.ExecSQL();
        // Once committed the row exists, and a later exception must neither roll back nor queue a
        // retry.
        Commit2();
        inserida = true;
        // A successful send ends the retries for this key.
        FFalhasEnvio.remove(chave);
        GravaLog(QStringLiteral("Inserido nota ") + fatura + QStringLiteral(" na Plenvo com sucesso"), fatura,
                 QStringLiteral("Envio de Nota"), 1);
        FRelato.RegistraLog(QStringLiteral("Envio da NF ") + fatura + QStringLiteral(" de ") + nome +
                            QStringLiteral(" para Vexlo"));
    } catch (const std::exception &ex) {
        const QString mensagem = MensagemDe(ex);
        // The rollback discards only an insert that was not committed. An error from the rollback
        // itself is swallowed, so the original message is the one reported.
        if (!inserida) {
            try {
                FNucleo.KVTransaction2->RollbackRetaining();
            } catch (...) {
            }
        }
        // An invoice failing cycle after cycle with the same message writes the log row once. A
        // new message, a first failure, or a failure after the commit always writes it. The file
        // log records every attempt.
        const auto anterior = FFalhasEnvio.constFind(chave);
        if (inserida || anterior == FFalhasEnvio.constEnd() || anterior->mensagem != mensagem)
            GravaLog(QStringLiteral("Erro ao inserir nota. Retorno: ") + mensagem, fatura,
                     QStringLiteral("Envio de Nota"), 2);
        FRelato.RegistraLog(QStringLiteral("Não foi possível efetuar o Envio da NF ") + fatura +
                            QStringLiteral(" de ") + nome + QStringLiteral(" para Vexlo. Motivo: ") +
                            mensagem);
        // Not sent: the invoice keeps its status, so "Consultar" lists it, and the next cycles
        // send it again (the look-up above keeps a send whose answer was lost from going twice).
        if (!inserida) FFalhasEnvio.insert(chave, FalhaEnvio{fatura, serie, mensagem, status});
    }
}

// Sums the cubage of the invoice's items. A box with cubage above zero is counted once per
// PEDIDO3.CAIXA value. Without one, the product's cubage is multiplied by the shipped quantity, or
// by the item quantity when nothing was shipped. Example: two rows in box "B1" with 0.2 give 0.2,
// and a row with CUB_PRO 0.01, QTDE_EXP 0 and QTDE 5 adds 0.05, for 0.25 in all. No items give 0.
double TKVPlenvo::CalculaCubagem(const QString &fatura)
{
    Abre(*QryCubagem,
         {QStringLiteral(
              "SELECT CAIXA.CUBAGEM CUB_EXP, PRODUTO.CUBAGEM CUB_PRO, NOTAITEN.QTDE, PEDIDO3.CAIXA,"),
          QStringLiteral("COALESCE(PEDIDO3.QTDE,0) AS QTDE_EXP "),
          QStringLiteral("FROM ") + Tabela(QStringLiteral("NOTAITEN")) + QStringLiteral(" NOTAITEN "),
          QStringLiteral("LEFT JOIN ") + Tabela(QStringLiteral("PRODUTO")) +
              QStringLiteral(" PRODUTO ON (NOTAITEN.CODIGO = PRODUTO.CODIGO) "),
          QStringLiteral("LEFT JOIN ") + Tabela(QStringLiteral("PEDIDO3")) +
              QStringLiteral(" PEDIDO3 ON (PEDIDO3.NOTAFISCAL = NOTAITEN.FATURA "),
          QStringLiteral("           AND PEDIDO3.CODIGO = NOTAITEN.CODIGO "),
          QStringLiteral("           AND PEDIDO3.TAM = NOTAITEN.TAMANHO "),
          QStringLiteral("           AND PEDIDO3.COR = NOTAITEN.COR) "),
          QStringLiteral("LEFT JOIN ") + Tabela(QStringLiteral("CAIXA")) +
              QStringLiteral(" CAIXA ON (PEDIDO3.TCAIXA = CAIXA.CODIGO) "),
          QStringLiteral("WHERE NOTAITEN.FATURA = :FATURA")},
         {{"FATURA", fatura}});
    double total = 0;
    QStringList contadas;
    for (QryCubagem->First(); !QryCubagem->Eof(); QryCubagem->Next()) {
        const double cubExp = Numero(*QryCubagem, "CUB_EXP");
        if (cubExp > 0) {
            const QString caixa = Texto(*QryCubagem, "CAIXA");
            if (!contadas.contains(caixa)) {
                total += cubExp;
                contadas.append(caixa);
            }
        } else {
            const double qtdeExp = Numero(*QryCubagem, "QTDE_EXP");
            total += Numero(*QryCubagem, "CUB_PRO") * (qtdeExp > 0 ? qtdeExp : Numero(*QryCubagem, "QTDE"));
        }
    }
    QryCubagem->Close();
    return total;
}

// ---------------------------------------------------------------------------------------------
// Import of the platform's answers

void TKVPlenvo::ImportaConfirmadas()
{
    // The timed import: rows in situation 2, 7 or 13, with the extra log lines.
    Importa(false);
}

// The manual import: only situation 2, with its own log texts.
void TKVPlenvo::ImportaConfirmadasManual()
{
    Importa(true);
}

namespace
{
// One exchange row as read before the loop (the loop's own updates do not disturb it).
struct Retorno {
    QString id, numeroNF, serieNF, cnpjEmpresa, cnpjCliente, cnpjTransp;
    int situacao = 0;
    bool temValor = false;
    double valor = 0;
};
} // namespace

void TKVPlenvo::Importa(bool manual)
{
    FRelato.RegistraLog(
        manual ? QStringLiteral("Iniciando a busca das notas confirmadas pela Plenvo, na base da Plenvo")
               : QStringLiteral("Iniciada a busca das notas confirmadas pela Plenvo, na base da Plenvo"));
    // The manual import ignores 7 and 13; the automatic one handles all three.
    if (manual)
        Abre(*Query2,
             {QStringLiteral("SELECT * FROM INTEGRACAO_PLENVO "), QStringLiteral("WHERE SITUACAO = 2")});
    else
        Abre(*Query2, {QStringLiteral("SELECT * FROM INTEGRACAO_PLENVO "),
                       QStringLiteral("WHERE (SITUACAO = 2 OR SITUACAO = 7 OR SITUACAO = 13) ")});
    std::vector<Retorno> linhas;
    // Only reserves space; the loop below reads every row whatever the count.
    linhas.reserve(size_t(Query2->RecordCount()));
    for (Query2->First(); !Query2->Eof(); Query2->Next()) {
        Retorno r;
        r.id = Texto(*Query2, "ID");
        r.numeroNF = Texto(*Query2, "NUMERO_NF");
        r.serieNF = Texto(*Query2, "SERIE_NF");
        r.cnpjEmpresa = Texto(*Query2, "CNPJ_EMPRESA");
        r.cnpjCliente = Texto(*Query2, "CNPJ_CLIENTE");
        r.cnpjTransp = Texto(*Query2, "CNPJ_TRANSP");
        r.situacao = Query2->FieldByName(QStringLiteral("SITUACAO"))->AsInteger();
        // A NULL freight marks the answer as incomplete, which is not the same as a freight of
        // zero.
        const TField *valor = Query2->FieldByName(QStringLiteral("Valor_frete_com_icms"));
        r.temValor = !valor->IsNull();
        r.valor = r.temValor ? valor->AsFloat() : 0.0;
        linhas.push_back(std::move(r));
    }
    Query2->Close();
    FRelato.RegistraLog(
        QStringLiteral("Finalizada a busca das notas confirmadas pela Plenvo, na base da Plenvo: "
                       "Quantidade de registros encontrados com a SITUACAO = 2: ") +
        QString::number(linhas.size()));
    // With no rows the series rule is not queried.
    if (linhas.empty()) return;

    // The company's series rule and the NOTA table do not change within one run.
    const QString contrSerie = ContrSerie();
    const QString nota = Tabela(QStringLiteral("NOTA"));
    const QString evento = QStringLiteral("Atualizacao de Nota");
    for (const Retorno &r : linhas) {
        // The FATURA form of NOTA; for example, "0001231" under the series rule "S".
        const QString chave = kvplenvo::ChaveFatura(r.numeroNF, r.serieNF, contrSerie);
        if (r.situacao == 2) {
            // An answer without carrier or freight value would write an empty freight into the
            // invoice and close the row for good: it waits for the platform to complete it.
            const QString pendente = r.id + QLatin1Char('|') + r.numeroNF + QLatin1Char('|') + r.serieNF;
            // The first cycle that sees an incomplete answer writes one log row; later cycles only
            // write the file log until the answer is complete.
            if (r.cnpjTransp.isEmpty() || !r.temValor) {
                if (!FRetornosPendentes.contains(pendente)) {
                    FRetornosPendentes.insert(pendente, chave);
                    GravaLog(QStringLiteral("Retorno 2 da nota ") + chave +
                                 QStringLiteral(
                                     " sem transportadora ou valor do frete na Plenvo. Nota nao atualizada"),
                             chave, evento, 2);
                }
                FRelato.RegistraLog(QStringLiteral("RETORNO=2 INCOMPLETO, NOTA ") + chave +
                                    QStringLiteral(" AGUARDANDO TRANSPORTADORA E VALOR DO FRETE"));
                continue;
            }
            // A complete answer clears the pending mark, so if the same row later turns incomplete
            // it is logged again.
            FRetornosPendentes.remove(pendente);
            if (!manual)
                FRelato.RegistraLog(QStringLiteral("Iniciou a busca dos dados da transportadora no ERP"));
            // A CNPJ with no carrier in the ERP gives an empty code, which is bound to TRANSPORT
            // below.
            const QString codigo = Transportadora(r.cnpjTransp).first;
            if (!manual)
                FRelato.RegistraLog(QStringLiteral("Finalizou a busca dos dados da transportadora no ERP"));
            // Only unprinted invoices (IMPRESSO 'N') are updated. NOTA is committed before the
            // exchange row, so a failure below leaves NOTA at 9 and the row at 2, and the next
            // cycle repeats this update.
            Executa(*QueryAux1,
                    {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                     QStringLiteral("STATUS_VEXLO = 9"), QStringLiteral(",TRANSPORT = :TRANSPORT"),
                     QStringLiteral(",VAL_FRETE_VEXLO = :VAL_FRETE_VEXLO"),
                     QStringLiteral("WHERE FATURA = :FATURA"),
                     QStringLiteral("AND IMPRESSO = ") + Aspas(QStringLiteral("N")),
                     QStringLiteral("AND SERIE = :SERIE")},
                    {{"TRANSPORT", codigo},
                     {"VAL_FRETE_VEXLO", r.valor},
                     {"FATURA", chave},
                     {"SERIE", r.serieNF}});
            Commit1();
            GravaLog(manual
                         ? QStringLiteral("Nota ") + chave +
                               QStringLiteral(" confirmada na Plenvo, retornou status 2-Valores prontos para "
                                              "integrar. Atualizado informacoes da nota no ERP")
                         : QStringLiteral("Nota ") + chave +
                               QStringLiteral(" confirmada na Plenvo. Atualizado informacoes da nota no ERP"),
                     chave, evento, 1);
            FRelato.RegistraLog(manual ? QStringLiteral("Alterado o status da nota ") + chave +
                                             QStringLiteral(" para 9 na base do ERP")
                                       : QStringLiteral("RETORNO=2, ATUALIZACAO DA NOTA ") + chave +
                                             QStringLiteral(", TRANSPORTADORA ") + codigo);
            // An exchange-side failure is logged and the loop goes on; the ERP update already
            // committed stays.
            try {
                // Matches every column read before the loop, so a row changed since then (for
                // example its carrier) is not marked 9.
                Executa(*QueryAux2,
                        {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = 9"),
                         QStringLiteral("WHERE NUMERO_NF = :NUMERO_NF"),
                         QStringLiteral("AND SERIE_NF = :SERIE_NF"), QStringLiteral("AND ID = :ID"),
                         QStringLiteral("AND CNPJ_EMPRESA = :CNPJ_EMPRESA"),
                         QStringLiteral("AND CNPJ_CLIENTE = :CNPJ_CLIENTE"),
                         QStringLiteral("AND CNPJ_TRANSP = :CNPJ_TRANSP")},
                        {{"NUMERO_NF", Inteiro(r.numeroNF)},
                         {"SERIE_NF", r.serieNF},
                         {"ID", Inteiro(r.id)},
                         {"CNPJ_EMPRESA", r.cnpjEmpresa},
                         {"CNPJ_CLIENTE", r.cnpjCliente},
                         {"CNPJ_TRANSP", r.cnpjTransp}});
                Commit2();
                GravaLog(QStringLiteral("Alterado status da nota ") + chave +
                             QStringLiteral(" para 9-Importado(Concluido) na Plenvo"),
                         chave, evento, 1);
                FRelato.RegistraLog(manual ? QStringLiteral("Alterado o status da nota ") + chave +
                                                 QStringLiteral(" para 9 na base do Plenvo")
                                           : QStringLiteral("Atualizou a situação da nota ") + r.numeroNF +
                                                 QStringLiteral(" na base da Plenvos para 9."));
            } catch (const std::exception &e) {
                const QString mensagem = MensagemDe(e);
                GravaLog((manual ? QStringLiteral("Erro ao enviar status 9-Importado(Concluido). Retorno: ")
                                 : QStringLiteral("Erro ao enviar status 9-Importado(Concluido). Retorno ")) +
                             mensagem,
                         chave, evento, 2);
                FRelato.RegistraLog(
                    QStringLiteral(
                        "RETORNO=2, ERRO AO ATUALIZAR A SITUACAO DA TABELA INTEGRACAO_PLENVO. NOTA ") +
                    chave + QStringLiteral(", TRANSPORTADORA ") + codigo + QStringLiteral(" ERRO: ") +
                    mensagem);
            }
        } else if (!manual && (r.situacao == 7 || r.situacao == 13)) {
            // 7 is accepted only from 6 and 13 only from 0. When no row changes, nothing is
            // committed or logged, and the next cycle tries again.
            const QString novo = QString::number(r.situacao);
            Executa(*QueryAux1,
                    {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                     QStringLiteral("STATUS_VEXLO = ") + novo, QStringLiteral("WHERE FATURA = :FATURA"),
                     QStringLiteral("AND IMPRESSO = ") + Aspas(QStringLiteral("N")),
                     QStringLiteral("AND SERIE = :SERIE"),
                     QStringLiteral("AND STATUS_VEXLO = ") +
                         Aspas(r.situacao == 7 ? QStringLiteral("6") : QStringLiteral("0"))},
                    {{"FATURA", chave}, {"SERIE", r.serieNF}});
            if (QueryAux1->RowsAffected() > 0) {
                Commit1();
                GravaLog(QStringLiteral("Alterado status da nota ") + chave +
                             (r.situacao == 7
                                  ? QStringLiteral(" para 7-Confirmado Carta Correcao/Ignorar no ERP")
                                  : QStringLiteral(" para 13-Definir Transportadora no ERP")),
                         chave, evento, 1);
                FRelato.RegistraLog(QStringLiteral("Alterou o status da nota ") + chave +
                                    QStringLiteral(" no ERP para ") + novo);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// CicloTolv: the older single-table exchange

bool TKVPlenvo::CicloTolv()
{
    // Same re-entry guard as CicloPlenvo. UltimoNF is not used here, and an error is only
    // reported, with no memo line.
    if (FExecutando) return true;
    Restaura r{FExecutando, false};
    FExecutando = true;
    EsqueceTabelas();
    if (!RestauraConexoes()) return false;
    try {
        IniciaTransacoes();
        CancelamentosTolv();
        NovasNotasTolv();
        UltimoErro.clear();
        return true;
    } catch (const std::exception &e) {
        ReportaErro(MensagemDe(e));
        return false;
    }
}

// There is no per-invoice try: the first failure ends the whole Tolv cycle.
void TKVPlenvo::CancelamentosTolv()
{
    AbreLinhas(*Query1, SelecaoCanceladas(*this));
    ++Comandos;
    FRelato.RegistraLog(QStringLiteral("Efetuada a busca Notas Canceladas no ERP."));
    const QString nota = Tabela(QStringLiteral("NOTA"));
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
        const QString fatura = Texto(*Query1, "FATURA");
        // The number is put into the text as an integer, so "000123" matches NUMERO_NF 123. Only
        // STATUS_CANCEL_VEXLO changes on the ERP side.
        Executa(*Query2, {QStringLiteral("UPDATE INTEGRACAO_TOLV SET "), QStringLiteral("SITUACAO = 5"),
                          QStringLiteral("WHERE NUMERO_NF = ") + QString::number(Inteiro(fatura))});
        Commit2();
        Executa(*QueryAux1,
                {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                 QStringLiteral("STATUS_CANCEL_VEXLO = 5"), QStringLiteral("WHERE FATURA = :FATURA")},
                {{"FATURA", fatura}});
        Commit1();
    }
    Query1->Close();
}

namespace
{
// A CNPJ as the Tolv table splits it: digits 1-8, 9-12, 13-14, each as a number.
int ParteCNPJ(const QString &cnpj, int inicio, int tamanho)
{
    // A part beyond the text's end reads as empty and becomes 0. For "12345678000190" the parts
    // are 12345678, 1 and 90.
    return Inteiro(cnpj.mid(inicio, tamanho));
}
} // namespace

void TKVPlenvo::NovasNotasTolv()
{
    AbreLinhas(*Query1, SelecaoNovas(*this));
    ++Comandos;
    const QString nota = Tabela(QStringLiteral("NOTA"));
    const QString v = QStringLiteral(",");
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
        const TKVQuery &n = *Query1;
        // The company's CNPJ is read again for every invoice, through QueryAux1.
        Abre(*QueryAux1,
             {QStringLiteral("SELECT EMP_CNPJ FROM EMPRESA "), QStringLiteral("WHERE EMP_PAT = :EMP_PAT")},
             {{"EMP_PAT", FNucleo.sEmpresa}});
        const QString cnpjEmpresa =
            TKVNucleo::LimpaDocumento(QueryAux1->IsEmpty() ? QString() : Texto(*QueryAux1, "EMP_CNPJ"));
        if (cnpjEmpresa == Texto(n, "CNPJ_TRANS")) continue;
        const QString fatura = Texto(n, "FATURA");
        const QString snf = QString::number(Inteiro(fatura));
        // Any row already holding this number is set to 4 before the new row is inserted.
        Executa(*Query2, {QStringLiteral("UPDATE INTEGRACAO_TOLV SET "), QStringLiteral("SITUACAO = 4"),
                          QStringLiteral("WHERE NUMERO_NF = ") + snf});
        Commit2();

        const Entrega e = DadosDeEntrega(n);
        const QString cliente = TKVNucleo::LimpaDocumento(Texto(n, "CNPJ_ENT"));
        TKVQuery &q = *Query2;
        q.Close();
        q.SQL.Clear();
        for (const QString &l :
             {QStringLiteral("INSERT INTO INTEGRACAO_TOLV "),
              QStringLiteral("(NUMERO_NF, SERIE_NF, CNPJ_CLIENTE9, CNPJ_CLIENTE4, CNPJ_CLIENTE2,"),
              QStringLiteral(
                  "NOME_CLIENTE, BAIRRO, LOGRADOURO, INSCRICAO_ESTADUAL, CEP_CLIENTE, CIDADE_CLIENTE, "
                  "UF_CLIENTE, VALOR_TOTAL_NF, "),
              QStringLiteral("PESO_TOTAL_LIQ, PESO_TOTAL_BRU, VOLUME, QTD_VOLUMES, TIPO_VOLUME, "),
              QStringLiteral("CNPJ_TRANS_PEDI9, CNPJ_TRANS_PEDI4, CNPJ_TRANS_PEDI2, DATA_REMESSA, SITUACAO)"),
              QStringLiteral(" VALUES "),
              QStringLiteral("(:NUMERO_NF"),
              QStringLiteral(",:SERIE_NF"),
              QStringLiteral(",:CNPJ_CLIENTE9"),
              QStringLiteral(",:CNPJ_CLIENTE4"),
              QStringLiteral(",:CNPJ_CLIENTE2"),
              QStringLiteral(",:NOME_CLIENTE"),
              QStringLiteral(",:BAIRRO"),
              QStringLiteral(",:LOGRADOURO"),
              QStringLiteral(",:INSCRICAO_ESTADUAL"),
              QStringLiteral(",:CEP_CLIENTE"),
              QStringLiteral(",:CIDADE_CLIENTE"),
              QStringLiteral(",:UF_CLIENTE"),
              QStringLiteral(",:VALOR_TOTAL_NF"),
              QStringLiteral(",:PESO_TOTAL_LIQ"),
              QStringLiteral(",:PESO_TOTAL_BRU"),
              v + Sql(0),
              QStringLiteral(",:QTD_VOLUMES"),
              QStringLiteral(",:TIPO_VOLUME"),
              QStringLiteral(",0"),
              QStringLiteral(",0"),
              QStringLiteral(",0"),
              QStringLiteral(",:DATA_REMESSA"),
              QStringLiteral(",0)")})
            q.SQL.Add(l);
        // VOLUME, the carrier's three CNPJ parts and SITUACAO are fixed zeros in the text; the
        // platform fills in the carrier.
        Liga(q, {{"NUMERO_NF", Inteiro(snf)},
                 {"SERIE_NF", Texto(n, "SERIE")},
                 {"CNPJ_CLIENTE9", ParteCNPJ(cliente, 0, 8)},
                 {"CNPJ_CLIENTE4", ParteCNPJ(cliente, 8, 4)},
                 {"CNPJ_CLIENTE2", ParteCNPJ(cliente, 12, 2)},
                 {"NOME_CLIENTE", Texto(n, "NOME").left(40)},
                 {"BAIRRO", e.bairro},
                 {"LOGRADOURO", e.logradouro},
                 {"INSCRICAO_ESTADUAL", e.inscricao},
                 {"CEP_CLIENTE", Inteiro(e.cep)},
                 {"CIDADE_CLIENTE", e.cidade},
                 {"UF_CLIENTE", e.uf},
                 {"VALOR_TOTAL_NF", Numero(n, "VALOR")},
                 {"PESO_TOTAL_LIQ", Numero(n, "PESOL")},
                 {"PESO_TOTAL_BRU", Numero(n, "PESOB")},
                 {"QTD_VOLUMES", Numero(n, "VOLUMES")},
                 {"TIPO_VOLUME", Texto(n, "ESPECIE")},
                 {"DATA_REMESSA", Hoje()}});
        ++Comandos;
        q.ExecSQL();
        Commit2();
        FRelato.RegistraLog(QStringLiteral("Envio da NF ") + fatura + QStringLiteral(" de ") +
                            Texto(n, "NOME") + QStringLiteral(" para Plenvos"));
        GravaLog(QStringLiteral("Inserido nota ") + fatura + QStringLiteral(" com sucesso"), fatura,
                 QStringLiteral("Envio de Nota"), 1);

        // Polls up to IEspera times, one second apart, for a situation other than 0. With IEspera
        // at 0 or below there is no poll, and the invoice goes straight to 3.
        int situacao = 0;
        int tentativas = 0;
        while (situacao == 0 && IEspera > tentativas) {
            Espera(1000);
            ++tentativas;
            Abre(*Query2, {QStringLiteral("SELECT * FROM INTEGRACAO_TOLV "),
                           QStringLiteral("WHERE NUMERO_NF = ") + snf, QStringLiteral("AND SITUACAO <> 0 ")});
            // No answer yet: the loop waits again and uses up another try.
            if (Query2->IsEmpty()) continue;
            situacao = Query2->FieldByName(QStringLiteral("SITUACAO"))->AsInteger();
            // Rebuilds the carrier's CNPJ from its three parts, each zero-padded. For example,
            // 12345678, 1 and 90 give "12345678000190".
            const QString cnpj = Texto(*Query2, "Cnpj_transp9").rightJustified(8, QLatin1Char('0')) +
                                 Texto(*Query2, "Cnpj_transp4").rightJustified(4, QLatin1Char('0')) +
                                 Texto(*Query2, "Cnpj_transp2").rightJustified(2, QLatin1Char('0'));
            const double valor = Numero(*Query2, "Valor_frete_com_icms");
            Abre(*QueryAux1,
                 {QStringLiteral("SELECT CODIGO, NOME FROM ") + Tabela(QStringLiteral("TABTRAN")),
                  QStringLiteral("WHERE CGC = :CGC")},
                 {{"CGC", cnpj}});
            // With no carrier for that CNPJ, the code and the name stay empty.
            const QString codigo = QueryAux1->IsEmpty() ? QString() : Texto(*QueryAux1, "CODIGO");
            const QString nomeTransp = QueryAux1->IsEmpty() ? QString() : Texto(*QueryAux1, "NOME");
            FRelato.RegistraLog(QStringLiteral("Retorno recebido, Situação = ") + QString::number(situacao) +
                                QStringLiteral(", Transportadora \"") + nomeTransp);
            // Situation 2 carries carrier and freight: NOTA goes to 9 with them and the exchange
            // row goes to 9.
            if (situacao == 2) {
                Executa(*QueryAux1,
                        {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                         QStringLiteral("STATUS_VEXLO = 9"), QStringLiteral(",TRANSPORT = :TRANSPORT"),
                         QStringLiteral(",VAL_FRETE_VEXLO = :VAL_FRETE_VEXLO"),
                         QStringLiteral("WHERE FATURA = :FATURA"),
                         QStringLiteral("AND IMPRESSO = ") + Aspas(QStringLiteral("N"))},
                        {{"TRANSPORT", codigo}, {"VAL_FRETE_VEXLO", valor}, {"FATURA", fatura}});
                Commit1();
                Executa(*QueryAux2,
                        {QStringLiteral("UPDATE INTEGRACAO_TOLV SET "), QStringLiteral("SITUACAO = 9"),
                         QStringLiteral("WHERE NUMERO_NF = ") + snf});
                Commit2();
                GravaLog(QStringLiteral("Nota ") + fatura +
                             QStringLiteral(" confirmada na Plenvo. Atualizado informacoes da nota no ERP"),
                         fatura, QStringLiteral("Atualizacao de Nota"), 1);
            }
        }
        // No answer within the tries: both NOTA and the exchange row get 3.
        if (situacao == 0) {
            Executa(*QueryAux1,
                    {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                     QStringLiteral("STATUS_VEXLO = 3"), QStringLiteral("WHERE FATURA = :FATURA")},
                    {{"FATURA", fatura}});
            Commit1();
            Executa(*QueryAux2, {QStringLiteral("UPDATE INTEGRACAO_TOLV SET "),
                                 QStringLiteral("SITUACAO = 3"), QStringLiteral("WHERE NUMERO_NF = ") + snf});
            Commit2();
            GravaLog(QStringLiteral("Transportadora nao encontrada para a nota ") + fatura, fatura,
                     QStringLiteral("Atualizacao de Nota"), 1);
        } else if (situacao != 2) {
            Executa(*QueryAux1,
                    {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                     QStringLiteral("STATUS_VEXLO = 3"), QStringLiteral("WHERE FATURA = :FATURA")},
                    {{"FATURA", fatura}});
            Commit1();
        }
    }
    Query1->Close();
}
