// The "Vexlo" tab in VEXLOMANUAL mode used with real mouse events, on embedded Firebird with the
// simulator playing the platform: "Ativar" starts the timer and an invoice travels (sent, 13, the
// operator's choice in the quotation grid with the one-choice rule, "Gravar", 2, imported 9);
// the outer error of failing cycles shows as one notice with a count while the timer keeps
// running; a manual action from PopupMenu2.

#include "fmkvvexlo.h"
#include "kvdadosplenvo.h"
#include "kvdbgrid.h"
#include "kverros.h"
#include "kvini.h"
#include "kvplenvo.h"
#include "kvplenvotela.h"
#include "kvsimplenvo.h"
#include "kvtestdb.h"
#include "kvtestjanela.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using kvtest::Celula;
using kvtest::Centro;
using kvtest::Gravador;
using kvtest::LinhaDe;

// Each test gets new embedded Firebird ERP and exchange databases, plus a configuration file in a
// temporary folder that the window reads from; init has to write that file before a test builds
// TFmKV_Vexlo.
class TstFmPlenvo : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // These are made again in init and released in cleanup, so no connection carries over to the
    // next test. Status reads through FErp, so it works only between the two.
    std::unique_ptr<kvtest::BancoTeste> FErp, FTroca;

    // The window is given FDir.path(), and this file in that folder is its configuration.
    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    void G(const char *s, const char *k, const QString &v) const
    {
        QVERIFY(kvini::Grava(Ini(), QLatin1String(s), QLatin1String(k), v));
    }
    // Set again in init and in the data-driven test, because the key depends on series control:
    // with "S", Chave turns 000201 into 0002011.
    QString FChave = QStringLiteral("000201"); // invoice 000201 of series 1 as the company writes it
    // The QTRY_ macros call this again and again, so it polls the ERP while the window's timer
    // runs the cycles.
    QString Status() const
    {
        return FErp
            ->Valor(QStringLiteral("SELECT STATUS_VEXLO FROM NOTA_001 WHERE FATURA = '%1'").arg(FChave))
            .toString();
    }
    // With KV_CAPTURAS set, a picture of the window there, to look at.
    static void Captura(QWidget &w, const QString &nome)
    {
        // With the variable unset, nothing is saved and nothing is checked.
        const QString pasta = qEnvironmentVariable("KV_CAPTURAS");
        if (!pasta.isEmpty())
            QVERIFY(w.grab().save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png")));
    }

private slots:
    void init()
    {
        // init runs before each test. It reloads the rows for a company without series control;
        // notaViajaPelaJanela loads them again for its own row.
        FErp = std::make_unique<kvtest::BancoTeste>(QStringLiteral("FB"), kvtest::Esquema::Erp);
        FTroca = std::make_unique<kvtest::BancoTeste>(QStringLiteral("FB"), kvtest::Esquema::Troca);
        FErp->Executa(kvtest::DadosPlenvo());
        FChave = QStringLiteral("000201");
        // Removing the file first leaves exactly the keys written below, whatever an earlier test
        // wrote.
        QFile::remove(Ini());
        // Banco1 is the ERP database with company _001, and Banco2 is the exchange database. Each
        // value is written under the section and key the window reads.
        G("Plataforma", "Tipo", QStringLiteral("VEXLOMANUAL"));
        G("Plataforma", "TransPadrao", QStringLiteral("999"));
        G("Banco1", "Banco", QStringLiteral("FIREBIRD"));
        G("Banco1", "Base", FErp->DatabaseName());
        G("Banco1", "Usuario", QStringLiteral("SYSDBA"));
        G("Banco1", "Empresa", QStringLiteral("_001"));
        G("Banco2", "Banco", QStringLiteral("FB"));
        G("Banco2", "Base", FTroca->DatabaseName());
        G("Banco2", "Usuario", QStringLiteral("SYSDBA"));
        G("Timer", "Monitoramento", QStringLiteral("1"));
        G("Timer", "Espera", QStringLiteral("0"));
    }
    void cleanup()
    {
        // Both connections close before the next init makes new ones.
        FTroca.reset();
        FErp.reset();
    }
    void notaViajaPelaJanela_data();
    void notaViajaPelaJanela();
    void erroDoCicloUmAvisoSo();
};

void TstFmPlenvo::notaViajaPelaJanela_data()
{
    QTest::addColumn<QString>("contrSerie");
    QTest::newRow("sem serie") << "N";
    QTest::newRow("com serie") << "S";
}

void TstFmPlenvo::notaViajaPelaJanela()
{
    QFETCH(QString, contrSerie);
    // For "com serie", this sets EMP_CONTR_SERIE to 'S' and turns every 0002nn key into 0002nn1,
    // so the window and FChave work with 0002011.
    FErp->Executa(kvtest::DadosPlenvo(contrSerie));
    FChave = kvtest::Chave(QStringLiteral("000201"), contrSerie);
    Gravador caixas;
    TFmKV_Vexlo w(FDir.path(), &caixas);
    // Message boxes go to the Gravador, so any error raised while the window is built shows up
    // here rather than blocking the test.
    QVERIFY2(caixas.erros.isEmpty(), qPrintable(caixas.erros.join('\n')));
    w.resize(1100, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto dbSim = FTroca->Conecta();
    // The simulator uses its own connection to the exchange database. With Cotacoes it answers
    // with quotations from the carriers below, listed by the digits-only CNPJs of carriers 001 and
    // 002.
    TKVSimPlenvo sim(dbSim.get());
    sim.escolha = TKVSimPlenvo::Escolha::Cotacoes;
    sim.transportadoras = {{QStringLiteral("03512847000143"), 4, 0.044},
                           {QStringLiteral("02741963000171"), 5, 0.05}};

    QVERIFY(!w.Timer1->isActive());
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // "Ativar" starts the timer and locks the company choice until "Desativar".
    QVERIFY(w.Timer1->isActive());
    QVERIFY(!w.Button1->isEnabled() && w.Button2->isEnabled() && !w.CBEmpresa->isEnabled());
    QVERIFY(w.MmLog->toPlainText().contains(QStringLiteral(": Integração ativada")));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("0"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w.MmLog->toPlainText().contains(
                                 QStringLiteral("Envio da NF %1 de Loja Paulista para Vexlo").arg(FChave)),
                             5000);
    QCOMPARE(sim.Passo(), 1);
    // Status 13 is the state in which the operator has to pick a carrier from the quotations.
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("13"), 20000);

    // The operator looks at the page and chooses.
    w.PageControl2->setCurrentWidget(w.TabSheet4);
    w.CbStatus->setFocus();
    // End selects the last item, index 5, which is "Todas".
    QTest::keyClick(w.CbStatus, Qt::Key_End); // "Todas"
    QCOMPARE(w.CbStatus->currentIndex(), 5);
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    QCOMPARE(w.KVDBGrid4->model()->rowCount(), 1);
    QCOMPARE(Celula(w.KVDBGrid4, 0, QStringLiteral("Fatura")), FChave);
    QCOMPARE(Celula(w.KVDBGrid4, 0, QStringLiteral("Desc_Sit")), QStringLiteral("Definir Transportadora"));
    QCOMPARE(w.KVDBGrid3->model()->rowCount(), 2);
    // The row order of the quotation grid is not fixed, so each carrier's row is looked up by its
    // code.
    const int r001 = LinhaDe(w.KVDBGrid3, QStringLiteral("CodTrans"), QStringLiteral("001"));
    const int r002 = LinhaDe(w.KVDBGrid3, QStringLiteral("CodTrans"), QStringLiteral("002"));
    QVERIFY(r001 >= 0 && r002 >= 0);
    QCOMPARE(w.tbTranspVX->RecordCount(), 2);
    // The check that the 002 row's value starts with 5 matches the 5 given to the simulator for
    // that carrier.
    QVERIFY2(Celula(w.KVDBGrid3, r002, QStringLiteral("PercValorNota")).startsWith(QLatin1Char('5')),
             qPrintable(Celula(w.KVDBGrid3, r002, QStringLiteral("PercValorNota"))));
    QTest::mouseClick(w.KVDBGrid3->viewport(), Qt::LeftButton, {},
                      Centro(w.KVDBGrid3, r001, QStringLiteral("Sel")));
    QTRY_COMPARE(Celula(w.KVDBGrid3, r001, QStringLiteral("Sel")), QStringLiteral("S"));
    QTest::mouseClick(w.KVDBGrid3->viewport(), Qt::LeftButton, {},
                      Centro(w.KVDBGrid3, r002, QStringLiteral("Sel")));
    QTRY_COMPARE(Celula(w.KVDBGrid3, r002, QStringLiteral("Sel")), QStringLiteral("S"));
    // Marking 002 clears the mark on 001, because the grid allows a single "S" per invoice.
    QCOMPARE(Celula(w.KVDBGrid3, r001, QStringLiteral("Sel")), QStringLiteral("N")); // one choice per invoice
    Captura(w, QStringLiteral("transportadoras-") + contrSerie);

    // "Gravar" writes status 14 to the ERP and the exchange row. It marks the quotation with 002's
    // CNPJ, punctuation removed, as chosen and adds exactly one log row.
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    QCOMPARE(Status(), QStringLiteral("14"));
    QCOMPARE(FTroca->Valor(QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO")).toInt(), 14);
    QCOMPARE(
        FTroca->Valor(QStringLiteral("SELECT CNPJ_TRANSP FROM INTEGRACAO_PLENVO_RETORNO WHERE ESCOLHIDO = 1"))
            .toString(),
        QStringLiteral("02741963000171"));
    QCOMPARE(
        FErp->Valor(QStringLiteral(
                        "SELECT COUNT(*) FROM LOG_INTEGRACAO WHERE DESCRICAO = 'Gravado a transportadora 002 "
                        "para a nota %1 na Plenvo'")
                        .arg(FChave))
            .toInt(),
        1);
    QCOMPARE(Celula(w.KVDBGrid4, 0, QStringLiteral("Desc_Sit")), QStringLiteral("Transportadora Escolhida"));

    // Right after saving, the simulator has not taken its next step yet. The status only reaches 9
    // through the timer's later cycles, and the carrier then changes from 999 to 002.
    QCOMPARE(sim.Passo(), 1); // 2 with the chosen carrier
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("9"), 20000);
    QCOMPARE(FErp->Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001")).toString(), QStringLiteral("002"));
    // The timer is stopped so that no cycle changes the invoice while the manual action below
    // runs.
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(w.MmLog->toPlainText().contains(QStringLiteral(": Integração desativada")));

    // A manual action from the invoice grid's menu.
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    QCOMPARE(w.KVDBGrid4->model()->rowCount(), 1);
    QCOMPARE(Celula(w.KVDBGrid4, 0, QStringLiteral("Desc_Sit")), QStringLiteral("Importado (Concluído)"));
    // The operator then narrows the status filter without pressing "Consultar": the list the action
    // leaves behind follows the filter on screen ("Impressas/Transmitidas": not this invoice).
    w.CbStatus->setFocus();
    QTest::keyClick(w.CbStatus, Qt::Key_Home);
    // Home then Down selects the second item.
    QTest::keyClick(w.CbStatus, Qt::Key_Down);
    QCOMPARE(w.CbStatus->currentText(), QStringLiteral("Impressas/Transmitidas"));
    // The menu action is triggered directly. It sets status 6 on both sides, and the grid it
    // leaves behind is filtered by the status shown on screen, which yields no rows.
    w.PopupMenu2->findChild<QAction *>(QStringLiteral("CartaCorreoparaVexlo1"))->trigger();
    QCOMPARE(Status(), QStringLiteral("6"));
    QCOMPARE(FTroca->Valor(QStringLiteral("SELECT SITUACAO FROM INTEGRACAO_PLENVO")).toInt(), 6);
    QCOMPARE(w.KVDBGrid4->model()->rowCount(), 0);
    // Back to "Todas": the status text of 7, the longest, shows whole in its column.
    FErp->Executa(QStringLiteral("UPDATE NOTA_001 SET STATUS_VEXLO = '7'"));
    QTest::keyClick(w.CbStatus, Qt::Key_End);
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    const QString sete = QStringLiteral("Confirmado Carta Correção\\Ignorar");
    QCOMPARE(Celula(w.KVDBGrid4, 0, QStringLiteral("Desc_Sit")), sete);
    TKVColumn *desc = w.KVDBGrid4->GetColumn(QStringLiteral("Desc_Sit"));
    // The column is wider than the full text, measured with the grid's own font, so none of it is
    // cut off.
    QVERIFY(w.KVDBGrid4->columnWidth(desc->Index()) > w.KVDBGrid4->fontMetrics().horizontalAdvance(sete));
    Captura(w, QStringLiteral("situacao7-") + contrSerie);
    QVERIFY(caixas.erros.isEmpty());
}

void TstFmPlenvo::erroDoCicloUmAvisoSo()
{
    // The hook throws on every cycle. With Espera 0, the cycles follow one another quickly enough
    // to reach three errors within the timeout.
    Gravador caixas;
    TFmKV_Vexlo w(FDir.path(), &caixas);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Plenvo->AposSelecaoNovas = [] { throw Exception(QStringLiteral("queda simulada")); };
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // The notice pointer starts empty, so the wait checks that it exists before reading the count.
    QTRY_VERIFY_WITH_TIMEOUT(w.AvisoErroCiclo && w.CiclosComErro >= 3, 30000);
    QVERIFY(w.AvisoErroCiclo->isVisible());
    QVERIFY(!w.AvisoErroCiclo->isModal());
    QCOMPARE(w.AvisoErroCiclo->text(), QStringLiteral("Erro : queda simulada"));
    QVERIFY(w.AvisoErroCiclo->informativeText().contains(QString::number(w.CiclosComErro) +
                                                         QStringLiteral(" ciclos")));
    QVERIFY(w.Timer1->isActive());
    QVERIFY(caixas.erros.isEmpty()); // no box per cycle
    // The memo still gets one line per failing cycle, even though only one notice is shown.
    QVERIFY(w.MmLog->toPlainText().contains(QStringLiteral(": Erro ao integrar a nota 0:queda simulada")));
    // A single QMessageBox child: the same notice is reused and updated, not created again on each
    // cycle.
    QCOMPARE(w.findChildren<QMessageBox *>().size(), 1);
    // Seen and closed: the count starts again.
    w.AvisoErroCiclo->button(QMessageBox::Ok)->click();
    QCOMPARE(w.CiclosComErro, 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.AvisoErroCiclo->isVisible(), 10000);
    QCOMPARE(w.AvisoErroCiclo->informativeText(),
             QStringLiteral("1 ciclo terminou com erro desde o último aviso."));
    // The cause goes away: the next cycles work.
    w.Plenvo->AposSelecaoNovas = nullptr;
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("0"), 20000);
    QTest::mouseClick(w.Button2, Qt::LeftButton);
}

// QTEST_MAIN creates a QApplication, which the window and real mouse events need.
QTEST_MAIN(TstFmPlenvo)
#include "tst_fmplenvo.moc"
