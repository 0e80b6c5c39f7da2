/*
 * On Linux, turns SIGTERM and SIGINT into the Parar signal. Both signals are blocked in the
 * calling thread and read through a signalfd, which a QSocketNotifier watches from the event loop.
 * PararPedido lets code that runs long without the loop drain the descriptor itself. On other
 * systems the methods do nothing and Parar is never emitted.
 */
#include "kvsinais.h"

#include <QSocketNotifier>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

#if defined(Q_OS_LINUX)
namespace
{
sigset_t SinaisDeParada()
{
    sigset_t conjunto;
    sigemptyset(&conjunto);
    sigaddset(&conjunto, SIGTERM);
    sigaddset(&conjunto, SIGINT);
    return conjunto;
}
} // namespace
#endif

void TKVSinais::Bloqueia()
{
#if defined(Q_OS_LINUX)
    const sigset_t conjunto = SinaisDeParada();
    // Masks only the calling thread; threads it starts later inherit the mask.
    pthread_sigmask(SIG_BLOCK, &conjunto, nullptr);
#endif
}

TKVSinais::TKVSinais(QObject *parent) : QObject(parent)
{
#if defined(Q_OS_LINUX)
    Bloqueia();
    const sigset_t conjunto = SinaisDeParada();
    // Non-blocking, so Le's read loop ends once the queue is empty; close-on-exec, so child
    // processes do not inherit it. If signalfd fails, no notifier is made and the signals stay
    // blocked.
    FFd = signalfd(-1, &conjunto, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FFd >= 0) {
        FAviso = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
        connect(FAviso, &QSocketNotifier::activated, this, [this] { Le(); });
    }
#endif
}

TKVSinais::~TKVSinais()
{
#if defined(Q_OS_LINUX)
    delete FAviso;
    if (FFd >= 0) close(FFd);
#endif
}

void TKVSinais::Le()
{
#if defined(Q_OS_LINUX)
    if (FFd < 0) return;
    signalfd_siginfo info;
    while (read(FFd, &info, sizeof info) == ssize_t(sizeof info)) {
        FUltimo = info.ssi_signo == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
        // A repeated signal only updates the name, so Parar is posted once.
        if (FPedido) continue;
        FPedido = true;
        // Told from the event loop, never from inside the code that polled.
        QMetaObject::invokeMethod(this, &TKVSinais::Parar, Qt::QueuedConnection);
    }
#endif
}

bool TKVSinais::PararPedido()
{
    Le();
    return FPedido;
}
