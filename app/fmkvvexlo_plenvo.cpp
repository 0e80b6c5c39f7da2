// The Plenvo side of the "Vexlo" tab: "Ativar"/"Desativar" and Timer1 running the exchange-table
// cycles, the outer error of a cycle as one notice that keeps count, and the "Transportadoras"
// page (filters, the invoice and quotation grids, "Consultar", "Gravar" and PopupMenu2) wired to
// TKVTelaPlenvo.

#include "fmkvvexlo.h"

#include "kvdbgrid.h"
#include "kverros.h"
#include "kvplenvo.h"
#include "kvplenvotela.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

void TFmKV_Vexlo::LigaPlenvo()
{
    Plenvo = new TKVPlenvo(*Nucleo, *this, this);
    Plenvo->setObjectName(QStringLiteral("Plenvo"));
    Plenvo->ErroCiclo = [this](const QString &texto) { AvisaErroCiclo(texto); };
    TelaPlenvo = new TKVTelaPlenvo(*Plenvo, this);
    TelaPlenvo->setObjectName(QStringLiteral("TelaPlenvo"));
    tbNotasVX = TelaPlenvo->tbNotasVX;
    tbTranspVX = TelaPlenvo->tbTranspVX;

    // Filter panel: invoice number and status beside the emission dates.
    auto *Panel5 = TabSheet4->findChild<QWidget *>(QStringLiteral("Panel5"));
    auto *painel = qobject_cast<QHBoxLayout *>(Panel5->layout());
    auto *filtro = qobject_cast<QHBoxLayout *>(
        Panel5->findChild<QWidget *>(QStringLiteral("GroupBoxFiltros"))->layout());
    EdtNumNF = new QLineEdit(Panel5);
    EdtNumNF->setObjectName(QStringLiteral("EdtNumNF"));
    EdtNumNF->setProperty("ClassName", QStringLiteral("TEdit"));
    EdtNumNF->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), EdtNumNF));
    EdtNumNF->setMaximumWidth(90);
    CbStatus = new QComboBox(Panel5);
    CbStatus->setObjectName(QStringLiteral("CbStatus"));
    CbStatus->addItems(TKVTelaPlenvo::ItensStatus);
    CbStatus->setCurrentIndex(0);
    painel->insertWidget(0, new QLabel(QStringLiteral("Número de Nota"), Panel5));
    painel->insertWidget(1, EdtNumNF);
    filtro->insertWidget(0, new QLabel(QStringLiteral("Status"), Panel5));
    filtro->insertWidget(1, CbStatus);
    connect(EdtNumNF, &QLineEdit::editingFinished, this,
            [this] { TelaPlenvo->LocalizaNota(EdtNumNF->text()); });

    // The invoice grid fills the page; the quotations sit below it behind a splitter.
    auto *pagina = qobject_cast<QVBoxLayout *>(TabSheet4->layout());
    pagina->removeWidget(KVDBGrid3);
    pagina->removeWidget(KVDBGrid4);
    auto *divisor = new QSplitter(Qt::Vertical, TabSheet4);
    divisor->setObjectName(QStringLiteral("Splitter1"));
    divisor->setToolTip(QStringLiteral("Redimensionar"));
    divisor->addWidget(KVDBGrid4);
    divisor->addWidget(KVDBGrid3);
    divisor->setStretchFactor(0, 3);
    divisor->setStretchFactor(1, 2);
    pagina->addWidget(divisor, 1);

    KVDBGrid4->SetDataSet(tbNotasVX);
    KVDBGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const struct {
        const char *campo, *titulo;
        int largura;
    } notas[] = {{"Fatura", "Nota", 70},   {"Situacao", "Situacao", 60}, {"Desc_Sit", "Desc_Sit", 190},
                 {"Nome", "Cliente", 220}, {"Valor", "Valor", 80},       {"Volumes", "Volumes", 60},
                 {"Peso", "Peso", 70},     {"CEP_ENT", "CEP", 80},       {"Cidade", "Cidade", 120},
                 {"Estado", "Estado", 50}, {"CNPJ", "CNPJ", 130}};
    for (const auto &c : notas) {
        TKVColumn *col = KVDBGrid4->AddColumn(QLatin1String(c.campo));
        col->SetTitleCaption(QString::fromUtf8(c.titulo));
        col->SetReadOnly(true);
        col->SetWidth(c.largura);
    }
    // The longest status text (7) shows whole in the grid's font.
    KVDBGrid4->GetColumn(QStringLiteral("Desc_Sit"))
        ->SetWidth(qMax(190, KVDBGrid4->fontMetrics().horizontalAdvance(
                                 kvplenvo::DescricaoSituacao(QStringLiteral("7"))) +
                                 16));
    KVDBGrid3->SetDataSet(tbTranspVX);
    const struct {
        const char *campo, *titulo;
        bool leitura;
        int largura;
    } cotacoes[] = {{"Sel", "Sel", false, 40},
                    {"Nome_Trans", "Transportadora", true, 220},
                    {"CodTrans", "Código", true, 60},
                    {"CNPJ_Trans", "CNPJ", true, 130},
                    {"ValorFrete", "Valor Frete", true, 90},
                    {"PercValorNota", "% Vlr. Nota", false, 80},
                    {"Fatura", "Fatura", true, 70},
                    {"Prazo", "Prazo", true, 50},
                    {"Tabela", "Tabela", true, 100}};
    for (const auto &c : cotacoes) {
        TKVColumn *col = KVDBGrid3->AddColumn(QLatin1String(c.campo));
        col->SetTitleCaption(QString::fromUtf8(c.titulo));
        col->SetReadOnly(c.leitura);
        col->SetWidth(c.largura);
        if (QLatin1String(c.campo) == QLatin1String("Sel")) {
            col->SetCheckBox(true);
            col->SetValueChecked(QStringLiteral("S"));
            col->SetValueUnChecked(QStringLiteral("N"));
        }
    }
    // Quotations are edited only while the current invoice waits for a choice (13).
    TelaPlenvo->AoMudarNota = [this](bool editavel) {
        for (TKVColumn *col : KVDBGrid3->Columns())
            if (col->FieldName() == QLatin1String("Sel") ||
                col->FieldName() == QLatin1String("PercValorNota"))
                col->SetReadOnly(!editavel);
    };
    TelaPlenvo->AoMudarNota(false);
    TelaPlenvo->LeFiltros = [this] {
        TelaPlenvo->NumeroNF = EdtNumNF->text();
        TelaPlenvo->Status = CbStatus->currentIndex();
        TelaPlenvo->EmissaoInicial = dteEmiIni02->date();
        TelaPlenvo->EmissaoFinal = dteEmiFim02->date();
    };

    PopupMenu2 = new QMenu(KVDBGrid4);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    const struct {
        const char *nome, *texto;
        void (TKVTelaPlenvo::*acao)();
    } itens[] = {{"CancelarNFparaVexlo1", "Cancelar NF para Vexlo", &TKVTelaPlenvo::CancelarNF},
                 {"CartaCorreoparaVexlo1", "Carta Correção para Vexlo", &TKVTelaPlenvo::CartaCorrecao},
                 {"IgnorarparaVexlo1", "Ignorar para Vexlo", &TKVTelaPlenvo::Ignorar},
                 {"Considerar1", "Considerar Finalizado", &TKVTelaPlenvo::ConsiderarFinalizado}};
    for (const auto &i : itens) {
        QAction *a = PopupMenu2->addAction(QString::fromUtf8(i.texto));
        a->setObjectName(QLatin1String(i.nome));
        const auto acao = i.acao;
        // The page is named outside the inner call: g++ 12 without optimisation gave a nested
        // lambda's captured "this" a wrong value here (the sanitizer build caught it).
        connect(a, &QAction::triggered, this, [this, acao] {
            TKVTelaPlenvo *tela = TelaPlenvo;
            ExecutaTelaPlenvo([tela, acao] { (tela->*acao)(); });
        });
    }
    KVDBGrid4->SetPopupMenu(PopupMenu2);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { ExecutaTelaPlenvo([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] {
        ExecutaTelaPlenvo([this] {
            TelaPlenvo->IEspera = IEspera;
            TelaPlenvo->Gravar();
        });
    });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFmKV_Vexlo::ExecutaTelaPlenvo(const std::function<void()> &comando)
{
    try {
        comando();
    } catch (const Exception &e) {
        MostraErro(e.Message());
    }
}

void TFmKV_Vexlo::Button1Click()
{
    CBEmpresa->setEnabled(false);
    RegistraLog(QStringLiteral("Integração ativada"));
    Timer1->start();
    Button1->setEnabled(false);
    Button2->setEnabled(true);
}

void TFmKV_Vexlo::Button2Click()
{
    CBEmpresa->setEnabled(true);
    RegistraLog(QStringLiteral("Integração desativada"));
    Timer1->stop();
    Button1->setEnabled(true);
    Button2->setEnabled(false);
}

void TFmKV_Vexlo::Button3Click()
{
    TelaPlenvo->Consultar();
}

void TFmKV_Vexlo::Timer1Timer()
{
    Plenvo->IEspera = IEspera;
    if (bVexloManual) {
        // The cycle runs with the timer off, so cycles never overlap; the next one starts an
        // interval after this one ends.
        Timer1->stop();
        Plenvo->CicloPlenvo();
        if (Button2->isEnabled() && !Timer1->isActive()) Timer1->start();
    } else {
        Plenvo->CicloTolv();
    }
}

// One notice for the outer errors of the cycles: the latest error and how many cycles failed
// since the operator last closed it. It does not block, so the timer keeps running and an
// unattended monitor does not pile up one box per failing cycle.
void TFmKV_Vexlo::AvisaErroCiclo(const QString &texto)
{
    // The timer is running again before the notice shows.
    if (bVexloManual && Button2->isEnabled() && !Timer1->isActive()) Timer1->start();
    if (!AvisoErroCiclo) {
        AvisoErroCiclo = new QMessageBox(QMessageBox::Critical, Caption, QString(), QMessageBox::Ok, this);
        AvisoErroCiclo->setObjectName(QStringLiteral("AvisoErroCiclo"));
        AvisoErroCiclo->setModal(false);
        AvisoErroCiclo->setWindowModality(Qt::NonModal);
        connect(AvisoErroCiclo, &QMessageBox::finished, this, [this] { CiclosComErro = 0; });
    }
    ++CiclosComErro;
    AvisoErroCiclo->setText(texto);
    AvisoErroCiclo->setInformativeText(
        CiclosComErro == 1
            ? QStringLiteral("1 ciclo terminou com erro desde o último aviso.")
            : QStringLiteral("%1 ciclos terminaram com erro desde o último aviso.").arg(CiclosComErro));
    AvisoErroCiclo->show();
}
