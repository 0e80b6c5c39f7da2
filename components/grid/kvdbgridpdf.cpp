// The grid printed as a report: A4 pages, portrait or landscape, with the company's logo and
// name, the window title, the column titles, the date and the page number above the rows and a
// footer line below; written as a PDF (text drawn as text) and handed to the print command.

#include "kvdbgrid.h"

#include "kvdialogos.h"
#include "kverros.h"
#include "kvexporta_p.h"
#include "kvtable.h"
#include "kvtexto.h"

#include <QApplication>
#include <QDate>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

using namespace kvexporta;

namespace
{

// The maker's line at the foot of every page.
const QString RodapeOrvan = QStringLiteral("Orvan Sistemas - (00) 0000-0000");

// Widths of texts in a font, one character at a time from a table filled as characters appear:
// measuring whole strings shapes them, which on a large print costs more than the drawing.
class TLarguras
{
public:
    explicit TLarguras(const QFont &f) : FFm(f), FTabela(0x10000, -1) {}
    int Largura(QChar c)
    {
        int &w = FTabela[c.unicode()];
        if (w < 0) w = FFm.horizontalAdvance(c);
        return w;
    }
    int Largura(QStringView t)
    {
        int w = 0;
        for (QChar c : t)
            w += Largura(c);
        return w;
    }

private:
    QFontMetrics FFm;
    std::vector<int> FTabela;
};

// Text cut to a column: first to (width / width of its first character) + 5 characters, then one
// character at a time while it is wider than the column or runs past the right margin.
QString Ajusta(TLarguras &fm, QString texto, int largura, int x, int limite)
{
    if (texto.isEmpty()) return texto;
    int w = fm.Largura(texto);
    if (w <= largura && x + w <= limite) return texto;
    if (w > largura) {
        const int primeiro = fm.Largura(texto.at(0));
        const int q = primeiro > 0 ? largura / primeiro : 0;
        if (q > 0) texto.truncate(q + 5);
    }
    while (!texto.isEmpty()) {
        w = fm.Largura(texto);
        if (w <= largura && x + w <= limite) break;
        texto.chop(1);
    }
    return texto;
}

// Row texts drawn as glyph runs of the row font: glyphs looked up in the font's character map
// and placed by their advances, without the text shaping of drawText (the rows are plain
// left-to-right texts). The PDF keeps them as text.
class TEscritaLinhas
{
public:
    void DefineFonte(const QFont &f)
    {
        FRaw = QRawFont::fromFont(f);
        FAscent = FRaw.ascent();
    }
    void Escreve(QPainter *p, int x, int y, const QString &t)
    {
        const int n = int(t.size());
        FGlifos.resize(size_t(n));
        FAvancos.resize(size_t(n));
        FPosicoes.resize(size_t(n));
        int m = n;
        if (!FRaw.glyphIndexesForChars(t.constData(), n, FGlifos.data(), &m)) {
            p->drawText(x, y + p->fontMetrics().ascent(), t);
            return;
        }
        FGlifos.resize(size_t(m));
        FAvancos.resize(size_t(m));
        FPosicoes.resize(size_t(m));
        FRaw.advancesForGlyphIndexes(FGlifos.data(), FAvancos.data(), m);
        qreal pos = 0;
        for (int i = 0; i < m; ++i) {
            FPosicoes[size_t(i)] = QPointF(pos, 0);
            pos += FAvancos[size_t(i)].x();
        }
        QGlyphRun run;
        run.setRawFont(FRaw);
        run.setRawData(FGlifos.data(), FPosicoes.data(), m);
        p->drawGlyphRun(QPointF(x, y + FAscent), run);
    }

private:
    QRawFont FRaw;
    qreal FAscent = 0;
    std::vector<quint32> FGlifos;
    std::vector<QPointF> FAvancos;
    std::vector<QPointF> FPosicoes;
};

// The cell text of the print: currency values with two places, others as the field shows them,
// without surrounding blanks.
QString TextoDaCelula(const TField *f)
{
    if (!f) return {};
    const QString s = f->AsString();
    if (f->DataType() == TFieldType::ftCurrency) {
        bool ok = false;
        const double v = kvtexto::StrToFloat(s, &ok);
        if (ok && !s.trimmed().isEmpty())
            return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    // A memo's line breaks and tabs print as blanks: the row is one line of text.
    QString t = s.trimmed();
    for (QChar &c : t)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    return t;
}

struct TRelatorio {
    TKVDBGrid *grid = nullptr;
    QPdfWriter *pdf = nullptr;
    QPainter *p = nullptr;
    bool paisagem = false;
    int W = 0, H = 0, F = 0;
    int pagina = 0;
    QFont fonteGrade;
    TLarguras *larguras = nullptr;
    TEscritaLinhas linhas;

    // Draws text with its top-left corner at (x, y), as the canvas's TextOut does.
    void Escreve(int x, int y, const QString &t) { p->drawText(x, y + p->fontMetrics().ascent(), t); }

    void NovaPagina()
    {
        ++pagina;
        if (pagina > 1) pdf->newPage();
        p->setBrush(Qt::NoBrush);
        const QFontMetrics fmGrade(fonteGrade);
        TLarguras &larg = *larguras;
        const int centro = (W - 50) / 2;

        TKVTable *empresa = grid->Empresa();
        if (empresa && empresa->Active()) {
            const TField *logo = empresa->FindField(QStringLiteral("EMP_LOGO"));
            const QVariant bytes = logo ? logo->Value() : QVariant();
            const QByteArray dados =
                bytes.typeId() == QMetaType::QByteArray ? bytes.toByteArray() : bytes.toString().toLatin1();
            if (!dados.isEmpty()) {
                QImage imagem;
                if (!imagem.loadFromData(dados) && !imagem.loadFromData(dados, "BMP"))
                    throw Exception(QStringLiteral("Bitmap image is not valid"));
                p->drawImage(QRect(QPoint(25, 25), QPoint(115, 75)), imagem);
            }
            QFont f = fonteGrade;
            f.setPointSize(F + 4);
            f.setBold(true);
            p->setFont(f);
            p->setPen(grid->palette().color(QPalette::Text));
            const TField *nome = empresa->FindField(QStringLiteral("EMP_NOME"));
            const QString texto = nome ? nome->AsString() : QString();
            Escreve(centro - fmGrade.horizontalAdvance(texto) / 2, 25, texto);
        }
        const QString titulo = grid->window()->windowTitle();
        Escreve(centro - fmGrade.horizontalAdvance(titulo) / 2, p->font().pointSize() + 35, titulo);

        QFont f = fonteGrade;
        f.setBold(true);
        f.setPointSize(std::max(1, F - 1));
        p->setFont(f);
        int x = 25;
        for (TKVColumn *c : grid->Columns()) {
            Escreve(x, 75, Ajusta(larg, c->TitleCaption().trimmed(), c->Width(), x, W - 25));
            x += c->Width() + 2;
        }

        p->setPen(QPen(Qt::black, 1, Qt::SolidLine));
        p->drawLine(25, H - F - 26, W - 25, H - F - 26);
        f.setBold(false);
        f.setItalic(true);
        p->setFont(f);
        const QFontMetrics fmPagina = p->fontMetrics();
        Escreve(W - fmPagina.horizontalAdvance(RodapeOrvan) - 25, H - F - 25, RodapeOrvan);
        const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        Escreve(W - fmPagina.horizontalAdvance(hoje) - 25, 25, hoje);
        const QString pag = QStringLiteral("Pág.: ") + QString::number(pagina);
        Escreve(W - fmPagina.horizontalAdvance(pag) - 25, F + 30, pag);

        f.setItalic(fonteGrade.italic());
        f.setBold(fonteGrade.bold());
        f.setUnderline(fonteGrade.underline());
        p->setFont(f);
        if (pagina == 1) linhas.DefineFonte(f);
    }
};

// Hands the file to the print command; the reason when it could not.
QString Imprime(const QString &arquivo)
{
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        return QStringLiteral("nenhuma impressora disponível (o comando lp não está instalado)");
    QProcess processo;
    processo.start(lp, {QStringLiteral("--"), arquivo});
    if (!processo.waitForFinished(30000)) {
        processo.kill();
        return QStringLiteral("o comando lp não respondeu");
    }
    if (processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0) {
        const QString erro = QString::fromLocal8Bit(processo.readAllStandardError()).trimmed();
        return erro.isEmpty() ? QStringLiteral("o comando lp falhou") : erro;
    }
    return {};
}

} // namespace

void TKVDBGrid::ExpPDF(bool paisagem)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active()) return;
    TKVDialogoArquivo *dlg = sdExp();
    dlg->DefaultExt = QStringLiteral("pdf");
    if (!dlg->Execute(this)) return;
    const QString nome = dlg->FileName;
    QString semImpressao;
    bool gravado = false;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ds->DisableControls();
        struct Restaura {
            TDataSet *ds;
            ~Restaura()
            {
                ds->EnableControls();
                QApplication::restoreOverrideCursor();
            }
        } restaura{ds};

        // Page surface in screen pixels: A4 (595 x 842 points) at the screen's pixels per inch.
        const QScreen *tela = screen() ? screen() : QGuiApplication::primaryScreen();
        const int ppp = tela ? qRound(tela->logicalDotsPerInchX()) : 96;
        const int cx = qRound(595.0 * ppp / 72), cy = qRound(842.0 * ppp / 72);

        QSaveFile arquivo(nome);
        if (!arquivo.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome +
                            QStringLiteral(": ") + arquivo.errorString());
        QPdfWriter pdf(&arquivo);
        pdf.setCreator(QStringLiteral("Orvan ERP"));
        pdf.setTitle(window()->windowTitle());
        pdf.setResolution(ppp);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(paisagem ? QPageLayout::Landscape : QPageLayout::Portrait);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);

        TRelatorio r;
        r.grid = this;
        r.pdf = &pdf;
        r.p = &painter;
        r.paisagem = paisagem;
        r.W = paisagem ? cy : cx;
        r.H = paisagem ? cx : cy;
        r.fonteGrade = font();
        r.F = font().pointSize() > 0 ? font().pointSize() : qRound(font().pixelSize() * 72.0 / ppp);
        TLarguras larguras(r.fonteGrade);
        r.larguras = &larguras;

        TKVProgresso progresso(this, ds->RecordCount());
        ds->Last();
        ds->First();
        r.NovaPagina();
        int y = r.F + 78;
        const QList<TKVColumn *> colunas = Columns();
        std::vector<TField *> campos;
        for (TKVColumn *c : colunas)
            campos.push_back(c->Field());
        int feitos = 0;
        // The progress window lets events run; rows changed under the print stop it.
        TVigiaDados vigia(ds);
        while (!ds->Eof()) {
            int x = 25;
            for (qsizetype i = 0; i < colunas.size(); ++i) {
                const int largura = colunas.at(i)->Width();
                const QString t = Ajusta(larguras, TextoDaCelula(campos[size_t(i)]), largura, x, r.W - 25);
                if (!t.isEmpty()) r.linhas.Escreve(&painter, x, y, t);
                x += largura + 2;
            }
            y += r.F + 3;
            ds->Next();
            vigia.Guarda();
            const bool cancelado = progresso.Avanca(++feitos);
            vigia.Verifica();
            if (cancelado) throw EExportacaoCancelada{};
            if (y >= r.H - 2 * r.F - 32 && !ds->Eof()) {
                r.NovaPagina();
                y = r.F + 78;
            }
        }
        if (!painter.end()) throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome);
        if (!arquivo.commit())
            throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome +
                            QStringLiteral(": ") + arquivo.errorString());
        gravado = true;
        semImpressao = Imprime(nome);
    } catch (const EExportacaoCancelada &) {
        return;
    } catch (const std::exception &e) {
        MostraErroGeral(this, QString::fromUtf8(e.what()));
        return;
    }
    if (gravado && !semImpressao.isEmpty()) {
        // The file is there; only the printing failed, and the user is told why.
        MostraErroGeral(this, QStringLiteral("O PDF foi gravado em ") + nome +
                                  QStringLiteral(", mas não foi enviado à impressora: ") + semImpressao +
                                  QLatin1Char('.'));
        return;
    }
    TKVMensagem::Informa(this, QStringLiteral("PDF gerado com sucesso."));
}
