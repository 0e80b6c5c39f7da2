#pragma once
// kvmonitor: the monitor without a window. Each platform mode is one TKVModoMonitor, made by its
// own file (kvmonitor_<modo>.cpp) and listed in CriaModoMonitor (kvmonitor_modos.cpp).

#include "kvnucleo.h"

#include <QString>

#include <memory>

class TKVModoMonitor
{
public:
    virtual ~TKVModoMonitor() = default;
    // Reads the mode's settings and connects what it needs; raises Exception with a clear text.
    virtual void Prepara() = 0;
    // One cycle; false when it ended with an outer error (already reported).
    virtual bool Ciclo() = 0;
    // Time between the end of a cycle and the start of the next, in milliseconds.
    virtual int IntervaloMs() const = 0;
};

// Exit status of a configuration that cannot be read or holds a value no restart would mend (the
// unit's RestartPreventExitStatus=); LSB's "program is not configured".
constexpr int SaidaConfiguracao = 6;

// kvmonitor --verifica: the pre-flight check of the configuration file (and, unless offline, of
// the connections, tables and platform). The exit status.
int VerificaConfiguracao(const QString &arquivoIni, bool offline, TKVRelato &relato);

// The mode of nucleo.sPlataforma; nullptr with erro set when the mode cannot run without a window.
std::unique_ptr<TKVModoMonitor> CriaModoMonitor(TKVNucleo &nucleo, TKVRelato &relato, QString *erro);

// Modes (one file each).
std::unique_ptr<TKVModoMonitor> CriaModoPlenvo(TKVNucleo &nucleo, TKVRelato &relato);
std::unique_ptr<TKVModoMonitor> CriaModoTolv(TKVNucleo &nucleo, TKVRelato &relato);
std::unique_ptr<TKVModoMonitor> CriaModoJadlog(TKVNucleo &nucleo, TKVRelato &relato);
