/*
 * A search dialog that runs a stored or given statement and lets the user pick a row from its
 * result. MontaPesquisa runs on first show and reads the definition by table name: title, column
 * captions, statement, and the window class for "Incluir novo". ExecutaBusca then reruns the
 * statement with a bound condition on the key column and an order, and the grid reads rows in
 * blocks. An idle timer loads the rest of the rows. In multiple selection (FMultiCel), each result
 * is copied into a local table with a "Sel" check column, and typed text filters that copy instead
 * of querying again. Resultado picks which of the two feeds confirmation and return values.
 */
#include "untcpobusca.h"

#include "enter.h"
#include "kvbuscasql.h"
#include "kvdbgrid.h"
#include "kvfields.h"
#include "kvmemdataset.h"
#include "kvquery.h"
#include "kvregistrotelas.h"
#include "kvtexto.h"
#include "untcpopesquisa.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace
{

// The local copy of multiple selection: a memory table filled from the result. It follows the
// result's reading in blocks: it copies the rows the result has read and asks it for more when
// its own views (or something that needs every row) ask.
class TTbBusca : public TKVMemTable
{
public:
    explicit TTbBusca(QObject *owner) : TKVMemTable(owner) {}

    // Lets go of the result (before it runs again: its new rows are no rows of this copy).
    void Solta()
    {
        // With no origin, PodeCarregarMais is false, so views of the copy stop asking for rows
        // while the query closes and reruns.
        FOrigem = nullptr;
        FCopiadas = 0;
    }

    void Carrega(TDataSet &origem)
    {
        // Releasing the origin first keeps the copy from reading the old result while its fields
        // are rebuilt. The index and filter are cleared because they may name fields the new
        // result lacks.
        Solta();
        Close();
        SetIndexFieldNames(QString());
        SetFilter(QString());
        SetFiltered(false);
        FieldDefs.Clear();
        // "Sel" is always field 0, so origin field c is copy field c + 1; Copia relies on this
        // offset.
        FieldDefs.Add(QStringLiteral("Sel"), TFieldType::ftBoolean);
        for (const auto &f : origem.Fields())
            FieldDefs.Add(f->FieldName(), f->DataType(), f->Size()).Precision = f->Precision();
        CreateDataSet();
        FOrigem = &origem;
        // Only the rows the result has already read are copied now; later rows arrive through
        // LeMaisLinhas.
        Copia(origem.RegistrosCarregados());
        RecarregaVista();
    }

protected:
    bool PodeCarregarMais() const override
    {
        // More can come either because the copy trails the rows the result has read, or because
        // the result itself still has unread rows.
        return FOrigem && FOrigem->Active() &&
               (FCopiadas < FOrigem->RegistrosCarregados() || FOrigem->CarregamentoPendente());
    }
    int LeMaisLinhas(int n) override
    {
        if (!PodeCarregarMais()) return 0;
        // Example: with 100 rows copied and n = 50, the result reads until it holds 150 rows or
        // has none pending. Then up to 150 rows are copied, and the return value is the count
        // added, which may be less than 50.
        const qint64 alvo = qint64(FCopiadas) + n;
        while (FOrigem->RegistrosCarregados() < alvo && FOrigem->CarregamentoPendente()) {
            const qint64 falta = alvo - FOrigem->RegistrosCarregados();
            // The target is 64-bit, so the request is capped at the int maximum. A read that
            // returns no rows ends the loop, so a stalled result cannot spin.
            if (FOrigem->CarregaMaisRegistros(
                    int(std::min<qint64>(falta, std::numeric_limits<int>::max()))) == 0)
                break;
        }
        const int antes = FCopiadas;
        Copia(int(std::min<qint64>(alvo, FOrigem->RegistrosCarregados())));
        return FCopiadas - antes;
    }
    // The copy grows in blocks of the same size the query opens with.
    int BlocoPadrao() const override { return TfrmCpoBusca::BlocoInicial; }
    std::unique_ptr<TField> CriaCampoDe(const TFieldDef &def) override
    {
        // Currency fields become numeric fields with grouped thousands and two decimals; every
        // other type gets the table's default field.
        if (def.DataType != TFieldType::ftCurrency) return TKVMemTable::CriaCampoDe(def);
        // Money in the list is read as money.
        auto f = std::make_unique<TKVNumericField>(this, def.Name, def.DataType, def.Size);
        f->SetDisplayFormat(QStringLiteral("#,0.00"));
        return f;
    }

private:
    // Rows of the result up to `ate` (exclusive), each with Sel "False".
    void Copia(int ate)
    {
        const int campos = FOrigem->FieldCount();
        // One slot more than the origin's field count, for "Sel" in slot 0.
        TRecord registro(size_t(campos) + 1);
        for (int i = FCopiadas; i < ate; ++i) {
            registro[0] = false;
            for (int c = 0; c < campos; ++c)
                registro[size_t(c) + 1] = FOrigem->ValorRegistro(i, c);
            AdicionaRegistro(registro);
        }
        // max keeps the count from going back when `ate` is below what was already copied; the
        // loop then adds nothing.
        FCopiadas = std::max(FCopiadas, ate);
    }

    TDataSet *FOrigem = nullptr;
    int FCopiadas = 0;
};

QString TextoDoErro(const std::exception &e)
{
    // The library's Exception carries its own message text; any other std::exception gives what()
    // read as UTF-8.
    if (auto *ex = dynamic_cast<const Exception *>(&e)) return ex->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

const QString TfrmCpoBusca::CaptionPadrao = QStringLiteral("Pesquisa Padrão");

// A static hook, so every dialog shows errors through it; replacing it changes how all of them
// report.
std::function<void(QWidget *, const QString &, const QString &)> TfrmCpoBusca::MostraMensagem =
    [](QWidget *pai, const QString &titulo, const QString &texto) {
        QMessageBox::warning(pai, titulo, texto);
    };

TfrmCpoBusca::TfrmCpoBusca(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCpoBusca"));
    // The dialog deletes itself when closed, so a caller must not use its pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(CaptionPadrao);

    auto *layout = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    lblPor = new QLabel(QStringLiteral("Por"), this);
    CbCaption = new QComboBox(this);
    CbCaption->setObjectName(QStringLiteral("CbCaption"));
    CbCaption->setMinimumWidth(180);
    CbTipo = new QComboBox(this);
    CbTipo->setObjectName(QStringLiteral("CbTipo"));
    CbTipo->addItems({QStringLiteral("Iniciando"), QStringLiteral("Contendo")});
    lblProcurar = new QLabel(QStringLiteral("Procurar"), this);
    EdtBusca = new QLineEdit(this);
    EdtBusca->setObjectName(QStringLiteral("EdtBusca"));
    imgConsulta = new QToolButton(this);
    imgConsulta->setObjectName(QStringLiteral("imgConsulta"));
    imgConsulta->setToolTip(QStringLiteral("Consultar"));
    imgConsulta->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    imgConsulta->setAutoRaise(true);
    ImgCadastra = new QToolButton(this);
    ImgCadastra->setObjectName(QStringLiteral("ImgCadastra"));
    ImgCadastra->setToolTip(QStringLiteral("Incluir novo"));
    ImgCadastra->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ImgCadastra->setAutoRaise(true);
    // Stays hidden unless MontaPesquisa finds a window class and the user's access allows
    // inclusion.
    ImgCadastra->hide();
    topo->addWidget(lblPor);
    topo->addWidget(CbCaption);
    topo->addWidget(CbTipo);
    topo->addSpacing(12);
    topo->addWidget(lblProcurar);
    topo->addWidget(EdtBusca, 1);
    topo->addWidget(imgConsulta);
    topo->addWidget(ImgCadastra);
    layout->addLayout(topo);

    DBGrid1 = new TKVDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Row selection is added only in showEvent, and only for single selection, so the "Sel" check
    // column stays editable in multiple selection.
    DBGrid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                        dgConfirmDelete | dgCancelOnExit);
    DBGrid1->SetZebrado(true);
    DBGrid1->SetZeb_Cor1(QColor(0xFF, 0xFF, 0xFF));
    DBGrid1->SetZeb_Cor2(QColor(0xF0, 0xF0, 0xF0));
    DBGrid1->SetOrdenacao(true);
    // The grid's keys pass through eventFilter first, for Enter, Ctrl+Delete and Ctrl+End.
    DBGrid1->installEventFilter(this);
    layout->addWidget(DBGrid1, 1);

    auto *rodape = new QHBoxLayout;
    rodape->addStretch();
    BitBtn2 =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Confirmar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setToolTip(QStringLiteral("Confirmar Consulta"));
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Cancelar"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setToolTip(QStringLiteral("Cancelar Consulta"));
    for (QPushButton *b : {BitBtn2, BitBtn3}) {
        // Neither button is a default button, so Enter in the dialog does not press Confirmar;
        // Enter on the grid confirms through eventFilter instead.
        b->setAutoDefault(false);
        b->setDefault(false);
        rodape->addWidget(b);
    }
    layout->addLayout(rodape);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Polls the typed text once a second (Timer1Timer); it starts in showEvent.
    Timer1->setInterval(1000);
    TimerCarga = new QTimer(this);
    TimerCarga->setObjectName(QStringLiteral("TimerCarga"));
    // A zero interval fires each time the event loop is idle, running CarregaNoOcio in slices.
    TimerCarga->setInterval(0);
    QryBusca = new TKVQuery(this);
    QryBusca->setObjectName(QStringLiteral("QryBusca"));
    // The query reads BlocoInicial rows on open; the rest come on demand or from the idle loader.
    QryBusca->SetTamanhoBloco(BlocoInicial);
    TbBusca = new TTbBusca(this);
    TbBusca->setObjectName(QStringLiteral("TbBusca"));

    // The search text is upper case only.
    connect(EdtBusca, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString maiusculo = t.toUpper();
        // textEdited is not raised by setText, so this rewrite does not call itself again.
        if (maiusculo == t) return;
        // setText moves the cursor to the end, so the typing position is put back.
        const int cursor = EdtBusca->cursorPosition();
        EdtBusca->setText(maiusculo);
        EdtBusca->setCursorPosition(cursor);
    });
    connect(Timer1, &QTimer::timeout, this, &TfrmCpoBusca::Timer1Timer);
    connect(TimerCarga, &QTimer::timeout, this, &TfrmCpoBusca::CarregaNoOcio);
    connect(imgConsulta, &QToolButton::clicked, this, &TfrmCpoBusca::Consulta);
    connect(ImgCadastra, &QToolButton::clicked, this, &TfrmCpoBusca::IncluirNovo);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmCpoBusca::Confirma);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(CbCaption, qOverload<int>(&QComboBox::activated), this, &TfrmCpoBusca::TrocaCaption);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] {
        // MarcaAtual only acts in multiple selection, so in single selection a double-click just
        // confirms the current row.
        MarcaAtual();
        Confirma();
    });
    // Title click: run after the grid has finished with the clicked column (a new search makes
    // the columns again).
    DBGrid1->OnTitleClick = [this](TKVColumn *coluna) {
        // The field name is copied now, because the deferred search rebuilds the columns and the
        // column object may be gone by then.
        const QString campo = coluna ? coluna->FieldName() : QString();
        QMetaObject::invokeMethod(
            this,
            [this, campo] {
                // In multiple selection, a title click reruns the text filter on the copy and
                // ignores the column. Otherwise the statement reruns ordered by the clicked
                // column; "Sel" is no column of the statement.
                if (FMultiCel)
                    Consulta();
                else if (!campo.isEmpty() && campo != QLatin1String("Sel"))
                    ExecutaBusca(FSQL, campo, EdtBusca->text());
            },
            Qt::QueuedConnection);
    };
    // Leaving the search text: the grid takes the focus, unless the caption choice has it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *antes, QWidget *agora) {
        // Focus leaving the search text for any other widget of this dialog, except the caption
        // choice, is sent to the grid. This includes the type choice.
        if (antes == EdtBusca && agora && agora != CbCaption && agora->window() == this && agora != DBGrid1)
            DBGrid1->setFocus(Qt::OtherFocusReason);
    });
}

TfrmCpoBusca::~TfrmCpoBusca()
{
    // The widgets' own destruction moves the focus; the focus watch must not see it, as this
    // window's part of the object is already gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    TimerCarga->stop();
    DBGrid1->OnTitleClick = nullptr;
    DBGrid1->SetDataSet(nullptr);
}

TDataSet *TfrmCpoBusca::Resultado() const
{
    // Multiple selection reads the local copy; single selection reads the query directly.
    return FMultiCel ? static_cast<TDataSet *>(TbBusca) : static_cast<TDataSet *>(QryBusca);
}

void TfrmCpoBusca::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The setup runs only on the first show; showing the dialog again keeps its search and rows.
    if (FMontado) return;
    FMontado = true;
    DBGrid1->SetFiltrar(true);
    Timer1->start();
    if (!FMultiCel) DBGrid1->SetOptions(DBGrid1->Options() | dgRowSelect);
    CbTipo->setCurrentIndex(BuscaTipo == kvbusca::mbContendo ? 1 : 0);
    EdtBusca->setFocus(Qt::OtherFocusReason);
    MontaPesquisa();
    // With no key given, the first result column becomes the key, with its type.
    if (vChave.isEmpty() && !FCampos.isEmpty()) {
        vChave = FCampos.first();
        FTipoChave = FTipos.first();
    }
    TDataSet *r = Resultado();
    // Moves the result to the row whose key equals FTable's current value. A failed Locate is
    // ignored, and the grid stays where it was.
    if (FTable && FTable->Active() && r->Active() && !vChave.isEmpty() && FTable->FindField(vChave) &&
        r->FindField(vChave)) {
        try {
            r->Locate(vChave, FTable->FieldByName(vChave)->Value());
        } catch (const Exception &) {
        }
    }
}

// ---------------------------------------------------------------------------------------------
// MontaPesquisa

bool TfrmCpoBusca::PodeIncluir(const QString &usuario)
{
    // The user may include only when some access row links that user name to the menu entry of
    // this form (compared in upper case) with ALTERA 'Sim'; any matching row is enough.
    TKVQuery q;
    q.SetDatabase(BaseDados);
    q.SQL.Add(QStringLiteral("SELECT ACESSO_USUARIOS.NOME, ACESSO_USUARIOS.TIPO, ACESSO_MENU.DESCRICAO "));
    q.SQL.Add(QStringLiteral("FROM ACESSO "));
    q.SQL.Add(QStringLiteral("INNER JOIN ACESSO_USUARIOS ON (ACESSO.USUARIO = ACESSO_USUARIOS.CODIGO) "));
    q.SQL.Add(QStringLiteral("INNER JOIN ACESSO_MENU ON (ACESSO.LOCAL = ACESSO_MENU.NIVEL) "));
    q.SQL.Add(QStringLiteral("WHERE ACESSO_USUARIOS.NOME = :USUARIO"));
    q.SQL.Add(QStringLiteral("AND UPPER(ACESSO_MENU.NOME_FORM) = :FORM"));
    q.SQL.Add(QStringLiteral("AND ACESSO.ALTERA  = ") + kvbusca::Aspas(QStringLiteral("Sim")));
    q.ParamByName(QStringLiteral("USUARIO")).SetAsString(usuario);
    q.ParamByName(QStringLiteral("FORM")).SetAsString(vForm.toUpper());
    q.Open();
    return !q.IsEmpty();
}

void TfrmCpoBusca::DefineLista(const TDataSet &ds)
{
    // Fills the key list and the type list from the result's fields, in field order, so combo
    // index i, FCampos[i] and FTipos[i] match.
    FCampos.clear();
    FTipos.clear();
    for (const auto &f : ds.Fields()) {
        FCampos << f->FieldName();
        FTipos << f->DataType();
    }
    if (FTitulos.isEmpty()) FTitulos = FCampos;
    CbCaption->clear();
    CbCaption->addItems(FTitulos);
    // An empty key selects index 0. Otherwise an exact match is tried first, then a
    // case-insensitive one, where the last match wins; with no match the combo and FTipoChave stay
    // as they were.
    int atual = vChave.isEmpty() ? 0 : int(FCampos.indexOf(vChave));
    if (atual < 0) {
        for (int i = 0; i < FCampos.size(); ++i)
            if (FCampos[i].compare(vChave, Qt::CaseInsensitive) == 0) atual = i;
    }
    if (atual >= 0 && atual < FCampos.size()) {
        if (atual < CbCaption->count()) CbCaption->setCurrentIndex(atual);
        FTipoChave = FTipos[atual];
    }
}

void TfrmCpoBusca::MontaPesquisa()
{
    ImgCadastra->hide();
    // All three lists are cleared, so a caller-given statement gets its field names as titles
    // through DefineLista.
    FCampos.clear();
    FTitulos.clear();
    FTipos.clear();
    try {
        // The definition table is read only when no statement was given; a caller-set FSQL keeps
        // its own statement.
        if (FSQL.join(QString()).trimmed().isEmpty()) {
            const QString usuario = TKVDBGrid::UsuarioERP ? TKVDBGrid::UsuarioERP() : QString();
            TKVQuery q;
            q.SetDatabase(BaseDados);
            q.SQL.Add(QStringLiteral("SELECT * FROM PESQUISA WHERE PESQ_TAB = :TABELA"));
            q.ParamByName(QStringLiteral("TABELA")).SetAsString(vTabela);
            q.Open();
            // No definition for the table: nothing runs, and the grid stays empty.
            if (q.IsEmpty()) return;
            setWindowTitle(q.FieldByName(QStringLiteral("PESQ_DESC"))->AsString());
            vForm = q.FieldByName(QStringLiteral("PESQ_FORM"))->AsString().trimmed();
            vbpl = q.FieldByName(QStringLiteral("PESQ_BPL"))->AsString().trimmed();
            bool pode = false;
            if (!vForm.isEmpty()) {
                try {
                    pode = PodeIncluir(usuario);
                } catch (const Exception &) {
                    pode = false; // an ERP without the access tables grants nothing
                }
            }
            ImgCadastra->setVisible(pode);
            QString capt = q.FieldByName(QStringLiteral("PESQ_CAPT"))->AsString();
            // CR LF and lone CR both become LF, and trailing empty lines are dropped, so
            // "Código\r\nNome\r\n" gives two titles.
            capt.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                .replace(QLatin1Char('\r'), QLatin1Char('\n'));
            FTitulos = capt.split(QLatin1Char('\n'));
            while (!FTitulos.isEmpty() && FTitulos.last().isEmpty())
                FTitulos.removeLast();
            const QString sql = kvbusca::TrocaTabelas(
                BaseDados, q.FieldByName(QStringLiteral("PESQ_SQL"))->AsString(), VEmpresa);
            q.Close();
            QString s = sql;
            s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            FSQL = s.split(QLatin1Char('\n'));
            // An empty caption still leaves one title. MontaColunas raises an error when the
            // result has more fields than titles.
            if (FTitulos.isEmpty()) FTitulos << QString();
        }
    } catch (const Exception &e) {
        MostraMensagem(this, windowTitle(),
                       QStringLiteral("A Consulta não pode ser executada.\r\r") + e.Message() +
                           QLatin1Char('\n') + e.Message());
        return;
    }
    // The first fill also gives the key list and the type list (one open of the statement).
    ExecutaBusca(FSQL, vChave, QString());
}

// ---------------------------------------------------------------------------------------------
// ExecutaBusca

void TfrmCpoBusca::ExecutaBusca(const QStringList &sql, const QString &ordem, const QString &texto)
{
    TDataSet *r = Resultado();
    // Turns off the copy's text filter from FiltraSelecao before a new search replaces its rows.
    if (r->Active()) r->SetFiltered(false);
    // An empty or blank statement runs nothing, and the grid keeps what it shows.
    if (sql.join(QString()).trimmed().isEmpty()) return;
    const QString driver = BaseDados ? BaseDados->DriverName() : QString();
    const QString digitado = texto.toUpper();
    // With no key there is no condition, and the whole statement runs unfiltered; the ordering is
    // told whether a condition exists.
    const QString condicao = vChave.isEmpty() ? QString()
                                              : kvbusca::CondicaoBusca(driver, vChave, FTipoChave, digitado,
                                                                       CbTipo->currentIndex());
    bool ordemTexto = false;
    // The order column counts as text only when it is a string field of the key list, matched
    // without case; an unknown name is ordered as non-text.
    for (int i = 0; i < FCampos.size(); ++i)
        if (FCampos[i].compare(ordem, Qt::CaseInsensitive) == 0) {
            ordemTexto = FTipos[i] == TFieldType::ftString || FTipos[i] == TFieldType::ftWideString;
            break;
        }
    const QString ordemBusca =
        kvbusca::OrdemBusca(driver, ordem, ordemTexto, CbTipo->currentIndex(), !condicao.isEmpty());
    const QStringList linhas = kvbusca::MontaBusca(sql, FWhere, condicao, ordemBusca);
    // The idle loader stops and the copy lets go of the query before it closes, so neither reads a
    // closing result.
    TimerCarga->stop();
    static_cast<TTbBusca *>(TbBusca)->Solta();
    try {
        QryBusca->Close();
        QryBusca->SetDatabase(BaseDados);
        QryBusca->SQL.Clear();
        for (const QString &l : linhas)
            QryBusca->SQL.Add(l);
        // The typed text reaches the server bound, never as statement text.
        if (!condicao.isEmpty())
            QryBusca->ParamByName(kvbusca::ParamPadrao)
                .SetAsString(kvbusca::PadraoBusca(driver, digitado, CbTipo->currentIndex()));
        QryBusca->Open();
        // Only the first fill after MontaPesquisa builds the key list, because it cleared FCampos.
        if (FCampos.isEmpty()) DefineLista(*QryBusca);
        MontaColunas();
        // The idle loader starts again only while the new result has unread rows.
        if (Resultado()->CarregamentoPendente()) TimerCarga->start();
    } catch (const std::exception &e) {
        const QString m = TextoDoErro(e);
        MostraMensagem(this, windowTitle(),
                       QStringLiteral("A Consulta não pode ser executada.\r\r") + m + QLatin1Char('\n') + m);
    }
}

void TfrmCpoBusca::CarregaNoOcio()
{
    TDataSet *r = Resultado();
    // Small blocks for a few milliseconds per turn of the event loop: input and painting go
    // first. (A block's time is the server's: a few rows may cost a long scan.)
    QElapsedTimer relogio;
    relogio.start();
    try {
        do {
            // Each turn reads BlocoOcioso rows per block until FatiaOciosaMs pass; at least one
            // block runs, even when it alone takes longer. Loading stops for good when the dialog
            // is hidden, nothing is pending, or a block returns no rows.
            if (!isVisible() || !r->CarregamentoPendente() || r->CarregaMaisRegistros(BlocoOcioso) == 0) {
                TimerCarga->stop();
                return;
            }
        } while (relogio.elapsed() < FatiaOciosaMs);
    } catch (const Exception &e) {
        // The timer stops before the message, so one failure is reported once and not on every
        // idle turn.
        TimerCarga->stop();
        MostraMensagem(this, windowTitle(), e.Message());
    }
}

void TfrmCpoBusca::MontaColunas()
{
    TDataSet *fonte = QryBusca;
    if (FMultiCel) {
        // In multiple selection the copy is rebuilt from the new result and becomes the grid's
        // source.
        static_cast<TTbBusca *>(TbBusca)->Carrega(*QryBusca);
        fonte = TbBusca;
    }
    DBGrid1->SetDataSet(fonte);
    // A new search of the same statement and key gives the same columns: the grid keeps those it
    // has (and the widths the user gave them).
    QStringList assinatura{vChave, QString::number(FMultiCel)};
    for (const auto &f : QryBusca->Fields())
        assinatura << f->FieldName() << QString::number(int(f->DataType())) << QString::number(f->Size());
    assinatura << FTitulos;
    if (!FMultiCel && assinatura == FColunasMontadas && DBGrid1->ColumnCount() > 0) return;
    FColunasMontadas.clear();
    DBGrid1->ClearColumns();
    const QFontMetrics fm(DBGrid1->font());
    int primeira = 0;
    if (FMultiCel) {
        TKVColumn *sel = DBGrid1->AddColumn(QStringLiteral("Sel"));
        sel->SetTitleCaption(QStringLiteral("Sel"));
        sel->SetWidth(20);
        sel->SetValueChecked(QStringLiteral("True"));
        sel->SetValueUnChecked(QStringLiteral("False"));
        sel->SetCheckBox(true);
        sel->SetCheckAll(true);
        primeira = 1;
    }
    int chave = -1;
    const auto &campos = QryBusca->Fields();
    for (int i = 0; i < int(campos.size()); ++i) {
        const TField *f = campos[size_t(i)].get();
        if (i >= FTitulos.size())
            throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(i));
        TKVColumn *c = DBGrid1->AddColumn(f->FieldName());
        c->SetTitleCaption(FTitulos[i]);
        c->SetReadOnly(true);
        // Example: a field of size 60 is capped at 40 characters; at 7 px per character that is
        // 280. A wider title wins with its width plus 12. Then 8 is added, so 288.
        const int caracteres = f->Size() > 0 ? std::min(f->Size(), 40) : 12;
        c->SetWidth(std::max(fm.averageCharWidth() * caracteres, fm.horizontalAdvance(FTitulos[i]) + 12) + 8);
        // The key's position counts grid columns, so the "Sel" column shifts it by one.
        if (chave < 0 && f->FieldName().compare(vChave, Qt::CaseInsensitive) == 0) chave = primeira + i;
    }
    // The key column and the first column (the second in multiple selection) swap places.
    if (chave > primeira) {
        DBGrid1->MoveColumn(chave, primeira);
        DBGrid1->MoveColumn(primeira + 1, chave);
    }
    FColunasMontadas = assinatura;
}

// ---------------------------------------------------------------------------------------------
// FiltraSelecao

void TfrmCpoBusca::FiltraSelecao()
{
    if (!TbBusca->Active()) return;
    try {
        // Indexing on the key lists the copy in key order; the filter is dropped first, so empty
        // text shows every copied row.
        if (TbBusca->FindField(vChave)) TbBusca->SetIndexFieldNames(vChave);
        TbBusca->SetFiltered(false);
        const QString texto = EdtBusca->text();
        if (texto.isEmpty()) return;
        TField *f = TbBusca->FindField(vChave);
        if (!f) {
            // When the key is no field of the copy, the text is cleared and the copy stays
            // unfiltered.
            EdtBusca->clear();
            return;
        }
        // "1 = 2" matches no row; it stays when a date or number cannot be read, e.g. a day that
        // does not exist gives an empty list.
        QString filtro = QStringLiteral("1 = 2");
        const TFieldType tipo = f->DataType();
        if (tipo == TFieldType::ftDate || tipo == TFieldType::ftDateTime || tipo == TFieldType::ftTimeStamp) {
            const QDate data = QLocale(QLocale::Portuguese, QLocale::Brazil)
                                   .toDate(texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
            if (data.isValid())
                filtro = vChave + QStringLiteral(" = ") + data.toString(QStringLiteral("yyyy-MM-dd"));
        } else if (KVTipoNumerico(tipo)) {
            bool ok = false;
            const double v = kvtexto::StrToFloat(texto, &ok);
            // The number goes in as the filter reads numbers, never as typed text.
            if (ok) filtro = vChave + QStringLiteral(" = ") + QString::number(v, 'g', 15);
        } else {
            // The edit keeps the text upper case; "ABC" gives 'ABC%' for Iniciando and '%ABC%' for
            // Contendo, quoted by Aspas.
            const QString padrao = CbTipo->currentIndex() == kvbusca::mbContendo
                                       ? QStringLiteral("%") + texto + QStringLiteral("%")
                                       : texto + QStringLiteral("%");
            filtro = QStringLiteral("UPPER(") + vChave + QStringLiteral(") LIKE ") + kvbusca::Aspas(padrao);
        }
        TbBusca->SetFilter(filtro);
        TbBusca->SetFiltered(true);
    } catch (const Exception &e) {
        MostraMensagem(this, windowTitle(), e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void TfrmCpoBusca::Pesquisa()
{
    // Multiple selection filters the copied rows; single selection queries again with the text.
    if (FMultiCel)
        FiltraSelecao();
    else
        ExecutaBusca(FSQL, vChave, EdtBusca->text());
}

void TfrmCpoBusca::Timer1Timer()
{
    // Searches only when the trimmed text changed, so adding a trailing space triggers nothing.
    if (EdtBusca->text().trimmed() == sTexto.trimmed()) return;
    sTexto = EdtBusca->text();
    Pesquisa();
}

void TfrmCpoBusca::Consulta()
{
    // Always searches, and stores the text so the next Timer1 tick does not repeat it.
    sTexto = EdtBusca->text();
    Pesquisa();
}

void TfrmCpoBusca::TrocaCaption(int indice)
{
    // Combo index maps straight into FCampos and FTipos, because DefineLista filled all three in
    // field order.
    if (indice < 0 || indice >= FCampos.size()) return;
    vChave = FCampos[indice];
    FTipoChave = FTipos[indice];
    if (FMultiCel) {
        for (int i = 0; i < DBGrid1->ColumnCount(); ++i)
            if (DBGrid1->Column(i)->FieldName().compare(vChave, Qt::CaseInsensitive) == 0) {
                // Multiple selection moves the chosen key column right after "Sel" and refilters
                // the copy; no query runs.
                DBGrid1->MoveColumn(i, 1);
                break;
            }
        FiltraSelecao();
    } else {
        ExecutaBusca(FSQL, vChave, EdtBusca->text());
    }
}

void TfrmCpoBusca::MarcaAtual()
{
    // Only multiple selection with rows: the current row's "Sel" is set to true.
    if (!FMultiCel || !TbBusca->Active() || TbBusca->IsEmpty()) return;
    try {
        TbBusca->Edit();
        TbBusca->FieldByName(QStringLiteral("Sel"))->SetAsBoolean(true);
        TbBusca->Post();
    } catch (const Exception &e) {
        // A failed post leaves the copy in edit; cancelling puts it back to browsing before the
        // message.
        if (TbBusca->State() != TDataSetState::dsBrowse) TbBusca->Cancel();
        MostraMensagem(this, windowTitle(), e.Message());
    }
}

void TfrmCpoBusca::Confirma()
{
    TDataSet *r = Resultado();
    // When FTable is open, it moves to the row whose key equals the chosen row's. A failure is
    // shown, but EOnFecha still runs and the dialog still accepts.
    if (FTable && FTable->Active() && r->Active() && !r->IsEmpty() && r->FindField(vChave)) {
        try {
            FTable->Locate(vChave, r->FieldByName(vChave)->Value());
        } catch (const Exception &e) {
            MostraMensagem(this, windowTitle(), e.Message());
        }
    }
    if (EOnFecha) EOnFecha(fPesquisa.data());
    accept();
}

bool TfrmCpoBusca::eventFilter(QObject *o, QEvent *e)
{
    // Enter marks and confirms, and the grid never sees it. Ctrl+Delete is swallowed, so the grid
    // deletes nothing. Ctrl+End first reads every row and then passes on to the grid, so the jump
    // reaches the true last row.
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            MarcaAtual();
            Confirma();
            return true;
        }
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) return true;
        // Ctrl+End goes to the last row of the result, not of the rows read so far.
        if (k->key() == Qt::Key_End && (k->modifiers() & Qt::ControlModifier)) {
            try {
                Resultado()->CarregaTodosRegistros();
            } catch (const Exception &ex) {
                MostraMensagem(this, windowTitle(), ex.Message());
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

QString TfrmCpoBusca::ListaSelecao(const QString &campo)
{
    // The list of the given field over the rows whose "Sel" is checked in the copy.
    return kvbusca::ListaSelecao(*TbBusca, QStringLiteral("Sel"), campo);
}

QVariant TfrmCpoBusca::RetornoPesquisa(const QString &campo)
{
    TDataSet *r = Resultado();
    // The check-box column of the local copy is no column of the search.
    const bool marca = FMultiCel && campo.compare(QLatin1String("Sel"), Qt::CaseInsensitive) == 0;
    if (!r->Active() || !r->FindField(campo) || marca) {
        MostraMensagem(this, QStringLiteral("Orvan ERP"),
                       QStringLiteral("Chave não encontrada na pesquisa!"));
        // A missing or refused field shows a warning and returns an empty string.
        return QString();
    }
    // Multiple selection returns the list of checked rows; single selection returns the current
    // row's value.
    if (FMultiCel) return ListaSelecao(campo);
    return r->FieldByName(campo)->Value();
}

// ---------------------------------------------------------------------------------------------
// "Incluir novo"

void TfrmCpoBusca::RestilizaTela(QWidget *tela)
{
    // Gives the opened window a white background. Listed classes get the font family and grey
    // text; buttons lose their glyph, and tables lose their frame.
    tela->setAutoFillBackground(true);
    QPalette fundo = tela->palette();
    fundo.setColor(QPalette::Window, Qt::white);
    tela->setPalette(fundo);
    static const QStringList comFonte = {
        QStringLiteral("TLabel"),      QStringLiteral("TEdit"),        QStringLiteral("TDBEdit"),
        QStringLiteral("TDBText"),     QStringLiteral("TComboBox"),    QStringLiteral("TMemo"),
        QStringLiteral("TRadioGroup"), QStringLiteral("TCheckBox"),    QStringLiteral("TGroupBox"),
        QStringLiteral("TTabSheet"),   QStringLiteral("TPageControl"), QStringLiteral("TStringGrid"),
        QStringLiteral("TDBGrid"),     QStringLiteral("TKVDBGrid"),    QStringLiteral("TKVEditGridPesquisa"),
        QStringLiteral("TBitBtn"),     QStringLiteral("TSpeedButton"), QStringLiteral("TPesquisa")};
    // Qt class names are mapped to the names in the list; any other widget is matched by its own
    // class name.
    const auto nome = [](QWidget *w) {
        QString n = KVNomeClasse(w);
        if (n == QLatin1String("QLabel")) return QStringLiteral("TLabel");
        if (n == QLatin1String("QPushButton")) return QStringLiteral("TBitBtn");
        if (n == QLatin1String("QToolButton")) return QStringLiteral("TSpeedButton");
        if (n == QLatin1String("QTableWidget")) return QStringLiteral("TStringGrid");
        if (n == QLatin1String("QTableView")) return QStringLiteral("TDBGrid");
        return n;
    };
    const QList<QWidget *> filhos = tela->findChildren<QWidget *>();
    for (QWidget *w : filhos) {
        const QString classe = nome(w);
        if (!comFonte.contains(classe)) continue;
        QFont f = w->font();
        f.setFamily(QStringLiteral("Tahoma"));
        if (classe == QLatin1String("TBitBtn") || classe == QLatin1String("TSpeedButton") ||
            classe == QLatin1String("TPesquisa"))
            f.setBold(false);
        w->setFont(f);
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
        p.setColor(QPalette::Text, QColor(0x40, 0x40, 0x40));
        p.setColor(QPalette::ButtonText, QColor(0x40, 0x40, 0x40));
        w->setPalette(p);
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (classe == QLatin1String("TPesquisa")) {
                b->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
                b->setEnabled(true);
            } else if (classe == QLatin1String("TBitBtn") || classe == QLatin1String("TSpeedButton")) {
                // No image list of the ERP here: the buttons lose their own glyph and take none.
                b->setIcon(QIcon());
                // A button stays enabled only when its Tag property is 1, 2, 5, 7, 10 or 11;
                // without a Tag it reads 0 and is disabled.
                const int tag = w->property("Tag").toInt();
                b->setEnabled(tag == 1 || tag == 2 || tag == 5 || tag == 7 || tag == 10 || tag == 11);
            }
        }
        if (auto *grade = qobject_cast<QTableView *>(w)) grade->setFrameShape(QFrame::NoFrame);
    }
}

void TfrmCpoBusca::IncluirNovo()
{
    // The module, when one is given, is loaded first, so its registration has run before the class
    // is looked up.
    if (!vbpl.trimmed().isEmpty()) {
        try {
            kvtelas::CarregaModulo(vbpl);
        } catch (const std::exception &e) {
            MostraMensagem(this, windowTitle(), TextoDoErro(e));
            return;
        }
    }
    if (!kvtelas::ClasseRegistrada(vForm)) {
        MostraMensagem(this, QStringLiteral("Erro"),
                       QStringLiteral("Não foi possível encontrar a classe da Tela!"));
        return;
    }
    QWidget *tela = nullptr;
    try {
        tela = kvtelas::CriaTela(vForm, nullptr);
        if (!tela) throw Exception(QStringLiteral("A classe %1 não criou a tela.").arg(vForm));
        // With no parent the new window is top-level and stays above others; it deletes itself
        // when closed.
        tela->setParent(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        tela->setAttribute(Qt::WA_DeleteOnClose);
        // It opens over this dialog's own position and size.
        tela->setGeometry(geometry());
        RestilizaTela(tela);
        tela->show();
    } catch (const std::exception &e) {
        // Deleting a null pointer does nothing, so a failure before creation is handled too.
        delete tela;
        MostraMensagem(this, QStringLiteral("Erro"),
                       QStringLiteral("Não foi possível carregar Tela!\n") + TextoDoErro(e));
        return;
    }
    // Pending events, such as the new window's showing, run before this dialog closes.
    QCoreApplication::processEvents();
    // Closing by reject skips Confirma, so EOnFecha is not called and FTable does not move.
    reject();
}
