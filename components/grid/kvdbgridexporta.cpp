// The grid's exports to text, XML, HTML, spreadsheet and word-processor files, and the import of
// a text file. Every export writes under a temporary name beside the chosen file and renames it
// at the end, so a failure, a full disk or a cancel never leaves a cut file under that name.

#include "kvdbgrid.h"

#include "kvdateedit.h"
#include "kvdialogos.h"
#include "kverros.h"
#include "kvexporta_p.h"
#include "kvmemdataset.h"
#include "kvtexto.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace kvexporta;

namespace kvexporta
{

TMoldura::TMoldura(TDataSet *ds) : FDs(ds), FRecNo(ds->RecNo())
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDs->DisableControls();
}

TMoldura::~TMoldura()
{
    FDs->EnableControls();
    QApplication::restoreOverrideCursor();
}

void TMoldura::Conclui()
{
    if (FRecNo > 0) FDs->SetRecNo(FRecNo);
}

TArquivoTemporario::TArquivoTemporario(const QString &destino) : FDestino(destino)
{
    // A new name in the target's folder, so that the final rename stays on one file system. The
    // file is made by QFile, as QSaveFile makes the other exports: the user's umask decides its
    // mode, and the libraries write into it keeping that mode.
    const QFileInfo info(destino);
    QFile f;
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        f.setFileName(info.absoluteDir().filePath(
            info.fileName() + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() % 1000000u, 6,
                                                        10, QLatin1Char('0'))));
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        if (f.exists()) continue;
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + destino +
                        QStringLiteral(": ") + f.errorString());
    }
    if (!f.isOpen())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + destino +
                        QStringLiteral(": ") + f.errorString());
    FCaminho = f.fileName();
    f.close();
}

TArquivoTemporario::~TArquivoTemporario()
{
    if (!FConfirmado) QFile::remove(FCaminho);
}

void TArquivoTemporario::Confirma()
{
    // A file replaced keeps its permissions, as QSaveFile does for the other exports.
    if (QFile::exists(FDestino)) QFile::setPermissions(FCaminho, QFile::permissions(FDestino));
    // rename() replaces the target in one step: readers see the old file or the whole new one.
    if (std::rename(QFile::encodeName(FCaminho).constData(), QFile::encodeName(FDestino).constData()) != 0)
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + FDestino);
    FConfirmado = true;
}

TVigiaDados::TVigiaDados(TDataSet *ds) : FDs(ds), FMarca(ds->MarcaDosDados()), FEstado(ds->State())
{
    Guarda();
}

void TVigiaDados::Guarda()
{
    FRecNo = FDs->RecNo();
    FEof = FDs->Eof();
}

void TVigiaDados::Verifica() const
{
    if (!FDs->Active() || !(FDs->MarcaDosDados() == FMarca) || FDs->RecNo() != FRecNo || FDs->Eof() != FEof ||
        FDs->State() != FEstado)
        throw EDadosAlterados();
}

EDadosAlterados::EDadosAlterados()
    : Exception(QStringLiteral("A exportação foi interrompida: os dados da grade foram alterados durante a "
                               "exportação. Nenhum arquivo foi gravado; exporte novamente."))
{
}

TDataSet *DataSetComDados(TKVDBGrid *grid)
{
    TDataSet *ds = grid->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return nullptr;
    return ds;
}

void MostraErroGeral(QWidget *grid, const QString &msg)
{
    const QString titulo = QApplication::applicationDisplayName();
    TKVMensagem::Erro(grid, msg, titulo.isEmpty() ? TKVMensagem::Titulo() : titulo);
}

} // namespace kvexporta

namespace
{

const QString MsgConcluida = QStringLiteral("Exportação concluída com sucesso.");

// Asks for the file of an export (default extension empty); empty when cancelled.
QString PedeArquivo(TKVDBGrid *grid)
{
    TKVDialogoArquivo *dlg = grid->sdExp();
    dlg->DefaultExt.clear();
    if (!dlg->Execute(grid)) return {};
    return dlg->FileName;
}

// The name with the extension appended when the name does not hold it anywhere; the extended
// name goes back into the dialog.
QString ComExtensao(TKVDBGrid *grid, QString nome, const QString &extensao)
{
    if (!nome.contains(extensao)) {
        nome += extensao;
        grid->sdExp()->FileName = nome;
    }
    return nome;
}

void AbreSalvando(QSaveFile &f)
{
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + f.fileName() +
                        QStringLiteral(": ") + f.errorString());
}

void Confirma(QSaveFile &f)
{
    if (!f.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + f.fileName() +
                        QStringLiteral(": ") + f.errorString());
}

// Walks the records from the first to the last, with the progress window of long exports. The
// window lets events run (a timer may refill the dataset, move its cursor): the walk stops as
// soon as the rows or the cursor are not those it left, so a file never mixes two fillings.
template <typename F> void Percorre(TDataSet *ds, TKVProgresso &progresso, F porRegistro)
{
    int feitos = 0;
    ds->First();
    TVigiaDados vigia(ds);
    while (!ds->Eof()) {
        porRegistro();
        ds->Next();
        vigia.Guarda();
        const bool cancelado = progresso.Avanca(++feitos);
        vigia.Verifica();
        if (cancelado) throw EExportacaoCancelada{};
    }
}

// Lines written as the workstation's text files are: Windows-1252, CR LF after every line. Texts
// are encoded straight into a large buffer, value by value.
class TEscritorAnsi
{
public:
    enum class Modo { Simples, LinhaUnica, Html };
    explicit TEscritorAnsi(QSaveFile &f) : FArquivo(f) { FBuffer.reserve(Limite + 4096); }
    void Texto(QStringView t, Modo modo = Modo::Simples)
    {
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char16_t u = t[i].unicode();
            if (u < 0x80) {
                if (modo == Modo::LinhaUnica && (u == '\r' || u == '\n')) {
                    // A line break inside a value: "*13*", which the import turns back into CR LF.
                    if (u == '\r' && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n')) ++i;
                    FBuffer += "*13*";
                } else if (modo == Modo::Html && (u == '&' || u == '<' || u == '>')) {
                    FBuffer += u == '&' ? "&amp;" : u == '<' ? "&lt;" : "&gt;";
                } else {
                    FBuffer += char(u);
                }
            } else if (u >= 0xA0 && u <= 0xFF) {
                FBuffer += char(u);
            } else {
                FBuffer += kvtexto::ParaCp1252(QString(QChar(u)));
            }
        }
    }
    void Ascii(const char *t) { FBuffer += t; }
    // The display text of a field (as TField::AsString gives it): integers and dates are written
    // here digit by digit, the rest through its text.
    void Campo(const TField *f, Modo modo)
    {
        const QVariant v = f->Value();
        if (v.isNull()) return;
        switch (v.typeId()) {
        case QMetaType::QString:
            Texto(QStringView(*static_cast<const QString *>(v.constData())), modo);
            return;
        case QMetaType::Int:
        case QMetaType::LongLong: {
            char b[24];
            const auto r = std::to_chars(b, b + sizeof b, v.toLongLong());
            FBuffer.append(b, r.ptr - b);
            return;
        }
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            if (d.year() < 1000 || d.year() > 9999) break;
            const char b[10] = {
                char('0' + d.day() / 10),    char('0' + d.day() % 10),        '/',
                char('0' + d.month() / 10),  char('0' + d.month() % 10),      '/',
                char('0' + d.year() / 1000), char('0' + d.year() / 100 % 10), char('0' + d.year() / 10 % 10),
                char('0' + d.year() % 10)};
            FBuffer.append(b, 10);
            return;
        }
        default:
            break;
        }
        Texto(TField::TextoDoValor(v), modo);
    }
    void FimDeLinha()
    {
        FBuffer += "\r\n";
        if (FBuffer.size() >= Limite) Descarrega();
    }
    void Linha(const QString &texto)
    {
        Texto(texto);
        FimDeLinha();
    }
    void Descarrega()
    {
        if (FBuffer.isEmpty()) return;
        if (FArquivo.write(FBuffer) != FBuffer.size())
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + FArquivo.fileName() +
                            QStringLiteral(": ") + FArquivo.errorString());
        FBuffer.clear();
    }

private:
    static constexpr qsizetype Limite = 1 << 20;
    QSaveFile &FArquivo;
    QByteArray FBuffer;
};

// The display text of a value, as TField::AsString gives it, with the common kinds formatted
// here without the general date formatter (the exports write millions of them).
QString TextoExibicao(const TField *f)
{
    const QVariant v = f->Value();
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.year() < 1000 || d.year() > 9999) break;
        char b[10] = {
            char('0' + d.day() / 10),    char('0' + d.day() % 10),        '/',
            char('0' + d.month() / 10),  char('0' + d.month() % 10),      '/',
            char('0' + d.year() / 1000), char('0' + d.year() / 100 % 10), char('0' + d.year() / 10 % 10),
            char('0' + d.year() % 10)};
        return QString::fromLatin1(b, 10);
    }
    default:
        break;
    }
    return TField::TextoDoValor(v);
}

std::vector<TField *> CamposDe(TDataSet *ds)
{
    std::vector<TField *> r;
    for (const auto &f : ds->Fields())
        r.push_back(f.get());
    return r;
}

// A character XML 1.0 can hold: tab, LF, CR, and from the blank on, without the surrogate
// range and U+FFFE/U+FFFF (a pair of surrogates is one character above U+FFFF and can).
bool CaractereXml(char32_t u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
           (u >= 0x10000 && u <= 0x10FFFF);
}

// The rule of the XML and document exports: the characters XML cannot hold are left out (not even
// a character reference may carry them), everything else stays as it is.
QString TextoXml(const QString &texto)
{
    const auto valido = [&](qsizetype &i) {
        const QChar c = texto.at(i);
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
            ++i;
            return true;
        }
        return CaractereXml(c.unicode()) && !c.isSurrogate();
    };
    qsizetype i = 0;
    for (; i < texto.size(); ++i) {
        const qsizetype inicio = i;
        if (!valido(i)) {
            i = inicio;
            break;
        }
    }
    if (i == texto.size()) return texto;
    QString r = texto.left(i);
    r.reserve(texto.size());
    for (; i < texto.size(); ++i) {
        const qsizetype inicio = i;
        if (valido(i)) r += QStringView(texto).mid(inicio, i - inicio + 1);
    }
    return r;
}

// A display label that can name an XML element.
bool NomeXmlValido(const QString &nome)
{
    if (nome.isEmpty()) return false;
    const QChar p = nome.at(0);
    if (!(p.isLetter() || p == QLatin1Char('_'))) return false;
    for (QChar c : nome)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
              c == QLatin1Char('.')))
            return false;
    return true;
}

// The text list rule of the import: cut at every ";", the piece after the last one only when
// it is not empty.
QStringList DivideLinha(const QString &linha)
{
    QStringList partes = linha.split(QLatin1Char(';'));
    if (!partes.isEmpty() && partes.constLast().isEmpty()) partes.removeLast();
    return partes;
}

// The lines of a text file: a byte-order mark decides the encoding, else Windows-1252; lines end
// at CR, LF or CR LF, and a break at the very end makes no empty last line.
QStringList LeLinhas(const QString &nome)
{
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível abrir o arquivo ") + nome + QStringLiteral(": ") +
                        f.errorString());
    const QByteArray b = f.readAll();
    QString texto;
    if (b.startsWith("\xEF\xBB\xBF"))
        texto = QString::fromUtf8(b.mid(3));
    else if (b.startsWith("\xFF\xFE"))
        texto = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + 2), (b.size() - 2) / 2);
    else if (b.startsWith("\xFE\xFF")) {
        QByteArray troca = b.mid(2);
        for (qsizetype i = 0; i + 1 < troca.size(); i += 2)
            std::swap(troca[i], troca[i + 1]);
        texto = QString::fromUtf16(reinterpret_cast<const char16_t *>(troca.constData()), troca.size() / 2);
    } else
        texto = kvtexto::DeCp1252(b);
    QStringList linhas;
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        linhas << texto.mid(inicio, i - inicio);
        if (c == QLatin1Char('\r') && i + 1 < texto.size() && texto.at(i + 1) == QLatin1Char('\n')) ++i;
        inicio = i + 1;
    }
    if (inicio < texto.size()) linhas << texto.mid(inicio);
    return linhas;
}

// Runs an export body; a cancel ends it quietly, an error shows as the general error handling.
template <typename F> void Executa(TKVDBGrid *grid, F corpo)
{
    try {
        corpo();
    } catch (const EExportacaoCancelada &) {
    } catch (const std::exception &e) {
        MostraErroGeral(grid, QString::fromUtf8(e.what()));
    }
}

// The frame of the text, XML and HTML exports: the dataset, the name asked for with its
// extension, the file written under a temporary name and renamed only when whole, the progress,
// the screen state put back; the body writes the file.
template <typename F> void ExportaArquivo(TKVDBGrid *grid, const QString &extensao, F corpo)
{
    TDataSet *ds = DataSetComDados(grid);
    if (!ds) return;
    QString nome = PedeArquivo(grid);
    if (nome.isEmpty()) return;
    nome = ComExtensao(grid, nome, extensao);
    bool ok = false;
    Executa(grid, [&] {
        TMoldura moldura(ds);
        TKVProgresso progresso(grid, ds->RecordCount());
        QSaveFile f(nome);
        AbreSalvando(f);
        corpo(ds, f, progresso);
        Confirma(f);
        moldura.Conclui();
        ok = true;
    });
    if (ok) TKVMensagem::Informa(grid, MsgConcluida);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dialogs

TKVDialogoArquivo *TKVDBGrid::sdExp()
{
    auto *dlg = findChild<TKVDialogoArquivo *>(QStringLiteral("sdExp"), Qt::FindDirectChildrenOnly);
    if (!dlg) {
        dlg = new TKVDialogoArquivo(TKVDialogoArquivo::Tipo::Salvar, this);
        dlg->setObjectName(QStringLiteral("sdExp"));
    }
    return dlg;
}

TKVDialogoArquivo *TKVDBGrid::odImp()
{
    auto *dlg = findChild<TKVDialogoArquivo *>(QStringLiteral("odImp"), Qt::FindDirectChildrenOnly);
    if (!dlg) {
        dlg = new TKVDialogoArquivo(TKVDialogoArquivo::Tipo::Abrir, this);
        dlg->setObjectName(QStringLiteral("odImp"));
    }
    return dlg;
}

// ---------------------------------------------------------------------------------------------
// Text, XML and HTML

void TKVDBGrid::ExpTXT(QObject *sender)
{
    (void)sender;
    ExportaArquivo(this, QStringLiteral(".txt"), [](TDataSet *ds, QSaveFile &f, TKVProgresso &progresso) {
        TEscritorAnsi saida(f);
        const std::vector<TField *> campos = CamposDe(ds);
        for (TField *c : campos) {
            saida.Texto(c->DisplayLabel());
            saida.Ascii(";");
        }
        saida.FimDeLinha();
        Percorre(ds, progresso, [&] {
            for (TField *c : campos) {
                saida.Campo(c, TEscritorAnsi::Modo::LinhaUnica);
                saida.Ascii(";");
            }
            saida.FimDeLinha();
        });
        saida.Descarrega();
    });
}

void TKVDBGrid::ExpXML(QObject *sender)
{
    (void)sender;
    ExportaArquivo(this, QStringLiteral(".xml"), [](TDataSet *ds, QSaveFile &f, TKVProgresso &progresso) {
        const std::vector<TField *> campos = CamposDe(ds);
        QStringList nomes;
        for (TField *c : campos) {
            if (!NomeXmlValido(c->DisplayLabel()))
                throw Exception(QStringLiteral("Nome inválido para um elemento XML: ") + c->DisplayLabel());
            nomes << c->DisplayLabel();
        }
        QXmlStreamWriter xml(&f);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("DataSet"));
        Percorre(ds, progresso, [&] {
            xml.writeStartElement(QStringLiteral("row"));
            for (size_t i = 0; i < campos.size(); ++i) {
                const QString v = TextoXml(TextoExibicao(campos[i]));
                if (!v.contains(QLatin1Char('\r'))) {
                    xml.writeTextElement(nomes[qsizetype(i)], v);
                    continue;
                }
                // A reader turns a raw CR LF into LF; written as a reference the CR comes back.
                xml.writeStartElement(nomes[qsizetype(i)]);
                const QStringList partes = v.split(QLatin1Char('\r'));
                for (qsizetype k = 0; k < partes.size(); ++k) {
                    if (k > 0) xml.writeEntityReference(QStringLiteral("#13"));
                    xml.writeCharacters(partes.at(k));
                }
                xml.writeEndElement();
            }
            xml.writeEndElement();
        });
        xml.writeEndElement();
        xml.writeEndDocument();
        if (xml.hasError())
            throw Exception(
                QStringLiteral("Não foi possível gravar o arquivo ") + f.fileName() + QStringLiteral(": ") +
                (f.error() != QFileDevice::NoError ? f.errorString()
                                                   : QStringLiteral("texto que o XML não aceita")));
    });
}

void TKVDBGrid::ExpHTML(QObject *sender)
{
    (void)sender;
    ExportaArquivo(this, QStringLiteral(".htm"), [](TDataSet *ds, QSaveFile &f, TKVProgresso &progresso) {
        TEscritorAnsi saida(f);
        const std::vector<TField *> campos = CamposDe(ds);
        saida.Linha(QStringLiteral("<Table Width=\"100%\" Border=1>"));
        saida.Ascii("<TR>");
        for (TField *c : campos) {
            saida.Ascii("<TH>");
            saida.Texto(c->DisplayLabel(), TEscritorAnsi::Modo::Html);
            saida.Ascii("</TH>");
        }
        saida.Ascii("</TR>");
        saida.FimDeLinha();
        Percorre(ds, progresso, [&] {
            saida.Ascii("<TR>");
            for (TField *c : campos) {
                saida.Ascii("<TD>");
                saida.Campo(c, TEscritorAnsi::Modo::Html);
                saida.Ascii("</TD>");
            }
            saida.Ascii("</TR>");
            saida.FimDeLinha();
        });
        saida.Linha(QStringLiteral("</Table>"));
        saida.Descarrega();
    });
}

// ---------------------------------------------------------------------------------------------
// Import

void TKVDBGrid::ImportarTXT(QObject *sender)
{
    (void)sender;
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active()) return;
    TKVDialogoArquivo *dlg = odImp();
    if (!dlg->Execute(this)) return;
    Executa(this, [&] {
        const QStringList linhas = LeLinhas(dlg->FileName);
        if (!ds->IsEmpty() &&
            TKVMensagem::Pergunta(
                this, QStringLiteral("Importação de dados"),
                QStringLiteral("Deseja limpar os dados antes de prosseguir com a importação?"))) {
            if (auto *mem = qobject_cast<TKVMemDataSet *>(ds)) {
                mem->EmptyDataSet();
            } else {
                ds->First();
                while (!ds->IsEmpty())
                    ds->Delete();
            }
        }
        ds->DisableControls();
        struct Reabilita {
            TDataSet *ds;
            ~Reabilita() { ds->EnableControls(); }
        } reabilita{ds};
        if (linhas.isEmpty()) return;
        const QStringList nomes = DivideLinha(linhas.constFirst());
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const QStringList valores = DivideLinha(linhas.at(i));
            ds->Append();
            bool algum = false;
            for (qsizetype k = 0; k < valores.size(); ++k) {
                if (k >= nomes.size())
                    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(k));
                if (TField *f = ds->FindField(nomes.at(k))) {
                    QString v = valores.at(k);
                    f->SetAsString(v.replace(QLatin1String("*13*"), QLatin1String("\r\n")));
                    algum = true;
                }
            }
            if (algum)
                ds->Post();
            else
                ds->Cancel();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet (.xlsx written by libxlsxwriter) and word-processor document (.docx through libzip)

namespace
{

// The writers here are built in: a failure says its own reason, never that an office package is
// missing.
const QString MsgFalha = QStringLiteral("A exportação não pôde ser concluída.\n");

bool TipoDataHora(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

bool TipoTexto(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftWideString;
}

// A number rounded to 5 places as formatting it with "0.00000" and reading it back does.
double Arredonda5(double x)
{
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, 5);
    if (r.ec != std::errc()) return x;
    double y = x;
    std::from_chars(b, r.ptr, y);
    return y;
}

// The number a numeric value's display text reads as (15 significant digits), rounded to 5
// places; none for values that are no number. largura grows to the text's length.
std::optional<double> NumeroExibido(const QVariant &v, int &largura)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    if (v.isNull()) return std::nullopt;
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v.toDouble(), std::chars_format::general, 15);
    if (r.ec != std::errc()) return std::nullopt;
    double x = 0;
    if (std::from_chars(b, r.ptr, x).ec != std::errc()) return std::nullopt;
    largura = std::max(largura, int(r.ptr - b));
    return Arredonda5(x);
}

void VerificaXlsx(lxw_error e)
{
    if (e != LXW_NO_ERROR) throw Exception(QString::fromUtf8(lxw_strerror(e)));
}

// The sheet's name (taken from the file name) checked by the writer's own rules, with the reason
// in the user's words.
void VerificaNomePlanilha(lxw_workbook *wb, const QString &nome)
{
    const lxw_error e = workbook_validate_sheet_name(wb, nome.toUtf8().constData());
    const QString inicio =
        QStringLiteral("O nome da planilha, \"") + nome + QStringLiteral("\", tirado do nome do arquivo, ");
    switch (e) {
    case LXW_NO_ERROR:
        return;
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        throw Exception(inicio +
                        QStringLiteral("contém um caractere que uma planilha não aceita: [ ] : * ? / \\"));
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        throw Exception(inicio +
                        QStringLiteral("começa ou termina com apóstrofo, o que uma planilha não aceita."));
    default:
        throw Exception(inicio + QStringLiteral("não é aceito: ") + QString::fromUtf8(lxw_strerror(e)));
    }
}

// A text cell; a text longer than a cell holds (32,767 characters, the limit of Excel) says where
// it is.
void EscreveTextoXlsx(lxw_worksheet *ws, lxw_row_t linha, lxw_col_t col, const QString &texto,
                      const QByteArray &utf8, lxw_format *fmt, const QString &coluna)
{
    const lxw_error e = worksheet_write_string(ws, linha, col, utf8.constData(), fmt);
    if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw Exception(
            QStringLiteral("O texto da coluna \"%1\" no registro %2 tem %3 caracteres; uma célula de "
                           "planilha aceita no máximo %4.")
                .arg(coluna)
                .arg(linha)
                .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(texto.toUcs4().size()))
                .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(32767)));
    VerificaXlsx(e);
}

// The workbook closes (and frees) itself on every way out; a failed one leaves only the
// temporary file, which TArquivoTemporario removes.
struct TPastaXlsx {
    lxw_workbook *wb = nullptr;
    ~TPastaXlsx()
    {
        if (wb) workbook_close(wb);
    }
    void Fecha()
    {
        lxw_workbook *w = wb;
        wb = nullptr;
        VerificaXlsx(workbook_close(w));
    }
};

} // namespace

void TKVDBGrid::ExpXLS(QObject *sender)
{
    (void)sender;
    TDataSet *ds = DataSetComDados(this);
    if (!ds) return;
    const QString nome = PedeArquivo(this);
    if (nome.isEmpty()) return;
    bool ok = false;
    try {
        TMoldura moldura(ds);
        TKVProgresso progresso(this, ds->RecordCount());
        TArquivoTemporario arquivo(nome);
        lxw_workbook_options opcoes{};
        // Rows go out as they are written: memory stays flat on large grids. The header row
        // comes first for that reason; the cells are the same.
        opcoes.constant_memory = LXW_TRUE;
        const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
        opcoes.tmpdir = const_cast<char *>(tmpdir.constData());
        TPastaXlsx pasta;
        pasta.wb = workbook_new_opt(QFile::encodeName(arquivo.Caminho()).constData(), &opcoes);
        if (!pasta.wb)
            throw Exception(QStringLiteral("Não foi possível criar a planilha no arquivo ") + nome +
                            QLatin1Char('.'));
        // The sheet is named by the file name without its folder, cut to 31 characters.
        const QString planilha = QFileInfo(nome).fileName().left(31);
        VerificaNomePlanilha(pasta.wb, planilha);
        const QByteArray nomePlanilha = planilha.toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(pasta.wb, nomePlanilha.constData());
        if (!ws)
            throw Exception(QStringLiteral("Não foi possível criar a planilha ") + planilha +
                            QLatin1Char('.'));
        lxw_format *fmtData = workbook_add_format(pasta.wb);
        format_set_num_format(fmtData, "dd/mm/yyyy");
        lxw_format *fmtTexto = workbook_add_format(pasta.wb);
        format_set_num_format(fmtTexto, "@");

        struct Coluna {
            TField *campo;
            QString titulo;
            int largura;
        };
        std::vector<Coluna> colunas;
        for (TKVColumn *c : Columns())
            if (c->Visible())
                colunas.push_back({c->Field(), c->TitleCaption(), int(c->TitleCaption().size())});
        for (size_t c = 0; c < colunas.size(); ++c)
            VerificaXlsx(
                worksheet_write_string(ws, 0, lxw_col_t(c), colunas[c].titulo.toUtf8().constData(), nullptr));

        QByteArray utf8;
        Percorre(ds, progresso, [&] {
            const lxw_row_t linha = lxw_row_t(ds->RecNo());
            for (size_t c = 0; c < colunas.size(); ++c) {
                TField *f = colunas[c].campo;
                if (!f) continue;
                const lxw_col_t col = lxw_col_t(c);
                const TFieldType t = f->DataType();
                const QVariant v = f->Value();
                int &largura = colunas[c].largura;
                if (TipoDataHora(t)) {
                    // A date shows as "dd/mm/yyyy", which reads back as the same date; a
                    // date-time with its time shows the time too and is no short date.
                    QDate data;
                    bool lida = true;
                    if (v.typeId() == QMetaType::QDate)
                        data = v.toDate();
                    else if (v.typeId() == QMetaType::QDateTime && v.toDateTime().time() == QTime(0, 0))
                        data = v.toDateTime().date();
                    else
                        lida = false;
                    if (!lida) {
                        const QString s = TextoExibicao(f);
                        if (!s.trimmed().isEmpty()) data = KVTextoParaData(s);
                    }
                    if (data.isValid() && data > QDate(1899, 12, 30)) {
                        largura = std::max(largura, 10);
                        lxw_datetime dt{data.year(), data.month(), data.day(), 0, 0, 0};
                        VerificaXlsx(worksheet_write_datetime(ws, linha, col, &dt, fmtData));
                        continue;
                    }
                } else if (TipoTexto(t)) {
                    const QString s = v.typeId() == QMetaType::QString ? v.toString() : TextoExibicao(f);
                    largura = std::max(largura, int(s.size()));
                    utf8 = s.toUtf8();
                    if (s.isEmpty())
                        VerificaXlsx(worksheet_write_blank(ws, linha, col, fmtTexto));
                    else
                        EscreveTextoXlsx(ws, linha, col, s, utf8, fmtTexto, colunas[c].titulo);
                    continue;
                } else if (const auto n = NumeroExibido(v, largura)) {
                    VerificaXlsx(worksheet_write_number(ws, linha, col, *n, nullptr));
                    continue;
                } else {
                    const QString s = TextoExibicao(f);
                    bool numero = false;
                    const double x = kvtexto::StrToFloat(s, &numero);
                    if (numero && !s.trimmed().isEmpty()) {
                        largura = std::max(largura, int(s.size()));
                        VerificaXlsx(worksheet_write_number(ws, linha, col, Arredonda5(x), nullptr));
                        continue;
                    }
                }
                const QString s = TextoExibicao(f);
                largura = std::max(largura, int(s.size()));
                if (s.isEmpty()) continue;
                utf8 = s.toUtf8();
                EscreveTextoXlsx(ws, linha, col, s, utf8, nullptr, colunas[c].titulo);
            }
        });
        // Columns fitted to their longest text.
        for (size_t c = 0; c < colunas.size(); ++c)
            VerificaXlsx(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                              std::min(255.0, colunas[c].largura * 1.1 + 2), nullptr));
        pasta.Fecha();
        arquivo.Confirma();
        moldura.Conclui();
        ok = true;
    } catch (const EExportacaoCancelada &) {
    } catch (const std::exception &e) {
        TKVMensagem::Erro(this, MsgFalha + QString::fromUtf8(e.what()));
    }
    if (ok) TKVMensagem::Informa(this, MsgConcluida);
}

namespace
{

// Text of a Word table cell: XML-escaped, line breaks as <w:br/>, tabs as <w:tab/>, and only what XML can
// hold (the rule of the XML export).
void AnexaTextoWord(QByteArray &saida, const QString &valor)
{
    const QString texto = TextoXml(valor);
    saida += "<w:tc><w:p><w:r><w:t xml:space=\"preserve\">";
    qsizetype trecho = 0;
    const auto fechaTrecho = [&](qsizetype ate) {
        if (ate > trecho) saida += QStringView(texto).mid(trecho, ate - trecho).toUtf8();
    };
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t u = texto.at(i).unicode();
        if (u != '&' && u != '<' && u != '>' && u != '\r' && u != '\n' && u != '\t') continue;
        fechaTrecho(i);
        switch (u) {
        case '&':
            saida += "&amp;";
            break;
        case '<':
            saida += "&lt;";
            break;
        case '>':
            saida += "&gt;";
            break;
        case '\t':
            // A tab inside w:t is read as a blank; the document's tab is an element of its own.
            saida += "</w:t><w:tab/><w:t xml:space=\"preserve\">";
            break;
        default:
            if (u == '\r' && i + 1 < texto.size() && texto.at(i + 1) == QLatin1Char('\n')) ++i;
            saida += "</w:t><w:br/><w:t xml:space=\"preserve\">";
        }
        trecho = i + 1;
    }
    fechaTrecho(texto.size());
    saida += "</w:t></w:r></w:p></w:tc>";
}

const char *const ConteudoTipos =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
const char *const Relacoes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

struct TZip {
    zip_t *z = nullptr;
    ~TZip()
    {
        if (z) zip_discard(z);
    }
    void Adiciona(const char *nome, zip_source_t *fonte)
    {
        if (!fonte) throw Exception(QString::fromUtf8(zip_strerror(z)));
        const zip_int64_t i = zip_file_add(z, nome, fonte, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (i < 0) {
            zip_source_free(fonte);
            throw Exception(QString::fromUtf8(zip_strerror(z)));
        }
        // The fastest deflate level: the table's markup repeats itself and shrinks well anyway.
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    }
    void Fecha()
    {
        if (zip_close(z) < 0) throw Exception(QString::fromUtf8(zip_strerror(z)));
        z = nullptr;
    }
};

} // namespace

void TKVDBGrid::ExpDOC(QObject *sender)
{
    (void)sender;
    TDataSet *ds = DataSetComDados(this);
    if (!ds) return;
    const int n = ds->FieldCount();
    if (n >= 64) {
        TKVMensagem::Informa(
            this, QStringLiteral("A grade possui ") + QString::number(n) +
                      QStringLiteral(" colunas.\nÉ possível exportar no máximo 63 colunas para o Word."));
        return;
    }
    QString nome = PedeArquivo(this);
    if (nome.isEmpty()) return;
    nome = ComExtensao(this, nome, QStringLiteral(".doc"));
    bool ok = false;
    try {
        TMoldura moldura(ds);
        TKVProgresso progresso(this, ds->RecordCount());
        TArquivoTemporario arquivo(nome);
        // The document body goes to a temporary file as it is made, so large grids do not
        // hold it in memory; libzip compresses it from there.
        QTemporaryFile corpo;
        if (!corpo.open()) throw Exception(corpo.errorString());
        QByteArray b;
        b.reserve(1 << 20);
        const auto descarrega = [&](bool sempre) {
            if (!sempre && b.size() < (1 << 20)) return;
            if (corpo.write(b) != b.size()) throw Exception(corpo.errorString());
            b.clear();
        };
        b += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
             "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        for (const char *lado : {"top", "left", "bottom", "right", "insideH", "insideV"})
            b += QByteArray("<w:") + lado + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
        b += "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (int i = 0; i < n; ++i)
            b += "<w:gridCol/>";
        b += "</w:tblGrid><w:tr>";
        const std::vector<TField *> campos = CamposDe(ds);
        for (TField *f : campos)
            AnexaTextoWord(b, f->FieldName());
        b += "</w:tr>";
        Percorre(ds, progresso, [&] {
            b += "<w:tr>";
            for (TField *f : campos)
                AnexaTextoWord(b, TextoExibicao(f));
            b += "</w:tr>";
            descarrega(false);
        });
        b += "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
             "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"709\" "
             "w:footer=\"709\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
        descarrega(true);
        if (!corpo.flush()) throw Exception(corpo.errorString());

        int erro = 0;
        TZip zip;
        zip.z = zip_open(QFile::encodeName(arquivo.Caminho()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
        if (!zip.z) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, erro);
            const QString motivo = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome +
                            QStringLiteral(": ") + motivo);
        }
        zip.Adiciona("[Content_Types].xml",
                     zip_source_buffer(zip.z, ConteudoTipos, strlen(ConteudoTipos), 0));
        zip.Adiciona("_rels/.rels", zip_source_buffer(zip.z, Relacoes, strlen(Relacoes), 0));
        zip.Adiciona("word/document.xml",
                     zip_source_file(zip.z, QFile::encodeName(corpo.fileName()).constData(), 0, -1));
        zip.Fecha();
        arquivo.Confirma();
        moldura.Conclui();
        ok = true;
    } catch (const EExportacaoCancelada &) {
    } catch (const std::exception &e) {
        TKVMensagem::Erro(this, MsgFalha + QString::fromUtf8(e.what()));
    }
    if (ok) TKVMensagem::Informa(this, MsgConcluida);
}
