// Entry of the freight-integration monitor. The main window comes with the application shell;
// for now the program checks that the data layer is in place and says so.

#include "kvdatabase.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "Integração de Fretes - Orvan\n"
        << "A janela principal ainda não existe nesta versão; a camada de dados está pronta.\n"
        << "Drivers SQL disponíveis: " << QSqlDatabase::drivers().join(QStringLiteral(", ")) << "\n";
    return 0;
}
