// Cost of TKVQuery over bare QSqlQuery: 10,000 small INSERT + SELECT pairs on embedded
// Firebird and on PostgreSQL (KV_PG* variables, see tools/with-postgres.sh), first inside one
// explicit transaction, then with a commit after every write. Both paths do the same work on
// the same connection: the INSERT, then the SELECT read until it has no more rows. Ratios are
// TKVQuery time over bare time (medians of alternating blocks); "bare_vs_bare" shows how much
// two identical runs differ on this machine. Prints "name: value" lines.
//   tools/with-servers.sh build/bench_data_core [pairs] [FB|PG]

#include "kvdatabase.h"
#include "kvquery.h"
#include "kvtestdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sys/resource.h>
#include <vector>

namespace
{

int gPares = 10000;

QString Insert(int id)
{
    return QStringLiteral(
               "INSERT INTO BENCH (ID, NOME, VALOR, DIA) VALUES (%1, 'Cliente %1', %2, '2026-12-13')")
        .arg(id)
        .arg(id * 1.5, 0, 'f', 2);
}

QString Select(int id)
{
    return QStringLiteral("SELECT ID, NOME, VALOR, DIA FROM BENCH WHERE ID = %1").arg(id);
}

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double gSoma = 0; // keeps the reads from being optimised away

// Bare QSqlQuery on a plain QSqlDatabase; returns seconds.
double RodaBare(QSqlDatabase &db, int base, bool commitCada)
{
    QElapsedTimer t;
    t.start();
    db.transaction();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    for (int i = 0; i < gPares; ++i) {
        const int id = base + i;
        if (!q.exec(Insert(id))) qFatal("bare insert: %s", qPrintable(q.lastError().text()));
        if (commitCada) {
            db.commit();
            db.transaction();
        }
        if (!q.exec(Select(id))) qFatal("bare select: %s", qPrintable(q.lastError().text()));
        // Read as a caller reads a result: until next() says there is no more.
        int linhas = 0;
        while (q.next()) {
            gSoma += q.value(0).toInt() + q.value(2).toDouble() + q.value(1).toString().size() +
                     q.value(3).toDate().day();
            ++linhas;
        }
        if (linhas != 1) qFatal("bare select: %d rows", linhas);
    }
    db.commit();
    return t.nsecsElapsed() / 1e9;
}

// The same through TKVQuery on a TKVDatabase; returns seconds.
double RodaKV(TKVDatabase &db, int base, bool commitCada)
{

    QElapsedTimer t;
    t.start();
    TKVQuery q;
    q.SetDatabase(&db);
    for (int i = 0; i < gPares; ++i) {
        const int id = base + i;
        q.SQL.Clear();
        q.SQL.Add(Insert(id));
        q.ExecSQL();
        if (commitCada) db.Transaction()->CommitRetaining();
        q.SQL.Clear();
        q.SQL.Add(Select(id));
        q.Open();
        gSoma += q.FieldByName(QStringLiteral("ID"))->AsInteger() +
                 q.FieldByName(QStringLiteral("VALOR"))->AsFloat() +
                 q.FieldByName(QStringLiteral("NOME"))->AsString().size() +
                 q.FieldByName(QStringLiteral("DIA"))->AsDateTime().date().day();
        q.Close();
    }
    db.Transaction()->Commit();
    return t.nsecsElapsed() / 1e9;
}

// Runs the pairs in blocks that alternate between two paths, so that drift of the machine
// (the server, the other core) hits both alike. Returns the summed times and the ratio of the
// median block times (b over a).
struct Comparacao {
    double a = 0, b = 0, razao = 0, razaoCpu = 0;
};

// CPU time of the calling thread: unlike the wall clock it leaves out waiting for the
// server and time taken by other processes.
double CpuThread()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

template <typename A, typename B> Comparacao Compara(A rodaA, B rodaB, int &base)
{
    const int total = gPares;
    const int blocos = 50;
    gPares = std::max(1, total / blocos);
    std::vector<double> ta, tb, ca, cb;
    const auto mede = [](auto &roda, int b, std::vector<double> &t, std::vector<double> &c) {
        const double c0 = CpuThread();
        t.push_back(roda(b));
        c.push_back(CpuThread() - c0);
    };
    for (int i = 0; i < blocos; ++i) {
        if (i % 2 == 0) {
            mede(rodaA, base, ta, ca);
            mede(rodaB, base + gPares, tb, cb);
        } else {
            mede(rodaB, base, tb, cb);
            mede(rodaA, base + gPares, ta, ca);
        }
        base += 2 * gPares;
    }
    gPares = total;
    return {std::accumulate(ta.begin(), ta.end(), 0.0), std::accumulate(tb.begin(), tb.end(), 0.0),
            Mediana(tb) / Mediana(ta), Mediana(cb) / Mediana(ca)};
}

void Servidor(const QString &driver)
{
    const char *p = driver == QLatin1String("FB") ? "fb" : "pg";
    kvtest::BancoTeste banco(driver, kvtest::Esquema::Nenhum);
    banco.Executa(QStringLiteral("CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), "
                                 "VALOR NUMERIC(15,2), DIA DATE)"));
    auto kv = banco.Conecta();
    // Bare queries run on the very same connection (and so the same server process), so that
    // where the operating system places that process weighs on both paths alike.
    QSqlDatabase bare = kv->Banco();
    const int total = gPares;
    gPares = 500; // warm-up of both paths
    RodaBare(bare, 10000000, false);
    RodaKV(*kv, 20000000, false);
    gPares = total;
    int base = 0;
    const double cmds = 2.0 * total;

    // The noise floor of this machine: bare against bare.
    const auto aa = Compara([&](int b) { return RodaBare(bare, b, false); },
                            [&](int b) { return RodaBare(bare, b, false); }, base);
    std::printf("%s_bare_vs_bare_ratio: %.3f\n", p, aa.razao);
    std::printf("%s_bare_vs_bare_cpu_ratio: %.3f\n", p, aa.razaoCpu);

    for (const bool commitCada : {false, true}) {
        const auto c = Compara([&](int b) { return RodaBare(bare, b, commitCada); },
                               [&](int b) { return RodaKV(*kv, b, commitCada); }, base);
        const char *modo = commitCada ? "_commit_each" : "";
        std::printf("%s_bare%s_stmts_per_s: %.0f\n", p, modo, cmds / c.a);
        std::printf("%s_kvquery%s_stmts_per_s: %.0f\n", p, modo, cmds / c.b);
        std::printf("%s%s_ratio: %.3f\n", p, modo, c.razao);
        std::printf("%s%s_cpu_ratio: %.3f\n", p, modo, c.razaoCpu);
        if (commitCada) {
            std::printf("%s_bare_commits_per_s: %.0f\n", p, total / c.a);
            std::printf("%s_commits_per_s: %.0f\n", p, total / c.b);
        }
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) gPares = std::max(100, atoi(argv[1]));
    const QString so = argc > 2 ? QString::fromLatin1(argv[2]).toUpper() : QString();
    std::printf("pairs: %d\n", gPares);
    if (so != QLatin1String("PG")) Servidor(QStringLiteral("FB"));
    if (so != QLatin1String("FB")) {
        if (kvtest::PostgresConfigurado())
            Servidor(QStringLiteral("PG"));
        else
            std::printf("pg: skipped (no KV_PGPORT; run through tools/with-servers.sh)\n");
    }
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("peak_mb: %.1f\n", uso.ru_maxrss / 1024.0);
    std::printf("checksum: %.0f\n", gSoma);
    return 0;
}
