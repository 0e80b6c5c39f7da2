/*
 * Maps the configured platform type to the monitor mode that runs it: JADLOG and VEXLOMANUAL get
 * their own modes, DATAFRETE is refused with a text in erro and a null result, and every other
 * value falls back to the older exchange-table mode.
 */
#include "kvmonitor.h"

std::unique_ptr<TKVModoMonitor> CriaModoMonitor(TKVNucleo &nucleo, TKVRelato &relato, QString *erro)
{
    const QString &p = nucleo.sPlataforma;
    if (p == QLatin1String("DATAFRETE")) {
        *erro = QStringLiteral("O modo DATAFRETE (Plataforma/Tipo) e interativo: a cotacao e a escolha das "
                               "transportadoras sao feitas na janela do KV_Vexlo. O kvmonitor roda os modos "
                               "VEXLOMANUAL, JADLOG e Tolv.");
        return nullptr;
    }
    if (p == QLatin1String("JADLOG")) return CriaModoJadlog(nucleo, relato);
    if (p == QLatin1String("VEXLOMANUAL")) return CriaModoPlenvo(nucleo, relato);
    return CriaModoTolv(nucleo, relato); // any other type: the older exchange table
}
