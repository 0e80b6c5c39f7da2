// Indexes and clone cursors of the in-memory datasets: orders (stable, descending lists, nulls,
// accents, long texts), index definitions of each kind, index errors, records posted into an
// ordered dataset, locate on an order, clones sharing rows, and copies.

#include "kvdados.h"
#include "kvdatasetteste.h"
#include "kverros.h"
#include "kvmemdataset.h"

#include <QTest>

using kvtest::Coluna;
using kvtest::Preenche;

namespace
{

// ID integer, NOME text(300), CIDADE text(20), VALOR float, DIA date.
template <typename DS> void Fixture(DS &ds)
{
    // Five columns of different types; NOME is 300 wide so that the long-text test can store its
    // longest text, 280 characters.
    ds.FieldDefs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 300);
    ds.FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 20);
    ds.FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("DIA"), TFieldType::ftDate);
    ds.CreateDataSet();
    // A default QVariant, for the cells that the orders below treat as null.
    const QVariant nulo;
    // Rows built for ties and near-ties: three Álvaro spellings and two Ana spellings that differ
    // only in accent or case, three rows in Lages and two in Blumenau, VALOR 20 on IDs 1 and 3,
    // the same DIA on IDs 1 and 5, and a null VALOR (ID 5) and a null DIA (ID 3).
    Preenche(ds, {{1, "Bruno", "Lages", 20.0, QDate(2024, 3, 5)},
                  {2, "álvaro", "Blumenau", 5.5, QDate(2024, 1, 1)},
                  {3, "Ana", "Lages", 20.0, nulo},
                  {4, "Alvaro", "Chapecó", -1.0, QDate(2023, 12, 31)},
                  {5, "ana", "Blumenau", nulo, QDate(2024, 3, 5)},
                  {6, "Álvaro", "Lages", 7.25, QDate(2024, 2, 1)}});
}

// The ID column as Coluna reads it, joined with commas, so that a whole order is compared as one
// string such as "5,4,2,6,1,3".
QString Ids(const TDataSet &ds)
{
    return Coluna(ds, QStringLiteral("ID")).join(QLatin1Char(','));
}

// Runs the action and returns the message of the EDatabaseError it throws, or an empty string when
// it throws nothing. Any other exception type passes through to the test.
QString Erro(const std::function<void()> &acao)
{
    try {
        acao();
    } catch (const EDatabaseError &e) {
        return e.Message();
    }
    return {};
}

} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies the rows its partner runs
// once per row.
class TstKVDataSetIndice : public QObject
{
    Q_OBJECT
private slots:
    void indexFieldNames_data();
    void indexFieldNames();
    void textosLongosEIguaisNoComeco();
    void definicoesDeIndice_data();
    void definicoesDeIndice();
    void indiceDesligadoNaTabelaDeMemoria();
    void indiceComCampoInexistente_data();
    void indiceComCampoInexistente();
    void limparDefinicoesVoltaAOrdemNatural();
    void passosDeOrdenacaoDoGrid();
    void registroGravadoVaiParaSeuLugar();
    void locateNaOrdemAchaOPrimeiro_data();
    void locateNaOrdemAchaOPrimeiro();
    void cloneCompartilhaRegistros();
    void edicaoDeRegistroApagadoPorOutroCursor();
    void cloneComOuSemConfiguracao();
    void segundoCursorNoBeforePost();
    void escalaDeCorPeloClone();
    void copiaDeOutroDataSet();
};

void TstKVDataSetIndice::indexFieldNames_data()
{
    QTest::addColumn<QString>("campos");
    QTest::addColumn<QString>("ids");
    // Equal keys keep the order they were appended in; nulls come first.
    QTest::newRow("texto sem acento e caixa primeiro") << "NOME"
                                                       << "4,6,2,3,5,1";
    // Null first (5), then -1 (4), 5.5 (2), 7.25 (6), and the two 20s in append order (1 before
    // 3).
    QTest::newRow("numero com nulo") << "VALOR"
                                     << "5,4,2,6,1,3";
    // Null DIA (3) first, then the dates in ascending order; IDs 1 and 5 share a date and keep
    // append order.
    QTest::newRow("data com nulo") << "DIA"
                                   << "3,4,2,6,1,5";
    // Blumenau (2,5), Chapecó (4), Lages (1,3,6): within each city the rows stay in append order.
    QTest::newRow("estavel em iguais") << "CIDADE"
                                       << "2,5,4,1,3,6";
    // Second key inside each city: in Blumenau the null VALOR of 5 comes before the 5.5 of 2; in
    // Lages 7.25 (6) comes before 20 (1, 3).
    QTest::newRow("duas chaves") << "CIDADE;VALOR"
                                 << "5,2,4,6,1,3";
    // Names are trimmed and the empty piece after the last semicolon is ignored. ID as the second
    // key gives the same result as the stable single-key order.
    QTest::newRow("com ponto e virgula no fim e espacos") << " CIDADE ; ID ;"
                                                          << "2,5,4,1,3,6";
    // Field names in the list match regardless of case.
    QTest::newRow("nome minusculo") << "valor"
                                    << "5,4,2,6,1,3";
    // An empty list removes the order, and the rows come back in append order.
    QTest::newRow("vazio: ordem natural") << ""
                                          << "1,2,3,4,5,6";
}

// Each row runs on both dataset kinds with the same expectations. The client dataset is also read
// a second way through kvtest::Percorre, which must agree with Coluna.
void TstKVDataSetIndice::indexFieldNames()
{
    QFETCH(QString, campos);
    QFETCH(QString, ids);
    TKVClientDataSet cds;
    Fixture(cds);
    cds.SetIndexFieldNames(campos);
    QCOMPARE(Ids(cds), ids);
    // Checks the order again through kvtest::Percorre on the same client dataset.
    QCOMPARE(kvtest::Percorre(cds, QStringLiteral("ID")).join(QLatin1Char(',')), ids);
    TKVMemTable mem;
    Fixture(mem);
    mem.SetIndexFieldNames(campos);
    QCOMPARE(Ids(mem), ids);
}

// Texts that share a long beginning, of lengths around the points where the sort compares
// them piecewise, order as a plain comparison says, ascending and descending.
void TstKVDataSetIndice::textosLongosEIguaisNoComeco()
{
    // Only the field definitions of the fixture are used; its six rows are removed below.
    TKVClientDataSet ds;
    Fixture(ds);
    ds.EmptyDataSet();
    QStringList textos;
    // Repeated ten times, this gives 360 characters, so even the longest cut (280) is a plain
    // prefix.
    const QString base = QStringLiteral("TRANSPORTADORA DE CARGAS DO SUL LTDA");
    for (int corte : {8, 15, 16, 17, 31, 32, 33, 255, 256, 257, 280}) {
        QString t = base.repeated(10).left(corte);
        // Six texts per cut: the prefix, the prefix plus "A", "a", "Á" or "B", and the prefix one
        // character shorter plus "b". For cut 8 the last one is the first seven characters plus
        // "b", which differs only at the final position.
        textos << t << t + QStringLiteral("A") << t + QStringLiteral("a") << t + QStringLiteral("Á")
               << t + QStringLiteral("B") << t.left(corte - 1) + QStringLiteral("b");
    }
    // A null string, an empty string and a one-letter text. The null one is never written to NOME
    // (see the append loop), so the field stays null; the empty one is written.
    textos << QString() << QStringLiteral("") << QStringLiteral("Z");
    // Appended out of order (a fixed shuffle), so that no order comes for free.
    for (qsizetype i = textos.size() - 1; i > 0; --i)
        textos.swapItemsAt(i, (i * 7919) % (i + 1));
    int id = 0;
    for (const QString &t : textos) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(++id);
        // Leaves NOME null for the null text, so it is the only null key.
        if (!t.isNull()) ds.FieldByName(QStringLiteral("NOME"))->SetAsString(t);
        ds.Post();
    }
    // Copied after the shuffle, so this list is in append order. The stable sort then breaks ties
    // the same way the dataset's stable order does.
    QStringList esperado = textos;
    std::stable_sort(esperado.begin(), esperado.end(), [](const QString &a, const QString &b) {
        // Null sorts before every text, the empty one included; otherwise KVComparaTexto decides.
        if (a.isNull() != b.isNull()) return a.isNull();
        return KVComparaTexto(a, b) < 0;
    });
    ds.SetIndexFieldNames(QStringLiteral("NOME"));
    QCOMPARE(Coluna(ds, QStringLiteral("NOME")), esperado);

    // A named definition whose only option is descending; the ascending IndexFieldNames order
    // stays in effect until SetIndexName switches to it.
    TIndexDef &desc = ds.IndexDefs().Add(QStringLiteral("D"), QStringLiteral("NOME;"), ixDescending);
    Q_UNUSED(desc);
    ds.SetIndexName(QStringLiteral("D"));
    // The whole ascending list reversed, which also moves the null text from first to last.
    std::reverse(esperado.begin(), esperado.end());
    QCOMPARE(Coluna(ds, QStringLiteral("NOME")), esperado);
}

void TstKVDataSetIndice::definicoesDeIndice_data()
{
    QTest::addColumn<bool>("tabelaDeMemoria");
    QTest::addColumn<QString>("campos");
    QTest::addColumn<QString>("descendentes");
    QTest::addColumn<QString>("semCaixa");
    QTest::addColumn<int>("opcoes");
    QTest::addColumn<QString>("ids");
    // Every case runs once on the client dataset and once on the memory table, with the same
    // expected order.
    for (const bool mem : {false, true}) {
        const QByteArray k = mem ? "tabela de memoria: " : "client dataset: ";
        // With DescFields given, only VALOR descends even though ixDescending is set. The expected
        // order is Blumenau 2 (5.5) then 5 (null last), Chapecó 4, then Lages 1 and 3 (20, still
        // in append order) and 6 (7.25).
        QTest::newRow(k + "segunda descendente") << mem << "CIDADE;VALOR;"
                                                 << "VALOR;"
                                                 << "" << int(ixDescending) << "2,5,4,1,3,6";
        // DescFields alone, with no options, makes CIDADE descend: Lages 6,1,3 by ascending VALOR,
        // then Chapecó 4, then Blumenau 5 (null) and 2.
        QTest::newRow(k + "primeira descendente") << mem << "CIDADE;VALOR;"
                                                  << "CIDADE;"
                                                  << "" << 0 << "6,1,3,4,5,2";
        // With ixDescending and an empty DescFields, both keys descend: Lages 6,3,1, then Chapecó
        // 4, then Blumenau 5,2.
        QTest::newRow(k + "opcao descendente sem lista: todas") << mem << "CIDADE;ID;"
                                                                << ""
                                                                << "" << int(ixDescending) << "6,3,1,4,5,2";
        // Descending VALOR puts the null (5) after -1 (4), while the equal 20s of 1 and 3 keep
        // append order.
        QTest::newRow(k + "nulos por ultimo quando descendente") << mem << "VALOR;"
                                                                 << "VALOR;"
                                                                 << "" << 0 << "1,3,6,2,4,5";
        // With NOME case-insensitive, álvaro (2) and Álvaro (6) become equal and keep append
        // order, but Alvaro (4) still comes first. Ana (3) and ana (5) also keep append order.
        QTest::newRow(k + "sem caixa: empates na ordem natural") << mem << "NOME;"
                                                                 << ""
                                                                 << "NOME;" << 0 << "4,2,6,3,5,1";
        // ixCaseInsensitive makes the case variants equal, so the descending ID decides among
        // them: 6 before 2, and 5 before 3.
        QTest::newRow(k + "opcao sem caixa") << mem << "NOME;ID;"
                                             << "ID;"
                                             << "" << int(ixCaseInsensitive) << "4,6,2,5,3,1";
    }
}

void TstKVDataSetIndice::definicoesDeIndice()
{
    QFETCH(bool, tabelaDeMemoria);
    QFETCH(QString, campos);
    QFETCH(QString, descendentes);
    QFETCH(QString, semCaixa);
    QFETCH(int, opcoes);
    QFETCH(QString, ids);
    TKVClientDataSet cds;
    TKVMemTable mem;
    // A reference to whichever kind this row tests. The other instance stays unopened.
    TKVMemDataSet &ds = tabelaDeMemoria ? static_cast<TKVMemDataSet &>(mem) : cds;
    Fixture(ds);
    // The two kinds keep their index definitions behind different accessors.
    TIndexDefs &defs = tabelaDeMemoria ? mem.Indexes() : cds.IndexDefs();
    TIndexDef &d = defs.Add(QStringLiteral("INDICE12_345"), campos, opcoes);
    d.DescFields = descendentes;
    d.CaseInsFields = semCaixa;
    ds.SetIndexName(QStringLiteral("INDICE12_345"));
    QCOMPARE(Ids(ds), ids);
    // An empty index name returns to append order.
    ds.SetIndexName(QString());
    QCOMPARE(Ids(ds), QStringLiteral("1,2,3,4,5,6"));
}

void TstKVDataSetIndice::indiceDesligadoNaTabelaDeMemoria()
{
    TKVMemTable mem;
    Fixture(mem);
    TIndexDef &d = mem.Indexes().Add(QStringLiteral("V"), QStringLiteral("VALOR;"));
    mem.SetIndexName(QStringLiteral("V"));
    QCOMPARE(Ids(mem), QStringLiteral("5,4,2,6,1,3"));
    // Switching the indexes off keeps the chosen name but shows append order. Switching them on
    // again brings the VALOR order back.
    mem.SetIndexesActive(false);
    QCOMPARE(mem.IndexName(), QStringLiteral("V"));
    QCOMPARE(Ids(mem), QStringLiteral("1,2,3,4,5,6"));
    mem.SetIndexesActive(true);
    QCOMPARE(Ids(mem), QStringLiteral("5,4,2,6,1,3"));

    // An index that is not active cannot be chosen; the order stays.
    d.Active = false;
    mem.Indexes().Add(QStringLiteral("N"), QStringLiteral("NOME;")).Active = false;
    QCOMPARE(Erro([&] { mem.SetIndexName(QStringLiteral("N")); }), QStringLiteral("Index 'N' is not active"));
    QCOMPARE(mem.IndexName(), QStringLiteral("V"));
    QCOMPARE(Ids(mem), QStringLiteral("5,4,2,6,1,3"));
}

void TstKVDataSetIndice::indiceComCampoInexistente_data()
{
    QTest::addColumn<QString>("acao");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("IndexFieldNames") << "campos"
                                     << "Field 'CIDADES' not found";
    QTest::newRow("definicao") << "definicao"
                               << "Field 'CIDADES' not found";
    QTest::newRow("lista descendente") << "descendente"
                                       << "Field 'VALORES' not found";
    QTest::newRow("indice desconhecido") << "nome"
                                         << "Index 'NENHUM' not found";
}

// An index naming a missing field, or an unknown index: a clear error, the order, the index
// settings and the current record as they were.
void TstKVDataSetIndice::indiceComCampoInexistente()
{
    QFETCH(QString, acao);
    QFETCH(QString, mensagem);
    TKVClientDataSet ds;
    Fixture(ds);
    // The state that must survive the failure: VALOR order, with the fourth row current, which is
    // ID 6 in the order 5,4,2,6,1,3.
    ds.SetIndexFieldNames(QStringLiteral("VALOR"));
    ds.SetRecNo(4);
    // The definition names a missing field, CIDADES. For the descending case, its Fields are made
    // valid and the bad name moves to DescFields instead.
    TIndexDef &d = ds.IndexDefs().Add(QStringLiteral("RUIM"), QStringLiteral("NOME;CIDADES;"));
    if (acao == QLatin1String("descendente")) {
        d.Fields = QStringLiteral("NOME;");
        d.DescFields = QStringLiteral("VALORES;");
    }
    const QString erro = Erro([&] {
        if (acao == QLatin1String("campos"))
            ds.SetIndexFieldNames(QStringLiteral("NOME;CIDADES"));
        else if (acao == QLatin1String("nome"))
            ds.SetIndexName(QStringLiteral("NENHUM"));
        else
            ds.SetIndexName(QStringLiteral("RUIM"));
    });
    QCOMPARE(erro, mensagem);
    QCOMPARE(ds.IndexFieldNames(), QStringLiteral("VALOR"));
    // Still empty, because the order before the failure came from IndexFieldNames and the failed
    // SetIndexName call did not set a name.
    QCOMPARE(ds.IndexName(), QString());
    QCOMPARE(Ids(ds), QStringLiteral("5,4,2,6,1,3"));
    // The current record is still ID 6, and Next goes on to ID 1 in the kept order.
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 6);
    ds.Next();
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);

    // Set before the dataset is open: the open reports it and leaves the rows unordered.
    TKVMemTable mem;
    // Set while the table has no fields yet, so the name is checked only when CreateDataSet opens
    // it.
    mem.SetIndexFieldNames(QStringLiteral("CIDADES"));
    mem.FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 20);
    QCOMPARE(Erro([&] { mem.CreateDataSet(); }), QStringLiteral("Field 'CIDADES' not found"));
    // The error comes after the table is open, and the bad field list is cleared rather than kept.
    QVERIFY(mem.Active());
    QCOMPARE(mem.IndexFieldNames(), QString());
}

void TstKVDataSetIndice::limparDefinicoesVoltaAOrdemNatural()
{
    TKVClientDataSet ds;
    Fixture(ds);
    // A definition on VALOR; choosing it gives the same order as IndexFieldNames VALOR.
    ds.IndexDefs().Add(QStringLiteral("I"), QStringLiteral("VALOR;"));
    ds.SetIndexName(QStringLiteral("I"));
    QCOMPARE(Ids(ds), QStringLiteral("5,4,2,6,1,3"));
    // Update and then Clear, the same two calls the grid click makes below. Clearing also drops
    // the chosen name, so the order falls back to append order and the name can no longer be
    // chosen.
    ds.IndexDefs().Update();
    ds.IndexDefs().Clear();
    QCOMPARE(ds.IndexName(), QString());
    QCOMPARE(Ids(ds), QStringLiteral("1,2,3,4,5,6"));
    QCOMPARE(Erro([&] { ds.SetIndexName(QStringLiteral("I")); }), QStringLiteral("Index 'I' not found"));
}

// The order of steps the grid takes on each title click (switch the memory table's indexes
// off, read the current definition, clear, add a new one, choose it): every intermediate
// state is accepted and the final order is that of the new definition.
void TstKVDataSetIndice::passosDeOrdenacaoDoGrid()
{
    TKVMemTable mem;
    Fixture(mem);
    TKVClientDataSet cds;
    Fixture(cds);
    // One grid title click. The memoria flag says whether ds is the memory table, whose indexes
    // are switched off around the change of definitions.
    const auto clique = [](TKVMemDataSet &ds, TIndexDefs &defs, const QString &nome, const QString &campos,
                           const QString &desc, bool memoria) {
        if (memoria) static_cast<TKVMemTable &>(ds).SetIndexesActive(false);
        // The first click finds no chosen index and skips the clearing. Later clicks unselect the
        // index before clearing, so no chosen name points at a removed definition.
        if (!ds.IndexName().isEmpty() && defs.Count() > 0) {
            ds.SetIndexName(QString());
            defs.Update();
            defs.Clear();
        }
        TIndexDef &d = defs.Add(nome, campos);
        d.DescFields = desc;
        // The client dataset also gets ixDescending when a descending list is given; with the list
        // present, only the listed fields descend.
        if (!memoria && !desc.isEmpty()) d.Options = ixDescending;
        if (memoria) {
            d.Active = true;
            static_cast<TKVMemTable &>(ds).SetIndexesActive(true);
        }
        ds.SetIndexName(nome);
        ds.First();
    };
    // mem and cds are separate datasets, each with its own definitions, so each pass starts from
    // an empty list.
    for (const bool memoria : {true, false}) {
        TKVMemDataSet &ds = memoria ? static_cast<TKVMemDataSet &>(mem) : cds;
        TIndexDefs &defs = memoria ? mem.Indexes() : cds.IndexDefs();
        clique(ds, defs, QStringLiteral("INDICE01_001"), QStringLiteral("CIDADE;"), QString(), memoria);
        QCOMPARE(Ids(ds), QStringLiteral("2,5,4,1,3,6"));
        clique(ds, defs, QStringLiteral("INDICE01_002"), QStringLiteral("CIDADE;VALOR;"), QString(), memoria);
        QCOMPARE(Ids(ds), QStringLiteral("5,2,4,6,1,3"));
        // CIDADE ascending with VALOR descending: Blumenau 2 then 5 (null last), Chapecó 4, then
        // Lages 1 and 3 and then 6.
        clique(ds, defs, QStringLiteral("INDICE01_003"), QStringLiteral("CIDADE;VALOR;"),
               QStringLiteral("VALOR;"), memoria);
        QCOMPARE(Ids(ds), QStringLiteral("2,5,4,1,3,6"));
        // Each click clears before adding, so only the last definition is left, and First leaves
        // the first record current.
        QCOMPARE(defs.Count(), 1);
        QCOMPARE(ds.RecNo(), 1);
    }
}

// A record posted into an ordered dataset goes to its place and stays current; an edit that
// changes its key moves it.
void TstKVDataSetIndice::registroGravadoVaiParaSeuLugar()
{
    TKVClientDataSet ds;
    Fixture(ds);
    ds.SetIndexFieldNames(QStringLiteral("VALOR"));
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
    ds.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(6);
    // VALOR 6 lies between 5.5 (2) and 7.25 (6), so ID 7 lands fourth, and RecNo counts in index
    // order.
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("5,4,2,7,6,1,3"));
    QCOMPARE(ds.RecNo(), 4);
    // Equal keys: a new record goes after the records it equals.
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(8);
    ds.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(20);
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("5,4,2,7,6,1,3,8"));
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 8);

    // ID 4 holds the smallest VALOR (-1); raising it to 100 moves it past every other row to the
    // last place, and it stays current.
    QVERIFY(ds.Locate(QStringLiteral("ID"), 4));
    ds.Edit();
    ds.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(100);
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("5,2,7,6,1,3,8,4"));
    QCOMPARE(ds.RecNo(), 8);
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    // An edit that keeps the key keeps the place.
    ds.SetRecNo(5);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Mudou"));
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("5,2,7,6,1,3,8,4"));
    QCOMPARE(ds.RecNo(), 5);
    // Insert put 8 before the record that was current (7) in the natural order.
    ds.SetIndexFieldNames(QString());
    QCOMPARE(Ids(ds), QStringLiteral("1,2,3,4,5,6,8,7"));
}

void TstKVDataSetIndice::locateNaOrdemAchaOPrimeiro_data()
{
    QTest::addColumn<QString>("indice");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QVariant>("chave");
    QTest::addColumn<int>("id");
    // Three rows hold VALOR 20 (1, 3 and the added 7); the first in the order is 1. The key is an
    // integer matched against the float column.
    QTest::newRow("ascendente") << "VALOR"
                                << "VALOR" << QVariant(20) << 1;
    // In descending order the 20s come first, still in append order, so 1 is again the first.
    QTest::newRow("descendente") << "-VALOR"
                                 << "VALOR" << QVariant(20) << 1;
    // Both 5 and the added 8 have a null VALOR, and 5 comes first.
    QTest::newRow("nulo") << "VALOR"
                          << "VALOR" << QVariant() << 5;
    QTest::newRow("texto") << "CIDADE"
                           << "CIDADE" << QVariant("Lages") << 1;
    // A prefix of a stored city is not a match; an id of 0 means Locate must return false.
    QTest::newRow("texto ausente") << "CIDADE"
                                   << "CIDADE" << QVariant("Lage") << 0;
    // A key above every stored value, so the search runs off the end of the order.
    QTest::newRow("maior que todos") << "VALOR"
                                     << "VALOR" << QVariant(1000) << 0;
    // The order is on VALOR but the search is on CIDADE. In VALOR order the first Blumenau row is
    // 5 (null VALOR), ahead of 8 and 2.
    QTest::newRow("outro campo") << "VALOR"
                                 << "CIDADE" << QVariant("Blumenau") << 5;
}

// On a dataset ordered by the located field the search is a binary one; it must find the
// same record a scan of the order would: the first of the equal ones.
void TstKVDataSetIndice::locateNaOrdemAchaOPrimeiro()
{
    QFETCH(QString, indice);
    QFETCH(QString, campo);
    QFETCH(QVariant, chave);
    QFETCH(int, id);
    TKVClientDataSet ds;
    Fixture(ds);
    // Adds a third VALOR 20 in Lages (7) and a second null VALOR in Blumenau (8), so each searched
    // key has several equal rows.
    Preenche(ds, {{7, "X", "Lages", 20.0}, {8, "Y", "Blumenau", QVariant()}});
    // A leading '-' selects a named descending definition on the rest of the string instead of
    // IndexFieldNames.
    if (indice.startsWith(QLatin1Char('-'))) {
        ds.IndexDefs().Add(QStringLiteral("D"), indice.mid(1), ixDescending);
        ds.SetIndexName(QStringLiteral("D"));
    } else {
        ds.SetIndexFieldNames(indice);
    }
    // Starts from the last record, so the result cannot depend on searching forward from the
    // current position.
    ds.Last();
    QCOMPARE(ds.Locate(campo, chave), id != 0);
    if (id) QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), id);
    // The same search by a scan (case-insensitive option), for comparison.
    if (id && chave.typeId() == QMetaType::QString) {
        ds.Last();
        QVERIFY(ds.Locate(campo, chave, loCaseInsensitive));
        QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), id);
    }
}

void TstKVDataSetIndice::cloneCompartilhaRegistros()
{
    TKVClientDataSet fonte;
    Fixture(fonte);
    TKVMemTable clone;
    // With true, the clone starts in append order and unfiltered, whatever the source has;
    // cloneComOuSemConfiguracao checks this.
    clone.CloneCursor(fonte, true);
    clone.SetIndexFieldNames(QStringLiteral("VALOR"));
    clone.Last();
    fonte.SetRecNo(2);
    // Own order and position.
    QCOMPARE(Ids(fonte), QStringLiteral("1,2,3,4,5,6"));
    QCOMPARE(Ids(clone), QStringLiteral("5,4,2,6,1,3"));
    QCOMPARE(clone.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    QCOMPARE(fonte.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // Changes through either show in the other, in its own order.
    Preenche(fonte, {{7, "Novo", "Lages", 6.0}});
    QCOMPARE(Ids(clone), QStringLiteral("5,4,2,7,6,1,3"));
    QCOMPARE(clone.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    QVERIFY(clone.Locate(QStringLiteral("ID"), 4));
    clone.Edit();
    clone.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(99);
    clone.Post();
    // The edit posted through the clone (VALOR 99) is read through the source, and the delete
    // through the clone removes ID 4 from the source too.
    QVERIFY(fonte.Locate(QStringLiteral("ID"), 4));
    QCOMPARE(fonte.FieldByName(QStringLiteral("VALOR"))->AsFloat(), 99.0);
    clone.Delete();
    QCOMPARE(Ids(fonte), QStringLiteral("1,2,3,5,6,7"));
    // The source's own filter does not limit the clone.
    fonte.SetFilter(QStringLiteral("CIDADE = 'Lages'"));
    fonte.SetFiltered(true);
    QCOMPARE(Ids(fonte), QStringLiteral("1,3,6,7"));
    // Six rows are left after the delete, and the clone counts all of them despite the source's
    // filter.
    QCOMPARE(clone.RecordCount(), 6);
    // Emptied through the source: the clone is empty too; closed source: the clone keeps going.
    fonte.EmptyDataSet();
    QVERIFY(clone.IsEmpty());
    // A row appended through the clone shows in the source once its filter is off, and the clone
    // goes on reading it after the source closes.
    Preenche(clone, {{9, "Depois"}});
    fonte.SetFiltered(false);
    QCOMPARE(Ids(fonte), QStringLiteral("9"));
    fonte.Close();
    QCOMPARE(Ids(clone), QStringLiteral("9"));
    // A clone can be taken only from an open source.
    TKVClientDataSet outro;
    QCOMPARE(Erro([&] { outro.CloneCursor(fonte, true); }),
             QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// A record deleted through a clone while another cursor edits it: the edit cannot be posted
// (it would land on another record), and the other records keep their values.
void TstKVDataSetIndice::edicaoDeRegistroApagadoPorOutroCursor()
{
    TKVClientDataSet fonte;
    Fixture(fonte);
    // Ordered by ID, which is also the append order, so the expected NOME lists follow the IDs
    // 1,2,4,5,6.
    fonte.SetIndexFieldNames(QStringLiteral("ID"));
    TKVClientDataSet clone;
    clone.CloneCursor(fonte, true);
    QVERIFY(fonte.Locate(QStringLiteral("ID"), 3));
    fonte.Edit();
    fonte.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Editado"));
    QVERIFY(clone.Locate(QStringLiteral("ID"), 3));
    clone.Delete();
    QCOMPARE(Erro([&] { fonte.Post(); }), QStringLiteral("Record not found or deleted by another cursor"));
    // The failed post leaves the source in edit state, so Cancel is still needed to drop the
    // pending change.
    QCOMPARE(fonte.State(), TDataSetState::dsEdit);
    fonte.Cancel();
    QCOMPARE(Coluna(fonte, QStringLiteral("NOME")),
             QStringList({"Bruno", "álvaro", "Alvaro", "ana", "Álvaro"}));

    // Hidden from the editing cursor's filter by a change through the clone: the edit is
    // stored on its own record all the same, and shows again when it passes.
    fonte.SetFilter(QStringLiteral("CIDADE = 'Lages'"));
    fonte.SetFiltered(true);
    QVERIFY(fonte.Locate(QStringLiteral("ID"), 6));
    fonte.Edit();
    QVERIFY(clone.Locate(QStringLiteral("ID"), 6));
    clone.Edit();
    clone.FieldByName(QStringLiteral("CIDADE"))->SetAsString(QStringLiteral("Lajes"));
    clone.Post();
    // Setting CIDADE back to Lages makes the record pass the source's filter again, so it shows
    // among 1 and 6 after the post.
    fonte.FieldByName(QStringLiteral("CIDADE"))->SetAsString(QStringLiteral("Lages"));
    fonte.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Voltou"));
    fonte.Post();
    QCOMPARE(Ids(fonte), QStringLiteral("1,6"));
    QCOMPARE(fonte.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Voltou"));
    // The clone has no order of its own, so it reads in append order; ID 3 stays deleted and ID 6
    // carries the new name.
    QCOMPARE(Coluna(clone, QStringLiteral("NOME")),
             QStringList({"Bruno", "álvaro", "Alvaro", "ana", "Voltou"}));
}

void TstKVDataSetIndice::cloneComOuSemConfiguracao()
{
    TKVMemTable fonte;
    Fixture(fonte);
    // CIDADE ascending with ID descending. After the filter removes ID 2, the order is Blumenau 5,
    // Chapecó 4, then Lages 6,3,1.
    fonte.Indexes().Add(QStringLiteral("C"), QStringLiteral("CIDADE;ID;")).DescFields = QStringLiteral("ID;");
    fonte.SetIndexName(QStringLiteral("C"));
    fonte.SetFilter(QStringLiteral("ID <> 2"));
    fonte.SetFiltered(true);
    QCOMPARE(Ids(fonte), QStringLiteral("5,4,6,3,1"));

    TKVMemTable semNada;
    semNada.CloneCursor(fonte, true);
    QCOMPARE(Ids(semNada), QStringLiteral("1,2,3,4,5,6"));
    QVERIFY(!semNada.Filtered());

    TKVMemTable daFonte;
    // With false,false the clone takes the source's definitions, chosen index and filter.
    daFonte.CloneCursor(fonte, false, false);
    QCOMPARE(Ids(daFonte), QStringLiteral("5,4,6,3,1"));
    QCOMPARE(daFonte.IndexName(), QStringLiteral("C"));
    QCOMPARE(daFonte.Indexes().Count(), 1);
    QCOMPARE(daFonte.Filter(), QStringLiteral("ID <> 2"));

    // Order and filter are set on the table before it is cloned. With false,true they are kept:
    // the rows with VALOR above 6 are 1 (20), 3 (20) and 6 (7.25), which order as 6,1,3.
    TKVMemTable propria;
    propria.SetIndexFieldNames(QStringLiteral("VALOR"));
    propria.SetFilter(QStringLiteral("VALOR > 6"));
    propria.SetFiltered(true);
    propria.CloneCursor(fonte, false, true);
    QCOMPARE(Ids(propria), QStringLiteral("6,1,3"));
}

// The single-choice rule of the quote lists: before a row with Sel = S is stored, a second
// cursor limited to that invoice's rows unticks the others, posting each.
void TstKVDataSetIndice::segundoCursorNoBeforePost()
{
    TKVClientDataSet cotacoes;
    cotacoes.FieldDefs.Add(QStringLiteral("Sel"), TFieldType::ftString, 1);
    cotacoes.FieldDefs.Add(QStringLiteral("Fatura"), TFieldType::ftString, 7);
    cotacoes.FieldDefs.Add(QStringLiteral("ValorFrete"), TFieldType::ftFloat);
    cotacoes.CreateDataSet();
    Preenche(cotacoes,
             {{"S", "0000001", 30.0}, {"N", "0000001", 10.0}, {"S", "0000002", 5.0}, {"N", "0000001", 20.0}});
    // In ValorFrete order the rows are 5 (invoice 2, S), 10 (N), 20 (N) and 30 (S), the last three
    // on invoice 0000001.
    cotacoes.SetIndexFieldNames(QStringLiteral("ValorFrete"));
    cotacoes.BeforePost = [](TDataSet *d) {
        if (d->FieldByName(QStringLiteral("Sel"))->AsString() != QLatin1String("S")) return;
        TKVClientDataSet outro;
        // A local clone, destroyed when the handler returns. It reads the stored rows, so the row
        // being posted still shows its old Sel N and is not unticked; only the 30 row is changed.
        outro.CloneCursor(*d, true);
        outro.SetFilter(QStringLiteral("Fatura = '") + d->FieldByName(QStringLiteral("Fatura"))->AsString() +
                        "'");
        outro.SetFiltered(true);
        for (outro.First(); !outro.Eof(); outro.Next()) {
            if (outro.FieldByName(QStringLiteral("Sel"))->AsString() == QLatin1String("S")) {
                outro.Edit();
                outro.FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("N"));
                outro.Post();
            }
        }
    };
    // Ticks the 20 row of invoice 0000001, which already has the 30 row ticked.
    QVERIFY(cotacoes.Locate(QStringLiteral("ValorFrete"), 20.0));
    cotacoes.Edit();
    cotacoes.FieldByName(QStringLiteral("Sel"))->SetAsString(QStringLiteral("S"));
    cotacoes.Post();
    QCOMPARE(Coluna(cotacoes, QStringLiteral("ValorFrete")), QStringList({"5", "10", "20", "30"}));
    // Invoice 2 keeps its tick, the 30 row is unticked, and the 20 row is stored as ticked. The
    // edited record stays current, and the dataset is back in browse state.
    QCOMPARE(Coluna(cotacoes, QStringLiteral("Sel")), QStringList({"S", "N", "S", "N"}));
    QCOMPARE(cotacoes.FieldByName(QStringLiteral("ValorFrete"))->AsFloat(), 20.0);
    QCOMPARE(cotacoes.State(), TDataSetState::dsBrowse);
}

// The grid's colour scale: a clone ordered by the column, positioned on the first record
// equal to a cell's value; its RecNo ranks the value, equal values sharing the first rank.
void TstKVDataSetIndice::escalaDeCorPeloClone()
{
    TKVMemTable grid;
    Fixture(grid);
    TKVMemTable escala;
    // A cursor over the grid's rows with its own position, so walking and locating in the scale
    // does not move the grid.
    escala.CloneCursor(grid, false, false);
    QList<int> ranks;
    for (grid.First(); !grid.Eof(); grid.Next()) {
        // Set again on every pass, before each lookup.
        escala.SetIndexFieldNames(QStringLiteral("VALOR"));
        // A null cell locates the null row, which is first in VALOR order. Its rank of 1 shows in
        // the expected list.
        QVERIFY(escala.Locate(QStringLiteral("VALOR"), grid.FieldByName(QStringLiteral("VALOR"))->Value()));
        ranks << escala.RecNo();
    }
    // VALOR 20, 5.5, 20, -1, null, 7.25 in the order 5(null),4,2,6,1,3.
    QCOMPARE(ranks, QList<int>({5, 3, 5, 2, 1, 4}));
    // A later change of the grid's rows shows in the scale.
    grid.First();
    grid.Edit();
    // ID 1 drops to -50, below every value but the null, so it ranks second.
    grid.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(-50);
    grid.Post();
    escala.SetIndexFieldNames(QStringLiteral("VALOR"));
    QVERIFY(escala.Locate(QStringLiteral("VALOR"), -50.0));
    QCOMPARE(escala.RecNo(), 2);
}

void TstKVDataSetIndice::copiaDeOutroDataSet()
{
    TKVClientDataSet fonte;
    Fixture(fonte);
    // The source in NOME order without Chapecó (ID 4): 6,2,3,5,1.
    fonte.SetIndexFieldNames(QStringLiteral("NOME"));
    fonte.SetFilter(QStringLiteral("CIDADE <> 'Chapecó'"));
    fonte.SetFiltered(true);
    TKVMemTable copia;
    // The copy takes the field definitions, NOME's size included, and the rows in the source's
    // filtered order, with the first row current.
    copia.CopyDataSet(fonte);
    QCOMPARE(copia.FieldCount(), 5);
    QCOMPARE(copia.FieldByName(QStringLiteral("NOME"))->Size(), 300);
    QCOMPARE(Ids(copia), QStringLiteral("6,2,3,5,1"));
    QCOMPARE(copia.RecNo(), 1);
    // Independent from now on.
    fonte.EmptyDataSet();
    fonte.Close();
    QCOMPARE(copia.RecordCount(), 5);
    // The copy has no NOME order of its own, so renaming the current row (ID 6) to "Outro" leaves
    // it first instead of moving it after Bruno.
    copia.Edit();
    copia.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Outro"));
    copia.Post();
    QCOMPARE(Coluna(copia, QStringLiteral("NOME")), QStringList({"Outro", "álvaro", "Ana", "ana", "Bruno"}));
    // The last row is ID 1, whose date reads as text in day/month/year form.
    QCOMPARE(Coluna(copia, QStringLiteral("DIA")).last(), QStringLiteral("05/03/2024"));
}

// Runs the slots without creating a GUI application; the moc include provides the Q_OBJECT code
// for this class.
QTEST_GUILESS_MAIN(TstKVDataSetIndice)
#include "tst_kvdatasetindice.moc"
