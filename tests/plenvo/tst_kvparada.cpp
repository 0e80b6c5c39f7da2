// The programs end when told: kvmonitor and the window, the only processes attached to their
// embedded databases (the case where the engine's last detach used to spin for ever after a
// signal, mostly on a busy machine), end within five seconds of SIGTERM or SIGINT, with exit
// status 0 and, for kvmonitor, its last memo line. Each run keeps both cores busy meanwhile, and
// kvmonitor is stopped several times: the fault showed in about half of such runs.

#include "kvdadosplenvo.h"
#include "kvfirebird.h"
#include "kvini.h"
#include "kvtestdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace
{
// An embedded database file with the tables of a script (and rows), left with no attachment of
// this process.
bool CriaBanco(const QString &arquivo, const QString &script, const QStringList &linhas, QString *erro)
{
    if (!KVFbCriaBanco(arquivo, QStringLiteral("SYSDBA"), QString(), erro)) return false;
    const QString nome = QStringLiteral("parada-") + arquivo;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        db.setDatabaseName(arquivo);
        db.setUserName(QStringLiteral("SYSDBA"));
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &c : kvtest::ComandosDoScript(script) + linhas) {
            if (!ok) break;
            ok = q.exec(c);
        }
        if (!ok && erro) *erro = (q.lastError().isValid() ? q.lastError() : db.lastError()).text();
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return ok;
}

bool AbriuArquivo(qint64 pid, const QString &arquivo)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &f : fds.entryInfoList(QDir::Files | QDir::System))
        if (f.symLinkTarget() == arquivo) return true;
    return false;
}
} // namespace

class TstKVParada : public QObject
{
    Q_OBJECT
private slots:
    void terminaAoSerAvisado_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<int>("sinal");
        QTest::addColumn<int>("vezes");
        QTest::newRow("kvmonitor SIGTERM") << QStringLiteral(KVMONITOR_EXE) << int(SIGTERM) << 4;
        QTest::newRow("kvmonitor SIGINT") << QStringLiteral(KVMONITOR_EXE) << int(SIGINT) << 2;
        QTest::newRow("KV_Vexlo SIGTERM") << QStringLiteral(KV_VEXLO_EXE) << int(SIGTERM) << 2;
    }
    void terminaAoSerAvisado()
    {
        QFETCH(QString, programa);
        QFETCH(int, sinal);
        QFETCH(int, vezes);
        QTemporaryDir pasta;
        const QString erp = pasta.filePath(QStringLiteral("erp.fdb")),
                      troca = pasta.filePath(QStringLiteral("troca.fdb"));
        QString erro;
        QVERIFY2(CriaBanco(erp, QStringLiteral(KV_DB_DIR "/firebird/erp.sql"), kvtest::DadosPlenvo(), &erro),
                 qPrintable(erro));
        QVERIFY2(CriaBanco(troca, QStringLiteral(KV_DB_DIR "/firebird/exchange.sql"), {}, &erro),
                 qPrintable(erro));

        // The window reads the configuration beside its executable: a copy of it in the folder.
        const QString exe = pasta.filePath(QFileInfo(programa).fileName());
        QVERIFY(QFile::copy(programa, exe));
        const QString ini = pasta.filePath(QStringLiteral("KV_Vexlo.ini"));
        const auto g = [&](const char *s, const char *k, const QString &v) {
            QVERIFY(kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v));
        };
        g("Plataforma", "Tipo", QStringLiteral("VEXLOMANUAL"));
        g("Plataforma", "TransPadrao", QStringLiteral("999"));
        g("Banco1", "Banco", QStringLiteral("FIREBIRD"));
        g("Banco1", "Base", erp);
        g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
        g("Banco1", "Empresa", QStringLiteral("_001"));
        g("Banco2", "Banco", QStringLiteral("FB"));
        g("Banco2", "Base", troca);
        g("Banco2", "Usuario", QStringLiteral("SYSDBA"));
        g("Timer", "Monitoramento", QStringLiteral("1"));
        g("Timer", "Espera", QStringLiteral("0"));

        for (int vez = 0; vez < vezes; ++vez) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The engine as an installation runs it embedded (its default, Super mode), not the Classic
            // mode the tests that share a file between processes use.
            env.remove(QStringLiteral("FIREBIRD"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(exe, {});
            QVERIFY(p.waitForStarted());
            const bool monitor = programa.endsWith(QLatin1String("kvmonitor"));
            // kvmonitor: once a whole cycle ran; the window: once it holds both databases open.
            const auto pronto = [&](const QString &saida) {
                return monitor ? saida.contains(QStringLiteral("Finalizou a integração das novas notas"))
                               : AbriuArquivo(p.processId(), erp) && AbriuArquivo(p.processId(), troca);
            };
            QString saida;
            QElapsedTimer t;
            t.start();
            while (!pronto(saida) && t.elapsed() < 60000 && p.state() == QProcess::Running) {
                p.waitForReadyRead(200);
                saida += QString::fromUtf8(p.readAll());
            }
            QVERIFY2(pronto(saida), qPrintable(saida));

            std::atomic<bool> fim = false;
            std::vector<std::jthread> carga;
            for (int i = 0; i < 3; ++i)
                carga.emplace_back([&fim] {
                    while (!fim.load(std::memory_order_relaxed)) {
                    }
                });
            // Stopped before the threads are joined, however this run ends.
            auto paraCarga = qScopeGuard([&fim] { fim = true; });
            QTest::qWait(1000 + 300 * vez); // a few more cycles, the signal at another moment of each
            t.restart();
            ::kill(pid_t(p.processId()), sinal);
            const bool terminou = p.waitForFinished(5000);
            const qint64 ms = t.elapsed();
            if (!terminou) {
                p.kill();
                p.waitForFinished();
            }
            saida += QString::fromUtf8(p.readAll());
            QVERIFY2(terminou, qPrintable(QStringLiteral("still running 5 s after the signal:\n") + saida));
            qInfo("ended %lld ms after the signal", ms);
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            if (monitor)
                QVERIFY2(saida.trimmed().endsWith(QStringLiteral("Integração desativada")),
                         qPrintable(saida));
        }
    }
};

QTEST_GUILESS_MAIN(TstKVParada)
#include "tst_kvparada.moc"
