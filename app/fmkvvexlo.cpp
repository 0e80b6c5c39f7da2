/*
 * Builds and starts the freight monitor's main window. The constructor binds the window to a
 * TKVNucleo core, which holds the configuration and the two connections. It then creates the
 * queries, the two timers and the widgets of the three tabs (Vexlo, Data Frete, Jadlog), and
 * finally runs FormCreate. FormCreate reads the platform mode once, connects to the ERP, fills the
 * company list and prepares only what that mode needs. Choices in the two combo boxes are written
 * back to the ini through the core. Every message box goes through a TKVMensagens object, which a
 * caller may supply.
 */
#include "fmkvvexlo.h"

#include "enter.h"
#include "kvdbgrid.h"

#include "kverros.h"
#include "kvtexto.h"
#include "untcpopesquisa.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

// Serves as both the window title and the title of every message box the window shows.
const QString TFmKV_Vexlo::Caption = QStringLiteral("Integração de Fretes - Orvan");

// ---------------------------------------------------------------------------------------------
// Message boxes

void TKVMensagens::Informacao(QWidget *pai, const QString &titulo, const QString &texto)
{
    QMessageBox::information(pai, titulo, texto);
}

void TKVMensagens::Erro(QWidget *pai, const QString &titulo, const QString &texto)
{
    QMessageBox::critical(pai, titulo, texto);
}

bool TKVMensagens::Pergunta(QWidget *pai, const QString &titulo, const QString &texto)
{
    // Only a Yes answer gives true; No, and any other way of closing the box, gives false.
    return QMessageBox::question(pai, titulo, texto, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// ---------------------------------------------------------------------------------------------
// Construction

namespace
{

// Returns the same pointer, so a widget can be created, named and stored in one expression.
template <typename T> T *Nomeado(T *w, const char *nome)
{
    w->setObjectName(QLatin1String(nome));
    return w;
}

QPushButton *Botao(const char *nome, const QString &texto, QWidget *pai)
{
    return Nomeado(new QPushButton(texto, pai), nome);
}

// A refused interval keeps its timer stopped, and "Ativar" off, so no cycle runs on it.
void DefineIntervalo(QTimer *timer, QPushButton *ativar, const std::function<int()> &leMs)
{
    // leMs throws the project's Exception when the configured value is refused. The rethrow passes
    // it to FormCreate's handler, which shows the message and skips the start-up steps that
    // follow.
    try {
        timer->setInterval(leMs());
    } catch (const Exception &) {
        timer->stop();
        if (ativar) ativar->setEnabled(false);
        throw;
    }
}

} // namespace

// An empty pastaConfig means the executable's folder. The core is a child of the window, so Qt
// deletes it with the window. sPlataforma, sEmpresa and the flags are references into the core, so
// writing them here changes the core's own values.
TFmKV_Vexlo::TFmKV_Vexlo(const QString &pastaConfig, TKVMensagens *mensagens, QWidget *parent)
    : QMainWindow(parent),
      Nucleo(
          new TKVNucleo(pastaConfig.isEmpty() ? QCoreApplication::applicationDirPath() : pastaConfig, this)),
      sPlataforma(Nucleo->sPlataforma), bDataFrete(Nucleo->bDataFrete), bVexloManual(Nucleo->bVexloManual),
      sEmpresa(Nucleo->sEmpresa), KVDatabase1(Nucleo->KVDatabase1), KVDatabase2(Nucleo->KVDatabase2),
      KVTransaction1(Nucleo->KVTransaction1), KVTransaction2(Nucleo->KVTransaction2)
{
    // Without a supplied object, the window owns a default one that shows real QMessageBoxes. A
    // supplied object is only borrowed. In both cases FMensagens is set from here on.
    if (!mensagens) {
        FMensagensPadrao = std::make_unique<TKVMensagens>();
        mensagens = FMensagensPadrao.get();
    }
    FMensagens = mensagens;
    setObjectName(QStringLiteral("FmKV_Vexlo"));
    setWindowTitle(Caption);

    // Each query is a named child of the window on one connection: the first eight use
    // KVDatabase1, the last four KVDatabase2.
    const auto query = [this](const char *nome, TKVDatabase *db) {
        auto *q = Nomeado(new TKVQuery(this), nome);
        q->SetDatabase(db);
        return q;
    };
    Query1 = query("Query1", KVDatabase1);
    QueryAux1 = query("QueryAux1", KVDatabase1);
    QryEmpresa = query("QryEmpresa", KVDatabase1);
    QryTransp = query("QryTransp", KVDatabase1);
    QryItens = query("QryItens", KVDatabase1);
    QryCubagem = query("QryCubagem", KVDatabase1);
    QryNotasJL = query("QryNotasJL", KVDatabase1);
    QryRastreio = query("QryRastreio", KVDatabase1);
    Query2 = query("Query2", KVDatabase2);
    QueryAux2 = query("QueryAux2", KVDatabase2);
    KVQuery2 = query("KVQuery2", KVDatabase2);
    QrySQL = query("QrySQL", KVDatabase2);

    Timer1 = Nomeado(new QTimer(this), "Timer1");
    // These defaults (10 s and 300000 ms = 5 min) stay in force only when FormCreate never reaches
    // the interval read for that timer.
    Timer1->setInterval(10000);
    TimerJL = Nomeado(new QTimer(this), "TimerJL");
    TimerJL->setInterval(300000);

    // Must run before MREnter1 and FormCreate, both of which work on the widgets it creates.
    MontaTela();

    // Enter moves to the next field like Tab in the edits of these classes.
    MREnter1 = Nomeado(new TMREnter(this), "MREnter1");
    MREnter1->SetEnabled(true);
    MREnter1->SetClassList({QStringLiteral("TMaskEdit"), QStringLiteral("TEdit"), QStringLiteral("TDBEdit"),
                            QStringLiteral("TDBCheckBox"), QStringLiteral("TTabbedNoteBook"),
                            QStringLiteral("TDBCheckDocEdit"), QStringLiteral("TMRDBExtEdit"),
                            QStringLiteral("TDBDateEdit")});

    // The SQL log names the window that is active when a line is written.
    TKVQuery::NomeJanelaAtiva = [] {
        // Gives an empty name while no window of the application is active.
        QWidget *w = QApplication::activeWindow();
        return w ? w->objectName() : QString();
    };

    // Runs last, once every query, timer and widget exists.
    FormCreate();
}

TFmKV_Vexlo::~TFmKV_Vexlo()
{
    // The hook is static and shared by every TKVQuery, so it outlives this window unless it is
    // reset here.
    TKVQuery::NomeJanelaAtiva = nullptr;
    // The queries go before the connections they run on (children would go in creation order).
    qDeleteAll(findChildren<TKVQuery *>(Qt::FindDirectChildrenOnly));
}

void TFmKV_Vexlo::MontaTela()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *Panel3 = Nomeado(new QWidget(central), "Panel3");
    auto *topo = new QHBoxLayout(Panel3);
    topo->addWidget(new QLabel(QStringLiteral("Integração"), Panel3));
    cbIntegracoes = Nomeado(new QComboBox(Panel3), "cbIntegracoes");
    cbIntegracoes->addItems(
        {QStringLiteral("Embarcador - Jadlog"), QStringLiteral("Vexlo"), QStringLiteral("Data Frete")});
    // Nothing is selected until FormCreate maps the platform mode. Item order (0 JADLOG, 1
    // VEXLOMANUAL, 2 DATAFRETE) must match FormCreate's mapping and the table in
    // cbIntegracoesCloseUp.
    cbIntegracoes->setCurrentIndex(-1);
    topo->addWidget(cbIntegracoes);
    topo->addWidget(new QLabel(QStringLiteral("Empresa"), Panel3));
    CBEmpresa = Nomeado(new QComboBox(Panel3), "CBEmpresa");
    CBEmpresa->setMinimumContentsLength(30);
    topo->addWidget(CBEmpresa);
    topo->addStretch();
    layout->addWidget(Panel3);

    PageControl1 = Nomeado(new QTabWidget(central), "PageControl1");
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);

    // Tab order does not matter to MostraAbas, which finds each page with indexOf.
    MontaVexlo();
    MontaDataFrete();
    MontaJadlog();

    // A choice in the combo boxes is taken when the list closes on it.
    connect(cbIntegracoes, qOverload<int>(&QComboBox::activated), this, [this] { cbIntegracoesCloseUp(); });
    // activated fires only on a user choice, not on setCurrentIndex. So FormCreate's selection of
    // the platform writes nothing, and FormCreate calls CBEmpresaCloseUp itself after picking the
    // saved company.
    connect(CBEmpresa, qOverload<int>(&QComboBox::activated), this, [this] { CBEmpresaCloseUp(); });

    // The same menu serves as the window's right-click menu and as the tray icon's menu.
    PopupMenu1 = Nomeado(new QMenu(this), "PopupMenu1");
    auto *restaurar = Nomeado(PopupMenu1->addAction(QStringLiteral("Restaurar")), "Restaurar1");
    auto *minimizar = Nomeado(PopupMenu1->addAction(QStringLiteral("Minimizar")), "Minimizar1");
    connect(restaurar, &QAction::triggered, this, [this] { Restaurar1Click(); });
    connect(minimizar, &QAction::triggered, this, [this] { Minimizar1Click(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(mapToGlobal(p)); });
    RxTrayIcon1 = Nomeado(new QSystemTrayIcon(this), "RxTrayIcon1");
    RxTrayIcon1->setToolTip(QStringLiteral("KV Monitor Frete"));
    RxTrayIcon1->setContextMenu(PopupMenu1);
    // Falls back to a standard style icon, so the tray entry has an image even when the window has
    // none.
    RxTrayIcon1->setIcon(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                               : windowIcon());
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only a double-click restores the window; the tray's own context menu handles
        // right-clicks.
        if (r == QSystemTrayIcon::DoubleClick) Restaurar1Click();
    });
    resize(1000, 650);
}

void TFmKV_Vexlo::MontaVexlo()
{
    TabSheet1 = Nomeado(new QWidget(PageControl1), "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Vexlo"));
    auto *layout = new QVBoxLayout(TabSheet1);

    PageControl2 = Nomeado(new QTabWidget(TabSheet1), "PageControl2");
    layout->addWidget(PageControl2, 1);

    TabSheet3 = Nomeado(new QWidget(PageControl2), "TabSheet3");
    auto *logs = new QVBoxLayout(TabSheet3);
    MmLog = Nomeado(new QPlainTextEdit(TabSheet3), "MmLog");
    MmLog->setReadOnly(true);
    // Once 5000 lines are reached, appending drops the oldest block.
    MmLog->setMaximumBlockCount(MaxLinhasLog);
    MmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logs->addWidget(MmLog);
    PageControl2->addTab(TabSheet3, QStringLiteral("Logs"));

    TabSheet4 = Nomeado(new QWidget(PageControl2), "TabSheet4");
    auto *transp = new QVBoxLayout(TabSheet4);
    auto *Panel5 = Nomeado(new QWidget(TabSheet4), "Panel5");
    auto *painel = new QHBoxLayout(Panel5);
    // The invoice number stands before the "Filtros" group (status, emission dates, Consultar).
    auto *Filtros = Nomeado(new QGroupBox(QStringLiteral("Filtros"), Panel5), "GroupBoxFiltros");
    painel->addWidget(Filtros);
    auto *filtro = new QHBoxLayout(Filtros);
    filtro->addWidget(new QLabel(QStringLiteral("De"), Panel5));
    dteEmiIni02 = Nomeado(new QDateEdit(Panel5), "dteEmiIni02");
    dteEmiIni02->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dteEmiIni02->setCalendarPopup(true);
    dteEmiIni02->setProperty("ClassName", QStringLiteral("TDateEdit"));
    filtro->addWidget(dteEmiIni02);
    filtro->addWidget(new QLabel(QStringLiteral("Até"), Panel5));
    dteEmiFim02 = Nomeado(new QDateEdit(Panel5), "dteEmiFim02");
    dteEmiFim02->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dteEmiFim02->setCalendarPopup(true);
    dteEmiFim02->setProperty("ClassName", QStringLiteral("TDateEdit"));
    filtro->addWidget(dteEmiFim02);
    Button3 = Botao("Button3", QStringLiteral("Consultar"), Panel5);
    filtro->addWidget(Button3);
    filtro->addStretch();
    transp->addWidget(Panel5);
    KVDBGrid3 = NovaGrade(TabSheet4, "KVDBGrid3");
    transp->addWidget(KVDBGrid3, 1);
    KVDBGrid4 = NovaGrade(TabSheet4, "KVDBGrid4");
    transp->addWidget(KVDBGrid4, 1);
    PageControl2->addTab(TabSheet4, QStringLiteral("Transportadoras"));

    TabSheet5 = Nomeado(new QWidget(PageControl2), "TabSheet5");
    auto *editor = new QVBoxLayout(TabSheet5);
    Memo1 = Nomeado(new QPlainTextEdit(TabSheet5), "Memo1");
    // Keys typed in Memo1 pass through eventFilter, where F9 runs the memo text as SQL.
    Memo1->installEventFilter(this);
    editor->addWidget(Memo1);
    KVDBGrid5 = NovaGrade(TabSheet5, "KVDBGrid5");
    // The results of the editor's statement appear here; QrySQL runs on KVDatabase2, although
    // NovaGrade sets the grid's base to KVDatabase1.
    KVDBGrid5->SetDataSet(QrySQL);
    editor->addWidget(KVDBGrid5, 1);
    PageControl2->addTab(TabSheet5, QStringLiteral("Editor SQL"));

    auto *Panel1 = Nomeado(new QWidget(TabSheet1), "Panel1");
    auto *botoes = new QHBoxLayout(Panel1);
    Button1 = Botao("Button1", QStringLiteral("Ativar"), Panel1);
    Button2 = Botao("Button2", QStringLiteral("Desativar"), Panel1);
    Button2->setEnabled(false);
    Button4 = Botao("Button4", QStringLiteral("Gravar"), Panel1);
    BitBtn1 = Botao("BitBtn1", QStringLiteral("Fechar"), Panel1);
    for (QPushButton *b : {Button1, Button2, Button4})
        botoes->addWidget(b);
    botoes->addStretch();
    botoes->addWidget(BitBtn1);
    layout->addWidget(Panel1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { FechaJanela(); });
    // Called after every button and grid of the tab exists.
    LigaPlenvo();
}

// Every grid of the window gets the same settings.
TKVDBGrid *TFmKV_Vexlo::NovaGrade(QWidget *pai, const char *nome)
{
    auto *g = Nomeado(new TKVDBGrid(pai), nome);
    // The options allow editing, column resizing, Tab navigation, delete confirmation and title
    // hot-tracking.
    g->SetOptions(dgTitles | dgIndicator | dgEditing | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                  dgConfirmDelete | dgCancelOnExit | dgTitleHotTrack);
    // Zebra striping and row highlighting are off, so the three black colors have no visible
    // effect.
    g->SetZebrado(false);
    g->SetZeb_Cor1(kvcores::clBlack);
    g->SetZeb_Cor2(kvcores::clBlack);
    g->SetDestL_Cor(kvcores::clBlack);
    g->SetExporta(true);
    g->SetDestacarLinha(false);
    g->SetTituloAutomatico(false);
    g->SetOrdenacao(true);
    // Every grid gets KVDatabase1 as its base, whatever dataset it is later given.
    g->SetBaseDados(KVDatabase1);
    return g;
}

void TFmKV_Vexlo::MontaJadlog()
{
    TabSheet6 = Nomeado(new QWidget(PageControl1), "TabSheet6");
    PageControl1->addTab(TabSheet6, QStringLiteral("Jadlog"));
    auto *layout = new QVBoxLayout(TabSheet6);
    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Transportadora"), TabSheet6));
    edtTranspJL = Nomeado(new QLineEdit(TabSheet6), "edtTranspJL");
    edtTranspJL->setMaximumWidth(80);
    // The search button sits right against the code (F4 in the code opens the button beside it).
    auto *codigo = new QHBoxLayout;
    codigo->setSpacing(2);
    codigo->addWidget(edtTranspJL);
    topo->addLayout(codigo);
    // Carrier search on the ERP connection: match mode "Iniciando", single selection, the first
    // column (CODIGO) as key; the chosen code goes into the edit.
    pqTranspJL = Nomeado(new TPesquisa(TabSheet6), "pqTranspJL");
    // The search statement itself is set in FormCreate, and only in Jadlog mode.
    pqTranspJL->SetBaseDados(KVDatabase1);
    pqTranspJL->SetLarguraTela(0);
    pqTranspJL->SetBuscaTipo(0);
    pqTranspJL->OnFechaPesquisa = [this](QObject *) {
        // Runs when the search closes and copies the CODIGO column of the chosen row into the
        // edit.
        edtTranspJL->setText(pqTranspJL->RetornoPesquisa(QStringLiteral("CODIGO")).toString());
    };
    codigo->addWidget(pqTranspJL);
    edtDescTransJL = Nomeado(new QLineEdit(TabSheet6), "edtDescTransJL");
    // Disabled, so it only displays the carrier's description.
    edtDescTransJL->setEnabled(false);
    topo->addWidget(edtDescTransJL, 1);
    btnConsJadlog = Botao("btnConsJadlog", QStringLiteral("Consultar"), TabSheet6);
    topo->addWidget(btnConsJadlog);
    layout->addLayout(topo);

    auto *paginas = Nomeado(new QTabWidget(TabSheet6), "PageControl3");
    auto *notas = Nomeado(new QWidget(paginas), "TabSheet7");
    auto *ln = new QVBoxLayout(notas);
    dbGridJadlog = NovaGrade(notas, "dbGridJadlog");
    ln->addWidget(dbGridJadlog);
    paginas->addTab(notas, QStringLiteral("Notas"));
    auto *logs = Nomeado(new QWidget(paginas), "TabSheet8");
    auto *ll = new QVBoxLayout(logs);
    mmLogJadlog = Nomeado(new QPlainTextEdit(logs), "mmLogJadlog");
    mmLogJadlog->setReadOnly(true);
    mmLogJadlog->setMaximumBlockCount(MaxLinhasLog);
    ll->addWidget(mmLogJadlog);
    paginas->addTab(logs, QStringLiteral("Logs"));
    layout->addWidget(paginas, 1);

    auto *botoes = new QHBoxLayout;
    btnAtivarJL = Botao("btnAtivarJL", QStringLiteral("Ativar"), TabSheet6);
    btnDesativarJL = Botao("btnDesativarJL", QStringLiteral("Desativar"), TabSheet6);
    btnDesativarJL->setEnabled(false);
    btnFecharJL = Botao("btnFecharJL", QStringLiteral("Fechar"), TabSheet6);
    botoes->addWidget(btnAtivarJL);
    botoes->addWidget(btnDesativarJL);
    botoes->addStretch();
    botoes->addWidget(btnFecharJL);
    layout->addLayout(botoes);
    connect(btnFecharJL, &QPushButton::clicked, this, [this] { FechaJanela(); });
    LigaJadlog();
}

// ---------------------------------------------------------------------------------------------
// Configuration

bool TFmKV_Vexlo::GravarConfiguracao(const QString &secao, const QString &chave, const QString &valor)
{
    QString erro;
    // On failure, the core fills erro. The user then sees the ini path with that text, and the
    // caller gets false.
    if (Nucleo->GravarConfiguracao(secao, chave, valor, &erro)) return true;
    MostraErro(QStringLiteral("Não foi possível gravar %1: %2").arg(CaminhoIni(), erro));
    return false;
}

void TFmKV_Vexlo::MostraErro(const QString &texto)
{
    FMensagens->Erro(this, Caption, texto);
}

void TFmKV_Vexlo::MostraInformacao(const QString &texto)
{
    FMensagens->Informacao(this, Caption, texto);
}

bool TFmKV_Vexlo::Pergunta(const QString &texto)
{
    return FMensagens->Pergunta(this, Caption, texto);
}

int TFmKV_Vexlo::LeInteiro(const QString &secao, const QString &chave) const
{
    return Nucleo->LeInteiro(secao, chave);
}

void TFmKV_Vexlo::MostraTabela(QWidget *aba, bool visivel)
{
    // A page added to a QTabWidget is reparented into the widget's inner stack, so the tab widget
    // is the page's grandparent. If the page has no such grandparent, nothing changes.
    auto *pc =
        qobject_cast<QTabWidget *>(aba->parentWidget() ? aba->parentWidget()->parentWidget() : nullptr);
    if (!pc) return;
    const int i = pc->indexOf(aba);
    if (i >= 0) pc->setTabVisible(i, visivel);
}

void TFmKV_Vexlo::FormCreate()
{
    try {
        // 1. Platform mode, fixed for the run.
        Nucleo->LePlataforma();
        // Any other value, including an empty one, leaves no integration selected.
        if (sPlataforma == QLatin1String("JADLOG"))
            cbIntegracoes->setCurrentIndex(0);
        else if (sPlataforma == QLatin1String("VEXLOMANUAL"))
            cbIntegracoes->setCurrentIndex(1);
        else if (sPlataforma == QLatin1String("DATAFRETE"))
            cbIntegracoes->setCurrentIndex(2);
        else
            cbIntegracoes->setCurrentIndex(-1);
        // The tabs follow the mode even when a later step fails.
        MostraAbas();

        // 2. The SQL editor page is hidden.
        MostraTabela(TabSheet5, false);

        // 3, 4. ERP connection and the company last chosen.
        Nucleo->ConectaERP();

        // 5. Company list.
        CBEmpresa->clear();
        // Reopening from a cleared SQL keeps earlier statements from mixing with this one.
        QryEmpresa->Close();
        QryEmpresa->SQL.Clear();
        QryEmpresa->SQL.Add(QStringLiteral("SELECT EMP_NOME, EMP_PAT FROM EMPRESA ORDER BY EMP_NOME"));
        QryEmpresa->Open();
        // Starts at 0, so a saved EMP_PAT that matches no row selects the first company, and
        // CBEmpresaCloseUp then saves that company. For example, rows with EMP_PAT 01 and 02 and a
        // saved value of 02 give index 1.
        int escolhida = 0;
        for (QryEmpresa->First(); !QryEmpresa->Eof(); QryEmpresa->Next()) {
            const QString pat = QryEmpresa->FieldByName(QStringLiteral("EMP_PAT"))->AsString();
            CBEmpresa->addItem(QryEmpresa->FieldByName(QStringLiteral("EMP_NOME"))->AsString(),
                               QVariant::fromValue(TStrObj(pat)));
            if (pat == sEmpresa) escolhida = CBEmpresa->count() - 1;
        }
        QryEmpresa->Close();
        // With an empty table, sEmpresa keeps the configured value and nothing is written back.
        if (CBEmpresa->count() == 0) {
            MostraErro(
                QStringLiteral("A tabela EMPRESA não tem nenhuma empresa cadastrada; o monitor segue com a "
                               "empresa %1 do arquivo de configuração.")
                    .arg(sEmpresa));
        } else {
            CBEmpresa->setCurrentIndex(escolhida);
            CBEmpresaCloseUp();
        }

        // 6. Emission-date filter.
        dteEmiIni02->setDate(QDate::currentDate().addDays(-30));
        dteEmiFim02->setDate(QDate::currentDate());

        // 7.
        sEndereco.clear();
        // Cleared so that modes other than Jadlog keep both values empty.
        sToken.clear();

        // 8. Jadlog.
        if (sPlataforma == QLatin1String("JADLOG")) {
            // The carrier table's name is resolved through NomeTabela, not written directly into
            // the statement.
            pqTranspJLSQL = {QStringLiteral("SELECT CODIGO, NOME, CGC, INSCRICAO "),
                             QStringLiteral("FROM ") + NomeTabela(QStringLiteral("TABTRAN"))};
            pqTranspJL->SetBuscaSQL(pqTranspJLSQL);
            sEndereco = LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("Endereco"), ArquivoIni);
            sToken = LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("Token"), ArquivoIni);
            edtTranspJL->setText(
                LerConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("Transportadora"), ArquivoIni));
            // Reads the Jadlog interval in minutes, at 60 * 1000 ms per unit. A refused value
            // stops TimerJL, disables its "Ativar" and skips the tray icon below.
            DefineIntervalo(TimerJL, btnAtivarJL, [this] {
                return Nucleo->LeIntervaloMs(QStringLiteral("Plataforma"), QStringLiteral("Intervalo"),
                                             60 * 1000, QStringLiteral("minutos"));
            });
            RxTrayIcon1->setVisible(QSystemTrayIcon::isSystemTrayAvailable());
            // In Jadlog mode, the exchange connection and the Timer section are never touched.
            return;
        }

        // 9. DataFrete.
        if (bDataFrete) {
            // Data Frete mode has no cycle timer and no tray icon; the lists are built now and the
            // window opens maximized.
            Timer1->stop();
            CriaTabelasDataFrete();
            showMaximized();
            return;
        }

        // 10. Exchange-table modes.
        RxTrayIcon1->setVisible(QSystemTrayIcon::isSystemTrayAvailable());
        // Called last, so a failure here leaves everything above in place.
        PreparaBancoTroca();
    } catch (const Exception &e) {
        // Any Exception from the steps above is shown once; the steps after the failing one do not
        // run.
        MostraErro(e.Message());
    }
}

void TFmKV_Vexlo::PreparaBancoTroca()
{
    // The exchange connection comes first, so a connection failure skips the timer and Espera
    // reads.
    Nucleo->ConectaTroca();
    DefineIntervalo(Timer1, Button1, [this] {
        // Reads the monitoring interval in seconds, at 1000 ms per unit.
        return Nucleo->LeIntervaloMs(QStringLiteral("Timer"), QStringLiteral("Monitoramento"), 1000,
                                     QStringLiteral("segundos"));
    });
    // The raw integer is stored as read, with no unit conversion here.
    IEspera = LeInteiro(QStringLiteral("Timer"), QStringLiteral("Espera"));
}

void TFmKV_Vexlo::MostraAbas()
{
    const bool jadlog = sPlataforma == QLatin1String("JADLOG");
    // The Vexlo tab shows only when the mode is neither Jadlog nor Data Frete; the Data Frete tab
    // follows bDataFrete alone.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet1), !jadlog && !bDataFrete);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), bDataFrete);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), jadlog);
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet4), bVexloManual);
    // The manual mode opens on the carriers page; the other modes open on the logs.
    PageControl2->setCurrentWidget(bVexloManual ? TabSheet4 : TabSheet3);
    Button3->setVisible(bVexloManual);
    Button4->setVisible(bVexloManual);
    PageControl1->setCurrentWidget(jadlog ? TabSheet6 : bDataFrete ? TabSheet2 : TabSheet1);
}

void TFmKV_Vexlo::CBEmpresaCloseUp()
{
    const int i = CBEmpresa->currentIndex();
    // An index of -1 (no item chosen) changes nothing.
    if (i < 0) return;
    // The stored EMP_PAT becomes the core's current company through the sEmpresa reference, and is
    // then saved under Banco1/Empresa.
    sEmpresa = CBEmpresa->itemData(i).value<TStrObj>().Value;
    GravarConfiguracao(QStringLiteral("Banco1"), QStringLiteral("Empresa"), sEmpresa);
}

void TFmKV_Vexlo::cbIntegracoesCloseUp()
{
    static const char *tipos[] = {"JADLOG", "VEXLOMANUAL", "DATAFRETE"};
    const int i = cbIntegracoes->currentIndex();
    // Guards against an index with no matching entry in tipos.
    if (i < 0 || i > 2) return;
    // Only the ini changes; the running window keeps the mode FormCreate read, so the new choice
    // takes effect at the next start.
    GravarConfiguracao(QStringLiteral("Plataforma"), QStringLiteral("Tipo"), QString::fromLatin1(tipos[i]));
}

void TFmKV_Vexlo::Restaurar1Click()
{
    // Data Frete mode never uses the tray, so both tray commands do nothing in it.
    if (bDataFrete) return;
    RxTrayIcon1->hide();
    show();
    // Clears only the minimized flag, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    activateWindow();
}

void TFmKV_Vexlo::Minimizar1Click()
{
    if (bDataFrete) return;
    // Without a notification area there is nothing to come back from: the window stays.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    RxTrayIcon1->show();
    hide();
}

void TFmKV_Vexlo::FechaJanela()
{
    close();
}

bool TFmKV_Vexlo::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == Memo1 && ev->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_F9) {
        ExecutaEditorSQL();
        // The key is consumed, so F9 never reaches the editor's own handling.
        return true;
    }
    return QMainWindow::eventFilter(obj, ev);
}

void TFmKV_Vexlo::ExecutaEditorSQL()
{
    try {
        QrySQL->Close();
        // The whole memo text becomes the statement; any error from it is shown rather than
        // propagated.
        QrySQL->SQL.SetText(Memo1->toPlainText());
        QrySQL->Open();
    } catch (const Exception &e) {
        MostraErro(e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// Logs

void TFmKV_Vexlo::RegistraLog(const QString &texto)
{
    // Uses the core's line format with the current time, so both memos format lines the same way.
    MmLog->appendPlainText(TKVNucleo::LinhaDeLog(texto, QDateTime::currentDateTime()));
}

void TFmKV_Vexlo::RegistraLogJadlog(const QString &texto)
{
    mmLogJadlog->appendPlainText(TKVNucleo::LinhaDeLog(texto, QDateTime::currentDateTime()));
}

void TFmKV_Vexlo::GravaLogIntegracao(const QString &descricao, const QString &chave, const QString &evento,
                                     int status)
{
    // The row carries the company chosen in the list.
    const int i = CBEmpresa->currentIndex();
    // Falls back to sEmpresa when the list has no current item, for example when the EMPRESA table
    // was empty.
    Nucleo->GravaLogIntegracao(descricao, chave, evento, status,
                               i >= 0 ? CBEmpresa->itemData(i).value<TStrObj>().Value : sEmpresa);
}
