#pragma once

#include "platform/workbook/displayconventions.h"

#include <QString>
#include <memory>
#include <vector>

namespace wb {

// A spreadsheet number-format code ("0.00", "#,##0", "dd/mm/yyyy", "0%", "@", ...), classified
// (date, percent, text) and able to render a cell value as the spreadsheet displays it.
//
// Covered: General; digit placeholders 0 # ?; decimal point; thousands grouping and trailing
// commas (scaling by 1000); percent; scientific E+/E-; quoted and backslash literals; _x (space)
// and *x (fill, dropped); [Red]-style colours, [$-40C] locale tags and [$€-40C] currency tags;
// up to four sections (positive; negative; zero; text) and the text placeholder @; dates and
// times d dd ddd dddd m mm mmm mmmm mmmmm yy yyyy h hh m mm (minutes after h or before s) s ss,
// fractions of seconds (.0 .00 .000), AM/PM and A/P, elapsed [h] [m] [s].
// Not covered: conditional sections ([>100]) are parsed as plain sections in order, and
// fraction formats ("# ?/?") render as General.
class NumberFormat
{
public:
    NumberFormat(); // General
    explicit NumberFormat(const QString &code);
    ~NumberFormat();
    NumberFormat(const NumberFormat &other);
    NumberFormat &operator=(const NumberFormat &other);

    // The code of a built-in format id of the .xlsx/.xls styles (0 to 49); the locale-dependent
    // ones (14, 22, currency) follow the conventions. Empty for an id without a built-in code.
    static QString builtinCode(int id,
                               const DisplayConventions &conventions = DisplayConventions::french());

    const QString &code() const { return m_code; }
    bool isGeneral() const { return m_general; }
    bool isDate() const { return m_date; }
    bool isPercent() const { return m_percent; }
    bool isText() const { return m_text; }

    // The displayed text of a number (a date's serial number for a date format).
    QString format(double value,
                   const DisplayConventions &conventions = DisplayConventions::french()) const;
    // The displayed text of a text value (the text section when the code has one).
    QString formatText(const QString &text) const;

    // General rendering of a number: at most ten digits in all (a leading 0 counts), trailing
    // zeros dropped, scientific from 1E+11 and below 1E-9.
    static QString general(double value,
                           const DisplayConventions &conventions = DisplayConventions::french());

    struct Section;

private:
    void parse();
    QString formatNumber(const Section &section, double value, bool withSign,
                         const DisplayConventions &conventions) const;
    QString formatDate(const Section &section, double value,
                       const DisplayConventions &conventions) const;

    QString m_code;
    bool m_general = true;
    bool m_date = false;
    bool m_percent = false;
    bool m_text = false;
    std::vector<Section> m_sections;
};

} // namespace wb
