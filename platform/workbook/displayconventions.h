#pragma once

#include "platform/value/formatsettings.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace wb {

// How numbers, dates and Booleans are written when a cell's displayed text is rendered. Built
// from the program's FormatSettings; french() holds the conventions the users see.
struct DisplayConventions
{
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandsSeparator = QLatin1Char(' '); // a null QChar: no grouping
    QString trueText = QStringLiteral("VRAI");
    QString falseText = QStringLiteral("FAUX");
    // The locale-dependent built-in formats (short date, date and time), as format codes.
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString dateTimeFormat = QStringLiteral("dd/mm/yyyy hh:mm");
    QString currencySymbol = QStringLiteral("€");
    QStringList monthNames;      // January first
    QStringList monthShortNames; // "janv.", ...
    QStringList dayNames;        // Sunday first
    QStringList dayShortNames;

    // Separators and names from the settings; the Boolean texts and built-in codes stay French.
    static DisplayConventions fromFormatSettings(const FormatSettings &settings);
    static const DisplayConventions &french();
};

} // namespace wb
