#pragma once
// Text helpers shared by the data layer and the application: the 8-bit code page of the
// workstation (Windows-1252) and the Brazilian number format.

#include <QByteArray>
#include <QString>

namespace kvtexto
{

// Encodes to Windows-1252; characters the code page lacks become '?'.
QByteArray ParaCp1252(const QString &texto);
// Decodes Windows-1252 (the five undefined bytes map to the same code points, as Windows does).
QString DeCp1252(const QByteArray &bytes);

// A number as the workstation's FloatToStr writes it: up to 15 significant digits, "," as
// the decimal separator, no thousands separator.
QString FloatToStr(double valor);
// Reads a number written with "," (or ".") as decimal separator; ok false when it is none.
double StrToFloat(const QString &texto, bool *ok = nullptr);

} // namespace kvtexto
