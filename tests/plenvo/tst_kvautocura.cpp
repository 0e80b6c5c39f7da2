// A monitor that runs for months heals itself: the server drops its ERP connection, its exchange
// connection or both (a DBA ending attachments through MON$ATTACHMENTS, pg_terminate_backend, the
// Firebird server stopped and started again), between cycles or in the middle of one, and the next
// cycles make the connections again and go on. The rows written afterwards are exactly those of a
// run without the fault: nothing lost, nothing sent twice. Runs on embedded Firebird, on the
// Firebird server and on PostgreSQL.

#include "kvdadosplenvo.h"
#include "kvplenvo.h"
#include "kvrelatoteste.h"
#include "kvtestdb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using kvtest::BancoTeste;
using kvtest::Esquema;

namespace
{
// Rows of a select as "a|b|c" texts, read through a connection made for the call: the server may
// have been restarted since the last one.
QStringList Linhas(const BancoTeste &b, const QString &sql)
{
    static int n = 0;
    const QString nome = QStringLiteral("autocura-leitura-%1").arg(++n);
    QStringList r;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            b.Driver() == QLatin1String("FB") ? QStringLiteral("QIBASE") : QStringLiteral("QPSQL"), nome);
        const QString d = b.DatabaseName();
        const int dp = b.Servidor() == QLatin1String("FB") ? -1 : int(d.indexOf(QLatin1Char(':')));
        if (dp >= 0) {
            db.setHostName(d.left(dp));
            db.setDatabaseName(d.mid(dp + 1));
            if (b.Port()) db.setPort(b.Port());
        } else {
            db.setDatabaseName(d);
        }
        db.setUserName(b.User());
        db.setPassword(b.Password());
        if (!db.open()) {
            r << QStringLiteral("(sem conexão: %1)").arg(db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql)) r << QStringLiteral("(erro: %1)").arg(q.lastError().text());
            while (q.next()) {
                QStringList c;
                for (int i = 0; i < q.record().count(); ++i)
                    c << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString());
                r << c.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(nome);
    return r;
}

const QString kNovaNota = QStringLiteral(
    "INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, NATUREZA, TRANSPORT, CIF, IMPRESSO, VALOR, "
    "PESOL, PESOB, PECAS, VOLUMES, ESPECIE) VALUES ('000202', '1', CURRENT_DATE, 'C2', '6.101', '999', "
    "'1', 'N', 250.5, 3, 3.5, 2, 1, 'CAIXAS')");
} // namespace

class TstKVAutoCura : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    kvtest::BancosPlenvo FBancos;

    struct Monitor {
        std::unique_ptr<TKVNucleo> nucleo;
        std::unique_ptr<kvtest::RelatoGravado> relato;
        std::unique_ptr<TKVPlenvo> plenvo;
    };
    Monitor NovoMonitor(BancoTeste *erp, BancoTeste *troca) const
    {
        Monitor m;
        m.nucleo = std::make_unique<TKVNucleo>(FDir.path());
        m.nucleo->sPlataforma = QStringLiteral("VEXLOMANUAL");
        m.nucleo->bVexloManual = true;
        for (auto [db, b] :
             {std::pair{m.nucleo->KVDatabase1, erp}, std::pair{m.nucleo->KVDatabase2, troca}}) {
            db->SetDriverName(b->Driver());
            db->SetDatabaseName(b->DatabaseName());
            db->SetUser(b->User());
            db->SetPassword(b->Password());
            db->SetPort(b->Port());
            db->SetConnected(true);
        }
        m.nucleo->sEmpresa = QStringLiteral("_001");
        m.relato = std::make_unique<kvtest::RelatoGravado>();
        m.plenvo = std::make_unique<TKVPlenvo>(*m.nucleo, *m.relato);
        m.plenvo->Hoje = [] { return QDate(2026, 3, 9); };
        return m;
    }
    // Everything the cycles write that a fault could lose or double.
    static QStringList Estado(const BancoTeste &erp, const BancoTeste &troca)
    {
        return Linhas(troca, QStringLiteral("SELECT * FROM INTEGRACAO_PLENVO ORDER BY NUMERO_NF, SERIE_NF")) +
               Linhas(erp,
                      QStringLiteral("SELECT FATURA, STATUS_VEXLO, TRANSPORT FROM NOTA_001 ORDER BY FATURA"));
    }
    std::pair<BancoTeste *, BancoTeste *> Limpos(const QString &servidor)
    {
        auto [erp, troca] = FBancos.Prepara(servidor);
        troca->Executa({QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"),
                        QStringLiteral("DELETE FROM INTEGRACAO_PLENVO_RETORNO")});
        return {erp, troca};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(kvtest::ServidorFBConfigurado(), "KV_FBHOST vazio: rode os testes por ./test.sh");
        QVERIFY2(kvtest::PostgresConfigurado(), kvtest::MensagemSemPostgres());
    }

    void conexaoCai_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<bool>("erp");
        QTest::addColumn<bool>("troca");
        QTest::addColumn<bool>("noMeio");
        for (const char *s : {"FB", "FBSRV", "PG"})
            for (const auto &[onde, erp, troca] :
                 {std::tuple{"erp", true, false}, std::tuple{"troca", false, true},
                  std::tuple{"ambas", true, true}})
                for (bool meio : {false, true})
                    QTest::addRow("%s %s %s", s, onde, meio ? "no meio do ciclo" : "entre ciclos")
                        << QString::fromLatin1(s) << erp << troca << meio;
    }
    void conexaoCai()
    {
        QFETCH(QString, servidor);
        QFETCH(bool, erp);
        QFETCH(bool, troca);
        QFETCH(bool, noMeio);

        // The run without the fault: one cycle, a new invoice committed, one more cycle.
        QStringList esperado;
        {
            auto [bErp, bTroca] = Limpos(servidor);
            Monitor m = NovoMonitor(bErp, bTroca);
            QVERIFY(m.plenvo->CicloPlenvo());
            bErp->Executa(kNovaNota);
            QVERIFY(m.plenvo->CicloPlenvo());
            esperado = Estado(*bErp, *bTroca);
        }
        QCOMPARE(esperado.size(), 4); // two exchange rows, two invoices

        auto [bErp, bTroca] = Limpos(servidor);
        Monitor m = NovoMonitor(bErp, bTroca);
        QVERIFY(m.plenvo->CicloPlenvo());
        bErp->Executa(kNovaNota);
        const auto falha = [&] {
            if (erp) bErp->EncerraSessao(m.nucleo->KVDatabase1);
            if (troca) bTroca->EncerraSessao(m.nucleo->KVDatabase2);
        };
        if (noMeio)
            m.plenvo->AposSelecaoNovas = [&] {
                m.plenvo->AposSelecaoNovas = nullptr;
                falha();
            };
        else
            falha();

        m.relato->log.clear();
        const bool segundo = m.plenvo->CicloPlenvo();
        const QStringList logSegundo = m.relato->log;
        // A loss between cycles is healed before the cycle runs: it ends well, saying so.
        if (!noMeio) {
            QVERIFY2(segundo, qPrintable(m.relato->erros.join(QLatin1Char('\n'))));
            QCOMPARE(logSegundo.filter(QStringLiteral("Conexão com a base do ERP refeita")).size(),
                     erp ? 1 : 0);
            QCOMPARE(logSegundo.filter(QStringLiteral("Conexão com a base de troca refeita")).size(),
                     troca ? 1 : 0);
        }
        m.relato->erros.clear();
        QVERIFY2(m.plenvo->CicloPlenvo(), qPrintable(m.relato->erros.join(QLatin1Char('\n'))));
        QVERIFY2(m.plenvo->CicloPlenvo(), qPrintable(m.relato->erros.join(QLatin1Char('\n'))));
        QCOMPARE(Estado(*bErp, *bTroca), esperado);
        QVERIFY(m.nucleo->Reconexoes() >= (erp ? 1 : 0) + (troca ? 1 : 0));
    }

    // The server stopped: while it is down each cycle says so once (one memo line, one error
    // notice, not one per statement) and fails; once it is back the next cycle goes on.
    void servidorParadoEReiniciado()
    {
        BancoTeste bErp(QStringLiteral("FBSRV"), Esquema::Erp),
            bTroca(QStringLiteral("FBSRV"), Esquema::Troca);
        bErp.Executa(kvtest::DadosPlenvo());

        Monitor m = NovoMonitor(&bErp, &bTroca);
        QVERIFY(m.plenvo->CicloPlenvo());
        bErp.Executa(kNovaNota);
        kvtest::ControlaServidorFB(QStringLiteral("stop"));
        bool parado = true;
        auto religa = qScopeGuard([&] {
            if (parado) kvtest::ControlaServidorFB(QStringLiteral("start"));
        });
        for (int i = 0; i < 2; ++i) {
            m.relato->log.clear();
            m.relato->erros.clear();
            QVERIFY(!m.plenvo->CicloPlenvo());
            QCOMPARE(m.relato->log.size(), 1);
            QVERIFY2(m.relato->log.first().startsWith(QStringLiteral("Sem conexão com a base do ERP")),
                     qPrintable(m.relato->log.first()));
            QVERIFY2(m.relato->log.first().contains(QStringLiteral("nova tentativa no próximo ciclo")),
                     qPrintable(m.relato->log.first()));
            QCOMPARE(m.relato->erros.size(), 1);
            QVERIFY(!m.relato->erros.first().contains(bErp.Password()));
        }
        kvtest::ControlaServidorFB(QStringLiteral("start"));
        parado = false;
        m.relato->log.clear();
        QVERIFY2(m.plenvo->CicloPlenvo(), qPrintable(m.relato->erros.join(QLatin1Char('\n'))));
        QCOMPARE(m.relato->log.filter(QStringLiteral("Conexão com a base do ERP refeita")).size(), 1);
        QCOMPARE(m.relato->log.filter(QStringLiteral("Conexão com a base de troca refeita")).size(), 1);
        const QStringList estado = Estado(bErp, bTroca);
        QCOMPARE(estado.size(), 4);
        QCOMPARE(estado.filter(QRegularExpression(QStringLiteral("^00020[12]\\|6\\|999"))).size(), 2);
        QVERIFY(m.plenvo->CicloPlenvo());
        QCOMPARE(Estado(bErp, bTroca), estado);
    }
};

QTEST_GUILESS_MAIN(TstKVAutoCura)
#include "tst_kvautocura.moc"
