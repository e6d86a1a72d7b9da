#pragma once

#include "platform/value/formatsettings.h"
#include "platform/value/variant.h"

#include <QList>
#include <QString>

// Fills the placeholders of `format` with `args`, in order:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// index picks the argument (from 0) for this and the following placeholders; "-" pads on the
// right instead of the left; width, precision and index may be "*", taken from the next
// argument; "%%" is a percent sign. Types:
//   d  integer, precision its minimum number of digits     u  unsigned integer
//   x  hexadecimal (upper case), precision as for d         s  text, precision its maximum length
//   f  fixed, precision decimals (2)                        n  as f, with thousands separators
//   m  amount with the currency symbol (currency decimals)  e  scientific (15 digits)
//   g  shortest of fixed and scientific (15 digits)
// d, u and x take Int32 or Int64 values; f, n, m, e and g take Double, Currency or DateTime;
// s takes Text. Throws EConvertError "Format '<format>' invalid or incompatible with argument"
// for a wrong type or placeholder, "No argument for format '<format>'" when arguments run out.
QString Format(const QString &format, const QList<Variant> &args,
               const FormatSettings &fs = FormatSettings::current());
