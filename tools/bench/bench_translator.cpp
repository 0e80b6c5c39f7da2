// Cost of the SQL dialect translation on the monitor's own statements (tests/testtools/
// kvcomandossistema.h): translations per second per driver (medians of blocks), the query's
// cache-hit path against a miss, and the translation time against the time of running the same
// translated statement on embedded Firebird (bare QSqlQuery, rows read to the end, one
// transaction rolled back at the end). Prints "name: value" lines.
//   build/bench_translator [seconds per driver]

#include "kvcomandossistema.h"
#include "kvdatabase.h"
#include "kvquery.h"
#include "kvtestdb.h"
#include "kvtraducao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace
{

double gSegundos = 1.0;
qsizetype gSoma = 0; // keeps the results from being optimised away

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Imprime(const char *nome, double valor, int casas = 0)
{
    std::printf("%s: %.*f\n", nome, casas, valor);
}

// Oracle's catalogue for the expansion of alias.* (no statement of the corpus needs it; a
// statement that did would pay a query to the server here).
QStringList Catalogo(const QString &)
{
    return {QStringLiteral("FATURA"), QStringLiteral("SERIE")};
}

// Translations per second: the corpus translated over and over in blocks of about 1/9 of the
// time given; the median block rate.
double PorSegundo(const TKVTradutor &t, const QStringList &corpus)
{
    std::vector<double> taxas;
    QElapsedTimer total;
    total.start();
    while (taxas.size() < 9 || total.nsecsElapsed() < gSegundos * 1e9) {
        QElapsedTimer bloco;
        bloco.start();
        qint64 n = 0;
        while (bloco.nsecsElapsed() < gSegundos * 1e9 / 9) {
            for (const QString &c : corpus) {
                QString s = c;
                t.Traduz(s);
                gSoma += s.size();
                ++n;
            }
        }
        taxas.push_back(n / (bloco.nsecsElapsed() / 1e9));
        if (taxas.size() >= 25) break;
    }
    return Mediana(taxas);
}

// TKVQuery::TraduzSQL as a caller uses it: the statement text written, then translated.
// `trocar` alternates two statements so that every call misses the cache.
double PorSegundoQuery(TKVDatabase &db, const QStringList &corpus, bool trocar)
{
    std::vector<TKVQuery *> qs;
    for (int i = 0; i < corpus.size(); ++i) {
        qs.push_back(new TKVQuery);
        qs.back()->SetDatabase(&db);
    }
    std::vector<double> taxas;
    for (int b = 0; b < 9; ++b) {
        QElapsedTimer bloco;
        bloco.start();
        qint64 n = 0;
        for (int passada = 0; bloco.nsecsElapsed() < gSegundos * 1e9 / 9; ++passada) {
            for (int i = 0; i < corpus.size(); ++i) {
                qs[i]->SQL.SetText(corpus[trocar && passada % 2 ? (i + 1) % corpus.size() : i]);
                qs[i]->TraduzSQL();
                gSoma += qs[i]->SQL.Count();
                ++n;
            }
        }
        taxas.push_back(n / (bloco.nsecsElapsed() / 1e9));
    }
    for (TKVQuery *q : qs)
        delete q;
    return Mediana(taxas);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) gSegundos = std::max(0.1, QString::fromLocal8Bit(argv[1]).toDouble());

    const auto comandos = kvtest::ComandosDoSistema();
    QStringList corpus;
    qsizetype caracteres = 0;
    for (const auto &c : comandos) {
        corpus << kvtest::TextoDoComando(c.linhas);
        caracteres += corpus.last().size();
    }
    Imprime("corpus_statements", corpus.size());
    Imprime("corpus_mean_chars", double(caracteres) / corpus.size());

    for (const QString &driver :
         {QStringLiteral("FB"), QStringLiteral("Ora"), QStringLiteral("PG"), QStringLiteral("MSSQL")}) {
        const TKVTradutor t(driver, Catalogo);
        const double porSeg = PorSegundo(t, corpus);
        Imprime(qPrintable(QStringLiteral("per_s_") + driver), porSeg);
        Imprime(qPrintable(QStringLiteral("us_per_translation_") + driver), 1e6 / porSeg, 2);
    }

    // Cache path of the query (driver PG; no connection is needed to translate).
    {
        TKVDatabase pg;
        pg.SetDriverName(QStringLiteral("PG"));
        const double acerto = PorSegundoQuery(pg, corpus, false);
        const double falta = PorSegundoQuery(pg, corpus, true);
        Imprime("cache_hit_per_s_PG", acerto);
        Imprime("cache_miss_per_s_PG", falta);
        Imprime("cache_hit_vs_miss", acerto / falta, 2);
    }

    // Translation against execution on embedded Firebird, statement by statement.
    {
        kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
        kvtest::BancoTeste troca(QStringLiteral("FB"), kvtest::Esquema::Troca);
        banco.Executa(kvtest::DadosDosComandos());
        const auto db = banco.Conecta();
        const auto dbTroca = troca.Conecta();
        const TKVTradutor fb(QStringLiteral("FB"));
        const int passadas = 30;
        std::vector<std::vector<double>> exec(corpus.size()), trad(corpus.size());
        QStringList traduzidos;
        for (const QString &c : corpus)
            traduzidos << fb.Traduzido(c);
        QSqlDatabase &qdb = db->Banco();
        QSqlDatabase &qdbTroca = dbTroca->Banco();
        qdb.transaction();
        qdbTroca.transaction();
        for (int p = 0; p < passadas; ++p) {
            for (int i = 0; i < corpus.size(); ++i) {
                QElapsedTimer t;
                t.start();
                for (int k = 0; k < 20; ++k) {
                    QString s = corpus[i];
                    fb.Traduz(s);
                    gSoma += s.size();
                }
                trad[i].push_back(t.nsecsElapsed() / 20.0);

                t.restart();
                QSqlQuery q(kvtest::NaTroca(comandos[i]) ? qdbTroca : qdb);
                q.setForwardOnly(true);
                bool ok;
                if (comandos[i].dataRemessa) {
                    ok = q.prepare(traduzidos[i]);
                    q.bindValue(QStringLiteral(":DATA_REMESSA"), QDate(2024, 3, 1));
                    ok = ok && q.exec();
                } else {
                    ok = q.exec(traduzidos[i]);
                }
                if (!ok) qFatal("%s: %s", qPrintable(comandos[i].nome), qPrintable(q.lastError().text()));
                while (q.next())
                    gSoma += q.value(0).toString().size();
                exec[i].push_back(double(t.nsecsElapsed()));
            }
        }
        qdb.rollback();
        qdbTroca.rollback();
        double somaTrad = 0, somaExec = 0, pior = 0;
        QString piorNome;
        for (int i = 0; i < corpus.size(); ++i) {
            const double mt = Mediana(trad[i]), me = Mediana(exec[i]);
            somaTrad += mt;
            somaExec += me;
            if (mt / me > pior) {
                pior = mt / me;
                piorNome = comandos[i].nome;
            }
        }
        Imprime("fb_exec_us_mean", somaExec / corpus.size() / 1000, 1);
        Imprime("fb_translate_us_mean", somaTrad / corpus.size() / 1000, 2);
        Imprime("translate_vs_exec_fb", somaTrad / somaExec, 4);
        Imprime("translate_vs_exec_fb_worst", pior, 4);
        std::printf("translate_vs_exec_fb_worst_statement: %s\n", qPrintable(piorNome));
    }
    if (gSoma == 42) std::printf("\n");
    return 0;
}
