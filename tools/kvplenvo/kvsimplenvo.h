#pragma once
// The Plenvo platform's side of the exchange tables, for the demo and the tests: it answers new
// rows of INTEGRACAO_PLENVO with quotations (13) or a chosen carrier (2), confirms 6 with 7,
// answers a recorded choice (14) with 2 for the chosen quotation, and answers new rows of
// INTEGRACAO_TOLV with a carrier (2). Each row is answered once its delay has passed since the
// simulator first saw it in that state.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TKVDatabase;

class TKVSimPlenvo
{
public:
    enum class Escolha {
        Cotacoes,       // 13: the operator chooses among quotations
        Transportadora, // 2: the platform chooses the cheapest carrier
        Alternada,      // odd invoice numbers 13, even ones 2
        Nenhuma,        // new rows stay unanswered (the platform is idle)
    };
    struct Transportadora {
        QString cnpj; // digits
        int prazo;    // delivery days
        double fator; // freight as a share of the invoice value
    };

    explicit TKVSimPlenvo(TKVDatabase *troca);

    Escolha escolha = Escolha::Alternada;
    // Delay before answering a row in a given state, in milliseconds.
    int atrasoMs = 0;
    // Tolv rows: answered with a carrier (true) or with code 3, no usable carrier (false).
    bool tolvResponde = true;
    std::vector<Transportadora> transportadoras;

    // One pass over the exchange tables; returns how many rows it answered. Throws on errors.
    int Passo();
    // Lines describing what the last passes did ("13 4520/1: 3 cotacoes", ...).
    std::function<void(const QString &)> Registro;

private:
    bool Vencido(const QString &chave);
    QString Valor(double v) const;
    TKVDatabase *FTroca;
    QHash<QString, qint64> FVisto;
    QElapsedTimer FRelogio;
};

// Embedded Firebird opens a database file for one process unless the engine runs in Classic mode.
// Makes a Firebird root in pasta (the installed engine's files and a firebird.conf with
// "ServerMode = Classic") and points FIREBIRD at it, so this process and the programs it starts
// (the monitor and the simulator on one exchange file) share the files. Call before any Firebird
// attachment. False with erro when the engine's folder is not found.
bool KVFirebirdCompartilhado(const QString &pasta, QString *erro);
