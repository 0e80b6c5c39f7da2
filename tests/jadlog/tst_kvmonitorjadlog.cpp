// kvmonitor in JADLOG mode against the kvjadlog program, both run as their own processes on an ERP
// database of the test PostgreSQL (embedded Firebird admits one process per file): "--ciclos 1"
// runs one selection and one pass, writes the memo lines to standard output (the token in none of
// them), records the tracking rows and exits 0; a cycle whose selection fails exits 1.

#include "kvdadosjadlog.h"
#include "kvini.h"
#include "kvtestdb.h"

#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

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
        quint16 porta = 0;
        {
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost));
            porta = livre.serverPort();
        }
        QProcess sim;
        sim.setProcessEnvironment(Ambiente());
        sim.start(QStringLiteral(KV_KVJADLOG), {QStringLiteral("--porta"), QString::number(porta)});
        QVERIFY(sim.waitForReadyRead(30000));
        QVERIFY(sim.readAllStandardOutput().contains("pedidos em"));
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
        const auto g = [&](const char *s, const char *k, const QString &v) {
            QVERIFY(kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v));
        };
        g("Plataforma", "Tipo", QStringLiteral("JADLOG"));
        g("Plataforma", "Endereco",
          QStringLiteral("http://127.0.0.1:%1/embarcador/api/pedido/incluir").arg(porta));
        g("Plataforma", "Token", Token);
        g("Plataforma", "Transportadora", transportadora);
        g("Plataforma", "Intervalo", QStringLiteral("5"));
        g("Banco1", "Banco", QStringLiteral("POSTGRES"));
        g("Banco1", "Servidor", banco.DatabaseName().section(QLatin1Char(':'), 0, 0));
        g("Banco1", "Base", banco.DatabaseName().section(QLatin1Char(':'), 1));
        g("Banco1", "Usuario", banco.User());
        g("Banco1", "Senha", banco.Password());
        g("Banco1", "Empresa", QStringLiteral("_001"));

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
};

QTEST_GUILESS_MAIN(TstKVMonitorJadlog)
#include "tst_kvmonitorjadlog.moc"
