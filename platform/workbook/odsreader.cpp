/*
 * Streams the XML parts of an OpenDocument spreadsheet and hands the stored cells to a sink, row
 * by row. The constructor goes over the styles and the content once, collecting sheet names and
 * three lookup tables: data style to format code, cell style to data style, and cell style to
 * parent. Each later sheet read streams content.xml again from its start and resolves cell styles
 * through those tables, so they have to be filled first. Formats are built once per code and
 * shared by pointer. Broken XML, unreadable typed values and exceeded limits end the read with a
 * WorkbookError.
 */
#include "platform/workbook/odsreader.h"

#include "platform/workbook/dateserial.h"
#include "platform/workbook/workbookerror.h"

#include <QXmlStreamReader>
#include <vector>

namespace wb {

namespace {

const QString nsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString nsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString nsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString nsStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString nsNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString nsCalcExt = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// Wraps literal text in double quotes so that letters in it are not taken for format placeholders:
// kg becomes "kg", where a bare d or m would ask for a day or a month.
QString quoted(const QString &literal)
{
    QString out = QStringLiteral("\"");
    for (QChar c : literal)
        out += c == QLatin1Char('"') ? QStringLiteral("\\\"") : QString(c);
    return out + QLatin1Char('"');
}

} // namespace

// A QXmlStreamReader fed from a zip entry in chunks: next() adds data whenever the reader runs
// out of it, and every damage or refusal becomes a WorkbookError.
class OdsReader::Xml
{
public:
    Xml(ZipArchive &zip, const QString &part)
        : m_stream(zip, part)
        , m_part(part)
        , m_chunk(1 << 16, Qt::Uninitialized)
    {
        // The first chunk is read in the body because feed() needs m_stream, m_chunk and m_xml to
        // be constructed already.
        feed();
    }

    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // While the zip entry still has bytes, this error only means that the current
                // chunk is used up; after addData() the parser resumes where it stopped. Once
                // m_atEnd is set, the same error means a truncated document and falls through to
                // the throw.
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_atEnd) {
                    feed();
                    continue;
                }
                throw WorkbookError(ErrorCode::Damaged, QStringLiteral("%1, line %2: %3")
                                                            .arg(m_part)
                                                            .arg(m_xml.lineNumber())
                                                            .arg(m_xml.errorString()));
            }
            // Entities are defined in a document type declaration, so stopping here means that no
            // text from document-defined entities is ever expanded.
            if (token == QXmlStreamReader::DTD)
                throw WorkbookError(ErrorCode::Refused,
                                    m_part + QStringLiteral(": document type declarations are refused"));
            return token;
        }
    }

    // Skips the rest of the current element.
    void skip() { walk(nullptr); }

    bool is(const QString &ns, QLatin1String name) const
    {
        return m_xml.name() == name && m_xml.namespaceUri() == ns;
    }
    QString attribute(const QString &ns, QLatin1String name) const
    {
        return m_xml.attributes().value(ns, name).toString();
    }
    bool hasAttribute(const QString &ns, QLatin1String name) const
    {
        return m_xml.attributes().hasAttribute(ns, name);
    }
    // A missing, unparsable, zero or negative count becomes 1, so a row or cell takes up at least
    // one place. The cap of 2^31 keeps the 64-bit sums of positions and repeats in readTable() far
    // from overflow.
    qint64 repeat(QLatin1String name) const
    {
        const QStringView v = m_xml.attributes().value(nsTable, name);
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok && n > 0 ? std::min<qint64>(n, qint64(1) << 31) : 1;
    }

    // The characters up to the end of the current element, nested elements included.
    QString text()
    {
        QString out;
        walk(&out);
        return out;
    }

    QXmlStreamReader &reader() { return m_xml; }
    const QString &part() const { return m_part; }

private:
    // Reads up to the end of the current element, collecting its characters when asked.
    void walk(QString *characters)
    {
        // The start tag of the current element has already been read, hence depth 1. The matching
        // end tag is consumed too, so a caller that counts depth itself must not expect to see it
        // afterwards.
        int depth = 1;
        while (depth > 0) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement)
                ++depth;
            else if (t == QXmlStreamReader::EndElement)
                --depth;
            else if (t == QXmlStreamReader::Characters && characters)
                *characters += m_xml.text();
            else if (t == QXmlStreamReader::EndDocument)
                return;
        }
    }

    void feed()
    {
        // A failed read is treated like the end of the entry; if the document is still incomplete,
        // next() then reports it as damaged.
        const qint64 n = m_stream.fill(m_chunk.data(), m_chunk.size());
        if (n <= 0)
            m_atEnd = true;
        else
            m_xml.addData(QByteArray(m_chunk.constData(), qsizetype(n)));
    }

    ZipArchive::Stream m_stream;
    QString m_part;
    QByteArray m_chunk;
    QXmlStreamReader m_xml;
    bool m_atEnd = false;
};

OdsReader::OdsReader(const QString &path, const ReadLimits &limits)
    : m_limits(limits)
    , m_zip(path, limits)
{
    if (!m_zip.hasEntry(QStringLiteral("content.xml")))
        throw WorkbookError(ErrorCode::Damaged, path + QStringLiteral(": no content.xml"));
    // Both parts go through this handler, as data styles and cell styles may stand in either. It
    // returns true for unrelated elements as well, so that parse() goes on into their children and
    // reaches styles inside wrapper elements.
    auto styleHandler = [this](Xml &xml) {
        if (xml.reader().namespaceUri() == nsNumber
            && xml.reader().name().endsWith(QLatin1String("-style")))
            readDataStyle(xml);
        else if (xml.is(nsStyle, QLatin1String("style")))
            readCellStyle(xml);
        return true;
    };
    // styles.xml is optional and comes first: when content.xml defines a style of the same name,
    // its insert replaces the earlier entry.
    if (m_zip.hasEntry(QStringLiteral("styles.xml")))
        parse(QStringLiteral("styles.xml"), styleHandler);
    parse(QStringLiteral("content.xml"), [&](Xml &xml) {
        if (xml.is(nsTable, QLatin1String("table"))) {
            m_sheetNames << xml.attribute(nsTable, QLatin1String("name"));
            if (m_sheetNames.size() > m_limits.maxSheets)
                throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("too many sheets"));
            // Skipping the whole table keeps tables nested in its cells out of the name list.
            // readSheet() counts tables in the same way, so an index into m_sheetNames selects the
            // matching table.
            xml.skip();
            return true;
        }
        return styleHandler(xml);
    });
}

OdsReader::~OdsReader() = default;

QStringList OdsReader::sheetNames() const
{
    return m_sheetNames;
}

void OdsReader::parse(const QString &part, const std::function<bool(Xml &)> &handler)
{
    // Every call opens the entry anew and starts at its beginning. A handler may consume the
    // element it is given up to its end tag, or leave it, in which case its children are offered
    // next.
    Xml xml(m_zip, part);
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            return;
        if (token == QXmlStreamReader::StartElement && !handler(xml))
            return;
    }
}

// Builds the format code by appending one piece per child element, in document order. A long day,
// the text "/", a long month, "/" and a long year give dd"/"mm"/"yyyy.
void OdsReader::readDataStyle(Xml &xml)
{
    const QString styleName = xml.attribute(nsStyle, QLatin1String("name"));
    // Taken before the loop, because the reader's name changes with the next token.
    const bool percentage = xml.reader().name() == QLatin1String("percentage-style");
    QString code;
    int depth = 1;
    QString pendingText; // number:text collects its characters
    bool inText = false;
    while (depth > 0) {
        const auto t = xml.next();
        if (t == QXmlStreamReader::EndDocument)
            break;
        if (t == QXmlStreamReader::Characters && inText) {
            pendingText += xml.reader().text();
            continue;
        }
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (inText && xml.reader().name() == QLatin1String("text")) {
                inText = false;
                // Only in a percentage style does a lone percent sign stay unquoted, so that it
                // acts as the percent placeholder; blanks around it are kept, and " %" after 0.00
                // gives 0.00 %. In other styles it is quoted as plain text.
                if (percentage && pendingText.trimmed() == QLatin1String("%"))
                    code += pendingText.replace(QLatin1Char('%'), QString()) + QLatin1Char('%');
                else if (!pendingText.isEmpty())
                    code += quoted(pendingText);
                pendingText.clear();
            }
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // Elements of other namespaces, such as text properties, add nothing to the code. skip()
        // consumes the end tag, so the depth raised above is taken back here.
        if (xml.reader().namespaceUri() != nsNumber) {
            xml.skip();
            --depth;
            continue;
        }
        // This is a view into the reader's current token, so it must not be used after a call that
        // moves the reader on, such as xml.text() below.
        const QStringView name = xml.reader().name();
        const bool isLong = xml.attribute(nsNumber, QLatin1String("style")) == QLatin1String("long");
        if (name == QLatin1String("text")) {
            inText = true;
            continue;
        }
        if (name == QLatin1String("number") || name == QLatin1String("scientific-number")) {
            // A missing decimal-places attribute converts to 0 and gives no decimal part, whereas
            // missing min-integer-digits means one digit.
            const int decimals = xml.attribute(nsNumber, QLatin1String("decimal-places")).toInt();
            const int minInt = xml.hasAttribute(nsNumber, QLatin1String("min-integer-digits"))
                                   ? xml.attribute(nsNumber, QLatin1String("min-integer-digits")).toInt()
                                   : 1;
            const bool grouping = xml.attribute(nsNumber, QLatin1String("grouping")) == QLatin1String("true");
            QString integer;
            if (grouping) {
                // "#,###" with its last minInt placeholders made zeros
                integer = QStringLiteral("####");
                // With minInt 1, "####" becomes "###0" and the comma makes it "#,##0"; with 6, two
                // more zeros are put in front and the result is "000,000"; with 0 it stays
                // "#,###". The caps bound the code's length whatever the attribute says.
                for (int k = 0; k < std::min(minInt, 4); ++k)
                    integer[3 - k] = QLatin1Char('0');
                for (int k = 4; k < std::min(minInt, 30); ++k)
                    integer.prepend(QLatin1Char('0'));
                integer.insert(integer.size() - 3, QLatin1Char(','));
            } else {
                integer = QString(std::max(0, std::min(minInt, 30)), QLatin1Char('0'));
            }
            // Zero required digits without grouping would leave nothing before the decimal point;
            // the "#" keeps a number placeholder, so two decimals give "#.00".
            if (integer.isEmpty())
                integer = QStringLiteral("#");
            code += integer;
            if (decimals > 0)
                code += QLatin1Char('.') + QString(std::min(decimals, 30), QLatin1Char('0'));
            if (name == QLatin1String("scientific-number")) {
                // A missing or zero digit count still yields one exponent digit, and at most five
                // are written: 2 gives "E+00".
                const int exp = std::max(1, xml.attribute(nsNumber, QLatin1String("min-exponent-digits")).toInt());
                code += QStringLiteral("E+") + QString(std::min(exp, 5), QLatin1Char('0'));
            }
        } else if (name == QLatin1String("fraction")) {
            code += QStringLiteral("# ?/?");
        } else if (name == QLatin1String("currency-symbol")) {
            code += quoted(xml.text());
            // text() has already consumed the end tag, so the loop will not see it and the depth
            // is lowered here.
            --depth;
            continue;
        } else if (name == QLatin1String("day")) {
            code += isLong ? QStringLiteral("dd") : QStringLiteral("d");
        } else if (name == QLatin1String("month")) {
            const bool textual = xml.attribute(nsNumber, QLatin1String("textual")) == QLatin1String("true");
            code += textual ? (isLong ? QStringLiteral("mmmm") : QStringLiteral("mmm"))
                            : (isLong ? QStringLiteral("mm") : QStringLiteral("m"));
        } else if (name == QLatin1String("year")) {
            code += isLong ? QStringLiteral("yyyy") : QStringLiteral("yy");
        } else if (name == QLatin1String("day-of-week")) {
            code += isLong ? QStringLiteral("dddd") : QStringLiteral("ddd");
        } else if (name == QLatin1String("hours")) {
            code += isLong ? QStringLiteral("hh") : QStringLiteral("h");
        } else if (name == QLatin1String("minutes")) {
            // Minutes use the same letters as months; in format codes it is the neighbouring hours
            // or seconds that tell them apart, so the pieces must stay in document order.
            code += isLong ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (name == QLatin1String("seconds")) {
            code += isLong ? QStringLiteral("ss") : QStringLiteral("s");
            const int decimals = xml.attribute(nsNumber, QLatin1String("decimal-places")).toInt();
            if (decimals > 0)
                code += QLatin1Char('.') + QString(std::min(decimals, 3), QLatin1Char('0'));
        } else if (name == QLatin1String("am-pm")) {
            code += QStringLiteral("AM/PM");
        } else if (name == QLatin1String("text-content")) {
            code += QLatin1Char('@');
        } else if (name == QLatin1String("boolean")) {
            code += QStringLiteral("General");
        }
    }
    // A style without a name cannot be referred to and is dropped. Storing General for an empty
    // code lets formatForStyle() read an empty lookup result as an unknown data style.
    if (!styleName.isEmpty())
        m_dataStyles.insert(styleName, code.isEmpty() ? QStringLiteral("General") : code);
}

void OdsReader::readCellStyle(Xml &xml)
{
    const QString family = xml.attribute(nsStyle, QLatin1String("family"));
    // Style names are unique only within a family, so a column or row style of the same name must
    // not get into these tables.
    if (family == QLatin1String("table-cell")) {
        const QString name = xml.attribute(nsStyle, QLatin1String("name"));
        const QString dataStyle = xml.attribute(nsStyle, QLatin1String("data-style-name"));
        const QString parent = xml.attribute(nsStyle, QLatin1String("parent-style-name"));
        // Entries are made only for attributes that are present, so a style without its own data
        // style is looked up through its parent.
        if (!dataStyle.isEmpty())
            m_cellDataStyle.insert(name, dataStyle);
        if (!parent.isEmpty())
            m_cellParent.insert(name, parent);
    }
    xml.skip();
}

const NumberFormat *OdsReader::formatForCode(const QString &code)
{
    const auto known = m_formatByCode.constFind(code);
    if (known != m_formatByCode.constEnd())
        return *known;
    // Pointers to these elements are kept in m_formatByCode and handed to cells. A deque leaves
    // existing elements in place when it grows at the end; a vector would move them and leave
    // those pointers dangling.
    m_formats.emplace_back(code);
    m_formatByCode.insert(code, &m_formats.back());
    return &m_formats.back();
}

const NumberFormat *OdsReader::formatForStyle(const QString &cellStyle)
{
    QString style = cellStyle;
    QString dataStyle;
    // Climbs from the cell style to its ancestors until one names a data style. If ce1 has none
    // and its parent Default names N2, the first hop finds nothing and moves to Default, and the
    // second finds N2. The limit of 8 styles also ends a chain of parents that loops back on
    // itself.
    for (int hop = 0; hop < 8 && !style.isEmpty() && dataStyle.isEmpty(); ++hop) {
        dataStyle = m_cellDataStyle.value(style);
        style = m_cellParent.value(style);
    }
    // Null tells readTable() to try fallbackFormat(); the same goes for a data style name that was
    // never defined.
    if (dataStyle.isEmpty())
        return nullptr;
    const QString code = m_dataStyles.value(dataStyle);
    if (code.isEmpty())
        return nullptr;
    return formatForCode(code);
}

// Gives a format to typed values whose style supplies none, so that a date does not appear as a
// bare serial number. Other types, such as float, string and boolean, get null.
const NumberFormat *OdsReader::fallbackFormat(const QString &valueType)
{
    QString code;
    if (valueType == QLatin1String("percentage"))
        code = QStringLiteral("0.00%");
    else if (valueType == QLatin1String("currency"))
        code = QStringLiteral("#,##0.00");
    else if (valueType == QLatin1String("date"))
        code = DisplayConventions::french().shortDateFormat;
    else if (valueType == QLatin1String("time"))
        code = QStringLiteral("hh:mm:ss");
    else
        return nullptr;
    return formatForCode(code);
}

void OdsReader::readSheet(int index, CellSink &sink)
{
    if (index < 0 || index >= m_sheetNames.size())
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(index));
    int seen = 0;
    parse(QStringLiteral("content.xml"), [&](Xml &xml) {
        if (!xml.is(nsTable, QLatin1String("table")))
            return true;
        // The counter goes up for each table met: for index 2 the first two are skipped and the
        // third is read. Returning false afterwards spares parsing the rest of the document.
        if (seen++ < index) {
            xml.skip();
            return true;
        }
        readTable(xml, sink);
        return false;
    });
}

// Entered just after the table's start tag and left after its end tag. Cells reach the sink in
// ascending row and column order, and rows already sent are not taken back when a later one
// throws.
void OdsReader::readTable(Xml &xml, CellSink &sink)
{
    // column default styles, as ranges [first column, next column)
    struct ColumnStyle
    {
        qint64 end;
        QString style;
    };
    std::vector<ColumnStyle> columnStyles;
    qint64 columnEnd = 0;
    auto columnStyle = [&](qint64 column) -> QString {
        // The ranges are in ascending order, so the first end beyond the column is the right one.
        // Repeats of 2 and 3 give ends 2 and 5, and column 2 falls in the second range. Columns
        // past the last range have no default style.
        for (const ColumnStyle &c : columnStyles)
            if (column < c.end)
                return c.style;
        return QString();
    };
    struct Pending
    {
        qint64 column;
        Cell cell;
    };
    std::vector<Pending> rowCells;
    qint64 row = 0;
    qint64 cells = 0;
    int depth = 1;
    while (depth > 0) {
        auto t = xml.next();
        if (t == QXmlStreamReader::EndDocument)
            throw WorkbookError(ErrorCode::Damaged, xml.part() + QStringLiteral(": truncated table"));
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (xml.is(nsTable, QLatin1String("table-column"))) {
            const qint64 n = xml.repeat(QLatin1String("number-columns-repeated"));
            columnEnd += n;
            columnStyles.push_back({columnEnd, xml.attribute(nsTable, QLatin1String("default-cell-style-name"))});
            xml.skip();
            continue;
        }
        if (xml.is(nsTable, QLatin1String("table"))) { // a table nested in a cell is not read
            xml.skip();
            continue;
        }
        if (!xml.is(nsTable, QLatin1String("table-row"))) {
            ++depth; // row groups, header rows and similar wrappers: look inside
            if (xml.is(nsOffice, QLatin1String("forms")) || xml.is(nsTable, QLatin1String("shapes"))
                || xml.reader().namespaceUri() != nsTable) {
                // The contents of these elements are not sheet rows; skip() eats the end tag, so
                // the level just added is removed again.
                xml.skip();
                --depth;
            }
            continue;
        }
        const qint64 rowRepeat = xml.repeat(QLatin1String("number-rows-repeated"));
        rowCells.clear();
        qint64 column = 0;
        // Every child of the row is consumed together with its end tag, so an end element seen at
        // this level can only be the row's own.
        for (;;) {
            t = xml.next();
            if (t == QXmlStreamReader::EndDocument)
                throw WorkbookError(ErrorCode::Damaged, xml.part() + QStringLiteral(": truncated row"));
            if (t == QXmlStreamReader::EndElement)
                break; // end of the row
            if (t != QXmlStreamReader::StartElement)
                continue;
            // Covered cells, which lie under a merged one, are read like ordinary ones; leaving
            // them out would shift every later cell of the row to the left.
            if (!xml.is(nsTable, QLatin1String("table-cell"))
                && !xml.is(nsTable, QLatin1String("covered-table-cell"))) {
                xml.skip();
                continue;
            }
            const qint64 colRepeat = xml.repeat(QLatin1String("number-columns-repeated"));
            // All attributes are copied before the content loop, because the reader drops them
            // when it moves to the next token.
            QString valueType = xml.attribute(nsOffice, QLatin1String("value-type"));
            const QString extType = xml.attribute(nsCalcExt, QLatin1String("value-type"));
            const bool formula = xml.hasAttribute(nsTable, QLatin1String("formula"));
            QString styleName = xml.attribute(nsTable, QLatin1String("style-name"));
            if (styleName.isEmpty())
                styleName = columnStyle(column);
            const QString value = xml.attribute(nsOffice, QLatin1String("value"));
            const QString dateValue = xml.attribute(nsOffice, QLatin1String("date-value"));
            const QString timeValue = xml.attribute(nsOffice, QLatin1String("time-value"));
            const QString boolValue = xml.attribute(nsOffice, QLatin1String("boolean-value"));
            const bool hasStringValue = xml.hasAttribute(nsOffice, QLatin1String("string-value"));
            const QString stringValue = xml.attribute(nsOffice, QLatin1String("string-value"));
            // the cell's paragraphs: text:s, text:tab and text:line-break stand for their characters
            QString text;
            int paragraphs = 0;
            // Depth 1 is the cell itself and depth 2 a paragraph or heading. Characters count only
            // from depth 2, which discards the white space between paragraphs but keeps text
            // inside spans.
            for (int cellDepth = 1; cellDepth > 0;) {
                t = xml.next();
                if (t == QXmlStreamReader::EndDocument)
                    throw WorkbookError(ErrorCode::Damaged, xml.part() + QStringLiteral(": truncated cell"));
                if (t == QXmlStreamReader::EndElement) {
                    --cellDepth;
                    continue;
                }
                if (t == QXmlStreamReader::Characters) {
                    if (cellDepth >= 2)
                        text += xml.reader().text();
                    continue;
                }
                if (t != QXmlStreamReader::StartElement)
                    continue;
                // Comments are left out at any depth, and directly under the cell only paragraphs
                // and headings are entered, so text in drawings or other objects does not mix with
                // the cell's own.
                if (xml.is(nsOffice, QLatin1String("annotation"))
                    || (cellDepth == 1 && !xml.is(nsText, QLatin1String("p"))
                        && !xml.is(nsText, QLatin1String("h")))) {
                    xml.skip();
                    continue;
                }
                ++cellDepth;
                if (cellDepth == 2) {
                    // The break goes before every paragraph but the first, so paragraphs a and b
                    // give "a\nb" with no trailing newline.
                    if (paragraphs++ > 0)
                        text += QLatin1Char('\n');
                } else if (xml.is(nsText, QLatin1String("s"))) {
                    bool ok = false;
                    int n = xml.attribute(nsText, QLatin1String("c")).toInt(&ok);
                    if (!ok || n < 1)
                        n = 1;
                    // The count is capped before the string is built, so a huge number in the
                    // attribute cannot force a huge allocation.
                    text += QString(std::min(n, m_limits.maxStringLength), QLatin1Char(' '));
                } else if (xml.is(nsText, QLatin1String("tab"))) {
                    text += QLatin1Char('\t');
                } else if (xml.is(nsText, QLatin1String("line-break"))) {
                    text += QLatin1Char('\n');
                } else if (xml.is(nsText, QLatin1String("note"))) {
                    xml.skip();
                    --cellDepth;
                }
                if (text.size() > m_limits.maxStringLength)
                    throw WorkbookError(ErrorCode::TooLarge, xml.part() + QStringLiteral(": cell text too long"));
            }
            const NumberFormat *format = styleName.isEmpty() ? nullptr : formatForStyle(styleName);
            if (!format)
                format = fallbackFormat(valueType);
            Cell cell;
            bool stored = true;
            bool ok = true;
            // Tested first, since a cell marked as an error can carry an ordinary value type as
            // well; its displayed text becomes the error.
            if (extType == QLatin1String("error")) {
                cell = Cell::error(text, format);
            } else if (valueType == QLatin1String("float") || valueType == QLatin1String("percentage")
                       || valueType == QLatin1String("currency")) {
                const double d = value.toDouble(&ok);
                cell = Cell::number(d, format);
            } else if (valueType == QLatin1String("date")) {
                const auto serial = DateSerial::fromIso(dateValue);
                // The 0 used for an unreadable date or duration never reaches the sink, because
                // the check on ok below throws first.
                ok = serial.has_value();
                cell = Cell::number(serial.value_or(0), format);
            } else if (valueType == QLatin1String("time")) {
                const auto serial = DateSerial::fromIsoDuration(timeValue);
                ok = serial.has_value();
                cell = Cell::number(serial.value_or(0), format);
            } else if (valueType == QLatin1String("boolean")) {
                cell = Cell::boolean(boolValue == QLatin1String("true"), format);
            } else if (valueType == QLatin1String("string") || !text.isEmpty() || hasStringValue) {
                // The string-value attribute takes precedence over the paragraphs, even when it is
                // empty. Cells with text but no declared type end up here too.
                cell = Cell::text(hasStringValue ? stringValue : text, format);
            } else if (formula) {
                // A formula without type or text is still stored, so that the cell is not lost as
                // empty.
                cell = Cell::blank(format);
            } else {
                stored = false; // an empty cell: only its place counts
            }
            if (!ok)
                throw WorkbookError(ErrorCode::Damaged,
                                    xml.part() + QStringLiteral(": bad %1 value").arg(valueType));
            if (stored) {
                if (formula)
                    cell = cell.asFormula();
                // Checked before the copies are made, so a repeat count cannot fill memory. A cell
                // at column 10 repeated 5 times fills columns 10 to 14.
                if (column + colRepeat > m_limits.maxColumns)
                    throw WorkbookError(ErrorCode::TooLarge,
                                        xml.part() + QStringLiteral(": cell beyond the column limit"));
                for (qint64 k = 0; k < colRepeat; ++k)
                    rowCells.push_back({column + k, cell});
                if (qint64(rowCells.size()) > m_limits.maxCellsPerSheet)
                    throw WorkbookError(ErrorCode::TooLarge, xml.part() + QStringLiteral(": too many cells"));
            }
            // Empty cells move the position as well but are not held to the column limit, so a
            // long run of them at the end of a row is accepted.
            column += colRepeat;
        }
        if (!rowCells.empty()) {
            if (row + rowRepeat > m_limits.maxRows)
                throw WorkbookError(ErrorCode::TooLarge, xml.part() + QStringLiteral(": row beyond the row limit"));
            // The total is checked before any copy of this row is sent: 3 cells in a row repeated
            // 1000 times count as 3000. The row check above also guarantees that the indexes fit
            // in an int.
            cells += qint64(rowCells.size()) * rowRepeat;
            if (cells > m_limits.maxCellsPerSheet)
                throw WorkbookError(ErrorCode::TooLarge, xml.part() + QStringLiteral(": too many cells"));
            for (qint64 r = 0; r < rowRepeat; ++r)
                for (const Pending &p : rowCells)
                    sink.cell(int(row + r), int(p.column), p.cell);
        }
        row += rowRepeat; // empty repeated rows are only counted
    }
}

} // namespace wb
