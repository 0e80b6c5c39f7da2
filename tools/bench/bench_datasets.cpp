// The in-memory datasets on 1,000,000 rows x 10 fields (3 texts, 3 integers, 2 floats, 2 dates):
// append every row, sort by one field (NOME), sort by two fields with the second descending
// (CIDADE; VALOR desc), filter UPPER(NOME) LIKE '%ANA%' AND VALOR > 100, locate, clone and
// index the clone. Then the one-field sort and the filter with QSortFilterProxyModel over a
// QStandardItemModel holding the same values, and the ratios (ours over theirs; below 1 is
// faster). Each dataset operation runs 3 times and its median is printed; the Qt ones run once
// (each takes seconds). Memory: raw_mb is the size of the values themselves (2 bytes per text
// character, 4 per integer and date, 8 per float); peak_mb the process's peak resident size
// during the dataset part (Qt libraries included), before the Qt models are built.
// Prints "name: value" lines.
//   build/bench_datasets [rows] [--no-qt]   (--no-qt: the dataset part only)

#include "kvdados.h"
#include "kvmemdataset.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

int gLinhas = 1000000;

double MbDaLinha(const char *chave)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith(chave))
            return linha.mid(int(qstrlen(chave))).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

double PicoMb()
{
    return MbDaLinha("VmHWM:");
}

double RssMb()
{
    return MbDaLinha("VmRSS:");
}

// Starts the peak count again from the current size (Linux 4.0 and later).
void ZeraPico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double Mede(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

struct Linha {
    int id;
    QString nome, cidade, estado;
    double valor, peso;
    int volumes, codigo;
    QDate emissao, vencto;
};

const char *kNomes[] = {"ANA",     "MARIANA", "JOÃO",    "JOSÉ",     "LUCIANA", "PEDRO",
                        "JULIANA", "CARLOS",  "BEATRIZ", "FERNANDO", "LUÍSA",   "RAFAEL",
                        "TATIANA", "BRUNO",   "CAMILA",  "DIEGO",    "ELIANE",  "FÁBIO",
                        "GABRIEL", "HELENA",  "IGOR",    "JANAÍNA",  "KARINA",  "LEONARDO"};
const char *kSobrenomes[] = {"SILVA", "SOUZA",   "OLIVEIRA", "SANTOS",    "PEREIRA",    "LIMA",   "CARVALHO",
                             "COSTA", "RIBEIRO", "ALMEIDA",  "CONCEIÇÃO", "GONÇALVES",  "ARAÚJO", "MARTINS",
                             "ROCHA", "DIAS",    "BARBOSA",  "MOREIRA",   "NASCIMENTO", "FREITAS"};
const char *kCidades[] = {"LAGES",    "FLORIANÓPOLIS",  "JOINVILLE", "BLUMENAU",     "CHAPECÓ",
                          "CRICIÚMA", "ITAJAÍ",         "CURITIBA",  "PORTO ALEGRE", "SÃO PAULO",
                          "CAMPINAS", "SANTOS",         "LONDRINA",  "MARINGÁ",      "CAXIAS DO SUL",
                          "PELOTAS",  "JARAGUÁ DO SUL", "TUBARÃO",   "CONCÓRDIA",    "RIO DO SUL"};
const char *kEstados[] = {"SC", "PR", "RS", "SP"};

// The rows, made one at a time from a fixed seed: the dataset and the Qt model get the same
// values and no copy of them is kept aside (it would count in the peak).
class Gerador
{
public:
    Linha Proxima()
    {
        Linha l;
        l.id = ++FId;
        l.nome = QString::fromUtf8(kNomes[FRnd() % std::size(kNomes)]) + QLatin1Char(' ') +
                 QString::fromUtf8(kSobrenomes[FRnd() % std::size(kSobrenomes)]) + QLatin1Char(' ') +
                 QString::number(FRnd() % 1000);
        const int c = int(FRnd() % std::size(kCidades));
        l.cidade = QString::fromUtf8(kCidades[c]);
        l.estado = QString::fromUtf8(kEstados[c % std::size(kEstados)]);
        l.valor = double(FRnd() % 1000000) / 100.0;
        l.peso = double(FRnd() % 100000) / 1000.0;
        l.volumes = int(FRnd() % 50) + 1;
        l.codigo = int(FRnd() % 100000000);
        l.emissao = FBase.addDays(int(FRnd() % 730));
        l.vencto = l.emissao.addDays(int(FRnd() % 90));
        return l;
    }
    static double BytesCrus(const Linha &l)
    {
        return 2.0 * double(l.nome.size() + l.cidade.size() + l.estado.size()) + 3 * 4 + 2 * 8 + 2 * 4;
    }

private:
    std::mt19937 FRnd{20261213};
    int FId = 0;
    const QDate FBase{2024, 1, 1};
};

void DefineCampos(TKVMemDataSet &ds)
{
    ds.FieldDefs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 60);
    ds.FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 40);
    ds.FieldDefs.Add(QStringLiteral("ESTADO"), TFieldType::ftString, 2);
    ds.FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("PESO"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("VOLUMES"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("EMISSAO"), TFieldType::ftDate);
    ds.FieldDefs.Add(QStringLiteral("VENCTO"), TFieldType::ftDate);
}

// Filter of the Qt comparison: the same test through the model's data().
class FiltroProxy : public QSortFilterProxyModel
{
public:
    bool ligado = false;

protected:
    bool filterAcceptsRow(int linha, const QModelIndex &pai) const override
    {
        if (!ligado) return true;
        const QAbstractItemModel *m = sourceModel();
        return m->data(m->index(linha, 1, pai)).toString().toUpper().contains(QLatin1String("ANA")) &&
               m->data(m->index(linha, 4, pai)).toDouble() > 100;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool semQt = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--no-qt") == 0)
            semQt = true;
        else
            gLinhas = std::max(1000, atoi(argv[i]));
    }
    std::printf("rows: %d\n", gLinhas);
    std::printf("fields: 10\n");

    // --- Dataset part -------------------------------------------------------------------------
    double rawBytes = 0;
    const int alvo = gLinhas - 7; // the row the locates look for (0-based)
    QString nomeAlvo;
    const double rssAntes = RssMb();
    TKVClientDataSet cds;
    DefineCampos(cds);
    cds.CreateDataSet();
    TField *f[10];
    for (int i = 0; i < 10; ++i)
        f[i] = cds.Fields()[size_t(i)].get();
    const double tAppend = Mede([&] {
        cds.DisableControls();
        Gerador g;
        for (int i = 0; i < gLinhas; ++i) {
            const Linha l = g.Proxima();
            rawBytes += Gerador::BytesCrus(l);
            if (i == alvo) nomeAlvo = l.nome;
            cds.Append();
            f[0]->SetAsInteger(l.id);
            f[1]->SetAsString(l.nome);
            f[2]->SetAsString(l.cidade);
            f[3]->SetAsString(l.estado);
            f[4]->SetAsFloat(l.valor);
            f[5]->SetAsFloat(l.peso);
            f[6]->SetAsInteger(l.volumes);
            f[7]->SetAsInteger(l.codigo);
            f[8]->SetValue(l.emissao);
            f[9]->SetValue(l.vencto);
            cds.Post();
        }
        cds.EnableControls();
    });
    std::printf("raw_mb: %.1f\n", rawBytes / 1048576.0);
    std::printf("append_s: %.3f\n", tAppend);
    std::printf("append_rows_per_s: %.0f\n", gLinhas / tAppend);
    std::printf("dataset_mb: %.1f\n", cds.BytesDosDados() / 1048576.0);
    std::fflush(stdout);

    std::vector<double> t1, t2, tf, tl, tls, tc;
    int filtradas = 0;
    for (int rep = 0; rep < 3; ++rep) {
        cds.SetIndexFieldNames(QString());
        t1.push_back(Mede([&] { cds.SetIndexFieldNames(QStringLiteral("NOME")); }));
        cds.SetIndexFieldNames(QString());
        cds.IndexDefs().Clear();
        TIndexDef &d =
            cds.IndexDefs().Add(QStringLiteral("I2"), QStringLiteral("CIDADE;VALOR;"), ixDescending);
        d.DescFields = QStringLiteral("VALOR;");
        t2.push_back(Mede([&] { cds.SetIndexName(QStringLiteral("I2")); }));
        cds.SetIndexName(QString());
        tf.push_back(Mede([&] {
            cds.SetFilter(QStringLiteral("UPPER(NOME) LIKE '%ANA%' AND VALOR > 100"));
            cds.SetFiltered(true);
        }));
        filtradas = cds.RecordCount();
        cds.SetFiltered(false);
        // Locate in natural order (a scan) of a row near the end, and in the order of NOME (a
        // binary search).
        tl.push_back(Mede([&] {
            if (!cds.Locate(QStringLiteral("ID"), alvo + 1) || cds.RecNo() != alvo + 1)
                qFatal("locate failed");
        }));
        cds.SetIndexFieldNames(QStringLiteral("NOME"));
        tls.push_back(Mede([&] {
            if (!cds.Locate(QStringLiteral("NOME"), nomeAlvo)) qFatal("locate failed");
        }));
        cds.SetIndexFieldNames(QString());
        tc.push_back(Mede([&] {
            TKVClientDataSet clone;
            clone.CloneCursor(cds, true);
            clone.SetIndexFieldNames(QStringLiteral("VALOR"));
            if (clone.RecordCount() != gLinhas) qFatal("clone count");
        }));
    }
    // The orders are checked once, outside the timing.
    cds.SetIndexFieldNames(QStringLiteral("NOME"));
    {
        QString antes;
        bool ok = true;
        TField *nome = cds.FieldByName(QStringLiteral("NOME"));
        for (int i = 1; i <= gLinhas; i += 997) {
            cds.SetRecNo(i);
            const QString s = nome->AsString();
            if (KVComparaTexto(antes, s) > 0) ok = false;
            antes = s;
        }
        if (!ok) qFatal("NOME order broken");
    }
    cds.SetIndexFieldNames(QString());
    const double sort1 = Mediana(t1), sort2 = Mediana(t2), filtro = Mediana(tf);
    std::printf("sort_1_s: %.3f\n", sort1);
    std::printf("sort_2_s: %.3f\n", sort2);
    std::printf("filter_s: %.3f\n", filtro);
    std::printf("filter_rows: %d\n", filtradas);
    std::printf("locate_scan_s: %.4f\n", Mediana(tl));
    std::printf("locate_indexed_s: %.6f\n", Mediana(tls));
    std::printf("clone_index_s: %.3f\n", Mediana(tc));
    const double pico = PicoMb();
    std::printf("rss_before_mb: %.1f\n", rssAntes);
    std::printf("peak_mb: %.1f\n", pico);
    std::printf("peak_over_raw: %.2f\n", pico / (rawBytes / 1048576.0));
    std::fflush(stdout);

    if (semQt) return 0;

    // --- Qt models ----------------------------------------------------------------------------
    cds.Close();
    ZeraPico();
    QStandardItemModel modelo(0, 10);
    const double tModelo = Mede([&] {
        Gerador g;
        for (int i = 0; i < gLinhas; ++i) {
            const Linha l = g.Proxima();
            QList<QStandardItem *> itens;
            itens.reserve(10);
            const QVariant valores[10] = {l.id,   l.nome,    l.cidade, l.estado,  l.valor,
                                          l.peso, l.volumes, l.codigo, l.emissao, l.vencto};
            for (const QVariant &v : valores) {
                auto *it = new QStandardItem;
                it->setData(v, Qt::DisplayRole);
                itens << it;
            }
            modelo.appendRow(itens);
        }
    });
    std::printf("qstandarditemmodel_build_s: %.3f\n", tModelo);
    std::fflush(stdout);

    FiltroProxy proxy;
    proxy.setDynamicSortFilter(false);
    proxy.setSourceModel(&modelo);
    proxy.rowCount();
    const double qSort1 = Mede([&] { proxy.sort(1, Qt::AscendingOrder); });
    std::printf("qsfpm_sort_1_s: %.3f\n", qSort1);
    std::fflush(stdout);
    proxy.sort(-1);
    proxy.ligado = true;
    const double qFiltro = Mede([&] {
        proxy.invalidate();
        proxy.rowCount();
    });
    if (proxy.rowCount() != filtradas) std::printf("qsfpm_filter_rows_differ: %d\n", proxy.rowCount());
    std::printf("qsfpm_filter_s: %.3f\n", qFiltro);
    std::printf("qsfpm_peak_mb: %.1f\n", PicoMb());
    std::printf("sort_vs_qsfpm: %.3f\n", sort1 / qSort1);
    std::printf("filter_vs_qsfpm: %.3f\n", filtro / qFiltro);
    return 0;
}
