#pragma once
// A report sink for the integration tests: it records the memo lines, the error notices and the
// information boxes, and answers no to every question (as a sink without a user does).
// Header-only: the tests that use it link the core already.

#include "kvnucleo.h"

#include <QStringList>

namespace kvtest
{
class RelatoGravado : public TKVRelato
{
public:
    QStringList log, erros, infos;
    void RegistraLog(const QString &t) override { log << t; }
    void MostraErro(const QString &t) override { erros << t; }
    void MostraInformacao(const QString &t) override { infos << t; }
    bool Pergunta(const QString &) override { return false; }
};
} // namespace kvtest
