#pragma once
// ERP rows of the Plenvo tests: company _001 (CNPJ 08.461.235/0001-92, keys without series),
// carriers 999 (placeholder, no CNPJ), 000 (own fleet: the company's CNPJ), 001, 002 (CNPJ
// masked), 006 (redispatch, Campo Grande), customers C1 (São Paulo, CEP with a leading zero) and
// C2 (quotes, "%" and ";--" in its texts), and invoice 000201 to C1 with three items in one box
// (CX-M, 0.05) and one unpacked item (product cubage 0.01, quantity 4): cubage 0.09.

#include "kvtestdb.h"

#include <QStringList>

#include <map>
#include <memory>
#include <utility>

namespace kvtest
{
inline QStringList DadosPlenvo()
{
    return QStringList{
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
}

// The ERP and exchange databases of each server, made once per test program; before each test
// the ERP gets the rows above again (the exchange tables are each test's to empty).
class BancosPlenvo
{
public:
    std::pair<BancoTeste *, BancoTeste *> Prepara(const QString &driver)
    {
        auto &par = FBancos[driver];
        if (!par.first) {
            par.first = std::make_unique<BancoTeste>(driver, Esquema::Erp);
            par.second = std::make_unique<BancoTeste>(driver, Esquema::Troca);
        }
        par.first->Executa(DadosPlenvo());
        return {par.first.get(), par.second.get()};
    }

private:
    std::map<QString, std::pair<std::unique_ptr<BancoTeste>, std::unique_ptr<BancoTeste>>> FBancos;
};
} // namespace kvtest
