/*
 * Sends systemd notify messages when built with KV_COM_SYSTEMD; otherwise every call does nothing.
 * The constructor reads the watchdog period once, and IniciaVigia pings from a timer owned by this
 * object.
 */
#include "kvnotifica.h"

#include <QTimer>

#if defined(KV_COM_SYSTEMD)
#include <systemd/sd-daemon.h>
#endif

TKVNotificador::TKVNotificador(QObject *parent) : QObject(parent)
{
#if defined(KV_COM_SYSTEMD)
    uint64_t us = 0;
    // Read once: the manager's period does not change during a run.
    if (sd_watchdog_enabled(0, &us) > 0) FPeriodoUs = us;
#endif
}

void TKVNotificador::Envia(const QByteArray &mensagem)
{
#if defined(KV_COM_SYSTEMD)
    sd_notify(0, mensagem.constData());
#else
    Q_UNUSED(mensagem);
#endif
}

void TKVNotificador::Pronto(const QString &situacao)
{
    Envia("READY=1\nSTATUS=" + situacao.toUtf8());
}

void TKVNotificador::Situacao(const QString &situacao)
{
    Envia("STATUS=" + situacao.toUtf8());
}

void TKVNotificador::Parando()
{
    Envia("STOPPING=1");
}

void TKVNotificador::IniciaVigia()
{
    if (FPeriodoUs == 0 || FVigia) return;
    FVigia = new QTimer(this);
    // The period is in microseconds, so dividing by 2000 gives half of it in milliseconds. For
    // example, 30000000 µs gives 15000 ms. The floor of 1 keeps a tiny period from giving a zero
    // interval.
    FVigia->setInterval(int(std::max<quint64>(1, FPeriodoUs / 2000)));
    connect(FVigia, &QTimer::timeout, this, [this] { Envia("WATCHDOG=1"); });
    FVigia->start();
    Envia("WATCHDOG=1");
}
