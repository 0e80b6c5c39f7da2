#pragma once
// The configuration file with the semantics of a Windows INI file: section and key names
// match without regard to case, values are taken literally (no escapes, no quoting, no list
// splitting) with surrounding blanks trimmed, comment lines are kept, and writing one key
// leaves every other line of the file as it was. Read as UTF-8, or as Windows-1252 when the
// file is not valid UTF-8; a byte-order mark and CR LF line ends are accepted and kept.

#include <QString>

namespace kvini
{

// The value, or the empty text when the file, section or key is missing.
QString Le(const QString &arquivo, const QString &secao, const QString &chave);

// Writes one key (creating the section or the file when needed). False when the file
// cannot be written, or exists but cannot be read (it is then left as it is); erro says why.
bool Grava(const QString &arquivo, const QString &secao, const QString &chave, const QString &valor,
           QString *erro = nullptr);

} // namespace kvini
