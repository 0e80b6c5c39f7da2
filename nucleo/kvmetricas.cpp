/*
 * Keeps the monitor's counters in memory and writes them in the Prometheus text exposition format.
 * RegistraCiclo counts cycles and puts their durations into a histogram. RegistraEvento counts
 * invoice events and keeps the invoices whose last counted outcome was an error, with the time of
 * their first failure. Texto reads all of it into the body served with TipoConteudo and changes
 * nothing, so it may run between any calls.
 */
#include "kvmetricas.h"

#include <QLocale>

#include <cmath>

// Content-Type of the text exposition format 0.0.4 that Texto writes.
const QByteArray TKVMetricas::TipoConteudo = "text/plain; version=0.0.4; charset=utf-8";

// From a quick pass on a small ERP to a Jadlog pass posting many orders with waits between them.
const QList<double> TKVMetricas::Limites = {0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300};

// One bucket per bound in Limites, all starting at zero.
TKVMetricas::TKVMetricas(const QString &integracao, const QString &empresa, const QString &versao)
    : FIntegracao(integracao), FEmpresa(empresa), FVersao(versao), FBaldes(Limites.size(), 0)
{
}

// Label values escape backslash, double quote and newline, so a"b becomes a\"b.
QString TKVMetricas::EscapaRotulo(const QString &valor)
{
    QString r;
    r.reserve(valor.size());
    for (QChar c : valor) {
        if (c == QLatin1Char('\\'))
            r += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            r += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            r += QLatin1String("\\n");
        else
            r += c;
    }
    return r;
}

void TKVMetricas::RegistraEvento(const QString &descricao, const QString &chave, const QString &evento,
                                 int status, const QDateTime &quando)
{
    const QString nota = chave.trimmed();
    // Status 2 is a failed event. The invoice keeps the time of its first failure, so later
    // failures do not move it.
    if (status == 2) {
        ++FFalhas;
        if (!nota.isEmpty() && !FNotasFalhando.contains(nota)) FNotasFalhando.insert(nota, quando);
        return;
    }
    // Only status 1 is examined further; any other status changes nothing.
    if (status != 1) return;
    // Plenvo and Tolv: "Envio de Nota" (inserted, or already there: not sent again); Jadlog:
    // "Envio de Nota Fiscal" (the order taken). Answers are the updates that bring the platform's
    // confirmation or quotations; the update that only marks an invoice as taken is none.
    bool resolve = true;
    if (evento == QLatin1String("Cancelamento de Nota")) {
        ++FCanceladas;
    } else if (evento == QLatin1String("Envio de Nota Fiscal") ||
               (evento == QLatin1String("Envio de Nota") &&
                descricao.startsWith(QLatin1String("Inserido nota")))) {
        ++FEnviadas;
    } else if (evento == QLatin1String("Atualizacao de Nota") &&
               (descricao.contains(QLatin1String(" confirmada na Plenvo")) ||
                descricao.contains(QLatin1String(" para 7-")) ||
                descricao.contains(QLatin1String(" para 13-")))) {
        ++FRespondidas;
    } else {
        // Other successful events leave the invoice as it was, failing or not.
        resolve = false;
    }
    // An empty key matches nothing here, since an empty key is never stored.
    if (resolve) FNotasFalhando.remove(nota);
}

void TKVMetricas::RegistraCiclo(bool ok, double segundos, const QDateTime &fim)
{
    ++FCiclos;
    if (ok) {
        FFalhasSeguidas = 0;
        // Seconds since the Unix epoch, with the milliseconds as the fraction.
        FUltimoSucesso = double(fim.toMSecsSinceEpoch()) / 1000.0;
    } else {
        ++FCiclosFalhos;
        ++FFalhasSeguidas;
    }
    ++FContagem;
    FSoma += segundos;
    // Only the first bucket whose bound holds the duration counts it, and Texto sums them. A 0.3 s
    // cycle goes to the 0.5 bucket. A cycle over 300 s goes to no bucket and is counted only in
    // FContagem, which is the +Inf bucket.
    for (int i = 0; i < Limites.size(); ++i)
        if (segundos <= Limites[i]) {
            ++FBaldes[i];
            break;
        }
}

namespace
{
QString Numero(double v)
{
    // The format writes infinities as +Inf and -Inf.
    if (std::isinf(v)) return v > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    // Shortest text that reads back as the same double; "." whatever the locale.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
} // namespace

QByteArray TKVMetricas::Texto() const
{
    const QString rotulo = QStringLiteral("integration=\"%1\"").arg(EscapaRotulo(FIntegracao));
    QString t;
    // Each series gets HELP and TYPE lines, then one sample with the integration label; %1 is the
    // name in all three lines.
    const auto serie = [&](const char *nome, const char *tipo, const char *ajuda, const QString &valor) {
        t += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n%1{%4} %5\n")
                 .arg(QLatin1String(nome), QLatin1String(ajuda), QLatin1String(tipo), rotulo, valor);
    };
    // Build info always has the value 1; its information lies in its labels.
    t += QStringLiteral("# HELP kvmonitor_build_info Version of the monitor and the company it serves.\n"
                        "# TYPE kvmonitor_build_info gauge\n"
                        "kvmonitor_build_info{version=\"%1\",company=\"%2\",%3} 1\n")
             .arg(EscapaRotulo(FVersao), EscapaRotulo(FEmpresa), rotulo);
    serie("kvmonitor_cycles_total", "counter", "Cycles run, whatever their outcome.",
          QString::number(FCiclos));
    serie("kvmonitor_cycle_failures_total", "counter", "Cycles that ended with an error.",
          QString::number(FCiclosFalhos));
    serie("kvmonitor_consecutive_cycle_failures", "gauge", "Cycles in a row that ended with an error.",
          QString::number(FFalhasSeguidas));
    serie("kvmonitor_last_success_timestamp_seconds", "gauge",
          "Unix time of the end of the last cycle without error (0: none yet).", Numero(FUltimoSucesso));
    serie("kvmonitor_invoices_sent_total", "counter", "Invoices sent to the platform or carrier.",
          QString::number(FEnviadas));
    serie("kvmonitor_invoices_answered_total", "counter", "Platform answers written into invoices.",
          QString::number(FRespondidas));
    serie("kvmonitor_invoices_cancelled_total", "counter", "Invoice cancellations passed to the platform.",
          QString::number(FCanceladas));
    serie("kvmonitor_invoice_failures_total", "counter", "Invoice events that ended with an error.",
          QString::number(FFalhas));
    serie("kvmonitor_invoices_failing", "gauge", "Invoices whose last event ended with an error.",
          QString::number(FNotasFalhando.size()));
    serie("kvmonitor_reconnections_total", "counter", "Database connections made again after being lost.",
          QString::number(FReconexoes));
    serie("kvmonitor_alerts_sent_total", "counter", "Alerts delivered to the webhook.",
          QString::number(FAlertas));
    serie("kvmonitor_alert_failures_total", "counter", "Alerts the webhook did not take.",
          QString::number(FAlertasFalhos));
    t += QStringLiteral("# HELP kvmonitor_cycle_duration_seconds Duration of the cycles.\n"
                        "# TYPE kvmonitor_cycle_duration_seconds histogram\n");
    // Buckets are written cumulatively. With cycles of 0.3, 0.3 and 7 s, le 0.25 shows 0, le 0.5
    // through le 5 show 2, and le 10 onward show 3.
    qint64 acumulado = 0;
    for (int i = 0; i < Limites.size(); ++i) {
        acumulado += FBaldes[i];
        t += QStringLiteral("kvmonitor_cycle_duration_seconds_bucket{%1,le=\"%2\"} %3\n")
                 .arg(rotulo, Numero(Limites[i]))
                 .arg(acumulado);
    }
    // The +Inf bucket equals the count, so cycles longer than the last bound appear only here.
    t += QStringLiteral("kvmonitor_cycle_duration_seconds_bucket{%1,le=\"+Inf\"} %2\n")
             .arg(rotulo)
             .arg(FContagem);
    t += QStringLiteral("kvmonitor_cycle_duration_seconds_sum{%1} %2\n").arg(rotulo, Numero(FSoma));
    t += QStringLiteral("kvmonitor_cycle_duration_seconds_count{%1} %2\n").arg(rotulo).arg(FContagem);
    return t.toUtf8();
}
