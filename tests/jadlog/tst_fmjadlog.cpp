// The "Jadlog" tab of the main window in JADLOG mode, used with real mouse and key events: the
// carrier code shows its name, "Consultar" fills the grid, "Ativar" sends and arms the timer and
// locks the company, "Desativar" undoes it; a click on "Ativar" during the pass and timer ticks
// during a slow pass start nothing more; a blank carrier keeps the tab idle.

#include "fmkvvexlo.h"
#include "kvdadosjadlog.h"
#include "kvdbgrid.h"
#include "kvini.h"
#include "kvjadlog.h"
#include "kvsimjadlog.h"
#include "kvtestdb.h"
#include "kvtestjanela.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Resposta = TKVSimuladorJadlog::Resposta;
using Gravador = kvtest::GravadorDaJanela;

namespace
{
// The same value goes to the simulator and the ini, and the first test checks that it never
// appears in the log.
const QString Token = QStringLiteral("janela-7f3a9c");

// The memo's lines without their date and time.
QStringList Linhas(QPlainTextEdit *m)
{
    // Each non-empty line keeps what follows its first ": ", so "<stamp>: Pedido: PC-501 Nota:
    // 000201 ..." becomes "Pedido: PC-501 Nota: 000201 ...", provided the stamp holds no ": ".
    QStringList r;
    for (const QString &l : m->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r << l.section(QStringLiteral(": "), 1);
    return r;
}
} // namespace

class TstFmJadlog : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Recreated for every test by init and released by cleanup, while FDir lives as long as the
    // test object.
    std::unique_ptr<kvtest::BancoTeste> FBanco;
    std::unique_ptr<TKVSimuladorJadlog> FSim;

    // Rewrites KV_Vexlo.ini from scratch so no key from an earlier test survives; it reads the
    // simulator's Url, so init must already have started it.
    void Ini(const QString &transportadora)
    {
        QFile::remove(FDir.filePath(QStringLiteral("KV_Vexlo.ini")));
        const QString ini = FDir.filePath(QStringLiteral("KV_Vexlo.ini"));
        const auto g = [&](const char *s, const char *k, const QString &v) {
            QVERIFY(kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v));
        };
        g("Plataforma", "Tipo", QStringLiteral("JADLOG"));
        g("Plataforma", "Endereco", FSim->Url().toString());
        g("Plataforma", "Token", Token);
        g("Plataforma", "Transportadora", transportadora);
        // Written as 1, and the first test expects the window's timer at 60000 ms.
        g("Plataforma", "Intervalo", QStringLiteral("1"));
        g("Banco1", "Banco", QStringLiteral("FIREBIRD"));
        g("Banco1", "Base", FBanco->DatabaseName());
        g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
        g("Banco1", "Empresa", QStringLiteral("_001"));
    }

private slots:
    void init()
    {
        FBanco = std::make_unique<kvtest::BancoTeste>(QStringLiteral("FB"), kvtest::Esquema::Erp);
        FBanco->Executa(kvtest::DadosJadlog());
        FSim = std::make_unique<TKVSimuladorJadlog>();
        FSim->Token = Token;
        // A simulator that fails to start fails the test before it runs.
        QVERIFY(FSim->Inicia());
    }
    void cleanup()
    {
        // The simulator is released first, then the database.
        FSim.reset();
        FBanco.reset();
    }
    void consultarAtivarDesativar();
    void cliquesEtiquesDuranteOEnvio();
    void ativarSemTransportadora();
};

void TstFmJadlog::consultarAtivarDesativar()
{
    Ini(QStringLiteral("040"));
    Gravador caixas;
    TFmKV_Vexlo w(FDir.path(), &caixas);
    // The recorder took no error while the window was being built.
    QVERIFY2(caixas.erros.isEmpty(), qPrintable(caixas.erros.join('\n')));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet6);
    QCOMPARE(w.TimerJL->interval(), 60000);
    QVERIFY(!w.TimerJL->isActive());
    QVERIFY(!w.btnDesativarJL->isEnabled());
    QVERIFY(!w.edtDescTransJL->isEnabled());
    // At start-up the name field already shows carrier 040 from the ini, and it is disabled.
    QCOMPARE(w.edtDescTransJL->text(), QStringLiteral("Jadlog Logística S.A."));

    // Typing a code refreshes the name after every change.
    w.edtTranspJL->selectAll();
    QTest::keyClicks(w.edtTranspJL, QStringLiteral("004"));
    QCOMPARE(w.edtDescTransJL->text(), QStringLiteral("Transcontinental"));
    // Backspace leaves 00, which matches no carrier, so the name is cleared.
    QTest::keyClick(w.edtTranspJL, Qt::Key_Backspace);
    QCOMPARE(w.edtDescTransJL->text(), QString());
    w.edtTranspJL->selectAll();
    QTest::keyClicks(w.edtTranspJL, QStringLiteral("040"));

    QTest::mouseClick(w.btnConsJadlog, Qt::LeftButton);
    QCOMPARE(w.dbGridJadlog->DataSet(), w.tbNotasJL);
    // Two invoices give three rows here; later the send makes three requests and writes three
    // tracking rows.
    QCOMPARE(w.dbGridJadlog->model()->rowCount(), 3);
    QStringList titulos;
    for (TKVColumn *c : w.dbGridJadlog->Columns()) {
        titulos << c->TitleCaption();
        QVERIFY(c->ReadOnly());
    }
    QCOMPARE(titulos.mid(0, 8).join(','),
             QStringLiteral("Pedido,Fatura,CFOP,Chave NFE,Série,Peso Total,Valor Total,Remetente"));
    QCOMPARE(titulos.size(), 35);
    QVERIFY(!w.dbGridJadlog->Ordenacao());
    QVERIFY(FSim->Requisicoes.isEmpty()); // "Consultar" sends nothing
    // Consultar saved the code typed last back to the ini.
    QCOMPARE(kvini::Le(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                       QStringLiteral("Transportadora")),
             QStringLiteral("040"));

    QCOMPARE(Linhas(w.mmLogJadlog), (QStringList{QStringLiteral("Início da busca das notas no ERP"),
                                                 QStringLiteral("Fim da busca das notas no ERP")}));
    // Cleared so the checks below see only what Ativar writes.
    w.mmLogJadlog->clear();

    QTest::mouseClick(w.btnAtivarJL, Qt::LeftButton);
    // Ativar sends at once, without waiting for the first tick.
    QCOMPARE(FSim->Requisicoes.size(), 3);
    QVERIFY(w.TimerJL->isActive());
    QVERIFY(!w.btnAtivarJL->isEnabled());
    QVERIFY(w.btnDesativarJL->isEnabled());
    QVERIFY(!w.CBEmpresa->isEnabled());
    const QStringList log = Linhas(w.mmLogJadlog);
    QCOMPARE(log.first(), QStringLiteral("Integração Ativada"));
    QVERIFY(log.contains(QStringLiteral("Pedido: PC-501 Nota: 000201 integrada na API da Jadlog")));
    QVERIFY(log.contains(QStringLiteral("Pedido: PC-502 Nota: 000202 integrado na API da Jadlog")));
    QCOMPARE(log.last(), QStringLiteral("Fim do envio das notas para Jadlog"));
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT COUNT(*) FROM TRANS_RASTREIO_001")).toInt(), 3);
    QVERIFY(!w.mmLogJadlog->toPlainText().contains(Token));

    QTest::mouseClick(w.btnDesativarJL, Qt::LeftButton);
    QVERIFY(!w.TimerJL->isActive());
    QVERIFY(w.btnAtivarJL->isEnabled());
    QVERIFY(!w.btnDesativarJL->isEnabled());
    QVERIFY(w.CBEmpresa->isEnabled());
    QCOMPARE(Linhas(w.mmLogJadlog).last(), QStringLiteral("Integração Desativada"));
}

void TstFmJadlog::cliquesEtiquesDuranteOEnvio()
{
    Ini(QStringLiteral("040"));
    // Every order fails, so every pass sends the three rows again; each answer is slow.
    for (const char *f : {"000201", "000202"})
        FSim->DefineRegra(QLatin1String(f), {Resposta::Erro, {}, QStringLiteral("recusado"), 200, 300});
    Gravador caixas;
    TFmKV_Vexlo w(FDir.path(), &caixas);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A short timer and wait so several passes fit inside the timeouts below.
    w.TimerJL->setInterval(40);
    w.Jadlog->EsperaMs = 100;

    // A click on "Ativar" that arrives while the first pass waits for the API does nothing.
    int cliquesDurante = 0;
    // The single shot fires while the click below is still inside its first pass, sending a second
    // real click and a direct slot call.
    QTimer::singleShot(150, &w, [&] {
        QTest::mouseClick(w.btnAtivarJL, Qt::LeftButton);
        w.btnAtivarJLClick();
        ++cliquesDurante;
    });
    QTest::mouseClick(w.btnAtivarJL, Qt::LeftButton);
    // The counter is already 1 when the outer click returns, so the nested clicks ran during the
    // pass.
    QCOMPARE(cliquesDurante, 1);
    // Still three requests: neither nested click started a pass.
    QCOMPARE(FSim->Requisicoes.size(), 3);
    QVERIFY(w.TimerJL->isActive());

    // Ticks every 40 ms against passes of more than a second: the passes never overlap.
    QTRY_VERIFY_WITH_TIMEOUT(FSim->Requisicoes.size() >= 9, 15000);
    QTest::mouseClick(w.btnDesativarJL, Qt::LeftButton);
    // Waits for any pass still running so that the log is complete.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Jadlog->Executando(), 5000);
    int aberto = 0;
    for (const QString &l : Linhas(w.mmLogJadlog)) {
        // Start and end lines must alternate, never two starts in a row.
        if (l == QLatin1String("Iniciando o envio das notas para Jadlog")) QCOMPARE(++aberto, 1);
        if (l == QLatin1String("Fim do envio das notas para Jadlog")) QCOMPARE(--aberto, 0);
    }
    QCOMPARE(Linhas(w.mmLogJadlog).count(QStringLiteral("Integração Ativada")), 1);
    // Every pass sends all three rows, so the total is a multiple of three.
    QCOMPARE(FSim->Requisicoes.size() % 3, 0);
    // All answers failed, so no tracking row was written.
    QCOMPARE(FBanco->Valor(QStringLiteral("SELECT COUNT(*) FROM TRANS_RASTREIO_001")).toInt(), 0);
}

void TstFmJadlog::ativarSemTransportadora()
{
    Ini(QString());
    Gravador caixas;
    TFmKV_Vexlo w(FDir.path(), &caixas);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.btnAtivarJL, Qt::LeftButton);
    // Ativar logs only its first line before stopping.
    QCOMPARE(Linhas(w.mmLogJadlog), QStringList{QStringLiteral("Integração Ativada")});
    // The blank code is reported in one info box.
    QCOMPARE(caixas.infos, QStringList{QStringLiteral("Transportadora inválida. Impossível Continuar.")});
    QVERIFY(!w.TimerJL->isActive());
    QVERIFY(w.btnAtivarJL->isEnabled());
    QVERIFY(!w.btnDesativarJL->isEnabled());
    QVERIFY(w.CBEmpresa->isEnabled());
    // Nothing was sent.
    QVERIFY(FSim->Requisicoes.isEmpty());
}

QTEST_MAIN(TstFmJadlog)
#include "tst_fmjadlog.moc"
