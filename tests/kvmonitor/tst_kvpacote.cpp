// The .deb as an operator gets it: CPack builds it from this build, dpkg-deb unpacks it into a
// scratch root, and the unpacked kvmonitor checks a configuration of the test databases (embedded
// Firebird, the Firebird server, PostgreSQL). The package holds the programs, the unit (which
// systemd-analyze verify passes without a word), the service user, the README and the example
// configuration readable by its owner only.

#include "kvmonitorteste.h"
#include "kvsimplenvo.h"

#include <QDirIterator>

using kvtest::BancoTeste;

class TstKVPacote : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    QTemporaryDir FDir;
    // Root where the package is unpacked in initTestCase; every test reads from it.
    QString FRaiz;

    // Both output channels merged into the returned text. codigo is -1 when the program did not
    // exit normally. Waits up to 300 s.
    static QString Roda(const QString &programa, const QStringList &args, int *codigo,
                        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programa, args);
        p.waitForFinished(300000);
        *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAll());
    }

private slots:
    void initTestCase()
    {
        QString erro;
        QVERIFY2(KVFirebirdCompartilhado(FDir.filePath(QStringLiteral("firebird")), &erro), qPrintable(erro));
        int rc = 0;
        const QString saida =
            Roda(QStringLiteral("cpack"),
                 {QStringLiteral("--config"), QStringLiteral(KV_BUILD_DIR "/CPackConfig.cmake"),
                  QStringLiteral("-B"), FDir.filePath(QStringLiteral("pacote"))},
                 &rc);
        QVERIFY2(rc == 0, qPrintable(saida));
        const QStringList debs =
            QDir(FDir.filePath(QStringLiteral("pacote"))).entryList({QStringLiteral("*.deb")});
        // Exactly one package must come out of the build.
        QCOMPARE(debs.size(), 1);
        FRaiz = FDir.filePath(QStringLiteral("raiz"));
        const QString x =
            Roda(QStringLiteral("dpkg-deb"),
                 {QStringLiteral("-x"), FDir.filePath(QStringLiteral("pacote/") + debs[0]), FRaiz}, &rc);
        QVERIFY2(rc == 0, qPrintable(x));
        const QString info = Roda(QStringLiteral("dpkg-deb"),
                                  {QStringLiteral("-f"), FDir.filePath(QStringLiteral("pacote/") + debs[0]),
                                   QStringLiteral("Depends")},
                                  &rc);
        // The Qt SQL drivers for Firebird and PostgreSQL must be package dependencies.
        QVERIFY2(info.contains(QStringLiteral("libqt6sql6-ibase")) &&
                     info.contains(QStringLiteral("libqt6sql6-psql")),
                 qPrintable(info));
    }

    void conteudo()
    {
        for (const char *f : {"opt/kvvexlo/kvmonitor", "opt/kvvexlo/KV_Vexlo", "opt/kvvexlo/README.md",
                              "opt/kvvexlo/KV_Vexlo.ini.exemplo", "lib/systemd/system/kvmonitor@.service",
                              "usr/lib/sysusers.d/kvvexlo.conf"})
            QVERIFY2(QFileInfo::exists(QDir(FRaiz).filePath(QLatin1String(f))), f);
        QVERIFY(QFileInfo(QDir(FRaiz).filePath(QStringLiteral("opt/kvvexlo/Log"))).isDir());
        const QFileInfo exemplo(QDir(FRaiz).filePath(QStringLiteral("opt/kvvexlo/KV_Vexlo.ini.exemplo")));
        // 0600: the owner's bits (Qt's "Owner" 0x6000) and nothing for group and others (0x0077).
        QCOMPARE(int(exemplo.permissions() & 0x7077), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The unit of the package, pointed at the unpacked program.
        QFile unidade(QDir(FRaiz).filePath(QStringLiteral("lib/systemd/system/kvmonitor@.service")));
        QVERIFY(unidade.open(QIODevice::ReadOnly));
        QString texto = QString::fromUtf8(unidade.readAll());
        QVERIFY(texto.contains(
            QStringLiteral("ExecStart=/opt/kvvexlo/kvmonitor --ini /etc/kvvexlo/%i/KV_Vexlo.ini")));
        // Exit 6 is the refused-configuration code checked in tst_kvmonitor, so systemd does not
        // restart on it.
        QVERIFY(texto.contains(QStringLiteral("RestartPreventExitStatus=6")));
        // Points the unit at the unpacked program so verify can find it. The instance name "teste"
        // fills %i.
        texto.replace(QStringLiteral("/opt/kvvexlo"), QDir(FRaiz).filePath(QStringLiteral("opt/kvvexlo")));
        QFile instancia(FDir.filePath(QStringLiteral("kvmonitor@teste.service")));
        QVERIFY(instancia.open(QIODevice::WriteOnly));
        instancia.write(texto.toUtf8());
        instancia.close();
        int rc = 0;
        const QString saida =
            Roda(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), instancia.fileName()}, &rc);
        // Any output from verify, warnings included, fails the test.
        QVERIFY2(saida.trimmed().isEmpty(), qPrintable(saida));
    }

    void verificaDesempacotado_data() { kvtest::LinhasServidoresComServidorFB(); }
    // Runs the unpacked kvmonitor with --verifica, once per driver, against a fresh config in its
    // own temporary directory.
    void verificaDesempacotado()
    {
        QFETCH(QString, driver);
        if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
        auto [erp, troca] = FBancos.Prepara(driver);
        QTemporaryDir config;
        const QString ini = config.filePath(QStringLiteral("KV_Vexlo.ini"));
        kvtest::GravaIniPlenvo(ini, *erp, *troca);
        int rc = 0;
        const QString saida = Roda(QDir(FRaiz).filePath(QStringLiteral("opt/kvvexlo/kvmonitor")),
                                   {QStringLiteral("--verifica"), QStringLiteral("--ini"), ini}, &rc,
                                   kvtest::AmbienteMonitor());
        QVERIFY2(rc == 0, qPrintable(saida));
        QVERIFY2(saida.contains(QStringLiteral("OK: tabela NOTA -> NOTA_001")), qPrintable(saida));
        QVERIFY2(saida.contains(QStringLiteral("OK: tabela INTEGRACAO_PLENVO ")), qPrintable(saida));
        // The summary must report no failed checks.
        QVERIFY(saida.contains(QStringLiteral(", 0 falhas")));
    }
};

QTEST_GUILESS_MAIN(TstKVPacote)
#include "tst_kvpacote.moc"
