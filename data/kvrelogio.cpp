#include "kvrelogio.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kvrelogio
{
namespace
{

using Relogio = std::chrono::steady_clock;

struct Alarme {
    Relogio::time_point quando;
    std::function<void()> cancela;
    bool disparou = false;
};

class Vigia
{
public:
    Vigia() : FThread([this] { Roda(); }) {}
    ~Vigia()
    {
        {
            std::lock_guard trava(FMutex);
            FFim = true;
        }
        FCv.notify_one();
        FThread.join();
    }

    int Arma(std::chrono::milliseconds prazo, std::function<void()> cancela)
    {
        std::lock_guard trava(FMutex);
        const int id = ++FProximo;
        const auto quando = Relogio::now() + prazo;
        FAlarmes.emplace(id, Alarme{quando, std::move(cancela)});
        // The watchdog is woken only when this alarm is due before its planned wake-up (it
        // looks at least once a second), so statements with the usual time-outs of tens of
        // seconds never wake it.
        if (quando < FAcordaEm) {
            FAcordaEm = quando;
            FCv.notify_one();
        }
        return id;
    }

    bool Desarma(int id)
    {
        std::lock_guard trava(FMutex);
        const auto it = FAlarmes.find(id);
        if (it == FAlarmes.end()) return false;
        const bool disparou = it->second.disparou;
        FAlarmes.erase(it);
        return disparou;
    }

private:
    Relogio::time_point Proximo() const
    {
        auto menor = Relogio::time_point::max();
        for (const auto &[id, a] : FAlarmes)
            if (!a.disparou && a.quando < menor) menor = a.quando;
        return menor;
    }

    void Roda()
    {
        std::unique_lock trava(FMutex);
        while (!FFim) {
            FAcordaEm = std::min(Proximo(), Relogio::now() + std::chrono::seconds(1));
            FCv.wait_until(trava, FAcordaEm);
            const auto agora = Relogio::now();
            for (auto &[id, a] : FAlarmes) {
                if (!a.disparou && a.quando <= agora) {
                    a.disparou = true;
                    // Under the lock: once Desarma has returned, no cancel can reach the
                    // connection's next statement.
                    a.cancela();
                }
            }
        }
    }

    std::mutex FMutex;
    std::condition_variable FCv;
    std::map<int, Alarme> FAlarmes;
    int FProximo = 0;
    Relogio::time_point FAcordaEm = Relogio::time_point::max();
    bool FFim = false;
    std::thread FThread;
};

Vigia &Instancia()
{
    static Vigia vigia;
    return vigia;
}

} // namespace

int Arma(std::chrono::milliseconds prazo, std::function<void()> cancela)
{
    return Instancia().Arma(prazo, std::move(cancela));
}

bool Desarma(int id)
{
    return Instancia().Desarma(id);
}

} // namespace kvrelogio
