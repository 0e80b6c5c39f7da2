#pragma once
// Filter expressions of the datasets (the Filter property), compiled once against the columns
// and then tested on each row without building values:
//   comparisons  =  <>  !=  <  <=  >  >=      LIKE / NOT LIKE with % and _      IS [NOT] NULL
//   NOT, AND, OR, parentheses, UPPER(x), LOWER(x)
//   'texts' (a quote inside doubled), numbers (12, 1.5, -3, and 1,5 as the workstation writes
//   it), dates 2024-03-05 (unquoted), NULL, TRUE, FALSE; fields by name or as [Field Name].
// Texts compare case-sensitively (UPPER on both sides for the other way); < and > on texts use
// the order of the datasets' sorts. A number field compared with a text reads the text as a
// number; a date field compared with a text reads it as a date (KVFiltroData); a text field compared with a
// number reads each row's text as a number. As in SQL, a comparison with a null value (or with a row's text
// that is no number or date) is unknown, NOT of unknown is unknown, and only rows for which the whole
// expression is true pass: "NOT NOME LIKE 'A%'" and "NOME NOT LIKE 'A%'" both leave out the rows without
// NOME.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class TKVDados;

// The date a filter reads in a text compared with a date field, as the workstation's short date
// format reads it: dd/mm/yyyy, d/m/yy (a two-digit year within 50 years back and 49 ahead), d/m
// (this year) or yyyy-mm-dd, each with an optional time. Invalid when the text holds no date. The
// filter dialog checks its values with it: a date it takes is one the filter reads.
QDateTime KVFiltroData(const QString &texto);

class TKVFiltro
{
public:
    ~TKVFiltro();
    TKVFiltro(const TKVFiltro &) = delete;
    TKVFiltro &operator=(const TKVFiltro &) = delete;

    // Compiles the expression for the columns of dados; a malformed expression, a missing
    // field or a value its field cannot be compared with raises EDatabaseError. A blank
    // expression lets every row pass.
    static std::unique_ptr<TKVFiltro> Compila(const QString &expressao, const TKVDados &dados);

    bool Aceita(const TKVDados &dados, int32_t linha) const;

    struct Condicao;

private:
    TKVFiltro();
    std::unique_ptr<Condicao> FRaiz;
};
