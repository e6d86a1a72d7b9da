#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <memory>
#include <stdexcept>

namespace report {

// A layout that cannot be read: the file, the line and what was wrong.
class LayoutError : public std::runtime_error
{
public:
    explicit LayoutError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// One thing a band prints, placed in millimetres from the band's top left corner.
struct Item
{
    enum class Kind { Text, Check, Line, Rect, Picture };

    Kind kind = Kind::Text;
    QRectF rect;
    // A text with placeholders in brackets: [field], [field|mask], [page], [pages], [date],
    // [time], [var:name], [sum:field|mask], [count], [fn:NAME(arg, ...)] (a function the
    // caller registered; an argument is a 'quoted text', a number, var:name or a field).
    // A check box reads `field`.
    QString text;
    QString field;
    // A picture: the one the caller gave under the name `picture`, or under the name a
    // field holds (none when it is empty); drawn within the rectangle, proportions kept.
    QString picture;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    // Drawn only when this holds (the band's conditions); empty: always.
    QString when;
    // A background colour (a text's, or a rectangle's, which then has no outline unless
    // `frame`); invalid: none.
    QColor fill;
    // A text too long for its width ends with an ellipsis instead of running over.
    bool elide = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool frame = false;
    bool wrap = false;
    double fontSize = 0; // points; 0 for the report's
};

struct Band
{
    double height = 0;
    bool repeat = false; // a data header printed again at the top of each new page
    // Printed only when this holds: "name", "!name", "name=value" or "name!=value", the name
    // a field of the current rows or "var:name"; true is a non-zero number, a true Boolean
    // or the texts 1, true, oui, yes. Empty: always.
    QString when;
    // An entry of the document's outline at the page where the band prints (placeholders
    // resolved), at that level (0 the top). A band of height 0 holds only its entry.
    QString outline;
    int outlineLevel = 0;
    QList<Item> items;
};

struct Part;

// Rows of a named source, one data band each, with optional header and footer, groups, a
// new page per row, rows side by side, and parts printed under each row (details following
// the row through a column of the same name).
struct DataBlock
{
    struct Group
    {
        QString field;
        bool newPage = false;
        std::shared_ptr<Band> header;
        std::shared_ptr<Band> footer;
    };

    QString source;
    QString link; // a detail's column matched with the same-named column of its master's row
    bool newPage = false;
    int columns = 1;
    std::shared_ptr<Band> header;
    std::shared_ptr<Band> footer;
    Band data;
    QList<Group> groups;
    QList<Part> details;
};

// A table whose columns come from the values of one field: row captions on the left, one
// column per distinct value, the sum of the value field in each cell; columns that do not fit
// the width continue on further pages.
struct CrossTab
{
    QString source;
    QString link;
    QString rowField;
    QString columnField;
    QString valueField;
    QString format;
    QString corner;       // the caption above the row captions
    QString emptyCell;    // shown where a row has no value for a column
    double rowHeaderWidth = 50;
    double cellWidth = 25;
    double rowHeight = 5;
    bool totals = false;
};

struct SubReport;

struct Part
{
    enum class Kind { Band, Data, CrossTab, SubReport };
    Kind kind = Kind::Band;
    Band band;
    DataBlock data;
    CrossTab crossTab;
    std::shared_ptr<SubReport> subReport;
};

// Parts printed together under a condition: a <page> starts a new page and has its own page
// header and footer while it prints (page numbers go on over the whole document); a
// <subreport layout="file"> prints the body of another layout where it stands.
struct SubReport
{
    QString when;
    bool newPage = false;
    std::shared_ptr<Band> pageHeader;
    std::shared_ptr<Band> pageFooter;
    QList<Part> body;
};

struct Layout
{
    QString name;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 9;
    std::shared_ptr<Band> title;
    std::shared_ptr<Band> pageHeader;
    std::shared_ptr<Band> pageFooter;
    std::shared_ptr<Band> summary;
    QList<Part> body;

    // Reads a layout from its XML text; `origin` names it in errors.
    static Layout fromXml(const QByteArray &xml, const QString &origin);
    // From a file or a resource (":/reports/name.xml"); a sub-report's file is named from
    // the folder of the layout that holds it.
    static Layout fromFile(const QString &path);
    static Layout fromFile(const QString &path, int depth);

    QSizeF pageSizeMm() const;
};

} // namespace report
