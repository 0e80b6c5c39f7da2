#pragma once
// Registration windows by class name. The search window's "Incluir novo" opens the window whose
// class name the stored search definition gives; the windows that can be opened this way are
// registered here by the code that owns them (in place of loading a module and asking it for a
// class). A module name only groups registrations: "loading" it runs its registration once.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kvtelas
{

using TFabricaTela = std::function<QWidget *(QWidget *parent)>;

// Registers (or replaces) the window class `classe`.
void RegistraClasse(const QString &classe, TFabricaTela fabrica);
void RemoveClasse(const QString &classe);
bool ClasseRegistrada(const QString &classe);
// A new window of that class (nullptr when the class is not registered). The factory may throw.
QWidget *CriaTela(const QString &classe, QWidget *parent = nullptr);

// A module: its registration runs the first time it is loaded.
void RegistraModulo(const QString &modulo, std::function<void()> registra);
// Loads a module; throws Exception with a clear message when no module of that name exists.
void CarregaModulo(const QString &modulo);

} // namespace kvtelas
