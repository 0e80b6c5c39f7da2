// kvmonitor in JADLOG mode against the kvjadlog program, both run as their own processes on an ERP
// database of the test PostgreSQL (embedded Firebird admits one process per file): "--ciclos 1"
// runs one selection and one pass, writes the memo lines to standard output (the token in none of
// them), records the tracking rows and exits 0; a cycle whose selection fails exits 1; an
// Intervalo no timer can hold stops it before any cycle.

#include "kvdadosjadlog.h"
#include "kvini.h"
#include "kvtestdb.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace
{
const QString Token = QStringLiteral("monitor-5d1e77");
}

class TstKVMonitorJadlog : public QObject
{
    Q_OBJECT

    static QProcessEnvironment Ambiente()
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The ERP connection of the INI has no port: libpq takes the test server's from PGPORT.
        e.insert(QStringLiteral("PGPORT"), qEnvironmentVariable("KV_PGPORT"));
        e.insert(QStringLiteral("KVJADLOG_TOKEN"), Token);
        return e;
    }
    // The runner's configuration: JADLOG mode, the ERP on the test PostgreSQL.
    static bool EscreveIni(const QString &ini, const kvtest::BancoTeste &banco, quint16 porta,
                           const QString &transportadora, const QString &intervalo)
    {
        const QList<std::array<QString, 3>> valores = {
            {"Plataforma", "Tipo", "JADLOG"},
            {"Plataforma", "Endereco",
             QStringLiteral("http://127.0.0.1:%1/embarcador/api/pedido/incluir").arg(porta)},
            {"Plataforma", "Token", Token},
            {"Plataforma", "Transportadora", transportadora},
            {"Plataforma", "Intervalo", intervalo},
            {"Banco1", "Banco", "POSTGRES"},
            {"Banco1", "Servidor", banco.DatabaseName().section(QLatin1Char(':'), 0, 0)},
            {"Banco1", "Base", banco.DatabaseName().section(QLatin1Char(':'), 1)},
            {"Banco1", "Usuario", banco.User()},
            {"Banco1", "Senha", banco.Password()},
            {"Banco1", "Empresa", "_001"}};
        for (const auto &[secao, chave, valor] : valores)
            if (!kvini::Grava(ini, secao, chave, valor)) return false;
        return true;
    }

private slots:
    void umCiclo_data()
    {
        QTest::addColumn<QString>("transportadora");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<int>("rastreios");
        QTest::newRow("envia as notas da transportadora")
            << "040" << 0
            << QStringList{"Início da busca das notas no ERP",
                           "Fim da busca das notas no ERP",
                           "Iniciando o envio das notas para Jadlog",
                           "Pedido: PC-501 Nota: 000201 integrada na API da Jadlog",
                           "Pedido: PC-502 Nota: 000202 integrada na API da Jadlog",
                           "Pedido: PC-502 Nota: 000202 integrado na API da Jadlog",
                           "Fim do envio das notas para Jadlog"}
            << 3;
        QTest::newRow("transportadora em branco")
            << "" << 1 << QStringList{"Transportadora inválida. Impossível Continuar."} << 0;
    }
    void umCiclo()
    {
        QFETCH(QString, transportadora);
        QFETCH(int, codigo);
        QFETCH(QStringList, linhas);
        QFETCH(int, rastreios);
        KV_EXIGE_POSTGRES();
        kvtest::BancoTeste banco(QStringLiteral("PG"), kvtest::Esquema::Erp);
        banco.Executa(kvtest::DadosJadlog());
        // The simulator takes a free port itself and says which: a port found free here could be
        // taken by another process before the simulator opened it.
        QProcess sim;
        sim.setProcessEnvironment(Ambiente());
        sim.start(QStringLiteral(KV_KVJADLOG), {QStringLiteral("--porta"), QStringLiteral("0")});
        QVERIFY(sim.waitForReadyRead(30000));
        const QString aberto = QString::fromUtf8(sim.readAllStandardOutput());
        const auto m =
            QRegularExpression(QStringLiteral("pedidos em http://127\\.0\\.0\\.1:([0-9]+)/")).match(aberto);
        QVERIFY2(m.hasMatch(), qPrintable(aberto));
        const quint16 porta = quint16(m.captured(1).toUInt());
        QVERIFY(porta != 0);
        struct Encerra {
            QProcess &p;
            ~Encerra()
            {
                p.terminate();
                p.waitForFinished();
            }
        } encerra{sim};
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("KV_Vexlo.ini"));
        QVERIFY(EscreveIni(ini, banco, porta, transportadora, QStringLiteral("5")));

        QProcess monitor;
        monitor.setProcessEnvironment(Ambiente());
        monitor.start(QStringLiteral(KV_KVMONITOR),
                      {QStringLiteral("--ini"), ini, QStringLiteral("--ciclos"), QStringLiteral("1")});
        QVERIFY(monitor.waitForFinished(120000));
        const QString saida = QString::fromUtf8(monitor.readAllStandardOutput());
        const QString erros = QString::fromUtf8(monitor.readAllStandardError());
        QVERIFY2(monitor.exitStatus() == QProcess::NormalExit && monitor.exitCode() == codigo,
                 qPrintable(QStringLiteral("%1\n%2\n%3").arg(monitor.exitCode()).arg(saida, erros)));
        QStringList obtidas;
        for (const QString &l : saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            obtidas << l.section(QStringLiteral(": "), 1);
        QCOMPARE(obtidas, linhas);
        QVERIFY(!saida.contains(Token) && !erros.contains(Token));
        QCOMPARE(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM TRANS_RASTREIO_001")).toInt(), rastreios);
    }

    // The window's range check of Intervalo: refused before the first cycle, with the key and the
    // accepted range named, whatever --ciclos says.
    void intervaloRecusado_data()
    {
        QTest::addColumn<QString>("intervalo");
        QTest::addColumn<QString>("mensagem");
        const QString fora = QStringLiteral("kvmonitor: Plataforma/Intervalo = %1 em KV_Vexlo.ini: fora do "
                                            "intervalo aceito, de 1 a 35791 minutos");
        QTest::newRow("40000 minutos não cabem num timer") << "40000" << fora.arg(40000);
        QTest::newRow("zero") << "0" << fora.arg(0);
        QTest::newRow("negativo") << "-5" << fora.arg(-5);
    }
    void intervaloRecusado()
    {
        QFETCH(QString, intervalo);
        QFETCH(QString, mensagem);
        KV_EXIGE_POSTGRES();
        kvtest::BancoTeste banco(QStringLiteral("PG"), kvtest::Esquema::Erp);
        banco.Executa(kvtest::DadosJadlog());
        // No simulator: a cycle that ran would fail its orders, but none may run.
        quint16 porta = 0;
        {
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost));
            porta = livre.serverPort();
        }
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("KV_Vexlo.ini"));
        QVERIFY(EscreveIni(ini, banco, porta, QStringLiteral("040"), intervalo));
        QProcess monitor;
        monitor.setProcessEnvironment(Ambiente());
        monitor.start(QStringLiteral(KV_KVMONITOR),
                      {QStringLiteral("--ini"), ini, QStringLiteral("--ciclos"), QStringLiteral("1")});
        QVERIFY(monitor.waitForFinished(120000));
        const QString saida = QString::fromUtf8(monitor.readAllStandardOutput());
        const QString erros = QString::fromUtf8(monitor.readAllStandardError());
        QVERIFY2(monitor.exitStatus() == QProcess::NormalExit && monitor.exitCode() == 1,
                 qPrintable(QStringLiteral("%1\n%2\n%3").arg(monitor.exitCode()).arg(saida, erros)));
        QCOMPARE(erros.trimmed(), mensagem);
        QVERIFY2(saida.isEmpty(), qPrintable(saida));
        QCOMPARE(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM LOG_INTEGRACAO")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TstKVMonitorJadlog)
#include "tst_kvmonitorjadlog.moc"
