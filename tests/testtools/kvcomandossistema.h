/*
 * Describes each statement by a name, its source lines, whether it returns rows, an optional
 * expected first value and whether it binds :DATA_REMESSA. ComandosDoSistema builds the list,
 * DadosDosComandos gives the rows to insert first, NaTroca tells whether a statement targets the
 * exchange tables, and TextoDoComando joins the lines into query text. Several expected first
 * values come from the rows in DadosDosComandos, so those rows must be in place before such
 * entries are opened.
 */
#pragma once
// Copies of the statements the monitor builds, written in its SQL dialect line by line as the
// integrations write them (table names already resolved to the company _001 tables, values as
// literals): a corpus for the translator's Oracle and SQL Server checks, which no server here can
// run, and for its benchmark. On Firebird and PostgreSQL the integrations' tests run the real
// statements and check what they wrote, so these copies are not run there as tests.

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kvtest
{

// The constructor's defaults let most entries give only a name, lines and abre, as the brace lists
// in ComandosDoSistema do.
struct TComandoSistema {
    // Each argument is taken by value and moved into its member.
    TComandoSistema(QString n, QStringList l, bool a, QString v = {}, bool d = false)
        : nome(std::move(n)), linhas(std::move(l)), abre(a), primeiroValor(std::move(v)), dataRemessa(d)
    {
    }
    // A label telling entries apart; it is not part of the SQL.
    QString nome;
    // Kept exactly as written, leading blanks and doubled spaces included, because TextoDoComando
    // joins them unchanged.
    QStringList linhas;
    bool abre;             // Open (returns rows) or ExecSQL
    // Empty means unchecked. A value such as '0001' depends on the TABTRAN_001 row inserted by
    // DadosDosComandos.
    QString primeiroValor; // first column of the first row, when the test data pins it
    // Only the two INSERTs into INTEGRACAO_PLENVO and INTEGRACAO_TOLV set this; both list
    // :DATA_REMESSA among their values.
    bool dataRemessa;      // takes the :DATA_REMESSA parameter
};

// A statement on the exchange database's tables (INTEGRACAO_*); the others run on the ERP's.
inline bool NaTroca(const TComandoSistema &c)
{
    // The \b demands a word boundary before INTEGRACAO_. LOG_INTEGRACAO, where an underscore comes
    // first, does not match; INTEGRACAO_PLENVO_RETORNO does.
    static const QRegularExpression tabelaDaTroca(QStringLiteral("\\bINTEGRACAO_"));
    // The lines are joined first, so the table name is found on any line, and one match puts the
    // whole statement on the exchange database.
    return c.linhas.join(QLatin1Char('\n')).contains(tabelaDaTroca);
}

// Rows the statements find (run before them, in native SQL of both servers).
inline QStringList DadosDosComandos()
{
    // The invoice '0012341', the company '_001' and the carrier '0001' here are the keys that the
    // statements' WHERE clauses use. D''Avila gives a quoted apostrophe for the literal handling.
    return {
        QStringLiteral("INSERT INTO EMPRESA (EMP_PAT, EMP_NOME, EMP_CNPJ, EMP_CONTR_SERIE, EMP_CEP) "
                       "VALUES ('_001', 'Empresa Teste', '12.345.678/0001-90', 'S', '01310100')"),
        QStringLiteral("INSERT INTO NOTA_001 (FATURA, SERIE, DT_EMISSAO, CODCLI, NATUREZA, TRANSPORT, CIF, "
                       "IMPRESSO, VALOR, VAL_PRODUTOS, PESOL, PESOB, PECAS, VOLUMES, ESPECIE, STATUS_VEXLO) "
                       "VALUES ('0012341', '1', '2024-03-01', 'C1', '5102', '0001', '1', 'N', 1500.5, 1400, "
                       "10.25, 11.5, 3, 2, 'CAIXA', '0')"),
        QStringLiteral(
            "INSERT INTO ENTIDADE_001 (CODCLI, NOME, CNPJ, CNPJ_ENT, CEP_ENT) "
            "VALUES ('C1', 'Cliente D''Avila', '98.765.432/0001-55', '98765432000155', '01310100')"),
        QStringLiteral("INSERT INTO TABTRAN_001 (CODIGO, NOME, CGC) VALUES ('0001', 'Transportes Um', "
                       "'12.345.678/0001-90')"),
        QStringLiteral("INSERT INTO RECEBER_001 (FATURA, NUMERO, DT_VENCTO, DT_PREVISAO, ORIGINAL) "
                       "VALUES ('0012341', '1', '2024-03-05', '2024-03-10', '2024-03-05')"),
    };
}

// Builds a new list on each call, grouped by the screen or cycle that issues the statements; the
// order of appends is the order callers get.
inline QList<TComandoSistema> ComandosDoSistema()
{
    // Fifty blanks prefix the continuation lines of one join in "Jadlog: notas", keeping that
    // statement's indentation as written.
    const QString b50(50, QLatin1Char(' '));
    // The first two entries carry UDF_LEN and ORDER BY ... DESCENDING, which translation must
    // remove. The length test keeps names exactly four characters longer than the base, e.g.
    // NOTA_001 for NOTA.
    QList<TComandoSistema> c;
    // Table-name resolution through ARQLOCAL.
    c.append(
        {QStringLiteral("NomeTabela"),
         {QStringLiteral(" SELECT ARQUIVO FROM ARQLOCAL WHERE (ARQUIVO LIKE 'NOTA_%' AND UDF_LEN(ARQUIVO) = "
                         "(UDF_LEN('NOTA')+4))  OR (ARQUIVO = 'NOTA')  ORDER BY ARQUIVO DESCENDING ")},
         true,
         QStringLiteral("NOTA_001")});
    // Grid layout table lookup, its delete and insert.
    c.append(
        {QStringLiteral("tabela de layout do grid"),
         {QStringLiteral("SELECT ARQUIVO FROM ARQLOCAL"),
          QStringLiteral("WHERE (ARQUIVO LIKE 'OPCOES_USUARIO_%'"),
          QStringLiteral("AND UDF_LEN(ARQUIVO) = (UDF_LEN('OPCOES_USUARIO')+4)) "),
          QStringLiteral("OR (ARQUIVO = 'OPCOES_USUARIO') "), QStringLiteral("ORDER BY ARQUIVO DESCENDING ")},
         true,
         QStringLiteral("OPCOES_USUARIO")});
    // Deletes one screen, user and grid layout; the padding after TELA and USUARIO is part of the
    // source text.
    c.append({QStringLiteral("layout: apaga"),
              {QStringLiteral("DELETE FROM OPCOES_USUARIO"), QStringLiteral("WHERE TELA     = 'TFmKV_Vexlo'"),
               QStringLiteral("AND USUARIO    = 'ANA'"), QStringLiteral("AND COMPONENTE = 'KVDBGrid4'")},
              false});
    // Writes the layout again after the delete above. VALOR is a comma-separated column list that
    // ends in a comma.
    c.append({QStringLiteral("layout: grava"),
              {QStringLiteral("INSERT INTO OPCOES_USUARIO (TELA, USUARIO, COMPONENTE, VALOR) VALUES ( "),
               QStringLiteral("'TFmKV_Vexlo',"), QStringLiteral("'ANA',"), QStringLiteral("'KVDBGrid4',"),
               QStringLiteral("'Fatura,Situacao,Desc_Sit,')")},
              false});
    // Integration log.
    c.append(
        {QStringLiteral("log: sonda"), {QStringLiteral("SELECT DISTINCT(1) FROM LOG_INTEGRACAO")}, true});
    // CURRENT_DATE and CURRENT_TIMESTAMP fill DATA and HORA, so the time comes from the server,
    // not from a literal.
    c.append({QStringLiteral("log: grava"),
              {QStringLiteral("INSERT INTO LOG_INTEGRACAO"),
               QStringLiteral(
                   "(CHAVE, APLICACAO, INTEGRACAO, EVENTO, STATUS, DESCRICAO, EMPRESA, DATA, HORA) VALUES("),
               QStringLiteral("'0012341',"), QStringLiteral("'Fretes',"), QStringLiteral("'Plenvo',"),
               QStringLiteral("'Envio de Nota',"), QStringLiteral("1,"),
               QStringLiteral("'Inserido nota 0012341 na Plenvo com sucesso',"), QStringLiteral("'_001',"),
               QStringLiteral("CURRENT_DATE,"), QStringLiteral("CURRENT_TIMESTAMP)")},
              false});
    // Plenvo cycle: cancellations.
    c.append({QStringLiteral("Plenvo: notas canceladas"),
              {QStringLiteral("SELECT NOTA.* "), QStringLiteral("FROM NOTA_001 NOTA "),
               QStringLiteral("WHERE NOTA.STATUS_CANCEL_VEXLO IS NULL "),
               QStringLiteral("AND NOTA.IMPRESSO = 'C'")},
              true});
    // On the exchange table NUMERO_NF is the bare number 1234, while the ERP entry below matches
    // FATURA as the text '0012341'.
    c.append({QStringLiteral("Plenvo: cancela na troca"),
              {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = 5"),
               QStringLiteral("WHERE NUMERO_NF = 1234"), QStringLiteral("AND SERIE_NF = '1'")},
              false});
    // Writes 5 to both status columns of the ERP invoice; "SET" followed by two spaces is kept as
    // written.
    c.append({QStringLiteral("Plenvo: cancela no ERP"),
              {QStringLiteral("UPDATE NOTA_001 SET  "), QStringLiteral("STATUS_CANCEL_VEXLO = 5"),
               QStringLiteral(",STATUS_VEXLO = 5"), QStringLiteral("WHERE FATURA = '0012341'"),
               QStringLiteral("AND SERIE = '1'")},
              false});
    // Plenvo cycle: new invoices.
    c.append({QStringLiteral("Plenvo: notas novas"),
              {QStringLiteral(
                   "SELECT NOTA.*, ENTIDADE.CEP_ENT, CIDADE.NOME_CID AS CIDADE, CIDADE.COD_EST AS ESTADO, "),
               QStringLiteral("ENTIDADE.NOME, ENTIDADE.CNPJ_ENT, TABTRAN.CGC AS CNPJ_TRANS, "),
               QStringLiteral("ENTIDADE.BAIRRO_ENT, ENTIDADE.END_ENT, ENTIDADE.NUM_ENT, ENTIDADE.INSC_ENT, "),
               QStringLiteral("REDESP.CGC AS CNPJ_REDESP, REDESP.CEP AS CEP_REDESP, "),
               QStringLiteral("CIDADE_REDESP.NOME_CID AS CID_REDESP, CIDADE_REDESP.COD_EST AS EST_REDESP, "),
               QStringLiteral("REDESP.ENDERECO AS ENDER_REDESP, REDESP.BAIRRO AS BAIRRO_REDESP, "),
               QStringLiteral("REDESP.INSCRICAO AS INSCR_REDESP "), QStringLiteral("FROM NOTA_001 NOTA "),
               QStringLiteral("LEFT OUTER JOIN ENTIDADE_001 ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"),
               QStringLiteral("LEFT OUTER JOIN CADCEP_001 CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"),
               QStringLiteral("LEFT OUTER JOIN CIDADE_001 CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"),
               QStringLiteral("LEFT OUTER JOIN TABTRAN_001 REDESP ON (NOTA.REDESP = REDESP.CODIGO)"),
               QStringLiteral("LEFT OUTER JOIN CADCEP_001 CADCEP_REDESP ON (REDESP.CEP = CADCEP_REDESP.CEP)"),
               QStringLiteral("LEFT OUTER JOIN CIDADE_001 CIDADE_REDESP ON (CADCEP_REDESP.COD_CID = "
                              "CIDADE_REDESP.COD_CID)"),
               QStringLiteral("LEFT OUTER JOIN TABTRAN_001 TABTRAN ON (NOTA.TRANSPORT = TABTRAN.CODIGO)"),
               QStringLiteral("WHERE NOTA.STATUS_VEXLO IS NULL "), QStringLiteral("AND NOTA.CIF = '1'")},
              true});
    // Returns the punctuated CNPJ from the EMPRESA row; the exchange inserts below carry the same
    // number as digits only.
    c.append({QStringLiteral("Plenvo: CNPJ da empresa"),
              {QStringLiteral("SELECT EMP_CNPJ FROM EMPRESA "), QStringLiteral("WHERE EMP_PAT = '_001'")},
              true,
              QStringLiteral("12.345.678/0001-90")});
    // Writes the number 0, whereas "Jadlog: status da nota" writes the text 'S' into the same
    // column.
    c.append({QStringLiteral("Plenvo: status da nota"),
              {QStringLiteral("UPDATE NOTA_001 SET  "), QStringLiteral("STATUS_VEXLO = 0"),
               QStringLiteral("WHERE FATURA = '0012341'"), QStringLiteral("AND SERIE = '1'")},
              false});
    // Values follow the column list position by position: 1234 goes to ID, NUMERO_NF and PEDIDO,
    // and CEP_CLIENTE is 1310100, the test CEP 01310100 written as a number. The trailing {} and
    // true leave primeiroValor empty and set dataRemessa for the one bound value.
    c.append(
        {QStringLiteral("Plenvo: insere na troca"),
         {QStringLiteral("INSERT INTO INTEGRACAO_PLENVO "),
          QStringLiteral("(ID, CNPJ_EMPRESA, NUMERO_NF, SERIE_NF, PEDIDO, CNPJ_CLIENTE, NOME_CLIENTE, "),
          QStringLiteral("CEP_CLIENTE, CIDADE_CLIENTE, UF_CLIENTE, BAIRRO, LOGRADOURO, INSCRICAO_ESTADUAL, "),
          QStringLiteral("VALOR_TOTAL_NF, PESO_TOTAL_LIQ, "),
          QStringLiteral("PESO_TOTAL_BRU, VOLUME, QTD_VOLUMES, TIPO_VOLUME,  DATA_REMESSA, "),
          QStringLiteral("CFOP, CNPJ_TRANS_PEDI , SITUACAO) "),
          QStringLiteral(" VALUES "),
          QStringLiteral("(1234"),
          QStringLiteral(",'12345678000190'"),
          QStringLiteral(",1234"),
          QStringLiteral(",'1'"),
          QStringLiteral(",1234"),
          QStringLiteral(",'98765432000155'"),
          QStringLiteral(",'Cliente D''Avila'"),
          QStringLiteral(",1310100"),
          QStringLiteral(",'Sao Paulo'"),
          QStringLiteral(",'SP'"),
          QStringLiteral(",'Centro'"),
          QStringLiteral(",'Rua Um, 100'"),
          QStringLiteral(",'ISENTO'"),
          QStringLiteral(",1500.5"),
          QStringLiteral(",10.25"),
          QStringLiteral(",11.5"),
          QStringLiteral(",0.09"),
          QStringLiteral(",2"),
          QStringLiteral(",'CAIXA'"),
          QStringLiteral(",:DATA_REMESSA"),
          QStringLiteral(",5102"),
          QStringLiteral(",'12345678000190'"),
          QStringLiteral(",0)")},
         false,
         {},
         true});
    // The LEFT JOINs keep every item of the invoice even without product, packing or box rows, and
    // COALESCE turns a missing PEDIDO3.QTDE into 0.
    c.append({QStringLiteral("Plenvo: cubagem"),
              {QStringLiteral(
                   "SELECT CAIXA.CUBAGEM CUB_EXP, PRODUTO.CUBAGEM CUB_PRO, NOTAITEN.QTDE, PEDIDO3.CAIXA,"),
               QStringLiteral("COALESCE(PEDIDO3.QTDE,0) AS QTDE_EXP "),
               QStringLiteral("FROM NOTAITEN_001 NOTAITEN "),
               QStringLiteral("LEFT JOIN PRODUTO_001 PRODUTO ON (NOTAITEN.CODIGO = PRODUTO.CODIGO) "),
               QStringLiteral("LEFT JOIN PEDIDO3_001 PEDIDO3 ON (PEDIDO3.NOTAFISCAL = NOTAITEN.FATURA "),
               QStringLiteral("          AND PEDIDO3.CODIGO = NOTAITEN.CODIGO "),
               QStringLiteral("          AND PEDIDO3.TAM = NOTAITEN.TAMANHO "),
               QStringLiteral("          AND PEDIDO3.COR = NOTAITEN.COR) "),
               QStringLiteral("LEFT JOIN CAIXA_001 CAIXA ON (PEDIDO3.TCAIXA = CAIXA.CODIGO) "),
               QStringLiteral("WHERE NOTAITEN.FATURA = '0012341'")},
              true});
    // Tolv cycle.
    c.append({QStringLiteral("Tolv: substitui envios anteriores"),
              {QStringLiteral("UPDATE INTEGRACAO_TOLV SET "), QStringLiteral("SITUACAO = 4"),
               QStringLiteral("WHERE NUMERO_NF = 12341")},
              false});
    // The client CNPJ 98.765.432/0001-55 appears as the three numbers 98765432, 1 and 55, with
    // leading zeros dropped. The carrier's three parts are all 0. NUMERO_NF here is 12341, not the
    // 1234 of the Plenvo entries.
    c.append(
        {QStringLiteral("Tolv: insere na troca"),
         {QStringLiteral("INSERT INTO INTEGRACAO_TOLV "),
          QStringLiteral("(NUMERO_NF, SERIE_NF, CNPJ_CLIENTE9, CNPJ_CLIENTE4, CNPJ_CLIENTE2,"),
          QStringLiteral("NOME_CLIENTE, BAIRRO, LOGRADOURO, INSCRICAO_ESTADUAL, CEP_CLIENTE, CIDADE_CLIENTE, "
                         "UF_CLIENTE, VALOR_TOTAL_NF, "),
          QStringLiteral("PESO_TOTAL_LIQ, PESO_TOTAL_BRU, VOLUME, QTD_VOLUMES, TIPO_VOLUME, "),
          QStringLiteral("CNPJ_TRANS_PEDI9, CNPJ_TRANS_PEDI4, CNPJ_TRANS_PEDI2, DATA_REMESSA, SITUACAO)"),
          QStringLiteral(" VALUES "),
          QStringLiteral("(12341"),
          QStringLiteral(",'1'"),
          QStringLiteral(",98765432"),
          QStringLiteral(",1"),
          QStringLiteral(",55"),
          QStringLiteral(",'Cliente D''Avila'"),
          QStringLiteral(",'Centro'"),
          QStringLiteral(",'Rua Um, 100'"),
          QStringLiteral(",'ISENTO'"),
          QStringLiteral(",1310100"),
          QStringLiteral(",'Sao Paulo'"),
          QStringLiteral(",'SP'"),
          QStringLiteral(",1500.5"),
          QStringLiteral(",10.25"),
          QStringLiteral(",11.5"),
          QStringLiteral(",0"),
          QStringLiteral(",2"),
          QStringLiteral(",'CAIXA'"),
          QStringLiteral(",0"),
          QStringLiteral(",0"),
          QStringLiteral(",0"),
          QStringLiteral(",:DATA_REMESSA"),
          QStringLiteral(",0)")},
         false,
         {},
         true});
    // The insert above writes SITUACAO 0, so this finds the row only after that value has changed.
    c.append({QStringLiteral("Tolv: espera a resposta"),
              {QStringLiteral("SELECT * FROM INTEGRACAO_TOLV "), QStringLiteral("WHERE NUMERO_NF = 12341"),
               QStringLiteral("AND SITUACAO <> 0 ")},
              true});
    // Matches CGC by digits alone, but the TABTRAN_001 test row holds the punctuated form, so no
    // first value is pinned.
    c.append({QStringLiteral("Tolv: transportadora pelo CNPJ"),
              {QStringLiteral("SELECT CODIGO, NOME FROM TABTRAN_001"),
               QStringLiteral("WHERE CGC = '12345678000190'")},
              true});
    // Same SET as "importacao: conclui no ERP", but without the SERIE condition.
    c.append({QStringLiteral("Tolv: importa a resposta"),
              {QStringLiteral("UPDATE NOTA_001 SET  "), QStringLiteral("STATUS_VEXLO = 9"),
               QStringLiteral(",TRANSPORT = '0001'"), QStringLiteral(",VAL_FRETE_VEXLO = 150.5"),
               QStringLiteral("WHERE FATURA = '0012341'"), QStringLiteral("AND IMPRESSO = 'N'")},
              false});
    // Monitoring screen.
    c.append(
        {QStringLiteral("monitoramento: consultar"),
         {QStringLiteral("SELECT NOTA.FATURA, ENTIDADE.CEP_ENT, CIDADE.NOME_CID AS CIDADE, CIDADE.COD_EST AS "
                         "ESTADO, "),
          QStringLiteral(
              "ENTIDADE.NOME, ENTIDADE.CNPJ, NOTA.VOLUMES, NOTA.VALOR, NOTA.PESOB AS PESO, NOTA.PECAS "
              "AS QTDE, "),
          QStringLiteral("NOTA.STATUS_VEXLO, NOTA.SERIE "), QStringLiteral("FROM NOTA_001 NOTA "),
          QStringLiteral("LEFT JOIN ENTIDADE_001 ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"),
          QStringLiteral("LEFT JOIN CADCEP_001 CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"),
          QStringLiteral("LEFT JOIN CIDADE_001 CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"),
          QStringLiteral("WHERE NOTA.CIF = '1'"), QStringLiteral("AND NOTA.STATUS_VEXLO IS NOT NULL "),
          QStringLiteral("AND NOTA.FATURA = '0012341'"),
          QStringLiteral("AND NOTA.DT_EMISSAO <= '03/15/2024'"),
          QStringLiteral("AND NOTA.DT_EMISSAO >= '02/14/2024'"), QStringLiteral("AND NOTA.IMPRESSO = 'N'")},
         true,
         QStringLiteral("0012341")});
    // The INNER JOIN keeps only answers whose PLENVO_CONSULTAID matches an ID in
    // INTEGRACAO_PLENVO.
    c.append(
        {QStringLiteral("monitoramento: cotacoes"),
         {QStringLiteral(
              "SELECT RET.PLENVO_CONSULTAID, RET.NUMERO_NF, RET.SERIE_NF, RET.PEDIDO, RET.CNPJ_TRANSP,"),
          QStringLiteral("RET.PRAZO_ENTREGA, RET.VALOR_FRETE_COM_ICMS, RET.ESCOLHIDO "),
          QStringLiteral("FROM INTEGRACAO_PLENVO_RETORNO RET "),
          QStringLiteral("INNER JOIN INTEGRACAO_PLENVO INTEGRA ON (INTEGRA.ID = RET.PLENVO_CONSULTAID) "),
          QStringLiteral("WHERE INTEGRA.NUMERO_NF = 1234"), QStringLiteral("AND INTEGRA.SERIE_NF = '1'")},
         true});
    // Tries both CNPJ forms, so it finds '0001' through the punctuated test row where "Tolv:
    // transportadora pelo CNPJ" finds nothing.
    c.append(
        {QStringLiteral("monitoramento: transportadora da cotacao"),
         {QStringLiteral("SELECT CODIGO, NOME FROM TABTRAN_001"),
          QStringLiteral("WHERE CGC = '12345678000190'"), QStringLiteral("OR CGC = '12.345.678/0001-90'")},
         true,
         QStringLiteral("0001")});
    // Moves SITUACAO from 13 to 14 only; a row in any other situation is left as it is.
    c.append(
        {QStringLiteral("monitoramento: escolha na troca"),
         {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = 14"),
          QStringLiteral("WHERE NUMERO_NF = 1234"), QStringLiteral("AND SITUACAO = 13 AND SERIE_NF = '1'")},
         false});
    // Marks one quote by invoice, series, carrier CNPJ and consultation ID together.
    c.append({QStringLiteral("monitoramento: cotacao escolhida"),
              {QStringLiteral("UPDATE INTEGRACAO_PLENVO_RETORNO SET "), QStringLiteral("ESCOLHIDO = 1 "),
               QStringLiteral("WHERE NUMERO_NF = 1234"), QStringLiteral("AND SERIE_NF = '1'"),
               QStringLiteral("AND CNPJ_TRANSP = '12345678000190'"),
               QStringLiteral("AND PLENVO_CONSULTAID = 1234")},
              false});
    // Sets 14 on the ERP invoice, filtered by IMPRESSO and SERIE as well as FATURA.
    c.append({QStringLiteral("monitoramento: status manual"),
              {QStringLiteral("UPDATE NOTA_001 SET  "), QStringLiteral("STATUS_VEXLO = 14"),
               QStringLiteral("WHERE FATURA = '0012341'"), QStringLiteral("AND IMPRESSO = 'N'"),
               QStringLiteral("AND SERIE = '1'")},
              false});
    // Import of the platform's answers.
    c.append({QStringLiteral("importacao: respostas"),
              {QStringLiteral("SELECT * FROM INTEGRACAO_PLENVO "),
               QStringLiteral("WHERE (SITUACAO = 2 OR SITUACAO = 7 OR SITUACAO = 13) ")},
              true});
    // Reads only SITUACAO 2, a subset of the 2, 7 and 13 that the entry above reads.
    c.append({QStringLiteral("importacao: respostas manuais"),
              {QStringLiteral("SELECT * FROM INTEGRACAO_PLENVO "), QStringLiteral("WHERE SITUACAO = 2")},
              true});
    // Expects 'S', the EMP_CONTR_SERIE value that DadosDosComandos inserts.
    c.append(
        {QStringLiteral("importacao: serie da empresa"),
         {QStringLiteral("SELECT EMP_CONTR_SERIE FROM EMPRESA "), QStringLiteral("WHERE EMP_PAT = '_001'")},
         true,
         QStringLiteral("S")});
    // The same SET as "Tolv: importa a resposta", narrowed further by SERIE.
    c.append({QStringLiteral("importacao: conclui no ERP"),
              {QStringLiteral("UPDATE NOTA_001 SET  "), QStringLiteral("STATUS_VEXLO = 9"),
               QStringLiteral(",TRANSPORT = '0001'"), QStringLiteral(",VAL_FRETE_VEXLO = 150.5"),
               QStringLiteral("WHERE FATURA = '0012341'"), QStringLiteral("AND IMPRESSO = 'N'"),
               QStringLiteral("AND SERIE = '1'")},
              false});
    // Narrows the exchange update by six conditions; the CNPJs are digits only, as in the insert.
    c.append({QStringLiteral("importacao: conclui na troca"),
              {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET "), QStringLiteral("SITUACAO = 9"),
               QStringLiteral("WHERE NUMERO_NF = 1234"), QStringLiteral("AND SERIE_NF = '1'"),
               QStringLiteral("AND ID = 1234"), QStringLiteral("AND CNPJ_EMPRESA = '12345678000190'"),
               QStringLiteral("AND CNPJ_CLIENTE = '98765432000155'"),
               QStringLiteral("AND CNPJ_TRANSP = '12345678000190'")},
              false});
    // Compares STATUS_VEXLO with the text '6' while writing the number 7 into it.
    c.append({QStringLiteral("importacao: confirma carta de correcao"),
              {QStringLiteral("UPDATE NOTA_001 SET  "), QStringLiteral("STATUS_VEXLO = 7"),
               QStringLiteral("WHERE FATURA = '0012341'"), QStringLiteral("AND IMPRESSO = 'N'"),
               QStringLiteral("AND SERIE = '1'"), QStringLiteral("AND STATUS_VEXLO = '6'")},
              false});
    // DataFrete quotation.
    c.append({QStringLiteral("DataFrete: CEP da empresa"),
              {QStringLiteral("SELECT EMP_CEP FROM EMPRESA "), QStringLiteral("WHERE EMP_PAT = '_001'")},
              true,
              QStringLiteral("01310100")});
    // Expects '0001', the only TABTRAN_001 row in DadosDosComandos.
    c.append({QStringLiteral("DataFrete: transportadoras"),
              {QStringLiteral("SELECT CODIGO, CGC, NOME"), QStringLiteral("FROM TABTRAN_001")},
              true,
              QStringLiteral("0001")});
    // Filters by carrier '0001' and IMPRESSO, not by STATUS_VEXLO; the two spaces after each AND
    // are kept.
    c.append(
        {QStringLiteral("DataFrete: notas"),
         {QStringLiteral("SELECT NOTA.FATURA, ENTIDADE.CEP_ENT, CIDADE.NOME_CID AS CIDADE, CIDADE.COD_EST AS "
                         "ESTADO, "),
          QStringLiteral(
              "ENTIDADE.NOME, ENTIDADE.CNPJ, NOTA.VOLUMES, NOTA.VALOR, NOTA.PESOB AS PESO, NOTA.PECAS "
              "AS QTDE "),
          QStringLiteral("FROM NOTA_001 NOTA "),
          QStringLiteral("LEFT JOIN ENTIDADE_001 ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"),
          QStringLiteral("LEFT JOIN CADCEP_001 CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"),
          QStringLiteral("LEFT JOIN CIDADE_001 CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"),
          QStringLiteral("WHERE NOTA.CIF = '1'"), QStringLiteral("AND  NOTA.TRANSPORT = '0001'"),
          QStringLiteral("AND  NOTA.IMPRESSO = 'N'")},
         true,
         QStringLiteral("0012341")});
    // DISTINCT and a GROUP BY on the same three columns; the alias PEDIDI3 is used throughout.
    c.append({QStringLiteral("DataFrete: cubagem das caixas"),
              {QStringLiteral("SELECT DISTINCT PEDIDI3.NOTAFISCAL, PEDIDI3.CAIXA, CAIXA.CUBAGEM "),
               QStringLiteral("FROM PEDIDO3_001 PEDIDI3 "),
               QStringLiteral("LEFT JOIN CAIXA_001 CAIXA ON (PEDIDI3.TCAIXA = CAIXA.CODIGO) "),
               QStringLiteral("WHERE PEDIDI3.NOTAFISCAL = '0012341'"),
               QStringLiteral("GROUP BY PEDIDI3.NOTAFISCAL, PEDIDI3.CAIXA, CAIXA.CUBAGEM ")},
              true});
    // Writes the carrier by FATURA alone, with no SERIE or IMPRESSO condition.
    c.append({QStringLiteral("DataFrete: grava a transportadora"),
              {QStringLiteral("UPDATE NOTA_001 SET "), QStringLiteral("TRANSPORT = '0001'"),
               QStringLiteral("WHERE FATURA = '0012341'")},
              false});
    // Reads the installments of the invoice, matching the RECEBER_001 row inserted with NUMERO
    // '1'.
    c.append({QStringLiteral("DataFrete: duplicatas"),
              {QStringLiteral("SELECT DT_VENCTO, NUMERO, DT_PREVISAO FROM  RECEBER_001 "),
               QStringLiteral("WHERE FATURA = '0012341'")},
              true});
    // Dates here are written month first, unlike the year-first dates in DadosDosComandos;
    // ORIGINAL and DT_VENCTO get the same value.
    c.append({QStringLiteral("DataFrete: carencia"),
              {QStringLiteral("UPDATE RECEBER_001 SET "), QStringLiteral("ORIGINAL = '03/15/2024', "),
               QStringLiteral("DT_VENCTO = '03/15/2024', "), QStringLiteral("DT_PREVISAO = '03/20/2024' "),
               QStringLiteral("WHERE FATURA = '0012341' "), QStringLiteral("AND NUMERO = '1'")},
              false});
    // Jadlog.
    c.append({QStringLiteral("Jadlog: busca de transportadora"),
              {QStringLiteral("SELECT CODIGO, NOME, CGC, INSCRICAO "), QStringLiteral("FROM TABTRAN_001")},
              true,
              QStringLiteral("0001")});
    // "1=1" lets every further condition start with "and"; LIKE on '0001' has no wildcard, so it
    // matches only that code.
    c.append({QStringLiteral("Jadlog: nome da transportadora"),
              {QStringLiteral("SELECT NOME FROM TABTRAN_001 WHERE  1=1  and CODIGO like '0001'")},
              true,
              QStringLiteral("Transportes Um")});
    // The INNER JOINs drop any invoice without items, orders, packing rows or boxes.
    // COALESCE(...,'') = '' accepts a null and an empty STATUS_VEXLO alike.
    c.append(
        {QStringLiteral("Jadlog: notas"),
         {QStringLiteral(
              "SELECT DISTINCT  PEDIDO.PED_CLI, PEDIDO3.PESO AS PESO_PED3, NOTA.PESOB, NOTA.VAL_PRODUTOS, "
              "NOTA.CHAVE_NFE, NOTA.FATURA, NOTA.SERIE, "),
          QStringLiteral(
              "ENTIDADE.NOME, ENTIDADE.CNPJ_ENT, ENTIDADE.INSC_ENT, ENTIDADE.END_ENT, ENTIDADE.NUM_END, "
              "ENTIDADE.BAIRRO_ENT, "),
          QStringLiteral(
              "CIDADE.NOME_CID, CIDADE.COD_EST, ENTIDADE.CEP_ENT, ENTIDADE.TELEFONE, ENTIDADE.FAX, "
              "ENTIDADE.EMAIL, NATUREZA.CFOP, NOTA.TRANSPORT, "),
          QStringLiteral("CAIXA.ALTURA, CAIXA.COMP, CAIXA.LARGURA, NOTA.STATUS_VEXLO "),
          QStringLiteral("FROM NOTA_001 NOTA "),
          QStringLiteral("LEFT JOIN ENTIDADE_001 ENTIDADE ON (NOTA.CODCLI = ENTIDADE.CODCLI)"),
          QStringLiteral("LEFT JOIN CADCEP_001 CADCEP ON (ENTIDADE.CEP_ENT = CADCEP.CEP)"),
          QStringLiteral("LEFT JOIN CIDADE_001 CIDADE ON (CADCEP.COD_CID = CIDADE.COD_CID)"),
          QStringLiteral("LEFT JOIN NATUREZA_001 NATUREZA ON (NOTA.NATUREZA = NATUREZA.NATUREZA)"),
          QStringLiteral("INNER JOIN NOTAITEN_001 NOTAITEN ON (NOTA.FATURA = NOTAITEN.FATURA)"),
          QStringLiteral("INNER JOIN PEDIDO_001 PEDIDO ON (NOTAITEN.PEDIDO = PEDIDO.NUMERO)"),
          QStringLiteral("INNER JOIN PEDIDO3_001 PEDIDO3 ON (NOTAITEN.PEDIDO = PEDIDO3.NUMERO AND "),
          b50 + QStringLiteral("NOTAITEN.CODIGO = PEDIDO3.CODIGO AND "),
          b50 + QStringLiteral("NOTAITEN.COR = PEDIDO3.COR AND "),
          b50 + QStringLiteral("NOTAITEN.TAMANHO = PEDIDO3.TAM)"),
          QStringLiteral("INNER JOIN CAIXA_001 CAIXA ON (PEDIDO3.TCAIXA = CAIXA.CODIGO)"),
          QStringLiteral("AND NOTA.IMPRESSO = 'S'"),
          QStringLiteral("AND NOTA.CHAVE_NFE IS NOT NULL"),
          QStringLiteral("AND COALESCE(NOTA.STATUS_VEXLO,'') = ''"),
          QStringLiteral("AND NOTA.TRANSPORT = '0001'"),
          QStringLiteral("ORDER BY NOTA.FATURA ")},
         true});
    // Reads the company fields of EMPRESA '_001'; 'Empresa Teste' is the EMP_NOME that
    // DadosDosComandos inserts.
    c.append(
        {QStringLiteral("Jadlog: empresa"),
         {QStringLiteral("SELECT EMP_NOME, EMP_CNPJ, EMP_INSCRICAO, EMP_ENDERECO, EMP_NUMERO, EMP_BAIRRO, "
                         "EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_TELEFONE, "),
          QStringLiteral("EMP_FAX, EMP_EMAIL "), QStringLiteral("FROM EMPRESA "),
          QStringLiteral("WHERE EMP_PAT = '_001'")},
         true,
         QStringLiteral("Empresa Teste")});
    // DATA and HORA come from the server clock, as in "log: grava".
    c.append({QStringLiteral("Jadlog: rastreio"),
              {QStringLiteral("INSERT INTO TRANS_RASTREIO_001"),
               QStringLiteral("(CODTRAN, CODIGO, DOCUMENTO, NOTA, DATA, HORA) VALUES( "),
               QStringLiteral("'0001',"), QStringLiteral("'000',"), QStringLiteral("'123',"),
               QStringLiteral("'0012341',"), QStringLiteral("CURRENT_DATE,"),
               QStringLiteral("CURRENT_TIMESTAMP)")},
              false});
    // Writes the text 'S', while the Plenvo and Tolv updates write numbers into the same
    // STATUS_VEXLO.
    c.append({QStringLiteral("Jadlog: status da nota"),
              {QStringLiteral("UPDATE NOTA_001 SET "), QStringLiteral("STATUS_VEXLO = 'S'"),
               QStringLiteral("WHERE FATURA = '0012341'"), QStringLiteral("AND IMPRESSO = 'S'"),
               QStringLiteral("AND SERIE = '1'")},
              false});
    return c;
}

// A statement as the query holds it: lines joined by CR LF, ending with one.
inline QString TextoDoComando(const QStringList &linhas)
{
    // For example {"A", "B"} gives "A\r\nB\r\n", and an empty list gives "\r\n".
    return linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace kvtest
