// bench_soak [ciclos] [queda] [servidor]: a long unattended run in one process. Each cycle runs the
// Plenvo cycle (a new invoice every 10 cycles, the platform simulator answering) and a Jadlog tick
// (an invoice handed over again every 5 cycles, posted to the carrier simulator over HTTP). Every
// `queda` cycles (default 300) the server ends the monitor's sessions (MON$ATTACHMENTS on
// Firebird, pg_terminate_backend on PostgreSQL) and the next cycle heals them. servidor: FB
// (embedded, default), FBSRV (the Firebird server of tools/with-servers.sh) or PG.
// Prints the growth of the process between the end of the warm-up (a tenth of the cycles) and the
// end: rss_growth_mb, fd_growth, threads, Qt SQL connections; and the cycles that failed.
// Every cycle a scraper reads /metrics of the runner's counters over HTTP, as Prometheus would:
// scrape_overhead_pct is the whole round trip (the scraper's side included) against the cycles' time,
// scrape_server_overhead_pct the monitor's own share (the exposition made and answered), metrics_bytes
// the exposition's size.

#include "kvdadosjadlog.h"
#include "kvdadosplenvo.h"
#include "kvjadlog.h"
#include "kvmetricas.h"
#include "kvplenvo.h"
#include "kvsimjadlog.h"
#include "kvsimplenvo.h"
#include "kvtestdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace
{
class Mudo : public TKVRelato
{
public:
    int erros = 0;
    QString ultimoErro;
    void RegistraLog(const QString &) override {}
    void MostraErro(const QString &t) override
    {
        ++erros;
        ultimoErro = t;
    }
    void MostraInformacao(const QString &) override {}
    bool Pergunta(const QString &) override { return false; }
};

double RssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.size() > 1 ? campos[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

int Descritores()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

int Threads()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("Threads:")) return l.mid(8).trimmed().toInt();
    return 0;
}

void Linha(const char *nome, double valor)
{
    std::printf("%s: %.3f\n", nome, valor);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int ciclos = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    const int queda = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300;
    const QString servidor = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("FB");
    QTemporaryDir dir;

    kvtest::BancoTeste erpP(servidor, kvtest::Esquema::Erp), troca(servidor, kvtest::Esquema::Troca),
        erpJ(servidor, kvtest::Esquema::Erp);
    erpP.Executa(kvtest::DadosPlenvo());
    erpJ.Executa(kvtest::DadosJadlog());
    erpJ.Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = 'X' WHERE FATURA = '000202'"));

    Mudo relato;
    TKVNucleo nP(dir.path()), nJ(dir.path());
    nP.sPlataforma = QStringLiteral("VEXLOMANUAL");
    nP.bVexloManual = true;
    nP.sEmpresa = nJ.sEmpresa = QStringLiteral("_001");
    nJ.sPlataforma = QStringLiteral("JADLOG");
    erpP.Liga(nP.KVDatabase1);
    troca.Liga(nP.KVDatabase2);
    erpJ.Liga(nJ.KVDatabase1);
    TKVPlenvo plenvo(nP, relato);
    auto simDb = troca.Conecta();
    TKVSimPlenvo simP(simDb.get());
    simP.transportadoras = {{QStringLiteral("03512847000143"), 4, 0.044}};

    TKVSimuladorJadlog simJ;
    simJ.Token = QStringLiteral("tk-soak");
    if (!simJ.Inicia()) {
        std::fprintf(stderr, "bench_soak: simulador Jadlog não iniciou\n");
        return 1;
    }
    TKVJadlog jadlog(nJ, relato);
    jadlog.sEndereco = simJ.Url().toString();
    jadlog.sToken = simJ.Token;
    jadlog.Transportadora = QStringLiteral("040");
    jadlog.EsperaMs = 0;

    // The runner's metrics, fed as kvmonitor feeds them, behind a listener of their own.
    TKVMetricas metricas(QStringLiteral("plenvo"), QStringLiteral("_001"), QStringLiteral("soak"));
    nP.AoGravarLog = nJ.AoGravarLog = [&](const QString &d, const QString &c, const QString &e, int st) {
        metricas.RegistraEvento(d, c, e, st, QDateTime::currentDateTimeUtc());
    };
    QHttpServer servidorMetricas;
    // The monitor's own share of a scrape (the text made and handed to the server), apart from the
    // round trip, which in service is paid by the scraper's process.
    qint64 nsServidor = 0;
    servidorMetricas.route(QStringLiteral("/metrics"), [&] {
        QElapsedTimer ts;
        ts.start();
        metricas.SetReconexoes(nP.Reconexoes() + nJ.Reconexoes());
        QHttpServerResponse r(TKVMetricas::TipoConteudo, metricas.Texto());
        nsServidor += ts.nsecsElapsed();
        return r;
    });
    const quint16 porta = quint16(servidorMetricas.listen(QHostAddress::LocalHost));
    QNetworkAccessManager rede;
    const QUrl urlMetricas(QStringLiteral("http://127.0.0.1:%1/metrics").arg(porta));
    qint64 bytesMetricas0 = 0, bytesMetricas = 0, nsRaspagem = 0, nsCiclos = 0;
    const auto raspa = [&] {
        QNetworkReply *r = rede.get(QNetworkRequest(urlMetricas));
        QEventLoop laco;
        QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
        laco.exec();
        bytesMetricas = r->readAll().size();
        r->deleteLater();
    };

    const int aquecimento = std::max(1, ciclos / 10);
    double rss0 = 0;
    int fd0 = 0, threads0 = 0, conexoes0 = 0;
    int ciclosComErro = 0;
    qsizetype pedidos = 0;
    QElapsedTimer t, tMedido;
    t.start();
    for (int i = 1; i <= ciclos; ++i) {
        if (i % 10 == 0)
            erpP.Executa(QStringLiteral(
                             "INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, NATUREZA, TRANSPORT, "
                             "CIF, IMPRESSO, VALOR, PESOL, PESOB, PECAS, VOLUMES, ESPECIE) VALUES "
                             "('%1', '1', CURRENT_DATE, 'C1', '6.101', '999', '1', 'N', 100, 1, 1, 1, "
                             "1, 'CAIXAS')")
                             .arg(400000 + i, 6, 10, QLatin1Char('0')));
        if (i % 5 == 0)
            erpJ.Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = NULL WHERE FATURA = '000201'"));
        if (queda > 0 && i % queda == 0) {
            erpP.EncerraSessao(nP.KVDatabase1);
            troca.EncerraSessao(nP.KVDatabase2);
            erpJ.EncerraSessao(nJ.KVDatabase1);
        }
        const int antes = relato.erros;
        simP.Passo();
        QElapsedTimer tc;
        tc.start();
        const bool ok = plenvo.CicloPlenvo();
        jadlog.Ciclo();
        const qint64 nsCiclo = tc.nsecsElapsed();
        metricas.RegistraCiclo(ok, double(nsCiclo) / 1e9, QDateTime::currentDateTimeUtc());
        QCoreApplication::processEvents();
        // What the simulator records is its own memory, not the monitor's.
        pedidos += simJ.Requisicoes.size();
        simJ.Requisicoes.clear();
        simJ.Enviados.clear();
        if (!ok || relato.erros != antes) ++ciclosComErro;
        if (i % std::max(1, ciclos / 10) == 0) std::printf("rss_mb_at_%d: %.3f\n", i, RssMb());
        QElapsedTimer tr;
        tr.start();
        raspa();
        if (i == aquecimento) nsServidor = 0;
        if (i > aquecimento) {
            nsRaspagem += tr.nsecsElapsed();
            nsCiclos += nsCiclo;
        }
        if (i == aquecimento) {
            rss0 = RssMb();
            fd0 = Descritores();
            threads0 = Threads();
            conexoes0 = int(QSqlDatabase::connectionNames().size());
            bytesMetricas0 = bytesMetricas;
            tMedido.start();
        }
    }
    const double msPorCiclo = double(tMedido.nsecsElapsed()) / 1e6 / std::max(1, ciclos - aquecimento);
    Linha("cycles", ciclos);
    Linha("drops", queda > 0 ? ciclos / queda : 0);
    Linha("reconnections", nP.Reconexoes() + nJ.Reconexoes());
    Linha("cycles_with_error", ciclosComErro);
    Linha("orders_posted", double(pedidos));
    Linha("exchange_rows", troca.Valor(QStringLiteral("SELECT COUNT(*) FROM INTEGRACAO_PLENVO")).toDouble());
    Linha("ms_per_cycle", msPorCiclo);
    Linha("rss_start_mb", rss0);
    Linha("rss_end_mb", RssMb());
    Linha("rss_growth_mb", RssMb() - rss0);
    Linha("fd_start", fd0);
    Linha("fd_growth", Descritores() - fd0);
    Linha("threads_growth", Threads() - threads0);
    Linha("sql_connections_growth", int(QSqlDatabase::connectionNames().size()) - conexoes0);
    Linha("scrape_ms", double(nsRaspagem) / 1e6 / std::max(1, ciclos - aquecimento));
    Linha("scrape_overhead_pct", nsCiclos ? 100.0 * double(nsRaspagem) / double(nsCiclos) : 0);
    Linha("scrape_server_ms", double(nsServidor) / 1e6 / std::max(1, ciclos - aquecimento));
    Linha("scrape_server_overhead_pct", nsCiclos ? 100.0 * double(nsServidor) / double(nsCiclos) : 0);
    Linha("metrics_bytes_start", double(bytesMetricas0));
    Linha("metrics_bytes_end", double(bytesMetricas));
    Linha("metrics_lines", double(metricas.Texto().count('\n')));
    if (!relato.ultimoErro.isEmpty()) std::printf("last_error: %s\n", qPrintable(relato.ultimoErro));
    return 0;
}
