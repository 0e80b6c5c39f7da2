#pragma once
// Execution time-outs: a watchdog thread that cancels a running statement from outside once
// its time is up (the server then fails the statement). Arming and disarming cost a lock, not
// a round trip to the server, so a time-out can change from one statement to the next freely.

#include <chrono>
#include <functional>

namespace kvrelogio
{

// Calls cancela() from the watchdog thread when `prazo` passes before Desarma(id).
int Arma(std::chrono::milliseconds prazo, std::function<void()> cancela);
// Returns true when the time was up and cancela() ran. After it returns, cancela() will not run.
bool Desarma(int id);

} // namespace kvrelogio
