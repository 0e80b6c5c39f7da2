// kvplenvo: plays the Plenvo platform on the exchange database named by the [Banco2] section of a
// KV_Vexlo.ini, answering the monitor's rows on a timer.
//   kvplenvo [--ini FILE] [--intervalo MS] [--atraso MS] [--escolha
//   cotacoes|transportadora|alternada|nenhuma]
//            [--tolv-sem-resposta] [--passos N]

#include "kvnucleo.h"
#include "kvsimplenvo.h"
#include "kvsinais.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    TKVSinais::Bloqueia(); // before the database engine starts its threads
    QCoreApplication app(argc, argv);
    TKVSinais sinais;
    QCoreApplication::setApplicationName(QStringLiteral("kvplenvo"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulador da plataforma Plenvo nas tabelas de troca"));
    p.addHelpOption();
    p.addOption({QStringLiteral("ini"),
                 QStringLiteral("KV_Vexlo.ini cuja secao [Banco2] nomeia a base de troca"),
                 QStringLiteral("arquivo"), QStringLiteral("KV_Vexlo.ini")});
    p.addOption({QStringLiteral("intervalo"), QStringLiteral("ms entre passadas"), QStringLiteral("ms"),
                 QStringLiteral("1000")});
    p.addOption({QStringLiteral("atraso"), QStringLiteral("ms antes de responder uma linha"),
                 QStringLiteral("ms"), QStringLiteral("3000")});
    p.addOption({QStringLiteral("escolha"), QStringLiteral("cotacoes, transportadora, alternada ou nenhuma"),
                 QStringLiteral("modo"), QStringLiteral("alternada")});
    p.addOption(
        {QStringLiteral("tolv-sem-resposta"), QStringLiteral("responde 3 nas linhas da INTEGRACAO_TOLV")});
    p.addOption({QStringLiteral("passos"), QStringLiteral("encerra depois de N passadas (0: nunca)"),
                 QStringLiteral("n"), QStringLiteral("0")});
    p.process(app);
    QTextStream out(stdout), err(stderr);

    // Without --ini, KV_Vexlo.ini is looked up in the current folder.
    const QFileInfo ini(p.value(QStringLiteral("ini")));
    if (!ini.exists()) {
        err << "kvplenvo: arquivo de configuracao nao encontrado: " << ini.filePath() << "\n";
        return 1;
    }
    // The core is given the configuration's folder, not the file path. ConectaTroca reports
    // failure by throwing.
    TKVNucleo nucleo(ini.absolutePath());
    try {
        nucleo.ConectaTroca();
    } catch (const Exception &e) {
        err << "kvplenvo: " << e.Message() << "\n";
        return 1;
    }
    TKVSimPlenvo sim(nucleo.KVDatabase2);
    // Matching ignores case. For alternada, the simulator's default is left in place.
    const QString escolha = p.value(QStringLiteral("escolha")).toLower();
    if (escolha == QLatin1String("cotacoes"))
        sim.escolha = TKVSimPlenvo::Escolha::Cotacoes;
    else if (escolha == QLatin1String("transportadora"))
        sim.escolha = TKVSimPlenvo::Escolha::Transportadora;
    else if (escolha == QLatin1String("nenhuma"))
        sim.escolha = TKVSimPlenvo::Escolha::Nenhuma;
    else if (escolha != QLatin1String("alternada")) {
        err << "kvplenvo: escolha desconhecida: " << escolha << "\n";
        return 1;
    }
    // A non-numeric --atraso reads as 0, so rows are answered the first time they are seen.
    sim.atrasoMs = p.value(QStringLiteral("atraso")).toInt();
    sim.tolvResponde = !p.isSet(QStringLiteral("tolv-sem-resposta"));
    // Flushed on every line so each answer shows up at once when the output is piped.
    sim.Registro = [&out](const QString &s) {
        out << s << "\n";
        out.flush();
    };
    const int passos = p.value(QStringLiteral("passos")).toInt();
    int feitos = 0;
    QTimer timer;
    // Floored at 10 ms. A non-numeric value reads as 0 and becomes 10.
    timer.setInterval(std::max(10, p.value(QStringLiteral("intervalo")).toInt()));
    int rc = 0;
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        // A stop request is checked at the start of a tick, so the program only ends between
        // passes.
        if (sinais.PararPedido()) {
            out << "kvplenvo: encerrado\n";
            out.flush();
            app.exit(rc);
            return;
        }
        try {
            sim.Passo();
        } catch (const Exception &e) {
            err << "kvplenvo: " << e.Message() << "\n";
            err.flush();
            // A failing pass does not stop the timer. rc carries 1 into the exit code whenever the
            // loop ends.
            rc = 1;
        }
        // Failed passes count toward --passos too. With 0 the loop runs until a stop request.
        if (passos > 0 && ++feitos >= passos) app.exit(rc);
    });
    out << "kvplenvo: respondendo na base de troca de " << ini.filePath() << "\n";
    out.flush();
    timer.start();
    // Returns the code passed to app.exit.
    return app.exec();
}
