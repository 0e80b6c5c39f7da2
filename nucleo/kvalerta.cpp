/*
 * Decides when the monitor raises or clears an alert, and writes each alert as a JSON body in the
 * shape of an Alertmanager webhook. AposCiclo runs after each cycle. It updates the count of
 * failures in a row and the per-invoice table, then returns the messages due. The caller delivers
 * them and reports each outcome through Informa, the only place that moves a firing alert to
 * Disparado or Recusado. A message whose delivery failed is therefore produced again by a later
 * AposCiclo. Documento builds every body, so one alert keeps one fingerprint across its messages.
 */
#include "kvalerta.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace
{
// An invalid time becomes the zero time, which is what the endsAt of a firing alert carries.
QString Rfc3339(const QDateTime &t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("0001-01-01T00:00:00Z");
}
} // namespace

TKVAlertas::TKVAlertas(const QString &integracao, const QString &empresa, const QString &host, int aposFalhas,
                       double notaParadaHoras)
    : FIntegracao(integracao), FEmpresa(empresa), FHost(host), FAposFalhas(aposFalhas),
      FNotaParadaHoras(notaParadaHoras)
{
}

QByteArray TKVAlertas::Documento(const QString &nome, bool resolvido, const QHash<QString, QString> &extra,
                                 const QString &resumo, const QString &descricao, const QDateTime &inicio,
                                 const QDateTime &fim) const
{
    // Sorted, so the fingerprint of one alert is the same in every message.
    std::map<QString, QString> rotulos{{QStringLiteral("alertname"), nome},
                                       {QStringLiteral("integration"), FIntegracao},
                                       {QStringLiteral("company"), FEmpresa},
                                       {QStringLiteral("instance"), FHost}};
    // Extra labels go into the same sorted map, so a key equal to one of the four base labels
    // replaces its value.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        rotulos[it.key()] = it.value();
    QJsonObject labels;
    QByteArray base;
    // Each name and value is followed by a NUL byte, so "ab","c" and "a","bc" hash differently;
    // the fingerprint keeps the first 16 hex digits of the SHA-256.
    for (const auto &[k, v] : rotulos) {
        labels[k] = v;
        base += k.toUtf8() + '\0' + v.toUtf8() + '\0';
    }
    const QString status = resolvido ? QStringLiteral("resolved") : QStringLiteral("firing");
    QJsonObject annotations{{QStringLiteral("summary"), resumo}, {QStringLiteral("description"), descricao}};
    QJsonObject alerta{
        {QStringLiteral("status"), status},
        {QStringLiteral("labels"), labels},
        {QStringLiteral("annotations"), annotations},
        {QStringLiteral("startsAt"), Rfc3339(inicio)},
        {QStringLiteral("endsAt"), Rfc3339(resolvido ? fim : QDateTime())},
        {QStringLiteral("generatorURL"), QString()},
        {QStringLiteral("fingerprint"),
         QString::fromLatin1(QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex().left(16))}};
    // Each document holds one alert, so commonLabels and commonAnnotations repeat that alert's
    // own, and the group key names it.
    QJsonObject grupo{{QStringLiteral("alertname"), nome}};
    QJsonObject doc{{QStringLiteral("version"), QStringLiteral("4")},
                    {QStringLiteral("groupKey"), QStringLiteral("{}:{alertname=\"%1\"}").arg(nome)},
                    {QStringLiteral("truncatedAlerts"), 0},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("receiver"), QStringLiteral("kvmonitor")},
                    {QStringLiteral("groupLabels"), grupo},
                    {QStringLiteral("commonLabels"), labels},
                    {QStringLiteral("commonAnnotations"), annotations},
                    {QStringLiteral("externalURL"), QString()},
                    {QStringLiteral("alerts"), QJsonArray{alerta}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

QList<TKVAlerta> TKVAlertas::AposCiclo(bool ok, const QString &erro, const QDateTime &agora,
                                       const QHash<QString, QDateTime> &notasFalhando)
{
    QList<TKVAlerta> r;
    const QString ciclos = QStringLiteral("KVMonitorCiclosComErro");
    if (ok) {
        // After a delivered firing message, a good cycle yields the resolved one. The state stays
        // Disparado until Informa reports that delivery, so a failed delivery is repeated after
        // the next good cycle. From Pendente or Recusado, a good cycle returns to Ok with no
        // message.
        if (FEstado == Estado::Disparado)
            r << TKVAlerta{
                ciclos, QStringLiteral("ciclos"), true,
                Documento(ciclos, true, {},
                          QStringLiteral("%1: ciclos voltaram a terminar sem erro").arg(FIntegracao),
                          QStringLiteral("%1 ciclos com erro antes deste").arg(FFalhas), FDesde, agora)};
        else
            FEstado = Estado::Ok;
        FFalhas = 0;
    } else {
        // FDesde marks the first failure of the run and becomes the alert's startsAt.
        if (FFalhas == 0) FDesde = agora;
        ++FFalhas;
        FUltimoErro = erro;
        // Example with AposFalhas 3: the third failure in a row yields a firing message. If
        // delivered, the state becomes Disparado and later failures add none. If it failed, the
        // state stays Pendente and each further failure repeats it. If refused, nothing is sent
        // until a good cycle resets the state.
        if (FFalhas >= FAposFalhas && (FEstado == Estado::Ok || FEstado == Estado::Pendente)) {
            FEstado = Estado::Pendente;
            r << TKVAlerta{ciclos, QStringLiteral("ciclos"), false,
                           Documento(ciclos, false, {},
                                     QStringLiteral("%1 ciclos com erro em seguida").arg(FFalhas),
                                     erro.simplified().left(1000), FDesde, agora)};
        }
    }

    const QString parada = QStringLiteral("KVMonitorNotaParada");
    // Hours to milliseconds: 2 h gives 7200000.
    const qint64 limiteMs = qint64(FNotaParadaHoras * 3600.0 * 1000.0);
    for (auto it = notasFalhando.cbegin(); it != notasFalhando.cend(); ++it) {
        if (it.value().msecsTo(agora) < limiteMs) continue;
        // operator[] adds an unseen invoice as Pendente. Disparado and Recusado entries are
        // skipped, so an invoice's firing message repeats only while its delivery keeps failing.
        Nota &n = FNotas[it.key()];
        if (n.estado != Estado::Pendente) continue;
        n.desde = it.value();
        r << TKVAlerta{
            parada, QStringLiteral("nota:") + it.key(), false,
            Documento(parada, false, {{QStringLiteral("nota"), it.key()}},
                      QStringLiteral("Nota %1 com erro ha mais de %2 h").arg(it.key()).arg(FNotaParadaHoras),
                      QStringLiteral("A nota %1 falha desde %2").arg(it.key(), Rfc3339(it.value())),
                      it.value(), agora)};
    }
    // An invoice no longer failing whose firing was delivered yields a resolved message and stays
    // until Informa confirms it. Any other invoice is dropped without a message.
    for (auto it = FNotas.begin(); it != FNotas.end();) {
        if (notasFalhando.contains(it.key())) {
            ++it;
        } else if (it->estado == Estado::Disparado) {
            r << TKVAlerta{parada, QStringLiteral("nota:") + it.key(), true,
                           Documento(parada, true, {{QStringLiteral("nota"), it.key()}},
                                     QStringLiteral("Nota %1 sem erro").arg(it.key()), QString(), it->desde,
                                     agora)};
            ++it;
        } else {
            it = FNotas.erase(it);
        }
    }
    return r;
}

void TKVAlertas::Informa(const TKVAlerta &a, Resultado resultado)
{
    const bool entregue = resultado == Resultado::Entregue;
    if (a.Chave == QLatin1String("ciclos")) {
        if (a.Resolvido) {
            // A resolved message not delivered goes again after the next good cycle.
            if (entregue || resultado == Resultado::Recusado) FEstado = Estado::Ok;
        } else {
            FEstado = entregue                           ? Estado::Disparado
                      : resultado == Resultado::Recusado ? Estado::Recusado
                                                         : Estado::Pendente;
        }
        return;
    }
    // The text after "nota:" (five characters) names the invoice; one that AposCiclo already
    // dropped is ignored.
    const QString nota = a.Chave.mid(5);
    auto it = FNotas.find(nota);
    if (it == FNotas.end()) return;
    if (a.Resolvido) {
        // Falhou leaves the invoice Disparado, so the next AposCiclo sends its resolved message
        // again.
        if (entregue || resultado == Resultado::Recusado) FNotas.erase(it);
    } else {
        it->estado = entregue                           ? Estado::Disparado
                     : resultado == Resultado::Recusado ? Estado::Recusado
                                                        : Estado::Pendente;
    }
}
