/*
 * Fills the rendering conventions from the program's FormatSettings, member by member, and keeps
 * one shared French instance.
 */
#include "platform/workbook/displayconventions.h"

namespace wb {

DisplayConventions DisplayConventions::fromFormatSettings(const FormatSettings &settings)
{
    DisplayConventions c;
    c.decimalSeparator = settings.decimalSeparator;
    c.thousandsSeparator = settings.thousandSeparator;
    c.monthNames = settings.longMonthNames;
    c.monthShortNames = settings.shortMonthNames;
    c.dayNames = settings.longDayNames;
    c.dayShortNames = settings.shortDayNames;
    return c;
}

const DisplayConventions &DisplayConventions::french()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until program exit.
    static const DisplayConventions conventions = fromFormatSettings(FormatSettings::french());
    return conventions;
}

} // namespace wb
