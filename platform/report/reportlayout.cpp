/*
 * Turns the XML text of a report layout into a Layout tree and raises LayoutError at the first
 * thing it cannot accept. The entry points at the end build a Reader for one text; its read()
 * takes the attributes of the root, then hands the child elements to band() or part(). part(),
 * data() and subReport() call one another for nested blocks, and subReport() goes back to
 * Layout::fromFile() with a greater depth to fetch the body of another file. Nodes point into the
 * parsed document and line numbers are counted in the raw text, so the Reader keeps both until
 * read() returns.
 */
#include "platform/report/reportlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

namespace report {

namespace {

// Serves one text. The methods for single elements return what they built by value, so when fail()
// throws, the half-read layout is dropped and the caller gets only the error.
class Reader
{
public:
    Reader(const QByteArray &xml, const QString &origin, int depth)
        : m_xml(xml)
        , m_origin(origin)
        , m_depth(depth)
    {
    }

    Layout read()
    {
        const pugi::xml_parse_result parsed =
            m_document.load_buffer(m_xml.constData(), std::size_t(m_xml.size()));
        // A syntax error brings its own byte offset; the later errors about an element use the
        // offset of its node.
        if (!parsed)
            fail(parsed.offset, QString::fromUtf8(parsed.description()));
        const pugi::xml_node root = m_document.child("report");
        if (!root)
            fail(0, QStringLiteral("the root element must be <report>"));
        Layout layout;
        layout.name = text(root, "name");
        // Upper-cased first, so "a4" and "Letter" are accepted. The orientation is compared as
        // written, and anything but "landscape" leaves the page upright.
        const QString page = text(root, "page", QStringLiteral("A4")).toUpper();
        if (page == QLatin1String("A4"))
            layout.pageSize = QPageSize::A4;
        else if (page == QLatin1String("A3"))
            layout.pageSize = QPageSize::A3;
        else if (page == QLatin1String("LETTER"))
            layout.pageSize = QPageSize::Letter;
        else
            fail(root, QStringLiteral("unknown page size \"%1\"").arg(page));
        layout.landscape = text(root, "orientation") == QLatin1String("landscape");
        // The order is left, top, right, bottom: "10 15 10 20" gives 15 at the top and 20 at the
        // bottom.
        if (root.attribute("margins")) {
            const QList<double> m = numbers(root, "margins", 4);
            layout.margins = QMarginsF(m[0], m[1], m[2], m[3]);
        }
        // Passing the present value as fallback keeps the default when the attribute is missing.
        // An attribute that is there but empty does not count as missing: font="" gives an empty
        // family, and size="" is an error.
        layout.fontFamily = text(root, "font", layout.fontFamily);
        layout.fontSize = number(root, "size", layout.fontSize);

        // The four named bands may stand anywhere under the root, and a second one of the same
        // name replaces the first. Other elements join the body in document order, which is why
        // part() has to refuse unknown names.
        for (pugi::xml_node node : root.children()) {
            if (node.type() != pugi::node_element)
                continue;
            const QString name = QString::fromUtf8(node.name());
            if (name == QLatin1String("title"))
                layout.title = std::make_shared<Band>(band(node));
            else if (name == QLatin1String("pageheader"))
                layout.pageHeader = std::make_shared<Band>(band(node));
            else if (name == QLatin1String("pagefooter"))
                layout.pageFooter = std::make_shared<Band>(band(node));
            else if (name == QLatin1String("summary"))
                layout.summary = std::make_shared<Band>(band(node));
            else
                layout.body.append(part(node));
        }
        return layout;
    }

private:
    [[noreturn]] void fail(std::ptrdiff_t offset, const QString &what) const
    {
        const int line = int(m_xml.left(qsizetype(offset)).count('\n')) + 1;
        throw LayoutError(QStringLiteral("%1, line %2: %3").arg(m_origin).arg(line).arg(what));
    }
    [[noreturn]] void fail(const pugi::xml_node &node, const QString &what) const
    {
        fail(node.offset_debug(), what);
    }

    static QString text(const pugi::xml_node &node, const char *name, const QString &fallback = {})
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute ? QString::fromUtf8(attribute.value()) : fallback;
    }

    double number(const pugi::xml_node &node, const char *name, double fallback = 0) const
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute)
            return fallback;
        bool ok = false;
        const double value = QString::fromUtf8(attribute.value()).toDouble(&ok);
        if (!ok)
            fail(node, QStringLiteral("%1=\"%2\" is not a number")
                           .arg(QString::fromUtf8(name), QString::fromUtf8(attribute.value())));
        return value;
    }

    // With a count of 4, "10 10 10" fails, and so does a missing attribute, which splits into no
    // parts. Several spaces in a row separate like one.
    QList<double> numbers(const pugi::xml_node &node, const char *name, int count) const
    {
        const QStringList parts =
            text(node, name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QList<double> values;
        for (const QString &part : parts) {
            bool ok = false;
            values.append(part.toDouble(&ok));
            if (!ok)
                values.clear();
        }
        if (values.size() != count)
            fail(node, QStringLiteral("%1 needs %2 numbers").arg(QString::fromUtf8(name)).arg(count));
        return values;
    }

    // Matches the two texts exactly: "yes", "True" and a missing attribute all read as off,
    // without an error.
    bool flag(const pugi::xml_node &node, const char *name) const
    {
        const QString value = text(node, name);
        return value == QLatin1String("1") || value == QLatin1String("true");
    }

    Band band(const pugi::xml_node &node) const
    {
        Band band;
        // A missing height reads as 0 and so falls under the check below, which lets 0 pass only
        // with an outline text.
        band.height = number(node, "height");
        band.outline = text(node, "outline");
        // A band without height only marks a place in the outline.
        if (band.height < 0 || (band.height == 0 && band.outline.isEmpty()))
            fail(node, QStringLiteral("<%1> needs a height").arg(QString::fromUtf8(node.name())));
        band.repeat = flag(node, "repeat");
        band.when = text(node, "when");
        // The cast drops decimals: 1.9 becomes level 1.
        band.outlineLevel = int(number(node, "outlinelevel"));
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element)
                band.items.append(item(child));
        }
        return band;
    }

    // Works in two steps: the element's name sets the kind and what it shows, then the attributes
    // common to all kinds are read. The order matters for alignment, where a field sets its own
    // default before an explicit align may replace it.
    Item item(const pugi::xml_node &node) const
    {
        Item item;
        const QString name = QString::fromUtf8(node.name());
        // child_value() gives the first text node only, so text that follows a nested element is
        // not read.
        if (name == QLatin1String("text"))
            item.text = QString::fromUtf8(node.child_value());
        else if (name == QLatin1String("field")) {
            // A field is rewritten as a text with one placeholder: field="total" format="0.00"
            // becomes "[total|0.00]", and without a format "[total]". The kind stays Text, so no
            // separate kind is needed for it.
            const QString field = text(node, "field");
            if (field.isEmpty())
                fail(node, QStringLiteral("<field> needs a field"));
            const QString format = text(node, "format");
            item.text = QLatin1Char('[') + field +
                        (format.isEmpty() ? QString() : QLatin1Char('|') + format) +
                        QLatin1Char(']');
            item.align = Qt::AlignRight | Qt::AlignVCenter;
        } else if (name == QLatin1String("check")) {
            item.kind = Item::Kind::Check;
            item.field = text(node, "field");
        } else if (name == QLatin1String("line")) {
            item.kind = Item::Kind::Line;
        } else if (name == QLatin1String("rect")) {
            item.kind = Item::Kind::Rect;
        } else if (name == QLatin1String("picture")) {
            item.kind = Item::Kind::Picture;
            item.picture = text(node, "name");
            item.field = text(node, "field");
            // The two are equal when both are given or both are missing; exactly one must be
            // there.
            if (item.picture.isEmpty() == item.field.isEmpty())
                fail(node, QStringLiteral("<picture> needs a name or a field"));
        } else {
            fail(node, QStringLiteral("unknown item <%1>").arg(name));
        }
        item.rect = QRectF(number(node, "x"), number(node, "y"), number(node, "w"),
                           number(node, "h"));
        const QString align = text(node, "align");
        // An explicit align also sets the vertical part back to centred, so valign has to be read
        // after it.
        if (!align.isEmpty()) {
            Qt::Alignment horizontal = Qt::AlignLeft;
            if (align == QLatin1String("center"))
                horizontal = Qt::AlignHCenter;
            else if (align == QLatin1String("right"))
                horizontal = Qt::AlignRight;
            else if (align != QLatin1String("left"))
                fail(node, QStringLiteral("unknown alignment \"%1\"").arg(align));
            item.align = horizontal | Qt::AlignVCenter;
        }
        // Replaces the vertical part only: a field with valign="top" and no align stays on the
        // right. Other valign values change nothing.
        if (text(node, "valign") == QLatin1String("top"))
            item.align = (item.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        item.when = text(node, "when");
        const QString fill = text(node, "fill");
        // An invalid colour stands for no background, so a misspelt one must stop here or it would
        // silently print nothing.
        if (!fill.isEmpty()) {
            item.fill = QColor::fromString(fill);
            if (!item.fill.isValid())
                fail(node, QStringLiteral("unknown colour \"%1\"").arg(fill));
        }
        item.elide = flag(node, "elide");
        item.bold = flag(node, "bold");
        item.italic = flag(node, "italic");
        item.underline = flag(node, "underline");
        item.frame = flag(node, "frame");
        item.wrap = flag(node, "wrap");
        item.fontSize = number(node, "size");
        return item;
    }

    // Fills only the member that goes with `kind`; the others keep their defaults. Since it is
    // also called for the children of data blocks and pages, these can hold the same elements as
    // the body of a layout.
    Part part(const pugi::xml_node &node) const
    {
        Part part;
        const QString name = QString::fromUtf8(node.name());
        if (name == QLatin1String("band")) {
            part.kind = Part::Kind::Band;
            part.band = band(node);
        } else if (name == QLatin1String("data")) {
            part.kind = Part::Kind::Data;
            part.data = data(node);
        } else if (name == QLatin1String("crosstab")) {
            part.kind = Part::Kind::CrossTab;
            part.crossTab = crossTab(node);
        } else if (name == QLatin1String("page") || name == QLatin1String("subreport")) {
            part.kind = Part::Kind::SubReport;
            part.subReport = std::make_shared<SubReport>(subReport(node));
        } else {
            fail(node, QStringLiteral("unknown element <%1>").arg(name));
        }
        return part;
    }

    DataBlock data(const pugi::xml_node &node) const
    {
        DataBlock block;
        block.source = text(node, "source");
        if (block.source.isEmpty())
            fail(node, QStringLiteral("<data> needs a source"));
        block.link = text(node, "link");
        block.newPage = flag(node, "newpage");
        // Decimals are dropped before the check: 2.7 gives 2 columns, 0.5 gives 0 and fails.
        block.columns = int(number(node, "columns", 1));
        if (block.columns < 1)
            fail(node, QStringLiteral("columns must be at least 1"));
        // block.data is held by value and cannot show whether a row was read, so this flag
        // remembers it.
        bool hasRow = false;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString name = QString::fromUtf8(child.name());
            if (name == QLatin1String("header"))
                block.header = std::make_shared<Band>(band(child));
            else if (name == QLatin1String("footer"))
                block.footer = std::make_shared<Band>(band(child));
            else if (name == QLatin1String("row")) {
                block.data = band(child);
                hasRow = true;
            } else if (name == QLatin1String("group"))
                block.groups.append(group(child));
            else
                block.details.append(part(child));
        }
        // Details alone are enough, and the row band then keeps its height of 0. A header, footer
        // or group does not make up for a missing row.
        if (!hasRow && block.details.isEmpty())
            fail(node, QStringLiteral("<data> needs a <row>"));
        return block;
    }

    // Reads two elements into one type. A <subreport> takes its condition from the node and only
    // the body from the other file, whose title, summary, page bands, margins and font are
    // dropped. A <page> has its content in place and is the only one to set newPage.
    SubReport subReport(const pugi::xml_node &node) const
    {
        SubReport sub;
        sub.when = text(node, "when");
        const QString name = QString::fromUtf8(node.name());
        if (name == QLatin1String("subreport")) {
            const QString file = text(node, "layout");
            if (file.isEmpty())
                fail(node, QStringLiteral("<subreport> needs a layout"));
            // Resource paths and absolute paths are used as they stand; others start from the
            // folder of this layout. In ":/reports/a.xml", the name "b.xml" leads to
            // ":/reports/b.xml".
            const QString path = file.startsWith(QLatin1Char(':')) || QFileInfo(file).isAbsolute()
                                     ? file
                                     : QFileInfo(m_origin).dir().filePath(file);
            // Ends the recursion when a layout includes itself, directly or through others. The
            // outermost layout has depth 0, so files down to depth 9 are read, and a <subreport>
            // found at depth 9 fails before its file is opened.
            if (m_depth > 8)
                fail(node, QStringLiteral("sub-reports nested too deep at \"%1\"").arg(file));
            sub.body = Layout::fromFile(path, m_depth + 1).body;
            return sub;
        }
        sub.newPage = true;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString childName = QString::fromUtf8(child.name());
            if (childName == QLatin1String("pageheader"))
                sub.pageHeader = std::make_shared<Band>(band(child));
            else if (childName == QLatin1String("pagefooter"))
                sub.pageFooter = std::make_shared<Band>(band(child));
            else
                sub.body.append(part(child));
        }
        return sub;
    }

    // child() finds the first element of that name, so a second header or footer is ignored here,
    // whereas in data() the last one wins. Other children of a group are skipped without an error.
    DataBlock::Group group(const pugi::xml_node &node) const
    {
        DataBlock::Group group;
        group.field = text(node, "field");
        if (group.field.isEmpty())
            fail(node, QStringLiteral("<group> needs a field"));
        group.newPage = flag(node, "newpage");
        if (const pugi::xml_node header = node.child("header"))
            group.header = std::make_shared<Band>(band(header));
        if (const pugi::xml_node footer = node.child("footer"))
            group.footer = std::make_shared<Band>(band(footer));
        return group;
    }

    // Built from attributes alone; child elements are not looked at. The link may be missing, but
    // without one of the four checked names there is no table to build.
    CrossTab crossTab(const pugi::xml_node &node) const
    {
        CrossTab cross;
        cross.source = text(node, "source");
        cross.link = text(node, "link");
        cross.rowField = text(node, "row");
        cross.columnField = text(node, "column");
        cross.valueField = text(node, "value");
        if (cross.source.isEmpty() || cross.rowField.isEmpty() || cross.columnField.isEmpty() ||
            cross.valueField.isEmpty())
            fail(node, QStringLiteral("<crosstab> needs source, row, column and value"));
        cross.format = text(node, "format");
        cross.corner = text(node, "corner");
        cross.emptyCell = text(node, "empty");
        // The three sizes fall back to the defaults of CrossTab, 50, 25 and 5.
        cross.rowHeaderWidth = number(node, "rowheader", cross.rowHeaderWidth);
        cross.cellWidth = number(node, "cell", cross.cellWidth);
        cross.rowHeight = number(node, "height", cross.rowHeight);
        cross.totals = flag(node, "totals");
        return cross;
    }

    // Kept after parsing because fail() counts lines in it.
    QByteArray m_xml;
    QString m_origin;
    // How many layouts enclose this one; 0 for the outermost.
    int m_depth = 0;
    // Owns the nodes passed around as light handles, so it must outlive them.
    pugi::xml_document m_document;
};

} // namespace

// The origin does more than name the text in errors: relative sub-report files are looked up from
// its folder.
Layout Layout::fromXml(const QByteArray &xml, const QString &origin)
{
    return Reader(xml, origin, 0).read();
}

Layout Layout::fromFile(const QString &path)
{
    return fromFile(path, 0);
}

// subReport() calls this with its own depth plus one. Each file gets its own Reader, so an error
// in a nested layout names that file and its line.
Layout Layout::fromFile(const QString &path, int depth)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LayoutError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return Reader(file.readAll(), path, depth).read();
}

QSizeF Layout::pageSizeMm() const
{
    // QPageSize gives these formats upright, so landscape swaps the sides: A4 goes from 210 x 297
    // to 297 x 210.
    const QSizeF size = QPageSize(pageSize).size(QPageSize::Millimeter);
    return landscape ? size.transposed() : size;
}

} // namespace report
