-- Exchange tables shared with the Plenvo platform, PostgreSQL 15.
--
-- They live in the exchange database (second connection), which may also be
-- the ERP database itself: no name here collides with an ERP table.
-- The platform owns their definition, these hold every value the monitor
-- writes and every column it reads back. Text columns are at least as wide as
-- the cuts the monitor applies (client name 40, district 20, street 40, state
-- registration 15). CNPJ columns hold digits only but allow 18 characters.
-- Loaded one statement at a time, same rules as erp.sql.

-- one row per invoice sent to the Plenvo platform.
-- ID repeats NUMERO_NF (no generator): two invoices with the same number in
-- different series, or of different companies, share an ID, so there is no key.
-- SITUACAO: 0 to analyse, 6 information only, 2 values ready, 7 confirmed,
-- 13 quotations ready, 14 quotation chosen, 9 imported, 5 cancelled.
-- CNPJ_TRANSP and VALOR_FRETE_COM_ICMS are filled by the platform.
CREATE TABLE INTEGRACAO_PLENVO (
    ID                   INTEGER,
    CNPJ_EMPRESA         VARCHAR(18),
    NUMERO_NF            INTEGER,
    SERIE_NF             VARCHAR(3),
    PEDIDO               INTEGER,
    CNPJ_CLIENTE         VARCHAR(18),
    NOME_CLIENTE         VARCHAR(40),
    CEP_CLIENTE          INTEGER,
    CIDADE_CLIENTE       VARCHAR(50),
    UF_CLIENTE           VARCHAR(2),
    BAIRRO               VARCHAR(20),
    LOGRADOURO           VARCHAR(40),
    INSCRICAO_ESTADUAL   VARCHAR(15),
    VALOR_TOTAL_NF       NUMERIC(15,2),
    PESO_TOTAL_LIQ       NUMERIC(15,4),
    PESO_TOTAL_BRU       NUMERIC(15,4),
    VOLUME               NUMERIC(15,6),
    QTD_VOLUMES          INTEGER,
    TIPO_VOLUME          VARCHAR(20),
    DATA_REMESSA         DATE,
    CFOP                 INTEGER,
    CNPJ_TRANS_PEDI      VARCHAR(18),
    SITUACAO             INTEGER,
    CNPJ_TRANSP          VARCHAR(18),
    VALOR_FRETE_COM_ICMS NUMERIC(15,2)
);
CREATE INDEX IX_PLENVO_NF ON INTEGRACAO_PLENVO (NUMERO_NF, SERIE_NF);
CREATE INDEX IX_PLENVO_SIT ON INTEGRACAO_PLENVO (SITUACAO);

-- carrier quotations written by the platform, several per consulted invoice.
-- PLENVO_CONSULTAID is the ID of the INTEGRACAO_PLENVO row it answers.
-- ESCOLHIDO = 1 marks the quotation the operator chose.
CREATE TABLE INTEGRACAO_PLENVO_RETORNO (
    PLENVO_CONSULTAID    INTEGER,
    NUMERO_NF            INTEGER,
    SERIE_NF             VARCHAR(3),
    PEDIDO               INTEGER,
    CNPJ_TRANSP          VARCHAR(18),
    PRAZO_ENTREGA        INTEGER,
    VALOR_FRETE_COM_ICMS NUMERIC(15,2),
    ESCOLHIDO            INTEGER
);
CREATE INDEX IX_PLENVO_RET_CONS ON INTEGRACAO_PLENVO_RETORNO (PLENVO_CONSULTAID);
CREATE INDEX IX_PLENVO_RET_NF ON INTEGRACAO_PLENVO_RETORNO (NUMERO_NF, SERIE_NF);

-- older single-table form of the exchange. NUMERO_NF is the whole invoice
-- key read as a number. CNPJs travel in three numeric parts (8, 4 and 2 digits).
-- SITUACAO: 0 waiting, 4 replaced by a newer row, 2 answered with a carrier,
-- 3 no usable answer, 9 imported, 5 cancelled. Older rows of an invoice stay,
-- so there is no key.
CREATE TABLE INTEGRACAO_TOLV (
    NUMERO_NF            INTEGER,
    SERIE_NF             VARCHAR(3),
    CNPJ_CLIENTE9        INTEGER,
    CNPJ_CLIENTE4        INTEGER,
    CNPJ_CLIENTE2        INTEGER,
    NOME_CLIENTE         VARCHAR(40),
    BAIRRO               VARCHAR(20),
    LOGRADOURO           VARCHAR(40),
    INSCRICAO_ESTADUAL   VARCHAR(15),
    CEP_CLIENTE          INTEGER,
    CIDADE_CLIENTE       VARCHAR(50),
    UF_CLIENTE           VARCHAR(2),
    VALOR_TOTAL_NF       NUMERIC(15,2),
    PESO_TOTAL_LIQ       NUMERIC(15,4),
    PESO_TOTAL_BRU       NUMERIC(15,4),
    VOLUME               NUMERIC(15,6),
    QTD_VOLUMES          INTEGER,
    TIPO_VOLUME          VARCHAR(20),
    CNPJ_TRANS_PEDI9     INTEGER,
    CNPJ_TRANS_PEDI4     INTEGER,
    CNPJ_TRANS_PEDI2     INTEGER,
    DATA_REMESSA         DATE,
    SITUACAO             INTEGER,
    CNPJ_TRANSP9         INTEGER,
    CNPJ_TRANSP4         INTEGER,
    CNPJ_TRANSP2         INTEGER,
    VALOR_FRETE_COM_ICMS NUMERIC(15,2)
);
CREATE INDEX IX_TOLV_NF ON INTEGRACAO_TOLV (NUMERO_NF);
CREATE INDEX IX_TOLV_SIT ON INTEGRACAO_TOLV (SITUACAO);
