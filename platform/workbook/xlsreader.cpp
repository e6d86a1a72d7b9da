#include "platform/workbook/xlsreader.h"

#include "platform/workbook/compoundfile.h"
#include "platform/workbook/workbookerror.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <cstring>

namespace wb {

namespace {

enum RecordType : quint16 {
    rtFormula = 0x0006,
    rtEof = 0x000A,
    rtFilePass = 0x002F,
    rtDateMode = 0x0022,
    rtContinue = 0x003C,
    rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD,
    rtMulBlank = 0x00BE,
    rtRString = 0x00D6,
    rtXf = 0x00E0,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtBlank = 0x0201,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtBoolErr = 0x0205,
    rtString = 0x0207,
    rtArray = 0x0221,
    rtRk = 0x027E,
    rtTable = 0x0236,
    rtShrFmla = 0x04BC,
    rtFormat = 0x041E,
    rtBof = 0x0809,
};

[[noreturn]] void damaged(const QString &what)
{
    throw WorkbookError(ErrorCode::Damaged, QStringLiteral("xls: ") + what);
}

struct Record
{
    quint16 type = 0;
    qsizetype offset = 0; // of the data
    quint16 size = 0;
};

// Walks the records of the workbook stream with bounds checks.
class RecordCursor
{
public:
    RecordCursor(const QByteArray &stream, qsizetype at)
        : m_s(stream)
        , m_at(at)
    {
    }
    bool next(Record *r)
    {
        if (m_at + 4 > m_s.size())
            return false;
        r->type = qFromLittleEndian<quint16>(m_s.constData() + m_at);
        r->size = qFromLittleEndian<quint16>(m_s.constData() + m_at + 2);
        r->offset = m_at + 4;
        if (r->offset + r->size > m_s.size())
            damaged(QStringLiteral("record 0x%1 runs past the end").arg(r->type, 4, 16, QLatin1Char('0')));
        m_at = r->offset + r->size;
        return true;
    }
    bool peek(Record *r) const
    {
        RecordCursor copy = *this;
        return copy.next(r);
    }

private:
    const QByteArray &m_s;
    qsizetype m_at;
};

// Reads a record and its CONTINUE records as one sequence of segments; character data that
// crosses into a CONTINUE record starts again with an option byte there.
class SegmentReader
{
public:
    explicit SegmentReader(const QByteArray &stream)
        : m_s(stream)
    {
    }
    void add(const Record &r) { m_segments.push_back({r.offset, r.size}); }
    bool atEnd() const
    {
        return m_index >= m_segments.size()
               || (m_index + 1 == m_segments.size() && m_pos >= m_segments[m_index].size);
    }
    quint8 u8()
    {
        settle();
        if (m_index >= m_segments.size() || m_pos >= m_segments[m_index].size)
            damaged(QStringLiteral("record data ends early"));
        return quint8(m_s.at(m_segments[m_index].offset + m_pos++));
    }
    quint16 u16()
    {
        const quint16 a = u8();
        return quint16(a | (u8() << 8));
    }
    quint32 u32()
    {
        const quint32 a = u16();
        return a | (quint32(u16()) << 16);
    }
    void skip(quint64 n)
    {
        while (n > 0) {
            settle();
            if (m_index >= m_segments.size() || m_pos >= m_segments[m_index].size)
                damaged(QStringLiteral("record data ends early"));
            const quint64 avail = quint64(m_segments[m_index].size - m_pos);
            const quint64 step = std::min(avail, n);
            m_pos += int(step);
            n -= step;
        }
    }
    // An XLUnicodeRichExtendedString after its character count.
    QString unicodeString(quint32 cch, int maxLength)
    {
        if (cch > quint32(maxLength))
            throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("xls: a string of %1 characters").arg(cch));
        const quint8 flags = u8();
        bool high = flags & 0x01;
        const quint16 runs = (flags & 0x08) ? u16() : 0;
        const quint32 ext = (flags & 0x04) ? u32() : 0;
        QString out;
        out.reserve(qsizetype(cch));
        quint32 left = cch;
        while (left > 0) {
            if (m_index < m_segments.size() && m_pos >= m_segments[m_index].size) {
                // the characters go on in the next CONTINUE, behind a new option byte
                ++m_index;
                m_pos = 0;
                if (m_index >= m_segments.size() || m_segments[m_index].size < 1)
                    damaged(QStringLiteral("string ends early"));
                high = quint8(m_s.at(m_segments[m_index].offset)) & 0x01;
                m_pos = 1;
            }
            if (m_index >= m_segments.size())
                damaged(QStringLiteral("string ends early"));
            const Segment &seg = m_segments[m_index];
            const int width = high ? 2 : 1;
            const quint32 avail = quint32(seg.size - m_pos) / quint32(width);
            if (avail == 0) {
                if (seg.size - m_pos > 0) // half a character: broken
                    damaged(QStringLiteral("broken string"));
                if (m_index + 1 >= m_segments.size())
                    damaged(QStringLiteral("string ends early"));
                continue;
            }
            const quint32 take = std::min(avail, left);
            const char *p = m_s.constData() + seg.offset + m_pos;
            if (high) {
                for (quint32 k = 0; k < take; ++k)
                    out += QChar(qFromLittleEndian<quint16>(p + 2 * k));
            } else {
                for (quint32 k = 0; k < take; ++k)
                    out += QChar(quint8(p[k]));
            }
            m_pos += int(take) * width;
            left -= take;
        }
        skip(quint64(runs) * 4 + ext);
        return out;
    }

private:
    struct Segment
    {
        qsizetype offset;
        int size;
    };
    void settle()
    {
        while (m_index < m_segments.size() && m_pos >= m_segments[m_index].size
               && m_index + 1 < m_segments.size()) {
            ++m_index;
            m_pos = 0;
        }
    }
    const QByteArray &m_s;
    std::vector<Segment> m_segments;
    size_t m_index = 0;
    int m_pos = 0;
};

quint16 u16(const QByteArray &s, const Record &r, int at)
{
    if (at + 2 > r.size)
        damaged(QStringLiteral("record 0x%1 too short").arg(r.type, 4, 16, QLatin1Char('0')));
    return qFromLittleEndian<quint16>(s.constData() + r.offset + at);
}

quint32 u32(const QByteArray &s, const Record &r, int at)
{
    if (at + 4 > r.size)
        damaged(QStringLiteral("record 0x%1 too short").arg(r.type, 4, 16, QLatin1Char('0')));
    return qFromLittleEndian<quint32>(s.constData() + r.offset + at);
}

double f64(const QByteArray &s, const Record &r, int at)
{
    if (at + 8 > r.size)
        damaged(QStringLiteral("record 0x%1 too short").arg(r.type, 4, 16, QLatin1Char('0')));
    const quint64 bits = qFromLittleEndian<quint64>(s.constData() + r.offset + at);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double rkValue(quint32 rk)
{
    double d;
    if (rk & 0x02) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 0x01) ? d / 100 : d;
}

QString errorCode(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

} // namespace

XlsReader::XlsReader(const QString &path, const ReadLimits &limits)
    : m_limits(limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(ErrorCode::CannotOpen, path + QStringLiteral(": ") + file.errorString());
    if (file.size() > limits.maxFileBytes)
        throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("%1 holds %2 bytes").arg(path).arg(file.size()));
    load(file.readAll());
}

XlsReader::XlsReader(const QByteArray &fileContent, const ReadLimits &limits)
    : m_limits(limits)
{
    if (fileContent.size() > limits.maxFileBytes)
        throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("%1 bytes").arg(fileContent.size()));
    load(fileContent);
}

void XlsReader::load(const QByteArray &fileContent)
{
    const CompoundFile cfb(fileContent);
    if (cfb.hasStream(QStringLiteral("EncryptedPackage")))
        throw WorkbookError(ErrorCode::Unsupported, QStringLiteral("password-protected workbook"));
    if (!cfb.hasStream(QStringLiteral("Workbook"))) {
        if (cfb.hasStream(QStringLiteral("Book")))
            throw WorkbookError(ErrorCode::Unsupported, QStringLiteral("Excel 5/95 workbook (BIFF5)"));
        throw WorkbookError(ErrorCode::UnknownFormat, QStringLiteral("a compound file without a workbook stream"));
    }
    m_stream = cfb.stream(QStringLiteral("Workbook"));
    readGlobals();
}

void XlsReader::readGlobals()
{
    RecordCursor cursor(m_stream, 0);
    Record r;
    if (!cursor.next(&r) || r.type != rtBof)
        damaged(QStringLiteral("no BOF record"));
    if (u16(m_stream, r, 0) != 0x0600)
        throw WorkbookError(ErrorCode::Unsupported, QStringLiteral("not a BIFF8 workbook"));
    QHash<int, QString> formatCodes;
    std::vector<quint16> xfFormats;
    bool ended = false;
    while (cursor.next(&r)) {
        switch (r.type) {
        case rtEof:
            ended = true;
            break;
        case rtFilePass:
            throw WorkbookError(ErrorCode::Unsupported, QStringLiteral("password-protected workbook"));
        case rtDateMode:
            m_date1904 = u16(m_stream, r, 0) == 1;
            break;
        case rtBoundSheet: {
            SegmentReader seg(m_stream);
            seg.add(r);
            const quint32 offset = seg.u32();
            seg.u8(); // visibility
            const quint8 kind = seg.u8();
            const quint8 cch = seg.u8();
            const QString name = seg.unicodeString(cch, 255);
            if (kind == 0) // worksheets; charts, macro sheets and modules hold no cells
                m_sheets.push_back({name, offset});
            if (int(m_sheets.size()) > m_limits.maxSheets)
                throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("too many sheets"));
            break;
        }
        case rtFormat: {
            SegmentReader seg(m_stream);
            seg.add(r);
            const quint16 id = seg.u16();
            const quint16 cch = seg.u16();
            formatCodes.insert(id, seg.unicodeString(cch, 1024));
            break;
        }
        case rtXf:
            xfFormats.push_back(u16(m_stream, r, 2));
            break;
        case rtSst: {
            SegmentReader seg(m_stream);
            seg.add(r);
            Record c;
            while (cursor.peek(&c) && c.type == rtContinue) {
                cursor.next(&c);
                seg.add(c);
            }
            seg.u32(); // total count
            const quint32 unique = seg.u32();
            if (qint64(unique) > m_limits.maxSharedStrings)
                throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("xls: %1 shared strings").arg(unique));
            m_sst.reserve(std::min<quint32>(unique, 1 << 20));
            for (quint32 i = 0; i < unique && !seg.atEnd(); ++i) {
                const quint16 cch = seg.u16();
                m_sst.push_back(seg.unicodeString(cch, m_limits.maxStringLength));
            }
            break;
        }
        default:
            break;
        }
        if (ended)
            break;
    }
    if (!ended)
        damaged(QStringLiteral("the workbook globals end early"));
    QHash<int, const NumberFormat *> byId;
    for (quint16 id : xfFormats) {
        auto it = byId.constFind(id);
        if (it == byId.constEnd()) {
            QString code = formatCodes.value(id);
            if (code.isEmpty())
                code = NumberFormat::builtinCode(id);
            if (code.isEmpty())
                code = QStringLiteral("General");
            m_formats.emplace_back(code);
            it = byId.insert(id, &m_formats.back());
        }
        m_xfFormats.push_back(*it);
    }
}

const NumberFormat *XlsReader::formatOfXf(quint16 xf) const
{
    return xf < m_xfFormats.size() ? m_xfFormats[xf] : nullptr;
}

QStringList XlsReader::sheetNames() const
{
    QStringList names;
    for (const SheetEntry &s : m_sheets)
        names << s.name;
    return names;
}

void XlsReader::readSheet(int index, CellSink &sink)
{
    if (index < 0 || index >= int(m_sheets.size()))
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(index));
    RecordCursor cursor(m_stream, qsizetype(m_sheets[size_t(index)].offset));
    Record r;
    if (!cursor.next(&r) || r.type != rtBof)
        damaged(QStringLiteral("sheet %1 does not start with BOF").arg(m_sheets[size_t(index)].name));
    int depth = 1;
    qint64 cells = 0;
    // numbers shown as dates are kept in the 1900 system
    auto number = [&](double d, const NumberFormat *format) {
        if (m_date1904 && format && format->isDate())
            d += 1462;
        return Cell::number(d, format);
    };
    auto deliver = [&](int row, int col, const Cell &cell) {
        if (++cells > m_limits.maxCellsPerSheet)
            throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("xls: too many cells"));
        sink.cell(row, col, cell);
    };
    while (depth > 0) {
        if (!cursor.next(&r))
            damaged(QStringLiteral("sheet %1 ends early").arg(m_sheets[size_t(index)].name));
        if (r.type == rtBof) {
            ++depth; // an embedded chart: its records are skipped
            continue;
        }
        if (r.type == rtEof) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;
        switch (r.type) {
        case rtLabelSst: {
            const quint32 isst = u32(m_stream, r, 6);
            if (isst >= m_sst.size())
                damaged(QStringLiteral("shared string index out of range"));
            deliver(u16(m_stream, r, 0), u16(m_stream, r, 2),
                    Cell::text(m_sst[isst], formatOfXf(u16(m_stream, r, 4))));
            break;
        }
        case rtLabel:
        case rtRString: {
            SegmentReader seg(m_stream);
            seg.add(r);
            const quint16 row = seg.u16(), col = seg.u16(), xf = seg.u16();
            const quint16 cch = seg.u16();
            const QString text = seg.unicodeString(cch, m_limits.maxStringLength);
            deliver(row, col, Cell::text(text, formatOfXf(xf)));
            break;
        }
        case rtNumber: {
            const NumberFormat *format = formatOfXf(u16(m_stream, r, 4));
            deliver(u16(m_stream, r, 0), u16(m_stream, r, 2), number(f64(m_stream, r, 6), format));
            break;
        }
        case rtRk: {
            const NumberFormat *format = formatOfXf(u16(m_stream, r, 4));
            deliver(u16(m_stream, r, 0), u16(m_stream, r, 2), number(rkValue(u32(m_stream, r, 6)), format));
            break;
        }
        case rtMulRk: {
            const quint16 row = u16(m_stream, r, 0);
            const quint16 first = u16(m_stream, r, 2);
            if (r.size < 6)
                damaged(QStringLiteral("MULRK too short"));
            const int count = (r.size - 6) / 6;
            for (int k = 0; k < count; ++k) {
                const NumberFormat *format = formatOfXf(u16(m_stream, r, 4 + k * 6));
                deliver(row, first + k, number(rkValue(u32(m_stream, r, 6 + k * 6)), format));
            }
            break;
        }
        case rtBlank:
            deliver(u16(m_stream, r, 0), u16(m_stream, r, 2), Cell::blank(formatOfXf(u16(m_stream, r, 4))));
            break;
        case rtMulBlank: {
            const quint16 row = u16(m_stream, r, 0);
            const quint16 first = u16(m_stream, r, 2);
            if (r.size < 6)
                damaged(QStringLiteral("MULBLANK too short"));
            const int count = (r.size - 6) / 2;
            for (int k = 0; k < count; ++k)
                deliver(row, first + k, Cell::blank(formatOfXf(u16(m_stream, r, 4 + k * 2))));
            break;
        }
        case rtBoolErr: {
            if (r.size < 8)
                damaged(QStringLiteral("BOOLERR too short"));
            const quint8 value = quint8(m_stream.at(r.offset + 6));
            const bool isError = m_stream.at(r.offset + 7) != 0;
            const NumberFormat *format = formatOfXf(u16(m_stream, r, 4));
            deliver(u16(m_stream, r, 0), u16(m_stream, r, 2),
                    isError ? Cell::error(errorCode(value), format) : Cell::boolean(value != 0, format));
            break;
        }
        case rtFormula: {
            if (r.size < 20)
                damaged(QStringLiteral("FORMULA too short"));
            const quint16 row = u16(m_stream, r, 0), col = u16(m_stream, r, 2);
            const NumberFormat *format = formatOfXf(u16(m_stream, r, 4));
            const char *result = m_stream.constData() + r.offset + 6;
            Cell cell;
            if (quint8(result[6]) == 0xFF && quint8(result[7]) == 0xFF) {
                switch (quint8(result[0])) {
                case 0: { // a text result: the STRING record that follows holds it
                    Record next;
                    while (cursor.peek(&next)
                           && (next.type == rtShrFmla || next.type == rtArray || next.type == rtTable))
                        cursor.next(&next);
                    if (!cursor.peek(&next) || next.type != rtString)
                        damaged(QStringLiteral("formula text result without its STRING record"));
                    cursor.next(&next);
                    SegmentReader seg(m_stream);
                    seg.add(next);
                    Record c;
                    while (cursor.peek(&c) && c.type == rtContinue) {
                        cursor.next(&c);
                        seg.add(c);
                    }
                    const quint16 cch = seg.u16();
                    cell = Cell::text(seg.unicodeString(cch, m_limits.maxStringLength), format);
                    break;
                }
                case 1: cell = Cell::boolean(result[2] != 0, format); break;
                case 2: cell = Cell::error(errorCode(quint8(result[2])), format); break;
                case 3: cell = Cell::text(QString(), format); break;
                default: cell = Cell::blank(format); break;
                }
            } else {
                cell = number(f64(m_stream, r, 6), format);
            }
            deliver(row, col, cell.asFormula());
            break;
        }
        default:
            break;
        }
    }
}

} // namespace wb
