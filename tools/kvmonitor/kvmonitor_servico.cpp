#include "kvmonitor_servico.h"

#include "kverros.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>

#ifndef KV_VERSAO
#define KV_VERSAO "0"
#endif

TKVServicoMonitor::TKVServicoMonitor(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent)
    : QObject(parent), FNucleo(nucleo), FRelato(relato)
{
}

TKVServicoMonitor::~TKVServicoMonitor()
{
    FNucleo.AoGravarLog = nullptr;
}

QString TKVServicoMonitor::RotuloIntegracao(const QString &plataforma)
{
    if (plataforma == QLatin1String("JADLOG")) return QStringLiteral("jadlog");
    if (plataforma == QLatin1String("VEXLOMANUAL")) return QStringLiteral("plenvo");
    if (plataforma == QLatin1String("DATAFRETE")) return QStringLiteral("datafrete");
    return QStringLiteral("tolv");
}

bool TKVServicoMonitor::LeEndereco(const QString &texto, QHostAddress *host, quint16 *porta, QString *erro)
{
    const QString t = texto.trimmed();
    static const QRegularExpression forma(
        QStringLiteral("^(?:(\\[[0-9A-Fa-f:.]+\\]|[^:\\[\\]]*):)?([0-9]{1,5})$"));
    const auto m = forma.match(t);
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
    for (const auto &[s, k] : {std::pair{"Banco1", "Senha"},
                               {"Banco2", "Senha"},
                               {"Plataforma", "Token"},
                               {"Plataforma", "Senha"},
                               {"Plataforma", "Chave"}}) {
        const QString v = le(s, k);
        if (!v.isEmpty()) FSegredos << v;
    }
    const QString metricas = le("Monitor", "Metricas");
    FLigado = !metricas.isEmpty();
    QString erro;
    if (FLigado && !LeEndereco(metricas, &FHost, &FPorta, &erro)) throw Exception(erro);
    const QString apos = le("Alerta", "AposFalhas");
    if (!apos.isEmpty()) {
        bool ok = false;
        FAposFalhas = apos.toInt(&ok);
        if (!ok || FAposFalhas < 1 || FAposFalhas > 100000)
            throw Exception(
                QStringLiteral("Alerta/AposFalhas = %1: fora do intervalo aceito, de 1 a 100000").arg(apos));
    }
    FMetricas = std::make_unique<TKVMetricas>(RotuloIntegracao(FNucleo.sPlataforma),
                                              le("Banco1", "Empresa").isEmpty() ? QStringLiteral("_001")
                                                                                : le("Banco1", "Empresa"),
                                              QStringLiteral(KV_VERSAO));
    FNucleo.AoGravarLog = [this](const QString &descricao, const QString &chave, const QString &evento,
                                 int status) {
        FMetricas->RegistraEvento(descricao, chave, evento, status, QDateTime::currentDateTimeUtc());
    };
}

void TKVServicoMonitor::Inicia()
{
    if (!FLigado) return;
    FServidor = std::make_unique<QHttpServer>();
    FServidor->route(QStringLiteral("/metrics"), [this] {
        FMetricas->SetReconexoes(FNucleo.Reconexoes());
        return QHttpServerResponse(TKVMetricas::TipoConteudo, FMetricas->Texto());
    });
    FServidor->route(QStringLiteral("/saude"), [this] {
        const auto [codigo, linha] = Saude();
        return QHttpServerResponse("text/plain; charset=utf-8", linha.toUtf8() + '\n',
                                   QHttpServerResponse::StatusCode(codigo));
    });
    if (FServidor->listen(FHost, FPorta) == 0)
        throw Exception(QStringLiteral("Monitor/Metricas: nao foi possivel escutar em %1").arg(Endereco()));
}

QString TKVServicoMonitor::Endereco() const
{
    if (!FLigado) return {};
    const QString h = FHost.protocol() == QAbstractSocket::IPv6Protocol
                          ? QLatin1Char('[') + FHost.toString() + QLatin1Char(']')
                          : FHost.toString();
    return h + QLatin1Char(':') + QString::number(FPorta);
}

std::pair<int, QString> TKVServicoMonitor::Saude() const
{
    const int falhas = FMetricas->FalhasSeguidas();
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
    FMetricas->SetReconexoes(FNucleo.Reconexoes());
    FMetricas->RegistraCiclo(ok, segundos, QDateTime::currentDateTimeUtc());
    if (!ok) FUltimoErro = Mascara(erro);
}
