// The grid's exports and import, with the files opened again by real readers: text and HTML
// compared byte for byte, the XML checked by xmllint and read back, the import reading the text
// export again. The dialogs and boxes are answered by the test (kvroteiro.h).

#include "kvdbgrid.h"
#include "kvdialogos.h"
#include "kvmemdataset.h"
#include "kvroteiro.h"
#include "kvtable.h"
#include "kvtestdb.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <sys/stat.h>

using kvtest::Roteiro;

namespace
{

// The memo holds a CR LF pair. Traced through the exports it becomes "linha 1*13*linha 2" in the
// text file and stays raw in the HTML. The XML and the spreadsheet read it back unchanged, and the
// document shows it as "linha 1/linha 2" once the line break is read as "/".
const QString Memo = QStringLiteral("linha 1\r\nlinha 2");

// Texts with accents and markup, numbers, dates, nulls and a memo with a line break.
std::unique_ptr<TKVClientDataSet> NovoDataSet()
{
    // Returns three posted records with the cursor on the first. Record 2 has only a name, so
    // every export must write its other four cells empty.
    auto ds = std::make_unique<TKVClientDataSet>();
    ds->FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 40);
    ds->FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds->FieldDefs.Add(QStringLiteral("QTDE"), TFieldType::ftInteger);
    ds->FieldDefs.Add(QStringLiteral("EMISSAO"), TFieldType::ftDate);
    ds->FieldDefs.Add(QStringLiteral("OBS"), TFieldType::ftMemo);
    ds->CreateDataSet();
    // The label differs from the field name only in case. That lets the tests tell which exports
    // take titles from labels ("Qtde" in text, HTML and XML) and which take field names ("QTDE" in
    // the document).
    ds->FieldByName(QStringLiteral("QTDE"))->SetDisplayLabel(QStringLiteral("Qtde"));
    // Each call appends and posts one record. A default QVariant() stores a null, which the
    // exports are expected to write as an empty cell.
    const auto linha = [&](const QString &nome, QVariant valor, QVariant qtde, QVariant data, QVariant obs) {
        ds->Append();
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(nome);
        ds->FieldByName(QStringLiteral("VALOR"))->SetValue(valor);
        ds->FieldByName(QStringLiteral("QTDE"))->SetValue(qtde);
        ds->FieldByName(QStringLiteral("EMISSAO"))->SetValue(data);
        ds->FieldByName(QStringLiteral("OBS"))->SetValue(obs);
        ds->Post();
    };
    // The ampersand and angle brackets make the HTML and XML exports escape. The six-decimal value
    // shows whether the spreadsheet rounds, from 1.123456 to 1.12346.
    linha(QStringLiteral("Conceição & <Cia>"), 1.123456, 3, QDate(2024, 3, 5), Memo);
    linha(QStringLiteral("Ana"), QVariant(), QVariant(), QVariant(), QVariant());
    // The negative quantity and 1500.5 check the sign and the decimal comma ("1500,5") in the text
    // outputs.
    linha(QStringLiteral("José"), 1500.5, -2, QDate(2023, 12, 31), QStringLiteral("obs"));
    // The cursor is left on record 1. Tests that move it first (txtByteAByte,
    // planilhaLidaPeloLibreOffice) set their own position.
    ds->First();
    return ds;
}

// Returns an empty array when the file cannot be opened. A missing export therefore fails a byte
// comparison instead of aborting, and Impresso() reads as empty when lp never ran.
QByteArray Le(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// WriteOnly truncates, so an existing file is replaced by exactly these bytes.
void Grava(const QString &caminho, const QByteArray &b)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Builds one string per record from the display text by record position and column index, fields
// joined by "|". For example, a NOTA "1030" and HORA 10:30:15 give "1030|10:30:15".
QStringList Linhas(TDataSet *ds)
{
    QStringList r;
    for (int p = 0; p < ds->RecordCount(); ++p) {
        QStringList l;
        for (int c = 0; c < ds->FieldCount(); ++c)
            l << ds->TextoRegistro(p, c);
        r << l.join(QLatin1Char('|'));
    }
    return r;
}

// LibreOffice headless converts a file; the converted file's path (empty when it failed).
QString Converte(const QString &arquivo, const QString &filtro, const QString &extensao, const QString &saida)
{
    // No soffice on PATH gives an empty result, which the callers turn into a QFAIL with a hint.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) return {};
    QProcess p;
    // Points LibreOffice at a user profile inside the output directory. Each conversion then
    // starts from a fresh profile that is removed with the temporary directory.
    p.start(soffice, {QStringLiteral("--headless"),
                      QStringLiteral("-env:UserInstallation=file://") + saida + QStringLiteral("/perfil"),
                      QStringLiteral("--convert-to"), filtro, QStringLiteral("--outdir"), saida, arquivo});
    // Waits two minutes at most. A hung or slow conversion counts as a failure and returns an
    // empty string.
    if (!p.waitForFinished(120000)) return {};
    // The converter writes the input's base name with the new extension into the output directory.
    // For example, "copia.xlsx" becomes saida + "/copia.fods"; completeBaseName keeps all but the
    // last suffix.
    const QString r =
        saida + QLatin1Char('/') + QFileInfo(arquivo).completeBaseName() + QLatin1Char('.') + extensao;
    // Even when the process ends, the result counts only if that file really appeared.
    return QFile::exists(r) ? r : QString();
}

// Cells of the first sheet of a flat ODF spreadsheet as LibreOffice typed them: "type:text"
// per cell, rows joined by "|" and cells by ";" (empty cells as ":"); the sheet's name apart.
QStringList CelulasFods(const QString &arquivo, QString *planilha)
{
    // An unreadable file gives an empty list and leaves *planilha unchanged.
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader x(&f);
    QStringList linhas, celulas;
    // Only the first table element is read. naTabela marks that it has started, so cells outside
    // any table are ignored.
    bool naTabela = false;
    while (!x.atEnd()) {
        x.readNext();
        // The attribute is looked up by its qualified name, prefix included, because the reader is
        // not namespace-aware for this lookup.
        if (x.isStartElement() && x.name() == QLatin1String("table") && !naTabela) {
            naTabela = true;
            *planilha = x.attributes().value(QStringLiteral("table:name")).toString();
        } else if (x.isEndElement() && x.name() == QLatin1String("table")) {
            // The end of the first table ends the scan, so further sheets in the file are never
            // read.
            break;
        } else if (naTabela && x.isStartElement() && x.name() == QLatin1String("table-row")) {
            celulas.clear();
        } else if (naTabela && x.isEndElement() && x.name() == QLatin1String("table-row")) {
            // Trailing untyped empty cells (":") are dropped so the padding of empty columns to
            // the row's end does not show. A leading empty cell stays, as in the row
            // ":;string:000201".
            while (!celulas.isEmpty() && celulas.constLast() == QLatin1String(":"))
                celulas.removeLast();
            linhas << celulas.join(QLatin1Char(';'));
        } else if (naTabela && x.isStartElement() && x.name() == QLatin1String("table-cell")) {
            // Empty cells have no value type, so they become ":" with an empty text.
            const QString tipo = x.attributes().value(QStringLiteral("office:value-type")).toString();
            // A missing repeat attribute reads as 0, and qMax turns it into one cell.
            const int repete =
                qMax(1, x.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt());
            QString valor;
            // Dates and floats take the stored attribute rather than the shown text. For example,
            // a float shown with a comma still yields "1.12346".
            if (tipo == QLatin1String("date"))
                valor = x.attributes().value(QStringLiteral("office:date-value")).toString();
            else if (tipo == QLatin1String("float"))
                valor = x.attributes().value(QStringLiteral("office:value")).toString();
            QString texto;
            int paragrafos = 0;
            // Reads the cell's children up to its end tag. Each paragraph after the first is
            // preceded by "/" (the post-increment makes the first test 0 > 0), so two paragraphs
            // give "linha 1/linha 2".
            while (!(x.isEndElement() && x.name() == QLatin1String("table-cell")) && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("p") && paragrafos++ > 0)
                    texto += QLatin1Char('/');
                if (x.isStartElement() && x.name() == QLatin1String("p"))
                    texto += x.readElementText(QXmlStreamReader::IncludeChildElements);
            }
            // A date shows its value and the text its number format gives.
            if (tipo == QLatin1String("date")) valor += QLatin1Char('=') + texto;
            // At most 50 copies of a repeated cell are added. A large repeat count of empty cells
            // at a row's end is then stripped as trailing ":" entries anyway.
            for (int i = 0; i < std::min(repete, 50); ++i)
                celulas << tipo + QLatin1Char(':') + (valor.isEmpty() ? texto : valor);
        }
    }
    // Empty rows after the data are dropped so the list ends at the last filled row.
    while (!linhas.isEmpty() && linhas.constLast().isEmpty())
        linhas.removeLast();
    return linhas;
}

// Only standard output is returned. After a 60-second timeout the marker text comes back instead,
// and it contains none of the strings the callers look for.
QString Executa(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000)) return QStringLiteral("(sem resposta)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A stand-in for the print command. Instalada: first on PATH, it writes its arguments down.
// Recusa: first on PATH, it fails as lp does on a machine with no printer set. Ausente: PATH
// holds only links to the PDF readers, so no lp is found whether or not the machine has a print
// system, and the readers still are.
struct ImpressoraFalsa {
    // The mode is passed through the data tables as an int and cast back with Modo(lp).
    enum Modo { Instalada, Recusa, Ausente };
    // Holds the lp script and the "impresso" file it writes. Both are removed when the object goes
    // out of scope.
    QTemporaryDir dir;
    // Initialised before the constructor body changes PATH, so the destructor can restore the
    // exact earlier value.
    QByteArray pathAntigo = qgetenv("PATH");
    explicit ImpressoraFalsa(Modo modo)
    {
        if (modo == Ausente) {
            // Links the three PDF readers into the directory when they exist, because later steps
            // of the test start them by name through PATH.
            for (const char *leitor : {"pdfinfo", "pdftotext", "pdftoppm"}) {
                const QString real = QStandardPaths::findExecutable(QString::fromLatin1(leitor));
                if (!real.isEmpty()) QFile::link(real, dir.filePath(QString::fromLatin1(leitor)));
            }
            // PATH is replaced, not prefixed, so no lp anywhere on the machine can be found.
            qputenv("PATH", QFile::encodeName(dir.path()));
            return;
        }
        // The script is named lp so it is found by the same name the grid runs.
        QFile f(dir.filePath(QStringLiteral("lp")));
        f.open(QIODevice::WriteOnly);
        // Instalada records its arguments beside itself. Recusa prints an lp-style error to stderr
        // and exits with 1; the pdf test expects that exact line in the grid's error message.
        f.write(modo == Instalada ? "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/impresso\"\n"
                                  : "#!/bin/sh\necho 'lp: Error - No default destination.' >&2\nexit 1\n");
        f.close();
        // Without the owner's execute bit the shell script would not be runnable from PATH.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prefixing keeps every other program reachable while this lp is found first.
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + pathAntigo);
    }
    // Runs even when a QVERIFY returns early, so PATH never stays changed for the next test.
    ~ImpressoraFalsa() { qputenv("PATH", pathAntigo); }
    // Returns the trimmed arguments lp received, for example "-- /tmp/x/relatorio.pdf". It is
    // empty when lp was never run.
    QString Impresso() const
    {
        return QString::fromUtf8(Le(dir.filePath(QStringLiteral("impresso")))).trimmed();
    }
};

// Runs one export of the grid by the name of its format.
void Exporta(TKVDBGrid &grid, const QString &formato)
{
    // Separate ifs: an unknown format runs no export, and "pdf" always means the portrait print.
    if (formato == QLatin1String("txt")) grid.ExpTXT();
    if (formato == QLatin1String("xml")) grid.ExpXML();
    if (formato == QLatin1String("htm")) grid.ExpHTML();
    if (formato == QLatin1String("xlsx")) grid.ExpXLS();
    if (formato == QLatin1String("doc")) grid.ExpDOC();
    if (formato == QLatin1String("pdf")) grid.ExpPDFRetrato();
}

// A dataset of n records: N 0..n-1 and a text made from it.
void Preenche(TKVClientDataSet &ds, int n, const QString &prefixo)
{
    // Field definitions are added only on the first call, so the same active dataset can be
    // refilled from inside a timer.
    if (!ds.Active()) {
        ds.FieldDefs.Add(QStringLiteral("N"), TFieldType::ftInteger);
        ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 20);
        ds.CreateDataSet();
    }
    // Emptied before filling, so n = 3 with "primeira " yields exactly N 0, 1, 2 and NOME
    // "primeira 0" to "primeira 2".
    ds.EmptyDataSet();
    for (int i = 0; i < n; ++i) {
        ds.Append();
        ds.Fields()[0]->SetAsInteger(i);
        ds.Fields()[1]->SetAsString(prefixo + QString::number(i));
        ds.Post();
    }
    ds.First();
}

} // namespace

// Every slot builds its own Roteiro, which answers the grid's dialogs and records its message
// boxes. Each slot also builds its own temporary directory, so files from one test never reach
// another.
class tst_KVDBGridExporta : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, saving the message function in effect at start so
    // botoesEmPortugues can put it back while a Roteiro is alive.
    void initTestCase() { FMensagemReal = TKVMensagem::Mostra; }
    // Runs before every test and data row, resetting the limit that canceladoPeloProgresso and
    // dadosAlteradosDuranteAExportacao set to 0.
    void init() { TKVProgresso::LimiteMs = 500; }

    // Qt's own texts in Portuguese: the import's question, a real message box, shows "Sim" and
    // "Não" (No preselected) and answers the button clicked; a standard Cancel reads "Cancelar".
    void botoesEmPortugues_data()
    {
        QTest::addColumn<QString>("botao");
        QTest::addColumn<int>("registros");
        // "Sim" empties the three records and imports one, leaving 1. "Não" keeps them and
        // appends, leaving 3 + 1 = 4.
        QTest::newRow("Sim") << QStringLiteral("Sim") << 1;
        QTest::newRow("Não") << QStringLiteral("Não") << 4;
    }
    void botoesEmPortugues()
    {
        QFETCH(QString, botao);
        QFETCH(int, registros);
        // A null translator means Qt's Portuguese catalogue was not found. The scope guard
        // uninstalls and deletes it on every exit, failed checks included.
        QTranslator *traducao = KVInstalaTraducaoQt();
        QVERIFY2(traducao, "qtbase_pt_BR.qm missing (qt6-translations-l10n, tools/bootstrap.sh)");
        const auto remove = qScopeGuard([traducao] {
            QCoreApplication::removeTranslator(traducao);
            delete traducao;
        });
        // A plain button box confirms the translation is active before the import's box is
        // checked.
        QDialogButtonBox caixa(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(caixa.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));

        Roteiro r;
        // Set after the Roteiro is built, so the function saved at start is the one in effect
        // during the import and a real QMessageBox appears.
        TKVMensagem::Mostra = FMensagemReal;
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("imp.txt"));
        // A one-column file whose header matches NOME, so the import finds one record to add.
        Grava(arquivo, "NOME;\r\nZ\xE9lia;\r\n");
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // Queues the file name the import's open dialog answers with.
        r.arquivos.push_back(arquivo);
        QStringList textos;
        QString padrao;
        // The zero-delay timer fires inside the message box's own event loop. QTRY_VERIFY polls
        // until the box is the active modal widget.
        QTimer::singleShot(0, [&] {
            QMessageBox *box = nullptr;
            QTRY_VERIFY((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
            for (QAbstractButton *b : box->buttons())
                textos << b->text().remove(QLatin1Char('&'));
            // The default button is read before any click, while the box is still intact.
            padrao = box->defaultButton() ? box->defaultButton()->text().remove(QLatin1Char('&')) : QString();
            for (QAbstractButton *b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == botao) QTest::mouseClick(b, Qt::LeftButton);
            // Rejects the box when no button matched, so a wrong translation fails the comparisons
            // instead of hanging the test.
            if (box->isVisible()) box->reject();
        });
        // Blocks in the modal box until the timer above has clicked.
        grid.ImportarTXT();
        // Sorting makes the check independent of the button order the style chooses.
        textos.sort();
        QCOMPARE(textos, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
        QCOMPARE(padrao, QStringLiteral("Não"));
        QCOMPARE(ds->RecordCount(), registros);
    }

    void txtByteAByte()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // Moves the cursor away from the first record so the check after the export shows that the
        // position is restored.
        ds->SetRecNo(2);
        // The queued name has no extension, to test that ".txt" is appended.
        r.arquivos.push_back(dir.filePath(QStringLiteral("lista")));
        grid.ExpTXT();
        // The name without ".txt" gets it, and the dialog holds the extended name.
        QCOMPARE(grid.sdExp()->FileName, dir.filePath(QStringLiteral("lista.txt")));
        // One dialog ran, and the recorded extension is empty for the text export. The PDF print
        // records "pdf".
        QCOMPARE(r.extensoes, QStringList{QString()});
        // Header from display labels, every value followed by ";" and every line ended by CR LF.
        // Numbers use a decimal comma, dates are dd/MM/yyyy, the memo's line break becomes *13*,
        // and the accented letters are single bytes, not UTF-8.
        const QByteArray esperado = "NOME;VALOR;Qtde;EMISSAO;OBS;\r\n"
                                    "Concei\xE7\xE3o & <Cia>;1,123456;3;05/03/2024;linha 1*13*linha 2;\r\n"
                                    "Ana;;;;;\r\n"
                                    "Jos\xE9;1500,5;-2;31/12/2023;obs;\r\n";
        QCOMPARE(Le(dir.filePath(QStringLiteral("lista.txt"))), esperado);
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("Exportação concluída com sucesso.")});
        QCOMPARE(r.caixas.at(0).titulo, QStringLiteral("Orvan ERP"));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Informacao);
        QCOMPARE(ds->RecNo(), 2); // back on its record
        // The export must re-enable the dataset's controls on the way out.
        QVERIFY(!ds->ControlsDisabled());
        // No temporary or partial files are left next to the result.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("lista.txt")});
    }

    void htmlByteAByte()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        r.arquivos.push_back(dir.filePath(QStringLiteral("lista.html")));
        grid.ExpHTML();
        // Cell text is HTML-escaped (& to &amp;, < and > to &lt; and &gt;). The memo's CR LF is
        // written raw inside its cell, and a null gives an empty TD.
        const QByteArray esperado =
            "<Table Width=\"100%\" Border=1>\r\n"
            "<TR><TH>NOME</TH><TH>VALOR</TH><TH>Qtde</TH><TH>EMISSAO</TH><TH>OBS</TH></TR>\r\n"
            "<TR><TD>Concei\xE7\xE3o &amp; &lt;Cia&gt;</TD><TD>1,123456</TD><TD>3</TD><TD>05/03/2024</TD>"
            "<TD>linha 1\r\nlinha 2</TD></TR>\r\n"
            "<TR><TD>Ana</TD><TD></TD><TD></TD><TD></TD><TD></TD></TR>\r\n"
            "<TR><TD>Jos\xE9</TD><TD>1500,5</TD><TD>-2</TD><TD>31/12/2023</TD><TD>obs</TD></TR>\r\n"
            "</Table>\r\n";
        // ".htm" is inside ".html": nothing is appended.
        QCOMPARE(Le(dir.filePath(QStringLiteral("lista.html"))), esperado);
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("Exportação concluída com sucesso.")});
    }

    void xmlLidoDeVolta()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // No extension queued, so the file must appear as dados.xml.
        r.arquivos.push_back(dir.filePath(QStringLiteral("dados")));
        grid.ExpXML();
        const QString arquivo = dir.filePath(QStringLiteral("dados.xml"));
        QVERIFY(QFile::exists(arquivo));
        // A missing xmllint fails the test rather than skipping the check.
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) QFAIL("xmllint missing");
        QProcess lint;
        // --noout only parses. Any warning on stderr or a nonzero exit fails the test.
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), arquivo});
        QVERIFY(lint.waitForFinished());
        QCOMPARE(lint.readAllStandardError(), QByteArray());
        QCOMPARE(lint.exitCode(), 0);

        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader x(&f);
        // Expects the root DataSet, then one "row" element per record with one child per visible
        // field, named by its display label.
        QVERIFY(x.readNextStartElement());
        QCOMPARE(x.name(), QStringLiteral("DataSet"));
        QStringList lidas;
        while (x.readNextStartElement()) {
            QCOMPARE(x.name(), QStringLiteral("row"));
            QStringList campos;
            // readElementText leaves the reader on the child's end tag, so the next
            // readNextStartElement moves on to the following field, or ends at the row's close.
            while (x.readNextStartElement())
                campos << x.name().toString() + QLatin1Char('=') + x.readElementText();
            lidas << campos.join(QLatin1Char('|'));
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        // XML readers turn a literal CR LF into LF. The memo can only come back as Memo, with its
        // \r, if the export writes the CR as a character reference.
        QCOMPARE(
            lidas,
            (QStringList{
                QStringLiteral("NOME=Conceição & <Cia>|VALOR=1,123456|Qtde=3|EMISSAO=05/03/2024|OBS=") + Memo,
                QStringLiteral("NOME=Ana|VALOR=|Qtde=|EMISSAO=|OBS="),
                QStringLiteral("NOME=José|VALOR=1500,5|Qtde=-2|EMISSAO=31/12/2023|OBS=obs"),
            }));
    }

    void xmlComRotuloInvalido()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        // A label with a space, parentheses and "$" cannot be an XML element name. The export must
        // refuse with an error box quoting the label.
        ds->FieldByName(QStringLiteral("VALOR"))->SetDisplayLabel(QStringLiteral("Valor (R$)"));
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        r.arquivos.push_back(dir.filePath(QStringLiteral("dados.xml")));
        grid.ExpXML();
        QCOMPARE(r.caixas.size(), size_t(1));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
        QVERIFY(r.caixas.at(0).texto.contains(QStringLiteral("Valor (R$)")));
        // The refused export must not leave a partial file behind.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!ds->ControlsDisabled());
    }

    // The spreadsheet opened by LibreOffice: visible columns in column order under their titles,
    // dates as dates, texts as texts, numbers rounded to 5 places, the sheet named by the file.
    void planilhaLidaPeloLibreOffice()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        // The first name starts with digits and zeros, and the spreadsheet must keep it as text.
        ds->First();
        ds->Edit();
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("00123 Conceição"));
        ds->Post();
        // An invoice key that reads as a number: written as one it would lose its zeros.
        ds->Next();
        ds->Edit();
        ds->FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("000201"));
        ds->Post();
        ds->First();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // Hidden, QTDE must be missing from the sheet. The moved EMISSAO must come first, and NOME
        // must appear under its caption "Cliente".
        grid.GetColumn(QStringLiteral("QTDE"))->SetVisible(false);
        grid.MoveColumn(grid.GetColumn(QStringLiteral("EMISSAO"))->Index(), 0);
        grid.GetColumn(QStringLiteral("NOME"))->SetTitleCaption(QStringLiteral("Cliente"));
        // No extension is appended; the sheet takes the first 31 characters of the name.
        const QString nome = QStringLiteral("planilha_de_fretes_do_mes_de_marco_2024");
        r.arquivos.push_back(dir.filePath(nome));
        grid.ExpXLS();
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("Exportação concluída com sucesso.")});
        QVERIFY(QFile::exists(dir.filePath(nome)));
        // "PK" is the ZIP signature an xlsx package starts with.
        QCOMPARE(Le(dir.filePath(nome)).left(2), QByteArray("PK"));
        // The copy gives the converter an .xlsx name and a known output name, copia.fods.
        QFile::copy(dir.filePath(nome), dir.filePath(QStringLiteral("copia.xlsx")));
        const QString fods = Converte(dir.filePath(QStringLiteral("copia.xlsx")), QStringLiteral("fods"),
                                      QStringLiteral("fods"), dir.path());
        if (fods.isEmpty())
            QFAIL("LibreOffice could not open the spreadsheet (is it installed? tools/bootstrap.sh)");
        QString planilha;
        const QStringList celulas = CelulasFods(fods, &planilha);
        QCOMPARE(planilha, nome.left(31));
        // Row 2 is the record renamed "000201". Its null date is the leading ":", and its null
        // value and memo are dropped as trailing empties. 1.123456 arrives rounded to 1.12346, and
        // each date holds both its ISO value and its shown dd/MM/yyyy text.
        QCOMPARE(
            celulas,
            (QStringList{
                QStringLiteral("string:EMISSAO;string:Cliente;string:VALOR;string:OBS"),
                QStringLiteral(
                    "date:2024-03-05=05/03/2024;string:00123 Conceição;float:1.12346;string:linha 1/linha 2"),
                QStringLiteral(":;string:000201"),
                QStringLiteral("date:2023-12-31=31/12/2023;string:José;float:1500.5;string:obs"),
            }));
    }

    // The document opened by LibreOffice with its table intact: field names, then display texts.
    void documentoLidoPeloLibreOffice()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        r.arquivos.push_back(dir.filePath(QStringLiteral("lista")));
        grid.ExpDOC();
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("Exportação concluída com sucesso.")});
        // The queued name had no extension, so ".doc" must be appended both on disk and in the
        // dialog's file name.
        const QString doc = dir.filePath(QStringLiteral("lista.doc"));
        QCOMPARE(grid.sdExp()->FileName, doc);
        QVERIFY(QFile::exists(doc));
        // XHTML output is well-formed XML, so QXmlStreamReader can walk the converted table.
        const QString html =
            Converte(doc, QStringLiteral("html:XHTML Writer File:UTF8"), QStringLiteral("html"), dir.path());
        if (html.isEmpty())
            QFAIL("LibreOffice could not open the document (is it installed? tools/bootstrap.sh)");
        QFile f(html);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader x(&f);
        QStringList linhas, celulas;
        QString texto;
        // Counts table elements, since the document must hold exactly one.
        int tabelas = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("table")) ++tabelas;
            // A row start clears the cells, a cell start clears its text, and a br adds "/".
            // Character data is trimmed before it is appended.
            if (x.isStartElement() && x.name() == QLatin1String("tr")) celulas.clear();
            if (x.isStartElement() && x.name() == QLatin1String("td")) texto.clear();
            if (x.isStartElement() && x.name() == QLatin1String("br")) texto += QLatin1Char('/');
            if (x.isCharacters()) texto += x.text().trimmed();
            if (x.isEndElement() && x.name() == QLatin1String("td")) celulas << texto;
            if (x.isEndElement() && x.name() == QLatin1String("tr")) linhas << celulas.join(QLatin1Char(';'));
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(tabelas, 1);
        // The titles are field names (QTDE, not the label Qtde), so the document takes its header
        // differently from the text exports.
        QCOMPARE(linhas, (QStringList{
                             QStringLiteral("NOME;VALOR;QTDE;EMISSAO;OBS"),
                             QStringLiteral("Conceição & <Cia>;1,123456;3;05/03/2024;linha 1/linha 2"),
                             QStringLiteral("Ana;;;;"),
                             QStringLiteral("José;1500,5;-2;31/12/2023;obs"),
                         }));
    }

    // 64 fields: only the message with the number, no dialog.
    void documentoComColunasDemais()
    {
        Roteiro r;
        TKVClientDataSet ds;
        // 64 fields, one more than the 63 the message allows.
        for (int i = 0; i < 64; ++i)
            ds.FieldDefs.Add(QStringLiteral("C%1").arg(i), TFieldType::ftInteger);
        ds.CreateDataSet();
        ds.Append();
        ds.Fields()[0]->SetAsInteger(1);
        ds.Post();
        TKVDBGrid grid;
        grid.SetDataSet(&ds);
        grid.ExpDOC();
        // The limit is checked before any save dialog opens, so no file name needs to be queued.
        QCOMPARE(r.dialogos, 0);
        QCOMPARE(r.Textos(),
                 QStringList{QStringLiteral(
                     "A grade possui 64 colunas.\nÉ possível exportar no máximo 63 colunas para o Word.")});
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Informacao);
    }

    // The print: company logo and name, window title, column titles (a hidden column too), rows,
    // the date, "Pág.: 2" on the second page and the footer, on A4 in the chosen orientation,
    // read by pdftotext and rendered by pdftoppm; then handed to lp, or a clear message without it.
    void pdf_data()
    {
        QTest::addColumn<bool>("paisagem");
        // The ImpressoraFalsa mode stored as an int.
        QTest::addColumn<int>("lp");
        // Why the file was not printed; empty when it was.
        QTest::addColumn<QString>("motivo");
        // Portrait with a working lp: success box and lp called.
        QTest::newRow("retrato com lp") << false << int(ImpressoraFalsa::Instalada) << QString();
        // Landscape with no lp on PATH: the PDF is written and the message gives the reason.
        QTest::newRow("paisagem sem lp")
            << true << int(ImpressoraFalsa::Ausente)
            << QStringLiteral("nenhuma impressora disponível (o comando lp não está instalado)");
        // Portrait with lp failing: its stderr line becomes the reason.
        QTest::newRow("retrato com lp sem impressora")
            << false << int(ImpressoraFalsa::Recusa) << QStringLiteral("lp: Error - No default destination.");
    }
    void pdf()
    {
        QFETCH(bool, paisagem);
        QFETCH(int, lp);
        QFETCH(QString, motivo);
        Roteiro r;
        QTemporaryDir dir;
        // Opens a test database with the schema that has the EMPRESA table the grid reads the
        // company from.
        kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
        auto db = banco.Conecta();
        TKVTable empresa;
        empresa.SetDatabase(db.get());
        empresa.SetTableName(QStringLiteral("EMPRESA"));
        empresa.Open();
        // A solid red 90x50 PNG, so the rendered page can be probed for red where the logo lands.
        QImage logo(90, 50, QImage::Format_RGB32);
        logo.fill(QColor(200, 0, 0));
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        logo.save(&b, "PNG");
        empresa.Append();
        empresa.FieldByName(QStringLiteral("EMP_PAT"))->SetAsString(QStringLiteral("_001"));
        empresa.FieldByName(QStringLiteral("EMP_NOME"))
            ->SetAsString(QStringLiteral("Transportes Conceição Ltda"));
        empresa.FieldByName(QStringLiteral("EMP_LOGO"))->SetValue(png);
        empresa.Post();

        TKVClientDataSet ds;
        ds.FieldDefs.Add(QStringLiteral("NOTA"), TFieldType::ftString, 10);
        ds.FieldDefs.Add(QStringLiteral("CLIENTE"), TFieldType::ftString, 40);
        ds.FieldDefs.Add(QStringLiteral("FRETE"), TFieldType::ftCurrency);
        ds.FieldDefs.Add(QStringLiteral("OCULTA"), TFieldType::ftString, 10);
        ds.CreateDataSet();
        // 150 records, enough to force at least a second page. Numbers are zero-padded to five
        // digits (1 gives "NF00001"), and the freight i + 0.5 gives 1.5 for the first row, printed
        // as "1,50".
        for (int i = 1; i <= 150; ++i) {
            ds.Append();
            ds.Fields()[0]->SetAsString(QStringLiteral("NF%1").arg(i, 5, 10, QLatin1Char('0')));
            ds.Fields()[1]->SetAsString(QStringLiteral("Cliente número %1").arg(i));
            ds.Fields()[2]->SetAsFloat(i + 0.5);
            ds.Fields()[3]->SetAsString(QStringLiteral("oculta%1").arg(i));
            ds.Post();
        }
        ds.First();
        QWidget janela;
        janela.setWindowTitle(QStringLiteral("Notas de Frete"));
        // The grid is a child of the window, so the window deletes it and its title "Notas de
        // Frete" can reach the print.
        auto *grid = new TKVDBGrid(&janela);
        grid->SetDataSet(&ds);
        grid->SetEmpresa(&empresa);
        grid->GetColumn(QStringLiteral("CLIENTE"))->SetWidth(150);
        grid->GetColumn(QStringLiteral("OCULTA"))->SetVisible(false);

        // PATH changes before the export and is restored at the end of this test when impressora
        // is destroyed.
        ImpressoraFalsa impressora{ImpressoraFalsa::Modo(lp)};
        r.arquivos.push_back(dir.filePath(QStringLiteral("relatorio")));
        if (paisagem)
            grid->ExpPDFPaisagem();
        else
            grid->ExpPDFRetrato();
        QCOMPARE(r.extensoes, QStringList{QStringLiteral("pdf")});
        const QString arquivo = dir.filePath(QStringLiteral("relatorio.pdf"));
        QVERIFY(QFile::exists(arquivo));
        if (motivo.isEmpty()) {
            QCOMPARE(r.Textos(), QStringList{QStringLiteral("PDF gerado com sucesso.")});
            // lp receives "--" and the PDF path, so the file is printed with lp's default options.
            QCOMPARE(impressora.Impresso(), QStringLiteral("-- ") + arquivo);
        } else {
            QCOMPARE(r.caixas.size(), size_t(1));
            QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
            // The failure box still gives the saved path, then lp's reason and a final period.
            QCOMPARE(r.caixas.at(0).texto, QStringLiteral("O PDF foi gravado em ") + arquivo +
                                               QStringLiteral(", mas não foi enviado à impressora: ") +
                                               motivo + QLatin1Char('.'));
        }

        const QString info = Executa(QStringLiteral("pdfinfo"), {arquivo});
        // pdfinfo reports A4 as 595 x 842 points. Landscape swaps the two numbers.
        QVERIFY2(info.contains(paisagem ? QStringLiteral("842 x 595 pts (A4)")
                                        : QStringLiteral("595 x 842 pts (A4)")),
                 qPrintable(info));
        const QString texto =
            Executa(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
        // pdftotext separates pages with form feeds. SkipEmptyParts drops the empty piece after
        // the last one.
        const QStringList paginas = texto.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY2(paginas.size() >= 2, qPrintable(texto.left(2000)));
        for (int i = 0; i < paginas.size(); ++i) {
            const QString &pg = paginas.at(i);
            QVERIFY2(pg.contains(QStringLiteral("Transportes Conceição Ltda")), qPrintable(pg.left(600)));
            QVERIFY(pg.contains(QStringLiteral("Notas de Frete")));
            // Page i of the split list must carry number i + 1.
            QVERIFY(pg.contains(QStringLiteral("Pág.: %1").arg(i + 1)));
            QVERIFY(pg.contains(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
            QVERIFY(pg.contains(QStringLiteral("Orvan Sistemas - ")));
            QVERIFY(pg.contains(QStringLiteral("NOTA")));
            QVERIFY2(pg.contains(QStringLiteral("OCULTA")),
                     qPrintable(pg.left(1500))); // hidden columns print too
        }
        QVERIFY(paginas.at(0).contains(QStringLiteral("NF00001")));
        // The trailing space keeps "Cliente número 1" from matching 10 to 150 in the padded layout
        // text.
        QVERIFY(paginas.at(0).contains(QStringLiteral("Cliente número 1 ")));
        QVERIFY(paginas.at(0).contains(QStringLiteral("1,50"))); // currency with two places
        QVERIFY(paginas.at(0).contains(QStringLiteral("oculta1")));
        // Page 2 must continue with data rows, not only the header.
        QVERIFY(paginas.at(1).contains(QStringLiteral("NF")));
        QVERIFY(paginas.constLast().contains(QStringLiteral("NF00150")));

        // The first page rendered: the logo's red in its corner.
        QProcess ppm;
        // Renders only page 1 at 96 dpi. Because the numbering pdftoppm adds to the output name
        // can vary, the file is found by pattern below.
        ppm.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"),
                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), arquivo,
                   dir.filePath(QStringLiteral("pagina"))});
        QVERIFY(ppm.waitForFinished(60000));
        const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("pagina*.png")});
        QCOMPARE(pngs.size(), 1);
        const QImage pagina(dir.filePath(pngs.at(0)));
        // Width greater than height must match the orientation the row asked for.
        QCOMPARE(pagina.width() > pagina.height(), paisagem);
        // At 96 dpi the pixel (70, 50) lies about 0.7 by 0.5 inch from the top-left corner. The
        // thresholds accept the logo's (200, 0, 0) after scaling and smoothing.
        const QColor canto = pagina.pixelColor(70, 50);
        QVERIFY2(canto.red() > 150 && canto.green() < 80, qPrintable(canto.name()));
        // Setting KV_GUARDA_PDF to a path prefix keeps the rendered page with a _paisagem or
        // _retrato suffix.
        if (qEnvironmentVariableIsSet("KV_GUARDA_PDF"))
            QFile::copy(dir.filePath(pngs.at(0)),
                        QString::fromLocal8Bit(qgetenv("KV_GUARDA_PDF")) +
                            (paisagem ? QStringLiteral("_paisagem.png") : QStringLiteral("_retrato.png")));
    }

    // Default columns hold the digits of their field at the grid's font: the invoice and the dates
    // show whole on screen (no elision in the cell) and print whole in the PDF.
    void larguraPadraoCabeOsDigitos_data()
    {
        QTest::addColumn<QString>("familia");
        QTest::addColumn<int>("pontos");
        QTest::addColumn<bool>("fonteDepois"); // the font set after the dataset
        QTest::newRow("DejaVu Sans 8") << QStringLiteral("DejaVu Sans") << 8 << false;
        QTest::newRow("DejaVu Sans 9") << QStringLiteral("DejaVu Sans") << 9 << false;
        QTest::newRow("DejaVu Sans 12") << QStringLiteral("DejaVu Sans") << 12 << false;
        QTest::newRow("DejaVu Serif 10") << QStringLiteral("DejaVu Serif") << 10 << false;
        QTest::newRow("DejaVu Sans Mono 11") << QStringLiteral("DejaVu Sans Mono") << 11 << false;
        // The font set after the dataset checks that default widths are recomputed when the font
        // changes, not only when the dataset is attached.
        QTest::newRow("DejaVu Sans 14 depois dos dados") << QStringLiteral("DejaVu Sans") << 14 << true;
    }
    void larguraPadraoCabeOsDigitos()
    {
        QFETCH(QString, familia);
        QFETCH(int, pontos);
        QFETCH(bool, fonteDepois);
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet ds;
        // The sizes and values give each column its widest likely text: seven digits, a full date,
        // a date and time, a time, and ten digits.
        ds.FieldDefs.Add(QStringLiteral("NF"), TFieldType::ftString, 7);
        ds.FieldDefs.Add(QStringLiteral("DT"), TFieldType::ftDate);
        ds.FieldDefs.Add(QStringLiteral("DH"), TFieldType::ftDateTime);
        ds.FieldDefs.Add(QStringLiteral("HR"), TFieldType::ftTime);
        ds.FieldDefs.Add(QStringLiteral("QT"), TFieldType::ftInteger);
        ds.CreateDataSet();
        ds.Append();
        ds.Fields()[0]->SetAsString(QStringLiteral("0001000"));
        ds.Fields()[1]->SetValue(QDate(2024, 3, 1));
        ds.Fields()[2]->SetValue(QDateTime(QDate(2024, 12, 28), QTime(20, 58, 48)));
        ds.Fields()[3]->SetValue(QTime(20, 48, 0));
        ds.Fields()[4]->SetAsInteger(2000000000);
        ds.Post();
        QWidget janela;
        janela.setWindowTitle(QStringLiteral("Notas"));
        auto *grid = new TKVDBGrid(&janela);
        auto *layout = new QVBoxLayout(&janela);
        layout->addWidget(grid);
        if (!fonteDepois) grid->setFont(QFont(familia, pontos));
        grid->SetDataSet(&ds);
        if (fonteDepois) grid->setFont(QFont(familia, pontos));
        // The window is shown and exposed so visualRect returns real cell geometry.
        janela.resize(900, 300);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        const QStringList textos{QStringLiteral("0001000"), QStringLiteral("01/03/2024"),
                                 QStringLiteral("28/12/2024 20:58:48"), QStringLiteral("20:48:00"),
                                 QStringLiteral("2000000000")};
        // On screen: the text the view paints in each cell, elided as its delegate does.
        for (int c = 0; c < textos.size(); ++c) {
            const QModelIndex i = grid->model()->index(0, c);
            QCOMPARE(i.data().toString(), textos.at(c));
            // Fills a view-item option the way the delegate would, then asks the style for the
            // text rectangle of the cell.
            QStyleOptionViewItem opcao;
            opcao.initFrom(grid);
            opcao.font = grid->font();
            opcao.fontMetrics = QFontMetrics(grid->font());
            opcao.rect = grid->visualRect(i);
            opcao.text = textos.at(c);
            opcao.features |= QStyleOptionViewItem::HasDisplay;
            opcao.textElideMode = grid->textElideMode();
            const QRect texto = grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &opcao, grid);
            // The style pads elided text by the focus-frame margin plus one on each side. The full
            // text must fit within what remains, or the cell would show an ellipsis.
            const int margem = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            QVERIFY2(opcao.fontMetrics.horizontalAdvance(textos.at(c)) <= texto.width() - 2 * margem,
                     qPrintable(QStringLiteral("%1 em %2 px").arg(textos.at(c)).arg(texto.width())));
        }
        // In the PDF, read back by pdftotext.
        ImpressoraFalsa impressora(ImpressoraFalsa::Instalada);
        r.arquivos.push_back(dir.filePath(QStringLiteral("notas.pdf")));
        grid->ExpPDFRetrato();
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("PDF gerado com sucesso.")});
        const QString texto = Executa(QStringLiteral("pdftotext"),
                                      {dir.filePath(QStringLiteral("notas.pdf")), QStringLiteral("-")});
        // Plain pdftotext output. Each value must appear whole, so it was not clipped in its
        // printed column.
        for (const QString &t : textos)
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral(" em: ") + texto));
    }

    // Without rows: one page with header and footer; a logo that is no picture stops the print
    // with its error and leaves no file.
    void pdfSemLinhasELogoInvalido()
    {
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet ds;
        ds.FieldDefs.Add(QStringLiteral("NOTA"), TFieldType::ftString, 10);
        ds.CreateDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(&ds);
        // lp is present so only the empty dataset and the logo decide the outcome.
        ImpressoraFalsa impressora(ImpressoraFalsa::Instalada);
        r.arquivos.push_back(dir.filePath(QStringLiteral("vazio.pdf")));
        grid.ExpPDFRetrato();
        const QString texto = Executa(QStringLiteral("pdftotext"),
                                      {dir.filePath(QStringLiteral("vazio.pdf")), QStringLiteral("-")});
        // An empty dataset still yields exactly one page carrying the page number and the column
        // title.
        QCOMPARE(texto.split(QLatin1Char('\f'), Qt::SkipEmptyParts).size(), 1);
        QVERIFY(texto.contains(QStringLiteral("Pág.: 1")));
        QVERIFY(texto.contains(QStringLiteral("NOTA")));

        kvtest::BancoTeste banco(QStringLiteral("FB"), kvtest::Esquema::Erp);
        auto db = banco.Conecta();
        TKVTable empresa;
        empresa.SetDatabase(db.get());
        empresa.SetTableName(QStringLiteral("EMPRESA"));
        empresa.Open();
        empresa.Append();
        empresa.FieldByName(QStringLiteral("EMP_PAT"))->SetAsString(QStringLiteral("_001"));
        // Bytes that no image reader accepts.
        empresa.FieldByName(QStringLiteral("EMP_LOGO"))->SetValue(QByteArray("isto nao e uma imagem"));
        empresa.Post();
        grid.SetEmpresa(&empresa);
        // Clears the first export's box so the count below covers only the print with the bad
        // logo.
        r.caixas.clear();
        r.arquivos.push_back(dir.filePath(QStringLiteral("logo.pdf")));
        grid.ExpPDFRetrato();
        QCOMPARE(r.caixas.size(), size_t(1));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
        // The failed print must not leave a PDF under the queued name.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("logo.pdf"))));
        QVERIFY(!ds.ControlsDisabled());
    }

    // Nothing to export, or the dialog cancelled: no dialog, no file, no box.
    void semDadosOuCancelado()
    {
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet vazio;
        vazio.FieldDefs.Add(QStringLiteral("A"), TFieldType::ftString, 5);
        vazio.CreateDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(&vazio);
        // With no records, none of the three exports opens a dialog, so r.dialogos stays 0.
        grid.ExpTXT();
        grid.ExpXML();
        grid.ExpHTML();
        QCOMPARE(r.dialogos, 0);
        auto ds = NovoDataSet();
        grid.SetDataSet(ds.get());
        grid.ExpTXT(); // no file name queued: the dialog is cancelled
        QCOMPARE(r.dialogos, 1);
        // A cancelled dialog is not reported with any message box.
        QVERIFY(r.caixas.empty());
    }

    // A failure writing never leaves a file under the chosen name.
    void falhaNaoDeixaArquivo()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // The directory does not exist, so the write must fail with an error box.
        r.arquivos.push_back(dir.filePath(QStringLiteral("nao/existe/lista.txt")));
        grid.ExpTXT();
        QCOMPARE(r.caixas.size(), size_t(1));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nao/existe/lista.txt"))));
        QVERIFY(!ds->ControlsDisabled());
    }

    // A long export shows its progress with the record count; Cancel leaves the file that was
    // there untouched and no temporary file beside it.
    void canceladoPeloProgresso_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::newRow("txt") << QStringLiteral("txt");
        QTest::newRow("xml") << QStringLiteral("xml");
        QTest::newRow("htm") << QStringLiteral("htm");
    }
    void canceladoPeloProgresso()
    {
        QFETCH(QString, formato);
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet ds;
        ds.FieldDefs.Add(QStringLiteral("N"), TFieldType::ftInteger);
        ds.CreateDataSet();
        // 1000 records so the progress reaches the cancel point well before the end.
        for (int i = 0; i < 1000; ++i) {
            ds.Append();
            ds.Fields()[0]->SetAsInteger(i);
            ds.Post();
        }
        TKVDBGrid grid;
        grid.SetDataSet(&ds);
        const QString arquivo = dir.filePath(QStringLiteral("anterior.") + formato);
        // The existing content must survive the cancelled export unchanged.
        Grava(arquivo, "conteudo anterior");
        r.arquivos.push_back(arquivo);
        // Set to 0 here; init puts 500 back before the next test.
        TKVProgresso::LimiteMs = 0;
        QStringList rotulos;
        // Called with the progress dialog on each update. It records the label and cancels once
        // the value reaches 64.
        TKVProgresso::AoAtualizar = [&](QProgressDialog *p) {
            rotulos << p->labelText();
            if (p->value() >= 64) p->cancel();
        };
        if (formato == QLatin1String("txt")) grid.ExpTXT();
        if (formato == QLatin1String("xml")) grid.ExpXML();
        if (formato == QLatin1String("htm")) grid.ExpHTML();
        // Reset before the function returns, because the hook captures the local rotulos by
        // reference.
        TKVProgresso::AoAtualizar = nullptr;
        QVERIFY(!rotulos.isEmpty());
        // The first label must already show the total as " de 1000".
        QVERIFY2(rotulos.constFirst().contains(QStringLiteral(" de 1000")), qPrintable(rotulos.constFirst()));
        QCOMPARE(Le(arquivo), QByteArray("conteudo anterior"));
        // Only the earlier file remains, so the cancelled export left no temporary file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(arquivo).fileName()});
        QVERIFY(r.caixas.empty());
        QVERIFY(!ds.ControlsDisabled());
    }

    // The progress window lets events run: a timer that refills the dataset, edits a record,
    // reopens it or leaves its cursor elsewhere stops the export with a clear message and no
    // file; a timer that only reads (and puts the cursor back) leaves the export whole.
    void dadosAlteradosDuranteAExportacao_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QString>("mudanca");
        // Six formats times five changes give 30 rows.
        for (const char *f : {"txt", "xml", "htm", "xlsx", "doc", "pdf"}) {
            for (const char *m : {"reenche", "edita", "reabre", "move o cursor", "so le"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(f), QLatin1String(m))))
                    << QString::fromLatin1(f) << QString::fromLatin1(m);
        }
    }
    void dadosAlteradosDuranteAExportacao()
    {
        QFETCH(QString, formato);
        QFETCH(QString, mudanca);
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet ds;
        // 3000 records keep the export running long enough for the timer to fire between two
        // records.
        Preenche(ds, 3000, QStringLiteral("primeira "));
        TKVDBGrid grid;
        grid.SetDataSet(&ds);
        r.arquivos.push_back(dir.filePath(QStringLiteral("lista.") + formato));
        // lp is present so the PDF rows fail only because of the data change.
        ImpressoraFalsa impressora(ImpressoraFalsa::Instalada);
        TKVProgresso::LimiteMs = 0;
        int disparos = 0;
        // As a screen's timer does, between two records of the export.
        QTimer::singleShot(0, [&] {
            ++disparos;
            if (mudanca == QLatin1String("reenche")) {
                // The refill runs with controls disabled, so the grid sees only the end result.
                ds.DisableControls();
                Preenche(ds, 3000, QStringLiteral("segunda "));
                ds.EnableControls();
            } else if (mudanca == QLatin1String("edita")) {
                // Changes record 2000, which the export has not yet reached, then returns the
                // cursor to where the export left it.
                const int recNo = ds.RecNo();
                ds.SetRecNo(2000);
                ds.Edit();
                ds.Fields()[1]->SetAsString(QStringLiteral("mudou"));
                ds.Post();
                ds.SetRecNo(recNo);
            } else if (mudanca == QLatin1String("reabre")) {
                ds.Close();
                ds.Open();
            } else if (mudanca == QLatin1String("move o cursor")) {
                ds.Last();
            } else {
                // Walks the whole dataset but puts the cursor back. This is the one change that
                // must not count as altering the data.
                const int recNo = ds.RecNo();
                ds.First();
                while (!ds.Eof())
                    ds.Next();
                ds.SetRecNo(recNo);
            }
        });
        Exporta(grid, formato);
        // The timer must have run exactly once during the export.
        QCOMPARE(disparos, 1);
        QVERIFY(!ds.ControlsDisabled());
        QCOMPARE(r.caixas.size(), size_t(1));
        if (mudanca == QLatin1String("so le")) {
            QCOMPARE(r.caixas.at(0).texto, formato == QLatin1String("pdf")
                                               ? QStringLiteral("PDF gerado com sucesso.")
                                               : QStringLiteral("Exportação concluída com sucesso."));
            const QStringList arquivos = QDir(dir.path()).entryList(QDir::Files);
            QCOMPARE(arquivos.size(), 1);
            if (formato == QLatin1String("txt")) {
                // 3000 records plus the header give 3001 CR LF lines. Splitting on '\n' gives 3002
                // parts with an empty last one, and part 3000 is the last record, its \r still
                // attached.
                const QList<QByteArray> linhas = Le(dir.filePath(arquivos.at(0))).split('\n');
                QCOMPARE(linhas.size(), 3002);
                QCOMPARE(linhas.at(3000), QByteArray("2999;primeira 2999;\r"));
            }
            return;
        }
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
        QVERIFY2(r.caixas.at(0).texto.contains(QStringLiteral("os dados da grade foram alterados durante a "
                                                              "exportação")),
                 qPrintable(r.caixas.at(0).texto));
        // The message must not name any office suite.
        QVERIFY2(!r.caixas.at(0).texto.contains(QStringLiteral("Office")), qPrintable(r.caixas.at(0).texto));
        // A stopped export leaves no file, partial or temporary.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // Characters XML cannot hold (controls, U+FFFF, half a surrogate pair) are left out by the
    // XML and the document export alike; tab, accents and a character above U+FFFF stay. The
    // files open in xmllint and LibreOffice.
    void caracteresQueOXmlNaoAceita_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::newRow("xml") << QStringLiteral("xml");
        QTest::newRow("doc") << QStringLiteral("doc");
    }
    void caracteresQueOXmlNaoAceita()
    {
        QFETCH(QString, formato);
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet ds;
        ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 60);
        ds.CreateDataSet();
        // One character above U+FFFF, held as two UTF-16 units, which must survive.
        const QString caminhao = QString::fromUcs4(U"\U0001F69A");
        // Contains U+0001, ESC, vertical tab, U+FFFF, an unpaired high surrogate (followed by
        // another high one) and an unpaired low surrogate after the pair. All of these must go,
        // while the tab and the "[0m" after ESC stay.
        const QString sujo = QStringLiteral("Jo\u00e3o\u0001 & <Cia>\u001b[0m\tfim\u000b") + QChar(0xFFFF) +
                             QChar(0xD800) + caminhao + QChar(0xDC00);
        ds.Append();
        ds.Fields()[0]->SetAsString(sujo);
        ds.Post();
        ds.Append();
        ds.Fields()[0]->SetAsString(QStringLiteral("limpo"));
        ds.Post();
        TKVDBGrid grid;
        grid.SetDataSet(&ds);
        r.arquivos.push_back(dir.filePath(QStringLiteral("lista.") + formato));
        Exporta(grid, formato);
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("Exportação concluída com sucesso.")});
        // What remains once every character XML forbids is removed.
        const QString esperado = QStringLiteral("João & <Cia>[0m\tfim") + caminhao;
        const QString arquivo = dir.filePath(QStringLiteral("lista.") + formato);
        QStringList lidos;
        if (formato == QLatin1String("xml")) {
            QProcess lint;
            lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), arquivo});
            QVERIFY(lint.waitForFinished());
            QCOMPARE(lint.readAllStandardError(), QByteArray());
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader x(&f);
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("NOME")) lidos << x.readElementText();
            }
            QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        } else {
            // As plain text: one line per cell, a tab as a tab (the HTML writer shows it as a blank).
            const QString txt = Converte(arquivo, QStringLiteral("txt:Text (encoded):UTF8"),
                                         QStringLiteral("txt"), dir.path());
            if (txt.isEmpty()) QFAIL("LibreOffice could not open the document");
            QFile f(txt);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QString texto = QString::fromUtf8(f.readAll());
            // The UTF-8 text filter may start the file with a byte-order mark, which is dropped
            // before splitting.
            if (texto.startsWith(QChar(0xFEFF))) texto.remove(0, 1);
            lidos = texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The first line is the column title.
            QCOMPARE(lidos.value(0), QStringLiteral("NOME"));
            lidos.removeFirst();
        }
        QCOMPARE(lidos, (QStringList{esperado, QStringLiteral("limpo")}));
    }

    // A spreadsheet the writer refuses says why: the sheet named by a file name with brackets, a
    // text longer than a cell holds. No file is left.
    void planilhaRecusadaDizOMotivo_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<int>("tamanhoObs");
        QTest::addColumn<QString>("motivo");
        // The sheet name is the whole file name, extension included, as the message quotes it.
        QTest::newRow("colchetes no nome")
            << QStringLiteral("fretes[marco].xlsx") << 10
            << QStringLiteral("O nome da planilha, \"fretes[marco].xlsx\", tirado "
                              "do nome do arquivo, contém um caractere que uma "
                              "planilha não aceita: [ ] : * ? / \\");
        // 40000 is above the 32767 characters a spreadsheet cell holds. The message writes both
        // numbers with "." as the thousands separator and counts records from 1.
        QTest::newRow("texto longo demais")
            << QStringLiteral("fretes.xlsx") << 40000
            << QStringLiteral("O texto da coluna \"Observação\" no registro 2 tem 40.000 caracteres; uma "
                              "célula de planilha aceita no máximo 32.767.");
    }
    void planilhaRecusadaDizOMotivo()
    {
        QFETCH(QString, arquivo);
        QFETCH(int, tamanhoObs);
        QFETCH(QString, motivo);
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        // Record 2 gets the memo of the row's length.
        ds->Next();
        ds->Edit();
        ds->FieldByName(QStringLiteral("OBS"))->SetAsString(QString(tamanhoObs, QLatin1Char('x')));
        ds->Post();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // The caption, not the field name, is what the message quotes.
        grid.GetColumn(QStringLiteral("OBS"))->SetTitleCaption(QStringLiteral("Observação"));
        r.arquivos.push_back(dir.filePath(arquivo));
        grid.ExpXLS();
        QCOMPARE(r.caixas.size(), size_t(1));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
        QCOMPARE(r.caixas.at(0).texto, QStringLiteral("A exportação não pôde ser concluída.\n") + motivo);
        // A refused spreadsheet leaves no file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(!ds->ControlsDisabled());
    }

    // Every export makes its file as the user's umask says, the spreadsheet and the document too.
    void arquivoSegueAUmask_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<int>("mascara");
        // Five formats times three masks. Row names show the mask in three octal digits, for
        // example "xlsx 077".
        for (const char *f : {"txt", "xml", "htm", "xlsx", "doc"})
            for (int m : {022, 077, 002})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(f)).arg(m, 3, 8, QLatin1Char('0'))))
                    << QString::fromLatin1(f) << m;
    }
    void arquivoSegueAUmask()
    {
        QFETCH(QString, formato);
        QFETCH(int, mascara);
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        const QString arquivo = dir.filePath(QStringLiteral("lista.") + formato);
        r.arquivos.push_back(arquivo);
        // umask returns the previous mask, which is restored right after the export, so only this
        // file is affected.
        const mode_t antes = ::umask(mode_t(mascara));
        Exporta(grid, formato);
        ::umask(antes);
        QCOMPARE(r.Textos(), QStringList{QStringLiteral("Exportação concluída com sucesso.")});
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
        // Files must be created with 0666 less the mask: 022 gives 0644, 077 gives 0600, 002 gives
        // 0664.
        QCOMPARE(int(st.st_mode & 0777), 0666 & ~mascara);
    }

    // A time field goes out as its time and comes back by the import; a time typed by hand too.
    void importaHoras()
    {
        Roteiro r;
        QTemporaryDir dir;
        TKVClientDataSet origem;
        origem.FieldDefs.Add(QStringLiteral("NOTA"), TFieldType::ftString, 7);
        origem.FieldDefs.Add(QStringLiteral("HORA"), TFieldType::ftTime);
        origem.CreateDataSet();
        // NOTA is the time as HHmm, so 10:30:15 gives "1030" and midnight gives "0000".
        for (const QTime &t : {QTime(10, 30, 15), QTime(0, 0), QTime(23, 59, 59)}) {
            origem.Append();
            origem.Fields()[0]->SetAsString(t.toString(QStringLiteral("HHmm")));
            origem.Fields()[1]->SetValue(t);
            origem.Post();
        }
        TKVDBGrid grid;
        grid.SetDataSet(&origem);
        r.arquivos.push_back(dir.filePath(QStringLiteral("horas.txt")));
        grid.ExpTXT();
        QVERIFY(Le(dir.filePath(QStringLiteral("horas.txt"))).contains("1030;10:30:15;"));
        // Adds a line typed by hand with a one-digit hour and no seconds, which must import as
        // 09:05:00.
        Grava(dir.filePath(QStringLiteral("horas.txt")),
              Le(dir.filePath(QStringLiteral("horas.txt"))) + "0905;9:05;\r\n");

        TKVClientDataSet destino;
        destino.FieldDefs.Add(QStringLiteral("NOTA"), TFieldType::ftString, 7);
        destino.FieldDefs.Add(QStringLiteral("HORA"), TFieldType::ftTime);
        destino.CreateDataSet();
        TKVDBGrid g2;
        g2.SetDataSet(&destino);
        // The export's success box is cleared. The import into an empty dataset must show nothing
        // at all.
        r.caixas.clear();
        r.arquivos.push_back(dir.filePath(QStringLiteral("horas.txt")));
        g2.ImportarTXT();
        QCOMPARE(r.Textos(), QStringList());
        QCOMPARE(Linhas(&destino),
                 (QStringList{QStringLiteral("1030|10:30:15"), QStringLiteral("0000|00:00:00"),
                              QStringLiteral("2359|23:59:59"), QStringLiteral("0905|09:05:00")}));
    }

    // The text export read back by the import: texts, accents, numbers, dates, nulls and the
    // memo's line break.
    void importaOQueExportou()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto origem = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(origem.get());
        r.arquivos.push_back(dir.filePath(QStringLiteral("ida.txt")));
        grid.ExpTXT();

        auto destino = NovoDataSet();
        // Emptying the destination means the import asks no question before appending.
        destino->EmptyDataSet();
        TKVDBGrid g2;
        g2.SetDataSet(destino.get());
        g2.odImp()->FileName.clear();
        r.arquivos.push_back(dir.filePath(QStringLiteral("ida.txt")));
        r.caixas.clear();
        g2.ImportarTXT();
        QVERIFY(r.caixas.empty()); // empty dataset: no question, and no message at the end
        // Record-by-record display texts must match, nulls and the memo included.
        QCOMPARE(Linhas(destino.get()), Linhas(origem.get()));
        destino->First();
        QCOMPARE(destino->FieldByName(QStringLiteral("OBS"))->AsString(), Memo);
        QVERIFY(destino->FieldByName(QStringLiteral("VALOR"))->IsNull() == false);
        destino->Next();
        QVERIFY(destino->FieldByName(QStringLiteral("EMISSAO"))->IsNull());
        QVERIFY(!destino->ControlsDisabled());
    }

    // The question before importing into a dataset with records: Yes empties it, No appends.
    void perguntaAntesDeImportar_data()
    {
        QTest::addColumn<int>("resposta");
        QTest::addColumn<int>("registros");
        // Yes empties the three records and imports two, leaving 2. No appends them to the three,
        // leaving 5.
        QTest::newRow("sim") << int(QMessageBox::Yes) << 2;
        QTest::newRow("nao") << int(QMessageBox::No) << 5;
    }
    void perguntaAntesDeImportar()
    {
        QFETCH(int, resposta);
        QFETCH(int, registros);
        Roteiro r;
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("imp.txt"));
        // UTF-8 with its mark; a header in other case; a value *13*; a line of unknown names.
        Grava(arquivo, "\xEF\xBB\xBFnome;obs;\r\nZ\xC3\xA9lia;a*13*b;\nSem obs\n");
        auto ds = NovoDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        r.arquivos.push_back(arquivo);
        // The answer the Roteiro gives to the import's question.
        r.respostas.push_back(resposta);
        grid.ImportarTXT();
        QCOMPARE(r.caixas.size(), size_t(1));
        QCOMPARE(r.caixas.at(0).titulo, QStringLiteral("Importação de dados"));
        QCOMPARE(r.caixas.at(0).texto,
                 QStringLiteral("Deseja limpar os dados antes de prosseguir com a importação?"));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Pergunta);
        QCOMPARE(ds->RecordCount(), registros);
        // The last two records are the imported ones, in file order.
        ds->Last();
        QCOMPARE(ds->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Sem obs"));
        ds->Prior();
        QCOMPARE(ds->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Zélia"));
        QCOMPARE(ds->FieldByName(QStringLiteral("OBS"))->AsString(), QStringLiteral("a\r\nb"));
    }

    void importaCasosDeBorda()
    {
        Roteiro r;
        QTemporaryDir dir;
        auto ds = NovoDataSet();
        ds->EmptyDataSet();
        TKVDBGrid grid;
        grid.SetDataSet(ds.get());
        // Header names that are no field: each line is appended and cancelled.
        const QString outros = dir.filePath(QStringLiteral("outros.txt"));
        // Neither X nor Y is a field, so both data lines are appended and cancelled and nothing is
        // kept.
        Grava(outros, "X;Y;\r\n1;2;\r\n3;4;\r\n");
        r.arquivos.push_back(outros);
        grid.ImportarTXT();
        QCOMPARE(ds->RecordCount(), 0);
        // The dataset must be back in browse state, not left inserting.
        QCOMPARE(ds->State(), TDataSetState::dsBrowse);
        QVERIFY(r.caixas.empty());
        // More values than names: the records before stay, the error is shown.
        const QString demais = dir.filePath(QStringLiteral("demais.txt"));
        // The line for B has a second value with no name for it. The import stops there, so C is
        // never read.
        Grava(demais, "NOME;\r\nA;\r\nB;sobra;\r\nC;\r\n");
        r.arquivos.push_back(demais);
        grid.ImportarTXT();
        QCOMPARE(r.caixas.size(), size_t(1));
        QCOMPARE(r.caixas.at(0).icone, TKVMensagem::Icone::Erro);
        QCOMPARE(r.caixas.at(0).texto, QStringLiteral("List index out of bounds (1)"));
        // Discards any record the failed line left being edited. Only A must remain after that.
        ds->Cancel();
        QCOMPARE(ds->RecordCount(), 1);
        QVERIFY(!ds->ControlsDisabled());
    }

private:
    // The message function saved by initTestCase.
    TKVMensagem::Funcao FMensagemReal;
};

// Builds a full application object, which the grids, dialogs and message boxes need.
QTEST_MAIN(tst_KVDBGridExporta)
#include "tst_kvdbgridexporta.moc"
