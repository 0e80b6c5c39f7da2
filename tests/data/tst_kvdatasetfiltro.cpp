// Filter expressions of the datasets: the language the system writes (the filter dialog, the
// quote lists, the search window), rows that pass, and malformed expressions.

#include "kvdatasetteste.h"
#include "kverros.h"
#include "kvmemdataset.h"

#include <QSignalSpy>
#include <QTest>

using kvtest::Coluna;
using kvtest::Preenche;

namespace
{

// Six rows spread nulls over NOME, VALOR, EMISSAO, MOMENTO and ATIVO so each operator's treatment
// of null shows, and FATURA holds number-like keys with and without leading zeros.
void Fixture(TKVMemDataSet &ds)
{
    ds.FieldDefs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
    ds.FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 30);
    ds.FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("QTDE"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("EMISSAO"), TFieldType::ftDate);
    ds.FieldDefs.Add(QStringLiteral("MOMENTO"), TFieldType::ftDateTime);
    ds.FieldDefs.Add(QStringLiteral("FATURA"), TFieldType::ftString, 7);
    ds.FieldDefs.Add(QStringLiteral("ATIVO"), TFieldType::ftBoolean);
    ds.FieldDefs.Add(QStringLiteral("STATUS"), TFieldType::ftInteger);
    ds.CreateDataSet();
    const QVariant nulo;
    Preenche(ds, {
                     {1, "Ana Souza", "Lages", 150.0, 3, QDate(2024, 3, 5),
                      QDateTime(QDate(2024, 3, 5), QTime(10, 0)), "012345", true, 1},
                     {2, "Mariana", "Florianópolis", 99.9, 1, QDate(2024, 3, 6),
                      QDateTime(QDate(2024, 3, 6), QTime(0, 0)), "12346", false, 1},
                     {3, "João D'Ávila", "LAGES", 100.0, 0, QDate(2024, 2, 29), nulo, "ABC", true, 2},
                     {4, "bruno", "Blumenau", nulo, 5, nulo, QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)),
                      "0012345", nulo, 1},
                     {5, "Álvaro", "São José", -2.5, 10, QDate(2023, 12, 31),
                      QDateTime(QDate(2023, 12, 31), QTime(8, 0)), "1234", true, 2},
                     {6, nulo, "Lages", 1.5, 2, QDate(2024, 3, 5), nulo, "12345", false, 1},
                 });
}

// IDs of the visible rows in their current order, joined by commas; "" when no row passes.
QString Ids(const TDataSet &ds)
{
    return Coluna(ds, QStringLiteral("ID")).join(QLatin1Char(','));
}

} // namespace

class TstKVDataSetFiltro : public QObject
{
    Q_OBJECT
private slots:
    void linhasQuePassam_data();
    void linhasQuePassam();
    void expressaoMalFormada_data();
    void expressaoMalFormada();
    void filtroDefinidoAntesDeAbrir();
    void trocaDeFiltroVaiAoPrimeiro();
    void registroQueDeixaDePassar();
    void filtroEOrdemJuntos();
};

// Each row gives an expression and the IDs expected to pass, in order.
void TstKVDataSetFiltro::linhasQuePassam_data()
{
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("ids");
    const auto caso = [](const char *nome, const char *filtro, const char *ids) {
        QTest::newRow(nome) << QString::fromUtf8(filtro) << QString::fromUtf8(ids);
    };
    // Texts
    caso("igual distingue caixa", "NOME = 'ana souza'", "");
    caso("igual exato", "NOME = 'Ana Souza'", "1");
    caso("UPPER dos dois lados", "UPPER(NOME) = UPPER('ana souza')", "1");
    caso("aspas dobradas", "NOME = 'João D''Ávila'", "3");
    caso("contem em maiusculas", "UPPER(NOME) LIKE '%ANA%'", "1,2");
    caso("contem com acento", "UPPER(NOME) LIKE '%JOÃO%'", "3");
    caso("comeca com", "NOME LIKE 'Ana%'", "1");
    // Ana Souza, Mariana and João D'Ávila end in a; Álvaro ends in o and row 6 is null.
    caso("termina com", "NOME LIKE '%a'", "1,2,3");
    caso("sublinhado um caractere", "NOME LIKE '_runo'", "4");
    caso("padrao sem curinga e exato", "NOME LIKE 'bruno'", "4");
    // LIKE distinguishes case here: Álvaro has a lowercase a and is excluded, only bruno lacks
    // one, and the null NOME never passes.
    caso("not like deixa nulos de fora", "NOME NOT LIKE '%a%'", "4");
    caso("not antes do like igual", "NOT NOME LIKE '%a%'", "4");
    // Text order ignores accents and case: "bruno" counts as at least B, while "Álvaro" sorts as A
    // and is left out.
    caso("ordem de textos sem acento e caixa", "NOME >= 'B'", "2,3,4");
    caso("menor que texto", "NOME < 'B'", "1,5");
    // Functions, keywords and bracketed field names are read without regard to case: Lages in any
    // case with VALOR above 1 gives 1, 3 and 6.
    caso("lower e colchetes", "lower([Cidade]) = 'lages' and valor>1", "1,3,6");
    // Numbers
    caso("maior", "VALOR > 100", "1");
    caso("maior ou igual", "VALOR >= 100", "1,3");
    caso("numero contra texto", "VALOR > '100'", "1");
    // "1,5" is one number, not a list: 150, 99.9, 100 and 1.5 pass; -2.5 and null do not.
    caso("decimal com virgula", "VALOR >= 1,5", "1,2,3,6");
    caso("decimal com ponto", "VALOR <= 1.5", "5,6");
    caso("negativo", "VALOR < -1", "5");
    // Row 4's null VALOR passes neither = nor <>.
    caso("diferente deixa nulos de fora", "VALOR <> 100", "1,2,5,6");
    // NOT of a comparison with null is still not true, so row 4 is left out.
    caso("not deixa nulos de fora", "NOT (VALOR > 100)", "2,3,5,6");
    caso("inteiro contra real", "QTDE = 1.0", "2");
    caso("inteiro contra texto", "ID = '3'", "3");
    // LIKE on a number matches its text: 150, 100 and 1.5 start with 1.
    caso("like sobre numero", "VALOR LIKE '1%'", "1,3,6");
    // Logic
    caso("and antes de or", "QTDE = 0 OR QTDE > 5 AND ATIVO", "3,5");
    caso("parenteses", "(QTDE < 2 OR QTDE >= 5) AND STATUS = 1", "2,4");
    caso("sempre", "(1=1)", "1,2,3,4,5,6");
    caso("nunca", "1 = 2", "");
    // A blank expression lets every row pass.
    caso("em branco", "   ", "1,2,3,4,5,6");
    // A Boolean field alone is a condition; row 4's null ATIVO passes neither ATIVO nor NOT ATIVO.
    caso("logico como condicao", "ATIVO", "1,3,5");
    caso("not logico", "NOT ATIVO", "2,6");
    caso("logico contra texto", "ATIVO = 'S'", "1,3,5");
    caso("logico contra true", "ativo = true", "1,3,5");
    caso("is null", "NOME IS NULL", "6");
    // "= NULL" acts like IS NULL.
    caso("igual a null", "NOME = NULL", "6");
    caso("is not null", "VALOR IS NOT NULL", "1,2,3,5,6");
    // STATUS 1 keeps 1, 2, 4 and 6; of those, "ana" in NOME gives 1 and 2, and Lages gives 1 and
    // 6.
    caso("exemplo do dialogo de filtro",
         "STATUS = 1 AND (3=3) AND   (UPPER(NOME) LIKE UPPER('%ana%') OR UPPER(CIDADE) = UPPER('lages'))",
         "1,2,6");
    // Dates
    caso("data sem aspas aaaa-mm-dd", "EMISSAO = 2024-03-05", "1,6");
    caso("data dd/mm/aaaa", "EMISSAO >= '05/03/2024'", "1,2,6");
    caso("data iso entre aspas", "EMISSAO < '2024-03-01'", "3,5");
    // A date bound on a datetime field means midnight: row 4 at 23:59:59 on the 5th passes, row 2
    // at 00:00 on the 6th fails the <.
    caso("data e hora num dia", "MOMENTO >= '05/03/2024' AND MOMENTO < '2024-03-06'", "1,4");
    caso("data e hora exata", "MOMENTO = '05/03/2024 10:00'", "1");
    // LIKE on a date matches its dd/mm/aaaa text.
    caso("like sobre data", "EMISSAO LIKE '%/03/2024'", "1,2,6");
    // A text key compared as a number: 012345 and 0012345 are 12345; ABC is no number
    caso("chave de texto como numero", "FATURA = 12345", "1,4,6");
    // Quoted, the key compares as text, so only the exact "12345" passes.
    caso("chave de texto exata", "FATURA = '12345'", "6");
}

void TstKVDataSetFiltro::linhasQuePassam()
{
    QFETCH(QString, filtro);
    QFETCH(QString, ids);
    TKVClientDataSet ds;
    Fixture(ds);
    ds.SetFilter(filtro);
    ds.SetFiltered(true);
    QCOMPARE(Ids(ds), ids);
    // RecordCount counts only the rows that pass: commas plus one, or 0 for an empty list.
    QCOMPARE(ds.RecordCount(), ids.isEmpty() ? 0 : int(ids.count(QLatin1Char(',')) + 1));
    QCOMPARE(kvtest::Percorre(ds, QStringLiteral("ID")).join(QLatin1Char(',')), ids);
}

// The reason is matched as a substring; positions count from 1, e.g. the ')' in "NOME = 'a')" is
// character 11.
void TstKVDataSetFiltro::expressaoMalFormada_data()
{
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QString>("motivo");
    const auto caso = [](const char *nome, const char *filtro, const char *motivo) {
        QTest::newRow(nome) << QString::fromUtf8(filtro) << QString::fromUtf8(motivo);
    };
    caso("texto sem fim", "NOME = 'abc", "text not closed, from position 8");
    caso("falta o valor", "VALOR >", "unexpected end of the expression");
    caso("comeca com and", "AND (NOME = 'x')", "unexpected 'AND' at position 1");
    caso("termina com or", "NOME = 'x' OR", "unexpected end of the expression");
    caso("campo que nao existe", "CIDADE2 = 'x'", "field 'CIDADE2' not found");
    caso("numero invalido contra campo numerico", "VALOR > 'abc'",
         "'abc' is not a valid number for field 'VALOR'");
    caso("data impossivel entre aspas", "EMISSAO = '31/02/2024'",
         "'31/02/2024' is not a valid date for field 'EMISSAO'");
    caso("data impossivel sem aspas", "EMISSAO = 2024-02-30", "'2024-02-30' is not a valid date");
    // Comparing a date with a number is an error, not simply false.
    caso("data contra numero", "EMISSAO > 5", "a date cannot be compared with a number");
    caso("like sem padrao", "NOME LIKE", "unexpected end of the expression");
    caso("parentese da funcao aberto", "UPPER(NOME = 'x'", "unexpected end of the expression");
    // A function argument must be a value, not a condition.
    caso("condicao como argumento", "UPPER(NOME = 'x') = 'a'", "a value was expected at position 7");
    caso("funcao desconhecida", "SUBSTR(NOME) = 'a'", "unknown function 'SUBSTR'");
    caso("parentese a mais", "NOME = 'a')", "unexpected ')' at position 11");
    caso("parentese a menos", "(NOME = 'a'", "unexpected end of the expression");
    caso("operador duplo", "VALOR >> 1", "unexpected '>' at position 8");
    caso("valor sem comparacao", "NOME", "a condition was expected at position 1");
    caso("condicoes sem conector", "VALOR > 1 ATIVO", "unexpected 'ATIVO' at position 11");
    caso("logico invalido", "ATIVO = 'talvez'", "'talvez' is not a valid Boolean");
    caso("numero mal escrito", "VALOR > 12abc", "'12abc' is not a valid number");
    // NULL is allowed only with = or <>.
    caso("null em desigualdade", "NOME > NULL", "NULL can only be compared with = or <>");
    caso("caractere estranho", "NOME = 'a' ; ", "unexpected ';' at position 12");
}

// A malformed expression raises a clear error naming the expression and what is wrong; the
// dataset is left unfiltered, with its rows, its current record and a pending filter gone.
void TstKVDataSetFiltro::expressaoMalFormada()
{
    QFETCH(QString, filtro);
    QFETCH(QString, motivo);
    TKVClientDataSet ds;
    Fixture(ds);
    ds.SetFilter(QStringLiteral("STATUS = 1"));
    ds.SetFiltered(true);
    // With STATUS = 1 the rows are 1, 2, 4 and 6, so record 3 is ID 4.
    ds.SetRecNo(3);
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    QSignalSpy avisos(&ds, &TDataSet::DadosAlterados);
    try {
        // With filtering on, a bad expression throws as soon as it is set.
        ds.SetFilter(filtro);
        QFAIL("accepted");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Invalid filter expression \"") + filtro + "\": "),
                 qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(motivo), qPrintable(e.Message()));
    }
    QVERIFY(!ds.Filtered());
    QCOMPARE(Ids(ds), QStringLiteral("1,2,3,4,5,6"));
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    // Turning the filter off sends exactly one notice.
    QCOMPARE(avisos.count(), 1);
    // Turning filtering on again raises the same error; a good expression then works.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetFiltered(true));
    // The bad expression is kept, which is why it fails again, but filtering stays off.
    QVERIFY(!ds.Filtered());
    ds.SetFilter(QStringLiteral("ID > 4"));
    ds.SetFiltered(true);
    QCOMPARE(Ids(ds), QStringLiteral("5,6"));
}

void TstKVDataSetFiltro::filtroDefinidoAntesDeAbrir()
{
    TKVMemTable bom;
    // A filter set before the dataset exists is applied when CreateDataSet opens it.
    bom.SetFilter(QStringLiteral("ID >= 5"));
    bom.SetFiltered(true);
    Fixture(bom);
    QCOMPARE(Ids(bom), QStringLiteral("5,6"));

    // A bad one: the dataset opens unfiltered and the error is raised.
    TKVMemTable ruim;
    ruim.SetFilter(QStringLiteral("ID >"));
    ruim.SetFiltered(true);
    ruim.FieldDefs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    // The dataset still opens, so the rows below can be added.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ruim.CreateDataSet());
    QVERIFY(ruim.Active());
    QVERIFY(!ruim.Filtered());
    Preenche(ruim, {{1}, {2}});
    QCOMPARE(ruim.RecordCount(), 2);
}

void TstKVDataSetFiltro::trocaDeFiltroVaiAoPrimeiro()
{
    TKVClientDataSet ds;
    Fixture(ds);
    // Last moves away from the first record so the jump on filtering shows.
    ds.Last();
    int rolagens = 0;
    ds.AfterScroll = [&](TDataSet *) { ++rolagens; };
    ds.SetFilter(QStringLiteral("STATUS = 2"));
    QCOMPARE(rolagens, 0); // not filtering yet
    ds.SetFiltered(true);
    // Turning filtering on moves to the first visible record, one scroll; RecNo counts visible
    // rows only, so record 1 is ID 3.
    QCOMPARE(rolagens, 1);
    QCOMPARE(ds.RecNo(), 1);
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    ds.SetFiltered(false);
    QCOMPARE(ds.RecordCount(), 6);
    // Turning it off also goes to the first record, now ID 1.
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
}

// A record edited or inserted with values the filter refuses leaves the rows the dataset
// shows once posted; the cursor stays at that place.
void TstKVDataSetFiltro::registroQueDeixaDePassar()
{
    TKVClientDataSet ds;
    Fixture(ds);
    ds.SetFilter(QStringLiteral("STATUS = 1"));
    ds.SetFiltered(true);
    QCOMPARE(Ids(ds), QStringLiteral("1,2,4,6"));
    // Among 1, 2, 4 and 6, record 2 is ID 2.
    ds.SetRecNo(2);
    QSignalSpy removidos(&ds, &TDataSet::RegistroRemovido);
    ds.Edit();
    ds.FieldByName(QStringLiteral("STATUS"))->SetAsInteger(2);
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("1,4,6"));
    QCOMPARE(removidos.count(), 1);
    // The signal gives the removed row's position counted from 0 among the visible rows: 1 for ID
    // 2.
    QCOMPARE(removidos.first().first().toInt(), 1);
    // The cursor stays at that place, now holding the next row, ID 4.
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);

    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
    ds.FieldByName(QStringLiteral("STATUS"))->SetAsInteger(3);
    // A record with STATUS 3 is stored but not shown.
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("1,4,6"));
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(8);
    ds.FieldByName(QStringLiteral("STATUS"))->SetAsInteger(1);
    ds.Post();
    QCOMPARE(Ids(ds), QStringLiteral("1,4,6,8"));
    // A new record that passes is shown and stays current.
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 8);
    ds.SetFiltered(false);
    // ID 7 was stored all along, though hidden.
    QCOMPARE(Ids(ds), QStringLiteral("1,2,3,4,5,6,7,8"));
}

void TstKVDataSetFiltro::filtroEOrdemJuntos()
{
    TKVClientDataSet ds;
    Fixture(ds);
    ds.SetIndexFieldNames(QStringLiteral("VALOR"));
    ds.SetFilter(QStringLiteral("VALOR IS NOT NULL AND ID <> 3"));
    ds.SetFiltered(true);
    // Sorted ascending by VALOR: -2.5, 1.5, 99.9, 150; row 3 and row 4's null are filtered out.
    QCOMPARE(Ids(ds), QStringLiteral("5,6,2,1"));
    ds.SetIndexFieldNames(QStringLiteral("CIDADE;ID"));
    QCOMPARE(Coluna(ds, QStringLiteral("CIDADE")),
             QStringList({"Florianópolis", "Lages", "Lages", "São José"}));
    // The two Lages rows are ordered by ID, the second index field.
    QCOMPARE(Ids(ds), QStringLiteral("2,1,6,5"));
}

// Builds main with a non-GUI application to run the test class.
QTEST_GUILESS_MAIN(TstKVDataSetFiltro)
#include "tst_kvdatasetfiltro.moc"
