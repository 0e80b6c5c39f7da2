// The exchange-table modes: VEXLOMANUAL runs CicloPlenvo every Monitoramento seconds; the older
// single-table mode runs CicloTolv on the same interval, waiting Espera seconds per invoice.

#include "kvmonitor.h"
#include "kvplenvo.h"

namespace
{
class TModoTroca : public TKVModoMonitor
{
public:
    TModoTroca(TKVNucleo &nucleo, TKVRelato &relato, bool tolv)
        : FNucleo(nucleo), FPlenvo(nucleo, relato), FTolv(tolv)
    {
    }
    void Prepara() override
    {
        FNucleo.ConectaTroca();
        FIntervaloMs = FNucleo.LeIntervaloMs(QStringLiteral("Timer"), QStringLiteral("Monitoramento"), 1000,
                                             QStringLiteral("segundos"));
        FPlenvo.IEspera = FNucleo.LeInteiro(QStringLiteral("Timer"), QStringLiteral("Espera"));
    }
    bool Ciclo() override { return FTolv ? FPlenvo.CicloTolv() : FPlenvo.CicloPlenvo(); }
    int IntervaloMs() const override { return FIntervaloMs; }

private:
    TKVNucleo &FNucleo;
    TKVPlenvo FPlenvo;
    bool FTolv;
    int FIntervaloMs = 10000;
};
} // namespace

std::unique_ptr<TKVModoMonitor> CriaModoPlenvo(TKVNucleo &nucleo, TKVRelato &relato)
{
    return std::make_unique<TModoTroca>(nucleo, relato, false);
}

std::unique_ptr<TKVModoMonitor> CriaModoTolv(TKVNucleo &nucleo, TKVRelato &relato)
{
    return std::make_unique<TModoTroca>(nucleo, relato, true);
}
