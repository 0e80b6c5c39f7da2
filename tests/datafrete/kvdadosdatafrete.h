/*
 * Returns SQL statements to be run in list order on an ERP database. The nine deletes clear every
 * table the inserts fill, so each test starts from the same rows whatever an earlier test wrote.
 * The rows give the quotation two waiting invoices and give the box lines a known cubage for
 * 000101. The receivables give the recording due, forecast and original dates to move, including
 * empty ones.
 */
#pragma once
// The ERP rows the DataFrete tests quote and record: company _001 (CEP 88350300) and _002, four
// carriers (999 the placeholder, 002 with its CNPJ masked), two waiting invoices (000101 to CEP
// 01120000 with two boxes, 000102 to CEP 80020310 of a customer whose CEP the ERP does not know),
// three that do not wait, and their receivables (one with an empty due date). The tables are
// emptied first.

#include <QStringList>

namespace kvtest
{
// Worked numbers for 000101: its box lines name box 1 (CX-M, cubage 0.06) twice and box 2 (CX-P,
// 0.024) once. Counting each box once gives 0.06 + 0.024 = 0.084, the cubage the quotation tests
// expect, alongside 2 volumes, weight 12.5 and value 100.
inline QStringList DadosDataFrete()
{
    // Only 000101 and 000102 have carrier 999, CIF '1' and IMPRESSO 'N' together; 000103, 000104
    // and 000105 each break exactly one of these. Customer C2's CEP has no CADCEP row, so its city
    // and state come back empty. Its name holds an apostrophe doubled inside the literal and
    // stored once. Receivable 000101-2 has no due date, and 000102-1 has no forecast or original
    // date.
    return QStringList{
        QStringLiteral("DELETE FROM EMPRESA"), QStringLiteral("DELETE FROM TABTRAN_001"),
        QStringLiteral("DELETE FROM ENTIDADE_001"), QStringLiteral("DELETE FROM CADCEP_001"),
        QStringLiteral("DELETE FROM CIDADE_001"), QStringLiteral("DELETE FROM NOTA_001"),
        QStringLiteral("DELETE FROM PEDIDO3_001"), QStringLiteral("DELETE FROM CAIXA_001"),
        QStringLiteral("DELETE FROM RECEBER_001"),
        QStringLiteral(
            "INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CEP) VALUES ('_001', 'Vale', '88350300')"),
        QStringLiteral(
            "INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CEP) VALUES ('_002', 'Serra', '88360000')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('999', 'A DEFINIR', NULL)"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('004', 'Transcontinental', "
                       "'01268433000195')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('001', 'Rodoviario Itajai', "
                       "'03512847000143')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('002', 'Expresso Catarinense', "
                       "'02.741.963/0001-71')"),
        QStringLiteral("INSERT INTO CIDADE_001 (COD_CID, NOME_CID, COD_EST) VALUES (1, 'São Paulo', 'SP')"),
        QStringLiteral("INSERT INTO CADCEP_001 (CEP, COD_CID) VALUES ('01120000', 1)"),
        QStringLiteral(
            "INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ, CEP_ENT) VALUES ('C1', 'Loja Paulista', "
            "'12.345.678/0001-90', '01120000')"),
        QStringLiteral(
            "INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ, CEP_ENT) VALUES ('C2', 'Boutique D''Ávila', "
            "'98765432000110', '80020310')"),
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, VALOR, PESOB, "
                       "PECAS, VOLUMES) VALUES ('000101', '1', 'C1', '999', '1', 'N', 100, 12.5, 3, 2)"),
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, VALOR, PESOB, "
                       "PECAS, VOLUMES) VALUES ('000102', '1', 'C2', '999', '1', 'N', 1234.5, 3.25, 1, 1)"),
        // Not waiting: printed, freight not paid by the company, carrier already chosen.
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, VALOR, PESOB, "
                       "PECAS, VOLUMES) VALUES ('000103', '1', 'C1', '999', '1', 'S', 10, 1, 1, 1)"),
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, VALOR, PESOB, "
                       "PECAS, VOLUMES) VALUES ('000104', '1', 'C1', '999', '2', 'N', 10, 1, 1, 1)"),
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, TRANSPORT, CIF, IMPRESSO, VALOR, PESOB, "
                       "PECAS, VOLUMES) VALUES ('000105', '1', 'C1', '001', '1', 'N', 10, 1, 1, 1)"),
        QStringLiteral("INSERT INTO CAIXA_001 (CODIGO, CUBAGEM) VALUES ('CX-M', 0.06)"),
        QStringLiteral("INSERT INTO CAIXA_001 (CODIGO, CUBAGEM) VALUES ('CX-P', 0.024)"),
        // Two lines in box 1 count once.
        QStringLiteral(
            "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CAIXA, TCAIXA) VALUES (1, '000101', 1, 'CX-M')"),
        QStringLiteral(
            "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CAIXA, TCAIXA) VALUES (1, '000101', 1, 'CX-M')"),
        QStringLiteral(
            "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CAIXA, TCAIXA) VALUES (1, '000101', 2, 'CX-P')"),
        QStringLiteral("INSERT INTO RECEBER_001 (FATURA, NUMERO, DT_VENCTO, DT_PREVISAO, ORIGINAL) VALUES "
                       "('000101', '000101-1', DATE '2024-03-05', DATE '2024-03-06', DATE '2024-03-05')"),
        QStringLiteral("INSERT INTO RECEBER_001 (FATURA, NUMERO, DT_VENCTO, DT_PREVISAO, ORIGINAL) VALUES "
                       "('000101', '000101-2', NULL, DATE '2024-04-01', DATE '2024-03-20')"),
        QStringLiteral("INSERT INTO RECEBER_001 (FATURA, NUMERO, DT_VENCTO, DT_PREVISAO, ORIGINAL) VALUES "
                       "('000102', '000102-1', DATE '2024-12-28', NULL, NULL)")};
}
} // namespace kvtest
