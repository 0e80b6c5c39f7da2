// Entry of the freight-integration monitor: one main window; the program takes no arguments.

#include "fmkvvexlo.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KV_Vexlo"));
    QApplication::setQuitOnLastWindowClosed(true);
    TFmKV_Vexlo janela;
    janela.show();
    return QApplication::exec();
}
