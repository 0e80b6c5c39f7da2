// Entry of the freight-integration monitor: one main window; the program takes no arguments.

#include "fmkvvexlo.h"
#include "kvdialogos.h"
#include "kvsinais.h"

#include <QApplication>

int main(int argc, char **argv)
{
    TKVSinais::Bloqueia(); // before any thread starts (the windowing system's, the database engines')
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KV_Vexlo"));
    KVInstalaTraducaoQt(); // Qt's own buttons and dialogs in Portuguese ("Sim", "Não", "Cancelar")
    QApplication::setQuitOnLastWindowClosed(true);
    // SIGTERM (a session ending, a service manager) or SIGINT: the program ends as by "Fechar";
    // uncommitted work is rolled back when the connections close.
    TKVSinais sinais;
    QObject::connect(&sinais, &TKVSinais::Parar, &app, &QCoreApplication::quit);
    TFmKV_Vexlo janela;
    janela.show();
    return QApplication::exec();
}
