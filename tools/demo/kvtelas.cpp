// Opens the main window in each of the four modes against the demo data and saves a PNG of
// each, for review; exits 1 when a window could not be made or showed an error box.
//   kvtelas <output folder> [<folder of the demo databases>]

#include "fmkvvexlo.h"
#include "kvdemo.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

namespace
{

class Anotador : public TKVMensagens
{
public:
    QStringList erros;
    void Informacao(QWidget *, const QString &, const QString &) override {}
    void Erro(QWidget *, const QString &, const QString &texto) override { erros << texto; }
    bool Pergunta(QWidget *, const QString &, const QString &) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString saida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QTemporaryDir temp;
    const QString bancos =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.filePath(QStringLiteral("bancos"));
    QString erro;
    if (!kvdemo::CriaBancos(bancos, &erro)) {
        out << "kvtelas: " << erro << "\n";
        return 1;
    }
    QDir().mkpath(saida);
    int falhas = 0;
    for (const QString &tipo : {QStringLiteral("VEXLOMANUAL"), QStringLiteral("JADLOG"),
                                QStringLiteral("DATAFRETE"), QStringLiteral("TOLV")}) {
        QTemporaryDir config;
        if (!kvdemo::EscreveIni(config.filePath(TFmKV_Vexlo::ArquivoIni), bancos, tipo, &erro)) {
            out << "kvtelas: " << erro << "\n";
            return 1;
        }
        Anotador anotador;
        TFmKV_Vexlo janela(config.path(), &anotador);
        janela.resize(1100, 700);
        janela.show();
        QApplication::processEvents();
        const QString png = QDir(saida).filePath(tipo.toLower() + QStringLiteral(".png"));
        const bool salvo = janela.grab().save(png);
        out << tipo << ": " << (salvo ? png : QStringLiteral("não salvo"));
        if (!anotador.erros.isEmpty()) out << "  ERRO: " << anotador.erros.join(QStringLiteral(" | "));
        out << "\n";
        if (!salvo || !anotador.erros.isEmpty()) ++falhas;
        janela.hide();
    }
    return falhas ? 1 : 0;
}
