// bench_jadlog: a Jadlog pass of 500 invoices against the simulator answering at once, with the
// wait after each order shortened to 0 (here only), on embedded Firebird and, when the test
// PostgreSQL is configured (tools/with-postgres.sh), on PostgreSQL. Per server it prints:
//   per_invoice_ms   pass time per invoice (EnviaNotasJadlog over the 500-row list)
//   service_ms       the simulator's time per order: a bare HTTP post of the same documents
//   commits_ms       the two writes of a success with their two commits, run bare
//   log_row_ms       one integration log row (its probe, insert and commit), run bare
//   overhead_ms      per_invoice_ms - service_ms - commits_ms (target: at most 5)
//   overhead_beyond_log_row_ms  overhead_ms - log_row_ms: what is left once the integration log
//                    row every invoice gets (a third commit, with its probe) is taken out
//   select_ms        the selection of the 500 invoices

#include "kvhttp.h"
#include "kvjadlog.h"
#include "kvquery.h"
#include "kvsimjadlog.h"
#include "kvtestdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
const int Notas = 500;
const QString Token = QStringLiteral("bench-token-31");

class Mudo : public TKVRelato
{
public:
    int linhas = 0;
    void RegistraLog(const QString &) override { ++linhas; }
    void MostraErro(const QString &t) override { std::fprintf(stderr, "erro: %s\n", qPrintable(t)); }
    void MostraInformacao(const QString &t) override { std::fprintf(stderr, "info: %s\n", qPrintable(t)); }
    bool Pergunta(const QString &) override { return false; }
};

QStringList Dados()
{
    QStringList r = {
        QStringLiteral(
            "INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CNPJ, EMP_INSCRICAO, EMP_ENDERECO, EMP_NUMERO, "
            "EMP_BAIRRO, EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_TELEFONE, EMP_EMAIL) VALUES ('_001', "
            "'Confecções Vale', '08.461.235/0001-92', '255.847.106', 'Rua Azambuja', '1450', "
            "'Azambuja', 'Brusque', 'SC', '88350-300', '(47) 3351-2200', 'expedicao@vale.com.br')"),
        QStringLiteral("INSERT INTO CIDADE_001 (COD_CID, NOME_CID, COD_EST) VALUES (1, 'São Paulo', 'SP')"),
        QStringLiteral("INSERT INTO CADCEP_001 (CEP, COD_CID) VALUES ('01120000', 1)"),
        QStringLiteral("INSERT INTO NATUREZA_001 (NATUREZA, CFOP) VALUES ('6.101', '6.101')"),
        QStringLiteral(
            "INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ_ENT, INSC_ENT, END_ENT, NUM_END, BAIRRO_ENT, "
            "CEP_ENT, TELEFONE, FAX, EMAIL) VALUES ('C1', 'Loja Paulista', '12.345.678/0001-90', "
            "'ISENTO', 'Rua Aurora', '10', 'Bom Retiro', '01120000', '(11) 3333-4444', "
            "'(11) 98888-7777', 'loja@x.com.br')"),
        QStringLiteral(
            "INSERT INTO CAIXA_001 (CODIGO, CUBAGEM, ALTURA, LARGURA, COMP) VALUES ('CX-M', 0.06, 30, "
            "40, 50)"),
    };
    for (int i = 0; i < Notas; ++i) {
        const QString f = QStringLiteral("%1").arg(300000 + i);
        r << QStringLiteral(
                 "INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, NATUREZA, TRANSPORT, CIF, IMPRESSO, "
                 "VAL_PRODUTOS, PESOB, CHAVE_NFE) VALUES ('%1', '1', 'C1', '6.101', '040', '2', 'S', "
                 "%2, 12.5, '4226120846123500019255001000%1')")
                 .arg(f)
                 .arg(100 + i * 1.25);
        r << QStringLiteral("INSERT INTO PEDIDO_001 (NUMERO, PED_CLI) VALUES (%1, 'PC-%1')").arg(7000 + i);
        r << QStringLiteral(
                 "INSERT INTO NOTAITEN_001 (FATURA, PEDIDO, CODIGO, COR, TAMANHO, QTDE) VALUES ('%1', "
                 "%2, '1101', 'PRETO', 'M', 10)")
                 .arg(f)
                 .arg(7000 + i);
        r << QStringLiteral(
                 "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, QTDE, "
                 "PESO) VALUES (%1, '%2', '1101', 'PRETO', 'M', 1, 'CX-M', 10, 6.8)")
                 .arg(7000 + i)
                 .arg(f);
    }
    return r;
}

double Ms(qint64 ns, int n)
{
    return double(ns) / 1e6 / n;
}

void Mede(const QString &driver)
{
    kvtest::BancoTeste banco(driver, kvtest::Esquema::Erp);
    banco.Executa(Dados());
    TKVSimuladorJadlog sim;
    sim.Token = Token;
    if (!sim.Inicia()) {
        std::fprintf(stderr, "bench_jadlog: o simulador não abriu uma porta\n");
        return;
    }
    QTemporaryDir dir;
    TKVNucleo nucleo(dir.path());
    nucleo.KVDatabase1->SetDriverName(driver);
    nucleo.KVDatabase1->SetDatabaseName(banco.DatabaseName());
    nucleo.KVDatabase1->SetUser(banco.User());
    nucleo.KVDatabase1->SetPassword(banco.Password());
    nucleo.KVDatabase1->SetPort(banco.Port());
    nucleo.KVDatabase1->SetConnected(true);
    nucleo.sEmpresa = QStringLiteral("_001");
    nucleo.sPlataforma = QStringLiteral("JADLOG");
    Mudo relato;
    TKVJadlog jl(nucleo, relato);
    jl.sEndereco = sim.Url().toString();
    jl.sToken = Token;
    jl.Transportadora = QStringLiteral("040");
    jl.EsperaMs = 0; // the 500 ms wait, shortened for the benchmark only

    QElapsedTimer t;
    t.start();
    jl.SelecionaNotasJadlog();
    const qint64 selecao = t.nsecsElapsed();
    std::vector<QByteArray> documentos;
    for (jl.tbNotasJL->First(); !jl.tbNotasJL->Eof(); jl.tbNotasJL->Next())
        documentos.push_back(jl.DocumentoPedido());

    t.restart();
    jl.EnviaNotasJadlog();
    const qint64 passe = t.nsecsElapsed();
    const int enviadas = banco.Valor(QStringLiteral("SELECT COUNT(*) FROM TRANS_RASTREIO_001")).toInt();

    // The simulator's own time: the same documents posted bare, answered as new orders.
    sim.Enviados.clear();
    TKVHttp http;
    http.SetTempoLimite(120000);
    const TKVHttp::Cabecalhos cabecalhos = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + Token.toUtf8()}};
    t.restart();
    for (const QByteArray &d : documentos)
        http.Post(sim.Url(), d, cabecalhos);
    const qint64 servico = t.nsecsElapsed();

    // The two writes of a success, each committed, on the same connection.
    TKVQuery q;
    q.SetDatabase(nucleo.KVDatabase1);
    t.restart();
    for (int i = 0; i < Notas; ++i) {
        const QString f = QStringLiteral("%1").arg(300000 + i);
        q.SQL.Clear();
        q.SQL.Add(
            QStringLiteral("INSERT INTO TRANS_RASTREIO_001 (CODTRAN, CODIGO, DOCUMENTO, NOTA, DATA, HORA) "
                           "VALUES('040','000','99','%1',CURRENT_DATE,CURRENT_TIMESTAMP)")
                .arg(f));
        q.ExecSQL();
        nucleo.KVTransaction1->CommitRetaining();
        q.SQL.Clear();
        q.SQL.Add(
            QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = 'S' WHERE FATURA = '%1' AND IMPRESSO = 'S' "
                           "AND SERIE = '1'")
                .arg(f));
        q.ExecSQL();
        nucleo.KVTransaction1->CommitRetaining();
    }
    const qint64 gravacoes = t.nsecsElapsed();

    t.restart();
    for (int i = 0; i < Notas; ++i)
        nucleo.GravaLogIntegracao(QStringLiteral("Pedido: PC-1 Nota: 300000 integrada na API da Jadlog."),
                                  QStringLiteral("300000"), TKVJadlog::Evento, 1);
    const qint64 registros = t.nsecsElapsed();

    const int n = int(documentos.size());
    if (n != Notas || enviadas != Notas)
        std::fprintf(stderr, "bench_jadlog: %d documentos, %d enviados (esperados %d)\n", n, enviadas, Notas);
    const QByteArray p = driver.toLatin1();
    std::printf("%s.invoices: %d\n", p.constData(), n);
    std::printf("%s.per_invoice_ms: %.3f\n", p.constData(), Ms(passe, n));
    std::printf("%s.service_ms: %.3f\n", p.constData(), Ms(servico, n));
    std::printf("%s.commits_ms: %.3f\n", p.constData(), Ms(gravacoes, Notas));
    std::printf("%s.log_row_ms: %.3f\n", p.constData(), Ms(registros, Notas));
    std::printf("%s.overhead_ms: %.3f\n", p.constData(),
                Ms(passe, n) - Ms(servico, n) - Ms(gravacoes, Notas));
    std::printf("%s.overhead_beyond_log_row_ms: %.3f\n", p.constData(),
                Ms(passe, n) - Ms(servico, n) - Ms(gravacoes, Notas) - Ms(registros, Notas));
    std::printf("%s.select_ms: %.1f\n", p.constData(), double(selecao) / 1e6);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Mede(QStringLiteral("FB"));
    if (kvtest::PostgresConfigurado()) Mede(QStringLiteral("PG"));
    return 0;
}
