#pragma once
// TKVNotificador: what the runner tells the service manager (systemd's notify protocol): ready,
// a status line per cycle, the watchdog's pings and the stop. Without libsystemd (WITH_SYSTEMD
// off, or another system) every call does nothing.

#include <QObject>
#include <QString>

class QTimer;

class TKVNotificador : public QObject
{
    Q_OBJECT
public:
    explicit TKVNotificador(QObject *parent = nullptr);
    // READY=1 with its status line: configuration read, connections made, listener and timers up.
    void Pronto(const QString &situacao);
    // STATUS= one short line.
    void Situacao(const QString &situacao);
    // STOPPING=1.
    void Parando();
    // Starts the watchdog's pings at half the period the manager asked for (none asked: nothing).
    // They come from a timer of this thread's event loop, so a cycle stuck on this thread stops
    // them and the manager restarts the process.
    void IniciaVigia();
    // Period the manager asked for, in microseconds (0: no watchdog).
    quint64 PeriodoVigiaUs() const { return FPeriodoUs; }

private:
    void Envia(const QByteArray &mensagem);
    quint64 FPeriodoUs = 0;
    QTimer *FVigia = nullptr;
};
