// The search window over a 200,000-row customer table on embedded Firebird (CODIGO, NOME,
// CIDADE, NASCIMENTO). Figures are medians of repeated runs, in milliseconds:
//   chunk_rows          rows the window's first fill reads (the rest comes as the grid scrolls or
//                       the window idles; see TfrmCpoBusca::BlocoInicial)
//   baseline_fetch_ms   the same statement fetched by a bare QSqlQuery (no dataset, no window)
//   first_row_ms        the window's first statement (ordered by the key) up to its first row, by
//                       a bare QSqlQuery: the server's share of open_ms, which no client can cut
//   open_ms             the window made, shown and filled (MontaPesquisa, grid columns, painted)
//   open_ratio          open_ms / baseline_fetch_ms
//   search_ms_iniciando one typed search in mode "Iniciando" (timer tick, statement, grid painted)
//   search_ms_contendo  one typed search in mode "Contendo"
//   open_multi_ms       the window in multiple selection (the local copy filled)
//   filter_ms           FiltraSelecao on the local copy for a typed text
// Prints "name: value" lines.
//   build/bench_search [rows]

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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 200000;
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

    // The first fill's statement, ordered by the key, up to its first row.
    const double primeiraLinha = Mede(3, [&] {
        QSqlQuery q(db->Banco());
        q.setForwardOnly(true);
        q.exec(sql.first() + QStringLiteral(" WHERE 1 = 1 ORDER BY NOME"));
        q.next();
    });

    TPesquisa botao;
    botao.SetBaseDados(db.get());
    botao.SetBuscaSQL(sql);
    botao.SetBuscaCampo(QStringLiteral("NOME"));
    TfrmCpoBusca *j = nullptr;
    std::vector<double> aberturas;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer r;
        r.start();
        j = botao.CriaJanela();
        j->show();
        Pinta(j);
        aberturas.push_back(double(r.nsecsElapsed()) / 1e6);
        if (i == 2 && j->Resultado()->RecordCount() != linhas)
            std::fprintf(stderr, "open: %d linhas\n", j->Resultado()->RecordCount());
        if (i < 2) {
            j->close();
            QApplication::processEvents();
        }
    }
    const double open = Mediana(aberturas);

    // The statement of one typed search alone, through TKVQuery (what the server and the data layer
    // cost, without the window).
    const double soConsulta = Mede(5, [&] {
        TKVQuery q;
        q.SetDatabase(db.get());
        q.SQL.Add(sql.first());
        q.SQL.Add(QStringLiteral("WHERE 1 = 1"));
        q.SQL.Add(QStringLiteral("AND UPPER(NOME) LIKE '%MARIA 12%'"));
        q.SQL.Add(QStringLiteral(" ORDER BY NOME"));
        q.Open();
    });
    std::printf("query_only_contendo_ms: %.1f\n", soConsulta);

    const auto busca = [&](int modo, const QStringList &textos) {
        j->CbTipo->setCurrentIndex(modo);
        int k = 0;
        return Mede(int(textos.size()), [&] {
            j->EdtBusca->setText(textos[k++]);
            j->Timer1Timer();
            Pinta(j);
        });
    };
    const double iniciando = busca(0, {QStringLiteral("SOUZA JOAO 1"), QStringLiteral("COSTA PEDRO 2"),
                                       QStringLiteral("SILVA ANA 3"), QStringLiteral("OLIVEIRA MARIA 4"),
                                       QStringLiteral("ALMEIDA LUCIA 5")});
    const double contendo =
        busca(1, {QStringLiteral("MARIA 12"), QStringLiteral("JOAO 34"), QStringLiteral("ANA 56"),
                  QStringLiteral("PEDRO 78"), QStringLiteral("LUCIA 90")});
    j->close();
    QApplication::processEvents();

    botao.SetMultiSelecao(true);
    QElapsedTimer r;
    r.start();
    j = botao.CriaJanela();
    j->show();
    Pinta(j);
    const double openMulti = double(r.nsecsElapsed()) / 1e6;
    int k = 0;
    const QStringList filtros = {QStringLiteral("SOUZA"), QStringLiteral("COSTA PEDRO"),
                                 QStringLiteral("SILVA ANA 3"), QStringLiteral("PEREIRA"),
                                 QStringLiteral("RODRIGUES CARLOS 1")};
    const double filtro = Mede(int(filtros.size()), [&] {
        j->EdtBusca->setText(filtros[k++]);
        j->FiltraSelecao();
        Pinta(j);
    });
    j->close();

    std::printf("rows: %d\n", linhas);
    std::printf("chunk_rows: %d\n", TfrmCpoBusca::BlocoInicial);
    std::printf("baseline_fetch_ms: %.1f\n", baseline);
    std::printf("first_row_ms: %.1f\n", primeiraLinha);
    std::printf("open_ms: %.1f\n", open);
    std::printf("open_ratio: %.2f\n", open / baseline);
    std::printf("search_ms_iniciando: %.1f\n", iniciando);
    std::printf("search_ms_contendo: %.1f\n", contendo);
    std::printf("open_multi_ms: %.1f\n", openMulti);
    std::printf("filter_ms: %.1f\n", filtro);
    return 0;
}
