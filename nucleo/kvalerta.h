#pragma once
// TKVAlertas: when the runner tells someone, in the shape of Alertmanager's webhook. One state per
// integration: OK, then FAILING once AposFalhas cycles in a row failed: one "firing" message, and
// one "resolved" when a cycle succeeds again, only if "firing" was delivered; nothing in between.
// And one message for each invoice failing longer than NotaParadaHoras, naming it, resolved when
// it stops failing. Delivery is the caller's; it tells the outcome back (Entregue).

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

struct TKVAlerta {
    QString Nome;  // alertname
    QString Chave; // "ciclos" or "nota:<FATURA>"
    bool Resolvido = false;
    QByteArray Json;
};

class TKVAlertas
{
public:
    enum class Resultado { Entregue, Recusado, Falhou };

    TKVAlertas(const QString &integracao, const QString &empresa, const QString &host, int aposFalhas,
               double notaParadaHoras);

    // After a cycle: the alerts due now. erro: the cycle's last error, secrets already masked.
    // notasFalhando: the invoices failing now, with the start of their failure.
    QList<TKVAlerta> AposCiclo(bool ok, const QString &erro, const QDateTime &agora,
                               const QHash<QString, QDateTime> &notasFalhando);
    // What became of an alert: Recusado (the receiver refused it, 4xx) is not tried again;
    // Falhou (network, 5xx) is tried again after the next cycle.
    void Informa(const TKVAlerta &alerta, Resultado resultado);

private:
    QByteArray Documento(const QString &nome, bool resolvido, const QHash<QString, QString> &rotulosExtra,
                         const QString &resumo, const QString &descricao, const QDateTime &inicio,
                         const QDateTime &fim) const;
    QString FIntegracao, FEmpresa, FHost;
    int FAposFalhas;
    double FNotaParadaHoras;
    int FFalhas = 0;
    QDateTime FDesde;
    QString FUltimoErro;
    enum class Estado { Ok, Pendente, Disparado, Recusado };
    Estado FEstado = Estado::Ok;
    // Invoices alerted: their state and the start of their failure.
    struct Nota {
        Estado estado = Estado::Pendente;
        QDateTime desde;
    };
    QHash<QString, Nota> FNotas;
};
