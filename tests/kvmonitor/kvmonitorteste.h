#pragma once
// What the tests of kvmonitor as a service share: a KV_Vexlo.ini for the Plenvo test databases of
// a server row, the runner started as its own process, and a notify socket of the test's own
// (NOTIFY_SOCKET) that records the runner's messages with their arrival times.

#include "kvdadosplenvo.h"
#include "kvini.h"
#include "kvtestdb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvtest
{
// A connection section of the INI for a test database (embedded Firebird: no Servidor).
inline void GravaBanco(const QString &ini, const char *secao, const BancoTeste &b, bool erp)
{
    const bool pg = b.Driver() == QLatin1String("PG");
    const bool embutido = b.Servidor() == QLatin1String("FB");
    const auto g = [&](const char *k, const QString &v) {
        kvini::Grava(ini, QLatin1String(secao), QLatin1String(k), v);
    };
    g("Banco", erp ? (pg ? QStringLiteral("POSTGRES") : QStringLiteral("FIREBIRD")) : b.Driver());
    g("Servidor", embutido ? QString() : b.DatabaseName().section(QLatin1Char(':'), 0, 0));
    g("Base", embutido ? b.DatabaseName() : b.DatabaseName().section(QLatin1Char(':'), 1));
    g("Usuario", b.User());
    g("Senha", b.Password());
}

// The Plenvo runner's configuration on the given databases, one cycle a second.
inline void GravaIniPlenvo(const QString &ini, const BancoTeste &erp, const BancoTeste &troca)
{
    QFile::remove(ini);
    kvini::Grava(ini, QStringLiteral("Plataforma"), QStringLiteral("Tipo"), QStringLiteral("VEXLOMANUAL"));
    kvini::Grava(ini, QStringLiteral("Plataforma"), QStringLiteral("TransPadrao"), QStringLiteral("999"));
    GravaBanco(ini, "Banco1", erp, true);
    kvini::Grava(ini, QStringLiteral("Banco1"), QStringLiteral("Empresa"), QStringLiteral("_001"));
    GravaBanco(ini, "Banco2", troca, false);
    kvini::Grava(ini, QStringLiteral("Timer"), QStringLiteral("Monitoramento"), QStringLiteral("1"));
    kvini::Grava(ini, QStringLiteral("Timer"), QStringLiteral("Espera"), QStringLiteral("0"));
}

// The environment of a runner on the test servers (the PostgreSQL port of an INI without one).
inline QProcessEnvironment AmbienteMonitor()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPORT"), qEnvironmentVariable("KV_PGPORT"));
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    env.remove(QStringLiteral("WATCHDOG_USEC"));
    env.remove(QStringLiteral("WATCHDOG_PID"));
    return env;
}

// A datagram socket standing in for the service manager.
class SocketNotifica
{
public:
    struct Mensagem {
        qint64 ms; // since the socket was made
        QString texto;
    };
    SocketNotifica()
    {
        FCaminho = FDir.filePath(QStringLiteral("notify"));
        FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray c = FCaminho.toLocal8Bit();
        qstrncpy(a.sun_path, c.constData(), sizeof a.sun_path);
        if (::bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(FFd);
            FFd = -1;
        }
        FRelogio.start();
    }
    ~SocketNotifica()
    {
        if (FFd >= 0) ::close(FFd);
    }
    bool Valido() const { return FFd >= 0; }
    QString Caminho() const { return FCaminho; }
    // Reads what arrived.
    void Le()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
            if (n <= 0) return;
            Mensagens.push_back({FRelogio.elapsed(), QString::fromUtf8(buf, int(n))});
        }
    }
    // Waits (reading, and keeping the process's pipes drained) until pred holds; false on time-out.
    bool Espera(const std::function<bool()> &pred, int ms, QProcess *p = nullptr)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            Le();
            if (pred()) return true;
            if (t.elapsed() > ms) return false;
            // The test's own servers (a webhook receiver) answer meanwhile.
            QTest::qWait(20);
            if (p) {
                Saida += QString::fromUtf8(p->readAllStandardOutput());
                Erros += QString::fromUtf8(p->readAllStandardError());
            }
        }
    }
    // Index of the first message with the line, -1 when none.
    int Indice(const QString &linha, int desde = 0) const
    {
        for (int i = desde; i < Mensagens.size(); ++i)
            if (Mensagens[i].texto.split(QLatin1Char('\n')).contains(linha)) return i;
        return -1;
    }
    QStringList Situacoes() const
    {
        QStringList r;
        for (const auto &m : Mensagens)
            for (const QString &l : m.texto.split(QLatin1Char('\n')))
                if (l.startsWith(QLatin1String("STATUS="))) r << l.mid(7);
        return r;
    }
    QString Tudo() const
    {
        QString r;
        for (const auto &m : Mensagens)
            r += QStringLiteral("[%1] %2\n").arg(m.ms).arg(m.texto);
        return r;
    }
    QList<Mensagem> Mensagens;
    QString Saida, Erros;

private:
    QTemporaryDir FDir;
    QString FCaminho;
    int FFd = -1;
    QElapsedTimer FRelogio;
};
} // namespace kvtest
