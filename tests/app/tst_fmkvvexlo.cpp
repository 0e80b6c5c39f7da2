// The main window offscreen: modes and their tabs, company choice, bad configuration,
// the logs and LOG_INTEGRACAO, and the text operations.

#include "fmkvvexlo.h"
#include "kverros.h"
#include "kvini.h"
#include "kvtestdb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "enter.h"
#include "kvdbgrid.h"
#include <QDateEdit>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using kvtest::BancoTeste;

namespace
{

// Records the boxes instead of showing them.
class Gravador : public TKVMensagens
{
public:
    // One recorded box holds its kind ('info', 'erro' or 'pergunta'), its title and its text, in
    // the order the window raised them.
    struct Caixa {
        QString tipo, titulo, texto;
    };
    QList<Caixa> caixas;
    void Informacao(QWidget *, const QString &titulo, const QString &texto) override
    {
        caixas << Caixa{QStringLiteral("info"), titulo, texto};
    }
    void Erro(QWidget *, const QString &titulo, const QString &texto) override
    {
        caixas << Caixa{QStringLiteral("erro"), titulo, texto};
    }
    // Every question is answered yes, so the window takes the path of a user who agrees.
    bool Pergunta(QWidget *, const QString &titulo, const QString &texto) override
    {
        caixas << Caixa{QStringLiteral("pergunta"), titulo, texto};
        return true;
    }
    // Only error boxes, joined by newlines. An empty result is how a test states that the window
    // opened without errors.
    QString Erros() const
    {
        QStringList r;
        for (const Caixa &c : caixas)
            if (c.tipo == QLatin1String("erro")) r << c.texto;
        return r.join(QLatin1Char('\n'));
    }
};

bool AbaVisivel(QTabWidget *pc, QWidget *aba)
{
    // Tabs are hidden per mode rather than removed, so visibility is asked by index.
    return pc->isTabVisible(pc->indexOf(aba));
}

void Mostra(QWidget *w)
{
    // Offscreen, the window must still be shown, activated and exposed before clicks and key
    // presses reach it.
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

// Picks an entry as a person does: a click opens the list, a click on the entry closes it.
void EscolheComMouse(QComboBox *cb, const QString &texto)
{
    const int i = cb->findText(texto);
    // Fails before any click when the entry is not in the list.
    QVERIFY2(i >= 0, qPrintable(texto));
    QTest::mouseClick(cb, Qt::LeftButton);
    QAbstractItemView *lista = cb->view();
    QTRY_VERIFY(lista->isVisible());
    // The list ignores a release that comes as quickly as the second click of a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    // The centre of the entry in the popup's viewport. The move before the click lets the list
    // track the hovered row as a real pointer would.
    const QPoint ponto = lista->visualRect(cb->model()->index(i, 0)).center();
    QTest::mouseMove(lista->viewport(), ponto);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, ponto);
    QTRY_VERIFY(!lista->isVisible());
    QCOMPARE(cb->currentText(), texto);
}

} // namespace

// Fixtures shared by all slots: one Firebird ERP and one exchange database for the whole run, and
// a temporary folder. Each test rewrites the folder's KV_Vexlo.ini before building a window.
class TstFmKVVexlo : public QObject
{
    Q_OBJECT
    std::unique_ptr<BancoTeste> FErp;
    std::unique_ptr<BancoTeste> FTroca;
    QTemporaryDir FDir;

    QString Ini() const { return FDir.filePath(QStringLiteral("KV_Vexlo.ini")); }
    // Points a database section of the file at a test database (PostgreSQL's port goes through
    // PGPORT, which the connection reads).
    void ApontaBanco(const char *secao, const BancoTeste &b)
    {
        // PostgreSQL names have the form 'host:base' and are split into Servidor and Base.
        // Firebird keeps the whole name in Base with an empty Servidor.
        const bool pg = b.Driver() == QLatin1String("PG");
        const bool erp = qstrcmp(secao, "Banco1") == 0;
        const auto g = [&](const char *k, const QString &v) {
            QVERIFY(kvini::Grava(Ini(), QLatin1String(secao), QLatin1String(k), v));
        };
        // The ERP section gets spellings that MapearDriver maps (Postgres, firebird). The exchange
        // section's value is used as the driver name itself, so it gets PG or FB.
        g("Banco", erp ? (pg ? QStringLiteral("Postgres") : QStringLiteral("firebird"))
                       : (pg ? QStringLiteral("PG") : QStringLiteral("FB")));
        g("Servidor", pg ? b.DatabaseName().section(QLatin1Char(':'), 0, 0) : QString());
        g("Base", pg ? b.DatabaseName().section(QLatin1Char(':'), 1) : b.DatabaseName());
        g("Usuario", b.User());
        g("Senha", b.Password());
        // PGPORT is process-wide and stays set after this helper returns.
        if (pg) qputenv("PGPORT", QByteArray::number(b.Port()));
    }
    void EscreveIni(const QString &tipo, const QString &empresa = QStringLiteral("_002"),
                    const QString &monitoramento = QStringLiteral("30"))
    {
        // Starts from an empty file each time, so no key of an earlier test leaks in. Banco2 is
        // written without a Senha key.
        QFile::remove(Ini());
        const auto g = [this](const char *s, const char *k, const QString &v) {
            QVERIFY(kvini::Grava(Ini(), QLatin1String(s), QLatin1String(k), v));
        };
        g("Plataforma", "Tipo", tipo);
        g("Plataforma", "Endereco", QStringLiteral("http://127.0.0.1:1/jadlog"));
        g("Plataforma", "Token", QStringLiteral("tok"));
        g("Plataforma", "Transportadora", QStringLiteral("77"));
        // Intervalo counts minutes; 5 becomes TimerJL's 5*60*1000 ms in modos.
        g("Plataforma", "Intervalo", QStringLiteral("5"));
        g("Banco1", "Banco", QStringLiteral("firebird"));
        g("Banco1", "Servidor", QString());
        g("Banco1", "Base", FErp->DatabaseName());
        g("Banco1", "Usuario", QStringLiteral("SYSDBA"));
        g("Banco1", "Senha", QString());
        g("Banco1", "Empresa", empresa);
        g("Banco2", "Banco", QStringLiteral("FB"));
        g("Banco2", "Servidor", QString());
        g("Banco2", "Base", FTroca->DatabaseName());
        g("Banco2", "Usuario", QStringLiteral("SYSDBA"));
        // Monitoramento counts seconds; the default 30 becomes Timer1's 30000 ms.
        g("Timer", "Monitoramento", monitoramento);
        g("Timer", "Espera", QStringLiteral("3"));
    }

private slots:
    void initTestCase()
    {
        FErp = std::make_unique<BancoTeste>(QStringLiteral("FB"), kvtest::Esquema::Erp);
        FTroca = std::make_unique<BancoTeste>(QStringLiteral("FB"), kvtest::Esquema::Troca);
        // Three companies whose names sort in a different order from their codes, so _002 comes
        // first by name. escolhaDeEmpresa relies on this.
        FErp->Executa(
            {QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Beta Têxtil')"),
             QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_002', 'Alfa Calçados')"),
             QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_009', 'Zeta Filial')")});
    }
    void cleanupTestCase()
    {
        // The databases are dropped before the temporary folder and the rest of the fixture go.
        FErp.reset();
        FTroca.reset();
    }

    void modos_data();
    void modos();
    void escolhaDeEmpresa_data();
    void escolhaDeEmpresa();
    void empresaRepetidaPegaAUltima();
    void integracaoSoMudaOArquivo();
    void configuracaoRuim_data();
    void configuracaoRuim();
    void senhaNuncaAparece();
    void editorSQLcomF9_data() { kvtest::LinhasServidores(); }
    void editorSQLcomF9();
    void gradesEEnterComoTab();
    void linhasDeLog();
    void gravaLogIntegracao_data() { kvtest::LinhasServidores(); }
    void gravaLogIntegracao();
    void descricaoComTextoDeSQL_data() { kvtest::LinhasServidores(); }
    void descricaoComTextoDeSQL();
    void semTabelaDeLog_data() { kvtest::LinhasServidores(); }
    void semTabelaDeLog();
    void tabelaDeLogSomeEVolta();
    void nomeTabela_data();
    void nomeTabela();
    void operacoesDeTexto_data();
    void operacoesDeTexto();
};

void TstFmKVVexlo::modos_data()
{
    QTest::addColumn<QString>("tipo");
    // item is cbIntegracoes' index for the mode, or -1 when no entry matches. Tipo is matched
    // whatever its case, as 'vexlomanual' and 'DataFrete' show.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("abas"); // visible tabs of PageControl1, in order
    QTest::addColumn<bool>("transportadoras");
    QTest::addColumn<QString>("integracao");
    QTest::newRow("JADLOG") << "JADLOG" << 0 << "Jadlog" << false << "Embarcador Jadlog";
    QTest::newRow("vexlomanual minúsculo") << "vexlomanual" << 1 << "Vexlo" << true << "Plenvo";
    QTest::newRow("DATAFRETE") << "DataFrete" << 2 << "Data Frete" << false << "DataFrete";
    QTest::newRow("vazio é Tolv") << "" << -1 << "Vexlo" << false << "Tolv";
    QTest::newRow("outro é Tolv") << "TOLV" << -1 << "Vexlo" << false << "Tolv";
}

void TstFmKVVexlo::modos()
{
    QFETCH(QString, tipo);
    QFETCH(int, item);
    QFETCH(QString, abas);
    QFETCH(bool, transportadoras);
    QFETCH(QString, integracao);
    EscreveIni(tipo);
    Gravador g;
    // By the time the constructor returns, the window has read the INI, connected and chosen its
    // company.
    TFmKV_Vexlo w(FDir.path(), &g);
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    QCOMPARE(w.windowTitle(), QStringLiteral("Integração de Fretes - Orvan"));
    QCOMPARE(w.cbIntegracoes->currentIndex(), item);
    QStringList visiveis;
    for (int i = 0; i < w.PageControl1->count(); ++i)
        if (w.PageControl1->isTabVisible(i)) visiveis << w.PageControl1->tabText(i);
    QCOMPARE(visiveis.join(QLatin1Char(',')), abas);
    QVERIFY(!AbaVisivel(w.PageControl2, w.TabSheet5)); // SQL editor always hidden
    QCOMPARE(AbaVisivel(w.PageControl2, w.TabSheet4), transportadoras);
    QCOMPARE(w.Button4->isVisibleTo(w.TabSheet1), transportadoras);
    QCOMPARE(w.NomeIntegracao(), integracao);
    // Neither timer starts by itself, so monitoring waits for the user.
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.TimerJL->isActive());
    QVERIFY(w.KVDatabase1->Connected());
    QCOMPARE(w.KVDatabase1->DriverName(), QStringLiteral("FB"));
    // Only the modes on the exchange table (item 1 and the fallback -1) connect Banco2 and read
    // the Timer section.
    const bool troca = item == 1 || item == -1;
    QCOMPARE(w.KVDatabase2->Connected(), troca);
    if (troca) {
        QCOMPARE(w.Timer1->interval(), 30000);
        QCOMPARE(w.IEspera, 3);
    }
    // Only the carrier mode reads the token, its Intervalo in minutes and its carrier code.
    if (item == 0) {
        QCOMPARE(w.TimerJL->interval(), 5 * 60 * 1000);
        QCOMPARE(w.sToken, QStringLiteral("tok"));
        QCOMPARE(w.edtTranspJL->text(), QStringLiteral("77"));
    } else {
        QVERIFY(w.sToken.isEmpty());
    }
    // These object names must exist in every mode, since findChild looks them up by name.
    for (const char *nome :
         {"Panel3",      "cbIntegracoes", "CBEmpresa", "PageControl1", "PageControl2", "MmLog",
          "mmLogJadlog", "Memo1",         "KVDBGrid5", "Button1",      "Button2",      "Button3",
          "Button4",     "BitBtn1",       "btnFechar", "btnFecharJL",  "Timer1",       "TimerJL",
          "RxTrayIcon1", "PopupMenu1",    "QrySQL",    "QryEmpresa",   "KVDatabase2"})
        QVERIFY2(w.findChild<QObject *>(QLatin1String(nome)), nome);
}

void TstFmKVVexlo::escolhaDeEmpresa_data()
{
    // An empty Empresa becomes _001, ConectaERP's default. An unknown code falls to the first
    // company by name, _002.
    QTest::addColumn<QString>("configurada");
    QTest::addColumn<QString>("escolhida");
    QTest::addColumn<QString>("nome");
    QTest::newRow("a configurada") << "_001"
                                   << "_001"
                                   << "Beta Têxtil";
    QTest::newRow("vazia é _001") << ""
                                  << "_001"
                                  << "Beta Têxtil";
    QTest::newRow("inexistente fica a primeira por nome") << "_077"
                                                          << "_002"
                                                          << "Alfa Calçados";
}

void TstFmKVVexlo::escolhaDeEmpresa()
{
    QFETCH(QString, configurada);
    QFETCH(QString, escolhida);
    QFETCH(QString, nome);
    EscreveIni(QStringLiteral("VEXLOMANUAL"), configurada);
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QCOMPARE(w.CBEmpresa->count(), 3);
    QCOMPARE(w.CBEmpresa->currentText(), nome);
    QCOMPARE(w.sEmpresa, escolhida);
    // The company actually chosen is written back to the file, even when it differs from the
    // configured one.
    QCOMPARE(kvini::Le(Ini(), QStringLiteral("Banco1"), QStringLiteral("Empresa")), escolhida);

    // Choosing another company in the list applies at once and is written back.
    Mostra(&w);
    // After the list is shown, picking an entry with the mouse must change sEmpresa and the file
    // in the same step.
    EscolheComMouse(w.CBEmpresa, QStringLiteral("Zeta Filial"));
    QCOMPARE(w.sEmpresa, QStringLiteral("_009"));
    QCOMPARE(kvini::Le(Ini(), QStringLiteral("Banco1"), QStringLiteral("Empresa")), QStringLiteral("_009"));
}

void TstFmKVVexlo::empresaRepetidaPegaAUltima()
{
    BancoTeste erp(QStringLiteral("FB"), kvtest::Esquema::Erp);
    // Dropping the primary key lets two rows share _005. The combo must end on the row inserted
    // last.
    erp.Executa({QStringLiteral("ALTER TABLE EMPRESA DROP CONSTRAINT PK_EMPRESA"),
                 QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_005', 'Aurora')"),
                 QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_005', 'Boreal')"),
                 QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_006', 'Cerrado')")});
    EscreveIni(QStringLiteral("JADLOG"), QStringLiteral("_005"));
    // Only Base is repointed, to this test's own database; every other key stays as EscreveIni
    // wrote it.
    QVERIFY(kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Base"), erp.DatabaseName()));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QCOMPARE(w.CBEmpresa->currentText(), QStringLiteral("Boreal"));
}

void TstFmKVVexlo::integracaoSoMudaOArquivo()
{
    // Changing the integration in the list only writes Plataforma/Tipo. The running window keeps
    // its mode flags and tabs.
    EscreveIni(QStringLiteral("VEXLOMANUAL"));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    // With the keys: Down on "Vexlo" goes to "Data Frete".
    Mostra(&w);
    w.cbIntegracoes->setFocus();
    QTRY_VERIFY(w.cbIntegracoes->hasFocus());
    // The window must be shown and the combo focused, or the key press would not reach it.
    QTest::keyClick(w.cbIntegracoes, Qt::Key_Down);
    QCOMPARE(w.cbIntegracoes->currentText(), QStringLiteral("Data Frete"));
    QCOMPARE(kvini::Le(Ini(), QStringLiteral("Plataforma"), QStringLiteral("Tipo")),
             QStringLiteral("DATAFRETE"));
    QVERIFY(w.bVexloManual);
    QVERIFY(AbaVisivel(w.PageControl1, w.TabSheet1));
    QVERIFY(!AbaVisivel(w.PageControl1, w.TabSheet2));
    // Every other line of the file stays.
    QCOMPARE(kvini::Le(Ini(), QStringLiteral("Timer"), QStringLiteral("Espera")), QStringLiteral("3"));
}

void TstFmKVVexlo::configuracaoRuim_data()
{
    // Each row spoils one key and expects a single error box quoting this text.
    QTest::addColumn<QString>("chave"); // Section/Key to spoil
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("ativar"); // the "Ativar" left off, with its timer stopped
    QTest::newRow("Monitoramento vazio") << "Timer/Monitoramento"
                                         << ""
                                         << "'' is not a valid integer value"
                                         << "Button1";
    QTest::newRow("Espera não numérica") << "Timer/Espera"
                                         << "cinco"
                                         << "'cinco' is not a valid integer value"
                                         << "";
    QTest::newRow("Intervalo não numérico") << "Plataforma/Intervalo"
                                            << "5min"
                                            << "'5min' is not a valid integer value"
                                            << "btnAtivarJL";
    // A missing database file; the error box must quote the path.
    QTest::newRow("banco inexistente") << "Banco1/Base"
                                       << "/nao/existe/erp.fdb"
                                       << "/nao/existe/erp.fdb"
                                       << "";
    QTest::newRow("banco de troca inexistente") << "Banco2/Base"
                                                << "/nao/existe/troca.fdb"
                                                << "/nao/existe/troca.fdb"
                                                << "";
    // Zero would run the cycle back to back; the milliseconds of a timer are a 32-bit integer.
    const QString faixaSeg = QStringLiteral("de 1 a 2147483 segundos");
    // 35791 is 2147483647/60000 truncated, and 2147483 is 2147483647/1000, matching LeIntervaloMs'
    // maximo.
    const QString faixaMin = QStringLiteral("de 1 a 35791 minutos");
    QTest::newRow("Monitoramento zero") << "Timer/Monitoramento"
                                        << "0"
                                        << "Timer/Monitoramento = 0 em KV_Vexlo.ini: fora do intervalo "
                                           "aceito, " +
                                               faixaSeg
                                        << "Button1";
    QTest::newRow("Monitoramento negativo") << "Timer/Monitoramento"
                                            << "-30"
                                            << "Timer/Monitoramento = -30 em KV_Vexlo.ini: fora do "
                                               "intervalo aceito, " +
                                                   faixaSeg
                                            << "Button1";
    // 2147484 is one past the seconds limit; 35792 further down is one past the minutes limit.
    QTest::newRow("Monitoramento que estoura") << "Timer/Monitoramento"
                                               << "2147484"
                                               << "Timer/Monitoramento = 2147484 em KV_Vexlo.ini: fora do "
                                                  "intervalo aceito, " +
                                                      faixaSeg
                                               << "Button1";
    QTest::newRow("Intervalo zero")
        << "Plataforma/Intervalo"
        << "0"
        << "Plataforma/Intervalo = 0 em KV_Vexlo.ini: fora do intervalo aceito, " + faixaMin << "btnAtivarJL";
    QTest::newRow("Intervalo negativo") << "Plataforma/Intervalo"
                                        << "-5"
                                        << "Plataforma/Intervalo = -5 em KV_Vexlo.ini: fora do intervalo "
                                           "aceito, " +
                                               faixaMin
                                        << "btnAtivarJL";
    QTest::newRow("Intervalo que estoura") << "Plataforma/Intervalo"
                                           << "35792"
                                           << "Plataforma/Intervalo = 35792 em KV_Vexlo.ini: fora do "
                                              "intervalo aceito, " +
                                                  faixaMin
                                           << "btnAtivarJL";
    // Too large even for 64 bits, yet still reported as out of range rather than as not an
    // integer.
    QTest::newRow("Intervalo além de 64 bits") << "Plataforma/Intervalo"
                                               << "99999999999999999999"
                                               << "Plataforma/Intervalo = 99999999999999999999 em "
                                                  "KV_Vexlo.ini: fora do intervalo aceito, " +
                                                      faixaMin
                                               << "btnAtivarJL";
}

void TstFmKVVexlo::configuracaoRuim()
{
    QFETCH(QString, chave);
    QFETCH(QString, valor);
    QFETCH(QString, mensagem);
    QFETCH(QString, ativar);
    // Plataforma keys are read only in the carrier mode, so that mode is chosen for them. The
    // other rows use VEXLOMANUAL, which reads Timer and both databases.
    EscreveIni(chave.startsWith(QLatin1String("Plataforma")) ? QStringLiteral("JADLOG")
                                                             : QStringLiteral("VEXLOMANUAL"));
    QVERIFY(kvini::Grava(Ini(), chave.section(QLatin1Char('/'), 0, 0), chave.section(QLatin1Char('/'), 1),
                         valor));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    // Exactly one error box: start-up stops at the first problem, and the window is not torn down.
    QCOMPARE(g.caixas.size(), 1);
    QCOMPARE(g.caixas[0].tipo, QStringLiteral("erro"));
    QVERIFY2(g.caixas[0].texto.contains(mensagem), qPrintable(g.caixas[0].texto));
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.TimerJL->isActive());
    // Only the activation button tied to the bad interval is disabled; the other one stays
    // enabled.
    if (!ativar.isEmpty()) QVERIFY(!w.findChild<QPushButton *>(ativar)->isEnabled());
    QVERIFY(w.btnAtivarJL->isEnabled() || ativar == QLatin1String("btnAtivarJL"));
    QVERIFY(w.Button1->isEnabled() || ativar == QLatin1String("Button1"));
    // The window is still there, with its tabs.
    QVERIFY(w.PageControl1->count() == 3);
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("BitBtn1")));
}

void TstFmKVVexlo::senhaNuncaAparece()
{
    // A missing file: the older mode, Firebird, and the database's own message.
    {
        // An empty folder has no INI, so every key reads empty. The platform falls back, the
        // driver is FB, and connecting fails with the database's own message.
        QTemporaryDir vazio;
        Gravador g;
        TFmKV_Vexlo w(vazio.path(), &g);
        QCOMPARE(g.caixas.size(), 1);
        QVERIFY(!g.caixas[0].texto.isEmpty());
        QCOMPARE(w.KVDatabase1->DriverName(), QStringLiteral("FB"));
        QVERIFY(AbaVisivel(w.PageControl1, w.TabSheet1));
    }
    KV_EXIGE_POSTGRES();
    BancoTeste pg(QStringLiteral("PG"), kvtest::Esquema::Nenhum);
    EscreveIni(QStringLiteral("VEXLOMANUAL"));
    // A wrong password on a reachable server. The box must carry the server's authentication
    // message, but neither the box nor any edit of the window may show the password.
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Banco"), QStringLiteral("Postgres"));
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Servidor"),
                 pg.DatabaseName().section(QLatin1Char(':'), 0, 0));
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Base"),
                 pg.DatabaseName().section(QLatin1Char(':'), 1));
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Usuario"), pg.User());
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Senha"), QStringLiteral("S3gredo!Errado"));
    qputenv("PGPORT", QByteArray::number(pg.Port()));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    // Unset at once so that no later test inherits the port.
    qunsetenv("PGPORT");
    QCOMPARE(w.KVDatabase1->DriverName(), QStringLiteral("PG"));
    QCOMPARE(g.caixas.size(), 1);
    QVERIFY2(g.caixas[0].texto.contains(QStringLiteral("password authentication failed")),
             qPrintable(g.caixas[0].texto));
    QVERIFY(!g.caixas[0].texto.contains(QStringLiteral("S3gredo!Errado")));
    for (QWidget *wid : w.findChildren<QWidget *>()) {
        if (auto *e = qobject_cast<QLineEdit *>(wid)) QVERIFY(!e->text().contains(QStringLiteral("S3gredo")));
    }
}

// The editor runs on the exchange database: the same statement answers otherwise on the ERP. A
// statement the server rejects gives its error, and (on PostgreSQL, where the failure aborts the
// transaction) the editor keeps working.
void TstFmKVVexlo::editorSQLcomF9()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste erp(driver, kvtest::Esquema::Erp);
    BancoTeste troca(driver, kvtest::Esquema::Troca);
    const QString cria = QStringLiteral("CREATE TABLE QUAL_BANCO (NOME VARCHAR(10), N INTEGER)");
    // Both databases get a QUAL_BANCO table with different rows. Two rows with 'troca' first can
    // only come from the exchange database; the ERP has one row of 'erp'.
    erp.Executa({cria, QStringLiteral("INSERT INTO QUAL_BANCO VALUES ('erp', 1)"),
                 QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Beta')")});
    troca.Executa({cria, QStringLiteral("INSERT INTO QUAL_BANCO VALUES ('troca', 1)"),
                   QStringLiteral("INSERT INTO QUAL_BANCO VALUES ('troca', 2)")});
    EscreveIni(QStringLiteral("VEXLOMANUAL"), QStringLiteral("_001"));
    ApontaBanco("Banco1", erp);
    ApontaBanco("Banco2", troca);
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    const QString consulta = QStringLiteral("SELECT NOME, N\nFROM QUAL_BANCO\nORDER BY N");
    w.Memo1->setPlainText(consulta);
    QTest::keyClick(w.Memo1, Qt::Key_F8); // other keys run nothing
    QVERIFY(!w.QrySQL->Active());
    // F9 runs the statement with or without Shift.
    QTest::keyClick(w.Memo1, Qt::Key_F9, Qt::ShiftModifier);
    QVERIFY2(w.QrySQL->Active(), qPrintable(g.Erros()));
    QCOMPARE(w.KVDBGrid5->model()->rowCount(), 2);
    QCOMPARE(w.KVDBGrid5->model()->columnCount(), 2);
    QCOMPARE(w.KVDBGrid5->model()->index(0, 0).data().toString(), QStringLiteral("troca"));
    QCOMPARE(w.KVDBGrid5->model()->index(1, 1).data().toString(), QStringLiteral("2"));
    // A statement the server rejects: an error box, the editor stays usable.
    w.Memo1->setPlainText(QStringLiteral("SELECT NADA FROM TABELA_NENHUMA"));
    // The failing statement raises the one and only box, which names the missing table.
    QTest::keyClick(w.Memo1, Qt::Key_F9);
    QCOMPARE(g.caixas.size(), 1);
    QVERIFY2(g.caixas[0].texto.contains(QStringLiteral("TABELA_NENHUMA"), Qt::CaseInsensitive),
             qPrintable(g.caixas[0].texto));
    w.Memo1->setPlainText(consulta);
    // Running the good statement again after a server error raises no new box and fills the grid
    // with both rows.
    QTest::keyClick(w.Memo1, Qt::Key_F9);
    QCOMPARE(g.caixas.size(), 1);
    QVERIFY(w.QrySQL->Active());
    QCOMPARE(w.KVDBGrid5->model()->rowCount(), 2);
}

// The window's grids carry its settings; the SQL editor's grid is a query grid (no sort entries);
// Enter in a plain edit moves on like Tab and in a memo breaks the line.
void TstFmKVVexlo::gradesEEnterComoTab()
{
    EscreveIni(QStringLiteral("VEXLOMANUAL"));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    // Every grid carries the same settings and is bound to the ERP connection.
    for (TKVDBGrid *grade : {w.KVDBGrid3, w.KVDBGrid4, w.KVDBGrid5, w.dbGridJadlog}) {
        // The Jadlog list is not sorted by a title click.
        QVERIFY(grade->Ordenacao() == (grade != w.dbGridJadlog));
        QVERIFY(grade->Exporta() && !grade->Zebrado() && !grade->DestacarLinha());
        QCOMPARE(grade->BaseDados(), w.KVDatabase1);
        QVERIFY(grade->Options() & dgTitleHotTrack);
        QVERIFY(!(grade->Options() & dgRowSelect));
    }
    // Enter moves on like Tab for eight widget classes. The lookup here is by the lower-case name
    // 'tedit'.
    QCOMPARE(w.MREnter1->ClassList().size(), 8);
    QVERIFY(w.MREnter1->ClasseNaLista(QStringLiteral("tedit")));

    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The SQL editor's page is made current explicitly, because its tab is hidden in every mode.
    w.PageControl2->setCurrentWidget(w.TabSheet5);
    // RDB$DATABASE is Firebird's one-row system table, so the statement returns one row of two
    // columns.
    w.Memo1->setPlainText(QStringLiteral("SELECT 1 AS UM, 'dois' AS DOIS FROM RDB$DATABASE"));
    w.Memo1->setFocus();
    QTest::keyClick(w.Memo1, Qt::Key_F9);
    QVERIFY2(w.QrySQL->Active(), qPrintable(g.Erros()));
    QCOMPARE(w.KVDBGrid5->ColumnCount(), 2);
    // A right click on a cell opens the grid's context menu. The menu is hidden at once and only
    // its entries are read.
    QTest::mouseClick(w.KVDBGrid5->viewport(), Qt::RightButton, {},
                      w.KVDBGrid5->visualRect(w.KVDBGrid5->model()->index(0, 0)).center());
    QMenu *menu = w.KVDBGrid5->_PopupMenuGrid();
    QVERIFY(menu);
    menu->hide();
    QStringList entradas;
    for (QAction *a : menu->actions())
        entradas << a->text();
    // A query grid: no sort, colour scale nor import; its Exporta adds printing and exports.
    QCOMPARE(entradas, QStringList({"Ocultar coluna", "Exibir coluna", "", "Imprimir", "Exportar para"}));

    // Enter in the memo is a line break (a memo is not in the list).
    w.Memo1->setFocus();
    w.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(w.Memo1, Qt::Key_Return);
    // Return in the memo adds a line and keeps the focus there.
    QCOMPARE(w.Memo1->blockCount(), 2);
    QVERIFY(w.Memo1->hasFocus());

    QCOMPARE(KVNomeClasse(w.dteEmiIni02), QStringLiteral("TDateEdit"));
    w.close();

    // Enter in a plain edit (the Jadlog tab's carrier code) moves the focus on, like Tab.
    EscreveIni(QStringLiteral("JADLOG"));
    // A second window on the same recorder, now in the carrier mode, whose tab holds the plain
    // carrier-code edit.
    TFmKV_Vexlo jl(FDir.path(), &g);
    jl.show();
    QApplication::setActiveWindow(&jl);
    QVERIFY(QTest::qWaitForWindowExposed(&jl));
    jl.edtTranspJL->setFocus();
    QTRY_VERIFY(jl.edtTranspJL->hasFocus());
    QTest::keyClick(jl.edtTranspJL, Qt::Key_Return);
    QVERIFY(!jl.edtTranspJL->hasFocus());
    // The focus lands on the next control in tab order, pqTranspJL.
    QCOMPARE(QApplication::focusWidget(), jl.pqTranspJL);
}

void TstFmKVVexlo::linhasDeLog()
{
    // The line has the date, then the time, then the text, in exactly the layout LinhaDeLog
    // builds.
    QCOMPARE(TFmKV_Vexlo::LinhaDeLog(QStringLiteral("Integração ativada"),
                                     QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
             QStringLiteral("05/03/2024 - 14:07:09: Integração ativada"));
    EscreveIni(QStringLiteral("VEXLOMANUAL"));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    // Ten lines more than the memo keeps: the oldest ten are dropped, and the last line is number
    // MaxLinhasLog + 9.
    for (int i = 0; i < TFmKV_Vexlo::MaxLinhasLog + 10; ++i)
        w.RegistraLog(QStringLiteral("linha %1").arg(i));
    QCOMPARE(w.MmLog->blockCount(), TFmKV_Vexlo::MaxLinhasLog); // bounded: the newest lines stay
    QVERIFY(w.MmLog->toPlainText().endsWith(QStringLiteral(": linha %1").arg(TFmKV_Vexlo::MaxLinhasLog + 9)));
    w.RegistraLogJadlog(QStringLiteral("pedido enviado"));
    QVERIFY(w.mmLogJadlog->toPlainText().endsWith(QStringLiteral(": pedido enviado")));
}

void TstFmKVVexlo::gravaLogIntegracao()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste erp(driver, kvtest::Esquema::Erp);
    erp.Executa({QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Beta')"),
                 QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_002', 'Alfa')")});
    EscreveIni(QStringLiteral("VEXLOMANUAL"), QStringLiteral("_001"));
    ApontaBanco("Banco1", erp);
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    // 300 characters, which must come back as 250.
    const QString longa = QString(300, QLatin1Char('x'));
    // The first row is filed under the configured company _001. After the mouse picks the other
    // company, the second row is filed under _002, so the company is read on each write.
    w.GravaLogIntegracao(longa, QStringLiteral("0001234"), QStringLiteral("Envio de Nota"), 1);
    Mostra(&w);
    EscolheComMouse(w.CBEmpresa, QStringLiteral("Alfa"));
    // Apostrophes in the key and in the description go through the bound parameters unchanged.
    w.GravaLogIntegracao(QStringLiteral("Nota d'água"), QStringLiteral("O'Neil"),
                         QStringLiteral("Atualizacao de Nota"), 2);
    // Committed: another connection sees both rows.
    QCOMPARE(erp.Valor(QStringLiteral("SELECT COUNT(*) FROM LOG_INTEGRACAO")).toInt(), 2);
    QCOMPARE(
        erp.Valor(QStringLiteral("SELECT CHAR_LENGTH(DESCRICAO) FROM LOG_INTEGRACAO WHERE CHAVE = '0001234'"))
            .toInt(),
        250);
    QCOMPARE(
        erp.Valor(QStringLiteral("SELECT EMPRESA FROM LOG_INTEGRACAO WHERE CHAVE = '0001234'")).toString(),
        QStringLiteral("_001"));
    QCOMPARE(
        erp.Valor(QStringLiteral("SELECT DESCRICAO FROM LOG_INTEGRACAO WHERE CHAVE = 'O''Neil'")).toString(),
        QStringLiteral("Nota d'água"));
    // Checks the constant columns in one value: company, the manual mode's integration name,
    // application 'Fretes', status and event.
    QCOMPARE(
        erp
            .Valor(QStringLiteral(
                "SELECT EMPRESA || '|' || INTEGRACAO || '|' || APLICACAO || '|' || STATUS || '|' || EVENTO "
                "FROM LOG_INTEGRACAO WHERE CHAVE = 'O''Neil'"))
            .toString(),
        QStringLiteral("_002|Plenvo|Fretes|2|Atualizacao de Nota"));
    // Both rows have the server's current date and a time filled in.
    QVERIFY(
        erp.Valor(QStringLiteral(
                      "SELECT COUNT(*) FROM LOG_INTEGRACAO WHERE DATA = CURRENT_DATE AND HORA IS NOT NULL"))
            .toInt() == 2);

    QVERIFY(g.caixas.isEmpty());
}

// A server's message quoting SQL is data: it is stored as it is, on every server.
void TstFmKVVexlo::descricaoComTextoDeSQL()
{
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste erp(driver, kvtest::Esquema::Erp);
    erp.Executa(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Beta')"));
    EscreveIni(QStringLiteral("VEXLOMANUAL"), QStringLiteral("_001"));
    ApontaBanco("Banco1", erp);
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    // Each text holds something a dialect translator or parser could touch if it were inlined: UDF
    // calls, a bracketed LIST, DESCENDING, stray quotes, a ':NOTA' parameter-like word, braces and
    // a comment marker.
    const QStringList descricoes{
        QStringLiteral("Erro: WHERE UDF_LEN(ARQUIVO) = (UDF_LEN('NOTA')+4) AND UDF_UPPER(NOME) = 'X'"),
        QStringLiteral("falhou em SELECT [LIST NOME, ', '] FROM NOTA"),
        QStringLiteral("ORDER BY ARQUIVO DESCENDING"),
        QStringLiteral("O'Neil disse \"não\" '' e '"),
        QStringLiteral("às 10:20 :NOTA {NOTA} 01/31/2024 -- fim"),
    };
    for (int i = 0; i < descricoes.size(); ++i) {
        const QString chave = QStringLiteral("D%1").arg(i);
        try {
            w.GravaLogIntegracao(descricoes[i], chave, QStringLiteral("Envio de Nota"), 2);
        } catch (const Exception &e) {
            // A throw fails the test with the text that caused it and the server's message.
            QFAIL(qPrintable(descricoes[i] + QStringLiteral(": ") + e.Message()));
        }
        QCOMPARE(
            erp.Valor(QStringLiteral("SELECT DESCRICAO FROM LOG_INTEGRACAO WHERE CHAVE = '%1'").arg(chave))
                .toString(),
            descricoes[i]);
    }
    QVERIFY(g.caixas.isEmpty());
}

void TstFmKVVexlo::semTabelaDeLog()
{
    // An ERP without LOG_INTEGRACAO: nothing is written and nothing is said, and the caller's
    // uncommitted work stays (a failed probe would abort a PostgreSQL transaction).
    QFETCH(QString, driver);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    BancoTeste erp(driver, kvtest::Esquema::Erp);
    erp.Executa({QStringLiteral("DROP TABLE LOG_INTEGRACAO"),
                 QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Beta')")});
    EscreveIni(QStringLiteral("VEXLOMANUAL"), QStringLiteral("_001"));
    ApontaBanco("Banco1", erp);
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    // Work is left pending on the ERP transaction before the log call. It must survive the absent
    // table and still commit afterwards.
    w.Query1->SQL.Clear();
    w.Query1->SQL.Add(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_077', 'Pendente')"));
    w.Query1->ExecSQL();
    w.GravaLogIntegracao(QStringLiteral("sem tabela"), QStringLiteral("1"), QStringLiteral("Envio de Nota"),
                         1);
    // With no table, no box is shown and the ERP connection stays open.
    QVERIFY(g.caixas.isEmpty());
    QVERIFY(w.KVDatabase1->Connected());
    w.KVTransaction1->CommitRetaining();
    // The pending row is found from another connection only because the transaction was never
    // aborted.
    QCOMPARE(erp.Valor(QStringLiteral("SELECT COUNT(*) FROM EMPRESA WHERE EMP_PAT = '_077'")).toInt(), 1);
}

void TstFmKVVexlo::tabelaDeLogSomeEVolta()
{
    // The log table is looked up once, not before every row; when it is dropped while the monitor
    // runs, the next row's insert fails to its caller and the row after it is silently skipped
    // again, and a table made again later is written to. (PostgreSQL: Firebird refuses to drop a
    // table that a connection has used.)
    KV_EXIGE_POSTGRES();
    BancoTeste erp(QStringLiteral("PG"), kvtest::Esquema::Erp);
    erp.Executa(QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME) VALUES ('_001', 'Beta')"));
    EscreveIni(QStringLiteral("VEXLOMANUAL"), QStringLiteral("_001"));
    ApontaBanco("Banco1", erp);
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    const auto grava = [&w](const QString &chave) {
        w.GravaLogIntegracao(QStringLiteral("linha"), chave, QStringLiteral("Envio de Nota"), 1);
    };
    grava(QStringLiteral("1"));
    grava(QStringLiteral("2"));
    QCOMPARE(erp.Valor(QStringLiteral("SELECT COUNT(*) FROM LOG_INTEGRACAO")).toInt(), 2);

    // Before the drop, the table's definition is rebuilt from information_schema, with varchar
    // columns turned back into varchar(n), so the table can be created again later.
    const QString ddl = erp.Valor(QStringLiteral(
        "SELECT 'CREATE TABLE LOG_INTEGRACAO (' || string_agg(column_name || ' ' || "
        "CASE WHEN data_type = 'character varying' THEN 'varchar(' || character_maximum_length || ')' "
        "ELSE data_type END, ', ' ORDER BY ordinal_position) || ')' FROM information_schema.columns "
        "WHERE table_name = 'log_integracao'")).toString();
    erp.Executa({QStringLiteral("DROP TABLE LOG_INTEGRACAO")});
    bool falhou = false;
    try {
        // The flag still says the table exists, so the insert runs and throws to the caller.
        grava(QStringLiteral("3"));
    } catch (const std::exception &) {
        falhou = true;
    }
    QVERIFY(falhou);
    // The failed insert leaves the PostgreSQL transaction aborted; rolling back makes it usable
    // for the next row.
    w.KVTransaction1->Rollback();
    // The failure lowered the flag, so the catalogue is asked again. The table is absent, so the
    // row is skipped with no box.
    grava(QStringLiteral("4")); // looked up again: absent, nothing said
    QVERIFY(g.caixas.isEmpty());

    erp.Executa({ddl});
    grava(QStringLiteral("5"));
    // Only row 5 is in the new table, because rows 3 and 4 were never written.
    QCOMPARE(erp.Valor(QStringLiteral("SELECT COUNT(*) FROM LOG_INTEGRACAO")).toInt(), 1);
    QCOMPARE(erp.Valor(QStringLiteral("SELECT CHAVE FROM LOG_INTEGRACAO")).toString(), QStringLiteral("5"));
}

void TstFmKVVexlo::nomeTabela_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("catalogo"); // ARQLOCAL rows
    QTest::addColumn<QString>("logico");
    QTest::addColumn<QString>("empresa");
    QTest::addColumn<QString>("fisico");
    for (const char *d : {"FB", "PG"}) {
        const QString drv = QLatin1String(d);
        // Both the bare name and the suffixed name are present; the suffixed one wins as the
        // greater by character code.
        QTest::addRow("%s TABTRAN e TABTRAN_001", d) << drv << "TABTRAN,TABTRAN_001"
                                                     << "TABTRAN"
                                                     << "_001"
                                                     << "TABTRAN_001";
        QTest::addRow("%s a maior vence", d) << drv << "NOTA_001,NOTA_002"
                                             << "NOTA"
                                             << "_001"
                                             << "NOTA_002";
        // ENTIDADE_001 does not qualify for NOTA, so the fallback is NOTA plus the company _003.
        QTest::addRow("%s sem linha usa a empresa", d) << drv << "ENTIDADE_001"
                                                       << "NOTA"
                                                       << "_003"
                                                       << "NOTA_003";
        // 'CIDADE' is not equal to 'cidade', but CIDADE_001 matches the upper-cased name.
        QTest::addRow("%s nome minúsculo", d) << drv << "CIDADE,CIDADE_001"
                                              << "cidade"
                                              << "_001"
                                              << "CIDADE_001";
        QTest::addRow("%s só o próprio nome", d) << drv << "CAIXA"
                                                 << "CAIXA"
                                                 << "_001"
                                                 << "CAIXA";
        // "_" of the LIKE pattern matches any letter: NOTAITEN (items) is never the invoice table;
        // nor is it when a linguistic collation sorts it above NOTA_001.
        QTest::addRow("%s NOTAITEN não é NOTA", d) << drv << "NOTA,NOTAITEN,NOTAITEN_001"
                                                   << "NOTA"
                                                   << "_001"
                                                   << "NOTA";
        QTest::addRow("%s NOTA_001 e NOTAITEN", d) << drv << "NOTA,NOTAITEN,NOTA_001,NOTAITEN_001"
                                                   << "NOTA"
                                                   << "_001"
                                                   << "NOTA_001";
        QTest::addRow("%s NOTA_002 vence NOTA_001", d) << drv << "NOTAITEN,NOTA_001,NOTA_002,NOTA"
                                                       << "NOTA"
                                                       << "_001"
                                                       << "NOTA_002";
        // No qualifying row at all, so the company suffix decides: NOTA_003.
        QTest::addRow("%s só NOTAITEN usa a empresa", d) << drv << "NOTAITEN,NOTAITEN_003"
                                                         << "NOTA"
                                                         << "_003"
                                                         << "NOTA_003";
    }
}

void TstFmKVVexlo::nomeTabela()
{
    QFETCH(QString, driver);
    QFETCH(QString, catalogo);
    QFETCH(QString, logico);
    QFETCH(QString, empresa);
    QFETCH(QString, fisico);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    // A database with no schema, holding only the two tables that the window and NomeTabela need.
    BancoTeste erp(driver, kvtest::Esquema::Nenhum);
    // On PostgreSQL, ARQLOCAL uses an ICU linguistic collation, so the server's ORDER BY differs
    // from character-code order.
    QStringList comandos{
        QStringLiteral("CREATE TABLE EMPRESA (EMP_PAT VARCHAR(4), EMP_NOME VARCHAR(40))"),
        // PostgreSQL: a linguistic collation, which sorts "_" before the letters.
        driver == QLatin1String("PG")
            ? QStringLiteral("CREATE TABLE ARQLOCAL (ARQUIVO VARCHAR(63) COLLATE \"pt-BR-x-icu\")")
            : QStringLiteral("CREATE TABLE ARQLOCAL (ARQUIVO VARCHAR(63))"),
        QStringLiteral("INSERT INTO EMPRESA VALUES ('%1', 'Empresa')").arg(empresa)};
    for (const QString &a : catalogo.split(QLatin1Char(',')))
        comandos << QStringLiteral("INSERT INTO ARQLOCAL VALUES ('%1')").arg(a);
    erp.Executa(comandos);
    // The DATAFRETE mode connects only the ERP, so no exchange database is needed.
    EscreveIni(QStringLiteral("DATAFRETE"), empresa);
    const bool pg = driver == QLatin1String("PG");
    // Lower-case 'postgres' and upper-case 'FIREBIRD' also exercise MapearDriver's case folding.
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Banco"),
                 pg ? QStringLiteral("postgres") : QStringLiteral("FIREBIRD"));
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Servidor"),
                 pg ? erp.DatabaseName().section(QLatin1Char(':'), 0, 0) : QString());
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Base"),
                 pg ? erp.DatabaseName().section(QLatin1Char(':'), 1) : erp.DatabaseName());
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Usuario"), erp.User());
    kvini::Grava(Ini(), QStringLiteral("Banco1"), QStringLiteral("Senha"), erp.Password());
    if (pg) qputenv("PGPORT", QByteArray::number(erp.Port()));
    Gravador g;
    TFmKV_Vexlo w(FDir.path(), &g);
    // Unset as soon as the window is built, so that no later test inherits the port.
    qunsetenv("PGPORT");
    QVERIFY2(g.Erros().isEmpty(), qPrintable(g.Erros()));
    QCOMPARE(w.sEmpresa, empresa);
    QCOMPARE(w.NomeTabela(logico), fisico);
}

void TstFmKVVexlo::operacoesDeTexto_data()
{
    QTest::addColumn<QString>("operacao");
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("CNPJ limpo") << "LimpaDocumento"
                                << "12.345.678/0001-90"
                                << "12345678000190";
    QTest::newRow("isento minúsculo some") << "LimpaDocumento"
                                           << "isento"
                                           << "";
    QTest::newRow("ISENTO fica") << "LimpaDocumento"
                                 << "ISENTO"
                                 << "ISENTO";
    QTest::newRow("CEP") << "LimpaDocumento"
                         << "01310-100"
                         << "01310100";
    QTest::newRow("CNPJ formatado") << "FormataCNPJ"
                                    << "12345678000190"
                                    << "12.345.678/0001-90";
    // Shorter than 14 characters, so the missing pieces come out empty around the separators.
    QTest::newRow("CNPJ curto") << "FormataCNPJ"
                                << "1234567"
                                << "12.345.67/-";
    QTest::newRow("CNPJ vazio") << "FormataCNPJ"
                                << ""
                                << "../-";
    QTest::newRow("mil duzentos e trinta e quatro e meio") << "FloatParaSQL"
                                                           << "1234.5"
                                                           << "1234.5";
    QTest::newRow("zero") << "FloatParaSQL"
                          << "0"
                          << "0";
    QTest::newRow("centavos") << "FloatParaSQL"
                              << "0.1"
                              << "0.1";
    QTest::newRow("negativo") << "FloatParaSQL"
                              << "-12.75"
                              << "-12.75";
}

void TstFmKVVexlo::operacoesDeTexto()
{
    QFETCH(QString, operacao);
    QFETCH(QString, entrada);
    QFETCH(QString, esperado);
    QString r;
    if (operacao == QLatin1String("LimpaDocumento"))
        r = TFmKV_Vexlo::LimpaDocumento(entrada);
    else if (operacao == QLatin1String("FormataCNPJ"))
        r = TFmKV_Vexlo::FormataCNPJ(entrada);
    else
        r = TFmKV_Vexlo::FloatParaSQL(entrada.toDouble());
    QCOMPARE(r, esperado);
}

// Builds the QApplication that the windows need and runs every private slot in declaration order.
QTEST_MAIN(TstFmKVVexlo)
#include "tst_fmkvvexlo.moc"
