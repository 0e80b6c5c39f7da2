// kvjadlog: the Jadlog shipper API simulator for the demo and for manual trials.
//   kvjadlog [--porta N] [--roteiro arquivo] [--regra FATURA=resposta]... [--atraso ms]
//            [--cert arquivo.pem --key arquivo.key] [--redireciona-status N] [--redireciona-para URL]
// The token it accepts comes from the environment variable KVJADLOG_TOKEN or from the first line
// of the file named by --token-arquivo (never from the command line, which other users can read).
// A script file holds one answer per line (see TKVSimuladorJadlog::LeResposta); "#" starts a
// comment. Without a script or a rule the first order of an invoice gets a new shipment id and a
// later one the "already sent" answer. The old order path answers a redirect (307 unless
// --redireciona-status says another) to the order path or to --redireciona-para.

#include "kvsimjadlog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulador da API de pedidos do embarcador Jadlog"));
    p.addHelpOption();
    const QCommandLineOption porta(QStringLiteral("porta"), QStringLiteral("porta TCP (8089)"),
                                   QStringLiteral("n"), QStringLiteral("8089"));
    const QCommandLineOption tokenArquivo(QStringLiteral("token-arquivo"),
                                          QStringLiteral("arquivo cuja primeira linha é o token aceito"),
                                          QStringLiteral("arquivo"));
    const QCommandLineOption roteiro(QStringLiteral("roteiro"),
                                     QStringLiteral("respostas, uma por linha, em ordem"),
                                     QStringLiteral("arquivo"));
    const QCommandLineOption regra(QStringLiteral("regra"),
                                   QStringLiteral("resposta de uma nota: FATURA=resposta"),
                                   QStringLiteral("regra"));
    const QCommandLineOption atraso(QStringLiteral("atraso"), QStringLiteral("atraso de cada resposta em ms"),
                                    QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("certificado PEM (HTTPS)"),
                                  QStringLiteral("arquivo"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("chave privada PEM (HTTPS)"),
                                 QStringLiteral("arquivo"));
    const QCommandLineOption redirecionaStatus(
        QStringLiteral("redireciona-status"),
        QStringLiteral("status do redirecionamento do caminho antigo (301, 302, 303, 307, 308)"),
        QStringLiteral("n"), QStringLiteral("307"));
    const QCommandLineOption redirecionaPara(
        QStringLiteral("redireciona-para"), QStringLiteral("endereço para onde o caminho antigo redireciona"),
        QStringLiteral("url"));
    p.addOptions(
        {porta, tokenArquivo, roteiro, regra, atraso, cert, key, redirecionaStatus, redirecionaPara});
    p.process(app);
    QTextStream out(stdout), err(stderr);

    TKVSimuladorJadlog sim;
    sim.Token = qEnvironmentVariable("KVJADLOG_TOKEN").trimmed();
    if (p.isSet(tokenArquivo)) {
        QFile f(p.value(tokenArquivo));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "kvjadlog: não abriu " << p.value(tokenArquivo) << "\n";
            return 2;
        }
        sim.Token = QString::fromUtf8(f.readLine()).trimmed();
    }
    if (sim.Token.isEmpty()) {
        err << "kvjadlog: sem token (KVJADLOG_TOKEN ou --token-arquivo); todo pedido terá HTTP 401\n";
    }
    sim.AtrasoPadraoMs = p.value(atraso).toInt();
    sim.StatusRedireciona = p.value(redirecionaStatus).toInt();
    if (sim.StatusRedireciona < 300 || sim.StatusRedireciona > 399) {
        err << "kvjadlog: --redireciona-status espera um status 3xx\n";
        return 2;
    }
    if (p.isSet(redirecionaPara)) sim.Redireciona = QUrl(p.value(redirecionaPara));
    QString erro;
    if (p.isSet(roteiro)) {
        QFile f(p.value(roteiro));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            err << "kvjadlog: não abriu " << p.value(roteiro) << "\n";
            return 2;
        }
        while (!f.atEnd()) {
            const QString linha = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
            if (linha.isEmpty()) continue;
            TKVSimuladorJadlog::Resposta r;
            if (!TKVSimuladorJadlog::LeResposta(linha, r, &erro)) {
                err << "kvjadlog: " << erro << "\n";
                return 2;
            }
            sim.Roteiro.enqueue(r);
        }
    }
    for (const QString &r : p.values(regra)) {
        const int igual = int(r.indexOf(QLatin1Char('=')));
        TKVSimuladorJadlog::Resposta resp;
        if (igual <= 0 || !TKVSimuladorJadlog::LeResposta(r.mid(igual + 1), resp, &erro)) {
            err << "kvjadlog: regra inválida " << r << " " << erro << "\n";
            return 2;
        }
        sim.DefineRegra(r.left(igual), resp);
    }
    if (p.isSet(cert)) {
        QFile c(p.value(cert)), k(p.value(key));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            err << "kvjadlog: não abriu o certificado ou a chave\n";
            return 2;
        }
        sim.UsaTLS(QSslCertificate(&c, QSsl::Pem), QSslKey(&k, QSsl::Rsa, QSsl::Pem));
    }
    if (!sim.Inicia(QHostAddress::LocalHost, quint16(p.value(porta).toUInt()))) {
        err << "kvjadlog: não abriu a porta " << p.value(porta) << "\n";
        return 1;
    }
    out << "kvjadlog: pedidos em " << sim.Url().toString() << "\n";
    out.flush();
    // One line per request received, so that a trial can count the orders that arrived.
    int recebidas = 0;
    sim.AoReceber = [&out, &recebidas](const TKVSimuladorJadlog::Requisicao &r) {
        out << "kvjadlog: " << ++recebidas << " " << r.Metodo << " " << r.Caminho << " (" << r.Corpo.size()
            << " bytes)\n";
        out.flush();
    };
    return app.exec();
}
