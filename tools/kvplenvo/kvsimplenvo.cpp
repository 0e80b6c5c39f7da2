/*
 * Plays the Plenvo platform against the exchange tables. Each call to Passo reads the pending rows
 * of INTEGRACAO_PLENVO and INTEGRACAO_TOLV into memory, then answers each one by writing rows and
 * new SITUACAO codes back. Vencido holds back each row until atrasoMs has passed since it was
 * first seen in its current state. Prices always come from the invoice value times a carrier's
 * fator and are printed through Valor. KVFirebirdCompartilhado is separate: it prepares a
 * Classic-mode Firebird root before any attachment is made.
 */
#include "kvsimplenvo.h"

#include "kvdatabase.h"
#include "kvquery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{
// Snapshot of one INTEGRACAO_PLENVO row. All rows are copied out and the reading cursor is closed
// before any row is updated.
struct Linha {
    QString id, numero, serie, pedido, cnpjEmpresa;
    int situacao = 0;
    double valor = 0;
};

// Replaces a query's text. Each string becomes one line of SQL. The query is closed first so its
// text can be changed.
void Sql(TKVQuery &q, const QStringList &linhas)
{
    q.Close();
    q.SQL.Clear();
    for (const QString &l : linhas)
        q.SQL.Add(l);
}

// Turns text into a SQL string literal by doubling embedded quotes, so O'Neil becomes 'O''Neil'.
QString Aspas(const QString &t)
{
    return QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}
} // namespace

TKVSimPlenvo::TKVSimPlenvo(TKVDatabase *troca) : FTroca(troca)
{
    // Carriers of the demo company (TABTRAN 001 to 005) and one the ERP does not know.
    transportadoras = {
        {QStringLiteral("04773185000128"), 5, 0.052},
        {QStringLiteral("01268433000195"), 3, 0.038},
        {QStringLiteral("03512847000143"), 4, 0.044},
        {QStringLiteral("09227654000127"), 9, 0.061},
    };
    FRelogio.start();
}

// The first call for a key records the current time. Later calls return true once atrasoMs has
// elapsed since then. With atrasoMs 0 the row is due on first sight.
bool TKVSimPlenvo::Vencido(const QString &chave)
{
    const qint64 agora = FRelogio.elapsed();
    auto it = FVisto.find(chave);
    if (it == FVisto.end()) it = FVisto.insert(chave, agora);
    return agora - *it >= atrasoMs;
}

// Always two decimals with a dot, whatever the locale, so 1234.5 becomes 1234.50 in the SQL text.
QString TKVSimPlenvo::Valor(double v) const
{
    return QString::number(v, 'f', 2);
}

int TKVSimPlenvo::Passo()
{
    TKVQuery q, w;
    q.SetDatabase(FTroca);
    w.SetDatabase(FTroca);
    // Every answer is committed with CommitRetaining as soon as it is written. Each answer becomes
    // visible on its own and the transaction stays open for the next row.
    TKVTransaction *t = FTroca->Transaction();
    const auto commit = [t] { t->CommitRetaining(); };
    const auto log = [this](const QString &s) {
        if (Registro) Registro(s);
    };
    int respondidas = 0;

    // INTEGRACAO_PLENVO: new rows (0), information rows (6) and recorded choices (14).
    Sql(q, {QStringLiteral("SELECT ID, NUMERO_NF, SERIE_NF, PEDIDO, CNPJ_EMPRESA, SITUACAO, VALOR_TOTAL_NF "),
            QStringLiteral("FROM INTEGRACAO_PLENVO WHERE SITUACAO IN (0, 6, 14)")});
    q.Open();
    std::vector<Linha> linhas;
    for (q.First(); !q.Eof(); q.Next()) {
        Linha l;
        l.id = q.FieldByName(QStringLiteral("ID"))->AsString();
        l.numero = q.FieldByName(QStringLiteral("NUMERO_NF"))->AsString();
        l.serie = q.FieldByName(QStringLiteral("SERIE_NF"))->AsString();
        l.pedido = q.FieldByName(QStringLiteral("PEDIDO"))->AsString();
        l.cnpjEmpresa = q.FieldByName(QStringLiteral("CNPJ_EMPRESA"))->AsString();
        l.situacao = q.FieldByName(QStringLiteral("SITUACAO"))->AsInteger();
        l.valor = q.FieldByName(QStringLiteral("VALOR_TOTAL_NF"))->AsFloat();
        linhas.push_back(l);
    }
    q.Close();
    for (const Linha &l : linhas) {
        // The update only matches while the row still has the state and company that were read. An
        // empty ID or NUMERO_NF is written as 0 so the statement stays valid. The first arg fills
        // %1 to %3 and the second fills %4.
        const QString onde =
            QStringLiteral("WHERE ID = %1 AND NUMERO_NF = %2 AND SERIE_NF = %3 AND SITUACAO = %4")
                .arg(l.id.isEmpty() ? QStringLiteral("0") : l.id,
                     l.numero.isEmpty() ? QStringLiteral("0") : l.numero, Aspas(l.serie))
                .arg(l.situacao) +
            QStringLiteral(" AND CNPJ_EMPRESA = ") + Aspas(l.cnpjEmpresa);
        const QString nome = l.numero + QLatin1Char('/') + l.serie;
        // The key includes SITUACAO, so a row that moves to a new state waits a fresh delay.
        if (!Vencido(QStringLiteral("P|%1|%2|%3|%4").arg(l.id, l.numero, l.serie).arg(l.situacao))) continue;
        if (l.situacao == 6) {
            Sql(w, {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 7 ") + onde});
            w.ExecSQL();
            commit();
            log(QStringLiteral("7 %1: confirmada").arg(nome));
            ++respondidas;
        } else if (l.situacao == 14) {
            Sql(w,
                {QStringLiteral("SELECT CNPJ_TRANSP, VALOR_FRETE_COM_ICMS FROM INTEGRACAO_PLENVO_RETORNO "),
                 QStringLiteral(
                     "WHERE PLENVO_CONSULTAID = %1 AND NUMERO_NF = %2 AND SERIE_NF = %3 AND ESCOLHIDO = 1")
                     .arg(l.id, l.numero, Aspas(l.serie))});
            w.Open();
            // Not counted as answered. The delay has already passed, so the next pass checks again
            // at once.
            if (w.IsEmpty()) continue; // no choice recorded yet
            const QString cnpj = w.FieldByName(QStringLiteral("CNPJ_TRANSP"))->AsString();
            const double frete = w.FieldByName(QStringLiteral("VALOR_FRETE_COM_ICMS"))->AsFloat();
            Sql(w,
                {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = ") + Aspas(cnpj) +
                 QStringLiteral(", VALOR_FRETE_COM_ICMS = ") + Valor(frete) + QLatin1Char(' ') + onde});
            w.ExecSQL();
            commit();
            log(QStringLiteral("2 %1: escolha %2 %3").arg(nome, cnpj, Valor(frete)));
            ++respondidas;
        } else {
            Escolha e = escolha;
            if (e == Escolha::Nenhuma || transportadoras.empty()) continue;
            // An odd NUMERO_NF gets quotations and an even one gets a carrier, so 4521 gets 13 and
            // 4520 gets 2. A non-numeric number reads as 0 and counts as even.
            if (e == Escolha::Alternada)
                e = (l.numero.toInt() % 2) ? Escolha::Cotacoes : Escolha::Transportadora;
            if (e == Escolha::Cotacoes) {
                // One return row per carrier, none chosen yet. For example, an invoice of 1000
                // with fator 0.052 gets freight 52.00. An empty PEDIDO is written as NULL.
                for (const Transportadora &tr : transportadoras) {
                    Sql(w, {QStringLiteral(
                                "INSERT INTO INTEGRACAO_PLENVO_RETORNO (PLENVO_CONSULTAID, NUMERO_NF, "
                                "SERIE_NF, PEDIDO, CNPJ_TRANSP, PRAZO_ENTREGA, VALOR_FRETE_COM_ICMS, "
                                "ESCOLHIDO) VALUES (") +
                            QStringLiteral("%1, %2, %3, %4, %5, %6, %7, 0)")
                                .arg(l.id, l.numero, Aspas(l.serie),
                                     l.pedido.isEmpty() ? QStringLiteral("NULL") : l.pedido, Aspas(tr.cnpj))
                                .arg(tr.prazo)
                                .arg(Valor(l.valor * tr.fator))});
                    w.ExecSQL();
                }
                Sql(w, {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 13 ") + onde});
                w.ExecSQL();
                // A single commit after all inserts and the update, so the quotations and state 13
                // become visible together.
                commit();
                log(QStringLiteral("13 %1: %2 cotacoes").arg(nome).arg(transportadoras.size()));
            } else {
                // Lowest fator wins, and on a tie the first in the list wins. With the default
                // list this is 01268433000195 at 0.038, so an invoice of 1000 pays 38.00.
                const auto barata =
                    std::min_element(transportadoras.begin(), transportadoras.end(),
                                     [](const auto &a, const auto &b) { return a.fator < b.fator; });
                Sql(w, {QStringLiteral("UPDATE INTEGRACAO_PLENVO SET SITUACAO = 2, CNPJ_TRANSP = ") +
                        Aspas(barata->cnpj) + QStringLiteral(", VALOR_FRETE_COM_ICMS = ") +
                        Valor(l.valor * barata->fator) + QLatin1Char(' ') + onde});
                w.ExecSQL();
                commit();
                log(QStringLiteral("2 %1: transportadora %2").arg(nome, barata->cnpj));
            }
            // Counts the row whether it was answered with quotations or with a carrier.
            ++respondidas;
        }
    }

    // INTEGRACAO_TOLV: new rows are answered with the cheapest carrier, in three numeric parts.
    Sql(q, {QStringLiteral("SELECT NUMERO_NF, VALOR_TOTAL_NF FROM INTEGRACAO_TOLV WHERE SITUACAO = 0")});
    q.Open();
    std::vector<std::pair<QString, double>> tolv;
    for (q.First(); !q.Eof(); q.Next())
        tolv.emplace_back(q.FieldByName(QStringLiteral("NUMERO_NF"))->AsString(),
                          q.FieldByName(QStringLiteral("VALOR_TOTAL_NF"))->AsFloat());
    q.Close();
    for (const auto &[numero, valor] : tolv) {
        if (escolha == Escolha::Nenhuma || numero.isEmpty()) continue;
        // Only state 0 is read here, so the number alone identifies the row.
        if (!Vencido(QStringLiteral("T|") + numero)) continue;
        if (!tolvResponde || transportadoras.empty()) {
            Sql(w, {QStringLiteral(
                        "UPDATE INTEGRACAO_TOLV SET SITUACAO = 3 WHERE SITUACAO = 0 AND NUMERO_NF = ") +
                    numero});
            w.ExecSQL();
            commit();
            log(QStringLiteral("3 Tolv %1: sem transportadora").arg(numero));
        } else {
            const auto barata =
                std::min_element(transportadoras.begin(), transportadoras.end(),
                                 [](const auto &a, const auto &b) { return a.fator < b.fator; });
            // Left-padded to 14 digits and split 8/4/2 into integers. For example, 01268433000195
            // gives 1268433, 1 and 95.
            const QString c = barata->cnpj.rightJustified(14, QLatin1Char('0'));
            // Each integer arg fills the lowest remaining placeholder, %1 to %3 in turn, and the
            // last arg fills %4 and %5.
            Sql(w, {QStringLiteral(
                        "UPDATE INTEGRACAO_TOLV SET SITUACAO = 2, CNPJ_TRANSP9 = %1, CNPJ_TRANSP4 = %2, "
                        "CNPJ_TRANSP2 = %3, VALOR_FRETE_COM_ICMS = %4 WHERE SITUACAO = 0 AND NUMERO_NF = %5")
                        .arg(c.mid(0, 8).toLongLong())
                        .arg(c.mid(8, 4).toLongLong())
                        .arg(c.mid(12, 2).toLongLong())
                        .arg(Valor(valor * barata->fator), numero)});
            w.ExecSQL();
            commit();
            log(QStringLiteral("2 Tolv %1: transportadora %2").arg(numero, barata->cnpj));
        }
        ++respondidas;
    }
    return respondidas;
}

bool KVFirebirdCompartilhado(const QString &pasta, QString *erro)
{
    QString raiz;
    // When several /usr/lib subfolders hold an engine, the last one listed wins.
    for (const QString &lib : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString d = QStringLiteral("/usr/lib/%1/firebird/3.0").arg(lib);
        if (QFileInfo::exists(d + QStringLiteral("/plugins"))) raiz = d;
    }
    if (raiz.isEmpty()) {
        if (erro) *erro = QStringLiteral("pasta do Firebird 3.0 nao encontrada em /usr/lib/*/firebird/3.0");
        return false;
    }
    QDir().mkpath(pasta);
    // Links every installed entry except firebird.conf. An entry already in pasta stays as it is,
    // since QFile::link does not replace an existing file.
    for (const QString &item : QDir(raiz).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (item == QLatin1String("firebird.conf")) continue;
        QFile::link(QDir(raiz).filePath(item), QDir(pasta).filePath(item));
    }
    QFile conf(QDir(pasta).filePath(QStringLiteral("firebird.conf")));
    // Written as a new file in pasta, so the installed configuration is never touched.
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (erro) *erro = conf.errorString();
        return false;
    }
    conf.write("ServerMode = Classic\n");
    conf.close();
    // Set in this process's environment, so programs it starts later inherit the same root.
    qputenv("FIREBIRD", QFile::encodeName(pasta));
    return true;
}
