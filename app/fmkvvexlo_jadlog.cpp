// The "Jadlog" tab of the main window: the carrier code with its name, the list grid, the log
// memo, "Consultar", "Ativar", "Desativar" and the timer, wired to the work of TKVJadlog.

#include "fmkvvexlo.h"

#include "kvdbgrid.h"
#include "kverros.h"
#include "kvjadlog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace
{
// The Jadlog work reports to the tab's own memo, and through the window's boxes.
class TRelatoJadlog : public QObject, public TKVRelato
{
public:
    explicit TRelatoJadlog(TFmKV_Vexlo *janela) : QObject(janela), FJanela(janela) {}
    void RegistraLog(const QString &texto) override { FJanela->RegistraLogJadlog(texto); }
    void MostraErro(const QString &texto) override { FJanela->MostraErro(texto); }
    void MostraInformacao(const QString &texto) override { FJanela->MostraInformacao(texto); }
    bool Pergunta(const QString &texto) override { return FJanela->Pergunta(texto); }

private:
    TFmKV_Vexlo *FJanela;
};

struct ColunaJL {
    const char *campo;
    const char *titulo;
    int largura;
};
// Grid order (not the list's storage order) and titles.
const ColunaJL ColunasJL[] = {
    {"PED_CLI", "Pedido", 90},
    {"FATURA", "Fatura", 60},
    {"CFOP", "CFOP", 50},
    {"CHAVE_NFE", "Chave NFE", 330},
    {"SERIE", "Série", 40},
    {"PESOB", "Peso Total", 70},
    {"VAL_PRODUTOS", "Valor Total", 80},
    {"EMP_NOME", "Remetente", 200},
    {"EMP_CNPJ", "CNPJ Rem.", 120},
    {"EMP_INSCRICAO", "Insc. Rem.", 100},
    {"EMP_ENDERECO", "Endereço Rem.", 180},
    {"EMP_NUMERO", "Número Rem.", 60},
    {"EMP_BAIRRO", "Bairro Rem.", 120},
    {"EMP_CIDADE", "Cidade Rem.", 120},
    {"EMP_ESTADO", "UF Rem.", 40},
    {"EMP_CEP", "CEP Rem.", 70},
    {"EMP_TELEFONE", "Tel. Rem.", 100},
    {"EMP_EMAIL", "Email Rem.", 160},
    {"NOME", "Nome Dest.", 200},
    {"CNPJ_ENT", "CNPJ Dest.", 120},
    {"INSC_ENT", "Insc. Dest.", 100},
    {"END_ENT", "Endereço Dest.", 180},
    {"NUM_END", "Número Dest.", 60},
    {"BAIRRO_ENT", "Bairro Dest.", 120},
    {"NOME_CID", "Cidade Dest.", 120},
    {"COD_EST", "UF Dest.", 40},
    {"CEP_ENT", "CEP Dest.", 70},
    {"TELEFONE", "Tel. Dest.", 100},
    {"FAX", "Fax Dest.", 100},
    {"EMAIL", "Email Dest.", 160},
    {"PESO", "Peso", 60},
    {"ALTURA", "Altura", 60},
    {"LARGURA", "Largura", 60},
    {"COMP", "Comprimento", 80},
    {"TRANSPORT", "Transporte", 70},
};

QString Mensagem(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e)) return x->Message();
    return QString::fromUtf8(e.what());
}
} // namespace

void TFmKV_Vexlo::LigaJadlog()
{
    Jadlog = new TKVJadlog(*Nucleo, *new TRelatoJadlog(this), this);
    Jadlog->setObjectName(QStringLiteral("Jadlog"));
    tbNotasJL = Jadlog->tbNotasJL;
    Jadlog->CriaTabela();

    dbGridJadlog->SetDataSet(tbNotasJL);
    dbGridJadlog->ClearColumns();
    // Read-only on the button-face colour; a title click does not sort this list.
    const QColor btnFace(240, 240, 240);
    for (const ColunaJL &c : ColunasJL) {
        TKVColumn *col = dbGridJadlog->AddColumn(QLatin1String(c.campo));
        col->SetTitleCaption(QString::fromUtf8(c.titulo));
        col->SetReadOnly(true);
        col->SetColor(btnFace);
        col->SetWidth(c.largura);
    }
    dbGridJadlog->SetOrdenacao(false);

    connect(btnConsJadlog, &QPushButton::clicked, this, [this] { btnConsJadlogClick(); });
    connect(btnAtivarJL, &QPushButton::clicked, this, [this] { btnAtivarJLClick(); });
    connect(btnDesativarJL, &QPushButton::clicked, this, [this] { btnDesativarJLClick(); });
    connect(TimerJL, &QTimer::timeout, this, [this] { TimerJLTimer(); });
    connect(edtTranspJL, &QLineEdit::textChanged, this, [this] { edtTranspJLChange(); });
}

void TFmKV_Vexlo::SincronizaJadlog()
{
    Jadlog->sEndereco = sEndereco;
    Jadlog->sToken = sToken;
    Jadlog->Transportadora = edtTranspJL->text();
}

QVariant TFmKV_Vexlo::LocalizaValor(const QString &tabela, const QString &camposChave,
                                    const QString &valoresChave, const QString &campoResultado)
{
    return Jadlog->LocalizaValor(tabela, camposChave, valoresChave, campoResultado);
}

void TFmKV_Vexlo::edtTranspJLChange()
{
    edtDescTransJL->setText(KVDatabase1->Connected() ? Jadlog->NomeTransportadora(edtTranspJL->text())
                                                     : QString());
}

bool TFmKV_Vexlo::SelecionaNotasJadlog()
{
    SincronizaJadlog();
    // "Consultar" and "Ativar" after the server dropped the connection work as a tick does.
    if (!Jadlog->RestauraConexoes()) return false;
    try {
        return Jadlog->SelecionaNotasJadlog();
    } catch (const std::exception &e) {
        // Only the integration log row of a failed selection can get here.
        MostraErro(Jadlog->SemToken(QStringLiteral("Erro : ") + Mensagem(e)));
        return false;
    }
}

void TFmKV_Vexlo::EnviaNotasJadlog()
{
    SincronizaJadlog();
    try {
        Jadlog->EnviaNotasJadlog();
    } catch (const std::exception &e) {
        MostraErro(Jadlog->SemToken(QStringLiteral("Erro : ") + Mensagem(e)));
    }
}

void TFmKV_Vexlo::btnConsJadlogClick()
{
    if (Jadlog->Executando()) return;
    SelecionaNotasJadlog();
}

void TFmKV_Vexlo::btnAtivarJLClick()
{
    // Clicks made during the pass are delivered after it; by then "Ativar" is disabled.
    if (Jadlog->Executando() || TimerJL->isActive()) return;
    RegistraLogJadlog(QStringLiteral("Integração Ativada"));
    btnAtivarJL->setEnabled(false);
    if (!SelecionaNotasJadlog()) {
        btnAtivarJL->setEnabled(true);
        return;
    }
    EnviaNotasJadlog();
    TimerJL->start();
    btnAtivarJL->setEnabled(false);
    btnDesativarJL->setEnabled(true);
    CBEmpresa->setEnabled(false);
}

void TFmKV_Vexlo::btnDesativarJLClick()
{
    CBEmpresa->setEnabled(true);
    RegistraLogJadlog(QStringLiteral("Integração Desativada"));
    TimerJL->stop();
    btnAtivarJL->setEnabled(true);
    btnDesativarJL->setEnabled(false);
}

void TFmKV_Vexlo::TimerJLTimer()
{
    // A tick while a pass still runs (its network waits keep the timers alive) is dropped.
    if (Jadlog->Executando()) return;
    SincronizaJadlog();
    Jadlog->Ciclo();
}
