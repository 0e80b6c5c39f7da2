/*
 * A line edit with a drop-down result grid. Each key restarts a pause timer (TKVEspera); when it
 * runs out with the same text and the edit still focused, MostraGrid shows the grid and Pesquisa
 * runs the stored statement plus one LIKE group per typed word, with the words bound as
 * parameters. FGeracao counts text changes, so rows of an older text are closed and the newest
 * text is searched again. Closing the grid copies the current row into the kept fields (FCampos)
 * and puts the return column into the text. A label placed on the parent follows the edit's
 * geometry and state.
 */
#include "kveditgridpesquisa.h"

#include "kvboundlabel.h"
#include "kvbuscasql.h"
#include "kverros.h"
#include "kvfields.h"
#include "kvquery.h"
#include "kvtexto.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace
{

class TKVEsperaQt : public TKVEspera
{
public:
    // A single-shot QTimer that calls AoTerminar when it runs out. The timer is a member, so it
    // stops with the object.
    TKVEsperaQt()
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (AoTerminar) AoTerminar();
        });
    }
    void Inicia(int ms) override { FTimer.start(ms); }
    void Para() override { FTimer.stop(); }
    bool Ativa() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Kept fields

int TKVEditGridPesquisaField::AsInteger() const
{
    bool ok = false;
    // The trimmed text as an integer, or 0 when it is not one.
    const int v = FValor.trimmed().toInt(&ok);
    return ok ? v : 0;
}

double TKVEditGridPesquisaField::AsFloat() const
{
    bool ok = false;
    // 0.0 when the text does not convert.
    const double v = kvtexto::StrToFloat(FValor, &ok);
    return ok ? v : 0.0;
}

void TKVEditGridPesquisaField::SetAsFloat(double v)
{
    FValor = kvtexto::FloatToStr(v);
}

QDate TKVEditGridPesquisaField::AsDate() const
{
    // Only the first ten characters after trimming are read, so a trailing time part is ignored.
    // An unreadable date throws.
    const QDate d = QDate::fromString(FValor.trimmed().left(10), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) throw Exception(QStringLiteral("'%1' is not a valid date").arg(FValor));
    return d;
}

void TKVEditGridPesquisaField::SetAsDate(const QDate &v)
{
    FValor = v.toString(QStringLiteral("dd/MM/yyyy"));
}

// ---------------------------------------------------------------------------------------------
// The edit

namespace
{

bool FormatoAceito(TFieldType t)
{
    // The numeric kinds that accept display and edit formats.
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD ||
           t == TFieldType::ftFMTBcd;
}

// The internal query: its float, currency and BCD columns take display and edit formats.
class TKVQueryFormatada : public TKVQuery
{
public:
    using TKVQuery::TKVQuery;

protected:
    std::unique_ptr<TField> CriaCampoDe(const TFieldDef &def) override
    {
        // Currency columns are left to the query's usual field and get no TKVNumericField.
        if (FormatoAceito(def.DataType) && def.DataType != TFieldType::ftCurrency)
            return std::make_unique<TKVNumericField>(this, def.Name, def.DataType, def.Size);
        return TKVQuery::CriaCampoDe(def);
    }
};

} // namespace

TKVCustomEditGridPesquisa::TKVCustomEditGridPesquisa(QWidget *parent) : QLineEdit(parent)
{
    // The label is created on the edit's parent, not inside the edit, so it can sit beside or
    // above it.
    FLabel = new TKVBoundLabel(parent);
    FLabel->SetFocusControl(this);
    FQuery = new TKVQueryFormatada(this);
    // The grid starts without a parent. MostraGrid puts it into the active window, and the
    // destructor deletes it.
    FGrid = new TKVDBGridPesquisa(nullptr);
    FGrid->setObjectName(QStringLiteral("GridConsulta"));
    FGrid->hide();
    FGrid->SetDataSet(FQuery);
    FGrid->SetOptions(dgTitles | dgColumnResize | dgColLines | dgTabs | dgRowSelect | dgAlwaysShowSelection |
                      dgConfirmDelete | dgCancelOnExit);
    // Enter, Up on the first row and the grid's focus loss are handled in eventFilter.
    FGrid->installEventFilter(this);
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this] { EscolheLinha(); });
    SetEspera(std::make_unique<TKVEsperaQt>());
    // Every text change, typed or set with setText, moves the generation that Pesquisa compares.
    connect(this, &QLineEdit::textChanged, this, [this] { ++FGeracao; });
    PosicionaLabel();
}

TKVCustomEditGridPesquisa::~TKVCustomEditGridPesquisa()
{
    // The timer is stopped first so no late AoTerminar reaches an object being destroyed.
    FEspera->Para();
    if (FGrid) {
        FGrid->removeEventFilter(this);
        // The dataset is detached before the grid is deleted.
        FGrid->SetDataSet(nullptr);
        delete FGrid.data();
    }
}

void TKVCustomEditGridPesquisa::SetEspera(std::unique_ptr<TKVEspera> espera)
{
    if (FEspera) FEspera->Para();
    // A null argument installs the Qt timer again, so FEspera is never empty and AoTerminar always
    // leads to FimDaEspera.
    FEspera = espera ? std::move(espera) : std::make_unique<TKVEsperaQt>();
    FEspera->AoTerminar = [this] { FimDaEspera(); };
}

QList<TKVColumn *> TKVCustomEditGridPesquisa::GridColumns() const
{
    return FGrid->Columns();
}

TKVColumn *TKVCustomEditGridPesquisa::AddGridColumn(const QString &campo)
{
    return FGrid->AddColumn(campo);
}

void TKVCustomEditGridPesquisa::SetGridHeight(int v)
{
    FGridHeight = v;
    PosicionaGrid();
}

void TKVCustomEditGridPesquisa::SetGridWidth(int v)
{
    FGridWidth = v;
    PosicionaGrid();
}

int TKVCustomEditGridPesquisa::GridOptions() const
{
    return FGrid->Options();
}

void TKVCustomEditGridPesquisa::SetGridOptions(int v)
{
    FGrid->SetOptions(v);
}

void TKVCustomEditGridPesquisa::SetLabelPosition(TLabelPosition v)
{
    FLabelPosition = v;
    PosicionaLabel();
}

void TKVCustomEditGridPesquisa::SetLabelSpacing(int v)
{
    FLabelSpacing = v;
    PosicionaLabel();
}

void TKVCustomEditGridPesquisa::SetSQLConsulta(const QStringList &v)
{
    // The list is replaced only when its joined text differs.
    if (v.join(QStringLiteral("\r\n")) != FSQLConsulta.join(QStringLiteral("\r\n"))) FSQLConsulta = v;
}

TKVEditGridPesquisaField &TKVCustomEditGridPesquisa::FieldByName(const QString &nome)
{
    // Names are matched case-insensitively. An unknown name is added with an empty value, so the
    // lookup always finds something.
    for (auto &c : FCampos)
        if (c.FCampo.compare(nome, Qt::CaseInsensitive) == 0) return c;
    FCampos.emplace_back(nome, QString());
    return FCampos.back();
}

bool TKVCustomEditGridPesquisa::IsEmpty() const
{
    // True when every kept value is blank after trimming, and also when there are no kept fields
    // at all.
    for (const auto &c : FCampos)
        if (!c.FValor.trimmed().isEmpty()) return false;
    return true;
}

void TKVCustomEditGridPesquisa::Clear()
{
    clear();
    for (auto &c : FCampos)
        c.FValor.clear();
    // Clearing also closes the result query, so TemCampoRetorno is false until the next search.
    FQuery->Close();
}

void TKVCustomEditGridPesquisa::SetFieldFormat(const QString &campo, const QString &displayFormat,
                                               const QString &editFormat)
{
    // Ignored, and not kept, unless the query is open and the column exists with a numeric type.
    if (!FQuery->Active()) return;
    const TField *f = FQuery->FindField(campo);
    if (!f || !FormatoAceito(f->DataType())) return;
    // Kept for the column: every search makes the result's fields anew.
    FFormatos.insert(campo.toUpper(), {displayFormat, editFormat});
    AplicaFormatos();
}

void TKVCustomEditGridPesquisa::AplicaFormatos()
{
    for (const auto &f : FQuery->Fields()) {
        // Keys are uppercased on both sides, so column names match in any case.
        const auto formato = FFormatos.constFind(f->FieldName().toUpper());
        auto *n = dynamic_cast<TKVNumericField *>(f.get());
        // Columns without a stored format, or whose field is not a TKVNumericField, are left
        // alone.
        if (formato == FFormatos.cend() || !n || !FormatoAceito(n->DataType())) continue;
        n->SetDisplayFormat(formato->first);
        n->SetEditFormat(formato->second);
    }
    // A repaint so the grid shows the new formats at once.
    if (FGrid) FGrid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Search

QStringList TKVCustomEditGridPesquisa::Palavras(const QString &texto)
{
    QString resto = texto;
    // Hyphens separate words like blanks. The word count is the number of blanks plus one.
    resto.replace(QLatin1Char('-'), QLatin1Char(' '));
    const int n = int(resto.count(QLatin1Char(' '))) + 1;
    QStringList palavras;
    // "ab-cd  ef" gives {"ab", "cd", "", "ef"}: the double blank yields an empty word, whose
    // patterns are just wildcards.
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            palavras << resto;
            break;
        }
        // The text up to the next blank; without one the word is empty and the rest stays whole.
        const qsizetype branco = resto.indexOf(QLatin1Char(' '));
        palavras << (branco < 0 ? QString() : resto.left(branco).trimmed());
        resto = (branco < 0 ? resto : resto.mid(branco + 1)).trimmed();
    }
    return palavras;
}

TKVCustomEditGridPesquisa::TGrupos TKVCustomEditGridPesquisa::GruposDePalavras(const QString &driver,
                                                                               const QString &campo,
                                                                               const QString &texto,
                                                                               const QString &conector)
{
    // Each word gets three parameters, PALAVRAn_FIM, PALAVRAn_INICIO and PALAVRAn_MEIO.
    TGrupos g;
    int n = 0;
    for (const QString &w : Palavras(texto)) {
        const QString palavra = QStringLiteral("PALAVRA%1_").arg(++n);
        const auto condicao = [&](const QString &parte, const QString &antes, const QString &depois,
                                  const QString &fim) {
            // The patterns are "%"+word, word+"%" and "%"+word+"%", escaped by PadraoLike for the
            // driver and compared in uppercase on both sides.
            g.Valores.append({palavra + parte, kvbusca::PadraoLike(driver, antes, w, depois)});
            return QStringLiteral(" (UPPER(") + campo + QStringLiteral(") LIKE UPPER(:") + palavra + parte +
                   QLatin1Char(')') + kvbusca::EscapeLike + QLatin1Char(')') + fim;
        };
        // The first group opens with the connector (WHERE or AND) and later ones with AND, so a
        // row must match every word.
        g.Linhas << (n == 1 ? conector : QStringLiteral("AND")) + QStringLiteral(" (");
        g.Linhas << condicao(QStringLiteral("FIM"), QStringLiteral("%"), QString(), QStringLiteral(" OR"));
        g.Linhas << condicao(QStringLiteral("INICIO"), QString(), QStringLiteral("%"), QStringLiteral(" OR"));
        g.Linhas << condicao(QStringLiteral("MEIO"), QStringLiteral("%"), QStringLiteral("%"), QString());
        g.Linhas << QStringLiteral(")");
    }
    return g;
}

void TKVCustomEditGridPesquisa::Pesquisa()
{
    FQuery->Close();
    FQuery->SetDatabase(FDatabase);
    FQuery->SQL.Clear();
    for (const QString &l : FSQLConsulta)
        FQuery->SQL.Add(l);
    // The handler runs after the stored lines are loaded and before the word groups are added.
    if (BeforePesquisa) BeforePesquisa(this);
    // The test for WHERE looks anywhere in the uppercased statement text.
    const QString conector =
        FSQLConsulta.join(QStringLiteral("\r\n")).toUpper().contains(QLatin1String("WHERE"))
            ? QStringLiteral("AND")
            : QStringLiteral("WHERE");
    // The text searched for and its generation: a newer text makes these rows stale.
    const quint64 geracao = FGeracao;
    // Without a database the driver is empty, so PadraoLike escapes "[" too.
    const QString driver = FDatabase ? FDatabase->DriverName() : QString();
    const TGrupos grupos = GruposDePalavras(driver, FSQLCampoPesquisa, text(), conector);
    for (const QString &l : grupos.Linhas)
        FQuery->SQL.Add(l);
    FQuery->SQL.Add(QStringLiteral("ORDER BY ") + FSQLCampoRetorno);
    // The typed words reach the server bound, never as statement text.
    for (const auto &[nome, valor] : grupos.Valores)
        FQuery->ParamByName(nome).SetAsString(valor);
    // A copy of the exact lines sent, kept in FSQLExecutado.
    FSQLExecutado.clear();
    for (int i = 0; i < FQuery->SQL.Count(); ++i)
        FSQLExecutado << FQuery->SQL[i];
    FQuery->Open();
    // A generation that changed across Open means the text changed while the rows were coming.
    if (geracao != FGeracao) {
        // The user typed on while the rows came: they are not shown; the newest text searches next.
        FQuery->Close();
        FTextoLembrado = text();
        // The timer restarts for the remembered text, and FimDaEspera searches it if the edit
        // still has focus.
        FEspera->Inicia(PausaDigitacaoMs);
        return;
    }
    FTextoPesquisado = text();
    AplicaFormatos();
    // The kept fields are rebuilt from the result's columns with empty values, so earlier values
    // are lost.
    FCampos.clear();
    for (const auto &f : FQuery->Fields())
        FCampos.emplace_back(f->FieldName(), QString());
    if (AfterPesquisa) AfterPesquisa(this);
}

// ---------------------------------------------------------------------------------------------
// Drop-down

void TKVCustomEditGridPesquisa::PosicionaGrid()
{
    // Nothing to place before MostraGrid has given the grid a parent.
    if (!FGrid || !FGrid->parentWidget()) return;
    const QPoint p = mapTo(FGrid->parentWidget(), QPoint(0, 0));
    // Just below the edit, in the parent's coordinates. A width of 0 or less means the edit's own
    // width.
    FGrid->setGeometry(p.x(), p.y() + height(), FGridWidth > 0 ? FGridWidth : width(), FGridHeight);
}

void TKVCustomEditGridPesquisa::MostraGrid()
{
    QWidget *janela = QApplication::activeWindow();
    // Opens only when the edit belongs to the active window.
    if (!janela || window() != janela) return;
    if (FGrid->parentWidget() != janela) FGrid->setParent(janela);
    PosicionaGrid();
    FGrid->setVisible(true);
    FGrid->raise();
    // A failed search is reported through TKVDBGrid::MostraErro when it is set, and the grid stays
    // shown.
    try {
        Pesquisa();
    } catch (const Exception &e) {
        if (TKVDBGrid::MostraErro) TKVDBGrid::MostraErro(this, e.Message());
    }
}

bool TKVCustomEditGridPesquisa::TemCampoRetorno() const
{
    return FQuery->Active() && !FQuery->IsEmpty() && FQuery->FindField(FSQLCampoRetorno);
}

void TKVCustomEditGridPesquisa::FechaGrid()
{
    // Guards against reentry, since setText and hide can bring focus events back here.
    if (FFechando) return;
    FFechando = true;
    FEspera->Para();
    // Rows of an older text (the user typed on since) are not the user's choice.
    if (!text().trimmed().isEmpty() && FTextoPesquisado == text() && FQuery->Active() && !FQuery->IsEmpty()) {
        for (const auto &f : FQuery->Fields())
            FieldByName(f->FieldName()).SetAsString(f->IsNull() ? QString() : f->AsString());
        // setText moves the generation, but FTextoPesquisado is not changed here.
        if (TemCampoRetorno()) setText(FQuery->FieldByName(FSQLCampoRetorno)->AsString());
    }
    FGrid->hide();
    FFechando = false;
    if (FechaPesquisa) FechaPesquisa(this);
}

void TKVCustomEditGridPesquisa::EscolheLinha()
{
    if (TemCampoRetorno()) {
        // setText moves the generation, so FTextoPesquisado must follow for FechaGrid's check to
        // pass and copy the row.
        setText(FQuery->FieldByName(FSQLCampoRetorno)->AsString());
        // The chosen row is the result of the text now shown.
        FTextoPesquisado = text();
    }
    FFocoNoEdit = true; // the grid's exit must not close the drop-down a second time
    setFocus(Qt::OtherFocusReason);
    FechaGrid();
}

// Runs when the pause timer ends. The text must still be the one the last key left, and the edit
// must still have focus.
void TKVCustomEditGridPesquisa::FimDaEspera()
{
    // An edit the user has left opens nothing (its wait is stopped then; this guards a late one).
    if (text() == FTextoLembrado && hasFocus()) MostraGrid();
}

// ---------------------------------------------------------------------------------------------
// Keys and focus

void TKVCustomEditGridPesquisa::keyPressEvent(QKeyEvent *e)
{
    // Escape, Return and Enter are handled here, and every other key goes straight to QLineEdit.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter chooses for the text on screen: when the rows shown are of an older text, or the
        // pause after the last key is still running, that text is searched first.
        const bool atrasada = FEspera->Ativa() || (FGrid->isVisible() && FTextoPesquisado != text());
        FEspera->Para();
        bool buscou = false;
        // Escape never searches; it only closes.
        if (e->key() != Qt::Key_Escape && atrasada) {
            try {
                Pesquisa();
                // Counts only when the rows were not thrown away as stale.
                buscou = FTextoPesquisado == text();
            } catch (const Exception &ex) {
                if (TKVDBGrid::MostraErro) TKVDBGrid::MostraErro(this, ex.Message());
            }
        }
        // Closing after a fresh search also fills the kept fields when the grid was hidden.
        if (FGrid->isVisible() || buscou) FechaGrid();
        if (e->key() != Qt::Key_Escape) {
            e->accept();
            // Return and Enter become a Tab press, which moves focus onward. Escape still reaches
            // QLineEdit.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            QApplication::sendEvent(this, &tab);
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TKVCustomEditGridPesquisa::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    // Keys are read on release, after the edit has applied them to the text.
    switch (e->key()) {
    case Qt::Key_Down:
        FEspera->Para(); // the drop-down searches the text now
        MostraGrid();
        if (BeforeEnterGrid) BeforeEnterGrid(this);
        // Set before the grid takes focus, so focusOutEvent neither closes the grid nor calls
        // OnExit.
        FFocoNoGrid = true;
        if (FGrid->isVisible()) FGrid->setFocus(Qt::OtherFocusReason);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
        // Navigation and confirmation keys leave the pause alone.
        return;
    default:
        // Any other key, modifier keys included, restarts the pause for the text now shown.
        FTextoLembrado = text();
        FEspera->Inicia(PausaDigitacaoMs);
    }
}

void TKVCustomEditGridPesquisa::focusInEvent(QFocusEvent *e)
{
    // Returning to the edit clears both focus flags.
    FFocoNoGrid = false;
    FFocoNoEdit = false;
    QLineEdit::focusInEvent(e);
}

void TKVCustomEditGridPesquisa::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Leaving the edit (for the grid too, which shows rows already) drops the search its last key
    // had started.
    FEspera->Para();
    // Moving into the grid keeps the drop-down open and skips OnExit.
    if (FGrid && (FGrid->hasFocus() || QApplication::focusWidget() == FGrid)) {
        FFocoNoGrid = true;
        return;
    }
    // Once focus has gone to the grid, the edit's own exit does nothing until it is focused again.
    if (FFocoNoGrid) return;
    if (FGrid && FGrid->isVisible()) FechaGrid();
    if (OnExit) OnExit(this);
}

bool TKVCustomEditGridPesquisa::eventFilter(QObject *o, QEvent *e)
{
    if (o == FGrid) {
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                EscolheLinha();
                return true;
            }
            // Up on the first row goes back to the edit with its text selected. FFocoNoEdit keeps
            // the grid's focus loss from closing the drop-down.
            if (k->key() == Qt::Key_Up && FQuery->Active() && FQuery->RecNo() <= 1) {
                FFocoNoEdit = true;
                selectAll();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // The grid losing focus anywhere but the edit closes the drop-down.
            if (!FFocoNoEdit && FGrid->isVisible()) FechaGrid();
        }
    }
    // Events pass on to the grid as well, including the FocusOut after closing.
    return QLineEdit::eventFilter(o, e);
}

// The label follows the edit's place, parent, visibility, enabled state and reading direction;
// the grid follows its place.
bool TKVCustomEditGridPesquisa::event(QEvent *e)
{
    // The base class runs first, so geometry and state are already updated.
    const bool r = QLineEdit::event(e);
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        PosicionaLabel();
        PosicionaGrid();
        break;
    case QEvent::ParentChange:
        FLabel->setParent(parentWidget());
        // The label is visible only if the edit is visible within its new parent.
        FLabel->setVisible(isVisibleTo(parentWidget()));
        PosicionaLabel();
        break;
    case QEvent::Show:
        FLabel->show();
        PosicionaLabel();
        break;
    case QEvent::Hide:
        FLabel->hide();
        break;
    case QEvent::EnabledChange:
        FLabel->setEnabled(isEnabled());
        break;
    case QEvent::LayoutDirectionChange:
        FLabel->setLayoutDirection(layoutDirection());
        break;
    default:
        break;
    }
    return r;
}

void TKVCustomEditGridPesquisa::PosicionaLabel()
{
    if (!FLabel) return;
    // The label is resized to fit its text before the position is computed.
    FLabel->adjustSize();
    const QRect g = geometry();
    const QSize s = FLabel->size();
    QPoint p;
    switch (FLabelPosition) {
    case lpAbove:
        p = QPoint(g.x(), g.y() - s.height() - FLabelSpacing);
        break;
    case lpBelow:
        p = QPoint(g.x(), g.y() + g.height() + FLabelSpacing);
        break;
    case lpLeft:
        // Centred vertically: an edit at y=10, 24 high, with a label 16 high puts the label at
        // y=14, left of the edit by the spacing.
        p = QPoint(g.x() - s.width() - FLabelSpacing, g.y() + (g.height() - s.height()) / 2);
        break;
    case lpRight:
        p = QPoint(g.x() + g.width() + FLabelSpacing, g.y() + (g.height() - s.height()) / 2);
        break;
    }
    FLabel->move(p);
}
