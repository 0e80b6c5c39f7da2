// The grid's exports of a 100,000-row x 20-column client dataset (texts, integers, floats,
// dates, a memo), each written through the grid's own menu action to a temporary folder, the
// save dialog answered by the program:
//   txt_s, xml_s, html_s, xlsx_s, docx_s, pdf_s   seconds per export (PDF in portrait)
//   xlsx_vs_bare    xlsx_s over the time bare libxlsxwriter takes to write the same cells (same
//                   types and formats, values prepared beforehand) in the same run
//   txt_mb_per_s    size of the text file over txt_s
//   peak_mb         the process's peak resident memory after the exports (dataset included),
//                   before the baseline runs
// Prints "name: value" lines.
//   build/bench_exports [rows [formats]]   formats: a comma list of txt,xml,html,xlsx,docx,pdf

#include "kvdbgrid.h"
#include "kvdialogos.h"
#include "kvmemdataset.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <vector>

namespace
{

// Peak resident size in MB, from VmHWM (in kB) in /proc/self/status, or 0 when that file cannot be
// read.
double PicoMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Processor time of the whole process, all threads included, unlike the wall clock.
double SegundosCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The same cells as the export writes, from values prepared in memory, with nothing but
// libxlsxwriter in the loop.
double XlsxPuro(TKVClientDataSet &ds, const QString &arquivo, double *cpu)
{
    const int n = ds.RecordCount(), m = ds.FieldCount();
    enum class Tipo { Texto, Numero, Data, Vazio };
    struct Celula {
        Tipo t;
        QByteArray s;
        double v;
        lxw_datetime d;
    };
    // Every cell is converted before the clock starts, so the baseline times only libxlsxwriter.
    // At 100,000 rows × 20 fields that is 2,000,000 entries in row-major order.
    std::vector<Celula> celulas;
    celulas.reserve(size_t(n) * size_t(m));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c) {
            const QVariant v = ds.ValorRegistro(r, c);
            const TFieldType t = ds.Fields()[size_t(c)]->DataType();
            // A null value becomes an empty Vazio cell and nothing is written for it.
            if (v.isNull())
                celulas.push_back({Tipo::Vazio, {}, 0, {}});
            else if (t == TFieldType::ftDate) {
                const QDate d = v.toDate();
                celulas.push_back({Tipo::Data, {}, 0, {d.year(), d.month(), d.day(), 0, 0, 0}});
            } else if (t == TFieldType::ftString)
                celulas.push_back({Tipo::Texto, v.toString().toUtf8(), 0, {}});
            else if (t == TFieldType::ftMemo)
                celulas.push_back({Tipo::Vazio, v.toString().toUtf8(), 0, {}});
            else
                celulas.push_back({Tipo::Numero, {}, v.toDouble(), {}});
        }
    // The timing starts here, after the preparation and before the workbook is created.
    const double c0 = SegundosCpu();
    QElapsedTimer relogio;
    relogio.start();
    lxw_workbook_options opcoes{};
    // In constant-memory mode libxlsxwriter flushes each row as it moves past it, so rows must be
    // written in ascending order. The loops below write the header row 0 first and then rows 1..n
    // in order.
    opcoes.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(arquivo).constData(), &opcoes);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "bench");
    lxw_format *data = workbook_add_format(wb);
    format_set_num_format(data, "dd/mm/yyyy");
    lxw_format *texto = workbook_add_format(wb);
    format_set_num_format(texto, "@");
    // Row 0 holds the field names; data rows are therefore written at r + 1.
    for (int c = 0; c < m; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), qPrintable(ds.Fields()[size_t(c)]->FieldName()), nullptr);
    // i walks celulas in the same row-major order in which they were built.
    size_t i = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c, ++i) {
            const Celula &x = celulas[i];
            switch (x.t) {
            case Tipo::Texto:
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), x.s.constData(), texto);
                break;
            case Tipo::Numero:
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), x.v, nullptr);
                break;
            case Tipo::Data: {
                // A copy is made because worksheet_write_datetime takes a non-const pointer.
                lxw_datetime d = x.d;
                worksheet_write_datetime(ws, lxw_row_t(r + 1), lxw_col_t(c), &d, data);
                break;
            }
            case Tipo::Vazio:
                if (!x.s.isEmpty())
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), x.s.constData(), nullptr);
                break;
            }
        }
    for (int c = 0; c < m; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 12, nullptr);
    // Closing writes and zips the file, so the timed span covers the whole save.
    workbook_close(wb);
    *cpu = SegundosCpu() - c0;
    return double(relogio.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform is named; a DISPLAY alone does not bring the grid on screen, and
    // the grid is never shown anyway.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first argument sets the row count; the default is 100,000.
    const int linhas = argc > 1 ? std::atoi(argv[1]) : 100000;

    // 7 texts, 4 integers, 5 floats, 3 dates and 1 memo: 20 columns.
    TKVClientDataSet ds;
    for (int i = 1; i <= 7; ++i)
        ds.FieldDefs.Add(QStringLiteral("TEXTO%1").arg(i), TFieldType::ftString, 40);
    for (int i = 1; i <= 4; ++i)
        ds.FieldDefs.Add(QStringLiteral("INTEIRO%1").arg(i), TFieldType::ftInteger);
    for (int i = 1; i <= 5; ++i)
        ds.FieldDefs.Add(QStringLiteral("VALOR%1").arg(i), TFieldType::ftFloat);
    for (int i = 1; i <= 3; ++i)
        ds.FieldDefs.Add(QStringLiteral("DATA%1").arg(i), TFieldType::ftDate);
    ds.FieldDefs.Add(QStringLiteral("OBS"), TFieldType::ftMemo);
    ds.CreateDataSet();
    // A fixed seed gives the same data on every run, so results can be compared.
    std::mt19937 rnd(12);
    // The names carry accented letters and the characters & < >, so the markup exports have
    // something to escape.
    const QStringList nomes{QStringLiteral("Transportes Conceição"), QStringLiteral("JADLOG LOGISTICA"),
                            QStringLiteral("Braspress"), QStringLiteral("Patrus & Cia <ME>"),
                            QStringLiteral("Rodonaves Transportes e Encomendas")};
    ds.DisableControls();
    for (int r = 0; r < linhas; ++r) {
        ds.Append();
        int c = 0;
        for (int i = 0; i < 7; ++i)
            ds.Fields()[size_t(c++)]->SetAsString(nomes.at(int(rnd() % 5)) + QString::number(r));
        for (int i = 0; i < 4; ++i)
            ds.Fields()[size_t(c++)]->SetAsInteger(int(rnd() % 100000));
        for (int i = 0; i < 5; ++i)
            ds.Fields()[size_t(c++)]->SetAsFloat(double(rnd() % 10000000) / 100.0);
        for (int i = 0; i < 3; ++i)
            ds.Fields()[size_t(c++)]->SetValue(QDate(2024, 1, 1).addDays(int(rnd() % 700)));
        // Only every tenth row (r = 0, 10, 20, …) gets a two-line memo with CRLF; the rest stay
        // null.
        if (r % 10 == 0) ds.Fields()[size_t(c)]->SetAsString(QStringLiteral("linha 1\r\nlinha 2"));
        ds.Post();
    }
    ds.EnableControls();
    // The exports start from the first record.
    ds.First();

    QWidget janela;
    janela.setWindowTitle(QStringLiteral("bench_exports"));
    auto *grid = new TKVDBGrid(&janela);
    grid->resize(1200, 800);
    grid->SetDataSet(&ds);

    QTemporaryDir dir;
    QString proximo;
    // The save dialog is answered at once with the path that mede sets in proximo, and it reports
    // acceptance.
    TKVDialogoArquivo::Mostra = [&](TKVDialogoArquivo &dlg, QWidget *) {
        dlg.FileName = proximo;
        return true;
    };
    QStringList falhas;
    // Error boxes are collected as failures, except those mentioning "impressora". Every box
    // returns 0 without showing.
    TKVMensagem::Mostra = [&](QWidget *, const QString &, const QString &texto, TKVMensagem::Icone icone, int,
                              int) {
        // Without a printer the print reports it; the PDF itself is what is measured.
        if (icone == TKVMensagem::Icone::Erro && !texto.contains(QStringLiteral("impressora")))
            falhas << texto;
        return 0;
    };
    const QStringList formatos =
        QString::fromLocal8Bit(argc > 2 ? argv[2] : "txt,xml,html,xlsx,docx,pdf").split(QLatin1Char(','));
    // Wall-clock seconds; the processor seconds go to cpu, since the machine may be shared.
    std::map<QString, double> cpu;
    // A format not in the list is skipped: it returns 0.0 and leaves no cpu entry. Otherwise the
    // path is chosen before the menu action runs, with a null sender.
    const auto mede = [&](const QString &nome, void (TKVDBGrid::*acao)(QObject *)) {
        if (!formatos.contains(QFileInfo(nome).suffix())) return 0.0;
        proximo = dir.filePath(nome);
        const double c0 = SegundosCpu();
        QElapsedTimer r;
        r.start();
        (grid->*acao)(nullptr);
        cpu[QFileInfo(nome).suffix()] = SegundosCpu() - c0;
        return double(r.nsecsElapsed()) / 1e9;
    };

    const double txt = mede(QStringLiteral("b.txt"), &TKVDBGrid::ExpTXT);
    const double xml = mede(QStringLiteral("b.xml"), &TKVDBGrid::ExpXML);
    const double html = mede(QStringLiteral("b.html"), &TKVDBGrid::ExpHTML);
    const double xlsx = mede(QStringLiteral("b.xlsx"), &TKVDBGrid::ExpXLS);
    const double docx = mede(QStringLiteral("b.docx"), &TKVDBGrid::ExpDOC);
    const double pdf = mede(QStringLiteral("b.pdf"), &TKVDBGrid::ExpPDFRetrato);
    // The peak of the exports themselves, before the baseline's prepared cells take memory.
    const double pico = PicoMb();
    // When xlsx is not requested, puro and puroCpu stay 1, so the xlsx ratios print the plain
    // seconds (0 here).
    double puroCpu = 1;
    const double puro = formatos.contains(QStringLiteral("xlsx"))
                            ? XlsxPuro(ds, dir.filePath(QStringLiteral("puro.xlsx")), &puroCpu)
                            : 1;
    // If the txt export did not run, its file does not exist and the size is 0.
    const double mb = double(QFileInfo(dir.filePath(QStringLiteral("b.txt"))).size()) / (1024.0 * 1024.0);

    std::printf("rows: %d\n", linhas);
    std::printf("columns: %d\n", ds.FieldCount());
    std::printf("txt_s: %.3f\n", txt);
    std::printf("xml_s: %.3f\n", xml);
    std::printf("html_s: %.3f\n", html);
    std::printf("xlsx_s: %.3f\n", xlsx);
    std::printf("xlsx_bare_s: %.3f\n", puro);
    std::printf("xlsx_vs_bare: %.3f\n", xlsx / puro);
    std::printf("docx_s: %.3f\n", docx);
    std::printf("pdf_s: %.3f\n", pdf);
    std::printf("txt_mb: %.1f\n", mb);
    std::printf("txt_mb_per_s: %.1f\n", mb / txt);
    std::printf("peak_mb: %.1f\n", pico);
    // The map prints formats in key order, only for those that ran.
    for (const auto &[formato, segundos] : cpu)
        std::printf("%s_cpu_s: %.3f\n", qPrintable(formato), segundos);
    std::printf("xlsx_bare_cpu_s: %.3f\n", puroCpu);
    if (cpu.count(QStringLiteral("xlsx")))
        std::printf("xlsx_vs_bare_cpu: %.3f\n", cpu[QStringLiteral("xlsx")] / puroCpu);
    for (const QString &f : falhas)
        std::printf("failure: %s\n", qPrintable(f));
    // The exit status is 1 if any export reported an error box.
    return falhas.isEmpty() ? 0 : 1;
}
