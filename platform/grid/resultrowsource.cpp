/*
 * Serves the cells of a PostgreSQL result to the grid, reading them from libpq's text form when
 * asked. describe() records each column's OID, type and currency flag whenever a result comes in,
 * and the cell readers choose their parser from these. numberColumn and textColumn go further and
 * convert a whole column on first request, then keep it until the next describe(). The cell
 * readers do not check row or field, so callers must pass indexes within the result. The kept
 * columns are filled from const methods without a lock, so first requests must not overlap between
 * threads.
 */
#include "platform/grid/resultrowsource.h"

#include "platform/db/valuecodec.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

namespace grid {

using namespace db::ValueCodec;

// Nothing is described yet: until setResult(), fieldType answers Text and the column methods
// return null.
ResultRowSource::ResultRowSource(QObject *parent)
    : RowSource(parent)
{
}

ResultRowSource::ResultRowSource(db::Result result, QObject *parent)
    : RowSource(parent)
    , m_result(std::move(result))
{
    describe();
}

void ResultRowSource::setResult(db::Result result)
{
    // Listeners are told while the old rows can still be read. reset() waits until describe() is
    // done, so that they find the new types; column pointers handed out before are dead by then.
    emit aboutToReset();
    m_result = std::move(result);
    describe();
    emit reset();
}

void ResultRowSource::describe()
{
    const int count = m_result.columnCount();
    m_oids.assign(size_t(count), 0);
    m_currency.assign(size_t(count), false);
    m_types.assign(size_t(count), VarType::Text);
    // Cleared before resizing, because resize() alone keeps existing entries: going from 5 columns
    // to 5 would go on serving the old rows' numbers.
    m_numbers.clear();
    m_numbers.resize(size_t(count));
    m_texts.clear();
    m_texts.resize(size_t(count));
    for (int c = 0; c < count; ++c) {
        m_oids[size_t(c)] = m_result.columnOid(c);
        m_currency[size_t(c)] = m_result.isCurrencyColumn(c);
        m_types[size_t(c)] = m_result.columnType(c);
    }
}

VarType ResultRowSource::fieldType(int field) const
{
    return field >= 0 && size_t(field) < m_types.size() ? m_types[size_t(field)] : VarType::Text;
}

bool ResultRowSource::isNull(int row, int field) const
{
    return PQgetisnull(m_result.handle(), row, field) == 1;
}

Variant ResultRowSource::value(int row, int field) const
{
    PGresult *r = m_result.handle();
    // Tested first, since libpq returns an empty string for NULL, just as for an empty text.
    if (PQgetisnull(r, row, field))
        return Variant::null();
    return decode(PQgetvalue(r, row, field), PQgetlength(r, row, field), m_oids[size_t(field)],
                  m_currency[size_t(field)]);
}

bool ResultRowSource::utf8(int row, int field, const char *&data, int &length) const
{
    PGresult *r = m_result.handle();
    // Points into the result without copying, so it lasts only as long as the result does. A NULL
    // also returns true, with length 0; isNull tells it from an empty text.
    data = PQgetvalue(r, row, field);
    length = PQgetlength(r, row, field);
    return true;
}

QString ResultRowSource::text(int row, int field) const
{
    PGresult *r = m_result.handle();
    return QString::fromUtf8(PQgetvalue(r, row, field), PQgetlength(r, row, field));
}

// False means there is no number: the cell is NULL, its text does not parse, or the column is not
// of a numeric, boolean or date type.
bool ResultRowSource::number(int row, int field, double &out) const
{
    PGresult *r = m_result.handle();
    if (PQgetisnull(r, row, field))
        return false;
    const char *data = PQgetvalue(r, row, field);
    const int length = PQgetlength(r, row, field);
    switch (m_types[size_t(field)]) {
    case VarType::Boolean:
        out = data[0] == 't' ? 1.0 : 0.0;
        return true;
    case VarType::Int32:
    case VarType::Int64: {
        qint64 value = 0;
        if (!parseInt64(data, length, value))
            return false;
        // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 comes out as
        // 9007199254740992; exact() keeps such values apart.
        out = double(value);
        return true;
    }
    case VarType::Double:
    case VarType::Currency:
        return parseDouble(data, length, out);
    case VarType::DateTime: {
        DateTime moment;
        if (!parseDateTime(data, length, moment))
            return false;
        out = moment.toDouble();
        return true;
    }
    default:
        return false;
    }
}

// The integer counterpart of number(), for types that need no rounding; Double and DateTime
// columns give false.
bool ResultRowSource::exact(int row, int field, qint64 &out) const
{
    PGresult *r = m_result.handle();
    if (PQgetisnull(r, row, field))
        return false;
    const char *data = PQgetvalue(r, row, field);
    const int length = PQgetlength(r, row, field);
    switch (m_types[size_t(field)]) {
    case VarType::Boolean:
        out = data[0] == 't' ? 1 : 0;
        return true;
    case VarType::Int32:
    case VarType::Int64:
        return parseInt64(data, length, out);
    case VarType::Currency: {
        Currency amount;
        if (!parseCurrency(data, length, amount))
            return false;
        // The integer the Currency holds inside, whereas number() gives the amount, so results of
        // the two must not be mixed.
        out = amount.raw();
        return true;
    }
    default:
        return false;
    }
}

const RowSource::NumberColumn *ResultRowSource::numberColumn(int field) const
{
    if (field < 0 || size_t(field) >= m_types.size())
        return nullptr;
    const VarType type = m_types[size_t(field)];
    // Must list the same types that exact() handles: one listed only here would yield a column
    // with no cell present.
    const bool isExact = type == VarType::Boolean || type == VarType::Int32 ||
                         type == VarType::Int64 || type == VarType::Currency;
    if (!isExact && type != VarType::Double && type != VarType::DateTime)
        return nullptr;
    auto &cached = m_numbers[size_t(field)];
    if (cached)
        return cached.get();
    auto column = std::make_unique<NumberColumn>();
    const int rows = rowCount();
    column->isExact = isExact;
    // A cell that is absent still has a slot holding a number, so present must be looked at before
    // the value.
    column->present.assign(size_t(rows), 0);
    if (isExact) {
        column->exact.assign(size_t(rows), 0);
        for (int r = 0; r < rows; ++r) {
            qint64 &value = column->exact[size_t(r)];
            if (!exact(r, field, value))
                continue;
            column->present[size_t(r)] = 1;
            // The range covers present cells only: 5, NULL, -2 gives low -2 and high 5, and the
            // NULL's 0 does not count. With no cell present both keep their initial values.
            column->low = std::min(column->low, value);
            column->high = std::max(column->high, value);
        }
    } else {
        column->number.assign(size_t(rows), 0);
        for (int r = 0; r < rows; ++r)
            column->present[size_t(r)] = number(r, field, column->number[size_t(r)]);
    }
    cached = std::move(column);
    return cached.get();
}

const RowSource::TextColumn *ResultRowSource::textColumn(int field, bool folded) const
{
    if (field < 0 || size_t(field) >= m_texts.size())
        return nullptr;
    auto &cached = m_texts[size_t(field)];
    if (!cached) {
        PGresult *r = m_result.handle();
        const int rows = rowCount();
        auto column = std::make_unique<TextColumn>();
        // One more offset than rows, so that cell r runs from offsets[r] to offsets[r + 1], the
        // last one included. "ab", NULL, "Cde" gives offsets 0, 2, 2, 5.
        column->offsets.resize(size_t(rows) + 1);
        column->null.assign(size_t(rows), 0);
        // One pass over the result: each value's place in the result is read once.
        std::vector<char> &bytes = column->bytes;
        bytes.reserve(size_t(rows) * 16);
        for (int row = 0; row < rows; ++row) {
            column->offsets[size_t(row)] = qint64(bytes.size());
            const int length = PQgetlength(r, row, field);
            if (length > 0) {
                const char *data = PQgetvalue(r, row, field);
                bytes.insert(bytes.end(), data, data + length);
            } else {
                // NULL and empty text both take no bytes; this flag alone tells them apart.
                column->null[size_t(row)] = PQgetisnull(r, row, field) == 1;
            }
        }
        column->offsets[size_t(rows)] = qint64(bytes.size());
        bytes.shrink_to_fit();
        cached = std::move(column);
    }
    // The folded copy is made on the first request that needs it, even if the column was kept
    // earlier without one. Only ASCII letters change, byte for byte, so the same offsets serve
    // both copies and multi-byte UTF-8 characters stay intact.
    if (folded && cached->folded.size() != cached->bytes.size()) {
        cached->folded.resize(cached->bytes.size());
        std::transform(cached->bytes.begin(), cached->bytes.end(), cached->folded.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    }
    return cached.get();
}

void ResultRowSource::utf8Cells(int field, const int *rows, int count, const char **data,
                                int *length, char *isNull) const
{
    PGresult *r = m_result.handle();
    for (int i = 0; i < count; ++i) {
        // The rows come from the caller's list, in its order, and results go to position i, so
        // each output array needs room for count entries. The pointers lead into the result, as in
        // utf8().
        data[i] = PQgetvalue(r, rows[i], field);
        length[i] = PQgetlength(r, rows[i], field);
        // Only an empty value may be NULL.
        isNull[i] = length[i] == 0 && PQgetisnull(r, rows[i], field);
    }
}

} // namespace grid
