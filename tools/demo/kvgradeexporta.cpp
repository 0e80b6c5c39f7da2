// A window with a data grid to try the context menu's filter, print, exports and import by hand
// (right click on the grid): 60 freight rows with accents, markup characters, numbers, dates and
// a memo with a line break; one column has a long title. Runs until the window is closed.
//   kvgradeexporta

#include "kvdbgrid.h"
#include "kvdialogos.h"
#include "kvmemdataset.h"

#include <QApplication>
#include <QDate>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    KVInstalaTraducaoQt();
    TKVClientDataSet ds;
    ds.FieldDefs.Add(QStringLiteral("NOTA"), TFieldType::ftString, 7);
    ds.FieldDefs.Add(QStringLiteral("CLIENTE"), TFieldType::ftString, 40);
    ds.FieldDefs.Add(QStringLiteral("CIDADE"), TFieldType::ftString, 30);
    ds.FieldDefs.Add(QStringLiteral("VALOR_FRETE"), TFieldType::ftFloat);
    ds.FieldDefs.Add(QStringLiteral("VOLUMES"), TFieldType::ftInteger);
    ds.FieldDefs.Add(QStringLiteral("EMISSAO"), TFieldType::ftDate);
    ds.FieldDefs.Add(QStringLiteral("OBS"), TFieldType::ftMemo);
    ds.CreateDataSet();
    const char *clientes[] = {"Confecções Vale do Itajaí", "Malharia São João", "Têxtil Brusque & Filhos",
                              "Loja <Centro> Ltda", "Ana Paula Modas"};
    const char *cidades[] = {"Blumenau", "Lages", "Joinville", "Itajaí", "Brusque"};
    for (int i = 0; i < 60; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("NOTA"))
            ->SetAsString(QStringLiteral("%1").arg(12340 + i, 7, 10, QLatin1Char('0')));
        ds.FieldByName(QStringLiteral("CLIENTE"))->SetAsString(QString::fromUtf8(clientes[i % 5]));
        ds.FieldByName(QStringLiteral("CIDADE"))->SetAsString(QString::fromUtf8(cidades[(i / 2) % 5]));
        ds.FieldByName(QStringLiteral("VALOR_FRETE"))->SetAsFloat(35.5 + i * 7.125);
        ds.FieldByName(QStringLiteral("VOLUMES"))->SetAsInteger(1 + i % 4);
        ds.FieldByName(QStringLiteral("EMISSAO"))->SetValue(QDate(2026, 11, 1).addDays(i % 30));
        if (i % 7 == 0)
            ds.FieldByName(QStringLiteral("OBS"))
                ->SetAsString(QStringLiteral("Entregar pela manhã\r\nFrágil"));
        ds.Post();
    }
    ds.First();

    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Fretes do mês"));
    janela.resize(900, 500);
    auto *l = new QVBoxLayout(&janela);
    auto *grid = new TKVDBGrid(&janela);
    grid->setObjectName(QStringLiteral("KVDBGrid1"));
    grid->SetFiltrar(true);
    grid->SetOrdenacao(true);
    grid->SetTituloAutomatico(true);
    grid->SetDataSet(&ds);
    grid->GetColumn(QStringLiteral("CLIENTE"))->SetWidth(220);
    grid->GetColumn(QStringLiteral("OBS"))->SetWidth(160);
    // A title longer than 30 characters, as the ERP's screens give some columns.
    grid->GetColumn(QStringLiteral("CIDADE"))
        ->SetTitleCaption(QStringLiteral("Cidade de entrega da mercadoria ao destinatário"));
    l->addWidget(grid);
    janela.show();
    return app.exec();
}
