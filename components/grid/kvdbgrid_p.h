#pragma once
// Internals shared by the grid's source files: kvdbgrid.cpp (columns, painting, check boxes,
// keys), kvdbgridmenu.cpp (mouse, sorting, context menu, column layout) and kvdbgrideditores.cpp
// (the in-place date and memo editors).

#include "kvdatasetmodel.h"
#include "kvdateedit.h"
#include "kvdbgrid.h"
#include "kvmemdataset.h"

#include <QDate>
#include <QPointer>
#include <QRegularExpression>
#include <QTime>

#include <map>
#include <vector>

namespace kvgrade
{

inline constexpr int TagDoGrid = 71501;
inline constexpr int TagTodas = 70045;
inline const QString LayoutVazio = QStringLiteral("  /  /    ");

inline bool CampoBinario(const TField *f)
{
    if (!f) return false;
    switch (f->DataType()) {
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
    case TFieldType::ftBlob:
        return true;
    default:
        return false;
    }
}

inline bool ClientDataSet(const TDataSet *ds)
{
    return qobject_cast<const TKVClientDataSet *>(ds) != nullptr;
}

inline bool MemTable(const TDataSet *ds)
{
    return qobject_cast<const TKVMemTable *>(ds) != nullptr;
}

// The date of a text in the short date format (the date edit's reading of it); the text of a
// date-time field, with its time after the date, counts by its date.
inline QDate DataDoTexto(const QString &texto)
{
    static const QRegularExpression comHora(QStringLiteral("^(.*\\S)\\s+\\d{1,2}:\\d{2}(:\\d{2})?$"));
    const QString t = texto.trimmed();
    const QRegularExpressionMatch m = comHora.match(t);
    return KVTextoParaData(m.hasMatch() ? m.captured(1) : t);
}

inline QStringList PartesDaLista(const QString &lista)
{
    return lista.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

inline QString LiteralSQL(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

inline void DefineTag(QObject *o, int tag)
{
    o->setProperty("Tag", tag);
}

inline int Tag(const QObject *o)
{
    return o->property("Tag").toInt();
}

} // namespace kvgrade

// The colour scale of a column: the position of each record's value in the sorted clone, computed
// once per change of the rows.
struct EscalaDaColuna {
    bool valida = false;
    std::vector<int32_t> posicoes; // per record position of the grid's dataset
    int total = 0;                 // records of the clone
};

struct TKVDBGrid::Private {
    TKVDataSetModel *modelo = nullptr;
    QPointer<TDataSet> dataSet;
    std::vector<TKVColumn *> colunas;
    bool colunasProprias = false;
    QStringList assinaturaCampos;
    TKVClientDataSet *ogCDS = nullptr;
    TKVMemTable *ogFMT = nullptr;
    TKVEdtDate *oData = nullptr;
    TKVMemo *oMemo = nullptr;
    QString textoMemoAoAbrir;
    QPointer<QMenu> popupMenu;      // the grid's PopupMenu
    QPointer<QMenu> menuDoGrid;     // the menu the grid created (Tag 1)
    QPointer<QMenu> menuPreenchido; // _PopupMenuGrid
    QPointer<TKVDatabase> baseDados;
    QPointer<TKVTable> empresa;
    std::map<const TKVColumn *, EscalaDaColuna> escalas;
    Qt::KeyboardModifiers modificadores;
    int colunaAntesDeRecarregar = -1;
    bool aplicando = false;
    bool movendoCursor = false;
    QPoint ultimoClique{-1, -1};
};
