#pragma once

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
    enum class Kind { Text, Check, Line, Rect };

    Kind kind = Kind::Text;
    QRectF rect;
    // A text with placeholders in brackets: [field], [field|mask], [page], [pages], [date],
    // [time], [var:name], [sum:field|mask], [count]. A check box reads `field`.
    QString text;
    QString field;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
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

struct Part
{
    enum class Kind { Band, Data, CrossTab };
    Kind kind = Kind::Band;
    Band band;
    DataBlock data;
    CrossTab crossTab;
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
    // From a file or a resource (":/reports/name.xml").
    static Layout fromFile(const QString &path);

    QSizeF pageSizeMm() const;
};

} // namespace report
