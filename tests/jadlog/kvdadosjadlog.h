/*
 * Builds, in order, the SQL statements that reset and seed the database the carrier tests use, and
 * returns them as a list for the caller to run one by one. The DELETE statements come first, one
 * per table, so each run starts from the same rows whatever an earlier run left behind. Two local
 * lambdas, one for invoice headers and one for invoice items, fill the repeated INSERT patterns
 * through QString::arg. Nothing here touches a database; a test hands the list to its BancoTeste,
 * which executes it.
 */
#pragma once
// The ERP rows the Jadlog tests select and send: company _001 (CEP and phone stored with their
// masks), the Jadlog carrier 040, one customer whose street holds quotes and a backslash, two
// invoices to send (000201 with one box, 000202 whose items use two box types) and three that are
// not selected (already integrated, not printed, without an NF-e key). The tables are emptied
// first.

#include <QStringList>

namespace kvtest
{
inline QStringList DadosJadlog()
{
    QStringList r;
    // TRANS_RASTREIO_001 and LOG_INTEGRACAO are emptied but get no rows, so counts taken after a
    // send start from zero.
    for (const char *t :
         {"EMPRESA", "TABTRAN_001", "ENTIDADE_001", "CADCEP_001", "CIDADE_001", "NATUREZA_001", "NOTA_001",
          "NOTAITEN_001", "PEDIDO_001", "PEDIDO3_001", "CAIXA_001", "TRANS_RASTREIO_001", "LOG_INTEGRACAO"})
        r << QStringLiteral("DELETE FROM ") + QLatin1String(t);
    r << QStringLiteral(
        "INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CNPJ, EMP_INSCRICAO, EMP_ENDERECO, EMP_NUMERO, "
        "EMP_BAIRRO, "
        "EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_TELEFONE, EMP_FAX, EMP_EMAIL) VALUES ('_001', 'Confecções "
        "Vale', "
        "'08.461.235/0001-92', '255.847.106', 'Rua Azambuja', '1450', 'Azambuja', 'Brusque', 'SC', "
        "'88350-300', '(47) 3351-2200', '(47) 3351-2299', 'expedicao@vale.com.br')");
    r << QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('040', 'Jadlog Logística S.A.', "
                        "'03815367000151')");
    // A second carrier, 004, lets a test switch the code and see a different name.
    r << QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('004', 'Transcontinental', "
                        "'01268433000195')");
    r << QStringLiteral("INSERT INTO CIDADE_001 (COD_CID, NOME_CID, COD_EST) VALUES (1, 'São Paulo', 'SP')");
    r << QStringLiteral("INSERT INTO CADCEP_001 (CEP, COD_CID) VALUES ('01120000', 1)");
    r << QStringLiteral("INSERT INTO NATUREZA_001 (NATUREZA, CFOP) VALUES ('6.101', '6.101')");
    // The doubled apostrophe inside the SQL literal is one apostrophe, and the C++ escapes put
    // double quotes and a single backslash into the street text.
    r << QStringLiteral(
        "INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ_ENT, INSC_ENT, END_ENT, NUM_END, BAIRRO_ENT, CEP_ENT, "
        "TELEFONE, FAX, EMAIL) VALUES ('C1', 'Loja D''Ávila', '12.345.678/0001-90', 'ISENTO', "
        "'Rua \"Aurora\" \\ fundos', '10', 'Bom Retiro', '01120000', '(11) 3333-4444', '(11) 98888-7777', "
        "'loja@davila.com.br')");
    // chave and status arrive already quoted or as NULL so a column can be set to SQL NULL, while
    // the numbers go in bare. arg fills %1 to %6 in its own argument order, not the lambda's: for
    // 000201, VAL_PRODUTOS gets 1234.56 and PESOB 12.5.
    const auto nota = [&r](const char *fatura, const char *impresso, const char *chave, const char *status,
                           const char *pesob, const char *valor) {
        r << QStringLiteral(
                 "INSERT INTO NOTA_001 (FATURA, SERIE, CODCLI, NATUREZA, TRANSPORT, CIF, IMPRESSO, "
                 "VAL_PRODUTOS, PESOB, CHAVE_NFE, STATUS_VEXLO) VALUES ('%1', '1', 'C1', '6.101', "
                 "'040', '2', '%2', %3, %4, %5, %6)")
                 .arg(QLatin1String(fatura), QLatin1String(impresso), QLatin1String(valor),
                      QLatin1String(pesob), QLatin1String(chave), QLatin1String(status));
    };
    nota("000201", "S", "'42261208461235000192550010000002011000000001'", "NULL", "12.5", "1234.56");
    nota("000202", "S", "'42261208461235000192550010000002021000000002'", "NULL", "7", "808.6");
    nota("000203", "S", "'42261208461235000192550010000002031000000003'", "'S'", "1", "10");
    nota("000204", "N", "'42261208461235000192550010000002041000000004'", "NULL", "1", "10");
    nota("000205", "S", "NULL", "NULL", "1", "10");
    r << QStringLiteral(
        "INSERT INTO CAIXA_001 (CODIGO, CUBAGEM, ALTURA, LARGURA, COMP) VALUES ('CX-M', 0.06, "
        "30, 40, 50)");
    r << QStringLiteral(
        "INSERT INTO CAIXA_001 (CODIGO, CUBAGEM, ALTURA, LARGURA, COMP) VALUES ('CX-G', 0.12, "
        "40, 50, 60.5)");
    // Each item writes a NOTAITEN_001 row and a PEDIDO3_001 row linking order number, invoice,
    // product and box type; each chained arg fills the lowest placeholder still left.
    const auto item = [&r](const char *fatura, int pedido, const char *codigo, const char *caixa,
                           const char *peso) {
        r << QStringLiteral("INSERT INTO NOTAITEN_001 (FATURA, PEDIDO, CODIGO, COR, TAMANHO, QTDE) VALUES "
                            "('%1', %2, '%3', 'PRETO', 'M', 10)")
                 .arg(QLatin1String(fatura))
                 .arg(pedido)
                 .arg(QLatin1String(codigo));
        r << QStringLiteral(
                 "INSERT INTO PEDIDO3_001 (NUMERO, NOTAFISCAL, CODIGO, COR, TAM, CAIXA, TCAIXA, QTDE, "
                 "PESO) VALUES (%1, '%2', '%3', 'PRETO', 'M', 1, '%4', 10, %5)")
                 .arg(pedido)
                 .arg(QLatin1String(fatura), QLatin1String(codigo), QLatin1String(caixa),
                      QLatin1String(peso));
    };
    // One arg call fills both %1, so order 501 gets PED_CLI 'PC-501'.
    for (int p : {501, 502, 503, 504, 505})
        r << QStringLiteral("INSERT INTO PEDIDO_001 (NUMERO, PED_CLI) VALUES (%1, 'PC-%1')").arg(p);
    item("000201", 501, "1101", "CX-M", "6.8");
    item("000202", 502, "1101", "CX-M", "3");
    // Second item of 000202, in the other box type.
    item("000202", 502, "1402", "CX-G", "4.25");
    item("000203", 503, "1101", "CX-M", "1");
    item("000204", 504, "1101", "CX-M", "1");
    item("000205", 505, "1101", "CX-M", "1");
    return r;
}
} // namespace kvtest
