// A window to try the search components by hand over an embedded Firebird database of its own (a
// temporary folder): the edit with a drop-down search grid over the customers' names (money as
// "#,0.00") and the search button that opens the search window "Pesquisa Padrão" over the same
// table. The customers' names include texts that look like SQL (functions, quotes, "||", "%",
// "[", dates) and near misses of them, to see that a typed text is searched as it is.
//   kvpesquisademo                   runs until the window is closed
//   kvpesquisademo --estado FILE     also writes to FILE what the user sees (the edit, its
//                                    drop-down rows, the search window's rows) whenever it changes
//   kvpesquisademo --verifica        builds the base, opens the window and ends (0: all well)

#include "kvbuscasql.h"
#include "kvdatabase.h"
#include "kvdbgrid.h"
#include "kvdialogos.h"
#include "kveditgridpesquisa.h"
#include "kverros.h"
#include "kvfirebird.h"
#include "kvquery.h"
#include "untcpobusca.h"
#include "untcpopesquisa.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

// Names that look like SQL or hold the search's own wildcards: each one starts a name and sits in
// the middle of another, so "Iniciando" and "Contendo" find different rows.
const QStringList Especiais = {
    QStringLiteral("UDF_YEAR(X)"),  QStringLiteral("KV_BLOB(X)"), QStringLiteral("SUBSTRING(A FROM 1 FOR 2)"),
    QStringLiteral("POSITION(A,B"), QStringLiteral("[LIST"),      QStringLiteral("NOME DESCENDING"),
    QStringLiteral("' = '"),        QStringLiteral("A || B"),     QStringLiteral("12/31/2024"),
    QStringLiteral("100%"),         QStringLiteral("O'BRIEN"),
};

// Near misses: a search that read "_" or "%" as a wildcard, or lost a quote, would list these too.
const QStringList Vizinhos = {
    QStringLiteral("UDFXYEAR(X) PECAS"), QStringLiteral("KVXBLOB(X) PECAS"), QStringLiteral("1000 PECAS"),
    QStringLiteral("100 PECAS"),         QStringLiteral("OBRIEN PECAS"),     QStringLiteral("A | B PECAS"),
    QStringLiteral("12/31/2025 PECAS"),  QStringLiteral("LIST PECAS"),       QStringLiteral("ATACADO BRASIL"),
};

const QStringList Nomes = {QStringLiteral("MARIA"),   QStringLiteral("JOSE"),     QStringLiteral("JOAO"),
                           QStringLiteral("CARLOS"),  QStringLiteral("FERNANDA"), QStringLiteral("LUCAS"),
                           QStringLiteral("PEDRO"),   QStringLiteral("JULIANA"),  QStringLiteral("RAFAEL"),
                           QStringLiteral("BEATRIZ"), QStringLiteral("MARCOS"),   QStringLiteral("HELENA")};
const QStringList Sobrenomes = {
    QStringLiteral("OLIVEIRA"),   QStringLiteral("SANTOS"),    QStringLiteral("PEREIRA"),
    QStringLiteral("COSTA"),      QStringLiteral("RODRIGUES"), QStringLiteral("ALMEIDA"),
    QStringLiteral("NASCIMENTO"), QStringLiteral("LIMA"),      QStringLiteral("ARAUJO"),
    QStringLiteral("FERREIRA"),   QStringLiteral("CARVALHO"),  QStringLiteral("GOMES"),
    QStringLiteral("MARTINS"),    QStringLiteral("ROCHA"),     QStringLiteral("RIBEIRO")};

constexpr int TotalClientes = 300;

// Every customer's name, in code order (code = position + 1).
QStringList NomesDosClientes()
{
    QStringList v;
    for (const QString &e : Especiais)
        v << e << QStringLiteral("LOJA ") + e;
    v << Vizinhos;
    v << QStringLiteral("SILVA ANA") << QStringLiteral("SILVA PAULO") << QStringLiteral("SOUZA");
    for (int i = 0; v.size() < TotalClientes; ++i) {
        QString n =
            Nomes[i % Nomes.size()] + QLatin1Char(' ') + Sobrenomes[(i / Nomes.size()) % Sobrenomes.size()];
        if (i >= Nomes.size() * Sobrenomes.size())
            n += QLatin1Char(' ') + Sobrenomes[(i + 3) % Sobrenomes.size()];
        v << n;
    }
    return v;
}

void CriaClientes(TKVDatabase *db)
{
    TKVQuery q;
    q.SetDatabase(db);
    q.SQL << QStringLiteral("CREATE TABLE CLIENTE (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), "
                            "VALOR NUMERIC(15,2), CADASTRO DATE)");
    q.ExecSQL();
    db->Transaction()->CommitRetaining();
    TKVQuery ins;
    ins.SetDatabase(db);
    ins.SQL << QStringLiteral("INSERT INTO CLIENTE (CODIGO, NOME, VALOR, CADASTRO) "
                              "VALUES (:CODIGO, :NOME, :VALOR, :CADASTRO)");
    const QStringList nomes = NomesDosClientes();
    for (int i = 0; i < nomes.size(); ++i) {
        ins.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(i + 1);
        ins.ParamByName(QStringLiteral("NOME")).SetAsString(nomes[i]);
        // Money up to the hundreds of thousands, cents included; SILVA PAULO owes 740.700,00.
        const double valor = nomes[i] == QLatin1String("SILVA PAULO") ? 740700.0 : (i * 7919 % 100000) * 7.37;
        ins.ParamByName(QStringLiteral("VALOR")).SetAsFloat(valor);
        ins.ParamByName(QStringLiteral("CADASTRO")).SetAsDate(QDate(2024, 1, 1).addDays(i * 3));
        ins.ExecSQL();
    }
    db->Transaction()->CommitRetaining();
}

// The rows of a data set as "CODIGO|NOME|VALOR|CADASTRO" texts, as the fields read them.
QStringList Linhas(TDataSet *ds)
{
    QStringList v;
    if (!ds || !ds->Active()) return v;
    for (int i = 0; i < ds->RecordCount(); ++i) {
        QStringList c;
        for (int f = 0; f < ds->FieldCount(); ++f)
            c << ds->TextoRegistro(i, f);
        v << c.join(QLatin1Char('|'));
    }
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    QString arquivoEstado;
    bool verifica = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--estado") == 0 && i + 1 < argc)
            arquivoEstado = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--verifica") == 0)
            verifica = true;
    }
    QTemporaryDir pasta;
    if (!pasta.isValid()) {
        std::fprintf(stderr, "kvpesquisademo: sem pasta temporária\n");
        return 1;
    }
    // The embedded engine keeps its lock files where the process may write.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(pasta.path()));
    QApplication app(argc, argv);
    KVInstalaTraducaoQt();

    const QString arquivo = pasta.filePath(QStringLiteral("clientes.fdb"));
    QString erro;
    if (!KVFbCriaBanco(arquivo, QStringLiteral("SYSDBA"), QString(), &erro)) {
        std::fprintf(stderr, "kvpesquisademo: não criou o banco: %s\n", qPrintable(erro));
        return 1;
    }
    TKVDatabase db;
    db.SetDriverName(QStringLiteral("FB"));
    db.SetDatabaseName(arquivo);
    db.SetUser(QStringLiteral("SYSDBA"));
    try {
        db.SetConnected(true);
        CriaClientes(&db);
    } catch (const Exception &e) {
        std::fprintf(stderr, "kvpesquisademo: %s\n", qPrintable(e.Message()));
        return 1;
    }

    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Clientes - pesquisa"));
    janela.resize(760, 420);
    auto *layout = new QVBoxLayout(&janela);
    layout->setContentsMargins(20, 20, 20, 20);

    // The edit sits on a panel of its own, as forms place it (its label and drop-down are
    // positioned by hand, beside and below it).
    auto *painel = new QWidget(&janela);
    painel->setFixedHeight(36);
    auto *edtCliente = new TKVEditGridPesquisa(painel);
    edtCliente->setObjectName(QStringLiteral("edtCliente"));
    edtCliente->setGeometry(80, 4, 360, 26);
    edtCliente->EditLabel()->setText(QStringLiteral("Cliente"));
    edtCliente->SetDatabase(&db);
    edtCliente->SetSQLConsulta(
        {QStringLiteral("SELECT CODIGO, NOME, VALOR, CADASTRO"), QStringLiteral("FROM CLIENTE")});
    edtCliente->SetSQLCampoPesquisa(QStringLiteral("NOME"));
    edtCliente->SetSQLCampoRetorno(QStringLiteral("NOME"));
    edtCliente->SetGridWidth(620);
    edtCliente->SetGridHeight(220);
    edtCliente->AfterPesquisa = [edtCliente](QObject *) {
        edtCliente->SetFieldFormat(QStringLiteral("VALOR"), QStringLiteral("#,0.00"), QStringLiteral("0.00"));
    };
    layout->addWidget(painel);

    auto *form = new QFormLayout;
    auto *edtCodigo = new QLineEdit(&janela);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setReadOnly(true);
    form->addRow(QStringLiteral("Código"), edtCodigo);
    auto *edtObs = new QLineEdit(&janela);
    edtObs->setObjectName(QStringLiteral("edtObs"));
    form->addRow(QStringLiteral("Observação"), edtObs);
    layout->addLayout(form);
    edtCliente->FechaPesquisa = [edtCliente, edtCodigo](QObject *) {
        edtCodigo->setText(edtCliente->FieldByName(QStringLiteral("CODIGO")).AsString());
    };

    // The search button and the name it hands back.
    auto *linhaBusca = new QHBoxLayout;
    auto *pqCliente = new TPesquisa(&janela);
    pqCliente->setObjectName(QStringLiteral("pqCliente"));
    pqCliente->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pqCliente->setText(QStringLiteral("Pesquisar clientes"));
    pqCliente->SetBaseDados(&db);
    pqCliente->SetBuscaSQL({QStringLiteral("SELECT CODIGO, NOME, VALOR, CADASTRO FROM CLIENTE")});
    pqCliente->SetBuscaCampo(QStringLiteral("NOME"));
    pqCliente->SetBuscaTipo(kvbusca::mbContendo);
    auto *edtEscolhido = new QLineEdit(&janela);
    edtEscolhido->setObjectName(QStringLiteral("edtEscolhido"));
    edtEscolhido->setReadOnly(true);
    pqCliente->OnFechaPesquisa = [pqCliente, edtEscolhido](QObject *) {
        edtEscolhido->setText(pqCliente->RetornoPesquisa(QStringLiteral("NOME")).toString());
    };
    linhaBusca->addWidget(pqCliente);
    linhaBusca->addWidget(edtEscolhido, 1);
    layout->addLayout(linhaBusca);
    layout->addStretch();
    janela.show();

    // What the user sees, written on each change (for scripted runs of the demo).
    QTimer relogio;
    QString ultimo;
    if (!arquivoEstado.isEmpty()) {
        QObject::connect(&relogio, &QTimer::timeout, [&] {
            QString s;
            QTextStream t(&s);
            t << "edit: [" << edtCliente->text() << "] foco=" << edtCliente->hasFocus()
              << " dropdown=" << edtCliente->GridConsulta()->isVisible() << " codigo=[" << edtCodigo->text()
              << "]\n";
            if (edtCliente->Consulta()->Active())
                for (const QString &l : Linhas(edtCliente->Consulta()))
                    t << "  drop: " << l << '\n';
            if (TfrmCpoBusca *j = pqCliente->Janela()) {
                t << "busca: [" << j->EdtBusca->text() << "] por=" << j->CbCaption->currentText()
                  << " tipo=" << j->CbTipo->currentText() << '\n';
                for (const QString &l : Linhas(j->Resultado()))
                    t << "  linha: " << l << '\n';
            }
            t << "escolhido: [" << edtEscolhido->text() << "]\n";
            if (s == ultimo) return;
            ultimo = s;
            QFile f(arquivoEstado);
            if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
                f.write(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8() + " ----\n");
                f.write(s.toUtf8());
            }
        });
        relogio.start(100);
    }

    if (verifica) {
        // The base holds every customer and the drop-down finds one by a word of its name.
        QTimer::singleShot(0, [&] {
            edtCliente->setText(QStringLiteral("PAULO"));
            edtCliente->Pesquisa();
            const QStringList achados = Linhas(edtCliente->Consulta());
            const QString esperado =
                QString::number(NomesDosClientes().indexOf(QStringLiteral("SILVA PAULO")) + 1) +
                "|SILVA PAULO|";
            const bool ok = achados.size() == 1 && achados.first().startsWith(esperado);
            if (!ok) std::fprintf(stderr, "kvpesquisademo: busca deu %s\n", qPrintable(achados.join(" / ")));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
