#pragma once
// The system's error classes: a plain Exception carrying its message, and the database
// error EDatabaseError derived from it. Every failure of the data layer reaches callers
// as one of these.

#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

class EDatabaseError : public Exception
{
public:
    // How a server failure is taken by the retry and time-out rules of the query.
    enum class Tipo { Outro, TimeOut, Deadlock };

    explicit EDatabaseError(QString message, Tipo tipo = Tipo::Outro)
        : Exception(std::move(message)), FTipo(tipo)
    {
    }
    Tipo TipoErro() const { return FTipo; }

private:
    Tipo FTipo;
};

// Silent abort: cancels an operation without any message (a before-delete handler uses it).
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
