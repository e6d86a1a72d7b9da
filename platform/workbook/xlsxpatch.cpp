/*
 * Edits XML parts of an .xlsx package by splicing: the input is walked tag by tag, stretches that
 * stay are copied byte for byte, and new markup is put between them. patchSheet gives its writes
 * to a SheetPatcher, which sorts them and merges them with the existing rows and cells in one
 * forward pass. The cursor into the sorted writes and the copy offset into the input only move
 * forward, so output must be produced in document order. The two removal functions cut elements
 * out with the same Splicer.
 */
#include "platform/workbook/xlsxpatch.h"

#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xmltag.h"

#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>

namespace wb::xlsxpatch {

namespace {

const char SheetPart[] = "worksheet";

[[noreturn]] void damaged(const QString &what)
{
    throw WorkbookError(ErrorCode::Damaged, QStringLiteral("worksheet: ") + what);
}

// Letters are digits 1 to 26 with no zero, hence the n - 1 in both the remainder and the division.
// Column 27 gives n = 28: 27 % 26 = 1 is 'B', n becomes 27 / 26 = 1, then 0 is 'A', which makes
// "AB".
QByteArray columnLetters(int column)
{
    QByteArray letters;
    int n = column + 1;
    while (n > 0) {
        const int rest = (n - 1) % 26;
        letters.prepend(char('A' + rest));
        n = (n - 1) / 26;
    }
    return letters;
}

int toInt(const QByteArray &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Copies the original bytes into the output up to an offset.
class Splicer
{
public:
    explicit Splicer(const QByteArray &in)
        : m_in(in)
    {
    }
    // pos must not lie before m_copied, or the length passed to append would be negative.
    void copyTo(qsizetype pos)
    {
        m_out.append(m_in.constData() + m_copied, pos - m_copied);
        m_copied = pos;
    }
    // Leaves out the input up to pos. Replacing an element takes copyTo its begin, add the new
    // bytes, then skipTo its end.
    void skipTo(qsizetype pos) { m_copied = pos; }
    void add(const QByteArray &bytes) { m_out.append(bytes); }
    QByteArray finish()
    {
        copyTo(m_in.size());
        return m_out;
    }

private:
    const QByteArray &m_in;
    QByteArray m_out;
    qsizetype m_copied = 0;
};

// Good for one run() only, as the cursor and the output are not reset. The XML and the highlight
// function are held by reference and must live until run() returns.
class SheetPatcher
{
public:
    SheetPatcher(const QByteArray &xml, std::vector<CellWrite> writes,
                 const std::function<int(int)> &highlightStyle, QStringList *removed)
        : m_xml(xml)
        , m_writes(std::move(writes))
        , m_highlight(highlightStyle)
        , m_removed(removed)
        , m_out(xml)
    {
    }

    QByteArray run();

private:
    bool pending() const { return m_next < m_writes.size(); }
    const CellWrite &current() const { return m_writes[m_next]; }
    QByteArray cellXml(const CellWrite &write, int ownStyle) const;
    QByteArray newRows(int beforeRow);
    QByteArray newCells(int row, int beforeColumn, int ownStyle);
    void widenDimension(const XmlTag &dimension);
    void patchRow(const XmlTag &row, int rowIndex);
    void overwriteCell(const XmlTag &cell, qsizetype cellEnd);

    const QByteArray &m_xml;
    std::vector<CellWrite> m_writes;
    const std::function<int(int)> &m_highlight;
    QStringList *m_removed;
    Splicer m_out;
    // Index of the first write not yet in the output; newCells and overwriteCell advance it.
    // current() is valid only while pending() is true.
    size_t m_next = 0;
    // Namespace prefix of sheetData, so that new elements land in the namespace of the old ones.
    // It is joined directly to the element name and so has to carry its own colon.
    QByteArray m_prefix;
};

// ownStyle is the format index to keep, or -1 for none, and then no s attribute is written. A
// highlighted cell with none starts from format 0, which is what a cell without s uses.
QByteArray SheetPatcher::cellXml(const CellWrite &write, int ownStyle) const
{
    const QByteArray &p = m_prefix;
    const int style = write.highlight ? m_highlight(ownStyle < 0 ? 0 : ownStyle) : ownStyle;
    QByteArray out = "<" + p + "c r=\"" + cellReference(write.row, write.column).toLatin1() + "\"";
    if (style >= 0)
        out += " s=\"" + QByteArray::number(style) + "\"";
    if (write.isText) {
        // The text is stored in the cell itself, so the shared string table stays untouched.
        // Without xml:space a reader may drop blanks at the ends, as in "total ".
        const bool preserve = !write.text.isEmpty()
                              && (write.text.front().isSpace() || write.text.back().isSpace());
        out += " t=\"inlineStr\"><" + p + "is><" + p + "t"
               + (preserve ? QByteArray(" xml:space=\"preserve\"") : QByteArray()) + ">"
               + escapeText(write.text) + "</" + p + "t></" + p + "is></" + p + "c>";
    } else {
        out += "><" + p + "v>" + numberText(write.number) + "</" + p + "v></" + p + "c>";
    }
    return out;
}

// Writes one new row element for each row with pending writes above beforeRow. newCells with
// INT_MAX takes all writes of the row, which is what moves the cursor and ends the loop.
QByteArray SheetPatcher::newRows(int beforeRow)
{
    QByteArray out;
    while (pending() && current().row < beforeRow) {
        const int row = current().row;
        out += "<" + m_prefix + "row r=\"" + QByteArray::number(row + 1) + "\">";
        out += newCells(row, INT_MAX, -1);
        out += "</" + m_prefix + "row>";
    }
    return out;
}

// Takes the pending writes of the row left of beforeColumn and moves the cursor past them. A write
// at beforeColumn itself stays pending, for overwriteCell.
QByteArray SheetPatcher::newCells(int row, int beforeColumn, int ownStyle)
{
    QByteArray out;
    while (pending() && current().row == row && current().column < beforeColumn) {
        out += cellXml(current(), ownStyle);
        ++m_next;
    }
    return out;
}

// Uses the whole write list, not the cursor, so it can run before the rows are patched. With ref
// "B2:C3" and one write to D5, the box becomes rows 1 to 4 and columns 1 to 3, written as "B2:D5".
// A range that already covers the writes leaves the tag as it was.
void SheetPatcher::widenDimension(const XmlTag &dimension)
{
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const CellWrite &w : m_writes) {
        top = std::min(top, w.row);
        left = std::min(left, w.column);
        bottom = std::max(bottom, w.row);
        right = std::max(right, w.column);
    }
    QByteArray ref;
    if (dimension.attribute(m_xml, "ref", &ref)) {
        const QList<QByteArray> ends = ref.trimmed().toUpper().split(':');
        int r1, c1, r2, c2;
        if (!ends.isEmpty() && ends.size() <= 2 && parseReference(ends.front(), &r1, &c1)
            && parseReference(ends.back(), &r2, &c2)) {
            if (top >= std::min(r1, r2) && bottom <= std::max(r1, r2) && left >= std::min(c1, c2)
                && right <= std::max(c1, c2))
                return;
            top = std::min({top, r1, r2});
            bottom = std::max({bottom, r1, r2});
            left = std::min({left, c1, c2});
            right = std::max({right, c1, c2});
        }
    }
    QByteArray widened = cellReference(top, left).toLatin1();
    if (top != bottom || left != right)
        widened += ":" + cellReference(bottom, right).toLatin1();
    m_out.copyTo(dimension.begin);
    m_out.add(XmlTag::withAttribute(m_xml.mid(dimension.begin, dimension.end - dimension.begin),
                                    "ref", widened));
    m_out.skipTo(dimension.end);
}

// Replaces the element up to cellEnd; of the old cell only the format index is kept. patchRow has
// already checked that the current write belongs here. The formula check comes before any output
// because it may throw.
void SheetPatcher::overwriteCell(const XmlTag &cell, qsizetype cellEnd)
{
    QByteArray ownRef;
    const bool hasRef = cell.attribute(m_xml, "r", &ownRef);
    QByteArray styleText;
    const int ownStyle = cell.attribute(m_xml, "s", &styleText) ? toInt(styleText, 0) : -1;
    const QString reference = cellReference(current().row, current().column);
    for (qsizetype p = cell.end; p < cellEnd;) {
        const XmlTag inner = XmlTag::next(m_xml, p, SheetPart);
        if (inner.isNull() || inner.begin >= cellEnd)
            break;
        if (inner.opens("f")) {
            QByteArray range;
            // A ref on f is the range of a shared or array formula, whose other cells depend on
            // this one. In B2, ref "B2:B9" has the end B9, which is not B2, so the write is
            // refused; "B2" or "B2:B2" passes.
            if (inner.attribute(m_xml, "ref", &range)) {
                const QList<QByteArray> ends = range.trimmed().toUpper().split(':');
                const QByteArray self = hasRef ? ownRef.toUpper() : reference.toLatin1();
                for (const QByteArray &end : ends)
                    if (end != self)
                        throw WorkbookError(
                            ErrorCode::Unsupported,
                            QStringLiteral("cell %1 holds a formula shared with the cells %2")
                                .arg(reference, QString::fromLatin1(range)));
            }
            // The reference is upper case and without $, the form in which removeCalcChainEntries
            // looks entries up.
            if (m_removed)
                m_removed->append(reference);
            break;
        }
        p = inner.end;
    }
    m_out.copyTo(cell.begin);
    m_out.add(cellXml(current(), ownStyle));
    m_out.skipTo(cellEnd);
    ++m_next;
}

// Merges the writes of one row with its cells, left to right. With cells A and D and writes to B
// and D, nothing happens at A; at D the write to B is inserted in front, then the write to D
// replaces the cell.
void SheetPatcher::patchRow(const XmlTag &row, int rowIndex)
{
    int rowStyle = -1;
    QByteArray custom, style;
    // The s of a row counts only together with customFormat. Inserted cells take it over, because
    // a cell present without s would show the default format instead of the row's.
    if (row.attribute(m_xml, "customFormat", &custom) && (custom == "1" || custom == "true")
        && row.attribute(m_xml, "s", &style))
        rowStyle = toInt(style, -1);
    // There is no closing tag to insert before, so the final "/>" becomes ">" and a closing tag is
    // added after the cells.
    if (row.kind == XmlTag::Empty) {
        QByteArray open = m_xml.mid(row.begin, row.end - row.begin);
        open.chop(2);
        open += ">";
        m_out.copyTo(row.begin);
        m_out.add(open + newCells(rowIndex, INT_MAX, rowStyle) + "</" + row.qualifiedName + ">");
        m_out.skipTo(row.end);
        return;
    }
    int previousColumn = -1;
    qsizetype pos = row.end;
    for (;;) {
        const XmlTag tag = XmlTag::next(m_xml, pos, SheetPart);
        if (tag.isNull())
            damaged(QStringLiteral("row left open"));
        if (tag.closes("row")) {
            m_out.copyTo(tag.begin);
            m_out.add(newCells(rowIndex, INT_MAX, rowStyle));
            return;
        }
        if (tag.opens("c")) {
            QByteArray ref;
            // A cell without r stands one column after the previous cell, or in column 0 when it
            // is the first.
            int r = rowIndex, column = previousColumn + 1;
            if (tag.attribute(m_xml, "r", &ref) && !parseReference(ref, &r, &column))
                damaged(QStringLiteral("bad cell reference ") + QString::fromLatin1(ref));
            const qsizetype cellEnd = XmlTag::elementEnd(m_xml, tag, SheetPart);
            if (pending() && current().row == rowIndex && current().column < column) {
                m_out.copyTo(tag.begin);
                m_out.add(newCells(rowIndex, column, rowStyle));
            }
            // Must follow the insertion above, which moves the cursor up to this column.
            if (pending() && current().row == rowIndex && current().column == column)
                overwriteCell(tag, cellEnd);
            previousColumn = column;
            pos = cellEnd;
            continue;
        }
        pos = tag.end;
    }
}

QByteArray SheetPatcher::run()
{
    // one write per cell, the last one given, in row then column order
    std::stable_sort(m_writes.begin(), m_writes.end(), [](const CellWrite &a, const CellWrite &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // The stable sort keeps writes to the same cell in the order given, so replacing the last
    // entry lets the latest win: 5 and then 7 for A1 leaves 7.
    std::vector<CellWrite> unique;
    for (const CellWrite &w : m_writes) {
        if (w.row < 0 || w.column < 0 || w.row >= (1 << 20) || w.column >= (1 << 14))
            throw WorkbookError(ErrorCode::TooLarge,
                                QStringLiteral("cell %1, %2 outside a sheet").arg(w.row).arg(w.column));
        if (!unique.empty() && unique.back().row == w.row && unique.back().column == w.column)
            unique.back() = w;
        else
            unique.push_back(w);
    }
    m_writes.swap(unique);
    if (m_writes.empty())
        return m_xml;

    XmlTag sheetData;
    for (qsizetype pos = 0;;) {
        const XmlTag tag = XmlTag::next(m_xml, pos, SheetPart);
        if (tag.isNull())
            damaged(QStringLiteral("no sheetData element"));
        // Handled in this loop because the dimension stands before sheetData and the output cannot
        // go back to it.
        if (tag.opens("dimension"))
            widenDimension(tag);
        if (tag.opens("sheetData")) {
            sheetData = tag;
            break;
        }
        pos = tag.end;
    }
    m_prefix = sheetData.prefix();
    if (sheetData.kind == XmlTag::Empty) {
        QByteArray open = m_xml.mid(sheetData.begin, sheetData.end - sheetData.begin);
        open.chop(2);
        m_out.copyTo(sheetData.begin);
        m_out.add(open + ">" + newRows(INT_MAX) + "</" + sheetData.qualifiedName + ">");
        m_out.skipTo(sheetData.end);
        return m_out.finish();
    }
    int previousRow = -1;
    for (qsizetype pos = sheetData.end;;) {
        const XmlTag tag = XmlTag::next(m_xml, pos, SheetPart);
        if (tag.isNull())
            damaged(QStringLiteral("sheetData left open"));
        if (tag.closes("sheetData")) {
            m_out.copyTo(tag.begin);
            m_out.add(newRows(INT_MAX));
            break;
        }
        if (tag.opens("row")) {
            QByteArray r;
            // r is 1-based. When it is missing or unreadable the row follows the previous one:
            // after index 4 the fallback is 6, which gives index 5.
            const int rowIndex =
                tag.attribute(m_xml, "r", &r) ? toInt(r, previousRow + 2) - 1 : previousRow + 1;
            const qsizetype rowEnd = XmlTag::elementEnd(m_xml, tag, SheetPart);
            // Rows absent from the sheet go in front of the first existing row below them. Rows
            // without writes are passed over whole and stay in the input stretch that is copied
            // later.
            if (pending() && current().row < rowIndex) {
                m_out.copyTo(tag.begin);
                m_out.add(newRows(rowIndex));
            }
            if (pending() && current().row == rowIndex)
                patchRow(tag, rowIndex);
            previousRow = rowIndex;
            pos = rowEnd;
            continue;
        }
        pos = tag.end;
    }
    return m_out.finish();
}

} // namespace

QString cellReference(int row, int column)
{
    return QString::fromLatin1(columnLetters(column)) + QString::number(row + 1);
}

// The outputs are set only on success. "$AB$12" reads like "AB12": A gives 1, B gives 1 * 26 + 2 =
// 28, so the column is 27 and the row 11.
bool parseReference(const QByteArray &reference, int *row, int *column)
{
    const QByteArray ref = reference.trimmed().toUpper().replace("$", "");
    qsizetype i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref.at(i) >= 'A' && ref.at(i) <= 'Z') {
        col = col * 26 + (ref.at(i) - 'A' + 1);
        // Ends a long run of letters before col can overflow or no longer fit an int.
        if (col > (1 << 20))
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1)
        return false;
    *row = r - 1;
    *column = int(col - 1);
    return true;
}

QByteArray numberText(double value)
{
    if (!std::isfinite(value))
        throw WorkbookError(ErrorCode::Unsupported,
                            QStringLiteral("a cell cannot hold the number %1").arg(value));
    // QString::number writes '.' as the decimal separator whatever the locale, as the file format
    // requires.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// Works on UTF-8 bytes: those of multi-byte characters are 0x80 or above and match no case here.
// Quotes are left alone, so the result does not suit attribute values.
QByteArray escapeText(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // An XML parser turns a bare carriage return into a line feed; written as a character
        // reference it survives.
        case '\r': out += "&#13;"; break;
        default:
            // control characters other than tab and line feed are not allowed in XML 1.0
            if (uchar(c) < 0x20 && c != '\t' && c != '\n')
                break;
            out += c;
        }
    }
    return out;
}

QByteArray patchSheet(const QByteArray &sheetXml, std::vector<CellWrite> writes,
                      const std::function<int(int)> &highlightStyle, QStringList *removedFormulas)
{
    SheetPatcher patcher(sheetXml, std::move(writes), highlightStyle, removedFormulas);
    return patcher.run();
}

// effective is the sheet that applies to the current input entry, lastKept the one a reader of the
// output would carry over. With A1 i="1" followed by B1 without i, removing A1 leaves lastKept
// unset while effective is "1", so B1 is given i="1".
QByteArray removeCalcChainEntries(const QByteArray &calcChainXml, const QByteArray &sheetId,
                                  const QSet<QString> &refs, int *remaining)
{
    const char part[] = "calcChain";
    Splicer out(calcChainXml);
    QByteArray effective, lastKept;
    int kept = 0;
    for (qsizetype pos = 0;;) {
        const XmlTag tag = XmlTag::next(calcChainXml, pos, part);
        if (tag.isNull())
            break;
        if (!tag.opens("c")) {
            pos = tag.end;
            continue;
        }
        const qsizetype end = XmlTag::elementEnd(calcChainXml, tag, part);
        QByteArray i, r;
        const bool ownSheet = tag.attribute(calcChainXml, "i", &i);
        if (ownSheet)
            effective = i.trimmed();
        tag.attribute(calcChainXml, "r", &r);
        if (effective == sheetId && refs.contains(QString::fromLatin1(r.trimmed().toUpper()))) {
            out.copyTo(tag.begin);
            out.skipTo(end);
        } else {
            if (!ownSheet && effective != lastKept) {
                // the entry inherited its sheet from one that was removed
                out.copyTo(tag.begin);
                out.add(XmlTag::withAttribute(calcChainXml.mid(tag.begin, tag.end - tag.begin),
                                              "i", effective));
                out.skipTo(tag.end);
            }
            lastKept = effective;
            ++kept;
        }
        pos = end;
    }
    if (remaining)
        *remaining = kept;
    return out.finish();
}

QByteArray removeElements(const QByteArray &xml, const char *localName, const char *attribute,
                          const QByteArray &value, const char *partName)
{
    Splicer out(xml);
    for (qsizetype pos = 0;;) {
        const XmlTag tag = XmlTag::next(xml, pos, partName);
        if (tag.isNull())
            break;
        QByteArray v;
        if (tag.opens(localName) && tag.attribute(xml, attribute, &v) && v == value) {
            // The indentation in front goes too, so no blank line is left. The walk back stops at
            // the '>' of a preceding element, so begin cannot fall before what the Splicer has
            // already passed.
            qsizetype begin = tag.begin;
            while (begin > 0 && QByteArrayView(" \t\r\n").contains(xml.at(begin - 1)))
                --begin;
            const qsizetype end = XmlTag::elementEnd(xml, tag, partName);
            out.copyTo(begin);
            out.skipTo(end);
            pos = end;
            continue;
        }
        pos = tag.end;
    }
    return out.finish();
}

} // namespace wb::xlsxpatch
