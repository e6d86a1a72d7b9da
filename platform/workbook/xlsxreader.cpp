/*
 * Reads a zipped Office Open XML workbook in two stages. The constructor follows the package
 * relationships to the workbook part, then loads the sheet list, the cell formats and the shared
 * strings into members; readSheet later streams one sheet and hands its cells to a sink one at a
 * time. That order matters, because a cell names its format and its shared string by index into
 * those tables. Each part is read through a ZipArchive stream wrapped in an XmlScanner, and
 * breaking a limit or a rule of the format raises WorkbookError.
 */
#include "platform/workbook/xlsxreader.h"

#include "platform/workbook/dateserial.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xmlscanner.h"

#include <charconv>

namespace wb {

namespace {

QString folderOf(const QString &partName)
{
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : partName.left(slash);
}

// The relationships of a part sit in a _rels folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and a part at the root, "workbook.xml", gives
// "_rels/workbook.xml.rels".
QString relsPartOf(const QString &partName)
{
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    return (slash < 0 ? QString() : partName.left(slash + 1)) + QStringLiteral("_rels/")
           + partName.mid(slash + 1) + QStringLiteral(".rels");
}

// Blanks around the number are dropped, then the rest must be a number to its last character: " 12
// " gives 12, while "12x", "+5" and a value too big for qint64 give false. On false *out may still
// have been changed ("12x" leaves 12 there), so a caller that goes on must reset it.
bool parseInt(std::string_view s, qint64 *out)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Works like parseInt, except that a leading '+' is dropped too, since from_chars does not accept
// one. The decimal separator is '.' whatever the locale.
bool parseDouble(std::string_view s, double *out)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '+'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "AB12" to column 27 and row 11 (from 0); either part may be missing.
bool parseReference(std::string_view ref, int *column, int *row)
{
    qint64 col = 0, r = 0;
    size_t i = 0;
    while (i < ref.size() && ref[i] == '$')
        ++i;
    // Letters count in base 26 with A as 1 and no zero digit. "AB" gives 1, then 1 * 26 + 2 = 28,
    // and 28 - 1 is column 27.
    const size_t letters = i;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        col = col * 26 + ((ref[i] | 0x20) - 'a' + 1);
        // Tested after each letter, so a long run of letters stops here before col can overflow,
        // and the later cast to int fits. The row below has its own bound for the same reason.
        if (col > (1 << 24))
            return false;
        ++i;
    }
    const bool hasColumn = i > letters;
    while (i < ref.size() && ref[i] == '$')
        ++i;
    const size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + (ref[i] - '0');
        if (r > (qint64(1) << 30))
            return false;
        ++i;
    }
    // Letters are required and nothing may follow the digits. Without digits, as in "AB", the row
    // comes out as -1 and the caller keeps its own row.
    if (i != ref.size() || !hasColumn)
        return false;
    *column = int(col - 1);
    *row = i > digits ? int(r - 1) : -1;
    // Rows are numbered from 1 in the file, so "A0" is refused, while a reference without digits
    // passes.
    return i == digits || r >= 1;
}

// Appends the text of a string item (<si>, <is>): its <t>, or the <t> of its rich runs; the
// phonetic runs are left out.
void readStringItem(XmlScanner &xml, std::string &out)
{
    // The scanner has already counted the open element, so its children end at this depth or
    // deeper and its own end tag brings the depth below it. This also holds for an empty <si/>,
    // whose end arrives as a separate token.
    const int level = xml.depth();
    for (;;) {
        const auto t = xml.next();
        if (t == XmlScanner::End)
            xml.fail(QStringLiteral("truncated string"));
        if (t == XmlScanner::EndElement && xml.depth() < level)
            return;
        if (t != XmlScanner::StartElement)
            continue;
        // Runs need no handling of their own: the loop walks into them and appends each <t> it
        // meets, so runs "ab" and "c" give "abc".
        if (xml.name() == "t")
            xml.readElementText(out);
        else if (xml.name() == "rPh")
            xml.skipElement();
    }
}

bool isTrue(std::string_view v)
{
    return v == "1" || v == "true" || v == "on";
}

QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

XlsxReader::XlsxReader(const QString &path, const ReadLimits &limits)
    : m_limits(limits)
    , m_zip(path, limits)
{
    QString workbookPart;
    // Only the end of the type is compared, which accepts both the transitional and the strict
    // relationship namespaces. A package without a usable relationship falls back to the customary
    // path below.
    if (m_zip.hasEntry(QStringLiteral("_rels/.rels"))) {
        const auto rels = readRelationships(QStringLiteral("_rels/.rels"));
        for (const Relationship &r : rels)
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
    }
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!m_zip.hasEntry(workbookPart))
        throw WorkbookError(ErrorCode::UnknownFormat,
                            QStringLiteral("%1: a zip file without a workbook part").arg(path));
    readWorkbook(workbookPart);
}

XlsxReader::~XlsxReader() = default;

// The returned scanner keeps a reference to the stream, so the stream must outlive it. Callers
// declare the stream first, which destroys it last.
std::unique_ptr<XmlScanner> XlsxReader::scanner(ZipArchive::Stream &stream, const QString &partName) const
{
    // The scanner counts bytes and the limit counts characters, so four UTF-8 bytes are allowed
    // for each, plus 64 KiB for markup. The exact length is checked again once the text is
    // decoded.
    const qint64 maxToken = qint64(m_limits.maxStringLength) * 4 + (1 << 16);
    return std::make_unique<XmlScanner>(
        [&stream](char *buffer, qint64 size) { return stream.fill(buffer, size); }, partName, maxToken);
}

// Returns the relationships keyed by Id, with targets resolved to part names. A missing part gives
// an empty hash rather than an error, as a part need not have relationships.
QHash<QString, XlsxReader::Relationship> XlsxReader::readRelationships(const QString &partName)
{
    QHash<QString, Relationship> out;
    if (!m_zip.hasEntry(partName))
        return out;
    const QString base = partName.startsWith(QLatin1String("_rels/"))
                             ? QString()
                             : folderOf(folderOf(partName)); // "xl/_rels/x.rels" -> "xl"
    ZipArchive::Stream stream(m_zip, partName);
    auto xml = scanner(stream, partName);
    for (;;) {
        const auto t = xml->next();
        if (t == XmlScanner::End)
            break;
        if (t != XmlScanner::StartElement || xml->name() != "Relationship")
            continue;
        // An external target lies outside the package, so it cannot be resolved to a part of the
        // zip.
        if (xml->attributeText("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            continue;
        Relationship r;
        r.type = xml->attributeText("Type");
        r.target = ZipArchive::resolveTarget(base, xml->attributeText("Target"));
        out.insert(xml->attributeText("Id"), r);
    }
    return out;
}

// Collects the sheets first and resolves them afterwards, because the workbook part holds just
// relationship ids; the part names come from its relationships part.
void XlsxReader::readWorkbook(const QString &partName)
{
    struct SheetEntry
    {
        QString name;
        QString id;
    };
    std::vector<SheetEntry> sheets;
    {
        ZipArchive::Stream stream(m_zip, partName);
        auto xml = scanner(stream, partName);
        for (;;) {
            const auto t = xml->next();
            if (t == XmlScanner::End)
                break;
            if (t != XmlScanner::StartElement)
                continue;
            if (xml->name() == "workbookPr") {
                std::string_view v;
                m_date1904 = xml->rawAttribute("date1904", &v) && isTrue(v);
            } else if (xml->name() == "sheet") {
                // The scanner drops namespace prefixes, so "id" finds r:id. The sheetId attribute
                // is a different name and does not match.
                sheets.push_back({xml->attributeText("name"), xml->attributeText("id")});
                if (int(sheets.size()) > m_limits.maxSheets)
                    throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("too many sheets"));
            }
        }
    }
    const auto rels = readRelationships(relsPartOf(partName));
    QString stylesPart, stringsPart;
    for (const Relationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/styles")))
            stylesPart = r.target;
        else if (r.type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = r.target;
    }
    for (const SheetEntry &s : sheets) {
        // An id without a relationship is treated as damage instead of being skipped, which would
        // silently shift the index of the sheets after it.
        const auto it = rels.constFind(s.id);
        if (it == rels.constEnd())
            throw WorkbookError(ErrorCode::Damaged,
                                QStringLiteral("sheet %1 has no relationship").arg(s.name));
        // chart and dialog sheets hold no cells and are not listed
        if (!it->type.endsWith(QLatin1String("/worksheet")))
            continue;
        // Names and parts are appended together so that one index serves both lists. With the
        // sheets Data, a chart and Notes, Notes has index 1.
        m_sheetNames << s.name;
        m_sheetParts << it->target;
    }
    // Without a style part this table stays empty, and readSheet then gives cells the general
    // format.
    m_cellFormats.clear();
    if (!stylesPart.isEmpty() && m_zip.hasEntry(stylesPart))
        readStyles(stylesPart);
    if (!stringsPart.isEmpty() && m_zip.hasEntry(stringsPart))
        readSharedStrings(stringsPart);
}

// Makes one NumberFormat per id and reuses it. The pointers handed out stay valid because
// m_formats is a deque, which does not move its elements when it grows at the end; a vector would
// leave m_formatById and m_cellFormats dangling.
const NumberFormat *XlsxReader::formatForId(int numFmtId, const QHash<int, QString> &custom)
{
    const auto known = m_formatById.constFind(numFmtId);
    if (known != m_formatById.constEnd())
        return *known;
    // A code from the workbook wins over the built-in one with the same id. An id known to neither
    // becomes General.
    QString code = custom.value(numFmtId);
    if (code.isEmpty())
        code = NumberFormat::builtinCode(numFmtId);
    if (code.isEmpty())
        code = QStringLiteral("General");
    m_formats.emplace_back(code);
    m_formatById.insert(numFmtId, &m_formats.back());
    return &m_formats.back();
}

// Gathers the format ids in file order and turns them into formats after the whole part is read,
// when the custom codes are known.
void XlsxReader::readStyles(const QString &partName)
{
    QHash<int, QString> custom;
    std::vector<int> xfIds;
    ZipArchive::Stream stream(m_zip, partName);
    auto xml = scanner(stream, partName);
    // <xf> elements also occur in cellStyleXfs. Counting those would shift the table, as a cell's
    // style number is an index into cellXfs alone.
    bool inCellXfs = false;
    for (;;) {
        const auto t = xml->next();
        if (t == XmlScanner::End)
            break;
        if (t == XmlScanner::EndElement && xml->name() == "cellXfs")
            inCellXfs = false;
        if (t != XmlScanner::StartElement)
            continue;
        const std::string_view name = xml->name();
        if (name == "numFmt") {
            std::string_view id;
            qint64 n = 0;
            if (xml->rawAttribute("numFmtId", &id) && parseInt(id, &n) && n >= 0 && n < (1 << 20))
                custom.insert(int(n), xml->attributeText("formatCode"));
        } else if (name == "cellXfs") {
            inCellXfs = !xml->isEmptyElement();
        } else if (name == "xf" && inCellXfs) {
            std::string_view id;
            qint64 n = 0;
            // An unusable id becomes 0 but is still pushed, so that the entries after it keep
            // their index. The reset is needed because parseInt may leave part of a number in n.
            if (!xml->rawAttribute("numFmtId", &id) || !parseInt(id, &n) || n < 0 || n >= (1 << 20))
                n = 0;
            xfIds.push_back(int(n));
            if (qint64(xfIds.size()) > (1 << 20))
                throw WorkbookError(ErrorCode::TooLarge, partName + QStringLiteral(": too many styles"));
        }
    }
    for (int id : xfIds)
        m_cellFormats.push_back(formatForId(id, custom));
}

// Cells refer to these strings by position, so an empty <si/> is stored too; leaving it out would
// shift the ones behind it.
void XlsxReader::readSharedStrings(const QString &partName)
{
    ZipArchive::Stream stream(m_zip, partName);
    auto xml = scanner(stream, partName);
    std::string text;
    for (;;) {
        const auto t = xml->next();
        if (t == XmlScanner::End)
            break;
        if (t != XmlScanner::StartElement || xml->name() != "si")
            continue;
        text.clear();
        readStringItem(*xml, text);
        QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
        // The length is measured in UTF-16 units after decoding. readSheet relies on this check
        // and does not repeat it for shared strings.
        if (s.size() > m_limits.maxStringLength)
            throw WorkbookError(ErrorCode::TooLarge,
                                QStringLiteral("%1: a string of %2 characters").arg(partName).arg(s.size()));
        m_sharedStrings.push_back(std::move(s));
        if (qint64(m_sharedStrings.size()) > m_limits.maxSharedStrings)
            throw WorkbookError(ErrorCode::TooLarge, partName + QStringLiteral(": too many strings"));
    }
}

QStringList XlsxReader::sheetNames() const
{
    return m_sheetNames;
}

// Streams one sheet without holding it in memory: each <c> is read completely, turned into a Cell
// and passed to the sink before the next. Cells arrive in file order, and those passed on before
// an error stay with the sink.
void XlsxReader::readSheet(int index, CellSink &sink)
{
    if (index < 0 || index >= m_sheetParts.size())
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(index));
    const QString partName = m_sheetParts.at(index);
    ZipArchive::Stream stream(m_zip, partName);
    auto xml = scanner(stream, partName);
    // Static, so that a format pointer kept by a sink outlives the call.
    static const NumberFormat general;
    // The position of the last row and cell seen; -1 means none yet, so that the first row or cell
    // without a reference lands on 0.
    int row = -1;
    int column = -1;
    qint64 cells = 0;
    std::string value, inlineText;
    bool inSheetData = false;
    for (;;) {
        auto t = xml->next();
        if (t == XmlScanner::End)
            break;
        if (t == XmlScanner::EndElement && xml->name() == "sheetData")
            inSheetData = false;
        if (t != XmlScanner::StartElement)
            continue;
        const std::string_view name = xml->name();
        if (name == "sheetData") {
            inSheetData = true;
            continue;
        }
        if (!inSheetData)
            continue;
        if (name == "row") {
            std::string_view r;
            qint64 n = 0;
            if (xml->rawAttribute("r", &r)) {
                if (!parseInt(r, &n) || n < 1)
                    xml->fail(QStringLiteral("bad row number"));
                // n counts from 1, so a row number equal to maxRows is the last one accepted. A
                // row without a number is checked at its cells instead.
                if (n > m_limits.maxRows)
                    throw WorkbookError(ErrorCode::TooLarge, partName + QStringLiteral(": row beyond the row limit"));
                row = int(n - 1);
            } else {
                ++row;
            }
            column = -1;
            continue;
        }
        if (name != "c")
            continue;
        std::string_view ref, type, style;
        // A cell that comes before any <row> is placed in the first row.
        int cellRow = row < 0 ? 0 : row;
        if (xml->rawAttribute("r", &ref)) {
            int refRow = -1;
            if (!parseReference(ref, &column, &refRow))
                xml->fail(QStringLiteral("bad cell reference"));
            // The cell's own reference wins over the row around it: "B5" inside row 3 goes to row
            // index 4. A following cell without a reference then takes column 2.
            if (refRow >= 0)
                cellRow = refRow;
        } else {
            ++column;
        }
        if (cellRow >= m_limits.maxRows || column >= m_limits.maxColumns)
            throw WorkbookError(ErrorCode::TooLarge, partName + QStringLiteral(": cell beyond the row or column limit"));
        const NumberFormat *format = &general;
        if (xml->rawAttribute("s", &style)) {
            qint64 n = 0;
            // A style number that is malformed or out of range is not an error; the cell keeps the
            // general format.
            if (parseInt(style, &n) && n >= 0 && n < qint64(m_cellFormats.size()))
                format = m_cellFormats[size_t(n)];
        }
        const bool hasType = xml->rawAttribute("t", &type);
        // Copied, because type points into the scanner's buffer, which may move once next() is
        // called for the children. A cell without a type is a number.
        const std::string typeName = hasType ? std::string(type) : std::string("n");
        bool formula = false, hasValue = false, hasInline = false;
        value.clear();
        inlineText.clear();
        if (!xml->isEmptyElement()) {
            const int level = xml->depth();
            // Collects the children before the cell is built, since its type decides which of them
            // counts. Each branch consumes its child up to the end tag.
            for (;;) {
                t = xml->next();
                if (t == XmlScanner::End)
                    xml->fail(QStringLiteral("truncated cell"));
                if (t == XmlScanner::EndElement && xml->depth() < level)
                    break;
                if (t != XmlScanner::StartElement)
                    continue;
                const std::string_view child = xml->name();
                if (child == "v") {
                    hasValue = true;
                    xml->readElementText(value);
                } else if (child == "f") {
                    formula = true;
                    xml->skipElement();
                } else if (child == "is") {
                    hasInline = true;
                    readStringItem(*xml, inlineText);
                } else {
                    xml->skipElement();
                }
            }
        }
        // Text of type "str" is exempt because an empty or blank string is a real formula result.
        if (hasValue && typeName != "str" && value.find_first_not_of(" \t\r\n") == std::string::npos)
            hasValue = false; // an empty <v/>: no cached value
        if (++cells > m_limits.maxCellsPerSheet)
            throw WorkbookError(ErrorCode::TooLarge, partName + QStringLiteral(": too many cells"));
        Cell cell;
        auto checkedText = [&](std::string_view s) {
            QString q = toQString(s);
            if (q.size() > m_limits.maxStringLength)
                throw WorkbookError(ErrorCode::TooLarge, partName + QStringLiteral(": cell text too long"));
            return q;
        };
        // An <is> child is preferred and <v> is used in its absence. An empty <is/> still gives an
        // empty text, not a blank cell.
        if (typeName == "inlineStr") {
            cell = hasInline || hasValue ? Cell::text(checkedText(hasInline ? inlineText : value), format)
                                         : Cell::blank(format);
        } else if (!hasValue) {
            // Handled before the typed branches, so those can count on having a value to parse.
            cell = Cell::blank(format);
        } else if (typeName == "s") {
            qint64 n = -1;
            if (!parseInt(value, &n) || n < 0 || n >= qint64(m_sharedStrings.size()))
                xml->fail(QStringLiteral("shared string index out of range"));
            cell = Cell::text(m_sharedStrings[size_t(n)], format);
        } else if (typeName == "str") {
            cell = Cell::text(checkedText(value), format);
        } else if (typeName == "b") {
            cell = Cell::boolean(value == "1" || value == "true", format);
        } else if (typeName == "e") {
            cell = Cell::error(checkedText(value), format);
        } else if (typeName == "d") {
            // The value is a written calendar date instead of a serial, so the 1904 adjustment
            // below is not applied to it.
            const auto serial = DateSerial::fromIso(toQString(value));
            if (!serial)
                xml->fail(QStringLiteral("bad date value"));
            cell = Cell::number(*serial, format);
        } else {
            double d = 0;
            if (!parseDouble(value, &d))
                xml->fail(QStringLiteral("bad number"));
            // The offset is added just where the format shows a date, so that plain amounts in a
            // 1904 workbook keep their value. This is why the format is chosen before the value is
            // read.
            if (m_date1904 && format->isDate())
                d += DateSerial::offset1904;
            cell = Cell::number(d, format);
        }
        // Applied last so that it marks whatever kind of cell was built, including a blank one
        // when the formula has no cached value.
        if (formula)
            cell = cell.asFormula();
        sink.cell(cellRow, column, cell);
        // Cells without a reference that follow in the same row continue in the row this one was
        // placed in.
        row = cellRow;
    }
}

} // namespace wb
