/*
 * Lays out a report as pages of drawing operations by walking the same layout twice: a counting
 * pass finds the number of pages, then a drawing pass can print that number. A pass goes through
 * the parts in order; place() settles which page a band lands on, and emitBand() turns its items
 * into ops at the current height. Data parts push their current row and the rows to total on two
 * stacks, where placeholders and conditions look up their values. A name that cannot be resolved
 * raises LayoutError, so sources, variables, functions and pictures have to be set before run().
 */
#include "platform/report/reportengine.h"

#include "platform/value/datetext.h"
#include "platform/value/numbertext.h"

#include <QDateTime>
#include <QMap>

#include <optional>

namespace report {

QString formatValue(const Variant &value, const QString &mask)
{
    return formatValue(value, mask, FormatSettings::current());
}

// An empty value gives an empty text whatever the mask, so a missing amount under "0.00" prints
// blank and not as zero. The mask applies to dates and numbers; other values come back as their
// plain text.
QString formatValue(const Variant &value, const QString &mask, const FormatSettings &settings)
{
    if (value.isNullOrEmpty())
        return QString();
    if (mask.isEmpty())
        return value.toString();
    if (value.type() == VarType::DateTime)
        return FormatDateTime(mask, value.toDateTime(), settings);
    if (value.isNumeric())
        return FormatFloat(mask, value.toDouble(), settings);
    return value.toString();
}

namespace {

// Booleans and numbers are true when not zero. A text is trimmed and lowered first, so " Oui " is
// true, while a word outside the list is false.
bool isTrue(const Variant &value)
{
    if (value.isNullOrEmpty())
        return false;
    if (value.type() == VarType::Boolean || value.isNumeric())
        return value.toDouble() != 0;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") ||
           text == QLatin1String("oui") || text == QLatin1String("yes");
}

// The row a data part stands on. Fields are read through a stack of these, the innermost data part
// last.
struct Frame
{
    const DataSource *source = nullptr;
    int row = -1;
};

// The rows a footer's totals run over.
struct Scope
{
    const DataSource *source = nullptr;
    QList<int> rows;
};

} // namespace

// One walk through the layout. run() moves the document out, and a LayoutError can leave the
// stacks half unwound, so a Pass serves for a single run() and is then dropped.
class Engine::Pass
{
public:
    // totalPages < 0: a first pass that only counts the pages, drawing nothing (where bands
    // go depends on their heights and conditions, never on their texts).
    Pass(const Engine &engine, int totalPages)
        : m_engine(engine)
        , m_layout(engine.m_layout)
        , m_totalPages(totalPages)
        , m_countOnly(totalPages < 0)
    {
        m_document.pageSize = m_layout.pageSizeMm();
        m_document.fontFamily = m_layout.fontFamily;
        m_document.title = m_layout.name;
        m_header = m_layout.pageHeader.get();
        m_footer = m_layout.pageFooter.get();
        // Needs the page size and m_footer set just above. With a 297 mm page, a 10 mm bottom
        // margin and an 8 mm footer, the bands end at 279.
        m_bottom = bottomFor(m_footer);
        m_width = m_document.pageSize.width() - m_layout.margins.left() - m_layout.margins.right();
    }

    Document run()
    {
        startPage();
        if (m_layout.title)
            place(*m_layout.title);
        printParts(m_layout.body);
        if (m_layout.summary)
            place(*m_layout.summary);
        if (m_document.pages.isEmpty())
            startPage();
        // A sub-report with pages of its own closes its last one itself; finishing it again would
        // draw the footer twice.
        if (m_pageOpen)
            finishPage();
        return std::move(m_document);
    }

private:
    // Pages.
    double bottomFor(const Band *footer) const
    {
        // The footer's height is taken off whether or not its condition holds, so a hidden footer
        // does not give its room to the bands.
        return m_document.pageSize.height() - m_layout.margins.bottom() -
               (footer ? footer->height : 0);
    }

    void startPage()
    {
        m_pageOpen = true;
        // Appended in the counting pass too: the size of this list is the page count, and also the
        // number that [page] prints.
        m_document.pages.append(QList<Op>());
        m_y = m_layout.margins.top();
        m_pageHasBody = false;
        // The header goes through emitBand() and not place(), which could start a page and come
        // back here, and would mark the page as holding a body.
        if (m_header && holds(m_header->when)) {
            emitBand(*m_header, m_layout.margins.left());
            m_y += m_header->height;
        }
        // Outer data parts come first, so their headers stand above those of the parts nested in
        // them. A null entry belongs to a part without a repeating header.
        for (const Band *header : m_repeatHeaders) {
            if (header) {
                emitBand(*header, m_layout.margins.left());
                m_y += header->height;
            }
        }
    }

    void finishPage()
    {
        m_pageOpen = false;
        // A closed page must not look like one to break from: breakPage() would finish it a second
        // time and draw its footer again.
        m_pageHasBody = false;
        if (!m_footer || !holds(m_footer->when))
            return;
        const double y = m_y;
        // emitBand() draws at m_y, so the position moves to the footer's place for the call and is
        // put back afterwards.
        m_y = m_bottom;
        emitBand(*m_footer, m_layout.margins.left());
        m_y = y;
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // Starts a new page unless the current one holds no body band yet.
    void breakPage()
    {
        if (m_pageHasBody)
            newPage();
    }

    // Puts a body band at the current height, on a new page if it does not fit. A negative x
    // stands for the left margin; advance is false for cells that share their line with a
    // following one.
    void place(const Band &band, double x = -1, bool advance = true)
    {
        if (band.height <= 0 && band.items.isEmpty() && band.outline.isEmpty())
            return; // a data part's empty row
        if (!holds(band.when))
            return;
        // The page after a sub-report is opened here, by the first band that really prints, so a
        // sub-report at the end leaves no blank page behind it.
        if (!m_pageOpen)
            startPage();
        // A band taller than a whole page is drawn on a fresh page and runs over, since breaking
        // again would never make it fit. The small tolerance keeps rounding in the summed heights
        // from pushing out a band that fits exactly.
        if (m_y + band.height > m_bottom + 1e-6 && m_pageHasBody)
            newPage();
        // Comes after the possible page break, so the entry leads to the page the band lands on.
        // Its page counts from 0, unlike [page].
        if (!band.outline.isEmpty() && !m_countOnly)
            m_document.outline.append(
                {resolve(band.outline), int(m_document.pages.size()) - 1, band.outlineLevel});
        emitBand(band, x < 0 ? m_layout.margins.left() : x);
        // A band that carries nothing but an outline entry leaves the page free to be reused or
        // replaced.
        if (band.height > 0 || !band.items.isEmpty())
            m_pageHasBody = true;
        if (advance)
            m_y += band.height;
    }

    // Adds the band's items to the last page at m_y; moving m_y on is left to the caller. Item
    // conditions, texts and pictures are looked at in the drawing pass alone, so a bad name in
    // them raises its error there and not while counting.
    void emitBand(const Band &band, double x)
    {
        if (m_countOnly)
            return;
        QList<Op> &page = m_document.pages.last();
        for (const Item &item : band.items) {
            if (!item.when.isEmpty() && !holds(item.when))
                continue;
            Op op;
            // Item rectangles are relative to their band: an item at (5, 1) in a band placed at x
            // 10 and m_y 50 is drawn at (15, 51).
            op.rect = item.rect.translated(x, m_y);
            op.align = item.align;
            op.bold = item.bold;
            op.italic = item.italic;
            op.underline = item.underline;
            op.frame = item.frame;
            op.wrap = item.wrap;
            op.elide = item.elide;
            op.fill = item.fill;
            op.fontSize = item.fontSize > 0 ? item.fontSize : m_layout.fontSize;
            switch (item.kind) {
            case Item::Kind::Text:
                op.kind = Op::Kind::Text;
                op.text = resolve(item.text);
                break;
            case Item::Kind::Check:
                op.kind = Op::Kind::Check;
                op.checked = isTrue(fieldValue(item.field));
                break;
            case Item::Kind::Line:
                op.kind = Op::Kind::Line;
                break;
            case Item::Kind::Rect:
                op.kind = Op::Kind::Rect;
                break;
            case Item::Kind::Picture:
                op.kind = Op::Kind::Picture;
                op.image = picture(item);
                break;
            }
            page.append(op);
        }
    }

    // The picture of that name, or of the name a field holds; none for an empty field.
    QImage picture(const Item &item) const
    {
        const QString name =
            item.picture.isEmpty() ? fieldValue(item.field).toString() : item.picture;
        if (name.isEmpty())
            return QImage();
        const auto found = m_engine.m_pictures.constFind(name);
        if (found == m_engine.m_pictures.constEnd())
            throw LayoutError(QStringLiteral("%1: no picture \"%2\"").arg(m_layout.name, name));
        return *found;
    }

    // Conditions.
    bool holds(const QString &condition) const
    {
        if (condition.isEmpty())
            return true;
        QString name = condition.trimmed();
        bool negate = false;
        // The sign reverses the whole condition: "!status=open" holds when status is anything but
        // open.
        if (name.startsWith(QLatin1Char('!'))) {
            negate = true;
            name = name.mid(1).trimmed();
        }
        // "!=" is looked for first, because a search for "=" alone would also find it and leave
        // the "!" on the name. In "status != closed" the left side is "status" and the right side
        // "closed".
        const qsizetype unequal = name.indexOf(QLatin1String("!="));
        const qsizetype equal = unequal >= 0 ? unequal : name.indexOf(QLatin1Char('='));
        bool result;
        if (equal >= 0) {
            // The right side is taken as literal text, not looked up as a field or variable, and
            // the comparison is one of texts with case counting.
            const QString expected = name.mid(equal + (unequal >= 0 ? 2 : 1)).trimmed();
            const QString actual = operand(name.left(equal).trimmed()).toString();
            result = (actual == expected) != (unequal >= 0);
        } else {
            result = isTrue(operand(name));
        }
        return result != negate;
    }

    // Reads a name as a variable, a quoted text, a number or a field, in that order. The "var:"
    // prefix ignores case, but the variable's name after it is looked up as written.
    Variant operand(const QString &name) const
    {
        if (name.startsWith(QLatin1String("var:"), Qt::CaseInsensitive)) {
            const QString variable = name.mid(4);
            const auto found = m_engine.m_variables.constFind(variable);
            if (found == m_engine.m_variables.constEnd())
                throw LayoutError(
                    QStringLiteral("%1: no variable \"%2\"").arg(m_layout.name, variable));
            return Variant(*found);
        }
        if (name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\'')) &&
            name.size() >= 2)
            return Variant(name.mid(1, name.size() - 2));
        // A number starts like one: the test keeps field names off the slow conversion.
        const QChar first = name.isEmpty() ? QChar() : name.front();
        if (first.isDigit() || first == QLatin1Char('-') || first == QLatin1Char('+') ||
            first == QLatin1Char('.')) {
            // Something like "2nd" starts as a number but fails the conversion, and goes on to the
            // field lookup.
            bool number = false;
            const double value = name.toDouble(&number);
            if (number)
                return Variant(value);
        }
        return fieldValue(name);
    }

    // [fn:NAME(a, b)]: the arguments split at commas outside quotes.
    QString callFunction(const QString &call) const
    {
        const qsizetype open = call.indexOf(QLatin1Char('('));
        if (open < 0 || !call.endsWith(QLatin1Char(')')))
            throw LayoutError(QStringLiteral("%1: bad call \"%2\"").arg(m_layout.name, call));
        const QString name = call.left(open).trimmed().toLower();
        const auto found = m_engine.m_functions.constFind(name);
        if (found == m_engine.m_functions.constEnd())
            throw LayoutError(QStringLiteral("%1: no function \"%2\"").arg(m_layout.name, name));
        const QString inner = call.mid(open + 1, call.size() - open - 2);
        QList<Variant> arguments;
        QString current;
        bool quoted = false;
        bool any = false;
        // The quotes stay in the argument so that operand() can tell a literal from a field. "'a,
        // b', 3" gives two arguments: the text "a, b" and the number 3.
        for (const QChar ch : inner) {
            if (ch == QLatin1Char('\''))
                quoted = !quoted;
            if (ch == QLatin1Char(',') && !quoted) {
                arguments.append(operand(current.trimmed()));
                current.clear();
                continue;
            }
            current += ch;
            any = true;
        }
        // Empty parentheses call the function with no arguments; without this test they would be
        // read as a field with an empty name.
        if (any || !arguments.isEmpty())
            arguments.append(operand(current.trimmed()));
        return (*found)(arguments);
    }

    // Placeholders.
    QString resolve(const QString &text) const
    {
        QString out;
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype open = text.indexOf(QLatin1Char('['), i);
            if (open < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            const qsizetype close = text.indexOf(QLatin1Char(']'), open);
            // An opening bracket with no closing one is plain text, and so is the rest. A doubled
            // bracket is let through, as it needs no closing one.
            if (close < 0 && !(open + 1 < text.size() && text.at(open + 1) == QLatin1Char('['))) {
                out += QStringView(text).mid(i);
                break;
            }
            out += QStringView(text).mid(i, open - i);
            if (open + 1 < text.size() && text.at(open + 1) == QLatin1Char('[')) {
                out += QLatin1Char('['); // "[[" stands for a bracket
                i = open + 2;
                continue;
            }
            // The value is appended and not scanned again, so brackets inside a field's text print
            // as they are.
            out += placeholder(text.mid(open + 1, close - open - 1));
            i = close + 1;
        }
        return out;
    }

    // Works out what stands between the brackets. The built-in names are tested before the fields,
    // so a column called "date" or "count" cannot be reached by this way.
    QString placeholder(const QString &spec) const
    {
        const qsizetype bar = spec.indexOf(QLatin1Char('|'));
        const QString name = (bar < 0 ? spec : spec.left(bar)).trimmed();
        // The mask keeps its spaces, while the name is trimmed. In "amount|0.00" the name is
        // "amount" and the mask "0.00".
        const QString mask = bar < 0 ? QString() : spec.mid(bar + 1);
        const QString lower = name.toLower();
        if (lower == QLatin1String("page"))
            return QString::number(m_document.pages.size());
        if (lower == QLatin1String("pages"))
            return QString::number(m_totalPages);
        if (lower == QLatin1String("date"))
            return FormatDateTime(mask.isEmpty() ? QStringLiteral("dd/mm/yyyy") : mask, now());
        if (lower == QLatin1String("time"))
            return FormatDateTime(mask.isEmpty() ? QStringLiteral("hh:nn") : mask, now());
        // Counts the rows of the innermost scope: the group's in a group footer, otherwise the
        // data part's.
        if (lower == QLatin1String("count"))
            return QString::number(m_scopes.isEmpty() ? 0 : m_scopes.last().rows.size());
        if (lower.startsWith(QLatin1String("var:"))) {
            const QString variable = name.mid(4);
            const auto found = m_engine.m_variables.constFind(variable);
            if (found == m_engine.m_variables.constEnd())
                throw LayoutError(QStringLiteral("%1: no variable \"%2\"").arg(m_layout.name, variable));
            return *found;
        }
        // Passes on the whole text and not just the part before the bar, so a "|" may stand in an
        // argument. A function's result therefore takes no mask.
        if (lower.startsWith(QLatin1String("fn:")))
            return callFunction(spec.mid(3).trimmed());
        if (lower.startsWith(QLatin1String("sum:")))
            return formatValue(Variant(sum(name.mid(4))), mask, formatSettings());
        return formatValue(fieldValue(name), mask, formatSettings());
    }

    const FormatSettings &formatSettings() const
    {
        return m_engine.m_formatSet ? m_engine.m_formatSettings : FormatSettings::current();
    }

    // Without a set time the clock is read at each call, so two placeholders of one report can
    // differ.
    DateTime now() const
    {
        return m_engine.m_nowSet ? m_engine.m_now
                                 : DateTime::fromDateTime(QDateTime::currentDateTime());
    }

    // Searches from the innermost data part outwards, so a detail band can print its master's
    // fields, and a detail column hides a master column of the same name.
    Variant fieldValue(const QString &field) const
    {
        for (qsizetype i = m_frames.size(); i > 0; --i) {
            const Frame &frame = m_frames.at(i - 1);
            const int column = frame.source->columnIndex(field);
            if (column >= 0)
                return frame.source->value(frame.row, column);
        }
        throw LayoutError(QStringLiteral("%1: no field \"%2\" here").arg(m_layout.name, field));
    }

    // Unlike fieldValue(), looks at the innermost scope alone: a detail part cannot total a column
    // of its master. Empty values add nothing.
    double sum(const QString &field) const
    {
        if (m_scopes.isEmpty())
            throw LayoutError(QStringLiteral("%1: [sum:%2] outside a data part").arg(m_layout.name, field));
        const Scope &scope = m_scopes.last();
        const int column = scope.source->columnIndex(field);
        if (column < 0)
            throw LayoutError(QStringLiteral("%1: no field \"%2\" to sum").arg(m_layout.name, field));
        double total = 0;
        for (int row : scope.rows) {
            const Variant value = scope.source->value(row, column);
            if (!value.isNullOrEmpty())
                total += value.toDouble();
        }
        return total;
    }

    const DataSource *source(const QString &name) const
    {
        const auto found = m_engine.m_sources.constFind(name);
        if (found == m_engine.m_sources.constEnd() || !*found)
            throw LayoutError(QStringLiteral("%1: no source \"%2\"").arg(m_layout.name, name));
        return *found;
    }

    // The rows of a source, or those whose link column equals the master row's.
    QList<int> rowsOf(const DataSource *data, const QString &link) const
    {
        QList<int> rows;
        // With no enclosing data part there is no master row to link to, and the link is ignored.
        if (link.isEmpty() || m_frames.isEmpty()) {
            for (int r = 0; r < data->rowCount(); ++r)
                rows.append(r);
            return rows;
        }
        // The link column has the same name on both sides. Rows match by text, so the two columns
        // may differ in type as long as their texts agree; a key without rows gives an empty list.
        const QString key = fieldValue(link).toString();
        return linkIndex(data, link).value(key);
    }

    // The rows of a detail source by the text of its link column, made once per source.
    const QHash<QString, QList<int>> &linkIndex(const DataSource *data, const QString &link) const
    {
        // The column is part of the key, since one source can be linked on different columns.
        // Indexes last for the whole pass, so a source must not change while the report runs.
        const QPair<const DataSource *, QString> id{data, link.toLower()};
        auto found = m_linkIndexes.find(id);
        if (found != m_linkIndexes.end())
            return *found;
        const int column = data->columnIndex(link);
        if (column < 0)
            throw LayoutError(QStringLiteral("%1: no field \"%2\" to link on").arg(m_layout.name, link));
        QHash<QString, QList<int>> index;
        for (int r = 0; r < data->rowCount(); ++r)
            index[data->value(r, column).toString()].append(r);
        return *m_linkIndexes.insert(id, std::move(index));
    }

    // Parts.
    void printParts(const QList<Part> &parts)
    {
        // Parts nest: printData() and printSubReport() come back here for the parts they hold.
        for (const Part &part : parts) {
            switch (part.kind) {
            case Part::Kind::Band:
                place(part.band);
                break;
            case Part::Kind::Data:
                printData(part.data);
                break;
            case Part::Kind::CrossTab:
                printCrossTab(part.crossTab);
                break;
            case Part::Kind::SubReport:
                printSubReport(*part.subReport);
                break;
            }
        }
    }

    // A page of its own (new page, its header and footer while it prints) or a sub-report's
    // body where it stands.
    void printSubReport(const SubReport &sub)
    {
        if (!holds(sub.when))
            return;
        if (!sub.newPage) {
            printParts(sub.body);
            return;
        }
        if (m_pageOpen) {
            if (m_pageHasBody) {
                finishPage();
            } else {
                // A page that holds only its header gives way to this one.
                m_document.pages.removeLast();
                // The next page takes the dropped one's number, so an outline entry already made
                // for it still leads to the right place.
                m_pageOpen = false;
            }
        }
        // Kept in locals because sub-reports can nest, and each has to give back what its
        // surroundings used.
        const Band *header = m_header;
        const Band *footer = m_footer;
        // A page without a header or footer of its own takes the report's.
        m_header = sub.pageHeader ? sub.pageHeader.get() : m_layout.pageHeader.get();
        m_footer = sub.pageFooter ? sub.pageFooter.get() : m_layout.pageFooter.get();
        m_bottom = bottomFor(m_footer);
        startPage();
        printParts(sub.body);
        // The body may have ended with a nested sub-report that already closed its page.
        if (m_pageOpen)
            finishPage();
        // Restored after the last page is finished, as its footer is still the sub-report's. The
        // page stays closed, and the next band opens one with the header restored here.
        m_header = header;
        m_footer = footer;
        m_bottom = bottomFor(m_footer);
    }

    void printData(const DataBlock &block)
    {
        const DataSource *data = source(block.source);
        // Must come before the part's own frame is pushed: the link value has to be read from the
        // master row, not from this source.
        const QList<int> rows = rowsOf(data, block.link);
        // A part without rows prints nothing at all, neither its header nor its footer.
        if (rows.isEmpty())
            return;
        m_scopes.append({data, rows});
        // The first row is current from the start, so the header can already print its fields.
        m_frames.append({data, rows.first()});
        if (block.header)
            place(*block.header);
        // Pushed after the header is placed; otherwise a page break made for the header itself
        // would print it twice. A null entry keeps the pushes and pops in step.
        m_repeatHeaders.append(block.header && block.header->repeat ? block.header.get() : nullptr);

        // An unset value means the group is not open, which differs from an open group whose value
        // is an empty text.
        QList<std::optional<QString>> groupValues(block.groups.size());
        QList<QList<int>> groupRows(block.groups.size());
        const double columnWidth = m_width / block.columns;
        int column = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const int row = rows.at(i);
            m_frames.last().row = row;
            // Groups: the first level whose value changed closes its inner levels and itself,
            // then opens again from there.
            qsizetype changed = block.groups.size();
            // With groups on country and city, going from FR/Paris to FR/Lyon stops at level 1 and
            // closes the city alone. Going on to DE/Berlin stops at level 0 and closes both.
            for (qsizetype g = 0; g < block.groups.size(); ++g) {
                const QString value = fieldValue(block.groups.at(g).field).toString();
                if (!groupValues.at(g) || *groupValues.at(g) != value) {
                    changed = g;
                    break;
                }
            }
            if (changed < block.groups.size()) {
                // The footers belong to the rows just printed, so their fields are read from the
                // previous row, and the new row comes back before the headers.
                m_frames.last().row = rows.at(i > 0 ? i - 1 : 0);
                closeGroups(block, groupValues, groupRows, changed, &column);
                m_frames.last().row = row;
                for (qsizetype g = changed; g < block.groups.size(); ++g) {
                    const DataBlock::Group &group = block.groups.at(g);
                    if (group.newPage && i > 0)
                        breakPage();
                    groupValues[g] = fieldValue(group.field).toString();
                    // Totals in a group header run over the whole data part, since the group's own
                    // rows become the scope for its footer alone.
                    if (group.header)
                        place(*group.header);
                }
            }
            // Done after the old groups are closed, so the row counts for the new ones. It joins
            // the list of each level, so an outer group's total covers its inner groups.
            for (QList<int> &list : groupRows)
                list.append(row);
            if (block.newPage && i > 0 && column == 0)
                breakPage();
            // With several columns the rows run side by side and the details are not printed. At a
            // width of 190 and two columns, cells start 0 and 95 mm from the left margin.
            if (block.columns > 1) {
                // m_y moves on at the last cell of a line, which is either the last column or the
                // last row of the part.
                const bool lastInLine = column == block.columns - 1 || i + 1 == rows.size();
                if (column == 0 && m_y + block.data.height > m_bottom + 1e-6 && m_pageHasBody)
                    newPage();
                place(block.data, m_layout.margins.left() + column * columnWidth, lastInLine);
                column = lastInLine ? 0 : column + 1;
            } else {
                place(block.data);
                printParts(block.details);
            }
        }
        // The last row is still current here, for these footers and for the part's own footer
        // below.
        closeGroups(block, groupValues, groupRows, 0, &column);
        m_repeatHeaders.removeLast();
        if (block.footer)
            place(*block.footer);
        m_frames.removeLast();
        m_scopes.removeLast();
    }

    // Prints the footers of the groups from the innermost down to `from`, each with the
    // totals of its own rows.
    void closeGroups(const DataBlock &block, QList<std::optional<QString>> &values,
                     QList<QList<int>> &rows, qsizetype from, int *column)
    {
        for (qsizetype g = block.groups.size() - 1; g >= from; --g) {
            // At the first row no group is open yet, so there is no footer to print.
            if (!values.at(g))
                continue;
            // With three columns and a group of four rows, the fourth leaves its line open at
            // column 1. The height is added here so that the footer does not print over that row.
            if (*column != 0) { // a line of rows side by side ends with its group
                m_y += block.data.height;
                *column = 0;
            }
            if (const auto &footer = block.groups.at(g).footer) {
                m_scopes.append({m_scopes.last().source, rows.at(g)});
                place(*footer);
                m_scopes.removeLast();
            }
            values[g].reset();
            rows[g].clear();
        }
    }

    // Gathers the values in memory first, then prints the columns in slices that fit the page
    // width, repeating the row captions in each slice.
    void printCrossTab(const CrossTab &cross)
    {
        const DataSource *data = source(cross.source);
        const QList<int> rows = rowsOf(data, cross.link);
        if (rows.isEmpty())
            return;
        const int rowColumn = column(data, cross.rowField);
        const int columnColumn = column(data, cross.columnField);
        const int valueColumn = column(data, cross.valueField);
        // Both lists keep the order in which the keys first appear in the source, so sorting is up
        // to the source.
        QStringList rowKeys;
        QStringList columnKeys;
        QHash<QString, QHash<QString, double>> cells;
        // Tells a sum of zero from a cell that had no value, which prints emptyCell.
        QHash<QString, bool> filled;
        for (int r : rows) {
            const QString rowKey = data->value(r, rowColumn).toString();
            const QString columnKey = data->value(r, columnColumn).toString();
            if (!rowKeys.contains(rowKey))
                rowKeys.append(rowKey);
            if (!columnKeys.contains(columnKey))
                columnKeys.append(columnKey);
            const Variant value = data->value(r, valueColumn);
            if (!value.isNullOrEmpty()) {
                cells[rowKey][columnKey] += value.toDouble();
                // The null character between the keys keeps pairs apart: without it "ab" with "c"
                // and "a" with "bc" would be the same cell.
                filled[rowKey + QChar(0) + columnKey] = true;
            }
        }
        // With 150 mm left beside the captions and cells of 20 mm, 7 columns fit, so 10 columns
        // print as 7 and then 3. At least one is taken, or the loop below would not advance.
        const int perPage =
            std::max(1, int((m_width - cross.rowHeaderWidth) / cross.cellWidth));
        for (int first = 0; first < columnKeys.size(); first += perPage) {
            if (first > 0)
                newPage();
            const QStringList shown = columnKeys.mid(first, perPage);
            Band header = crossRow(cross, cross.corner, shown, true);
            header.repeat = true;
            place(header);
            // The list holds a pointer to a local band, so the entry has to be removed before this
            // turn of the loop ends. Pushing it after place() avoids a double heading, as in
            // printData().
            m_repeatHeaders.append(&header);
            for (const QString &rowKey : rowKeys) {
                QStringList texts;
                for (const QString &columnKey : shown) {
                    texts.append(filled.value(rowKey + QChar(0) + columnKey)
                                     ? formatValue(Variant(cells[rowKey][columnKey]), cross.format)
                                     : cross.emptyCell);
                }
                place(crossRow(cross, rowKey, texts, false));
            }
            if (cross.totals) {
                QStringList texts;
                for (const QString &columnKey : shown) {
                    double total = 0;
                    for (const QString &rowKey : rowKeys)
                        total += cells[rowKey].value(columnKey);
                    texts.append(formatValue(Variant(total), cross.format));
                }
                place(crossRow(cross, QStringLiteral("Total"), texts, true));
            }
            m_repeatHeaders.removeLast();
        }
    }

    static int column(const DataSource *data, const QString &name)
    {
        const int index = data->columnIndex(name);
        if (index < 0)
            throw LayoutError(QStringLiteral("no field \"%1\" in the cross-tab's source").arg(name));
        return index;
    }

    // A band of one cross-tab line: the caption, then one framed cell per column; the texts
    // are final, so they are escaped from placeholders.
    static Band crossRow(const CrossTab &cross, const QString &caption, const QStringList &cells,
                         bool bold)
    {
        // Doubles each opening bracket, which resolve() turns back into one: "A[1]" is stored as
        // "A[[1]" and printed as "A[1]". A closing bracket needs nothing.
        auto literal = [](QString text) { return text.replace(QLatin1Char('['), QStringLiteral("[[")); };
        Band band;
        band.height = cross.rowHeight;
        Item head;
        head.rect = QRectF(0, 0, cross.rowHeaderWidth, cross.rowHeight);
        head.text = literal(caption);
        head.bold = bold;
        head.frame = true;
        band.items.append(head);
        for (int i = 0; i < cells.size(); ++i) {
            Item cell;
            cell.rect = QRectF(cross.rowHeaderWidth + i * cross.cellWidth, 0, cross.cellWidth,
                               cross.rowHeight);
            cell.text = literal(cells.at(i));
            cell.align = Qt::AlignRight | Qt::AlignVCenter;
            cell.bold = bold;
            cell.frame = true;
            band.items.append(cell);
        }
        return band;
    }

    const Engine &m_engine;
    const Layout &m_layout;
    // Printed by [pages]; negative in the counting pass, which resolves no texts.
    int m_totalPages;
    bool m_countOnly;
    Document m_document;
    const Band *m_header = nullptr;
    const Band *m_footer = nullptr;
    bool m_pageOpen = false;
    // Top of the next band, in millimetres from the top of the page.
    double m_y = 0;
    // The height that bands may not pass; it follows m_footer and has to be computed again when
    // that changes.
    double m_bottom = 0;
    double m_width = 0;
    // Tells whether a break would leave a body behind. It stops blank pages and endless breaking
    // for bands that are too tall.
    bool m_pageHasBody = false;
    QList<Frame> m_frames;
    // Grows with m_frames for a data part, and by one more entry while a group footer prints.
    QList<Scope> m_scopes;
    QList<const Band *> m_repeatHeaders;
    mutable QHash<QPair<const DataSource *, QString>, QHash<QString, QList<int>>> m_linkIndexes;
};

Engine::Engine(Layout layout)
    : m_layout(std::move(layout))
{
}

// The pointer is kept and both passes read through it, so the source has to live until run() has
// returned.
void Engine::setSource(const QString &name, const DataSource *source)
{
    m_sources.insert(name, source);
}

void Engine::setVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

// Names are stored in lower case because callFunction() lowers the name it looks up.
void Engine::setFunction(const QString &name, Function function)
{
    m_functions.insert(name.toLower(), std::move(function));
}

void Engine::setPicture(const QString &name, const QImage &image)
{
    m_pictures.insert(name, image);
}

Document Engine::run() const
{
    // The count can be trusted for the second pass as long as sources and variables give the same
    // values in both. If it finds 12 pages, [pages] prints 12 from the first page on.
    const int pages = Pass(*this, -1).run().pageCount();
    return Pass(*this, pages).run();
}

} // namespace report
