/*
 * Implements the search button. A click builds a TfrmCpoBusca parented to the button's top-level
 * window, copies into it the table, key, filter, statement, data set, multiple-selection flag,
 * close handler and connection, and runs it modally. FJanela is a guarded pointer to that window.
 * While the window exists, a second click does nothing, and RetornoPesquisa and ListaSelecao
 * forward to it. Once the window is gone, they give a message or an empty result instead.
 */
#include "untcpopesquisa.h"

#include "kvbuscasql.h"
#include "kverros.h"
#include "untcpobusca.h"

#include <QLabel>
#include <QStyle>

TPesquisa::TPesquisa(QWidget *parent) : QToolButton(parent)
{
    setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setToolTip(QStringLiteral("Pesquisar"));
    setFocusPolicy(Qt::StrongFocus);
    // Connected first: the window is closed again before the caller's own click handlers run.
    connect(this, &QToolButton::clicked, this, &TPesquisa::AbrePesquisa);
}

TPesquisa::~TPesquisa() = default;

TfrmCpoBusca *TPesquisa::Janela() const
{
    return FJanela.data();
}

TfrmCpoBusca *TPesquisa::CriaJanela()
{
    auto *j = new TfrmCpoBusca(window());
    j->vTabela = FBuscaTabela;
    j->vChave = FBuscaCampo;
    j->FWhere = FFiltro;
    j->FSQL = FBuscaSQL;
    j->FTable = FBuscaTable.data();
    j->FMultiCel = FMultiSelecao;
    j->EOnFecha = OnFechaPesquisa;
    j->fPesquisa = this;
    j->BaseDados = FBaseDados;
    j->BuscaTipo = FBuscaTipo;
    try {
        // A failure computing the company suffix only shows a message; the window is still built
        // and shown, with VEmpresa left at its default.
        j->VEmpresa = kvbusca::SufixoEmpresa(FBaseDados, FBuscaTabela, FTabelaEmpresa);
    } catch (const Exception &e) {
        TfrmCpoBusca::MostraMensagem(this, TfrmCpoBusca::CaptionPadrao, e.Message());
    }
    j->resize(LarguraJanela, AlturaJanela);
    QFont f = j->font();
    f.setFamily(font().family());
    f.setPointSizeF(font().pointSizeF());
    j->setFont(f);
    QPalette p = j->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::ButtonText));
    j->setPalette(p);
    // Buttons with a font above 9 points shrink the window's two labels by two points. For
    // example, a 12-point button gives 10-point labels.
    if (font().pointSize() > 9)
        for (QLabel *l : {j->lblPor, j->lblProcurar}) {
            QFont lf = l->font();
            lf.setPointSize(font().pointSize() - 2);
            l->setFont(lf);
        }
    FJanela = j;
    return j;
}

void TPesquisa::AbrePesquisa()
{
    if (FJanela) return; // one search at a time
    TfrmCpoBusca *j = CriaJanela();
    // exec runs a nested event loop and returns only when the window closes, so the caller's click
    // handlers run after the search has ended.
    j->exec();
}

QVariant TPesquisa::RetornoPesquisa(const QString &campo)
{
    // Without an open window there is no chosen row, so the message is shown and an empty string
    // variant is returned.
    if (!FJanela) {
        TfrmCpoBusca::MostraMensagem(this, QStringLiteral("Orvan ERP"),
                                     QStringLiteral("Chave não encontrada na pesquisa!"));
        return QString();
    }
    return FJanela->RetornoPesquisa(campo);
}

QString TPesquisa::ListaSelecao(const QString &campo)
{
    return FJanela ? FJanela->ListaSelecao(campo) : QString();
}
