#pragma once
// Pieces shared by the grid's exports, import and print: the common frame around an export and
// the safe writing of a file (a temporary name beside the target, renamed at the end).

#include "kvdataset.h"
#include "kvdbgrid.h"
#include "kverros.h"

#include <QString>

#include <memory>

class QMenu;

namespace kvexporta
{

// Around every export: the wait cursor, the record the dataset was on, its controls disabled.
// Cursor and controls come back whatever happens; the record only through Conclui.
class TMoldura
{
public:
    explicit TMoldura(TDataSet *ds);
    ~TMoldura();
    TMoldura(const TMoldura &) = delete;
    TMoldura &operator=(const TMoldura &) = delete;
    // The dataset back on its record.
    void Conclui();

private:
    TDataSet *FDs;
    int FRecNo;
};

// A file written by a library that wants a path (libxlsxwriter, libzip): it writes to Caminho(),
// a fresh name in the target's folder; Confirma renames it over the target. Without Confirma
// the temporary file is removed, and the target is left as it was.
class TArquivoTemporario
{
public:
    explicit TArquivoTemporario(const QString &destino);
    ~TArquivoTemporario();
    QString Caminho() const { return FCaminho; }
    void Confirma();

private:
    QString FDestino;
    QString FCaminho;
    bool FConfirmado = false;
};

// Watches the rows an export walks while the progress window lets events run: Guarda before the
// events, Verifica after them raises EDadosAlterados when the rows changed or the cursor moved.
class TVigiaDados
{
public:
    explicit TVigiaDados(TDataSet *ds);
    void Guarda();
    void Verifica() const;

private:
    TDataSet *FDs;
    TDataSet::TMarcaDados FMarca;
    TDataSetState FEstado;
    int FRecNo = 0;
    bool FEof = true;
};

// The rows changed under a running export; its message says so and that no file was written.
class EDadosAlterados : public Exception
{
public:
    EDadosAlterados();
};

// The grid's dataset when there is something to export (an open dataset with records).
TDataSet *DataSetComDados(TKVDBGrid *grid);
// An error of an export or import, shown as the application's general error handling does.
void MostraErroGeral(QWidget *grid, const QString &msg);

// Entries of the context menu (tag 71501): "Filtrar", and the separator, "Imprimir", "Exportar
// para" and "Importar" when the grid has Exporta.
void EntradaFiltrar(TKVDBGrid *grid, QMenu *menu);
void EntradasExporta(TKVDBGrid *grid, QMenu *menu);

} // namespace kvexporta
