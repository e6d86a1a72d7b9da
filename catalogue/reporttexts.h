#pragma once

#include <QString>

namespace report {
struct Layout;
}

// The fixed texts of the catalogue's reports in the interface language: the layouts hold the
// French texts, each of which is also a translatable resource string; a text that is not one
// of them prints as it stands.
class ReportTexts
{
public:
    // The text in the current language.
    static QString translate(const QString &french);
    // Every text of the layout's bands (and cross-tab corners) in the current language.
    static void translate(report::Layout &layout);
};
