/*
 * Lays a grid view out as printable pages of positioned text, lines and shading, measured in
 * millimetres. One scale is derived from the visible column widths, then groups, rows and totals
 * are flattened into a list of lines, and those are placed from top to bottom, opening a page
 * whenever the next line would not fit. Page numbers are added last, because the page count is
 * known only then. The local helpers share the scale, the widths and the document by reference.
 */
#include "queries/gridprintout.h"

#include "platform/grid/gridview.h"

#include <functional>

namespace {
constexpr double MmPerPixel = 25.4 / 96.0;
constexpr double BaseFont = 8.0;
constexpr double BaseRow = 4.8;
} // namespace

report::Document GridPrintout::document(const grid::GridView &view, const QString &title)
{
    report::Document doc;
    doc.pageSize = QSizeF(PageWidth, PageHeight);
    doc.title = title;
    const QList<int> columns = view.visibleColumns();
    const double printable = PageWidth - 2 * Margin;
    double natural = 0;
    for (int c : columns)
        natural += std::max(10, view.column(c).width) * MmPerPixel;
    // Columns are shrunk but never stretched. With 184.6 mm printable, columns totalling 369.2 mm
    // give a scale of 0.5, hence font 4.0 and rows of 2.4 mm. The floors of 3.0 and 2.0 take over
    // below scales of 0.375 and about 0.417.
    const double scale = natural > printable ? printable / natural : 1.0;
    const double font = std::max(3.0, BaseFont * scale);
    const double rowHeight = std::max(2.0, BaseRow * scale);
    const double top = Margin + HeaderFooter;
    const double bottom = PageHeight - Margin - HeaderFooter;

    struct Line
    {
        enum class Kind { Row, Group, Totals } kind;
        int row = -1;   // source row
        int group = -1; // group number
    };
    std::vector<Line> lines;
    if (view.isGrouped()) {
        // A std::function, because a lambda cannot call itself by name. Only groups without
        // children emit rows, so rows under nested groups are listed once. View positions become
        // source rows here, since displayText() is later asked by source row.
        std::function<void(int)> walk = [&](int g) {
            const grid::GroupNode &node = view.groups()[size_t(g)];
            lines.push_back({Line::Kind::Group, -1, g});
            if (node.children.empty()) {
                for (int v = node.first; v < node.first + node.count; ++v)
                    lines.push_back({Line::Kind::Row, view.sourceRow(v), -1});
            } else {
                for (int child : node.children)
                    walk(child);
            }
        };
        for (int g : view.topGroups())
            walk(g);
    } else {
        for (int v = 0; v < view.viewCount(); ++v)
            lines.push_back({Line::Kind::Row, view.sourceRow(v), -1});
    }
    bool totals = false;
    for (int c : columns)
        totals = totals || view.footerTotal(c) != grid::TotalKind::None;
    if (totals)
        lines.push_back({Line::Kind::Totals, -1, -1});

    QList<double> widths;
    // Uses the same 10-pixel minimum as the natural width above, so that the scaled widths add up
    // to no more than the printable width.
    for (int c : columns)
        widths << std::max(10, view.column(c).width) * MmPerPixel * scale;
    const auto cells = [&](QList<report::Op> &page, double y,
                           const std::function<QString(int)> &text, bool bold) {
        double x = Margin;
        for (int i = 0; i < columns.size(); ++i) {
            report::Op op;
            op.rect = QRectF(x + 0.5, y, widths[i] - 1.0, rowHeight);
            op.text = text(columns[i]);
            op.fontSize = font;
            op.bold = bold;
            const grid::ColumnKind kind = view.columnKind(columns[i]);
            if (grid::isNumericKind(kind))
                op.align = Qt::AlignRight | Qt::AlignVCenter;
            page.append(op);
            x += widths[i];
        }
    };
    // Appending a page can move the earlier ones in memory, so a page reference taken before this
    // call must not be used after it; the loop below takes the returned one.
    const auto newPage = [&]() -> QList<report::Op> & {
        doc.pages.append(QList<report::Op>());
        QList<report::Op> &page = doc.pages.last();
        report::Op heading;
        heading.rect = QRectF(Margin, Margin, printable, HeaderFooter);
        heading.text = title;
        heading.bold = true;
        heading.fontSize = 10;
        page.append(heading);
        report::Op shade;
        shade.kind = report::Op::Kind::Rect;
        shade.shaded = true;
        shade.rect = QRectF(Margin, top, printable, rowHeight);
        page.append(shade);
        cells(
            page, top, [&view](int c) { return view.column(c).displayCaption(); }, true);
        return page;
    };
    // Opened before the loop, so a grid without lines still gives one page with title and
    // headings.
    QList<report::Op> *page = &newPage();
    double y = top + rowHeight;
    for (const Line &line : lines) {
        // At scale 1 the lines start at 23.85 mm and must end by 277.95 mm, which leaves room for
        // 52 lines of 4.8 mm.
        if (y + rowHeight > bottom) {
            page = &newPage();
            y = top + rowHeight;
        }
        switch (line.kind) {
        case Line::Kind::Row:
            cells(
                *page, y, [&](int c) { return view.displayText(line.row, c); }, false);
            break;
        case Line::Kind::Group: {
            report::Op op;
            const int level = view.groups()[size_t(line.group)].level;
            // Indents by 3 mm per level and narrows by as much, keeping the right edge in place.
            op.rect = QRectF(Margin + 3 * level, y, printable - 3 * level, rowHeight);
            op.text = view.groupText(line.group);
            op.bold = true;
            op.fontSize = font;
            page->append(op);
            break;
        }
        case Line::Kind::Totals: {
            report::Op rule;
            rule.kind = report::Op::Kind::Line;
            rule.rect = QRectF(Margin, y, printable, 0);
            page->append(rule);
            cells(
                *page, y, [&view](int c) { return view.footerText(c); }, true);
            break;
        }
        }
        y += rowHeight;
    }
    for (int p = 0; p < doc.pages.size(); ++p) {
        report::Op number;
        number.rect = QRectF(Margin, PageHeight - Margin - HeaderFooter, printable, HeaderFooter);
        number.text = QStringLiteral("%1 / %2").arg(p + 1).arg(doc.pages.size());
        number.align = Qt::AlignRight | Qt::AlignVCenter;
        number.fontSize = 7;
        doc.pages[p].append(number);
    }
    return doc;
}
