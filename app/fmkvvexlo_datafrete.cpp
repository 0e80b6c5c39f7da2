// The "Data Frete" tab of the main window: the invoice field, the invoice and quote grids, the
// progress bar and the buttons, wired to the quote work of TKVDataFrete.

#include "fmkvvexlo.h"

#include "kvdatafrete.h"
#include "kvdbgrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace
{
// Gives a widget its object name and returns the same pointer, so it can be created, named and
// stored in one expression.
template <typename T> T *Nomeado(T *w, const char *nome)
{
    w->setObjectName(QLatin1String(nome));
    return w;
}

// Describes one grid column: its field, title, edit rule and width in pixels.
struct Coluna {
    const char *campo;
    const char *titulo; // nullptr: the field name
    bool somenteLeitura;
    int largura;
};

// Adds the columns in list order, so the list's first entry becomes column 0.
void Colunas(TKVDBGrid *grade, std::initializer_list<Coluna> colunas)
{
    for (const Coluna &c : colunas) {
        TKVColumn *col = grade->AddColumn(QLatin1String(c.campo));
        // A null title shows the field name, while an empty title shows no text, as for Sel. UTF-8
        // keeps accented titles such as "Código".
        col->SetTitleCaption(c.titulo ? QString::fromUtf8(c.titulo) : QString::fromLatin1(c.campo));
        col->SetReadOnly(c.somenteLeitura);
        col->SetWidth(c.largura);
    }
}
} // namespace

void TFmKV_Vexlo::MontaDataFrete()
{
    TabSheet2 = Nomeado(new QWidget(PageControl1), "TabSheet2");
    PageControl1->addTab(TabSheet2, QStringLiteral("Data Frete"));
    // The quote work gets the core and this window; the window's tbNotas and tbTransp only alias
    // its two datasets.
    DataFrete = new TKVDataFrete(*Nucleo, *this, this);
    DataFrete->setObjectName(QStringLiteral("DataFrete"));
    tbNotas = DataFrete->tbNotas;
    tbTransp = DataFrete->tbTransp;

    auto *layout = new QVBoxLayout(TabSheet2);
    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Nota"), TabSheet2));
    EdtNota = Nomeado(new QLineEdit(TabSheet2), "EdtNota");
    EdtNota->setProperty("ClassName", QStringLiteral("TEdit"));
    // Accepts digits only. Empty text is allowed, and editingFinished does not fire for text the
    // validator rejects.
    EdtNota->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), EdtNota));
    EdtNota->setMaximumWidth(100);
    topo->addWidget(EdtNota);
    topo->addStretch();
    layout->addLayout(topo);

    KVDBGrid1 = NovaGrade(TabSheet2, "KVDBGrid1");
    layout->addWidget(KVDBGrid1, 3);
    KVDBGrid2 = NovaGrade(TabSheet2, "KVDBGrid2");
    layout->addWidget(KVDBGrid2, 2);

    ProgressBar1 = Nomeado(new QProgressBar(TabSheet2), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(10);
    // A range of 0..1 keeps the bar from showing as busy before any run.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);

    auto *rodape = new QHBoxLayout;
    btnConsultar = Nomeado(new QPushButton(QStringLiteral("Consultar"), TabSheet2), "btnConsultar");
    btnGravar = Nomeado(new QPushButton(QStringLiteral("Gravar"), TabSheet2), "btnGravar");
    rodape->addWidget(btnConsultar);
    rodape->addWidget(btnGravar);
    // Shown while certificates of the service's host go unchecked.
    lblCertificadoDF = Nomeado(new QLabel(TabSheet2), "lblCertificadoDF");
    lblCertificadoDF->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblCertificadoDF->hide();
    rodape->addWidget(lblCertificadoDF);
    rodape->addStretch();
    btnFechar = Nomeado(new QPushButton(QStringLiteral("Fechar"), TabSheet2), "btnFechar");
    rodape->addWidget(btnFechar);
    layout->addLayout(rodape);

    connect(btnFechar, &QPushButton::clicked, this, [this] { FechaJanela(); });
    connect(btnConsultar, &QPushButton::clicked, this, [this] { btnConsultarClick(); });
    connect(btnGravar, &QPushButton::clicked, this, [this] { btnGravarClick(); });
    // Fires when Enter is pressed or the field loses focus.
    connect(EdtNota, &QLineEdit::editingFinished, this, [this] { EdtNotaExit(); });

    DataFrete->Progresso = [this](int valor, int maximo) {
        // A range of 0..0 would make the bar a busy indicator; an empty list shows an empty bar.
        ProgressBar1->setRange(0, std::max(maximo, 1));
        // Clamps the value to the range. For example, maximo 0 gives a range of 0..1 with value 0,
        // and valor 12 with maximo 10 shows 10.
        ProgressBar1->setValue(std::min(valor, std::max(maximo, 1)));
        // Paints at once, because the run may not return to the event loop until it ends.
        ProgressBar1->repaint();
    };
}

void TFmKV_Vexlo::CriaTabelasDataFrete()
{
    // The datasets are created before the grids are bound to them and given columns.
    DataFrete->CriaTabelas();
    KVDBGrid1->SetDataSet(tbNotas);
    KVDBGrid1->ClearColumns();
    Colunas(KVDBGrid1, {{"Fatura", "Nota", true, 70},
                        {"Nome", "Cliente", true, 260},
                        {"Valor", nullptr, false, 80},
                        {"Volumes", nullptr, false, 60},
                        {"Peso", nullptr, false, 70},
                        {"CEP_ENT", "CEP", true, 80},
                        {"Cidade", nullptr, true, 160},
                        {"Estado", nullptr, true, 50},
                        {"CNPJ", nullptr, false, 130},
                        {"Carencia", nullptr, false, 70}});
    KVDBGrid2->SetDataSet(tbTransp);
    KVDBGrid2->ClearColumns();
    Colunas(KVDBGrid2, {{"Sel", "", false, 30},
                        {"Nome_Trans", "Transportadora", true, 280},
                        {"CodTrans", "Código", true, 60},
                        {"CNPJ_Trans", "CNPJ", true, 130},
                        {"ValorFrete", "Valor Frete", true, 90},
                        {"Prazo", nullptr, true, 60},
                        {"Tabela", nullptr, true, 220}});
    // Sel is column 0 because it comes first in the list above. The box stores "S" when checked
    // and "N" when not.
    TKVColumn *sel = KVDBGrid2->Column(0);
    sel->SetValueChecked(QStringLiteral("S"));
    sel->SetValueUnChecked(QStringLiteral("N"));
    sel->SetCheckBox(true);
}

void TFmKV_Vexlo::ExecutaDataFrete(void (TKVDataFrete::*comando)())
{
    // Nothing runs before MontaDataFrete, or while a run is already going, so a command cannot
    // start twice.
    if (!DataFrete || DataFrete->Executando()) return;
    // A start-up that stopped before the lists were made (no connection at first) makes them now.
    if (!tbNotas->Active()) CriaTabelasDataFrete();
    btnConsultar->setEnabled(false);
    btnGravar->setEnabled(false);
    (DataFrete->*comando)();
    // Clicks made while the run was waiting for the service are taken now, on disabled buttons,
    // so they do not start another run.
    QApplication::processEvents();
    btnConsultar->setEnabled(true);
    btnGravar->setEnabled(true);
    // A non-empty host shows the red notice naming it; an empty one hides the notice.
    const QString host = DataFrete->HostSemVerificacao();
    lblCertificadoDF->setText(
        QStringLiteral("Certificado de %1 não verificado (Plataforma/VerificarCertificado)").arg(host));
    lblCertificadoDF->setVisible(!host.isEmpty());
}

void TFmKV_Vexlo::btnConsultarClick()
{
    ExecutaDataFrete(&TKVDataFrete::Consultar);
}

void TFmKV_Vexlo::btnGravarClick()
{
    ExecutaDataFrete(&TKVDataFrete::Gravar);
}

void TFmKV_Vexlo::EdtNotaExit()
{
    // Passes the text as typed, which may be empty because the validator allows an empty field.
    if (DataFrete) DataFrete->LocalizaNota(EdtNota->text());
}
