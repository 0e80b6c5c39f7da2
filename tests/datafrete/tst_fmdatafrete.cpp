// The "Data Frete" tab of the main window in DATAFRETE mode, used with real mouse and key events:
// "Consultar" fills both grids from the simulator, a click on a quote's check box chooses it (and
// unchooses the other of the same invoice), a grace period typed into the invoice grid and
// "Gravar" record the choice, the invoice field moves the invoice grid.

#include "fmkvvexlo.h"
#include "kvcertteste.h"
#include "kvdadosdatafrete.h"
#include "kvdatafrete.h"
#include "kvdatasetmodel.h"
#include "kvdbgrid.h"
#include "kvini.h"
#include "kvsimdatafrete.h"
#include "kvtestdb.h"
#include "kvtestjanela.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using Cenario = TKVSimuladorDataFrete::Cenario;

using Gravador = kvtest::GravadorDaJanela;
using kvtest::Celula;
using kvtest::Centro;
using kvtest::LinhaDe;

// Drives the real main window against the simulator and a test ERP database. The window is handed
// a GravadorDaJanela, and the tests read its infos and erros lists for the boxes the window
// reported.
class TstFmDataFrete : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

private slots:
    void consultarMarcarGravar();
    void certificadoNaoVerificadoAparece();
};

void TstFmDataFrete::consultarMarcarGravar()
{
    kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
    // The database gets the standard ERP rows before the window is built on it.
    banco.Executa(kvtest::DadosDataFrete());
    TKVSimuladorDataFrete sim;
    QVERIFY(sim.Inicia());
    // 000101's CEP gets two registered carriers, and 80020310 gets a "not served" answer, which
    // must give exactly one info box while the run goes on.
    sim.DefineCenario(QStringLiteral("01120000"), {Cenario::Resultado,
                                                   R"({"codigo_retorno":1,"data":[
                          {"cnpj_transportador":"01268433000195","valor_frete":80,"prazo":3,"cod_tabela":"A","descricao":"Expresso"},
                          {"cnpj_transportador":"03512847000143","valor_frete":50.25,"prazo":4.9,"cod_tabela":"B","descricao":"Seco"}]})",
                                                   200, 0});
    sim.DefineCenario(QStringLiteral("80020310"),
                      {Cenario::Resultado, R"({"codigo_retorno":2,"data":"CEP nao atendido"})", 200, 0});
    // The ini sits in the folder the window is given, and every key is written before the window
    // is built.
    const QString ini = FDir.filePath(QStringLiteral("KV_Vexlo.ini"));
    // QVERIFY inside the lambda returns only from the lambda, so a failed write is recorded as a
    // failure but the test body goes on.
    const auto g = [&](const char *s, const char *k, const QString &v) {
        QVERIFY(kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v));
    };
    g("Plataforma", "Tipo", QStringLiteral("DATAFRETE"));
    g("Plataforma", "TransPadrao", QStringLiteral("999"));
    g("Plataforma", "Caminho", sim.UrlWSDL().toString());
    g("Plataforma", "Login", QStringLiteral("l"));
    g("Banco1", "Banco", QStringLiteral("FIREBIRD"));
    g("Banco1", "Base", banco.DatabaseName());
    g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
    g("Banco1", "Empresa", QStringLiteral("_001"));

    Gravador caixas;
    TFmKV_Vexlo w(FDir.path(), &caixas);
    // A non-empty erros here means building the window already failed; the joined messages become
    // the failure text.
    QVERIFY2(caixas.erros.isEmpty(), qPrintable(caixas.erros.join('\n')));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // In DATAFRETE mode the freight tab is the one shown, and each grid is bound to its dataset.
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet2);
    QCOMPARE(w.KVDBGrid1->DataSet(), w.tbNotas);
    QCOMPARE(w.KVDBGrid2->DataSet(), w.tbTransp);

    QTest::mouseClick(w.btnConsultar, Qt::LeftButton);
    // Only 000102's answer makes a box; 000101's quotes are filled in without one.
    QCOMPARE(caixas.infos,
             QStringList{QStringLiteral("Problema na Consulta. Retorno: 2 - CEP nao atendido")});
    QCOMPARE(w.KVDBGrid1->model()->rowCount(), 2);
    // Progress ends at 2 of 2, one step per waiting invoice.
    QCOMPARE(w.ProgressBar1->value(), 2);
    QCOMPARE(w.ProgressBar1->maximum(), 2);
    QStringList titulos;
    for (TKVColumn *c : w.KVDBGrid1->Columns())
        titulos << c->TitleCaption();
    QCOMPARE(titulos.join(','),
             QStringLiteral("Nota,Cliente,Valor,Volumes,Peso,CEP,Cidade,Estado,CNPJ,Carencia"));
    titulos.clear();
    for (TKVColumn *c : w.KVDBGrid2->Columns())
        titulos << c->TitleCaption();
    // The quote grid's first column is the check box, which has no title.
    QCOMPARE(titulos.join(','), QStringLiteral(",Transportadora,Código,CNPJ,Valor Frete,Prazo,Tabela"));

    // The invoice field moves the invoice grid; the quote grid follows it.
    QTest::mouseClick(w.EdtNota, Qt::LeftButton);
    // The field drops the "x", so the six digits typed still make a complete invoice number.
    QTest::keyClicks(w.EdtNota, QStringLiteral("0001x01"));
    QCOMPARE(w.EdtNota->text(), QStringLiteral("000101")); // digits only
    // After Tab takes the focus from the field, the invoice grid is on 000101 and the quote grid
    // shows its two quotes.
    QTest::keyClick(w.EdtNota, Qt::Key_Tab);
    QCOMPARE(w.tbNotas->FieldByName(QStringLiteral("Fatura"))->AsString(), QStringLiteral("000101"));
    QCOMPARE(w.KVDBGrid2->model()->rowCount(), 2);
    // Sorted by freight, 50.25 beats 80, so carrier 001 comes first; its term of 4.9 days shows
    // truncated to 4.
    QCOMPARE(Celula(w.KVDBGrid2, 0, QStringLiteral("CodTrans")), QStringLiteral("001")); // cheapest first
    QCOMPARE(Celula(w.KVDBGrid2, 0, QStringLiteral("Prazo")), QStringLiteral("4"));

    // A click on each check box: the second unchecks the first.
    for (int linha : {1, 0})
        QTest::mouseClick(w.KVDBGrid2->viewport(), Qt::LeftButton, {}, Centro(w.KVDBGrid2, linha, "Sel"));
    // Row 1 (004) was clicked first, then row 0 (001). Choosing 001 cleared 004 because both quote
    // the same invoice.
    QCOMPARE(Celula(w.KVDBGrid2, 0, QStringLiteral("Sel")), QStringLiteral("S"));
    QCOMPARE(Celula(w.KVDBGrid2, 1, QStringLiteral("Sel")), QStringLiteral("N"));

    // The grace period typed into the invoice grid.
    const int linhaNota = LinhaDe(w.KVDBGrid1, QStringLiteral("Fatura"), QStringLiteral("000101"));
    // A negative row means the invoice was not found; the row is looked up rather than assumed.
    QVERIFY(linhaNota >= 0);
    const QPoint carencia = Centro(w.KVDBGrid1, linhaNota, "Carencia");
    QTest::mouseClick(w.KVDBGrid1->viewport(), Qt::LeftButton, {}, carencia);
    // The first click makes the cell current, and the double click opens its editor, which then
    // holds the focus.
    QTest::mouseDClick(w.KVDBGrid1->viewport(), Qt::LeftButton, {}, carencia);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != w.KVDBGrid1);
    // Ctrl+A selects the current value, so the typed 10 replaces it instead of being appended.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("10"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits in a queued call
    QCOMPARE(Celula(w.KVDBGrid1, linhaNota, QStringLiteral("Carencia")), QStringLiteral("10"));

    // Recording writes carrier 001 into 000101 and moves its first receivable's due date by the
    // ten days typed.
    QTest::mouseClick(w.btnGravar, Qt::LeftButton);
    QVERIFY2(caixas.erros.isEmpty(), qPrintable(caixas.erros.join('\n')));
    QVERIFY(caixas.infos.contains(QStringLiteral("Gravação efetuada")));
    QCOMPARE(banco.Valor(QStringLiteral("SELECT TRANSPORT FROM NOTA_001 WHERE FATURA = '000101'")).toString(),
             QStringLiteral("001"));
    QCOMPARE(
        banco.Valor(QStringLiteral("SELECT DT_VENCTO FROM RECEBER_001 WHERE NUMERO = '000101-1'")).toDate(),
        QDate(2024, 3, 15));
    // The run after the recording: only 000102 waits.
    QCOMPARE(w.KVDBGrid1->model()->rowCount(), 1);
    // Both buttons are usable again once the recording and the quotation after it have ended.
    QVERIFY(w.btnConsultar->isEnabled() && w.btnGravar->isEnabled());
}

void TstFmDataFrete::certificadoNaoVerificadoAparece()
{
    // With verification switched off for the service's host, the log and the tab say so.
    kvtest::CertificadoTeste cert;
    // Without openssl no certificate exists, and the test fails with the tool's message.
    QVERIFY2(cert.Erro().isEmpty(), qPrintable(cert.Erro()));
    kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
    banco.Executa(kvtest::DadosDataFrete());
    TKVSimuladorDataFrete sim;
    // The simulator serves HTTPS with a server certificate signed by an authority made just for
    // this run, so a checked connection cannot verify it.
    sim.UsaTLS(cert.Certificado, cert.Chave);
    QVERIFY(sim.Inicia());
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KV_Vexlo.ini"));
    const auto g = [&](const char *s, const char *k, const QString &v) {
        QVERIFY(kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v));
    };
    g("Plataforma", "Tipo", QStringLiteral("DATAFRETE"));
    g("Plataforma", "TransPadrao", QStringLiteral("999"));
    g("Plataforma", "Caminho", sim.UrlWSDL().toString());
    g("Plataforma", "Senha", QStringLiteral("segredo-1"));
    g("Banco1", "Base", banco.DatabaseName());
    g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
    Gravador caixas;
    TFmKV_Vexlo w(dir.path(), &caixas);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QTest::mouseClick(w.btnConsultar, Qt::LeftButton);
    // There is one box per invoice, both from the failed certificate check, and the warning label
    // stays hidden while verification is on.
    QCOMPARE(caixas.infos.size(), 2); // checked: both calls fail on the certificate
    QVERIFY(!w.lblCertificadoDF->isVisible());

    // The setting is written after the window exists, and the next Consultar already follows it.
    g("Plataforma", "VerificarCertificado", QStringLiteral("N"));
    caixas.infos.clear();
    QTest::mouseClick(w.btnConsultar, Qt::LeftButton);
    QVERIFY2(caixas.infos.isEmpty(), qPrintable(caixas.infos.join('\n')));
    // Both invoices reached the service over the unverified connection.
    QCOMPARE(sim.Chamadas.size(), 2);
    QVERIFY(w.lblCertificadoDF->isVisible());
    QVERIFY(w.lblCertificadoDF->text().contains(QStringLiteral("127.0.0.1")));
    QVERIFY(w.MmLog->toPlainText().contains(QStringLiteral("desligada para 127.0.0.1")));
    // The password set in the ini must not appear anywhere in the log text.
    QVERIFY(!w.MmLog->toPlainText().contains(QStringLiteral("segredo-1")));
}

QTEST_MAIN(TstFmDataFrete)
#include "tst_fmdatafrete.moc"
