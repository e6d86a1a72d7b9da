#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <atomic>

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
    // Amounts: the symbol, where it goes for positive amounts (0 "¤1", 1 "1¤", 2 "¤ 1",
    // 3 "1 ¤") and for negative ones (0 "(¤1)", 1 "-¤1", 2 "¤-1", 3 "¤1-", 4 "(1¤)", 5 "-1¤",
    // 6 "1-¤", 7 "1¤-", 8 "-1 ¤", 9 "-¤ 1", 10 "1 ¤-", 11 "¤ 1-", 12 "¤ -1", 13 "1- ¤",
    // 14 "(¤ 1)", 15 "(1 ¤)"), and the number of decimals.
    QString currencyString = QStringLiteral("\u00a4");
    int currencyFormat = 0;
    int negCurrFormat = 0;
    int currencyDecimals = 2;

    // Decimal ",", thousands " ", dates dd/mm/yyyy, French month and day names, amounts
    // "1 234,50 €" and "-1 234,50 €".
    static FormatSettings french();
    // Decimal ".", no grouping, dates yyyy-mm-dd, English names.
    static FormatSettings invariant();

    // The program's settings, French until the program sets others. The reference stays valid
    // for the life of the process, also after a later setCurrent().
    static const FormatSettings &current()
    {
        // Read on every conversion: inline, without the registry's first-use guard.
        if (const FormatSettings *fs = s_current.load(std::memory_order_acquire))
            return *fs;
        return firstCurrent();
    }
    static void setCurrent(const FormatSettings &settings);

private:
    static const FormatSettings &firstCurrent();
    static inline std::atomic<const FormatSettings *> s_current{nullptr};
};
