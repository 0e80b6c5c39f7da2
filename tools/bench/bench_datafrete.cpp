// bench_datafrete: a quotation run of 500 invoices from the "Data Frete" tab (the real window,
// offscreen unless a display is given) against the simulator answering at once, on embedded
// Firebird. Prints:
//   per_invoice_ms   run time per invoice (the click on "Consultar" until the lists are filled)
//   service_ms       the simulator's own time per call: a bare HTTP post of the same envelope
//   overhead_ms      per_invoice_ms - service_ms (target: at most 5)
//   max_gap_ms       longest time between two paints of the progress bar during the run
//                    (target: at most 100)
//   quotes           quote rows made

#include "fmkvvexlo.h"
#include "kvdatafrete.h"
#include "kvhttp.h"
#include "kvini.h"
#include "kvquery.h"
#include "kvsimdatafrete.h"
#include "kvtestdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdio>

namespace
{
// Stands in for the window's message boxes so the run never waits for a click: it counts every
// information and error box, echoes error texts to stderr, and answers each question "No".
class Silencioso : public TKVMensagens
{
public:
    int caixas = 0;
    void Informacao(QWidget *, const QString &, const QString &) override { ++caixas; }
    void Erro(QWidget *, const QString &, const QString &t) override
    {
        ++caixas;
        std::fprintf(stderr, "erro: %s\n", qPrintable(t));
    }
    bool Pergunta(QWidget *, const QString &, const QString &) override { return false; }
};

// Times of the paints of a widget.
class Pinturas : public QObject
{
public:
    // Started just before the timed click, so each entry in vezes is nanoseconds since that click
    // began.
    QElapsedTimer relogio;
    std::vector<qint64> vezes;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returning false lets the paint go on to the progress bar; the filter only notes the
        // time.
        if (e->type() == QEvent::Paint) vezes.push_back(relogio.nsecsElapsed());
        return false;
    }
};
} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform only when neither a display nor an explicit platform is
    // set, so passing DISPLAY lets the window be watched.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int notas = 500;

    kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
    // The company code '_001' matches Banco1/Empresa written below, and carrier '999' matches
    // Plataforma/TransPadrao and every invoice's TRANSPORT column.
    QStringList sql = {
        QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CEP) VALUES ('_001', 'Vale', '88350300')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('999', 'A DEFINIR', NULL)"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('004', 'Transcontinental', "
                       "'01268433000195')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('001', 'Rodoviario', "
                       "'03512847000143')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('003', 'Rapido Sul', "
                       "'04773185000128')"),
        QStringLiteral("INSERT INTO CAIXA_001 (CODIGO, CUBAGEM) VALUES ('CX-M', 0.06)"),
        QStringLiteral("INSERT INTO CAIXA_001 (CODIGO, CUBAGEM) VALUES ('CX-P', 0.024)"),
    };
    // Fifty clients with distinct 8-digit CEPs: c = 1 gives 11700001 and c = 49 gives 93300049.
    for (int c = 0; c < 50; ++c) {
        const QString cep = QStringLiteral("%1").arg(10000000 + c * 1700001, 8, 10, QLatin1Char('0'));
        sql << QStringLiteral("INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ, CEP_ENT) VALUES ('C%1', 'Cliente %1', "
                              "'12.345.678/0001-%2', '%3')")
                   .arg(c)
                   .arg(c % 100, 2, 10, QLatin1Char('0'))
                   .arg(cep);
    }
    // Each invoice number is zero-padded to six digits (n = 0 gives '000001', VALOR 100, PESOB
    // 1.5) and is shared by n % 50 clients' rows; each invoice gets two boxes, one CX-M and one
    // CX-P, for the cubage lookup.
    for (int n = 0; n < notas; ++n) {
        const QString f = QStringLiteral("%1").arg(n + 1, 6, 10, QLatin1Char('0'));
        sql << QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, VALOR, PESOB, "
                              "PECAS, VOLUMES) VALUES ('%1', '1', 'C%2', '999', '1', 'N', %3, %4, 3, 2)")
                   .arg(f)
                   .arg(n % 50)
                   .arg(100 + n * 3.25)
                   .arg(1.5 + n % 40);
        sql << QStringLiteral("INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CAIXA, TCAIXA) VALUES (%1, '%2', 1, "
                              "'CX-M')")
                   .arg(n)
                   .arg(f);
        sql << QStringLiteral("INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CAIXA, TCAIXA) VALUES (%1, '%2', 2, "
                              "'CX-P')")
                   .arg(n)
                   .arg(f);
    }
    // The seed statements, 8 + 50 + 3 × 500 of them, go to the database in one call.
    banco.Executa(sql);

    TKVSimuladorDataFrete sim;
    // Without the simulator there is nothing to quote against, so the bench exits with status 1.
    if (!sim.Inicia()) return 1;
    QTemporaryDir dir;
    // The window reads its settings from this file in the directory it is given at construction,
    // so every Grava call must come before the window is built.
    const QString ini = dir.filePath(QStringLiteral("KV_Vexlo.ini"));
    const auto g = [&](const char *s, const char *k, const QString &v) {
        kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v);
    };
    g("Plataforma", "Tipo", QStringLiteral("DATAFRETE"));
    g("Plataforma", "TransPadrao", QStringLiteral("999"));
    g("Plataforma", "Caminho", sim.UrlWSDL().toString());
    g("Plataforma", "Login", QStringLiteral("l"));
    g("Banco1", "Banco", QStringLiteral("FIREBIRD"));
    g("Banco1", "Base", banco.DatabaseName());
    g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
    g("Banco1", "Empresa", QStringLiteral("_001"));

    Silencioso caixas;
    TFmKV_Vexlo w(dir.path(), &caixas);
    w.show();
    // A window that is not exposed is only reported; the run goes on.
    if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "janela não exposta\n");
    // A first run warms the connection and the statements' caches, as an operator's second click.
    QTest::mouseClick(w.btnConsultar, Qt::LeftButton);

    Pinturas pinturas;
    w.ProgressBar1->installEventFilter(&pinturas);
    pinturas.relogio.start();
    // The run is timed as the span of this call, so total covers the whole quotation only as far
    // as it finishes before mouseClick returns.
    QTest::mouseClick(w.btnConsultar, Qt::LeftButton);
    const qint64 total = pinturas.relogio.nsecsElapsed();
    w.ProgressBar1->removeEventFilter(&pinturas);
    // Gaps are measured from the clock's start to the first paint and from the last paint to the
    // end. For example, paints at 30 and 90 ms with total 250 ms give gaps of 30, 60 and 160 ms,
    // so 160. With no paints the gap is the whole run.
    qint64 maiorIntervalo = 0, anterior = 0;
    for (qint64 t : pinturas.vezes) {
        maiorIntervalo = std::max(maiorIntervalo, t - anterior);
        anterior = t;
    }
    maiorIntervalo = std::max(maiorIntervalo, total - anterior);

    // With the filter off, RecordCount counts every quote row, not only those the current filter
    // shows.
    w.tbTransp->SetFiltered(false);
    const int cotacoes = w.tbTransp->RecordCount();
    const int notasLidas = w.tbNotas->RecordCount();

    // The service's own time: the same envelope posted bare, as many times.
    const TKVSimuladorDataFrete::Requisicao ultima = sim.Requisicoes.last();
    TKVHttp http;
    // The bare posts reuse the last recorded request's body and its two headers, so the simulator
    // does the same work as in the run.
    const TKVHttp::Cabecalhos cab{{"Content-Type", ultima.Cabecalho("Content-Type")},
                                  {"SOAPAction", ultima.Cabecalho("SOAPAction")}};
    // One untimed post opens the connection first, so the loop measures only the calls.
    http.Post(sim.UrlPorta(), ultima.Corpo, cab);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < notas; ++i)
        http.Post(sim.UrlPorta(), ultima.Corpo, cab);
    const double servico = t.nsecsElapsed() / 1e6 / notas;
    const double porNota = total / 1e6 / notas;

    // The database part of one invoice alone: two table names and the cubage query.
    t.restart();
    {
        TKVQuery q;
        q.SetDatabase(w.KVDatabase1);
        // The average of 100 runs for invoice '000001'. NomeTabela is called inside the loop so
        // that its cost is counted too, and Close comes before the SQL is changed.
        for (int i = 0; i < 100; ++i) {
            q.Close();
            q.SQL.Clear();
            q.SQL.Add(QStringLiteral("SELECT DISTINCT PEDIDI3.NOTAFISCAL, PEDIDI3.CAIXA, CAIXA.CUBAGEM "));
            q.SQL.Add(QStringLiteral("FROM ") + w.NomeTabela(QStringLiteral("PEDIDO3")) + QStringLiteral(" PEDIDI3 "));
            q.SQL.Add(QStringLiteral("LEFT JOIN ") + w.NomeTabela(QStringLiteral("CAIXA")) +
                      QStringLiteral(" CAIXA ON (PEDIDI3.TCAIXA = CAIXA.CODIGO) "));
            q.SQL.Add(QStringLiteral("WHERE PEDIDI3.NOTAFISCAL = '000001'"));
            q.SQL.Add(QStringLiteral("GROUP BY PEDIDI3.NOTAFISCAL, PEDIDI3.CAIXA, CAIXA.CUBAGEM "));
            q.Open();
        }
    }
    const double bancoPorNota = t.nsecsElapsed() / 1e6 / 100;

    QTextStream out(stdout);
    out << "database_ms: " << QString::number(bancoPorNota, 'f', 3) << "\n";
    out << "invoices: " << notasLidas << "\n";
    out << "quotes: " << cotacoes << "\n";
    out << "boxes: " << caixas.caixas << "\n";
    out << "per_invoice_ms: " << QString::number(porNota, 'f', 3) << "\n";
    out << "service_ms: " << QString::number(servico, 'f', 3) << "\n";
    out << "overhead_ms: " << QString::number(porNota - servico, 'f', 3) << "\n";
    out << "max_gap_ms: " << QString::number(maiorIntervalo / 1e6, 'f', 1) << "\n";
    out << "progress_paints: " << pinturas.vezes.size() << "\n";
    // The exit status is 0 only when every seeded invoice reached the grid.
    return notasLidas == notas ? 0 : 1;
}
