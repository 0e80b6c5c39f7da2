// The Jadlog tick heals itself: the server ends the monitor's ERP session between two ticks (a DBA
// through MON$ATTACHMENTS, pg_terminate_backend, the Firebird server restarted) and the next tick
// makes the connection again, selects and posts; every invoice reaches the carrier once. On
// embedded Firebird, the Firebird server and PostgreSQL.

#include "kvdadosjadlog.h"
#include "kvjadlog.h"
#include "kvrelatoteste.h"
#include "kvsimjadlog.h"
#include "kvtestdb.h"

#include <QTemporaryDir>
#include <QTest>

using kvtest::BancoTeste;

class TstKVJadlogAutoCura : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

private slots:
    void initTestCase()
    {
        QVERIFY2(kvtest::ServidorFBConfigurado(), "KV_FBHOST vazio: rode os testes por ./test.sh");
        QVERIFY2(kvtest::PostgresConfigurado(), kvtest::MensagemSemPostgres());
    }
    void sessaoEncerradaEntreTiques_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<bool>("reinicia");
        QTest::newRow("FB") << QStringLiteral("FB") << false;
        QTest::newRow("FBSRV") << QStringLiteral("FBSRV") << false;
        QTest::newRow("FBSRV servidor reiniciado") << QStringLiteral("FBSRV") << true;
        QTest::newRow("PG") << QStringLiteral("PG") << false;
    }
    void sessaoEncerradaEntreTiques()
    {
        QFETCH(QString, servidor);
        QFETCH(bool, reinicia);
        BancoTeste banco(servidor, kvtest::Esquema::Erp);
        banco.Executa(kvtest::DadosJadlog());
        // Only 000201 waits at first; 000202 is handed over after the fault.
        banco.Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = 'X' WHERE FATURA = '000202'"));

        TKVSimuladorJadlog sim;
        sim.Token = QStringLiteral("tk-autocura");
        QVERIFY(sim.Inicia());
        TKVNucleo nucleo(FDir.path());
        banco.Liga(nucleo.KVDatabase1);
        nucleo.sEmpresa = QStringLiteral("_001");
        nucleo.sPlataforma = QStringLiteral("JADLOG");
        kvtest::RelatoGravado relato;
        TKVJadlog jl(nucleo, relato);
        jl.sEndereco = sim.Url().toString();
        jl.sToken = sim.Token;
        jl.Transportadora = QStringLiteral("040");
        jl.EsperaMs = 0;

        QVERIFY(jl.Ciclo());
        QCOMPARE(sim.Requisicoes.size(), 1);

        if (reinicia) {
            kvtest::ControlaServidorFB(QStringLiteral("stop"));
            kvtest::ControlaServidorFB(QStringLiteral("start"));
        } else {
            banco.EncerraSessao(nucleo.KVDatabase1);
        }
        if (reinicia) banco.Reabre(); // the fixture's own connection did not survive the restart
        banco.Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = NULL WHERE FATURA = '000202'"));

        relato.log.clear();
        relato.erros.clear();
        QVERIFY(jl.Ciclo());
        QVERIFY2(relato.erros.isEmpty() && relato.infos.isEmpty(),
                 qPrintable((relato.erros + relato.infos).join(QLatin1Char('\n'))));
        QCOMPARE(relato.log.filter(QStringLiteral("Conexão com a base do ERP refeita")).size(), 1);
        // Two boxes of 000202: two orders; 000201 is not posted again.
        QStringList documentos;
        for (const auto &r : sim.Requisicoes)
            documentos << QString::fromUtf8(r.Corpo).section(QStringLiteral("\"nrDoc\":\""), 1).left(6);
        QCOMPARE(documentos,
                 (QStringList{QStringLiteral("000201"), QStringLiteral("000202"), QStringLiteral("000202")}));
        QCOMPARE(banco
                     .Valor(QStringLiteral("SELECT COUNT(*) FROM NOTA_001 WHERE STATUS_VEXLO = 'S' AND "
                                           "FATURA IN ('000201', '000202')"))
                     .toInt(),
                 2);
    }
};

QTEST_GUILESS_MAIN(TstKVJadlogAutoCura)
#include "tst_kvjadlogautocura.moc"
