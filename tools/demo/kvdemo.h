#pragma once
// The demo installation: embedded Firebird ERP and exchange databases filled with a small
// company's data, and a KV_Vexlo.ini pointing at them.

#include <QString>

namespace kvdemo
{

// Creates pasta/erp.fdb and pasta/troca.fdb when missing (DDL of db/firebird and the data of
// db/demo). False with erro when something fails; a half-made file is removed.
bool CriaBancos(const QString &pasta, QString *erro);

// Writes the INI for the demo databases in the given mode ("VEXLOMANUAL", "JADLOG", ...).
bool EscreveIni(const QString &arquivoIni, const QString &pasta, const QString &tipo, QString *erro);

} // namespace kvdemo
