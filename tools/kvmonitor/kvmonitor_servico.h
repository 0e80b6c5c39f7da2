#pragma once
// What the runner owes its operators besides the cycles: the metrics and health listener
// ([Monitor] Metricas) and, with the cycle's outcome, the counters and the alerts ([Alerta]).

#include "kvalerta.h"
#include "kvmetricas.h"
#include "kvnucleo.h"

#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;

class TKVServicoMonitor : public QObject
{
    Q_OBJECT
public:
    TKVServicoMonitor(TKVNucleo &nucleo, TKVRelato &relato, QObject *parent = nullptr);
    ~TKVServicoMonitor() override;

    // Reads [Monitor] and [Alerta] (after LePlataforma); raises Exception naming a bad value.
    void LeConfiguracao();
    // Starts the listener when one is configured; raises Exception when it cannot listen.
    void Inicia();
    // "host:port" of the listener, empty when off.
    QString Endereco() const;

    // After each cycle: counters, health and alerts. erro: the cycle's last error message.
    void AposCiclo(bool ok, double segundos, const QString &erro);

    // The text with every secret of the configuration (database passwords, tokens, keys) masked.
    QString Mascara(QString texto) const;

    TKVMetricas &Metricas() { return *FMetricas; }
    int AposFalhas() const { return FAposFalhas; }
    // The health probe's answer: 200 or 503 and its line.
    std::pair<int, QString> Saude() const;

    // [Monitor] Metricas: empty is off; "porta" or ":porta" listen on loopback. False with erro
    // when the text is none of these.
    static bool LeEndereco(const QString &texto, QHostAddress *host, quint16 *porta, QString *erro);
    // The label of the integration of a mode ("plenvo", "tolv", "jadlog").
    static QString RotuloIntegracao(const QString &plataforma);

    // [Alerta] NotaParadaHoras: hours, "," or "." as decimal point; NaN when not a number above 0.
    static double LeHoras(const QString &texto);

private:
    TKVAlertas::Resultado Envia(const TKVAlerta &alerta);
    TKVNucleo &FNucleo;
    TKVRelato &FRelato;
    std::unique_ptr<TKVMetricas> FMetricas;
    std::unique_ptr<QHttpServer> FServidor;
    QHostAddress FHost;
    quint16 FPorta = 0;
    bool FLigado = false;
    int FAposFalhas = 3;
    QString FUltimoErro;
    QStringList FSegredos;
    QUrl FWebhook;
    QList<QSslCertificate> FAutoridades;
    std::unique_ptr<TKVAlertas> FAlertas;
};
