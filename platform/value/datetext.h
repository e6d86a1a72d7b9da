#pragma once

#include "platform/value/datetime.h"
#include "platform/value/formatsettings.h"

#include <QString>

// Dates and times to text and back, always through a FormatSettings (the current one unless
// given).
//
// FormatDateTime specifiers (case-insensitive, runs of one letter): d dd ddd dddd (day, names)
// ddddd dddddd (short and long date format), m mm mmm mmmm (month, names; minutes right after
// h/hh), yy yyyy, h hh (12-hour when am/pm follows), n nn, s ss, z zzz, t tt (short and long
// time format), c (short date, then long time unless midnight), am/pm a/p ampm, / and : the
// settings' separators, 'text' and "text" literal; any other character stands for itself.
QString FormatDateTime(const QString &format, DateTime value,
                       const FormatSettings &fs = FormatSettings::current());
QString DateToStr(DateTime value, const FormatSettings &fs = FormatSettings::current());
QString TimeToStr(DateTime value, const FormatSettings &fs = FormatSettings::current());
QString DateTimeToStr(DateTime value, const FormatSettings &fs = FormatSettings::current());

// Two or three numbers apart by the date separator, in the order of the short date format
// (day, month, year for "dd/mm/yyyy"); without a year, the current one; a year of one or two
// digits falls in the century window. Blanks are allowed around the parts. Throws
// EConvertError "'<text>' is not a valid date".
DateTime StrToDate(const QString &text, const FormatSettings &fs = FormatSettings::current());
bool TryStrToDate(const QString &text, DateTime &out,
                  const FormatSettings &fs = FormatSettings::current());
// Hours, optionally minutes, seconds and milliseconds (after the decimal separator), apart by
// the time separator, with AM/PM before or after. Throws EConvertError
// "'<text>' is not a valid time".
DateTime StrToTime(const QString &text, const FormatSettings &fs = FormatSettings::current());
bool TryStrToTime(const QString &text, DateTime &out,
                  const FormatSettings &fs = FormatSettings::current());
// A date optionally followed by a time, or a time alone. Throws EConvertError
// "'<text>' is not a valid date and time".
DateTime StrToDateTime(const QString &text, const FormatSettings &fs = FormatSettings::current());
bool TryStrToDateTime(const QString &text, DateTime &out,
                      const FormatSettings &fs = FormatSettings::current());
