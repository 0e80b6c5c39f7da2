#pragma once
// TKVSinais: the request to stop that the operating system sends a program (SIGTERM from a
// service manager, SIGINT from a terminal), delivered as a Qt signal on the thread that made the
// object. Made before any other thread starts (database engines start their own): the stop
// signals are then blocked in every thread and read from a descriptor by the event loop, so no
// engine thread is interrupted by them and nothing runs inside a signal handler.
// Other systems: nothing is intercepted (the seam for a console control handler).

#include <QObject>

#include <atomic>

class QSocketNotifier;

class TKVSinais : public QObject
{
    Q_OBJECT
public:
    explicit TKVSinais(QObject *parent = nullptr);
    ~TKVSinais() override;
    // Blocks the stop signals in the calling thread, so in every thread it starts afterwards: the
    // first line of main, before the application object (a windowing system starts threads of
    // its own). The constructor calls it too.
    static void Bloqueia();
    // A stop was asked; readable from code that runs long without the event loop (it also reads
    // what is pending on the descriptor).
    bool PararPedido();
    // The name of the last signal received ("SIGTERM", "SIGINT"), empty before one.
    QString UltimoSinal() const { return FUltimo; }

signals:
    void Parar();

private:
    void Le();
    int FFd = -1;
    QSocketNotifier *FAviso = nullptr;
    bool FPedido = false;
    QString FUltimo;
};
