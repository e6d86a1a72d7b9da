/*
 * Owns a PGresult and reads its cells. The constructor caches the counts, lower-case names, type
 * OIDs and currency flags, which the cell readers then rely on. A cell can be read as raw text, as
 * a Variant chosen by the column's type through value(), or as a requested type through the to...
 * methods. These last read NULL as zero, false or empty, and throw a usage DbError when the text
 * does not fit the type.
 */
#include "platform/db/result.h"

#include "platform/db/dberror.h"
#include "platform/db/valuecodec.h"

#include <libpq-fe.h>

#include <cstring>
#include <limits>
#include <utility>

namespace db {

// Takes ownership of the result, which the destructor clears. A null result is accepted and leaves
// the column lists empty.
Result::Result(PGresult *result)
    : m_result(result)
{
    if (!m_result)
        return;
    const int count = PQnfields(m_result);
    m_rowCount = PQntuples(m_result);
    m_columnCount = count;
    m_names.reserve(size_t(count));
    m_oids.reserve(size_t(count));
    m_currency.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        m_names.push_back(QString::fromUtf8(PQfname(m_result, c)).toLower());
        m_currency.push_back(currencyColumn(m_result, c));
        m_oids.push_back(PQftype(m_result, c));
    }
}

Result::~Result()
{
    if (m_result)
        PQclear(m_result);
}

// Relies on m_result starting out as null, because the assignment clears whatever result the
// object already holds.
Result::Result(Result &&other) noexcept
{
    *this = std::move(other);
}

Result &Result::operator=(Result &&other) noexcept
{
    // A self-move would clear the very result it is about to keep. The source is left with a null
    // result and zero counts, so its destructor frees nothing.
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
        m_rowCount = std::exchange(other.m_rowCount, 0);
        m_columnCount = std::exchange(other.m_columnCount, 0);
        m_names = std::move(other.m_names);
        m_currency = std::move(other.m_currency);
        m_oids = std::move(other.m_oids);
    }
    return *this;
}

// libpq gives the count as text, which is empty for commands such as CREATE TABLE. So -1 means
// that no count is known, while 0 means that no row was affected.
qint64 Result::affectedRows() const
{
    if (!m_result)
        return -1;
    const char *text = PQcmdTuples(m_result);
    qint64 count = 0;
    if (!text || !*text || !ValueCodec::parseInt64(text, int(strlen(text)), count))
        return -1;
    return count;
}

QString Result::commandTag() const
{
    if (!m_result)
        return QString();
    const QString status = QString::fromUtf8(PQcmdStatus(m_result));
    // Only the first word is kept: "INSERT 0 5" gives INSERT, and "CREATE TABLE" gives CREATE.
    return status.section(QLatin1Char(' '), 0, 0);
}

QString Result::columnName(int column) const
{
    // Asks libpq again because the cached names are lower-cased and this one keeps the server's
    // spelling.
    return m_result && column >= 0 && column < columnCount()
               ? QString::fromUtf8(PQfname(m_result, column))
               : QString();
}

// With duplicate names, as when a join returns two id columns, the first one wins; the others can
// be reached by index only.
int Result::columnIndex(QStringView name) const
{
    for (size_t c = 0; c < m_names.size(); ++c) {
        if (QStringView(m_names[c]).compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

int Result::column(QStringView name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError::usage(QStringLiteral("no column \"%1\" in the result").arg(name));
    return index;
}

unsigned int Result::columnOid(int column) const
{
    return column >= 0 && column < m_columnCount ? m_oids[size_t(column)] : 0;
}

bool Result::isCurrencyColumn(int column) const
{
    return column >= 0 && size_t(column) < m_currency.size() && m_currency[size_t(column)];
}

// Accepts a numeric column only if its declaration limits it to four decimals and 14 digits before
// the point. PostgreSQL packs precision and scale into the modifier and adds 4: numeric(12,2)
// arrives as 786438, less 4 is 786434, whose high half is 12 and low half 2. That leaves 10 digits
// before the point, so it qualifies; numeric(20,4) would need 16 and does not.
bool Result::currencyColumn(const PGresult *result, int column)
{
    if (PQftype(result, column) != ValueCodec::NumericOid)
        return false;
    const int modifier = PQfmod(result, column);
    if (modifier < 4) // no declared precision
        return false;
    const int precision = ((modifier - 4) >> 16) & 0xffff;
    const int scale = (modifier - 4) & 0xffff;
    return scale <= 4 && precision - scale <= 14;
}

VarType Result::columnType(int column) const
{
    return ValueCodec::varTypeOf(columnOid(column), isCurrencyColumn(column));
}

void Result::badCell(int row, int column) const
{
    throw DbError::usage(QStringLiteral("no cell at row %1, column %2").arg(row).arg(column));
}

bool Result::isNull(int row, int column) const
{
    checkCell(row, column);
    return PQgetisnull(m_result, row, column) == 1;
}

// The pointer belongs to the PGresult and dies with it, also when another result is moved into
// this object. NULL reads as an empty string here, so isNull() has to be asked separately.
const char *Result::rawText(int row, int column) const
{
    checkCell(row, column);
    return PQgetvalue(m_result, row, column);
}

int Result::rawLength(int row, int column) const
{
    checkCell(row, column);
    return PQgetlength(m_result, row, column);
}

QString Result::text(int row, int column) const
{
    checkCell(row, column);
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

Variant Result::value(int row, int column) const
{
    checkCell(row, column);
    // Tested before decoding, since libpq hands out an empty string for NULL that could not be
    // told from an empty text.
    if (PQgetisnull(m_result, row, column))
        return Variant::null();
    return ValueCodec::decode(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column),
                              m_oids[size_t(column)], m_currency[size_t(column)]);
}

namespace {

// Does not return, so code after a failed check can count on a parsed value.
[[noreturn]] void conversionError(const Result &result, int column, const char *target)
{
    throw DbError::usage(QStringLiteral("the value of \"%1\" is not %2")
                             .arg(result.columnName(column), QLatin1String(target)));
}

} // namespace

int Result::toInt(int row, int column) const
{
    if (isNull(row, column))
        return 0;
    qint64 value = 0;
    // Parsing in 64 bits first lets the range check catch 2147483648, which a plain cast would
    // turn into a negative number.
    if (!ValueCodec::parseInt64(rawText(row, column), rawLength(row, column), value) ||
        value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        conversionError(*this, column, "a 32-bit integer");
    return int(value);
}

qint64 Result::toInt64(int row, int column) const
{
    if (isNull(row, column))
        return 0;
    qint64 value = 0;
    if (!ValueCodec::parseInt64(rawText(row, column), rawLength(row, column), value))
        conversionError(*this, column, "an integer");
    return value;
}

double Result::toDouble(int row, int column) const
{
    if (isNull(row, column))
        return 0;
    double value = 0;
    if (!ValueCodec::parseDouble(rawText(row, column), rawLength(row, column), value))
        conversionError(*this, column, "a number");
    return value;
}

bool Result::toBool(int row, int column) const
{
    if (isNull(row, column))
        return false;
    const char *text = rawText(row, column);
    // The server's text format writes booleans as a single t or f; other spellings, such as true
    // or 1, are refused.
    if (rawLength(row, column) != 1 || (text[0] != 't' && text[0] != 'f'))
        conversionError(*this, column, "a boolean");
    return text[0] == 't';
}

Currency Result::toCurrency(int row, int column) const
{
    if (isNull(row, column))
        return Currency();
    Currency value;
    if (!ValueCodec::parseCurrency(rawText(row, column), rawLength(row, column), value))
        conversionError(*this, column, "an amount with at most four decimals");
    return value;
}

DateTime Result::toDateTime(int row, int column) const
{
    if (isNull(row, column))
        return DateTime();
    DateTime value;
    if (!ValueCodec::parseDateTime(rawText(row, column), rawLength(row, column), value))
        conversionError(*this, column, "a date");
    return value;
}

QByteArray Result::toBytes(int row, int column) const
{
    if (isNull(row, column))
        return QByteArray();
    size_t length = 0;
    // libpq allocates the decoded buffer, so it is copied and then released with PQfreemem(). The
    // length has to come from libpq, as the bytes may contain zeros.
    unsigned char *bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char *>(rawText(row, column)), &length);
    if (!bytes)
        conversionError(*this, column, "bytea");
    QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return out;
}

QList<int> Result::toIntArray(int row, int column) const
{
    QList<int> values;
    if (isNull(row, column))
        return values;
    const QByteArray text(rawText(row, column), rawLength(row, column));
    if (!text.startsWith('{') || !text.endsWith('}'))
        conversionError(*this, column, "an integer array");
    const QByteArray inner = text.mid(1, text.size() - 2);
    // Splitting an empty text would yield one empty part, which fails as a number, so {} is
    // answered here.
    if (inner.isEmpty())
        return values;
    for (const QByteArray &part : inner.split(',')) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // Only flat arrays without NULL elements pass: {1,NULL} fails at its second part, and
        // {{1,2}} at its first, which is "{1".
        if (!ok)
            conversionError(*this, column, "an integer array");
        values << value;
    }
    return values;
}

} // namespace db
