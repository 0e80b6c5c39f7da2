/*
 * Runs the monitor's service side: reads the Monitor and Alerta settings, serves /metrics and
 * /saude over HTTP, records each cycle in TKVMetricas and, when a webhook is set, passes each
 * cycle to TKVAlertas and posts the alerts it returns. LeConfiguracao must run before Inicia,
 * Saude or AposCiclo, because it creates FMetricas, which they dereference. Configured secrets are
 * collected there, and Mascara replaces them in error texts before those texts reach /saude or an
 * alert.
 */
#include "kvmonitor_servico.h"

#include "kverros.h"
#include "kvhttp.h"

#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

#include <cmath>

#ifndef KV_VERSAO
#define KV_VERSAO "0"
#endif

TKVServicoMonitor::TKVServicoMonitor(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent)
    : QObject(parent), FNucleo(nucleo), FRelato(relato)
{
}

TKVServicoMonitor::~TKVServicoMonitor()
{
    // The hook set in LeConfiguracao captures this, so it is cleared to keep the nucleus from
    // calling into a destroyed object.
    FNucleo.AoGravarLog = nullptr;
}

QString TKVServicoMonitor::RotuloIntegracao(const QString &plataforma)
{
    if (plataforma == QLatin1String("JADLOG")) return QStringLiteral("jadlog");
    if (plataforma == QLatin1String("VEXLOMANUAL")) return QStringLiteral("plenvo");
    if (plataforma == QLatin1String("DATAFRETE")) return QStringLiteral("datafrete");
    // Any unknown platform is labelled tolv, which is the same fallback CriaModoMonitor uses.
    return QStringLiteral("tolv");
}

bool TKVServicoMonitor::LeEndereco(const QString &texto, QHostAddress *host, quint16 *porta, QString *erro)
{
    const QString t = texto.trimmed();
    // An optional host before the colon, either a bracketed IPv6 address or text without colons or
    // brackets, then a port of 1 to 5 digits. "9108" gives localhost:9108, and "[::1]:9108" gives
    // ::1.
    static const QRegularExpression forma(
        QStringLiteral("^(?:(\\[[0-9A-Fa-f:.]+\\]|[^:\\[\\]]*):)?([0-9]{1,5})$"));
    const auto m = forma.match(t);
    // A failed match leaves the port at 0, and 99999 passes the pattern but fails the range check
    // below, so both are refused.
    const int p = m.hasMatch() ? m.captured(2).toInt() : 0;
    QString h = m.captured(1);
    if (h.startsWith(QLatin1Char('['))) h = h.mid(1, h.size() - 2);
    QHostAddress a = h.isEmpty()                       ? QHostAddress(QHostAddress::LocalHost)
                     : h == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost)
                                                       : QHostAddress(h);
    if (!m.hasMatch() || p < 1 || p > 65535 || a.isNull()) {
        *erro =
            QStringLiteral("Monitor/Metricas = %1: esperado endereco:porta (127.0.0.1:9108) ou so a porta")
                .arg(t);
        return false;
    }
    *host = a;
    *porta = quint16(p);
    return true;
}

void TKVServicoMonitor::LeConfiguracao()
{
    const auto le = [&](const char *s, const char *k) {
        return FNucleo.LerConfiguracao(QLatin1String(s), QLatin1String(k)).trimmed();
    };
    // These values are masked as "***" in every stored error text.
    for (const auto &[s, k] : {std::pair{"Banco1", "Senha"},
                               {"Banco2", "Senha"},
                               {"Plataforma", "Token"},
                               {"Plataforma", "Senha"},
                               {"Plataforma", "Chave"}}) {
        const QString v = le(s, k);
        if (!v.isEmpty()) FSegredos << v;
    }
    const QString metricas = le("Monitor", "Metricas");
    // An empty Metricas key turns the server off, so Inicia then does nothing and Endereco returns
    // an empty string.
    FLigado = !metricas.isEmpty();
    QString erro;
    if (FLigado && !LeEndereco(metricas, &FHost, &FPorta, &erro)) throw Exception(erro);
    const QString apos = le("Alerta", "AposFalhas");
    if (!apos.isEmpty()) {
        bool ok = false;
        FAposFalhas = apos.toInt(&ok);
        // When the key is empty, FAposFalhas keeps its initial value.
        if (!ok || FAposFalhas < 1 || FAposFalhas > 100000)
            throw Exception(
                QStringLiteral("Alerta/AposFalhas = %1: fora do intervalo aceito, de 1 a 100000").arg(apos));
    }
    const QString empresa =
        le("Banco1", "Empresa").isEmpty() ? QStringLiteral("_001") : le("Banco1", "Empresa");
    // Created even when metrics are off, since the cycle bookkeeping and the log hook always use
    // it.
    FMetricas = std::make_unique<TKVMetricas>(RotuloIntegracao(FNucleo.sPlataforma), empresa,
                                              QStringLiteral(KV_VERSAO));
    const QString webhook = le("Alerta", "Webhook");
    if (!webhook.isEmpty()) {
        FWebhook = QUrl(webhook, QUrl::StrictMode);
        const QString esquema = FWebhook.scheme().toLower();
        if (!FWebhook.isValid() || FWebhook.host().isEmpty() ||
            (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
            throw Exception(QStringLiteral("Alerta/Webhook: esperado um endereco http:// ou https://"));
        // A token in the address (user, password, query) is a secret like the others.
        if (!FWebhook.password().isEmpty()) FSegredos << FWebhook.password();
        // The query may carry a token, and Envia logs the address without it.
        if (FWebhook.hasQuery()) FSegredos << FWebhook.query();
        const QString ca = le("Alerta", "CertificadoCA");
        if (!ca.isEmpty()) {
            // Only read when a webhook is set, and handed to each TKVHttp in Envia.
            FAutoridades = QSslCertificate::fromPath(ca, QSsl::Pem);
            if (FAutoridades.isEmpty())
                throw Exception(
                    QStringLiteral("Alerta/CertificadoCA: nenhum certificado lido de %1").arg(ca));
        }
    }
    const QString horas = le("Alerta", "NotaParadaHoras");
    // Defaults to 4 hours, and LeHoras returns NaN for any rejected text.
    const double notaParada = horas.isEmpty() ? 4.0 : LeHoras(horas);
    if (std::isnan(notaParada))
        throw Exception(
            QStringLiteral("Alerta/NotaParadaHoras = %1: esperado um numero de horas maior que zero")
                .arg(horas));
    // Without a valid webhook FAlertas stays null, and AposCiclo stops after recording metrics.
    if (FWebhook.isValid())
        FAlertas = std::make_unique<TKVAlertas>(RotuloIntegracao(FNucleo.sPlataforma), empresa,
                                                QSysInfo::machineHostName(), FAposFalhas, notaParada);
    // Every log entry the nucleus records also becomes a metrics event.
    FNucleo.AoGravarLog = [this](const QString &descricao, const QString &chave, const QString &evento,
                                 int status) {
        FMetricas->RegistraEvento(descricao, chave, evento, status, QDateTime::currentDateTimeUtc());
    };
}

double TKVServicoMonitor::LeHoras(const QString &texto)
{
    bool ok = false;
    // A comma is accepted as the decimal separator, so "1,5" gives 1.5. The value must lie above 0
    // and below 8784 hours (366 days).
    const double h = QString(texto).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && h > 0 && h < 24.0 * 366 ? h : NAN;
}

void TKVServicoMonitor::Inicia()
{
    if (!FLigado) return;
    FServidor = std::make_unique<QHttpServer>();
    FServidor->route(QStringLiteral("/metrics"), [this] {
        // The reconnection count is refreshed on each scrape so the figure served is current.
        FMetricas->SetReconexoes(FNucleo.Reconexoes());
        return QHttpServerResponse(TKVMetricas::TipoConteudo, FMetricas->Texto());
    });
    FServidor->route(QStringLiteral("/saude"), [this] {
        const auto [codigo, linha] = Saude();
        return QHttpServerResponse("text/plain; charset=utf-8", linha.toUtf8() + '\n',
                                   QHttpServerResponse::StatusCode(codigo));
    });
    // listen returns the bound port, or 0 when it cannot bind.
    if (FServidor->listen(FHost, FPorta) == 0)
        throw Exception(QStringLiteral("Monitor/Metricas: nao foi possivel escutar em %1").arg(Endereco()));
}

QString TKVServicoMonitor::Endereco() const
{
    if (!FLigado) return {};
    // An IPv6 host is bracketed so the text matches the form LeEndereco accepts.
    const QString h = FHost.protocol() == QAbstractSocket::IPv6Protocol
                          ? QLatin1Char('[') + FHost.toString() + QLatin1Char(']')
                          : FHost.toString();
    return h + QLatin1Char(':') + QString::number(FPorta);
}

std::pair<int, QString> TKVServicoMonitor::Saude() const
{
    const int falhas = FMetricas->FalhasSeguidas();
    // With AposFalhas = 3, the third failed cycle in a row turns the answer to 503, carrying the
    // masked last error cut to 300 characters.
    if (falhas >= FAposFalhas)
        return {503,
                QStringLiteral("%1 ciclos com erro: %2").arg(falhas).arg(FUltimoErro.simplified().left(300))};
    if (FMetricas->Ciclos() == 0) return {200, QStringLiteral("ok: aguardando o primeiro ciclo")};
    return {
        200,
        falhas == 0
            ? QStringLiteral("ok")
            : QStringLiteral("ok: %1 de %2 ciclos com erro antes do alerta").arg(falhas).arg(FAposFalhas)};
}

QString TKVServicoMonitor::Mascara(QString texto) const
{
    for (const QString &s : FSegredos)
        texto.replace(s, QStringLiteral("***"));
    return texto;
}

void TKVServicoMonitor::AposCiclo(bool ok, double segundos, const QString &erro)
{
    // The cycle is recorded before alerts are evaluated so that the failure counts include this
    // cycle.
    FMetricas->SetReconexoes(FNucleo.Reconexoes());
    FMetricas->RegistraCiclo(ok, segundos, QDateTime::currentDateTimeUtc());
    // On success the last error is kept, so a resolving alert can still cite it.
    if (!ok) FUltimoErro = Mascara(erro);
    if (!FAlertas) return;
    const auto alertas =
        FAlertas->AposCiclo(ok, FUltimoErro, QDateTime::currentDateTimeUtc(), FMetricas->NotasFalhando());
    for (const TKVAlerta &a : alertas) {
        const auto resultado = Envia(a);
        // Each outcome is counted and handed back to TKVAlertas.
        FMetricas->RegistraAlerta(resultado == TKVAlertas::Resultado::Entregue);
        FAlertas->Informa(a, resultado);
    }
}

TKVAlertas::Resultado TKVServicoMonitor::Envia(const TKVAlerta &a)
{
    // Never raises: an alert that cannot be delivered is a memo line, and the cycles go on.
    const QString onde = FWebhook.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString();
    const QString qual =
        QStringLiteral("%1 (%2%3)")
            .arg(a.Nome, a.Resolvido ? QStringLiteral("resolved") : QStringLiteral("firing"),
                 a.Chave.startsWith(QLatin1String("nota:")) ? QStringLiteral(", nota ") + a.Chave.mid(5)
                                                            : QString());
    QString motivo;
    // Up to 3 attempts, waiting 1 s and then 2 s between them. The local event loop keeps timers
    // and sockets running during the wait and excludes only user input.
    for (int tentativa = 1; tentativa <= 3; ++tentativa) {
        if (tentativa > 1) {
            QEventLoop espera;
            QTimer::singleShot(1000 * (tentativa - 1), &espera, &QEventLoop::quit);
            espera.exec(QEventLoop::ExcludeUserInputEvents);
        }
        TKVRespostaHttp r;
        try {
            TKVHttp http;
            http.SetTempoLimite(10000);
            http.AdicionaAutoridades(FAutoridades);
            // A redirect is treated as a 3xx refusal below instead of being followed.
            http.SetSegueRedirecionamentos(false);
            r = http.Post(FWebhook, a.Json, {{"Content-Type", "application/json"}});
        } catch (const std::exception &e) {
            // An exception counts as one failed attempt, so Envia itself never raises.
            motivo = QString::fromUtf8(e.what());
            continue;
        }
        if (r.Status >= 200 && r.Status < 300) {
            FRelato.RegistraLog(QStringLiteral("Alerta %1 entregue em %2").arg(qual, onde));
            return TKVAlertas::Resultado::Entregue;
        }
        // A status of 0 means a network error, whose text is masked because it may quote the
        // address.
        motivo = r.Status ? QStringLiteral("HTTP %1").arg(r.Status) : Mascara(r.ErroRede);
        // 3xx and 4xx answers are final and not retried, while 5xx answers and network errors go
        // on to the next attempt.
        if (r.Status >= 300 && r.Status < 500) {
            FRelato.RegistraLog(
                QStringLiteral("Alerta %1 recusado por %2 (%3); nao sera repetido").arg(qual, onde, motivo));
            return TKVAlertas::Resultado::Recusado;
        }
    }
    FRelato.RegistraLog(
        QStringLiteral("Alerta %1 nao entregue em %2 (%3); nova tentativa depois do proximo ciclo")
            .arg(qual, onde, motivo));
    // After 3 failed attempts the alert is reported as Falhou.
    return TKVAlertas::Resultado::Falhou;
}
