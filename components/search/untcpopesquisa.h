#pragma once
// TPesquisa: the search button. A click opens the search window TfrmCpoBusca (modal) over the
// button's statement, or over the stored search definition of BuscaTabela; when the user
// confirms, OnFechaPesquisa fires and the caller reads the chosen row with RetornoPesquisa.

#include "kvdatabase.h"
#include "kvdataset.h"

#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <functional>

class TfrmCpoBusca;

class TPesquisa : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(TKVDatabase *BaseDados READ BaseDados WRITE SetBaseDados)
    Q_PROPERTY(TDataSet *BuscaTable READ BuscaTable WRITE SetBuscaTable)
    Q_PROPERTY(TKVDatabase *Conexao READ Conexao WRITE SetConexao)
    Q_PROPERTY(TDataSet *TabelaEmpresa READ TabelaEmpresa WRITE SetTabelaEmpresa)
    Q_PROPERTY(QString BuscaTabela READ BuscaTabela WRITE SetBuscaTabela)
    Q_PROPERTY(QString BuscaCampo READ BuscaCampo WRITE SetBuscaCampo)
    Q_PROPERTY(QStringList BuscaSQL READ BuscaSQL WRITE SetBuscaSQL)
    Q_PROPERTY(QStringList Filtro READ Filtro WRITE SetFiltro)
    Q_PROPERTY(int LarguraTela READ LarguraTela WRITE SetLarguraTela)
    Q_PROPERTY(int BuscaTipo READ BuscaTipo WRITE SetBuscaTipo)
    Q_PROPERTY(QString FormCadastro READ FormCadastro WRITE SetFormCadastro)
    Q_PROPERTY(QString BplCadastro READ BplCadastro WRITE SetBplCadastro)
    Q_PROPERTY(bool MultiSelecao READ MultiSelecao WRITE SetMultiSelecao)
public:
    explicit TPesquisa(QWidget *parent = nullptr);
    ~TPesquisa() override;

    TKVDatabase *BaseDados() const { return FBaseDados; }
    void SetBaseDados(TKVDatabase *v) { FBaseDados = v; }
    TDataSet *BuscaTable() const { return FBuscaTable; }
    void SetBuscaTable(TDataSet *v) { FBuscaTable = v; }
    TKVDatabase *Conexao() const { return FConexao; }
    void SetConexao(TKVDatabase *v) { FConexao = v; }
    TDataSet *TabelaEmpresa() const { return FTabelaEmpresa; }
    void SetTabelaEmpresa(TDataSet *v) { FTabelaEmpresa = v; }
    QString BuscaTabela() const { return FBuscaTabela; }
    void SetBuscaTabela(const QString &v) { FBuscaTabela = v; }
    QString BuscaCampo() const { return FBuscaCampo; }
    void SetBuscaCampo(const QString &v) { FBuscaCampo = v; }
    // The two line lists are the button's own copies.
    QStringList BuscaSQL() const { return FBuscaSQL; }
    void SetBuscaSQL(const QStringList &v) { FBuscaSQL = v; }
    QStringList Filtro() const { return FFiltro; }
    void SetFiltro(const QStringList &v) { FFiltro = v; }
    int LarguraTela() const { return FLarguraTela; }
    void SetLarguraTela(int v) { FLarguraTela = v; }
    int BuscaTipo() const { return FBuscaTipo; }
    void SetBuscaTipo(int v) { FBuscaTipo = v; }
    QString FormCadastro() const { return FFormCadastro; }
    void SetFormCadastro(const QString &v) { FFormCadastro = v; }
    QString BplCadastro() const { return FBplCadastro; }
    void SetBplCadastro(const QString &v) { FBplCadastro = v; }
    bool MultiSelecao() const { return FMultiSelecao; }
    void SetMultiSelecao(bool v) { FMultiSelecao = v; }

    // Fired when the user confirms; the sender is the button.
    std::function<void(QObject *sender)> OnFechaPesquisa;

    // Opens the search window and waits until it closes.
    Q_INVOKABLE void AbrePesquisa();
    // The window AbrePesquisa shows, made and handed the button's state, not yet shown.
    TfrmCpoBusca *CriaJanela();
    // The open search window (only while it is open).
    TfrmCpoBusca *Janela() const;

    // Inside OnFechaPesquisa: the value of a column of the chosen row; in multiple selection the
    // checked values (ListaSelecao). An unknown column: a message and an empty text.
    QVariant RetornoPesquisa(const QString &campo);
    QString ListaSelecao(const QString &campo);

    static constexpr int LarguraJanela = 980;
    static constexpr int AlturaJanela = 550;

private:
    QPointer<TKVDatabase> FBaseDados;
    QPointer<TDataSet> FBuscaTable;
    QPointer<TKVDatabase> FConexao;
    QPointer<TDataSet> FTabelaEmpresa;
    QString FBuscaTabela, FBuscaCampo, FFormCadastro, FBplCadastro;
    QStringList FBuscaSQL, FFiltro;
    int FLarguraTela = 0;
    int FBuscaTipo = 0;
    bool FMultiSelecao = false;
    QPointer<TfrmCpoBusca> FJanela;
};
