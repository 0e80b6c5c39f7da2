// One Plenvo cycle over 2,000 new invoices on embedded Firebird (ERP and exchange databases apart,
// the platform idle), then one import of 2,000 answers (half 2, half 13). Prints per-invoice time,
// statements and commits per invoice, the cost of one bare commit (a one-row update and its
// commit) on the same databases, and overhead_ratio = per-invoice time / (commits per invoice x
// commit cost): how far the work is from the floor the commit-after-every-write rule sets.

#include "kvdadosplenvo.h"
#include "kvplenvo.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
// Stands in for the user side of the cycle. It counts log lines, keeps the error text so main can
// print it if CicloPlenvo fails, and answers no to every question, so the run never waits on a
// person.
class Mudo : public TKVRelato
{
public:
    int linhas = 0;
    // Holds only the latest MostraErro text; each call overwrites the one before.
    QString erro;
    void RegistraLog(const QString &) override { ++linhas; }
    void MostraErro(const QString &t) override { erro = t; }
    void MostraInformacao(const QString &) override {}
    bool Pergunta(const QString &) override { return false; }
};

// Every figure goes out with three decimals, counts included, so the invoice count prints as
// 2000.000.
void Linha(const char *nome, double valor)
{
    std::printf("%s: %.3f\n", nome, valor);
}

// Bare commit: a one-row update and its commit, the smallest write the rule commits.
double CustoCommit(TKVDatabase *db, const QString &update, int n)
{
    // The statement is added once and run n times, each run followed by a CommitRetaining on that
    // database's transaction. The result is the mean in milliseconds per update plus commit: 200
    // runs in 300 ms give 1.5.
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL.Add(update);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        q.ExecSQL();
        db->Transaction()->CommitRetaining();
    }
    return double(t.nsecsElapsed()) / 1e6 / n;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The row count comes from the first argument. Text that is not a number gives 0 through
    // toInt.
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    QTemporaryDir dir;
    kvtest::BancoTeste erp(QStringLiteral("FB"), kvtest::Esquema::Erp);
    kvtest::BancoTeste troca(QStringLiteral("FB"), kvtest::Esquema::Troca);
    erp.Executa(kvtest::DadosPlenvo());
    // Empties NOTA_001 so the cycle sees only the n invoices loaded below.
    erp.Executa(QStringLiteral("DELETE FROM NOTA_001"));
    {
        // The invoices in one transaction: each with the C1 customer, two boxed items and one loose.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("carga"));
        // A plain QIBASE connection loads the data outside the data layer being measured. Its
        // single transaction is committed once at the end, so the load pays no per-row commit.
        db.setDatabaseName(erp.DatabaseName());
        db.setUserName(erp.User());
        db.open();
        db.transaction();
        QSqlQuery q(db);
        for (int i = 0; i < n; ++i) {
            // Invoice numbers start at 300000: i = 7 gives "300007".
            const QString f = QStringLiteral("%1").arg(300000 + i, 6, 10, QLatin1Char('0'));
            // The carrier is '001' when i % 3 is 0 and '999' otherwise. So i = 0, 3, 6 get 001,
            // about a third of the invoices.
            q.exec(QStringLiteral(
                       "INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, NATUREZA, TRANSPORT, CIF, "
                       "IMPRESSO, VALOR, PESOL, PESOB, PECAS, VOLUMES, ESPECIE) VALUES ('%1', '1', "
                       "CURRENT_DATE, 'C1', '6.101', '%2', '1', 'N', 1000, 10.5, 11.25, 3, 2, 'CAIXAS')")
                       .arg(f, i % 3 ? QStringLiteral("999") : QStringLiteral("001")));
            q.exec(
                QStringLiteral(
                    "INSERT INTO NOTAITEN_001 (FATURA, CODIGO, COR, TAMANHO, QTDE) VALUES ('%1', 'P1', 'AZ', "
                    "'M', 1)")
                    .arg(f));
            q.exec(
                QStringLiteral(
                    "INSERT INTO NOTAITEN_001 (FATURA, CODIGO, COR, TAMANHO, QTDE) VALUES ('%1', 'P2', 'BR', "
                    "'U', 4)")
                    .arg(f));
            // Only P1 gets a box row (box 1, type CX-M); P2 has none and stays the loose item.
            q.exec(QStringLiteral(
                       "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, QTDE) "
                       "VALUES (1, '%1', 'P1', 'AZ', 'M', 1, 'CX-M', 1)")
                       .arg(f));
        }
        db.commit();
        db.close();
    }
    // Called after the block has closed, so the QSqlDatabase handle no longer exists and Qt can
    // drop the "carga" connection without a still-in-use warning.
    QSqlDatabase::removeDatabase(QStringLiteral("carga"));

    TKVNucleo nucleo(dir.path());
    nucleo.sPlataforma = QStringLiteral("VEXLOMANUAL");
    nucleo.bVexloManual = true;
    // KVDatabase1 is pointed at the ERP database and KVDatabase2 at the exchange database, with
    // the same four settings each.
    for (auto [db, b] : {std::pair{nucleo.KVDatabase1, &erp}, std::pair{nucleo.KVDatabase2, &troca}}) {
        db->SetDriverName(b->Driver());
        db->SetDatabaseName(b->DatabaseName());
        db->SetUser(b->User());
        db->SetConnected(true);
    }
    nucleo.sEmpresa = QStringLiteral("_001");
    Mudo relato;
    TKVPlenvo plenvo(nucleo, relato);

    // The commit cost is measured before the cycle, 200 runs on each database.
    const double commitErp =
        CustoCommit(nucleo.KVDatabase1,
                    QStringLiteral("UPDATE EMPRESA SET EMP_NOME = EMP_NOME WHERE EMP_PAT = '_001'"), 200);
    // This row gives the exchange update one row to touch. Its ID of -1 keeps it out of the counts
    // and answer updates below, which all filter on ID >= 0.
    troca.Executa(
        QStringLiteral("INSERT INTO INTEGRACAO_PLENVO (ID, NUMERO_NF, SITUACAO) VALUES (-1, -1, 99)"));
    const double commitTroca = CustoCommit(
        nucleo.KVDatabase2, QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 99 WHERE ID = -1"), 200);
    // Averages the two databases: 1.2 ms and 1.8 ms give 1.5 ms.
    const double commitMs = (commitErp + commitTroca) / 2;

    QElapsedTimer t;
    t.start();
    if (!plenvo.CicloPlenvo()) {
        std::fprintf(stderr, "erro: %s\n", qPrintable(relato.erro));
        return 1;
    }
    const double ciclo = double(t.nsecsElapsed()) / 1e6;
    const int enviadas =
        troca.Valor(QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO WHERE ID >= 0")).toInt();
    // A cycle that did not send every invoice would make the per-invoice figures meaningless, so
    // the run stops with 1.
    if (enviadas != n) {
        std::fprintf(stderr, "erro: %d de %d notas enviadas\n", enviadas, n);
        return 1;
    }
    const double porNota = ciclo / n;
    const double comandos = double(plenvo.Comandos) / n, commits = double(plenvo.Commits) / n;
    Linha("invoices", n);
    Linha("per_invoice_ms", porNota);
    Linha("statements_per_invoice", comandos);
    Linha("commits_per_invoice", commits);
    Linha("commit_ms", commitMs);
    Linha("commit_erp_ms", commitErp);
    Linha("commit_exchange_ms", commitTroca);
    // Example: 6 ms per invoice, 4 commits per invoice and a 1.5 ms commit give 6 / (4 x 1.5) =
    // 1.0, meaning the work sits right at the commit floor.
    Linha("overhead_ratio", porNota / (commits * commitMs));

    // Answers: even numbers 2 (carrier 001), odd ones 13.
    troca.Executa(
        {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = '03512847000143', "
                        "VALOR_FRETE_COM_ICMS = 44 WHERE ID >= 0 AND MOD(NUMERO_NF, 2) = 0"),
         QStringLiteral(
             "UPDATE INTEGRACAO_PLENVO SET SITUACAO = 13 WHERE ID >= 0 AND MOD(NUMERO_NF, 2) = 1")});
    // The counters are reset so the import figures count only ImportaConfirmadas.
    plenvo.Comandos = plenvo.Commits = 0;
    // Commits any pending ERP work before the timer starts, so that commit is not charged to the
    // import.
    nucleo.KVTransaction1->CommitRetaining();
    t.restart();
    plenvo.ImportaConfirmadas();
    const double importa = double(t.nsecsElapsed()) / 1e6 / n;
    const double commitsImp = double(plenvo.Commits) / n;
    Linha("import_per_invoice_ms", importa);
    Linha("import_statements_per_invoice", double(plenvo.Comandos) / n);
    Linha("import_commits_per_invoice", commitsImp);
    Linha("import_overhead_ratio", importa / (commitsImp * commitMs));
    return 0;
}
