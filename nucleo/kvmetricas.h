#pragma once
// TKVMetricas: the counters of one integration of one company, written in the Prometheus text
// format (version 0.0.4) for a scraper, and what the health probe and the alerts read: failed
// cycles in a row, the invoices failing now and since when. It serves nothing itself; the runner
// (or the window) puts it behind a listener.
//
// The invoice counters are fed by the integration log: every integration writes one row per invoice
// event (TKVNucleo::GravaLogIntegracao), with its event name and status 1 (done) or 2 (error).

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class TKVMetricas
{
public:
    // integracao: the label of every series ("plenvo", "tolv", "jadlog"); empresa and versao go
    // on kvmonitor_build_info only (the same on every series of an instance).
    TKVMetricas(const QString &integracao, const QString &empresa, const QString &versao);

    // A row of the integration log: sent, answered, cancelled or failed, by its event and status.
    void RegistraEvento(const QString &descricao, const QString &chave, const QString &evento, int status,
                        const QDateTime &quando);
    // The end of a cycle.
    void RegistraCiclo(bool ok, double segundos, const QDateTime &fim);
    void SetReconexoes(qint64 n) { FReconexoes = n; }
    // An alert delivered or given up on.
    void RegistraAlerta(bool entregue) { ++(entregue ? FAlertas : FAlertasFalhos); }

    QByteArray Texto() const;
    static const QByteArray TipoConteudo;

    qint64 Ciclos() const { return FCiclos; }
    int FalhasSeguidas() const { return FFalhasSeguidas; }
    // Invoices whose last event failed, with the time of the first failure of the streak.
    const QHash<QString, QDateTime> &NotasFalhando() const { return FNotasFalhando; }

    // A label value with "\", '"' and line breaks escaped.
    static QString EscapaRotulo(const QString &valor);
    // Upper bounds of the cycle-duration buckets, in seconds (+Inf follows).
    static const QList<double> Limites;

private:
    QString FIntegracao, FEmpresa, FVersao;
    qint64 FCiclos = 0, FCiclosFalhos = 0;
    int FFalhasSeguidas = 0;
    double FUltimoSucesso = 0;
    QList<qint64> FBaldes; // per bound, not cumulative
    qint64 FContagem = 0;
    double FSoma = 0;
    qint64 FEnviadas = 0, FRespondidas = 0, FCanceladas = 0, FFalhas = 0;
    qint64 FReconexoes = 0, FAlertas = 0, FAlertasFalhos = 0;
    QHash<QString, QDateTime> FNotasFalhando;
};
