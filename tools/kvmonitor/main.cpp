// kvmonitor [--ini FILE] [--ciclos N] [--verifica [--offline]]
// Runs the configured integration's cycle without a window, for a server without a desktop: the
// same KV_Vexlo.ini and the same integration classes as KV_Vexlo. Memo lines go to standard
// output, outer errors to standard error. With --ciclos N it runs N cycles back to back and
// exits 0 when none ended with an error, 1 otherwise; SIGINT or SIGTERM end it after the running
// cycle.
// Under systemd (Type=notify) it tells the manager when it is ready, the outcome of each cycle, the
// watchdog's pings and the stop. A configuration that cannot be read exits with SaidaConfiguracao.

#include "kverros.h"
#include "kvmonitor.h"
#include "kvmonitor_servico.h"
#include "kvnotifica.h"
#include "kvsinais.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

namespace
{
class TRelatoConsole : public TKVRelato
{
public:
    QTextStream out{stdout}, err{stderr};
    void RegistraLog(const QString &texto) override
    {
        out << TKVNucleo::LinhaDeLog(texto, QDateTime::currentDateTime()) << '\n';
        out.flush();
    }
    QString ultimoErro;
    void MostraErro(const QString &texto) override
    {
        ultimoErro = texto;
        err << TKVNucleo::LinhaDeLog(texto, QDateTime::currentDateTime()) << '\n';
        err.flush();
    }
    void MostraInformacao(const QString &texto) override { RegistraLog(texto); }
    bool Pergunta(const QString &) override { return false; }
};

// The status line of a cycle: "ciclo 1234 ok 0,8 s", or the failures in a row and the last error
// on one line.
QString LinhaDeSituacao(qint64 ciclo, bool ok, double segundos, int falhasSeguidas, QString erro)
{
    if (ok)
        return QStringLiteral("ciclo %1 ok %2 s")
            .arg(ciclo)
            .arg(QString::number(segundos, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
    erro = erro.simplified();
    if (erro.size() > 200) erro = erro.left(199) + QChar(0x2026);
    return QStringLiteral("%1 %2 com erro: %3")
        .arg(falhasSeguidas)
        .arg(falhasSeguidas == 1 ? QStringLiteral("ciclo") : QStringLiteral("ciclos"), erro);
}
} // namespace

int main(int argc, char **argv)
{
    TKVSinais::Bloqueia(); // before any thread starts (database engines start their own)
    QCoreApplication app(argc, argv);
    TKVSinais sinais;
    QCoreApplication::setApplicationName(QStringLiteral("kvmonitor"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Monitor de integracao de fretes sem janela"));
    p.addHelpOption();
    p.addOption({QStringLiteral("ini"), QStringLiteral("arquivo de configuracao (KV_Vexlo.ini)"),
                 QStringLiteral("arquivo")});
    p.addOption(
        {QStringLiteral("ciclos"), QStringLiteral("roda N ciclos seguidos e encerra"), QStringLiteral("n")});
    p.addOption(
        {QStringLiteral("verifica"),
         QStringLiteral("verifica a configuracao, as conexoes, as tabelas e a plataforma, e encerra")});
    p.addOption(
        {QStringLiteral("offline"), QStringLiteral("com --verifica: so a configuracao e seus arquivos")});
    p.process(app);
    TRelatoConsole relato;

    QFileInfo ini(p.isSet(QStringLiteral("ini"))
                      ? p.value(QStringLiteral("ini"))
                      : QDir(QCoreApplication::applicationDirPath()).filePath(TKVNucleo::ArquivoIni));
    if (ini.isDir()) ini = QFileInfo(QDir(ini.filePath()).filePath(TKVNucleo::ArquivoIni));
    if (p.isSet(QStringLiteral("verifica")))
        return VerificaConfiguracao(ini.filePath(), p.isSet(QStringLiteral("offline")), relato);
    if (!ini.isFile()) {
        relato.err << "kvmonitor: arquivo de configuracao nao encontrado: " << ini.filePath() << '\n';
        return SaidaConfiguracao;
    }
    if (ini.fileName() != TKVNucleo::ArquivoIni) {
        relato.err << "kvmonitor: o arquivo de configuracao deve se chamar " << TKVNucleo::ArquivoIni
                   << " (a mesma pasta serve ao KV_Vexlo): " << ini.filePath() << '\n';
        return SaidaConfiguracao;
    }
    int ciclos = 0;
    if (p.isSet(QStringLiteral("ciclos"))) {
        bool ok = false;
        ciclos = p.value(QStringLiteral("ciclos")).toInt(&ok);
        if (!ok || ciclos < 1) {
            relato.err << "kvmonitor: --ciclos espera um numero inteiro maior que zero\n";
            return 1;
        }
    }

    TKVNucleo nucleo(ini.absolutePath());
    TKVServicoMonitor servico(nucleo, relato);
    std::unique_ptr<TKVModoMonitor> modo;
    try {
        nucleo.LePlataforma();
        QString erro;
        modo = CriaModoMonitor(nucleo, relato, &erro);
        if (!modo) {
            relato.err << "kvmonitor: " << erro << '\n';
            return SaidaConfiguracao;
        }
        servico.LeConfiguracao();
    } catch (const Exception &e) {
        relato.err << "kvmonitor: " << e.Message() << '\n';
        return SaidaConfiguracao;
    }
    try {
        nucleo.ConectaERP();
        modo->Prepara();
        servico.Inicia();
    } catch (const Exception &e) {
        relato.err << "kvmonitor: " << e.Message() << '\n';
        return 1;
    }

    TKVNotificador notifica;
    qint64 numero = 0;
    int falhasSeguidas = 0;
    const auto rodaCiclo = [&] {
        QElapsedTimer t;
        t.start();
        relato.ultimoErro.clear();
        const bool ok = modo->Ciclo();
        const double segundos = double(t.nsecsElapsed()) / 1e9;
        ++numero;
        falhasSeguidas = ok ? 0 : falhasSeguidas + 1;
        notifica.Situacao(
            LinhaDeSituacao(numero, ok, segundos, falhasSeguidas, servico.Mascara(relato.ultimoErro)));
        servico.AposCiclo(ok, segundos, relato.ultimoErro);
        return ok;
    };

    if (ciclos > 0) {
        notifica.IniciaVigia();
        notifica.Pronto(QStringLiteral("%1 ciclos seguidos").arg(ciclos));
        bool tudoBem = true;
        for (int i = 0; i < ciclos && !sinais.PararPedido(); ++i)
            tudoBem = rodaCiclo() && tudoBem;
        notifica.Parando();
        return tudoBem ? 0 : 1;
    }

    // On the timer: the first cycle one interval after the start, then one interval after the end
    // of each cycle; a stop is noticed within a tenth of a second between cycles.
    relato.RegistraLog(QStringLiteral("Integração ativada"));
    if (!servico.Endereco().isEmpty())
        relato.RegistraLog(
            QStringLiteral("Métricas em http://%1/metrics e saúde em /saude").arg(servico.Endereco()));
    QElapsedTimer desde;
    desde.start();
    QTimer relogio;
    relogio.setInterval(100);
    QObject::connect(&relogio, &QTimer::timeout, &app, [&] {
        if (sinais.PararPedido()) {
            notifica.Parando();
            relato.RegistraLog(QStringLiteral("Integração desativada"));
            app.exit(0);
            return;
        }
        if (desde.elapsed() < modo->IntervaloMs()) return;
        rodaCiclo();
        desde.restart();
    });
    relogio.start();
    notifica.IniciaVigia();
    notifica.Pronto(QStringLiteral("%1 ativada, ciclo a cada %2 s")
                        .arg(nucleo.NomeIntegracao())
                        .arg(modo->IntervaloMs() / 1000.0));
    return app.exec();
}
