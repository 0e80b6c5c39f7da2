// ERP, platform and carrier values that look like SQL of the dialect (the texts the translator
// rewrites) travel through the Plenvo cycle unchanged, on embedded Firebird and PostgreSQL: the
// customer's name, street and district into the exchange row, and the platform's carrier CNPJ
// back through the carrier look-up, the invoice update and the exchange row's closing update.

#include "kvdadosplenvo.h"
#include "kvini.h"
#include "kvplenvo.h"
#include "kvrelatoteste.h"
#include "kvtestdb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using kvtest::BancoTeste;

namespace
{
using Relato = kvtest::RelatoGravado;
} // namespace

class TstKVValores : public QObject
{
    Q_OBJECT
    kvtest::BancosPlenvo FBancos;
    QTemporaryDir FDir;

    // Read on the test's own connection, outside the monitor's transactions; the test writes
    // its values bound too (BancoTeste::Executa): what reaches the tables is exactly the value.
    static QStringList Linha(BancoTeste *b, const QString &sql, int colunas)
    {
        QSqlQuery q(b->Admin());
        if (!q.exec(sql) || !q.next()) return {QStringLiteral("(nenhuma) ") + q.lastError().text()};
        QStringList r;
        for (int i = 0; i < colunas; ++i)
            r << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString().trimmed());
        return r;
    }

private slots:
    void cicloPlenvo_data();
    void cicloPlenvo();
};

void TstKVValores::cicloPlenvo_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("valor");
    // Each fits the narrowest column it goes to (district 20, CNPJ 18 characters).
    const QStringList valores{
        QStringLiteral("UDF_YEAR(X)"),  QStringLiteral("KV_BLOB(X)"), QStringLiteral("SUBSTRING(A)"),
        QStringLiteral("POSITION(A,B"), QStringLiteral("[LIST A]"),   QStringLiteral("DESCENDING"),
        QStringLiteral("A' = 'B"),      QStringLiteral("A || B"),     QStringLiteral("12/31/2024"),
        QStringLiteral("D'Avila; --"),
    };
    for (const char *d : {"FB", "PG"})
        for (const QString &v : valores)
            QTest::newRow(qPrintable(QLatin1String(d) + QLatin1Char(' ') + v)) << QString::fromLatin1(d) << v;
}

void TstKVValores::cicloPlenvo()
{
    QFETCH(QString, driver);
    QFETCH(QString, valor);
    if (driver == QLatin1String("PG")) KV_EXIGE_POSTGRES();
    auto [erp, troca] = FBancos.Prepara(driver);
    troca->Executa({QStringLiteral("DELETE FROM INTEGRACAO_PLENVO"),
                    QStringLiteral("DELETE FROM INTEGRACAO_PLENVO_RETORNO")});
    erp->Executa(
        QStringLiteral("UPDATE ENTIDADE_001 SET NOME = ?, END_ENT = ?, NUM_ENT = NULL, BAIRRO_ENT = ? "
                       "WHERE CODCLI = 'C1'"),
        {valor, valor, valor});
    erp->Executa(QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('007', 'Valor', ?)"),
                 {valor});
    QVERIFY(kvini::Grava(FDir.filePath(QStringLiteral("KV_Vexlo.ini")), QStringLiteral("Plataforma"),
                         QStringLiteral("TransPadrao"), QStringLiteral("999")));

    TKVNucleo nucleo(FDir.path());
    nucleo.sPlataforma = QStringLiteral("VEXLOMANUAL");
    nucleo.bVexloManual = true;
    erp->Liga(nucleo.KVDatabase1);
    troca->Liga(nucleo.KVDatabase2);
    nucleo.sEmpresa = QStringLiteral("_001");
    Relato relato;
    TKVPlenvo p(nucleo, relato);
    p.Hoje = [] { return QDate(2026, 3, 9); };
    p.Espera = [](int) {};

    // The invoice goes out with the customer's texts as they are in the ERP.
    QVERIFY2(p.CicloPlenvo(), qPrintable(relato.erros.join(QLatin1Char('\n'))));
    QCOMPARE(Linha(troca,
                   QStringLiteral("SELECT NOME_CLIENTE, LOGRADOURO, BAIRRO, SITUACAO FROM INTEGRACAO_PLENVO "
                                  "WHERE NUMERO_NF = 201"),
                   4),
             (QStringList{valor, valor, valor, QStringLiteral("0")}));

    // The platform answers with that text as the carrier's CNPJ: the look-up finds carrier 007,
    // the invoice takes it and the exchange row (matched on that CNPJ too) is closed.
    troca->Executa(QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = ?, "
                                  "VALOR_FRETE_COM_ICMS = 12.34 WHERE NUMERO_NF = 201"),
                   {valor});
    QVERIFY2(p.CicloPlenvo(), qPrintable(relato.erros.join(QLatin1Char('\n'))));
    QCOMPARE(Linha(erp,
                   QStringLiteral("SELECT TRANSPORT, STATUS_VEXLO, CAST(VAL_FRETE_VEXLO AS VARCHAR(20)) "
                                  "FROM NOTA_001 WHERE FATURA = '000201'"),
                   3),
             (QStringList{QStringLiteral("007"), QStringLiteral("9"), QStringLiteral("12.34")}));
    QCOMPARE(
        Linha(troca,
              QStringLiteral("SELECT SITUACAO, CNPJ_TRANSP FROM INTEGRACAO_PLENVO WHERE NUMERO_NF = 201"), 2),
        (QStringList{QStringLiteral("9"), valor}));
}

QTEST_MAIN(TstKVValores)
#include "tst_kvvalores.moc"
