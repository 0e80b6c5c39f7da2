/*
 * Builds a filter for a TKVDBGrid's dataset from up to three conditions. TKVDBFilterDialog is the
 * non-visual owner: it links to the grid, copies the last filter text and field list into the
 * grid's FiltroColunas and FiltroCampos, and runs TFmDBFilterDialog modally. The dialog keeps its
 * conditions as records of the in-memory TbColunas, with one panel of controls per record;
 * MontaPaineis rebuilds the panels after every insert or delete, and control edits write back
 * through GravaNoRegistro. TbOri is a snapshot taken on show and restored on any close except
 * confirmation. Confirma checks each condition against its field's type, joins them into an
 * expression behind an "AND (3=3)" marker after the dataset's existing filter, and applies it.
 */
#include "kvdbfilterdialog.h"

#include "kvdbgrid.h"
#include "kvdialogos.h"
#include "kverros.h"
#include "kvfiltro.h"
#include "kvmemdataset.h"
#include "kvtexto.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Field names of TbColunas. TextoRegistro and ValorRegistro address the same fields by position in
// the order of the FieldDefs: CONDICAO 0, COLUNA 1, OPERADOR 2, VALOR 3, FIELDNAME 4.
const QString Campo_CONDICAO = QStringLiteral("CONDICAO");
const QString Campo_COLUNA = QStringLiteral("COLUNA");
const QString Campo_OPERADOR = QStringLiteral("OPERADOR");
const QString Campo_VALOR = QStringLiteral("VALOR");
const QString Campo_FIELDNAME = QStringLiteral("FIELDNAME");

// Date fields must hold a value KVFiltroData accepts, and the LIKE operators are refused for them.
bool TipoData(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftDateTime;
}

// The texts compared in upper case on both sides.
bool TipoTextoLivre(TFieldType t)
{
    switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftBlob:
    case TFieldType::ftOraClob:
        return true;
    default:
        return false;
    }
}

QString Literal(const QString &s)
{
    // Embedded quotes are doubled: O'Neil becomes 'O''Neil'.
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

void CentraNaTela(QWidget *w)
{
    // Centres the frame on the screen's available area; a widget with no screen is left where it
    // is.
    if (const QScreen *tela = w->screen()) {
        QRect r = w->frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        w->move(r.topLeft());
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKVDBFilterDialog

TKVDBFilterDialog::TKVDBFilterDialog(QObject *owner) : QObject(owner)
{
    // The form has no Qt parent, so the destructor deletes it.
    FFmFiltro = new TFmDBFilterDialog(this);
}

TKVDBFilterDialog::~TKVDBFilterDialog()
{
    delete FFmFiltro;
}

void TKVDBFilterDialog::SetDBGrid(TKVDBGrid *grid)
{
    // Stored as given; null unlinks the grid, and later calls skip it.
    FDBGrid = grid;
    // The grid calls EmptyFilter itself when a filtered client dataset was left empty.
    // The dialog may go first (or with the grid): the hook only acts while it lives.
    if (grid)
        grid->EmptyFilter = [dialogo = QPointer<TKVDBFilterDialog>(this)] {
            if (dialogo) dialogo->EmptyFilter();
        };
}

void TKVDBFilterDialog::DefineColunas(const QString &v)
{
    FColunas = v;
    // The grid keeps its own copy, so the two stay equal only through this setter.
    if (FDBGrid) FDBGrid->FiltroColunas = v;
}

void TKVDBFilterDialog::DefineCampos(const std::optional<QStringList> &v)
{
    FCampos = v;
    // Clearing the fields to nullopt leaves the grid with an empty list, while FCampos stays
    // unset, so EmptyFilter does not touch it.
    if (FDBGrid) FDBGrid->FiltroCampos = v.value_or(QStringList());
}

bool TKVDBFilterDialog::Execute()
{
    // Recreated if it was deleted; the pointer is pointed back at this owner before every run.
    if (!FFmFiltro) FFmFiltro = new TFmDBFilterDialog(this);
    FFmFiltro->oDBFilter = this;
    // True only when Confirma accepted, meaning the filter was applied.
    return FFmFiltro->exec() == QDialog::Accepted;
}

void TKVDBFilterDialog::EmptyFilter()
{
    if (FFmFiltro) {
        // Clearing the column list too makes the next show rebuild it from the grid's current
        // columns.
        FFmFiltro->TbColunas->EmptyDataSet();
        FFmFiltro->oListColumns.clear();
    }
    if (FDBGrid && FDBGrid->DataSet()) {
        TDataSet *d = FDBGrid->DataSet();
        // Controls are disabled while the filter changes; the catch re-enables them before
        // rethrowing, so a failing dataset does not leave them frozen.
        d->DisableControls();
        try {
            // Filtering is switched off before the text is emptied.
            d->SetFiltered(false);
            d->SetFilter(QString());
        } catch (...) {
            d->EnableControls();
            throw;
        }
        d->EnableControls();
    }
    DefineColunas(QString());
    if (FCampos) DefineCampos(QStringList());
}

// ---------------------------------------------------------------------------------------------
// TFmDBFilterDialog

const QStringList &TFmDBFilterDialog::NomesOperadores()
{
    // The position in this list is the operator code stored in OPERADOR and switched on by
    // ExpressaoCondicao: 0 is "Igual", 9 is "Menor".
    static const QStringList nomes{
        QStringLiteral("Igual"),          QStringLiteral("Diferente"),  QStringLiteral("Contém"),
        QStringLiteral("Não contém"),     QStringLiteral("Começa com"), QStringLiteral("Termina com"),
        QStringLiteral("Maior ou igual"), QStringLiteral("Maior"),      QStringLiteral("Menor ou igual"),
        QStringLiteral("Menor"),
    };
    return nomes;
}

QString TFmDBFilterDialog::TextoOperador(const QString &armazenado)
{
    // A stored code arrives as digit text: "3" gives "Não contém". Only the first character is
    // read, which covers all ten codes; any other text is returned as it is.
    if (!armazenado.isEmpty() && armazenado.at(0) >= QLatin1Char('0') && armazenado.at(0) <= QLatin1Char('9'))
        return NomesOperadores().at(armazenado.at(0).unicode() - '0');
    return armazenado;
}

std::optional<int> TFmDBFilterDialog::CodigoOperador(const QString &nome)
{
    // An unknown name gives nullopt, and GravaNoRegistro then leaves the stored operator
    // unchanged.
    const qsizetype i = NomesOperadores().indexOf(nome);
    if (i < 0) return std::nullopt;
    return int(i);
}

TFmDBFilterDialog::TFmDBFilterDialog(TKVDBFilterDialog *owner) : QDialog(nullptr), oDBFilter(owner)
{
    setObjectName(QStringLiteral("FmDBFilterDialog"));
    setWindowTitle(QStringLiteral("Filtrar dados"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(576, 192);

    TbColunas = new TKVClientDataSet(this);
    TbColunas->setObjectName(QStringLiteral("TbColunas"));
    // Two characters hold the connector "E" or "Ou".
    TbColunas->FieldDefs.Add(Campo_CONDICAO, TFieldType::ftString, 2);
    // Column titles and field names longer than 30 characters are kept whole: a cut title would no
    // longer name its column when the window opens again.
    TbColunas->FieldDefs.Add(Campo_COLUNA, TFieldType::ftString, 255);
    // Stored as the integer code, not the name.
    TbColunas->FieldDefs.Add(Campo_OPERADOR, TFieldType::ftInteger);
    TbColunas->FieldDefs.Add(Campo_VALOR, TFieldType::ftString, 100);
    TbColunas->FieldDefs.Add(Campo_FIELDNAME, TFieldType::ftString, 255);
    TbColunas->CreateDataSet();
    // TbOri gets no fields here; RestauraDe copies TbColunas' fields into it the first time the
    // dialog is shown.
    TbOri = new TKVClientDataSet(this);
    TbOri->setObjectName(QStringLiteral("TbOri"));

    // Never more than three conditions: an insert over three replaces the current one.
    TbColunas->BeforeInsert = [this](TDataSet *ds) {
        // Three records are already present when the count exceeds 2, so the current record is
        // deleted before the new one enters. The check is skipped while RestauraDe copies records.
        if (!FRestaurando && ds->RecordCount() > 2) ds->Delete();
    };
    TbColunas->AfterInsert = [this](TDataSet *ds) {
        if (FRestaurando) return;
        // A new condition starts as "E" with operator 0, "Igual".
        ds->FieldByName(Campo_CONDICAO)->SetAsString(QStringLiteral("E"));
        ds->FieldByName(Campo_OPERADOR)->SetAsInteger(0);
    };
    TbColunas->AfterDelete = [this](TDataSet *ds) {
        // When a delete leaves the cursor on the first record, that record's connector becomes
        // "E"; the first condition never has a connector in the expression.
        if (FRestaurando || ds->IsEmpty() || ds->RecNo() != 1) return;
        ds->Edit();
        ds->FieldByName(Campo_CONDICAO)->SetAsString(QStringLiteral("E"));
        ds->Post();
    };
    TbColunas->BeforePost = [this](TDataSet *ds) {
        // Only a post from a panel's own controls: the panels of a delete (the first condition
        // removed, the next one made "E") are not rebuilt yet and show another record.
        const int p = FPainelAtual;
        // FPainelAtual is set only while GravaNoRegistro posts a panel's values.
        if (FRestaurando || p < 0 || p >= int(FPaineis.size())) return;
        QComboBox *cb = FPaineis[size_t(p)].CbColuna;
        if (!cb->currentText().isEmpty() && cb->currentIndex() >= 0 &&
            cb->currentIndex() < oListColumns.size())
            ds->FieldByName(Campo_FIELDNAME)->SetAsString(oListColumns.at(cb->currentIndex()));
    };

    auto *principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);
    auto *grade = new QWidget(this);
    grade->setObjectName(QStringLiteral("DBCtrlGrid1"));
    grade->setAutoFillBackground(true);
    QPalette pal = grade->palette();
    pal.setColor(QPalette::Window, Qt::white);
    grade->setPalette(pal);
    // Panels are inserted above the trailing stretch, so they stay at the top of the white area.
    FLayoutPaineis = new QVBoxLayout(grade);
    FLayoutPaineis->setContentsMargins(0, 0, 0, 0);
    FLayoutPaineis->setSpacing(0);
    FLayoutPaineis->addStretch(1);
    principal->addWidget(grade, 1);

    auto *panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(31);
    auto *botoes = new QHBoxLayout(panel1);
    botoes->setContentsMargins(2, 2, 2, 2);
    botoes->addStretch(1);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QString(), panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setToolTip(QStringLiteral("Confirmar Consulta"));
    BitBtn2->setFixedSize(54, 27);
    // Without auto-default, Enter in a value edit does not press one of these buttons.
    BitBtn2->setAutoDefault(false);
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QString(), panel1);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setToolTip(QStringLiteral("Cancelar Consulta"));
    BitBtn3->setFixedSize(54, 27);
    BitBtn3->setAutoDefault(false);
    botoes->addWidget(BitBtn2);
    botoes->addWidget(BitBtn3);
    principal->addWidget(panel1);
    connect(BitBtn2, &QPushButton::clicked, this, &TFmDBFilterDialog::Confirma);
    connect(BitBtn3, &QPushButton::clicked, this, &TFmDBFilterDialog::Cancela);
}

TFmDBFilterDialog::~TFmDBFilterDialog() = default;

// One panel per condition; the control grid of the original shows at least one (empty) panel.
void TFmDBFilterDialog::MontaPaineis()
{
    // While set, the index changes made while filling the controls do not write back to the
    // records.
    FMontando = true;
    for (const Painel &p : FPaineis)
        delete p.Panel3;
    FPaineis.clear();
    const int registros = TbColunas->RecordCount();
    // With no records a single empty panel is still shown; the first edit in it appends a record.
    const int total = std::max(registros, 1);
    for (int i = 0; i < total; ++i) {
        auto *painel = new QFrame;
        painel->setObjectName(QStringLiteral("Panel3_%1").arg(i));
        painel->setFrameShape(QFrame::Panel);
        painel->setFrameShadow(QFrame::Sunken);
        painel->setFixedHeight(53);
        // Places a caption at height 3, above its control.
        const auto rotulo = [painel](const QString &texto, int x) {
            auto *l = new QLabel(texto, painel);
            l->move(x, 3);
        };
        rotulo(QStringLiteral("Condição"), 6);
        rotulo(QStringLiteral("Coluna"), 63);
        rotulo(QStringLiteral("Operador"), 222);
        rotulo(QStringLiteral("Valor"), 346);
        Painel p{painel,
                 new QComboBox(painel),
                 new QComboBox(painel),
                 new QComboBox(painel),
                 new QLineEdit(painel),
                 new QToolButton(painel),
                 new QToolButton(painel)};
        p.CbCondicao->setObjectName(QStringLiteral("CbCondicao"));
        p.CbCondicao->addItems({QStringLiteral("E"), QStringLiteral("Ou")});
        p.CbCondicao->setGeometry(6, 19, 51, 23);
        p.CbColuna->setObjectName(QStringLiteral("CbColuna"));
        // Each item is the grid column's title when the column exists, otherwise the field name,
        // keeping item c matched to oListColumns.at(c).
        for (int c = 0; c < oListColumns.size(); ++c)
            p.CbColuna->addItem(oDBFilter && oDBFilter->DBGrid() && oDBFilter->DBGrid()->Column(c)
                                    ? oDBFilter->DBGrid()->Column(c)->TitleCaption()
                                    : oListColumns.at(c));
        p.CbColuna->setGeometry(63, 19, 153, 23);
        p.CbOperador->setObjectName(QStringLiteral("CbOperador"));
        p.CbOperador->addItems(NomesOperadores());
        p.CbOperador->setGeometry(222, 19, 118, 23);
        p.EdValor->setObjectName(QStringLiteral("EdValor"));
        p.EdValor->setGeometry(346, 19, 150, 23);
        p.Image1->setObjectName(QStringLiteral("Image1"));
        p.Image1->setText(QStringLiteral("+"));
        p.Image1->setGeometry(501, 19, 25, 23);
        p.Image1->setCursor(Qt::PointingHandCursor);
        p.Image2->setObjectName(QStringLiteral("Image2"));
        p.Image2->setText(QStringLiteral("-"));
        p.Image2->setGeometry(529, 19, 25, 23);
        p.Image2->setCursor(Qt::PointingHandCursor);
        if (i < registros) {
            const QString cond = TbColunas->TextoRegistro(i, 0);
            // Any stored value other than "Ou" shows as "E".
            p.CbCondicao->setCurrentIndex(cond == QLatin1String("Ou") ? 1 : 0);
            p.CbColuna->setCurrentIndex(
                IndiceDaColuna(p.CbColuna, TbColunas->TextoRegistro(i, 1), TbColunas->TextoRegistro(i, 4)));
            // The operator is stored as a number, so its text is mapped back to a name; a name not
            // in the list leaves the combo blank (index -1).
            const QString op = TextoOperador(TbColunas->TextoRegistro(i, 2));
            p.CbOperador->setCurrentIndex(p.CbOperador->findText(op));
            p.EdValor->setText(TbColunas->TextoRegistro(i, 3));
        } else {
            p.CbColuna->setCurrentIndex(-1);
            p.CbOperador->setCurrentIndex(-1);
        }
        // The connector of the first condition is always "E".
        p.CbCondicao->setEnabled(i > 0);
        // Every panel writes only to its own record number i. textEdited fires on user typing
        // only, so the setText above does not trigger a write.
        connect(p.CbCondicao, &QComboBox::currentIndexChanged, this, [this, i] { GravaNoRegistro(i); });
        connect(p.CbColuna, &QComboBox::currentIndexChanged, this, [this, i] { GravaNoRegistro(i); });
        connect(p.CbOperador, &QComboBox::currentIndexChanged, this, [this, i] { GravaNoRegistro(i); });
        connect(p.EdValor, &QLineEdit::textEdited, this, [this, i] { GravaNoRegistro(i); });
        // "+" always appends at the end, whichever panel it sits on; "-" removes its own panel's
        // condition.
        connect(p.Image1, &QToolButton::clicked, this, &TFmDBFilterDialog::AdicionaCondicao);
        connect(p.Image2, &QToolButton::clicked, this, [this, i] { RemoveCondicao(i); });
        FLayoutPaineis->insertWidget(i, painel);
        FPaineis.push_back(p);
    }
    FMontando = false;
}

// The item of a condition's column: the column of its field (of that title when two show the
// field), else the item of its title; a title changed since stays on its column.
int TFmDBFilterDialog::IndiceDaColuna(const QComboBox *cb, const QString &titulo, const QString &campo) const
{
    // Example: fields [NOME, NOME, CIDADE] titled "Nome", "Apelido", "Cidade", with the saved
    // title "Apelido" and field "nome": c 0 matches first, c 1 also matches and has the title, so
    // 1 is returned. Had the title become "Alcunha", 0 would remain.
    int indice = -1;
    for (int c = 0; c < oListColumns.size() && c < cb->count(); ++c)
        if (!campo.isEmpty() && oListColumns.at(c).compare(campo, Qt::CaseInsensitive) == 0 &&
            (indice < 0 || cb->itemText(c) == titulo))
            indice = c;
    // Without a field match the title decides, giving -1 when no item has it.
    return indice >= 0 ? indice : cb->findText(titulo);
}

// A control of a panel changed: the panel's record takes the panel's texts (the panel without a
// record, shown when there is none, makes one).
void TFmDBFilterDialog::GravaNoRegistro(int painel)
{
    // Ignores the signals of a rebuild and indexes of panels that no longer exist.
    if (FMontando || painel < 0 || painel >= int(FPaineis.size())) return;
    const Painel &p = FPaineis[size_t(painel)];
    // Lets BeforePost fill FIELDNAME from this panel's column combo.
    FPainelAtual = painel;
    try {
        // A panel beyond the records, as the lone empty panel is, appends a record instead of
        // editing one.
        if (painel >= TbColunas->RecordCount()) {
            TbColunas->Append();
        } else {
            // Record numbers are 1-based, panel indexes 0-based.
            TbColunas->SetRecNo(painel + 1);
            TbColunas->Edit();
        }
        TbColunas->FieldByName(Campo_CONDICAO)
            ->SetAsString(painel == 0 ? QStringLiteral("E") : p.CbCondicao->currentText());
        TbColunas->FieldByName(Campo_COLUNA)->SetAsString(p.CbColuna->currentText());
        if (const auto codigo = CodigoOperador(p.CbOperador->currentText()))
            TbColunas->FieldByName(Campo_OPERADOR)->SetAsInteger(*codigo);
        TbColunas->FieldByName(Campo_VALOR)->SetAsString(p.EdValor->text());
        // The post triggers BeforePost, which stores the field name.
        TbColunas->Post();
    } catch (const Exception &e) {
        // A failed write is cancelled and reported, and the dialog stays as it was.
        TbColunas->Cancel();
        TKVMensagem::Erro(this, e.Message(), windowTitle());
    }
    FPainelAtual = -1;
}

void TFmDBFilterDialog::AdicionaCondicao()
{
    // At three conditions the "+" button does nothing.
    if (TbColunas->RecordCount() > 2) return;
    TbColunas->Append();
    // The empty record keeps the defaults set by AfterInsert.
    TbColunas->Post();
    MontaPaineis();
}

void TFmDBFilterDialog::InsereCondicao(int painel)
{
    // The new record goes before this panel's record; with three records, BeforeInsert first
    // deletes that record.
    if (painel < TbColunas->RecordCount()) TbColunas->SetRecNo(painel + 1);
    TbColunas->Insert();
    TbColunas->Post();
    MontaPaineis();
}

void TFmDBFilterDialog::RemoveCondicao(int painel)
{
    // With no records the single empty panel has nothing to remove.
    if (TbColunas->IsEmpty()) return;
    if (painel < TbColunas->RecordCount()) TbColunas->SetRecNo(painel + 1);
    TbColunas->Delete();
    MontaPaineis();
}

void TFmDBFilterDialog::showEvent(QShowEvent *e)
{
    // Snapshots the conditions as they are now, so a cancel can bring them back.
    RestauraDe(TbColunas, TbOri);
    // Filled once from the grid columns' field names and kept until EmptyFilter clears it, so the
    // item order of saved conditions stays valid.
    if (oListColumns.isEmpty() && oDBFilter && oDBFilter->DBGrid()) {
        for (TKVColumn *c : oDBFilter->DBGrid()->Columns())
            oListColumns << c->FieldName();
    }
    TbColunas->First();
    MontaPaineis();
    // Centred before the base show, so the window appears in its final place.
    CentraNaTela(this);
    QDialog::showEvent(e);
}

void TFmDBFilterDialog::keyPressEvent(QKeyEvent *e)
{
    // Insert on a panel inserts a condition there (over three, it replaces that one).
    if (e->key() == Qt::Key_Insert) {
        // Panel 0 is used when focus is in no panel; if several match, the last one wins.
        int painel = 0;
        for (size_t i = 0; i < FPaineis.size(); ++i)
            if (FPaineis[i].Panel3->isAncestorOf(focusWidget())) painel = int(i);
        InsereCondicao(painel);
        return;
    }
    QDialog::keyPressEvent(e);
}

// Every way of closing other than the confirmation puts the conditions back as they were.
void TFmDBFilterDialog::done(int r)
{
    // Escape, the cancel button and the window's close button all arrive here with a result other
    // than Accepted.
    if (r != QDialog::Accepted) {
        RestauraDe(TbOri, TbColunas);
        // The panels are rebuilt from the restored records, so the next show starts from them.
        MontaPaineis();
    }
    QDialog::done(r);
}

void TFmDBFilterDialog::Cancela()
{
    reject();
}

void TFmDBFilterDialog::RestauraDe(TKVClientDataSet *origem, TKVClientDataSet *destino)
{
    // While set, the insert, delete and post hooks do nothing, so records are copied exactly and
    // more than three are never cut.
    FRestaurando = true;
    try {
        // An inactive destination, as TbOri is on first use, is given the origin's fields first.
        if (!destino->Active()) {
            destino->FieldDefs.Clear();
            for (const auto &f : origem->Fields())
                destino->FieldDefs.Add(f->FieldName(), f->DataType(), f->Size());
            destino->CreateDataSet();
        }
        destino->EmptyDataSet();
        for (int i = 0; i < origem->RecordCount(); ++i) {
            destino->Append();
            for (int c = 0; c < origem->FieldCount(); ++c)
                destino->Fields()[size_t(c)]->SetValue(origem->ValorRegistro(i, c));
            destino->Post();
        }
        destino->First();
    } catch (...) {
        // The flag is cleared before rethrowing, so the hooks work again after a failed copy.
        FRestaurando = false;
        throw;
    }
    FRestaurando = false;
}

QString TFmDBFilterDialog::ExpressaoCondicao(TDataSet *d) const
{
    // Reads the current record of TbColunas; a field missing from the dataset is compared without
    // UPPER.
    const TField *campo = d->FindField(TbColunas->FieldByName(Campo_FIELDNAME)->AsString());
    const bool maiuscula = campo && TipoTextoLivre(campo->DataType());
    const auto m = [maiuscula](const QString &x) {
        return maiuscula ? QStringLiteral("UPPER(") + x + QLatin1Char(')') : x;
    };
    QString conector;
    // The first record has no connector, so the expression opens without AND or OR.
    if (TbColunas->RecNo() > 1)
        conector = TbColunas->FieldByName(Campo_CONDICAO)->AsString() == QLatin1String("Ou")
                       ? QStringLiteral("OR")
                       : QStringLiteral("AND");
    const QString f = m(TbColunas->FieldByName(Campo_FIELDNAME)->AsString());
    const QString valor = TbColunas->FieldByName(Campo_VALOR)->AsString();
    const int op = TbColunas->FieldByName(Campo_OPERADOR)->AsInteger();
    // The value is quoted first and then wrapped in UPPER when needed. Example: a string field
    // NOME with operator 2 and value "ana" as the first record gives " (UPPER(NOME) LIKE
    // UPPER('%ana%'))".
    const auto v = [&](const QString &texto) { return m(Literal(texto)); };
    const QString pct = QStringLiteral("%");
    switch (op) {
    case 0:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" = ") + v(valor) + QLatin1Char(')');
    case 1:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" <> ") + v(valor) + QLatin1Char(')');
    case 2:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" LIKE ") + v(pct + valor + pct) +
               QLatin1Char(')');
    case 3:
        return conector + QStringLiteral(" (NOT ") + f + QStringLiteral(" LIKE ") + v(pct + valor + pct) +
               QLatin1Char(')');
    case 4:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" LIKE ") + v(valor + pct) +
               QLatin1Char(')');
    case 5:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" LIKE ") + v(pct + valor) +
               QLatin1Char(')');
    case 6:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" >= ") + v(valor) + QLatin1Char(')');
    case 7:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" > ") + v(valor) + QLatin1Char(')');
    case 8:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" <= ") + v(valor) + QLatin1Char(')');
    case 9:
        return conector + QStringLiteral(" (") + f + QStringLiteral(" < ") + v(valor) + QLatin1Char(')');
    // An unknown code yields only the connector.
    default:
        return conector;
    }
}

void TFmDBFilterDialog::Confirma()
{
    // Without a grid dataset nothing happens and the dialog stays open.
    if (!oDBFilter || !oDBFilter->DBGrid() || !oDBFilter->DBGrid()->DataSet()) return;
    TDataSet *d = oDBFilter->DBGrid()->DataSet();
    const QString titulo = windowTitle();
    try {
        // An empty filter becomes "(1=1)", so the joined text below always has a left operand.
        sFiltrosOriginais = d->Filter().trimmed().isEmpty() ? QStringLiteral("(1=1)") : d->Filter();
        // Cuts off the conditions of an earlier confirmation at the marker: "(S='A') AND (3=3) AND
        // (X = '1')" keeps "(S='A') ", so conditions do not pile up.
        const qsizetype marca = sFiltrosOriginais.indexOf(QLatin1String("AND (3=3)"));
        if (marca >= 0) sFiltrosOriginais = sFiltrosOriginais.left(marca);
        // The dataset's Filter then collects only the new conditions while the loop runs.
        d->SetFiltered(false);
        d->SetFilter(QString());
        oDBFilter->DefineCampos(QStringList());
        QStringList campos;
        const QString operadorInvalido =
            QStringLiteral("Operador inválido.\nOperadores \"Contém\", \"Não contém\", "
                           "\"Começa com\" e \"Termina com\" inválidos para campos ");
        TbColunas->First();
        while (!TbColunas->Eof()) {
            const TField *coluna = TbColunas->FieldByName(Campo_COLUNA);
            const TField *operador = TbColunas->FieldByName(Campo_OPERADOR);
            // Rows without a column or operator are skipped.
            if (!coluna->AsString().isEmpty() && !operador->IsNull()) {
                const QString nomeCampo = TbColunas->FieldByName(Campo_FIELDNAME)->AsString();
                const TField *campo = d->FindField(nomeCampo);
                const TFieldType t = campo ? campo->DataType() : TFieldType::ftUnknown;
                const QString valor = TbColunas->FieldByName(Campo_VALOR)->AsString();
                const int op = operador->AsInteger();
                if (TipoData(t)) {
                    // Read as the filter will read it: what passes here never fails there.
                    if (!KVFiltroData(valor).isValid()) {
                        TKVMensagem::Informa(this, QStringLiteral("Data inválida."), titulo);
                        // Stops with the dialog open so the value can be corrected; the grid
                        // receives the fields of the conditions accepted before this one.
                        oDBFilter->DefineCampos(campos);
                        return;
                    }
                    if (op >= 2 && op <= 5) {
                        TKVMensagem::Informa(this, operadorInvalido + QStringLiteral("do tipo Data."),
                                             titulo);
                        oDBFilter->DefineCampos(campos);
                        return;
                    }
                } else if (KVTipoNumerico(t)) {
                    bool numero = false;
                    // A numeric field's value must parse as a number.
                    kvtexto::StrToFloat(valor, &numero);
                    if (!numero) {
                        TKVMensagem::Informa(this, QStringLiteral("Valor inválido."), titulo);
                        oDBFilter->DefineCampos(campos);
                        return;
                    }
                    if (op >= 2 && op <= 5) {
                        TKVMensagem::Informa(this, operadorInvalido + QStringLiteral("Numéricos."), titulo);
                        oDBFilter->DefineCampos(campos);
                        return;
                    }
                }
                // Field names are published wrapped in asterisks, as "*NOME*".
                campos << QLatin1Char('*') + nomeCampo + QLatin1Char('*');
                d->SetFilter(d->Filter() + QLatin1Char(' ') + ExpressaoCondicao(d));
            }
            TbColunas->Next();
        }
        oDBFilter->DefineCampos(campos);
        if (!d->Filter().trimmed().isEmpty()) {
            // Example: "(1=1)" with the conditions " (A = '1') OR (B = '2')" becomes "(1=1) AND
            // (3=3) AND  (A = '1' OR B = '2')"; merging the parentheses around OR keeps it from
            // splitting the preceding ANDs.
            QString texto = sFiltrosOriginais + QStringLiteral(" AND (3=3) AND ") + d->Filter();
            texto.replace(QLatin1String(") OR ("), QLatin1String(" OR "));
            d->SetFilter(texto);
            oDBFilter->DefineColunas(texto);
            d->SetFiltered(true);
        } else {
            // With no usable condition the filter in force before the dialog's conditions is put
            // back, or "(1=1)" if there was none.
            d->SetFilter(sFiltrosOriginais);
            d->SetFiltered(true);
        }
        d->Next();
        // The cursor ends on the first record of the filtered data.
        d->First();
    } catch (const Exception &e) {
        // A filter the dataset refuses: the window stays open.
        TKVMensagem::Erro(this, e.Message(), titulo);
        return;
    }
    // Reached only after the filter was applied without an exception.
    accept();
}
