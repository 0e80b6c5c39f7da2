/*
 * Keeps two registries keyed by the trimmed, upper-case name: window factories by class name, and
 * module registration functions. Creating a window looks up its factory and calls it. Loading a
 * module runs its registration the first time only, so the classes it registers exist before they
 * are looked up.
 */
#include "kvregistrotelas.h"

#include "kverros.h"

#include <QHash>
#include <QWidget>

namespace kvtelas
{

namespace
{
struct Modulo {
    std::function<void()> registra;
    bool carregado = false;
};
// Names compared without case, as class names are in the ERP's menu table.
QHash<QString, TFabricaTela> &Classes()
{
    static QHash<QString, TFabricaTela> c;
    return c;
}
QHash<QString, Modulo> &Modulos()
{
    static QHash<QString, Modulo> m;
    return m;
}
} // namespace

void RegistraClasse(const QString &classe, TFabricaTela fabrica)
{
    // The key is trimmed and upper-cased, so " tfrmCliente " and "TFRMCLIENTE" name the same
    // entry; a second registration replaces the first.
    Classes().insert(classe.trimmed().toUpper(), std::move(fabrica));
}

void RemoveClasse(const QString &classe)
{
    Classes().remove(classe.trimmed().toUpper());
}

bool ClasseRegistrada(const QString &classe)
{
    return Classes().contains(classe.trimmed().toUpper());
}

QWidget *CriaTela(const QString &classe, QWidget *parent)
{
    const auto it = Classes().constFind(classe.trimmed().toUpper());
    // A name that is registered with an empty factory gives nullptr, just as an unregistered name
    // does.
    if (it == Classes().constEnd() || !*it) return nullptr;
    return (*it)(parent);
}

void RegistraModulo(const QString &modulo, std::function<void()> registra)
{
    // Registering a module again resets it to not loaded, so the next CarregaModulo runs the new
    // function.
    Modulos().insert(modulo.trimmed().toUpper(), Modulo{std::move(registra), false});
}

void CarregaModulo(const QString &modulo)
{
    const auto it = Modulos().find(modulo.trimmed().toUpper());
    if (it == Modulos().end())
        throw Exception(QStringLiteral("Módulo \"%1\" não encontrado.").arg(modulo.trimmed()));
    // The flag is set even when the function is empty. If the function throws, the flag stays
    // false and the next load tries again.
    if (!it->carregado) {
        if (it->registra) it->registra();
        it->carregado = true;
    }
}

} // namespace kvtelas
