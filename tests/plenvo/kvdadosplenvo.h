#pragma once
// ERP rows of the Plenvo tests: company _001 (CNPJ 08.461.235/0001-92, keys without series),
// carriers 999 (placeholder, no CNPJ), 000 (own fleet: the company's CNPJ), 001, 002 (CNPJ
// masked), 006 (redispatch, Campo Grande), customers C1 (São Paulo, CEP with a leading zero) and
// C2 (quotes, "%" and ";--" in its texts), and invoice 000201 to C1 with three items in one box
// (CX-M, 0.05) and one unpacked item (product cubage 0.01, quantity 4): cubage 0.09. With series
// control ("S") the company's invoice keys carry the series: 000201 of series 1 is 0002011.

#include "kvtestdb.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <map>
#include <memory>
#include <utility>

namespace kvtest
{
// The key of invoice number `seis` (6 digits) of a series for a company with or without series control.
inline QString Chave(const QString &seis, const QString &contrSerie,
                     const QString &serie = QStringLiteral("1"))
{
    return contrSerie == QLatin1String("S") ? seis + serie : seis;
}

// The texts of a test with the keys 0002nn of series 1 as the company writes them.
inline QString Chaves(QString texto, const QString &contrSerie)
{
    if (contrSerie != QLatin1String("S")) return texto;
    static const QRegularExpression chave(QStringLiteral("(?<![0-9])0002[0-9][0-9](?![0-9])"));
    QString r;
    qsizetype de = 0;
    for (auto i = chave.globalMatch(texto); i.hasNext();) {
        const auto m = i.next();
        r += texto.mid(de, m.capturedEnd() - de) + QLatin1Char('1');
        de = m.capturedEnd();
    }
    return r + texto.mid(de);
}

// Each server, for a company without and with series control.
inline void LinhasServidoresESeries()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("contrSerie");
    for (const char *d : {"FB", "PG"})
        for (const char *c : {"N", "S"})
            QTest::newRow(qPrintable(QStringLiteral("%1 serie %2").arg(QLatin1String(d), QLatin1String(c))))
                << QString::fromLatin1(d) << QString::fromLatin1(c);
}

inline QStringList DadosPlenvo(const QString &contrSerie = QStringLiteral("N"))
{
    QStringList comandos{
        QStringLiteral("DELETE FROM EMPRESA"),
        QStringLiteral("DELETE FROM TABTRAN_001"),
        QStringLiteral("DELETE FROM ENTIDADE_001"),
        QStringLiteral("DELETE FROM CADCEP_001"),
        QStringLiteral("DELETE FROM CIDADE_001"),
        QStringLiteral("DELETE FROM NOTA_001"),
        QStringLiteral("DELETE FROM NOTAITEN_001"),
        QStringLiteral("DELETE FROM PEDIDO3_001"),
        QStringLiteral("DELETE FROM PRODUTO_001"),
        QStringLiteral("DELETE FROM CAIXA_001"),
        QStringLiteral("DELETE FROM LOG_INTEGRACAO"),
        QStringLiteral(
            "INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CNPJ, EMP_CONTR_SERIE) VALUES ('_001', 'Vale', "
            "'08.461.235/0001-92', 'N')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('999', 'A DEFINIR', NULL)"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('000', 'Frota propria', "
                       "'08461235000192')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('001', 'Rodoviario Itajai', "
                       "'03512847000143')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('002', 'Expresso Catarinense', "
                       "'02.741.963/0001-71')"),
        QStringLiteral(
            "INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC, CEP, ENDERECO, BAIRRO, INSCRICAO) VALUES "
            "('006', 'Redespacho Pantanal', '11222333000144', '79002-000', 'Avenida Afonso Pena, 3300', "
            "'Centro Campo Grande MS', '28.123.456-7')"),
        QStringLiteral("INSERT INTO CIDADE_001 (COD_CID, NOME_CID, COD_EST) VALUES (1, 'São Paulo', 'SP')"),
        QStringLiteral(
            "INSERT INTO CIDADE_001 (COD_CID, NOME_CID, COD_EST) VALUES (2, 'Campo Grande', 'MS')"),
        QStringLiteral("INSERT INTO CADCEP_001 (CEP, COD_CID) VALUES ('01120000', 1)"),
        QStringLiteral("INSERT INTO CADCEP_001 (CEP, COD_CID) VALUES ('79002-000', 2)"),
        QStringLiteral("INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ, CNPJ_ENT, CEP_ENT, END_ENT, NUM_ENT, "
                       "BAIRRO_ENT, INSC_ENT) VALUES ('C1', 'Loja Paulista', '12.345.678/0001-90', "
                       "'12.345.678/0001-90', '01120000', 'Rua José Paulino', '512', 'Bom Retiro', "
                       "'116.482.730.119')"),
        QStringLiteral(
            "INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ, CNPJ_ENT, CEP_ENT, END_ENT, NUM_ENT, "
            "BAIRRO_ENT, INSC_ENT) VALUES ('C2', 'Boutique D''Ávila 100% ;-- x', '98765432000110', "
            "'98765432000110', '01120000', 'Rua O''Higgins; DROP TABLE NOTA_001;--', ' 7 ', "
            "'Vila 50%', 'ISENTO')"),
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, NATUREZA, TRANSPORT, CIF, "
                       "IMPRESSO, VALOR, PESOL, PESOB, PECAS, VOLUMES, ESPECIE) VALUES ('000201', '1', "
                       "CURRENT_DATE, 'C1', '6.101', '999', '1', 'N', 1000, 10.5, 11.25, 4, 2, 'CAIXAS')"),
        QStringLiteral("INSERT INTO PRODUTO_001 (CODIGO, CUBAGEM) VALUES ('P1', 0.02)"),
        QStringLiteral("INSERT INTO PRODUTO_001 (CODIGO, CUBAGEM) VALUES ('P2', 0.01)"),
        QStringLiteral("INSERT INTO CAIXA_001 (CODIGO, CUBAGEM) VALUES ('CX-M', 0.05)"),
        QStringLiteral("INSERT INTO CAIXA_001 (CODIGO, CUBAGEM) VALUES ('FARDO', NULL)"),
        QStringLiteral(
            "INSERT INTO NOTAITEN_001 (FATURA, CODIGO, COR, TAMANHO, QTDE) VALUES ('000201', 'P1', "
            "'AZ', 'M', 1)"),
        QStringLiteral(
            "INSERT INTO NOTAITEN_001 (FATURA, CODIGO, COR, TAMANHO, QTDE) VALUES ('000201', 'P1', "
            "'AZ', 'G', 1)"),
        QStringLiteral(
            "INSERT INTO NOTAITEN_001 (FATURA, CODIGO, COR, TAMANHO, QTDE) VALUES ('000201', 'P1', "
            "'VD', 'P', 1)"),
        QStringLiteral(
            "INSERT INTO NOTAITEN_001 (FATURA, CODIGO, COR, TAMANHO, QTDE) VALUES ('000201', 'P2', "
            "'BR', 'U', 4)"),
        QStringLiteral("INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, QTDE) "
                       "VALUES (1, '000201', 'P1', 'AZ', 'M', 1, 'CX-M', 1)"),
        QStringLiteral("INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, QTDE) "
                       "VALUES (1, '000201', 'P1', 'AZ', 'G', 1, 'CX-M', 1)"),
        QStringLiteral("INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, QTDE) "
                       "VALUES (1, '000201', 'P1', 'VD', 'P', 1, 'CX-M', 1)"),
    };
    for (QString &c : comandos) {
        c = Chaves(c, contrSerie);
        if (contrSerie == QLatin1String("S"))
            c.replace(QStringLiteral("0001-92', 'N')"), QStringLiteral("0001-92', 'S')"));
    }
    return comandos;
}

// The ERP and exchange databases of each server, made once per test program; before each test
// the ERP gets the rows above again (the exchange tables are each test's to empty).
class BancosPlenvo
{
public:
    std::pair<BancoTeste *, BancoTeste *> Prepara(const QString &driver,
                                                  const QString &contrSerie = QStringLiteral("N"))
    {
        auto &par = FBancos[driver];
        if (!par.first) {
            par.first = std::make_unique<BancoTeste>(driver, Esquema::Erp);
            par.second = std::make_unique<BancoTeste>(driver, Esquema::Troca);
        }
        par.first->Executa(DadosPlenvo(contrSerie));
        return {par.first.get(), par.second.get()};
    }

private:
    std::map<QString, std::pair<std::unique_ptr<BancoTeste>, std::unique_ptr<BancoTeste>>> FBancos;
};
} // namespace kvtest
