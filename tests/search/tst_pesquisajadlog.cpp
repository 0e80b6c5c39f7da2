// The Jadlog tab's carrier pick: a real click on pqTranspJL opens the search window over the
// resolved TABTRAN of the ERP, and the chosen carrier's code goes into edtTranspJL.

#include "fmkvvexlo.h"
#include "kvdbgrid.h"
#include "kvini.h"
#include "kvtestdb.h"
#include "untcpobusca.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using kvtest::BancoTeste;

namespace
{
// Records every message text it is given, and answers every question with false.
class Gravador : public TKVMensagens
{
public:
    QStringList textos;
    void Informacao(QWidget *, const QString &, const QString &t) override { textos << t; }
    void Erro(QWidget *, const QString &, const QString &t) override { textos << t; }
    bool Pergunta(QWidget *, const QString &, const QString &t) override
    {
        textos << t;
        return false;
    }
};
} // namespace

class TstPesquisaJadlog : public QObject
{
    Q_OBJECT

private slots:
    void escolheTransportadora()
    {
        QStringList mensagens;
        // Search-window messages go into a list that must stay empty, so an SQL or lookup error
        // fails the test.
        TfrmCpoBusca::MostraMensagem = [&](QWidget *, const QString &, const QString &m) { mensagens << m; };
        // Company _001 with three carriers; two of their codes start with 04, which the filter
        // below relies on.
        BancoTeste erp(QStringLiteral("FB"), kvtest::Esquema::Erp);
        erp.Executa({
            QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Matriz')"),
            QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME) VALUES ('001', 'Rodonaves')"),
            QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME) VALUES ('040', 'Jadlog Logística S.A.')"),
            QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME) VALUES ('041', 'Jadlog Filial')"),
        });
        QTemporaryDir dir;
        const QString ini = dir.filePath(TFmKV_Vexlo::ArquivoIni);
        const auto g = [&](const char *s, const char *k, const QString &v) {
            QVERIFY(kvini::Grava(ini, QLatin1String(s), QLatin1String(k), v));
        };
        g("Plataforma", "Tipo", QStringLiteral("JADLOG"));
        // The configured carrier is 001, so an edit ending at 040 proves the pick took effect.
        g("Plataforma", "Transportadora", QStringLiteral("001"));
        g("Plataforma", "Intervalo", QStringLiteral("5"));
        g("Banco1", "Banco", QStringLiteral("firebird"));
        g("Banco1", "Servidor", QString());
        g("Banco1", "Base", erp.DatabaseName());
        g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
        g("Banco1", "Empresa", QStringLiteral("_001"));
        Gravador gravador;
        TFmKV_Vexlo w(dir.path(), &gravador);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // TABTRAN is resolved to TABTRAN_001 through the Empresa _001 written to the ini.
        QCOMPARE(w.pqTranspJL->BuscaSQL().join(QString()),
                 QStringLiteral("SELECT CODIGO, NOME, CGC, INSCRICAO FROM TABTRAN_001"));

        bool viu = false;
        // The click below blocks in the modal search window, so the timer runs this lambda inside
        // that window's event loop. A QVERIFY failure here only returns from the lambda, which is
        // why viu is checked afterwards.
        QTimer::singleShot(50, this, [&] {
            auto *j = qobject_cast<TfrmCpoBusca *>(QApplication::activeModalWidget());
            QVERIFY(j);
            QCOMPARE(j->vChave, QStringLiteral("CODIGO"));
            QCOMPARE(j->Resultado()->RecordCount(), 3);
            QTest::keyClicks(j->EdtBusca, QStringLiteral("04"));
            // Runs the delayed filter at once instead of waiting for its timer.
            j->Timer1Timer();
            // "04" keeps 040 and 041 and drops 001: 3 rows become 2.
            QCOMPARE(j->Resultado()->RecordCount(), 2);
            QTest::keyClick(j->EdtBusca, Qt::Key_Tab);
            // Tab must leave the filter for the grid, because Return picks the grid's current row.
            QVERIFY(j->DBGrid1->hasFocus());
            viu = true;
            QTest::keyClick(j->DBGrid1, Qt::Key_Return);
        });
        QTest::mouseClick(w.pqTranspJL, Qt::LeftButton);
        // Proves the lambda reached its end before the window closed.
        QVERIFY(viu);
        QVERIFY2(mensagens.isEmpty(), qPrintable(mensagens.join(QLatin1Char('\n'))));
        QCOMPARE(w.edtTranspJL->text(), QStringLiteral("040"));

        // F4 in the code opens the search button beside it; Esc closes it without a choice.
        QApplication::setActiveWindow(&w);
        w.edtTranspJL->setFocus();
        QTRY_VERIFY(w.edtTranspJL->hasFocus());
        viu = false;
        QTimer::singleShot(50, this, [&] {
            auto *j = qobject_cast<TfrmCpoBusca *>(QApplication::activeModalWidget());
            QVERIFY(j);
            viu = true;
            QTest::keyClick(j->EdtBusca, Qt::Key_Escape);
        });
        QTest::keyClick(w.edtTranspJL, Qt::Key_F4);
        QVERIFY(viu);
        // Escape returned no choice, so the code picked earlier stays.
        QCOMPARE(w.edtTranspJL->text(), QStringLiteral("040"));
    }
};

QTEST_MAIN(TstPesquisaJadlog)
#include "tst_pesquisajadlog.moc"
