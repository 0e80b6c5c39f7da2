// The search window over a 200,000-row customer table on embedded Firebird (CODIGO, NOME,
// CIDADE, NASCIMENTO). Figures are medians of repeated runs, in milliseconds:
//   chunk_rows          rows the window's first fill reads (the rest comes as the grid scrolls or
//                       the window idles; see TfrmCpoBusca::BlocoInicial)
//   baseline_fetch_ms   the same statement fetched by a bare QSqlQuery (no dataset, no window)
//   first_row_ms        the window's first statement (ordered by the key) up to its first row, by
//                       a bare QSqlQuery: the server's share of open_ms, which no client can cut
//   open_ms             the window made, shown and filled (MontaPesquisa, grid columns, painted)
//   open_ratio          open_ms / baseline_fetch_ms
//   rest_ms             the rest of the first fill's result read at once (what the idle reading
//                       spreads over the time after the first paint)
//   idle_rest_ms        the window left alone after its first fill: until every row is read
//   idle_longest_turn_ms  meanwhile, the longest turn of the event loop (what a key waits at most)
//   query_only_contendo_ms  the statement of one "Contendo" search, read whole by a TKVQuery
//   search_ms_iniciando one typed search in mode "Iniciando" (timer tick, statement, grid painted)
//   search_ms_contendo  one typed search in mode "Contendo"
//   server_first_row_ms_iniciando / _contendo  the statements of those searches, each run by a
//                       bare QSqlQuery up to its first row: the server's scan and sort, which no
//                       client can cut (the floor under search_ms)
//   open_multi_ms       the window in multiple selection (the local copy filled)
//   filter_first_ms     the first FiltraSelecao, which reads the rest of the result first
//   filter_ms           FiltraSelecao on the local copy for a typed text (median of five)
//   contendo_indexed_vs_scan_first_row  search_ms_contendo_indexed over the unindexed
//                       server_first_row_ms_contendo
//   *_indexed           the same after indexes on NOME and UPPER(NOME), as an ERP keeps on a
//                       column it searches: the server gives the first rows without a full sort
//                       or scan
// Prints "name: value" lines.
//   build/bench_search [rows]
//   build/bench_search <rows> --janela   the search window alone, for a person to try

#include "kvbuscasql.h"
#include "kvdbgrid.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "untcpobusca.h"
#include "untcpopesquisa.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double Mede(int vezes, F f)
{
    std::vector<double> t;
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer r;
        r.start();
        f();
        t.push_back(double(r.nsecsElapsed()) / 1e6);
    }
    return Mediana(t);
}

void Pinta(QWidget *w)
{
    w->grab();
}

// A closed window frees itself (and its rows) on the next turn of the event loop: now.
void Descarta()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 200000;
    const bool janela = argc > 2 && QByteArray(argv[2]) == "--janela";
    TfrmCpoBusca::MostraMensagem = [](QWidget *, const QString &, const QString &m) {
        std::fprintf(stderr, "mensagem: %s\n", qPrintable(m));
    };

    kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Nenhum);
    banco.Executa(
        QStringLiteral("CREATE TABLE CLIENTE (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                       "CIDADE VARCHAR(40), NASCIMENTO DATE)"));
    // Rows made by the server in one block: surnames and cities repeat, numbers make names unique.
    banco.Executa(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO CLIENTE VALUES (:I, "
            "DECODE(MOD(:I, 8), 0, 'SILVA', 1, 'SOUZA', 2, 'OLIVEIRA', 3, 'PEREIRA', 4, 'COSTA', 5, "
            "'RODRIGUES', 6, 'ALMEIDA', 'NASCIMENTO') || ' ' || "
            "DECODE(MOD(:I / 8, 6), 0, 'ANA', 1, 'JOAO', 2, 'MARIA', 3, 'PEDRO', 4, 'LUCIA', 'CARLOS') "
            "|| ' ' || :I, "
            "DECODE(MOD(:I, 5), 0, 'BLUMENAU', 1, 'ITAJAI', 2, 'JOINVILLE', 3, 'GASPAR', 'BRUSQUE'), "
            "DATEADD(MOD(:I, 20000) DAY TO DATE '1950-01-01')); I = I + 1; END END")
            .arg(linhas));
    auto db = banco.Conecta();
    const QStringList sql = {QStringLiteral("SELECT CODIGO, NOME, CIDADE, NASCIMENTO FROM CLIENTE")};

    if (janela) {
        // The window alone, for a person to try (build/bench_search <rows> --janela).
        TPesquisa botao;
        botao.SetBaseDados(db.get());
        botao.SetBuscaSQL(sql);
        botao.SetBuscaCampo(QStringLiteral("NOME"));
        botao.AbrePesquisa();
        return 0;
    }

    const double baseline = Mede(3, [&] {
        QSqlQuery q(db->Banco());
        q.setForwardOnly(true);
        q.exec(sql.first() + QStringLiteral(" WHERE 1 = 1"));
        int n = 0;
        while (q.next()) {
            for (int c = 0; c < 4; ++c)
                (void)q.value(c);
            ++n;
        }
        if (n != linhas) std::fprintf(stderr, "baseline: %d linhas\n", n);
    });

    // The window's figures on the connection: the first statement up to its first row (bare
    // QSqlQuery), the window's first fill, the rest of that result, one typed search per mode.
    struct Janela {
        double primeiraLinha, open, resto, iniciando, contendo, ocioso, maiorVolta;
        double servidorIniciando, servidorContendo;
    };
    TPesquisa botao;
    botao.SetBuscaSQL(sql);
    botao.SetBuscaCampo(QStringLiteral("NOME"));
    TfrmCpoBusca *j = nullptr;
    const auto medeJanela = [&](TKVDatabase *banco) {
        Janela m{};
        m.primeiraLinha = Mede(3, [&] {
            QSqlQuery q(banco->Banco());
            q.setForwardOnly(true);
            q.exec(sql.first() + QStringLiteral(" WHERE 1 = 1 ORDER BY NOME"));
            q.next();
        });
        botao.SetBaseDados(banco);
        botao.SetMultiSelecao(false);
        std::vector<double> aberturas;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer r;
            r.start();
            j = botao.CriaJanela();
            j->show();
            Pinta(j);
            aberturas.push_back(double(r.nsecsElapsed()) / 1e6);
            if (i < 2) {
                j->close();
                Descarta();
            }
        }
        m.open = Mediana(aberturas);
        // What the idle reading does after the first paint, all at once.
        QElapsedTimer r;
        r.start();
        const int n = j->Resultado()->RecordCount();
        m.resto = double(r.nsecsElapsed()) / 1e6;
        if (n != linhas) std::fprintf(stderr, "open: %d linhas\n", n);
        const auto busca = [&](int modo, const QStringList &textos) {
            j->CbTipo->setCurrentIndex(modo);
            int k = 0;
            return Mede(int(textos.size()), [&] {
                j->EdtBusca->setText(textos[k++]);
                j->Timer1Timer();
                Pinta(j);
            });
        };
        const QStringList iniciando = {QStringLiteral("SOUZA JOAO 1"), QStringLiteral("COSTA PEDRO 2"),
                                       QStringLiteral("SILVA ANA 3"), QStringLiteral("OLIVEIRA MARIA 4"),
                                       QStringLiteral("ALMEIDA LUCIA 5")};
        const QStringList contendo = {QStringLiteral("MARIA 12"), QStringLiteral("JOAO 34"),
                                      QStringLiteral("ANA 56"), QStringLiteral("PEDRO 78"),
                                      QStringLiteral("LUCIA 90")};
        m.iniciando = busca(kvbusca::mbIniciando, iniciando);
        m.contendo = busca(kvbusca::mbContendo, contendo);
        // The same statements as the window builds them, by a bare query up to the first row.
        const auto servidor = [&](int modo, const QStringList &textos) {
            int k = 0;
            return Mede(int(textos.size()), [&] {
                const QString texto = textos[k++];
                const QString condicao = kvbusca::CondicaoBusca(banco->DriverName(), QStringLiteral("NOME"),
                                                                TFieldType::ftString, texto, modo);
                QSqlQuery q(banco->Banco());
                q.setForwardOnly(true);
                const QString ordem = kvbusca::OrdemBusca(banco->DriverName(), QStringLiteral("NOME"), true,
                                                          modo, !condicao.isEmpty());
                q.prepare(kvbusca::MontaBusca(sql, {}, condicao, ordem)
                              .join(QStringLiteral("\r\n")));
                q.bindValue(QLatin1Char(':') + kvbusca::ParamPadrao,
                            kvbusca::PadraoBusca(banco->DriverName(), texto, modo));
                q.exec();
                q.next();
            });
        };
        m.servidorIniciando = servidor(kvbusca::mbIniciando, iniciando);
        m.servidorContendo = servidor(kvbusca::mbContendo, contendo);
        j->close();
        Descarta();

        // The idle reading with the event loop running: how long until every row is there, and
        // the longest the loop went without a turn (what a key press could wait).
        j = botao.CriaJanela();
        j->show();
        Pinta(j);
        QElapsedTimer total, volta;
        total.start();
        volta.start();
        double maiorVolta = 0;
        QTimer sonda;
        sonda.setInterval(0);
        QObject::connect(&sonda, &QTimer::timeout, [&] {
            maiorVolta = std::max(maiorVolta, double(volta.nsecsElapsed()) / 1e6);
            volta.restart();
        });
        sonda.start();
        while (j->Resultado()->CarregamentoPendente() && total.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        m.ocioso = double(total.nsecsElapsed()) / 1e6;
        m.maiorVolta = maiorVolta;
        j->close();
        Descarta();
        return m;
    };
    const Janela simples = medeJanela(db.get());

    // The statement of one typed search alone, through TKVQuery (what the server and the data layer
    // cost, without the window).
    const double soConsulta = Mede(5, [&] {
        TKVQuery q;
        q.SetDatabase(db.get());
        q.SQL.Add(sql.first());
        q.SQL.Add(QStringLiteral("WHERE 1 = 1"));
        q.SQL.Add(QStringLiteral("AND UPPER(NOME) LIKE :PADRAO ESCAPE '!'"));
        q.SQL.Add(QStringLiteral(" ORDER BY NOME"));
        q.ParamByName(QStringLiteral("PADRAO")).SetAsString(QStringLiteral("%MARIA 12%"));
        q.Open();
    });

    botao.SetMultiSelecao(true);
    QElapsedTimer r;
    r.start();
    j = botao.CriaJanela();
    j->show();
    Pinta(j);
    const double openMulti = double(r.nsecsElapsed()) / 1e6;
    const QStringList filtros = {QStringLiteral("SOUZA"), QStringLiteral("COSTA PEDRO"),
                                 QStringLiteral("SILVA ANA 3"), QStringLiteral("PEREIRA"),
                                 QStringLiteral("RODRIGUES CARLOS 1")};
    // The first filter reads the rest of the result (unless the idle reading already did).
    std::vector<double> filtragens;
    for (const QString &f : filtros) {
        QElapsedTimer t;
        t.start();
        j->EdtBusca->setText(f);
        j->FiltraSelecao();
        Pinta(j);
        filtragens.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double primeiroFiltro = filtragens.front();
    const double filtro = Mediana(filtragens);
    j->close();
    Descarta();

    // The same table as an ERP keeps a searched column: an index on NOME (which gives the first
    // fill's order without a sort) and one on UPPER(NOME) (the "Iniciando" condition).
    banco.Executa(
        {QStringLiteral("CREATE INDEX IX_CLIENTE_NOME ON CLIENTE (NOME)"),
         QStringLiteral("CREATE INDEX IX_CLIENTE_NOME_UPPER ON CLIENTE COMPUTED BY (UPPER(NOME))")});
    auto dbIndices = banco.Conecta();
    const Janela indexada = medeJanela(dbIndices.get());

    std::printf("rows: %d\n", linhas);
    std::printf("chunk_rows: %d\n", TfrmCpoBusca::BlocoInicial);
    std::printf("baseline_fetch_ms: %.1f\n", baseline);
    std::printf("first_row_ms: %.1f\n", simples.primeiraLinha);
    std::printf("open_ms: %.1f\n", simples.open);
    std::printf("open_ratio: %.2f\n", simples.open / baseline);
    std::printf("rest_ms: %.1f\n", simples.resto);
    std::printf("idle_rest_ms: %.1f\n", simples.ocioso);
    std::printf("idle_longest_turn_ms: %.1f\n", simples.maiorVolta);
    std::printf("query_only_contendo_ms: %.1f\n", soConsulta);
    std::printf("search_ms_iniciando: %.1f\n", simples.iniciando);
    std::printf("search_ms_contendo: %.1f\n", simples.contendo);
    std::printf("server_first_row_ms_iniciando: %.1f\n", simples.servidorIniciando);
    std::printf("server_first_row_ms_contendo: %.1f\n", simples.servidorContendo);
    std::printf("open_multi_ms: %.1f\n", openMulti);
    std::printf("filter_first_ms: %.1f\n", primeiroFiltro);
    std::printf("filter_ms: %.1f\n", filtro);
    std::printf("first_row_ms_indexed: %.1f\n", indexada.primeiraLinha);
    std::printf("open_ms_indexed: %.1f\n", indexada.open);
    std::printf("rest_ms_indexed: %.1f\n", indexada.resto);
    std::printf("idle_rest_ms_indexed: %.1f\n", indexada.ocioso);
    std::printf("idle_longest_turn_ms_indexed: %.1f\n", indexada.maiorVolta);
    std::printf("search_ms_iniciando_indexed: %.1f\n", indexada.iniciando);
    std::printf("search_ms_contendo_indexed: %.1f\n", indexada.contendo);
    std::printf("server_first_row_ms_iniciando_indexed: %.1f\n", indexada.servidorIniciando);
    std::printf("server_first_row_ms_contendo_indexed: %.1f\n", indexada.servidorContendo);
    // An index on NOME must not make a "Contendo" search slower than the unindexed scan.
    std::printf("contendo_indexed_vs_scan_first_row: %.2f\n", indexada.contendo / simples.servidorContendo);
    return 0;
}
