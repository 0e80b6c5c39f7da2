// kvdatafrete: the DataFrete quotation service simulator for the demo and for manual trials.
//   kvdatafrete [--porta N] [--login L --senha S --chave C] [--cert arquivo.pem --key arquivo.key]
//               [--atraso ms] [--aninhado CEP=niveis] [--resultado CEP=arquivo]
// Without credentials it takes any; the demo's invoices get a mix of answers by postal code.
// --aninhado answers that postal code with a result nested that many levels deep; --resultado
// with the text of a file as it stands (a JSON answer written by hand for a trial).

#include "kvsimdatafrete.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

// Builds the simulator from the command line, gives the demo's postal codes fixed scenarios, then
// serves until the process is stopped. Exit code 2 means a bad option or an unreadable file, and 1
// means the port could not be opened.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulador do serviço de cotação DataFrete"));
    p.addHelpOption();
    const QCommandLineOption porta(QStringLiteral("porta"), QStringLiteral("porta TCP (8088)"),
                                   QStringLiteral("n"), QStringLiteral("8088"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("login aceito"),
                                   QStringLiteral("l"));
    const QCommandLineOption senha(QStringLiteral("senha"), QStringLiteral("senha aceita"),
                                   QStringLiteral("s"));
    const QCommandLineOption chave(QStringLiteral("chave"), QStringLiteral("chave aceita"),
                                   QStringLiteral("c"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("certificado PEM (HTTPS)"),
                                  QStringLiteral("arquivo"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("chave privada PEM (HTTPS)"),
                                 QStringLiteral("arquivo"));
    const QCommandLineOption atraso(QStringLiteral("atraso"), QStringLiteral("atraso de cada resposta em ms"),
                                    QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption aninhado(QStringLiteral("aninhado"),
                                      QStringLiteral("resposta aninhada para um CEP: CEP=niveis"),
                                      QStringLiteral("cep=niveis"));
    const QCommandLineOption resultado(QStringLiteral("resultado"),
                                       QStringLiteral("resultado de um CEP lido de um arquivo: CEP=arquivo"),
                                       QStringLiteral("cep=arquivo"));
    p.addOptions({porta, login, senha, chave, cert, key, atraso, aninhado, resultado});
    // process() deals with --help and unknown options itself and ends the program, so the code
    // below only sees options that parsed.
    p.process(app);
    QTextStream out(stdout), err(stderr);

    TKVSimuladorDataFrete sim;
    sim.Login = p.value(login);
    sim.Senha = p.value(senha);
    sim.Chave = p.value(chave);
    // toInt() gives 0 for a value that is not a number, which means no default delay.
    sim.AtrasoPadraoMs = p.value(atraso).toInt();
    // Only --cert turns on HTTPS. Without --key, the second QFile has an empty name and cannot
    // open, so the program stops with exit 2.
    if (p.isSet(cert)) {
        QFile c(p.value(cert)), k(p.value(key));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            err << "kvdatafrete: não abriu o certificado ou a chave\n";
            return 2;
        }
        // The key is read as an RSA PEM key. TLS is set up here, before Inicia, as the header
        // requires.
        sim.UsaTLS(QSslCertificate(&c, QSsl::Pem), QSslKey(&k, QSsl::Rsa, QSsl::Pem));
    }

    // The demo's invoices waiting for a carrier, by their customers' postal codes.
    using C = TKVSimuladorDataFrete::Cenario;
    // Each scenario is {type, text, HTTP status, delay in ms}. A Resultado text is sent unchanged
    // as the getValorFrete string; here it is a codigo_retorno 2 refusal.
    sim.DefineCenario(
        QStringLiteral("90110150"),
        {C::Resultado,
         QStringLiteral("{\"codigo_retorno\":2,\"data\":\"CEP de destino nao atendido pelas tabelas "
                        "contratadas\"}"),
         200, 0});
    // A success code whose quote list is empty.
    sim.DefineCenario(QStringLiteral("79300010"),
                      {C::Resultado, QStringLiteral("{\"codigo_retorno\":1,\"data\":[]}"), 200, 0});
    sim.DefineCenario(
        QStringLiteral("13010-070"),
        {C::Resultado,
         QStringLiteral("{\"codigo_retorno\":1,\"data\":[{\"cnpj_transportador\":\"09227654000127\","
                        "\"valor_frete\":61.4,\"prazo\":6,\"cod_tabela\":\"N1\",\"descricao\":"
                        "\"Nacional\"}]}"),
         200, 0});
    // Generated quotes, with each answer sent only after a 1500 ms delay.
    sim.DefineCenario(QStringLiteral("38402000"), {C::Cotacoes, QString(), 200, 1500});
    // Per the header, a Falha scenario is answered as a SOAP fault with HTTP 500.
    sim.DefineCenario(QStringLiteral("95020002"),
                      {C::Falha, QStringLiteral("Servico temporariamente indisponivel"), 500, 0});
    // --aninhado may be given more than once. For example, "01001000=50" makes that code's result
    // nest 50 levels deep, with codigo_retorno 2.
    for (const QString &a : p.values(aninhado)) {
        bool ok = false;
        // section('=', 1) keeps everything after the first '=', so "CEP=3=4" yields "3=4". That
        // fails toInt and the option is rejected.
        const int niveis = a.section(QLatin1Char('='), 1).toInt(&ok);
        if (!ok || niveis < 1 || a.section(QLatin1Char('='), 0, 0).isEmpty()) {
            err << "kvdatafrete: --aninhado espera CEP=niveis: " << a << "\n";
            return 2;
        }
        sim.DefineCenario(a.section(QLatin1Char('='), 0, 0),
                          {C::Resultado, TKVSimuladorDataFrete::ResultadoAninhado(2, niveis), 200, 0});
    }
    // The file is read as UTF-8 and trimmed, so a trailing newline left by an editor is not part
    // of the result. An empty postal code or an unreadable file gives exit 2.
    for (const QString &r : p.values(resultado)) {
        QFile f(r.section(QLatin1Char('='), 1));
        if (r.section(QLatin1Char('='), 0, 0).isEmpty() || !f.open(QIODevice::ReadOnly)) {
            err << "kvdatafrete: --resultado espera CEP=arquivo legível: " << r << "\n";
            return 2;
        }
        sim.DefineCenario(r.section(QLatin1Char('='), 0, 0),
                          {C::Resultado, QString::fromUtf8(f.readAll()).trimmed(), 200, 0});
    }

    // The port is parsed with toUInt and cut to 16 bits, so 70000 becomes 4464. A value that is
    // not a number gives 0, which Inicia takes as any free port. A return of 0 from Inicia means
    // failure.
    if (!sim.Inicia(QHostAddress::LocalHost, quint16(p.value(porta).toUInt()))) {
        err << "kvdatafrete: não abriu a porta " << p.value(porta) << "\n";
        return 1;
    }
    out << "kvdatafrete: WSDL em " << sim.UrlWSDL().toString() << "\n";
    // Flushed so the line appears before exec() blocks.
    out.flush();
    return app.exec();
}
