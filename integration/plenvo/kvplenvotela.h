#pragma once
// The data work of the "Transportadoras" page: the invoice list (tbNotasVX) with the quotations
// of the current invoice (tbTranspVX), "Consultar", the one-choice rule, "Gravar" with its waits
// and imports, and the four manual status actions. The window binds its grids to the two
// tables and wires the buttons and the menu to these methods.

#include "kvmemdataset.h"
#include "kvplenvo.h"

#include <QDate>
#include <QObject>

class TKVTelaPlenvo : public QObject
{
    Q_OBJECT
public:
    TKVTelaPlenvo(TKVPlenvo &plenvo, QObject *parent = nullptr);
    ~TKVTelaPlenvo() override;

    TKVClientDataSet *const tbNotasVX;
    TKVClientDataSet *const tbTranspVX;

    // Filters of "Consultar".
    QString NumeroNF;     // EdtNumNF
    int Status = 0;       // CbStatus index (0 "Não Impressas/Transmitidas" ... 5 "Todas")
    QDate EmissaoInicial; // dteEmiIni02
    QDate EmissaoFinal;   // dteEmiFim02
    static const QStringList ItensStatus;
    // Reads the filters on screen into the fields above; run by every "Consultar", also the one
    // that ends "Gravar" and the manual actions, so the list follows what the operator sees.
    std::function<void()> LeFiltros;

    // Timer/Espera: seconds "Gravar" gives the platform to answer.
    int IEspera = 0;

    void CriaTabelas();
    // Button3Click.
    void Consultar();
    // EdtNumNFExit: the invoice whose Fatura is exactly the text becomes current.
    void LocalizaNota(const QString &texto);
    // Button4Click.
    void Gravar();
    // PopupMenu2 on the current invoice.
    void CancelarNF();
    void CartaCorrecao();
    void Ignorar();
    void ConsiderarFinalizado();
    // Whether the quotation grid may be edited (current invoice in 13).
    bool CotacoesEditaveis() const { return FEditaveis; }
    // Called after every move of the invoice list (the window sets the grid's read-only state).
    std::function<void(bool editavel)> AoMudarNota;

private:
    void AposMoverNota();
    void UmaEscolha();
    void AcaoManual(int codigo, const QString &evento, const QString &sucesso, const QString &prefixoErro);

    TKVPlenvo &FP;
    bool FSuspenso = false;
    bool FEditaveis = false;
};
