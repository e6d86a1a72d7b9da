#pragma once

#include "platform/report/reportdocument.h"

#include <QString>

namespace grid {
class GridView;
}

// The printed copy of a grid: A4 portrait, margins 12.7 mm, a header and a footer of
// 6.35 mm (the title; the page number), the column headings on grey at the top of every
// page, the groups' headings and rows as the grid shows them, the footer totals at the end;
// columns wider than the page are shrunk to its width, text and all.
class GridPrintout
{
public:
    static constexpr double PageWidth = 210.0;
    static constexpr double PageHeight = 297.0;
    static constexpr double Margin = 12.7;
    static constexpr double HeaderFooter = 6.35;

    static report::Document document(const grid::GridView &view, const QString &title);
};
