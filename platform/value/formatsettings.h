#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The separators, formats and names that every conversion between numbers or dates and text
// goes through. Date and time formats use the specifiers of FormatDateTime ("dd/mm/yyyy",
// "hh:nn:ss"). Day names start with Sunday.
struct FormatSettings
{
    QChar decimalSeparator = u'.';
    // A null QChar means no grouping.
    QChar thousandSeparator;
    QChar dateSeparator = u'-';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString longDateFormat = QStringLiteral("yyyy-mm-dd");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString timeAmString = QStringLiteral("AM");
    QString timePmString = QStringLiteral("PM");
    QStringList shortMonthNames;
    QStringList longMonthNames;
    QStringList shortDayNames;
    QStringList longDayNames;
    // Two-digit years read as the one within this many years before the current year or
    // after it; 0 puts them in the current century.
    int twoDigitYearCenturyWindow = 50;

    // Decimal ",", thousands " ", dates dd/mm/yyyy, French month and day names.
    static FormatSettings french();
    // Decimal ".", no grouping, dates yyyy-mm-dd, English names.
    static FormatSettings invariant();

    // The program's settings, French until the program sets others. The reference stays valid
    // for the life of the process, also after a later setCurrent().
    static const FormatSettings &current();
    static void setCurrent(const FormatSettings &settings);
};
