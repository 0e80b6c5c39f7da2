// Prepares the demo installation used by ./run.sh: the databases (once) and the INI beside the
// program (only when there is none, so the operator's own choices stay).
//   kvdemo <folder of the databases> <path of KV_Vexlo.ini> [mode]
// A mode given (DATAFRETE, JADLOG, ...) is written into Plataforma/Tipo of the INI; JADLOG also
// gets a random Plataforma/Token when it has none.

#include "kvdemo.h"
#include "kvini.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3 && argc != 4) {
        err << "uso: kvdemo <pasta dos bancos> <KV_Vexlo.ini> [modo]\n";
        return 2;
    }
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    const QString ini = QString::fromLocal8Bit(argv[2]);
    QString erro;
    if (!kvdemo::CriaBancos(pasta, &erro)) {
        err << "kvdemo: " << erro << "\n";
        return 1;
    }
    if (!QFile::exists(ini) && !kvdemo::EscreveIni(ini, pasta, QStringLiteral("VEXLOMANUAL"), &erro)) {
        err << "kvdemo: " << erro << "\n";
        return 1;
    }
    if (argc == 4 && !kvini::Grava(ini, QStringLiteral("Plataforma"), QStringLiteral("Tipo"),
                                   QString::fromLocal8Bit(argv[3]).toUpper(), &erro)) {
        err << "kvdemo: " << erro << "\n";
        return 1;
    }
    // The Jadlog simulator and the monitor share a token made for this installation (./run.sh
    // hands it to kvjadlog); none is built into the programs.
    if (argc == 4 && QString::fromLocal8Bit(argv[3]).toUpper() == QLatin1String("JADLOG") &&
        kvini::Le(ini, QStringLiteral("Plataforma"), QStringLiteral("Token")).isEmpty()) {
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
        if (!kvini::Grava(ini, QStringLiteral("Plataforma"), QStringLiteral("Token"),
                          QString::fromLatin1(bytes.toHex()), &erro)) {
            err << "kvdemo: " << erro << "\n";
            return 1;
        }
    }
    return 0;
}
