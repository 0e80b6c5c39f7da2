// The in-memory datasets: typed fields, the cursor, states and events, bad input, and the ways
// the screens use them (empty and refill with handlers detached, a quote list filtered on
// every move of an invoice list).

#include "kvdatasetteste.h"
#include "kverros.h"
#include "kvmemdataset.h"

#include <QSignalSpy>
#include <QTest>

using kvtest::Coluna;
using kvtest::Percorre;
using kvtest::Preenche;

namespace
{

// ID integer, NOME text(10), VALOR float, DIA date.
void Estrutura(TKVMemDataSet &ds)
{
    ds.FieldDefs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 10);
    ds.FieldDefs.Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("DIA"), TFieldType::ftDate);
    // Field definitions only take effect here; every test in this file opens the dataset this way,
    // so NOME is a 10-character text (the locate rows depend on that width).
    ds.CreateDataSet();
}

// Gives a dataset with three posted rows, IDs 1 to 3, for tests that need content before they act;
// the tests that use it find the cursor on record 1.
void TresLinhas(TKVMemDataSet &ds)
{
    Estrutura(ds);
    Preenche(ds, {{1, QStringLiteral("Ana"), 10.5, QDate(2024, 3, 5)},
                  {2, QStringLiteral("Bruno"), 20.0, QDate(2024, 3, 6)},
                  {3, QStringLiteral("Carla"), 30.25, QDate(2024, 3, 7)}});
}

} // namespace

// Qt Test runs each private slot as one test; a slot ending in _data supplies the rows for the
// slot of the same name, read there with QFETCH.
class TstKVDataSet : public QObject
{
    Q_OBJECT
private slots:
    void valoresDosTipos_data();
    void valoresDosTipos();
    void valorRecusadoNaoAlteraNada_data();
    void valorRecusadoNaoAlteraNada();
    void erroClaroParaUsoErrado();
    void campoObrigatorioEComSoLeitura();
    void cursorPercorreEPosiciona();
    void locate_data();
    void locate();
    void appendInsertEditCancelDelete();
    void emptyDataSet();
    void eventosEmOrdemEDesligaveis();
    void beforeDeleteComEAbortCancelaEmSilencio();
    void disableControlsAvisaUmaVez();
    void recarregaComHandlersDesligados();
    void listaDeCotacoesFiltradaAoRolar();
    void estruturaInvalida();
};

// Each row gives a field type and size, the value written, the expected AsString text and the
// expected Value; an empty text means AsString is not checked.
void TstKVDataSet::valoresDosTipos_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("tamanho");
    QTest::addColumn<QVariant>("entrada");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QVariant>("valor");

    // The type travels as int because the column is declared int; the test turns it back with
    // TFieldType(tipo).
    const auto linha = [](const char *nome, TFieldType t, int tam, QVariant e, const char *texto,
                          QVariant v) {
        QTest::newRow(nome) << int(t) << tam << e << QString::fromUtf8(texto) << v;
    };
    // A text longer than the declared size is cut: "Florianópolis" in a 5-character field keeps
    // "Flori".
    linha("texto cortado na largura", TFieldType::ftString, 5, QStringLiteral("Florianópolis"), "Flori",
          QStringLiteral("Flori"));
    linha("texto largo intacto", TFieldType::ftWideString, 20, QStringLiteral("São José"), "São José",
          QStringLiteral("São José"));
    // The memo's 300 characters have no limit; the empty text skips the AsString check.
    linha("memo sem limite", TFieldType::ftMemo, 0, QString(300, QLatin1Char('x')), "",
          QString(300, QLatin1Char('x')));
    linha("inteiro de texto", TFieldType::ftInteger, 0, QStringLiteral(" 42 "), "42", 42);
    // A real written to an integer rounds: 2.6 becomes 3, not 2.
    linha("inteiro de real arredonda", TFieldType::ftInteger, 0, 2.6, "3", 3);
    // 9000000000 is beyond a 32-bit int, so the value must come back as qlonglong; the typeId
    // check in the test enforces that.
    linha("inteiro grande", TFieldType::ftLargeint, 0, QStringLiteral("9000000000"), "9000000000",
          qlonglong(9000000000LL));
    // Comma is the decimal separator on input and in AsString: "1234,5" reads as 1234.5 and prints
    // back as "1234,5".
    linha("real com virgula", TFieldType::ftFloat, 0, QStringLiteral("1234,5"), "1234,5", 1234.5);
    // 0.1 + 0.2 is not exactly 0.3 as a double; AsString shows "0,3" while Value keeps the exact
    // sum.
    linha("moeda", TFieldType::ftCurrency, 0, 0.1 + 0.2, "0,3", 0.1 + 0.2);
    linha("data dd/mm/aaaa", TFieldType::ftDate, 0, QStringLiteral("05/03/2024"), "05/03/2024",
          QDate(2024, 3, 5));
    // ISO input is accepted, but AsString always prints dd/mm/aaaa.
    linha("data iso", TFieldType::ftDate, 0, QStringLiteral("2024-03-05"), "05/03/2024", QDate(2024, 3, 5));
    linha("data e hora", TFieldType::ftDateTime, 0, QDateTime(QDate(2024, 3, 5), QTime(13, 45, 10)),
          "05/03/2024 13:45:10", QDateTime(QDate(2024, 3, 5), QTime(13, 45, 10)));
    // A date in a datetime field becomes midnight, and AsString then leaves out the time.
    linha("data e hora de data", TFieldType::ftDateTime, 0, QDate(2024, 3, 5), "05/03/2024",
          QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    linha("hora", TFieldType::ftTime, 0, QTime(8, 30), "08:30:00", QTime(8, 30));
    // "S" is accepted as true; AsString prints "True" or "False".
    linha("logico S", TFieldType::ftBoolean, 0, QStringLiteral("S"), "True", true);
    linha("logico false", TFieldType::ftBoolean, 0, false, "False", false);
}

// A value goes through the field, is posted, and reads back the same after the cursor moved
// away and back (it went into the typed columns and came out).
void TstKVDataSet::valoresDosTipos()
{
    QFETCH(int, tipo);
    QFETCH(int, tamanho);
    QFETCH(QVariant, entrada);
    QFETCH(QString, texto);
    QFETCH(QVariant, valor);
    TKVClientDataSet ds;
    ds.FieldDefs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("X"), TFieldType(tipo), tamanho);
    ds.CreateDataSet();
    // Row 2 is null so the cursor has another record to move to and the test can check that a null
    // stays null.
    Preenche(ds, {{1, entrada}, {2, QVariant()}});
    ds.Last();
    QVERIFY(ds.FieldByName(QStringLiteral("X"))->IsNull());
    ds.First();
    // The lowercase "x" finds field "X": lookup by name ignores case.
    TField *x = ds.FieldByName(QStringLiteral("x"));
    QVERIFY(!x->IsNull());
    if (!texto.isEmpty()) QCOMPARE(x->AsString(), texto);
    QCOMPARE(x->Value(), valor);
    // QVariant equality can hold across numeric types, so the type is compared apart: 42 must be
    // an int, 9000000000 a qlonglong.
    QCOMPARE(x->Value().typeId(), valor.typeId());
}

// The message is matched with contains, so a row may give only part of it, as the datetime row
// does.
void TstKVDataSet::valorRecusadoNaoAlteraNada_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QVariant>("entrada");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("texto em inteiro") << int(TFieldType::ftInteger) << QVariant(QStringLiteral("12a"))
                                      << QStringLiteral("'12a' is not a valid integer value for field 'X'");
    // 3000000000 is above the 32-bit limit of 2147483647.
    QTest::newRow("fora do inteiro") << int(TFieldType::ftInteger) << QVariant(QStringLiteral("3000000000"))
                                     << QStringLiteral("3000000000 is not a valid value for field 'X'");
    // 40000 is above the smallint limit of 32767.
    QTest::newRow("fora do smallint") << int(TFieldType::ftSmallint) << QVariant(40000)
                                      << QStringLiteral("40000 is not a valid value for field 'X'");
    // A dot used as a thousands separator is refused; this message has no field name, which
    // contains still accepts.
    QTest::newRow("real de texto") << int(TFieldType::ftFloat) << QVariant(QStringLiteral("1.234,5"))
                                   << QStringLiteral("'1.234,5' is not a valid floating point value");
    // February has no 31st, so a well-formed but impossible date is refused.
    QTest::newRow("data impossivel") << int(TFieldType::ftDate) << QVariant(QStringLiteral("31/02/2024"))
                                     << QStringLiteral("'31/02/2024' is not a valid date for field 'X'");
    QTest::newRow("data e hora impossivel")
        << int(TFieldType::ftDateTime) << QVariant(QStringLiteral("2024-13-01 10:00:00"))
        << QStringLiteral("is not a valid date and time");
    QTest::newRow("logico") << int(TFieldType::ftBoolean) << QVariant(QStringLiteral("talvez"))
                            << QStringLiteral("'talvez' is not a valid value for field 'X'");
}

// A value the field refuses raises a clear error and leaves the record as it was; the edit can
// go on and be posted or cancelled.
void TstKVDataSet::valorRecusadoNaoAlteraNada()
{
    QFETCH(int, tipo);
    QFETCH(QVariant, entrada);
    QFETCH(QString, mensagem);
    TKVMemTable ds;
    ds.FieldDefs.Add(QStringLiteral("X"), TFieldType(tipo));
    ds.FieldDefs.Add(QStringLiteral("NOME"), TFieldType::ftString, 10);
    ds.CreateDataSet();
    // The first record is posted with X never set, so the original value read next is null.
    ds.Append();
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("antes"));
    ds.Post();
    const QVariant original = ds.FieldByName(QStringLiteral("X"))->Value();
    ds.Edit();
    try {
        ds.FieldByName(QStringLiteral("X"))->SetValue(entrada);
        // Reached only if SetValue did not throw.
        QFAIL("no error");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().contains(mensagem), qPrintable(e.Message()));
    }
    // The error does not leave edit mode, so the same edit can still be posted.
    QCOMPARE(ds.State(), TDataSetState::dsEdit);
    QCOMPARE(ds.FieldByName(QStringLiteral("X"))->Value(), original);
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("depois"));
    ds.Post();
    QCOMPARE(ds.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("depois"));
    // After the post X is still null: the refused value never reached the record buffer.
    QVERIFY(ds.FieldByName(QStringLiteral("X"))->IsNull());
    QCOMPARE(ds.RecordCount(), 1);
}

void TstKVDataSet::erroClaroParaUsoErrado()
{
    TKVClientDataSet ds;
    TresLinhas(ds);
    // True only when an EDatabaseError with exactly this message is thrown; no exception or
    // another message gives false, and other exception types propagate.
    const auto falha = [](auto &&acao, const QString &mensagem) {
        try {
            acao();
        } catch (const EDatabaseError &e) {
            return e.Message() == mensagem;
        }
        return false;
    };
    QVERIFY(
        falha([&] { ds.FieldByName(QStringLiteral("CIDADE")); }, QStringLiteral("Field 'CIDADE' not found")));
    // Post in browse state is an error, not a silent no-op.
    QVERIFY(falha([&] { ds.Post(); }, QStringLiteral("Dataset not in edit or insert mode")));
    // Writing a field also needs edit or insert mode.
    QVERIFY(falha([&] { ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("x")); },
                  QStringLiteral("Dataset not in edit or insert mode")));
    QVERIFY(falha(
        [&] {
            // One unknown name in a multi-field list makes Locate throw, although ID exists; a key
            // the field refuses only returns false (see the locate rows).
            ds.Locate(QStringLiteral("ID;CIDADE"), QVariantList{1, 2});
        },
        QStringLiteral("Field 'CIDADE' not found")));
    // Nothing moved or changed, and the dataset goes on working.
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    // The failed calls left the cursor on record 1, where TresLinhas left it.
    QCOMPARE(ds.RecNo(), 1);
    QCOMPARE(Percorre(ds, QStringLiteral("NOME")), QStringList({"Ana", "Bruno", "Carla"}));
    ds.Close();
    // Moving a closed dataset throws, while RecordCount on it reports 0 without error.
    QVERIFY(falha([&] { ds.First(); }, QStringLiteral("Cannot perform this operation on a closed dataset")));
    QCOMPARE(ds.RecordCount(), 0);
}

void TstKVDataSet::campoObrigatorioEComSoLeitura()
{
    TKVClientDataSet ds;
    // The fourth argument makes FATURA required.
    ds.FieldDefs.Add(QStringLiteral("FATURA"), TFieldType::ftString, 7, true);
    ds.FieldDefs.Add(QStringLiteral("SERIE"), TFieldType::ftString, 3);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("SERIE"))->SetAsString(QStringLiteral("1"));
    try {
        ds.Post();
        QFAIL("posted without FATURA");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Field 'FATURA' must have a value"));
    }
    // A refused Post keeps insert mode and the values typed so far; the new record does not count
    // until posted.
    QCOMPARE(ds.State(), TDataSetState::dsInsert);
    QCOMPARE(ds.RecordCount(), 0);
    QCOMPARE(ds.FieldByName(QStringLiteral("SERIE"))->AsString(), QStringLiteral("1"));
    ds.FieldByName(QStringLiteral("FATURA"))->SetAsString(QStringLiteral("0000123"));
    ds.Post();
    QCOMPARE(ds.RecordCount(), 1);

    // Read-only is set on the field, so Edit on the dataset still works but writing that field
    // throws.
    ds.FieldByName(QStringLiteral("FATURA"))->SetReadOnly(true);
    ds.Edit();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldByName(QStringLiteral("FATURA"))->SetAsString("x"));
    ds.Cancel();
    QCOMPARE(ds.FieldByName(QStringLiteral("FATURA"))->AsString(), QStringLiteral("0000123"));
}

void TstKVDataSet::cursorPercorreEPosiciona()
{
    TKVClientDataSet ds;
    Estrutura(ds);
    // On an empty dataset Bof and Eof are both true, RecNo is 0, and Next does not throw.
    QVERIFY(ds.IsEmpty());
    QVERIFY(ds.Eof() && ds.Bof());
    QCOMPARE(ds.RecNo(), 0);
    ds.Next();
    QVERIFY(ds.Eof());

    Preenche(ds, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
    QCOMPARE(ds.RecordCount(), 4);
    // After filling, the cursor is on the first record with Bof true.
    QVERIFY(ds.Bof() && !ds.Eof());
    // Prior on the first record stays at RecNo 1.
    ds.Prior();
    QVERIFY(ds.Bof());
    QCOMPARE(ds.RecNo(), 1);
    // Last sets Eof at once; a Next loop only sets it after a move past the last record, which is
    // why the loop below still collects D.
    ds.Last();
    QVERIFY(ds.Eof());
    QCOMPARE(ds.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("D"));
    ds.Next();
    QVERIFY(ds.Eof());
    QCOMPARE(ds.RecNo(), 4);
    // A valid SetRecNo clears both Bof and Eof.
    ds.SetRecNo(2);
    QCOMPARE(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    QVERIFY(!ds.Bof() && !ds.Eof());
    ds.SetRecNo(9); // out of range: ignored
    // 0 is out of range as well; neither call moves the cursor from 2.
    ds.SetRecNo(0);
    QCOMPARE(ds.RecNo(), 2);
    QStringList ida, volta;
    for (ds.First(); !ds.Eof(); ds.Next())
        ida << ds.FieldByName(QStringLiteral("NOME"))->AsString();
    for (ds.Last(); !ds.Bof(); ds.Prior())
        volta << ds.FieldByName(QStringLiteral("NOME"))->AsString();
    QCOMPARE(ida, QStringList({"A", "B", "C", "D"}));
    QCOMPARE(volta, QStringList({"D", "C", "B", "A"}));
}

void TstKVDataSet::locate_data()
{
    QTest::addColumn<QString>("campos");
    QTest::addColumn<QVariant>("chave");
    QTest::addColumn<int>("opcoes");
    // Every search starts with the cursor on record 2, so a miss is seen as RecNo staying 2.
    QTest::addColumn<int>("recNo"); // 0: not found, the cursor stays on record 2

    QTest::newRow("texto exato") << "NOME" << QVariant("Bruno") << 0 << 3;
    // Without options the comparison distinguishes case.
    QTest::newRow("caixa conta") << "NOME" << QVariant("bruno") << 0 << 0;
    QTest::newRow("sem caixa") << "NOME" << QVariant("BRUNO") << int(loCaseInsensitive) << 3;
    // loPartialKey matches a prefix: "Br" finds the first Bruno, record 3.
    QTest::newRow("parcial") << "NOME" << QVariant("Br") << int(loPartialKey) << 3;
    // Both options combine: "car" matches "Carla Reis" at record 5.
    QTest::newRow("parcial sem caixa")
        << "NOME" << QVariant("car") << int(loPartialKey | loCaseInsensitive) << 5;
    // "Carla Reis" fills the field's 10 characters: a longer key must not match it cut.
    QTest::newRow("chave maior que o campo nao acha") << "NOME" << QVariant("Carla Reis Souza") << 0 << 0;
    QTest::newRow("chave do tamanho do campo") << "NOME" << QVariant("Carla Reis") << 0 << 5;
    // Records 3 and 6 both hold 20.0 and the integer key matches them; the first, 3, is returned.
    QTest::newRow("primeiro de iguais") << "VALOR" << QVariant(20) << 0 << 3;
    // A text key is converted with the field's rules, so "30,25" matches 30.25.
    QTest::newRow("real de texto") << "VALOR" << QVariant("30,25") << 0 << 5;
    // Names are split on ";" and the key list goes in the same order; only record 4 is Bruno with
    // 25.0.
    QTest::newRow("dois campos") << "NOME;VALOR" << QVariant(QVariantList{"Bruno", 25.0}) << 0 << 4;
    QTest::newRow("data") << "DIA" << QVariant(QDate(2024, 3, 7)) << 0 << 5;
    // A null key matches record 1's null DIA, before the cursor: the search does not start at the
    // current record.
    QTest::newRow("nulo") << "DIA" << QVariant() << 0 << 1;
    // A key the integer field cannot take returns false without throwing.
    QTest::newRow("chave que o campo recusa") << "ID" << QVariant("um") << 0 << 0;
}

void TstKVDataSet::locate()
{
    QFETCH(QString, campos);
    QFETCH(QVariant, chave);
    QFETCH(int, opcoes);
    QFETCH(int, recNo);
    TKVMemTable ds;
    Estrutura(ds);
    Preenche(ds, {{1, "Zé", 5.0, QVariant()},
                  {2, "Ana", 10.5, QDate(2024, 3, 5)},
                  {3, "Bruno", 20.0, QDate(2024, 3, 6)},
                  {4, "Bruno", 25.0, QDate(2024, 3, 6)},
                  {5, "Carla Reis", 30.25, QDate(2024, 3, 7)},
                  {6, "Bruno", 20.0, QDate(2024, 3, 8)}});
    ds.SetRecNo(2);
    int rolagens = 0;
    // Attached after SetRecNo so only moves made by Locate are counted.
    ds.AfterScroll = [&](TDataSet *) { ++rolagens; };
    const bool achou = ds.Locate(campos, chave, opcoes);
    QCOMPARE(achou, recNo != 0);
    QCOMPARE(ds.RecNo(), recNo ? recNo : 2);
    // A hit scrolls exactly once, a miss never.
    QCOMPARE(rolagens, recNo ? 1 : 0);
}

void TstKVDataSet::appendInsertEditCancelDelete()
{
    TKVClientDataSet ds;
    Estrutura(ds);
    Preenche(ds, {{1, "A"}, {2, "B"}});
    ds.SetRecNo(2);
    ds.Insert(); // before the current record
    QCOMPARE(ds.State(), TDataSetState::dsInsert);
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("X"));
    ds.Post();
    // The inserted record is current at the place it was inserted.
    QCOMPARE(ds.RecNo(), 2);
    QCOMPARE(Coluna(ds, QStringLiteral("NOME")), QStringList({"A", "X", "B"}));
    ds.Append(); // at the end, whatever the current record
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Y"));
    ds.Post();
    // After Append the posted record is current at the end.
    QCOMPARE(ds.RecNo(), 4);
    QCOMPARE(Coluna(ds, QStringLiteral("NOME")), QStringList({"A", "X", "B", "Y"}));

    ds.SetRecNo(1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("mudado"));
    QCOMPARE(ds.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("mudado"));
    ds.Cancel();
    QCOMPARE(ds.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("A"));
    // Moving posts the pending edit.
    ds.Edit();
    ds.FieldByName(QStringLiteral("VALOR"))->SetAsFloat(1.5);
    ds.Next();
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    // ValorRegistro reads the stored row without the cursor; here row 0 and column 2 are record 1
    // and VALOR, showing the edit was posted.
    QCOMPARE(ds.ValorRegistro(0, 2), QVariant(1.5));
    // A cancelled insert leaves no record.
    ds.Append();
    ds.Cancel();
    // Still A, X, B, Y.
    QCOMPARE(ds.RecordCount(), 4);

    ds.SetRecNo(2);
    ds.Delete(); // the next record becomes current
    // With A, X, B, Y, deleting X at 2 makes B current.
    QCOMPARE(ds.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("B"));
    ds.Last();
    // Deleting Y, the last, makes B current again.
    ds.Delete(); // the last one: the previous becomes current
    QCOMPARE(ds.FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("B"));
    QCOMPARE(Coluna(ds, QStringLiteral("NOME")), QStringList({"A", "B"}));
    ds.Delete();
    // These remove B and then A, leaving the dataset empty.
    ds.Delete();
    QVERIFY(ds.IsEmpty());
    // Deleting with no current record throws.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Delete());
}

void TstKVDataSet::emptyDataSet()
{
    TKVMemTable ds;
    TresLinhas(ds);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("pendente"));
    // The pending edit is dropped, not posted, and the state goes back to browse.
    ds.EmptyDataSet();
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
    QVERIFY(ds.IsEmpty());
    QVERIFY(ds.Eof() && ds.Bof());
    // With no current record the field reads null.
    QVERIFY(ds.FieldByName(QStringLiteral("NOME"))->IsNull());
    // The emptied dataset keeps its structure and takes new rows.
    Preenche(ds, {{7, "Novo"}});
    QCOMPARE(Percorre(ds, QStringLiteral("ID")), QStringList({"7"}));
}

void TstKVDataSet::eventosEmOrdemEDesligaveis()
{
    TKVClientDataSet ds;
    Estrutura(ds);
    QStringList log;
    ds.BeforeInsert = [&](TDataSet *) { log << "BeforeInsert"; };
    ds.OnNewRecord = [&](TDataSet *d) {
        log << "OnNewRecord";
        // OnNewRecord can set defaults; VALOR set to 0 here survives to the post.
        d->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(0);
    };
    ds.AfterInsert = [&](TDataSet *) { log << "AfterInsert"; };
    ds.BeforeScroll = [&](TDataSet *) { log << "BeforeScroll"; };
    ds.AfterScroll = [&](TDataSet *) { log << "AfterScroll"; };
    ds.BeforePost = [&](TDataSet *d) {
        log << "BeforePost " + d->FieldByName(QStringLiteral("NOME"))->AsString();
    };
    ds.AfterPost = [&](TDataSet *) { log << "AfterPost"; };
    ds.BeforeEdit = [&](TDataSet *) { log << "BeforeEdit"; };
    ds.AfterCancel = [&](TDataSet *) { log << "AfterCancel"; };
    ds.Append();
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("A"));
    ds.Post();
    // Append runs BeforeScroll before OnNewRecord and AfterScroll after AfterInsert; BeforePost
    // already sees the typed "A", and the post itself scrolls nothing.
    QCOMPARE(log, QStringList({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                               "BeforePost A", "AfterPost"}));
    QCOMPARE(ds.FieldByName(QStringLiteral("VALOR"))->AsString(), QStringLiteral("0"));
    log.clear();
    ds.Edit();
    ds.Cancel();
    ds.Next(); // at the end: no move, no scroll event
    // BeforeEdit and AfterCancel are the only edit or cancel handlers attached, so nothing else is
    // logged.
    QCOMPARE(log, QStringList({"BeforeEdit", "AfterCancel"}));

    // A handler that refuses the post keeps the record being edited.
    ds.BeforePost = [](TDataSet *) { throw EDatabaseError(QStringLiteral("recusado")); };
    ds.Edit();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Post());
    // An exception thrown from BeforePost leaves edit mode on.
    QCOMPARE(ds.State(), TDataSetState::dsEdit);
    // Back in browse so the next Append starts clean.
    ds.Cancel();

    // Detached handlers are not called.
    log.clear();
    // Assigning nullptr detaches a handler; OnNewRecord, AfterInsert and AfterPost stay attached,
    // and those three are all the log shows.
    ds.BeforePost = nullptr;
    ds.AfterScroll = nullptr;
    ds.BeforeScroll = nullptr;
    ds.BeforeInsert = nullptr;
    ds.Append();
    ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("B"));
    ds.Post();
    ds.First();
    QCOMPARE(log, QStringList({"OnNewRecord", "AfterInsert", "AfterPost"}));
}

void TstKVDataSet::beforeDeleteComEAbortCancelaEmSilencio()
{
    TKVClientDataSet ds;
    TresLinhas(ds);
    bool apagou = false;
    // EAbort from BeforeDelete stops the delete without an exception reaching the caller.
    ds.BeforeDelete = [](TDataSet *) { throw EAbort(); };
    ds.AfterDelete = [&](TDataSet *) { apagou = true; };
    ds.Delete();
    // The record stays and AfterDelete is never run.
    QCOMPARE(ds.RecordCount(), 3);
    QVERIFY(!apagou);
    ds.BeforeDelete = nullptr;
    // With the handler detached the same Delete removes the record.
    ds.Delete();
    QCOMPARE(ds.RecordCount(), 2);
    QVERIFY(apagou);
}

void TstKVDataSet::disableControlsAvisaUmaVez()
{
    TKVClientDataSet ds;
    Estrutura(ds);
    QSignalSpy avisos(&ds, &TDataSet::DadosAlterados);
    QSignalSpy inseridos(&ds, &TDataSet::RegistroInserido);
    // Calls nest: two disables need two enables.
    ds.DisableControls();
    ds.DisableControls();
    Preenche(ds, {{1}, {2}, {3}});
    // One level is still disabled, so no notice yet.
    ds.EnableControls();
    QCOMPARE(avisos.count(), 0);
    ds.EnableControls();
    // The last enable sends one DadosAlterados for all three rows.
    QCOMPARE(avisos.count(), 1);
    // No per-row insert signal while controls are disabled.
    QCOMPARE(inseridos.count(), 0);
    Preenche(ds, {{4}});
    QCOMPARE(inseridos.count(), 1);
    // With controls enabled each insert signals; its first argument is 3, the fourth row's
    // position counted from 0.
    QCOMPARE(inseridos.first().first().toInt(), 3);
}

// The screens' refill: controls disabled and handlers detached while the table is emptied and
// filled, then everything restored and the first record made current, which runs the
// after-scroll handler once.
void TstKVDataSet::recarregaComHandlersDesligados()
{
    TKVClientDataSet notas;
    TresLinhas(notas);
    int rolagens = 0;
    const auto handler = [&](TDataSet *) { ++rolagens; };
    notas.AfterScroll = handler;
    QSignalSpy avisos(&notas, &TDataSet::DadosAlterados);

    notas.DisableControls();
    // Detached so the moves made while emptying and filling do not run it.
    notas.AfterScroll = nullptr;
    try {
        notas.EmptyDataSet();
        Preenche(notas, {{10, "Dez"}, {11, "Onze"}});
        notas.Append();
        // The text cannot go into the integer ID, so the fill stops here with a record left in
        // insert mode.
        notas.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("não é número"));
        QFAIL("no error");
    } catch (const EDatabaseError &) {
        // Stops the filling; what was filled stays.
    }
    // Cancel drops that pending record; Dez and Onze stay.
    notas.Cancel();
    notas.EnableControls();
    notas.AfterScroll = handler;
    // The single First after reattaching runs the handler once, proving it never ran while
    // detached.
    notas.First();
    QCOMPARE(rolagens, 1);
    // The whole refill gives one notice, sent by EnableControls.
    QCOMPARE(avisos.count(), 1);
    QCOMPARE(Coluna(notas, QStringLiteral("NOME")), QStringList({"Dez", "Onze"}));
}

// An invoice list whose every move filters the quote list to the current invoice's quotes,
// ordered cheapest first within the invoice.
void TstKVDataSet::listaDeCotacoesFiltradaAoRolar()
{
    TKVClientDataSet notas, cotacoes;
    notas.FieldDefs.Add(QStringLiteral("Fatura"), TFieldType::ftString, 7);
    notas.CreateDataSet();
    cotacoes.FieldDefs.Add(QStringLiteral("Sel"), TFieldType::ftString, 1);
    cotacoes.FieldDefs.Add(QStringLiteral("Fatura"), TFieldType::ftString, 7);
    cotacoes.FieldDefs.Add(QStringLiteral("CNPJ_Trans"), TFieldType::ftString, 18);
    cotacoes.FieldDefs.Add(QStringLiteral("CodTrans"), TFieldType::ftString, 4);
    cotacoes.FieldDefs.Add(QStringLiteral("Nome_Trans"), TFieldType::ftString, 80);
    cotacoes.FieldDefs.Add(QStringLiteral("ValorFrete"), TFieldType::ftFloat);
    cotacoes.FieldDefs.Add(QStringLiteral("Prazo"), TFieldType::ftInteger);
    cotacoes.FieldDefs.Add(QStringLiteral("Tabela"), TFieldType::ftString, 50);
    cotacoes.CreateDataSet();
    Preenche(notas, {{"0000001"}, {"0000002"}});
    Preenche(cotacoes, {{"N", "0000001", "1", "T1", "Rapida", 50.0, 2, "A"},
                        {"N", "0000002", "2", "T2", "Lenta", 15.5, 9, "B"},
                        {"N", "0000001", "3", "T3", "Barata", 12.0, 5, "C"},
                        {"N", "0000001", "2", "T2", "Lenta", 12.0, 7, "D"}});
    // Sorted by ValorFrete, then Nome_Trans and so on: C and D both cost 12.0 and Barata comes
    // before Lenta, so C comes first.
    cotacoes.SetIndexFieldNames(QStringLiteral("ValorFrete;Nome_Trans;CodTrans;CNPJ_Trans;Tabela"));
    // Each move rebuilds the filter from the current invoice, e.g. FATURA = '0000001'; the
    // filter's FATURA finds the field Fatura.
    notas.AfterScroll = [&](TDataSet *d) {
        cotacoes.SetFilter(QStringLiteral("FATURA = '") +
                           d->FieldByName(QStringLiteral("Fatura"))->AsString() + QLatin1Char('\''));
        cotacoes.SetFiltered(true);
    };
    notas.First();
    // Invoice 0000001 has C and D at 12.0 and A at 50.0.
    QCOMPARE(Coluna(cotacoes, QStringLiteral("Tabela")), QStringList({"C", "D", "A"}));
    notas.Next();
    QCOMPARE(Coluna(cotacoes, QStringLiteral("Tabela")), QStringList({"B"}));
    cotacoes.SetFiltered(false);
    // Unfiltered, the sort still holds: 12.0, 12.0, 15.5, 50.0.
    QCOMPARE(Coluna(cotacoes, QStringLiteral("Tabela")), QStringList({"C", "D", "B", "A"}));
}

void TstKVDataSet::estruturaInvalida()
{
    TKVClientDataSet ds;
    // Creating with no field definitions throws.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.CreateDataSet());
    ds.FieldDefs.Add(QStringLiteral("A"), TFieldType::ftInteger);
    // Field names ignore case, so "a" clashes with "A"; the message names the second one.
    ds.FieldDefs.Add(QStringLiteral("a"), TFieldType::ftString, 5);
    try {
        ds.CreateDataSet();
        QFAIL("duplicate accepted");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Duplicate field name 'a'"));
    }
    // A refused structure leaves the dataset closed.
    QVERIFY(!ds.Active());
    // Renaming the clashing definition lets the same call succeed.
    ds.FieldDefs[1].Name = QStringLiteral("B");
    ds.CreateDataSet();
    QVERIFY(ds.Active());
    QCOMPARE(ds.FieldCount(), 2);
}

// Builds main with a non-GUI application to run the test class.
QTEST_GUILESS_MAIN(TstKVDataSet)
#include "tst_kvdataset.moc"
