/*
 * The Plenvo monitoring screen: it fills two in-memory datasets, the CIF invoices of the ERP's
 * NOTA table and the carrier quotations stored for each in INTEGRACAO_PLENVO_RETORNO, and lets the
 * user check one quotation per invoice and store it, or set a status by hand. Consultar builds
 * both tables; moving along tbNotasVX filters tbTranspVX to the current invoice and tells
 * AoMudarNota whether its rows may be edited. Gravar and AcaoManual update the exchange tables,
 * then the NOTA row, through TKVPlenvo's statements and commits, and end by calling Consultar.
 * FSuspenso silences the dataset events while this code moves or edits rows itself.
 */
#include "kvplenvotela.h"

#include "kverros.h"
#include "kvquery.h"

#include <cmath>

namespace
{
QString Aspas(const QString &t)
{
    return TKVNucleo::Aspas(t);
}
// Text of the named field in the current row of any dataset.
QString Campo(TDataSet *d, const char *n)
{
    return d->FieldByName(QLatin1String(n))->AsString();
}
// Gives the referenced flag the stored value when it leaves scope. UmaEscolha uses it so FSuspenso
// goes back to false even when an edit throws.
struct Restaura {
    bool &b;
    bool valor;
    ~Restaura() { b = valor; }
};
} // namespace

// Status filter choices. Indexes 0 to 4 follow the IMPRESSO codes in Consultar; "Todas" (5) is
// outside that range, so it adds no IMPRESSO condition.
const QStringList TKVTelaPlenvo::ItensStatus = {QStringLiteral("Não Impressas/Transmitidas"),
                                                QStringLiteral("Impressas/Transmitidas"),
                                                QStringLiteral("Impressas/Transmitidas em Contingência"),
                                                QStringLiteral("Canceladas"),
                                                QStringLiteral("Denegadas"),
                                                QStringLiteral("Todas")};

TKVTelaPlenvo::TKVTelaPlenvo(TKVPlenvo &plenvo, QObject *parent)
    : QObject(parent), tbNotasVX(new TKVClientDataSet(this)), tbTranspVX(new TKVClientDataSet(this)),
      FP(plenvo)
{
    tbNotasVX->setObjectName(QStringLiteral("tbNotasVX"));
    tbTranspVX->setObjectName(QStringLiteral("tbTranspVX"));
    // The default emission range is the last 30 days, today included.
    EmissaoInicial = QDate::currentDate().addDays(-30);
    EmissaoFinal = QDate::currentDate();
    // Each move to another invoice re-filters the quotations, unless this code is filling or
    // editing the tables itself.
    tbNotasVX->AfterScroll = [this](TDataSet *) {
        if (!FSuspenso) AposMoverNota();
    };
    // The choice is made one row at a time: once a row is stored checked, its siblings are unchecked.
    tbTranspVX->AfterPost = [this](TDataSet *) {
        if (!FSuspenso) UmaEscolha();
    };
    CriaTabelas();
}

// The datasets are children of this object, so Qt deletes them after this body has run. Clearing
// the hooks first keeps their events from calling lambdas that capture a half-destroyed this.
TKVTelaPlenvo::~TKVTelaPlenvo()
{
    tbNotasVX->AfterScroll = nullptr;
    tbTranspVX->AfterPost = nullptr;
}

// Closes and redefines both tables, so calling it again drops their rows. Fatura has 7 characters,
// the longest key ChaveFatura builds.
void TKVTelaPlenvo::CriaTabelas()
{
    tbNotasVX->Close();
    tbNotasVX->FieldDefs.Clear();
    for (auto [n, t, s] : {std::tuple{"Fatura", TFieldType::ftString, 7},
                           {"CEP_ENT", TFieldType::ftString, 8},
                           {"Nome", TFieldType::ftString, 80},
                           {"Cidade", TFieldType::ftString, 80},
                           {"Estado", TFieldType::ftString, 2},
                           {"Valor", TFieldType::ftFloat, 0},
                           {"Volumes", TFieldType::ftInteger, 0},
                           {"Peso", TFieldType::ftFloat, 0},
                           {"CNPJ", TFieldType::ftString, 18},
                           {"Carencia", TFieldType::ftInteger, 0},
                           {"Situacao", TFieldType::ftString, 2},
                           {"Serie", TFieldType::ftString, 3},
                           // "Confirmado Carta Correção\Ignorar" has 33 characters.
                           {"Desc_Sit", TFieldType::ftString, 40}})
        tbNotasVX->FieldDefs.Add(QLatin1String(n), t, s);
    tbNotasVX->CreateDataSet();
    tbTranspVX->Close();
    tbTranspVX->FieldDefs.Clear();
    for (auto [n, t, s] : {std::tuple{"Sel", TFieldType::ftString, 1},
                           {"Fatura", TFieldType::ftString, 7},
                           {"CNPJ_Trans", TFieldType::ftString, 18},
                           {"CodTrans", TFieldType::ftString, 4},
                           {"Nome_Trans", TFieldType::ftString, 80},
                           {"ValorFrete", TFieldType::ftFloat, 0},
                           {"Prazo", TFieldType::ftInteger, 0},
                           {"Tabela", TFieldType::ftString, 50},
                           {"ID", TFieldType::ftInteger, 0},
                           {"PercValorNota", TFieldType::ftFloat, 0}})
        tbTranspVX->FieldDefs.Add(QLatin1String(n), t, s);
    tbTranspVX->CreateDataSet();
}

void TKVTelaPlenvo::Consultar()
{
    // LeFiltros copies the screen's controls into NumeroNF, the dates and Status before they are
    // read below.
    if (LeFiltros) LeFiltros();
    TKVRelato &relato = FP.Relato();
    // Table names are resolved afresh for this query.
    FP.EsqueceTabelas();
    relato.RegistraLog(QStringLiteral("Início da busca das notas no ERP"));
    TKVQuery itens;
    itens.SetDatabase(FP.Nucleo().KVDatabase1);
    itens.SQL.Add(QStringLiteral(
        "SELECT NOTA.FATURA, ENTIDADE.CEP_ENT, CIDADE.NOME_CID AS CIDADE, CIDADE.COD_EST AS ESTADO, "));
    itens.SQL.Add(QStringLiteral(
        "ENTIDADE.NOME, ENTIDADE.CNPJ, NOTA.VOLUMES, NOTA.VALOR, NOTA.PESOB AS PESO, NOTA.PECAS AS QTDE, "));
    itens.SQL.Add(QStringLiteral("NOTA.STATUS_VEXLO, NOTA.SERIE "));
    itens.SQL.Add(QStringLiteral("FROM ") + FP.Tabela(QStringLiteral("NOTA")) + QStringLiteral(" NOTA "));
    itens.SQL.Add(QStringLiteral("LEFT JOIN ") + FP.Tabela(QStringLiteral("ENTIDADE")) +
                  QStringLiteral(" ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"));
    itens.SQL.Add(QStringLiteral("LEFT JOIN ") + FP.Tabela(QStringLiteral("CADCEP")) +
                  QStringLiteral(" CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"));
    itens.SQL.Add(QStringLiteral("LEFT JOIN ") + FP.Tabela(QStringLiteral("CIDADE")) +
                  QStringLiteral(" CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"));
    itens.SQL.Add(QStringLiteral("WHERE NOTA.CIF = ") + Aspas(QStringLiteral("1")));
    itens.SQL.Add(QStringLiteral("AND NOTA.STATUS_VEXLO IS NOT NULL "));
    // The number filter is used only when NumeroNF is not blank. It is compared with the whole
    // FATURA text.
    const bool porNumero = !NumeroNF.trimmed().isEmpty();
    if (porNumero) itens.SQL.Add(QStringLiteral("AND NOTA.FATURA = :FATURA"));
    itens.SQL.Add(QStringLiteral("AND NOTA.DT_EMISSAO <= :EMISSAO_FINAL"));
    itens.SQL.Add(QStringLiteral("AND NOTA.DT_EMISSAO >= :EMISSAO_INICIAL"));
    // Status indexes the IMPRESSO code. For example, 3 ("Canceladas") adds IMPRESSO = 'C'. Any
    // value outside 0 to 4 shows every printing state.
    static const char *impresso[] = {"N", "S", "T", "C", "D"};
    if (Status >= 0 && Status < 5)
        itens.SQL.Add(QStringLiteral("AND NOTA.IMPRESSO = ") + Aspas(QLatin1String(impresso[Status])));
    if (porNumero) TKVPlenvo::Liga(itens, {{"FATURA", NumeroNF}});
    TKVPlenvo::Liga(itens, {{"EMISSAO_FINAL", EmissaoFinal}, {"EMISSAO_INICIAL", EmissaoInicial}});
    itens.Open();

    // While the rows are appended, events are off so AfterScroll and AfterPost do not fire per
    // row. The quotation filter is dropped so EmptyDataSet clears every quotation, not only those
    // of the current invoice.
    tbNotasVX->DisableControls();
    tbTranspVX->DisableControls();
    FSuspenso = true;
    tbTranspVX->SetFiltered(false);
    tbNotasVX->EmptyDataSet();
    tbTranspVX->EmptyDataSet();
    // Runs on both the normal path and the exception path. It turns events back on, goes to the
    // first invoice and calls AposMoverNota once, to filter the quotations for it.
    const auto restaura = [this] {
        FSuspenso = false;
        tbNotasVX->EnableControls();
        tbTranspVX->EnableControls();
        tbNotasVX->First();
        AposMoverNota();
    };
    try {
        for (itens.First(); !itens.Eof(); itens.Next()) {
            const QString fatura = Campo(&itens, "FATURA");
            const QString serie = Campo(&itens, "SERIE");
            // A null VALOR becomes 0, which later makes PercValorNota 0 for every quotation of
            // that invoice.
            const double valor = itens.FieldByName(QStringLiteral("VALOR"))->IsNull()
                                     ? 0.0
                                     : itens.FieldByName(QStringLiteral("VALOR"))->AsFloat();
            tbNotasVX->Append();
            const auto set = [this](const char *n, const QVariant &v) {
                tbNotasVX->FieldByName(QLatin1String(n))->SetValue(v);
            };
            set("Fatura", fatura);
            set("Serie", serie);
            set("CEP_ENT", Campo(&itens, "CEP_ENT"));
            set("Nome", Campo(&itens, "NOME"));
            set("Cidade", Campo(&itens, "CIDADE"));
            set("Estado", Campo(&itens, "ESTADO"));
            set("CNPJ", Campo(&itens, "CNPJ"));
            set("Valor", valor);
            set("Volumes", itens.FieldByName(QStringLiteral("VOLUMES"))->AsInteger());
            set("Peso", itens.FieldByName(QStringLiteral("PESO"))->AsFloat());
            set("Carencia", 0);
            const QString situacao = Campo(&itens, "STATUS_VEXLO");
            set("Situacao", situacao);
            set("Desc_Sit", kvplenvo::DescricaoSituacao(situacao));
            tbNotasVX->Post();

            // This is read for each invoice; ChaveFatura uses it below to rebuild each quotation's
            // key.
            const QString contrSerie = FP.ContrSerie();
            const int nf = kvplenvo::NumeroNF(fatura);
            relato.RegistraLog(QStringLiteral("Início da busca das notas no Plenvo"));
            // The quotations of this invoice are joined through the exchange row with the same
            // number and series (RET.PLENVO_CONSULTAID = INTEGRA.ID).
            TKVQuery &q2 =
                FP.Abre(*FP.Query2,
                        {QStringLiteral("SELECT RET.PLENVO_CONSULTAID, RET.NUMERO_NF, RET.SERIE_NF, "
                                        "RET.PEDIDO, RET.CNPJ_TRANSP,"),
                         QStringLiteral("RET.PRAZO_ENTREGA, RET.VALOR_FRETE_COM_ICMS, RET.ESCOLHIDO "),
                         QStringLiteral("FROM INTEGRACAO_PLENVO_RETORNO RET "),
                         QStringLiteral(
                             "INNER JOIN INTEGRACAO_PLENVO INTEGRA ON (INTEGRA.ID = RET.PLENVO_CONSULTAID) "),
                         QStringLiteral("WHERE INTEGRA.NUMERO_NF = :NUMERO_NF"),
                         QStringLiteral("AND INTEGRA.SERIE_NF = :SERIE_NF")},
                        {{"NUMERO_NF", nf}, {"SERIE_NF", serie}});
            for (q2.First(); !q2.Eof(); q2.Next()) {
                const QString cnpj = Campo(&q2, "CNPJ_TRANSP");
                const auto [codigo, nome] = FP.Transportadora(cnpj);
                const double frete = q2.FieldByName(QStringLiteral("VALOR_FRETE_COM_ICMS"))->AsFloat();
                tbTranspVX->Append();
                const auto set2 = [this](const char *n, const QVariant &v) {
                    tbTranspVX->FieldByName(QLatin1String(n))->SetValue(v);
                };
                // The quotation's Fatura is rebuilt from the exchange number and series, so it has
                // the same form as the ERP key that AposMoverNota filters on.
                set2("Fatura",
                     kvplenvo::ChaveFatura(Campo(&q2, "NUMERO_NF"), Campo(&q2, "SERIE_NF"), contrSerie));
                set2("ID", q2.FieldByName(QStringLiteral("PLENVO_CONSULTAID"))->AsInteger());
                // Only ESCOLHIDO = '1' shows as checked; any other value, null included, becomes
                // "N".
                set2("Sel", Campo(&q2, "ESCOLHIDO") == QLatin1String("1") ? QStringLiteral("S")
                                                                          : QStringLiteral("N"));
                set2("CNPJ_Trans", cnpj);
                set2("CodTrans", codigo);
                set2("Nome_Trans", nome);
                set2("ValorFrete", frete);
                set2("Prazo", q2.FieldByName(QStringLiteral("PRAZO_ENTREGA"))->AsInteger());
                set2("Tabela", QString());
                // Freight as a percentage of the invoice value, rounded to two decimals. For
                // example, freight 50 on a value of 1500 gives 50/1500*10000 = 333.33, rounded to
                // 333, so 3.33.
                set2("PercValorNota", valor > 0 ? std::round(frete / valor * 100 * 100) / 100 : 0.0);
                tbTranspVX->Post();
            }
            q2.Close();
            relato.RegistraLog(QStringLiteral("Fim da busca das notas no Plenvo"));
        }
        relato.RegistraLog(QStringLiteral("Fim da busca das notas no ERP"));
    } catch (...) {
        restaura();
        throw;
    }
    restaura();
}

// Keeps tbTranspVX filtered to the current invoice and decides whether its quotations may be
// edited.
void TKVTelaPlenvo::AposMoverNota()
{
    const bool vazio = tbNotasVX->IsEmpty();
    // The whole key as a number: with series control it ends in the series, as the keys of the
    // quotations do.
    const int nf = vazio ? 0 : kvplenvo::Inteiro(Campo(tbNotasVX, "Fatura"));
    // With an empty invoice table the filter compares with 0.
    tbTranspVX->SetFilter(QStringLiteral("Fatura = ") + QString::number(nf));
    tbTranspVX->SetFiltered(true);
    // Editing is allowed only when the status is 13, the same status Gravar acts on.
    FEditaveis = !vazio && Campo(tbNotasVX, "Situacao") == QLatin1String("13");
    if (AoMudarNota) AoMudarNota(FEditaveis);
}

// Runs after a quotation row is posted. When that row is checked, it unchecks every other checked
// row with the same Fatura, so each invoice keeps at most one choice.
void TKVTelaPlenvo::UmaEscolha()
{
    if (Campo(tbTranspVX, "Sel") != QLatin1String("S")) return;
    Restaura r{FSuspenso, false};
    // The posts below would fire AfterPost again. FSuspenso stops that re-entry, and r clears it
    // on exit.
    FSuspenso = true;
    const QString fatura = Campo(tbTranspVX, "Fatura");
    // The posted row is remembered so the cursor can return to it after the scan.
    const int atual = tbTranspVX->RecNo();
    tbTranspVX->DisableControls();
    for (tbTranspVX->First(); !tbTranspVX->Eof(); tbTranspVX->Next()) {
        if (tbTranspVX->RecNo() == atual) continue;
        if (Campo(tbTranspVX, "Fatura") == fatura && Campo(tbTranspVX, "Sel") == QLatin1String("S")) {
            tbTranspVX->Edit();
            tbTranspVX->FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("N"));
            tbTranspVX->Post();
        }
    }
    tbTranspVX->SetRecNo(atual);
    tbTranspVX->EnableControls();
}

void TKVTelaPlenvo::LocalizaNota(const QString &texto)
{
    // Does nothing when the invoice table is closed or has no rows.
    if (!tbNotasVX->Active() || tbNotasVX->IsEmpty()) return;
    tbNotasVX->Locate(QStringLiteral("Fatura"), texto);
}

// Stores the checked quotation of each invoice whose Situacao is 13. Moving tbNotasVX here runs
// AposMoverNota, because FSuspenso is false, so the inner loop only sees that invoice's
// quotations.
void TKVTelaPlenvo::Gravar()
{
    if (tbNotasVX->IsEmpty()) return;
    FP.EsqueceTabelas();
    const QString nota = FP.Tabela(QStringLiteral("NOTA"));
    for (tbNotasVX->First(); !tbNotasVX->Eof(); tbNotasVX->Next()) {
        if (Campo(tbNotasVX, "Situacao") != QLatin1String("13")) continue;
        for (tbTranspVX->First(); !tbTranspVX->Eof(); tbTranspVX->Next()) {
            if (Campo(tbTranspVX, "Sel") != QLatin1String("S")) continue;
            const QString fatura = Campo(tbNotasVX, "Fatura");
            const QString serie = Campo(tbNotasVX, "Serie");
            const int nf = kvplenvo::NumeroNF(fatura);
            // A failure in the exchange updates is logged with status 2. The NOTA update after the
            // catch still runs, so the ERP row still moves to 14.
            try {
                // Only exchange rows still at 13 move to 14. The commit comes before the quotation
                // update, so a failure there leaves this status change stored.
                FP.Executa(*FP.Query2,
                           {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = 14"),
                            QStringLiteral("WHERE NUMERO_NF = :NUMERO_NF"),
                            QStringLiteral("AND SITUACAO = 13 AND SERIE_NF = :SERIE_NF")},
                           {{"NUMERO_NF", nf}, {"SERIE_NF", serie}});
                FP.Commit2();
                FP.Executa(*FP.Query2,
                           {QStringLiteral("UPDATE INTEGRACAO_PLENVO_RETORNO SET "),
                            QStringLiteral("ESCOLHIDO = 1 "), QStringLiteral("WHERE NUMERO_NF = :NUMERO_NF"),
                            QStringLiteral("AND SERIE_NF = :SERIE_NF"),
                            QStringLiteral("AND CNPJ_TRANSP = :CNPJ_TRANSP"),
                            QStringLiteral("AND PLENVO_CONSULTAID = :PLENVO_CONSULTAID")},
                           {{"NUMERO_NF", nf},
                            {"SERIE_NF", serie},
                            {"CNPJ_TRANSP", Campo(tbTranspVX, "CNPJ_Trans")},
                            {"PLENVO_CONSULTAID", kvplenvo::Inteiro(Campo(tbTranspVX, "ID"))}});
                FP.Commit2();
                FP.GravaLog(QStringLiteral("Gravado a transportadora ") + Campo(tbTranspVX, "CodTrans") +
                                QStringLiteral(" para a nota ") + fatura + QStringLiteral(" na Plenvo"),
                            fatura, QStringLiteral("Atualizacao de Nota"), 1);
            } catch (const Exception &e) {
                FP.GravaLog(QStringLiteral("Erro ao gravar transportadora. Retorno: ") + e.Message(), fatura,
                            QStringLiteral("Atualizacao de Nota"), 2);
            }
            // NOTA becomes 14 only for rows whose IMPRESSO is 'N'.
            FP.Executa(*FP.QueryAux1,
                       {QStringLiteral("UPDATE ") + nota + QStringLiteral(" SET  "),
                        QStringLiteral("STATUS_VEXLO = 14"), QStringLiteral("WHERE FATURA = :FATURA"),
                        QStringLiteral("AND IMPRESSO = ") + Aspas(QStringLiteral("N")),
                        QStringLiteral("AND SERIE = :SERIE")},
                       {{"FATURA", fatura}, {"SERIE", serie}});
            FP.Commit1();
        }
    }
    // The platform's answers are then imported IEspera+1 times, with a one-second wait after each.
    // For example, IEspera 2 gives three imports and three waits; a negative value skips the
    // imports.
    if (IEspera >= 0) {
        for (int i = 0; i <= IEspera; ++i) {
            FP.ImportaConfirmadasManual();
            FP.Espera(1000);
        }
    }
    // Reloads both tables, so the new statuses and choices show on the screen.
    Consultar();
}

// Writes one status code for the current invoice only. On the exchange side every row with that
// number and series is set, whatever its current SITUACAO; a failure there is logged with status
// 2. The NOTA update still runs afterwards, on unprinted rows only.
void TKVTelaPlenvo::AcaoManual(int codigo, const QString &evento, const QString &sucesso,
                               const QString &prefixoErro)
{
    if (tbNotasVX->IsEmpty()) return;
    FP.EsqueceTabelas();
    const QString fatura = Campo(tbNotasVX, "Fatura");
    const QString serie = Campo(tbNotasVX, "Serie");
    const QString c = QString::number(codigo);
    try {
        FP.Executa(*FP.Query2,
                   {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = ") + c,
                    QStringLiteral("WHERE NUMERO_NF = :NUMERO_NF"),
                    QStringLiteral("AND SERIE_NF = :SERIE_NF")},
                   {{"NUMERO_NF", kvplenvo::NumeroNF(fatura)}, {"SERIE_NF", serie}});
        FP.Commit2();
        FP.GravaLog(sucesso, fatura, evento, 1);
    } catch (const Exception &e) {
        FP.GravaLog(prefixoErro + e.Message(), fatura, evento, 2);
    }
    // This update is outside the try, so its errors reach the caller, and the Consultar below is
    // then skipped.
    FP.Executa(*FP.QueryAux1,
               {QStringLiteral("UPDATE ") + FP.Tabela(QStringLiteral("NOTA")) + QStringLiteral(" SET  "),
                QStringLiteral("STATUS_VEXLO = ") + c, QStringLiteral("WHERE FATURA = :FATURA"),
                QStringLiteral("AND IMPRESSO = ") + Aspas(QStringLiteral("N")),
                QStringLiteral("AND SERIE = :SERIE")},
               {{"FATURA", fatura}, {"SERIE", serie}});
    FP.Commit1();
    Consultar();
}

// The key is read first only for the success message. Code 5 is the cancellation status.
void TKVTelaPlenvo::CancelarNF()
{
    const QString f = Campo(tbNotasVX, "Fatura");
    AcaoManual(5, QStringLiteral("Cancelamento de Nota"),
               QStringLiteral("Cancelamento manual da nota ") + f +
                   QStringLiteral(" enviado. Alterado status na Plenvo para 5-Cancelado"),
               QStringLiteral("Erro ao enviar status 5-Cancelado. Retorno: "));
}

void TKVTelaPlenvo::CartaCorrecao()
{
    const QString f = Campo(tbNotasVX, "Fatura");
    AcaoManual(6, QStringLiteral("Atualizacao de Nota"),
               QStringLiteral("Enviado carta de correção da nota ") + f +
                   QStringLiteral(". Alterado status na Plenvo da nota para 6-Carta Correcao"),
               QStringLiteral("Erro ao enviar status 6-Carta Correcao. Retorno: "));
}

// Sends the same code 6 as CartaCorrecao; only the logged wording differs.
void TKVTelaPlenvo::Ignorar()
{
    const QString f = Campo(tbNotasVX, "Fatura");
    AcaoManual(6, QStringLiteral("Atualizacao de Nota"),
               QStringLiteral("Enviado status para ignorar a nota ") + f +
                   QStringLiteral(". Alterado status na Plenvo da nota para 6-Ignorar"),
               QStringLiteral("Erro ao enviar status 6-Ignorar. Retorno: "));
}

// Code 9 marks the invoice as imported (concluded) on both sides.
void TKVTelaPlenvo::ConsiderarFinalizado()
{
    const QString f = Campo(tbNotasVX, "Fatura");
    AcaoManual(9, QStringLiteral("Atualizacao de Nota"),
               QStringLiteral("Considerado finalizada a nota ") + f +
                   QStringLiteral(". Alterado status na Plenvo para 9-Importado(Concluido)"),
               QStringLiteral("Erro ao enviar status 9-Importado(Concluido). Retorno: "));
}
