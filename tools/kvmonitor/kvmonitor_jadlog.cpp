// The JADLOG mode: every Intervalo minutes a selection of the invoices handed to the configured
// carrier and, when it succeeds, the pass that posts their shipment orders.

#include "kverros.h"
#include "kvjadlog.h"
#include "kvmonitor.h"

namespace
{
class TModoJadlog : public TKVModoMonitor
{
public:
    TModoJadlog(TKVNucleo &nucleo, TKVRelato &relato)
        : FNucleo(nucleo), FRelato(relato), FJadlog(nucleo, relato)
    {
    }
    void Prepara() override
    {
        FJadlog.LeConfiguracao();
        // The window's check: a value whose milliseconds no int holds would wrap round to a
        // short or negative interval and post orders back to back.
        FIntervaloMs = FNucleo.LeIntervaloMs(QStringLiteral("Plataforma"), QStringLiteral("Intervalo"), 60000,
                                             QStringLiteral("minutos"));
        FJadlog.CriaTabela();
    }
    bool Ciclo() override
    {
        if (!FJadlog.RestauraConexoes()) return false;
        try {
            if (!FJadlog.SelecionaNotasJadlog()) return false;
            FJadlog.EnviaNotasJadlog();
            return true;
        } catch (const std::exception &e) {
            const auto *x = dynamic_cast<const Exception *>(&e);
            FRelato.MostraErro(FJadlog.SemToken(QStringLiteral("Erro : ") +
                                                (x ? x->Message() : QString::fromUtf8(e.what()))));
            return false;
        }
    }
    int IntervaloMs() const override { return FIntervaloMs; }

private:
    TKVNucleo &FNucleo;
    TKVRelato &FRelato;
    TKVJadlog FJadlog;
    int FIntervaloMs = 300000;
};
} // namespace

std::unique_ptr<TKVModoMonitor> CriaModoJadlog(TKVNucleo &nucleo, TKVRelato &relato)
{
    return std::make_unique<TModoJadlog>(nucleo, relato);
}
