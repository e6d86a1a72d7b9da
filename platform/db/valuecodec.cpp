/*
 * Translates single cell values between PostgreSQL's text format and typed values, in both
 * directions. On the way in, decode() picks a VarType from the column's OID, tries the matching
 * strict parser and, when that refuses, keeps the text itself, so an unexpected form is not lost.
 * On the way out, appendValue() switches on the value's own type and appends to the caller's
 * buffer. Dates pass through a day number and the microseconds of that day, which compose() and
 * split() convert to and from the double inside a DateTime. No state is kept between calls.
 */
#include "platform/db/valuecodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace db {
namespace ValueCodec {

namespace {

// Integer microseconds keep the time of day exact; the double enters only in compose() and
// split().
constexpr qint64 MicrosPerDay = 86400000000LL;
// Days from 1970-01-01 to 1899-12-30.
constexpr qint64 EpochShift = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to get the floor;
    // yoe below then stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // For January or February the month index is 10 or 11, otherwise m - 3; the unsigned
    // wrap-around of adding -3 still gives that result. (153 * index + 2) / 5 is the number of
    // days before that month, so 1 January has doy 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 gives era 4 and doe 135080: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + qint64(doe) - 719468;
}

// Inverse of daysFromCivil(), again with years that start in March; floor division by era keeps it
// right for days before 1970.
void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era only: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 yy = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March-based year, so they get their
    // calendar year back here.
    y = int(yy + (m <= 2));
}

// Day number (days since 1899-12-30) and microseconds of the day <-> DateTime, with the
// convention that before day 0 the fraction is subtracted.
DateTime compose(qint64 day, qint64 micros)
{
    // Six in the morning is the fraction 0.25: on day 2 the result is 2.25, on day -1 it is -1.25,
    // since the whole part names the day and the fraction is the time elapsed in it on either side
    // of zero.
    const double fraction = double(micros) / double(MicrosPerDay);
    return DateTime(day < 0 ? double(day) - fraction : double(day) + fraction);
}

// Far more days than any year the server holds (it stops at 294276): a value beyond them, or
// not a number, is written as this many days so that the arithmetic stays in range and the
// server refuses the year.
constexpr double FarDays = 5e11;

void split(DateTime value, qint64 &day, qint64 &micros)
{
    const double raw = value.toDouble();
    // NaN is tested apart because clamp() cannot order it. The bound also keeps the year, about
    // 1.4 billion at most, within the int that civilFromDays() fills.
    const double v = std::isnan(raw) ? FarDays : std::clamp(raw, -FarDays, FarDays);
    double whole = std::trunc(v);
    // Rounds rather than truncates, as a time such as 0.1 s has no exact double and would
    // otherwise come out a microsecond short.
    micros = std::llround(std::fabs(v - whole) * double(MicrosPerDay));
    if (micros >= MicrosPerDay) {
        micros -= MicrosPerDay;
        whole += v < 0 ? -1 : 1;
    }
    day = qint64(whole);
}

// Reads exactly count digits and moves p past them. On failure p and out are left part way, so
// callers give up instead of trying another form from there.
bool digits(const char *&p, const char *end, int count, int &out)
{
    out = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (p >= end || *p < '0' || *p > '9')
            return false;
        out = out * 10 + (*p - '0');
    }
    return true;
}

// Reads hh:mm:ss with an optional fraction and leaves p on the first character it did not use; the
// caller decides whether anything may follow.
bool parseTime(const char *&p, const char *end, qint64 &micros)
{
    int h = 0, mi = 0, s = 0;
    if (!digits(p, end, 2, h) || p >= end || *p++ != ':' || !digits(p, end, 2, mi) || p >= end ||
        *p++ != ':' || !digits(p, end, 2, s))
        return false;
    qint64 fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        int count = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // Digits past the sixth are dropped, and missing ones are filled with zeros below:
            // ".5" becomes 500000.
            if (count < 6)
                fraction = fraction * 10 + (*p - '0');
            ++count;
            ++p;
        }
        for (; count < 6; ++count)
            fraction *= 10;
    }
    // Hour 24 passes because PostgreSQL has the time 24:00:00; parseDateTime() turns that into a
    // full day, 1.0. Second 60 passes too and carries into the next minute.
    if (h > 24 || mi > 59 || s > 60)
        return false;
    micros = ((qint64(h) * 60 + mi) * 60 + s) * 1000000 + fraction;
    return true;
}

} // namespace

// The currency flag counts for numeric columns alone. Types without a case, bytea and arrays among
// them, are handled as text.
VarType varTypeOf(unsigned int oid, bool currency)
{
    switch (oid) {
    case BoolOid:
        return VarType::Boolean;
    case Int2Oid:
    case Int4Oid:
        return VarType::Int32;
    case Int8Oid:
    case OidOid:
        return VarType::Int64;
    case Float4Oid:
    case Float8Oid:
        return VarType::Double;
    case NumericOid:
        return currency ? VarType::Currency : VarType::Double;
    case DateOid:
    case TimeOid:
    case TimestampOid:
    case TimestampTzOid:
        return VarType::DateTime;
    default:
        return VarType::Text;
    }
}

bool parseInt64(const char *text, int length, qint64 &out)
{
    // The whole text has to be consumed: "12a", an empty text or a number beyond 64 bits returns
    // false.
    const auto [ptr, ec] = std::from_chars(text, text + length, out);
    return ec == std::errc() && ptr == text + length;
}

bool parseDouble(const char *text, int length, double &out)
{
    // A number outside the range of a double fails here, and decode() then keeps its digits as
    // text.
    const auto [ptr, ec] = std::from_chars(text, text + length, out);
    if (ec == std::errc() && ptr == text + length)
        return true;
    if (length == 3 && std::memcmp(text, "NaN", 3) == 0) {
        out = std::nan("");
        return true;
    }
    if (length == 8 && std::memcmp(text, "Infinity", 8) == 0) {
        out = HUGE_VAL;
        return true;
    }
    if (length == 9 && std::memcmp(text, "-Infinity", 9) == 0) {
        out = -HUGE_VAL;
        return true;
    }
    return false;
}

// Builds the amount as an integer count of ten-thousandths, without passing through a double.
// "12.5" gives raw 125 with one decimal, then three more multiplications by ten make it 125000.
// Overflow at any step returns false and leaves out untouched.
bool parseCurrency(const char *text, int length, Currency &out)
{
    const char *p = text;
    const char *end = text + length;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p >= end)
        return false;
    qint64 raw = 0;
    bool any = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, any = true) {
        if (__builtin_mul_overflow(raw, qint64(10), &raw) ||
            __builtin_add_overflow(raw, qint64(*p - '0'), &raw))
            return false;
    }
    int decimals = 0;
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, any = true) {
            if (decimals == 4) {
                // Trailing zeros lose nothing, so "1.23450" is accepted while "1.23456" is
                // refused.
                if (*p != '0')
                    return false; // more precision than four decimals hold
                continue;
            }
            if (__builtin_mul_overflow(raw, qint64(10), &raw) ||
                __builtin_add_overflow(raw, qint64(*p - '0'), &raw))
                return false;
            ++decimals;
        }
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, "." and "-" do
    // not.
    if (!any || p != end)
        return false;
    for (; decimals < 4; ++decimals) {
        if (__builtin_mul_overflow(raw, qint64(10), &raw))
            return false;
    }
    out = Currency::fromRaw(negative ? -raw : raw);
    return true;
}

bool parseDateTime(const char *text, int length, DateTime &out)
{
    const char *p = text;
    const char *end = text + length;
    // A colon in third place marks a time without a date; it is placed on day 0, so "06:00:00"
    // reads as 0.25.
    if (length >= 8 && text[2] == ':') {
        qint64 micros = 0;
        if (!parseTime(p, end, micros) || p != end)
            return false;
        out = compose(0, micros);
        return true;
    }
    int y = 0, m = 0, d = 0;
    // Words such as "infinity" stop here, and decode() returns them as text.
    if (!digits(p, end, 4, y))
        return false;
    while (p < end && *p >= '0' && *p <= '9') { // years past 9999
        // Checked before multiplying, so y stays below a billion and fits an int.
        if (y >= 100000000)
            return false;
        y = y * 10 + (*p++ - '0');
    }
    if (p >= end || *p++ != '-' || !digits(p, end, 2, m) || p >= end || *p++ != '-' ||
        !digits(p, end, 2, d) || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    qint64 micros = 0;
    if (p < end && (*p == ' ' || *p == 'T')) {
        ++p;
        if (!parseTime(p, end, micros))
            return false;
        // A time zone offset (timestamptz) is the session's own: the moment is read as the
        // session's local time.
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == ':'))
                ++p;
        }
    }
    if (p != end)
        return false; // " BC" and the like: outside the years a DateTime holds
    // Subtracting the negative shift adds 25569: 2000-01-01 is day 10957 from 1970 and becomes
    // 36526.
    const qint64 day = daysFromCivil(y, unsigned(m), unsigned(d)) - EpochShift;
    out = compose(day, micros);
    return true;
}

void appendInt64(QByteArray &out, qint64 value)
{
    // The longest value has 20 characters with its sign, so the conversion cannot run out of room
    // and ec needs no test.
    char buffer[24];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ptr - buffer);
}

void appendDouble(QByteArray &out, double value)
{
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char buffer[32];
    // Without a precision, to_chars() writes the shortest text that reads back as the same double,
    // at most 24 characters.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ptr - buffer);
}

void appendCurrency(QByteArray &out, Currency value)
{
    const qint64 raw = value.raw();
    // Work on the magnitude as unsigned so that the smallest value has one too.
    const quint64 magnitude = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    // The sign is written apart from the digits because the whole part can be zero: raw -5 must
    // give "-0.0005", and 0 would carry no minus.
    if (raw < 0)
        out.append('-');
    char buffer[24];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude / 10000);
    out.append(buffer, ptr - buffer);
    const unsigned fraction = unsigned(magnitude % 10000);
    const char decimals[6] = {'.',
                              char('0' + fraction / 1000),
                              char('0' + fraction / 100 % 10),
                              char('0' + fraction / 10 % 10),
                              char('0' + fraction % 10),
                              0};
    // Takes the point and four digits, leaving out the terminating zero.
    out.append(decimals, 5);
}

void appendDateTime(QByteArray &out, DateTime value, bool dateOnly)
{
    qint64 day = 0;
    qint64 micros = 0;
    split(value, day, micros);
    int y = 0, m = 0, d = 0;
    civilFromDays(day + EpochShift, y, m, d);
    char buffer[40];
    // snprintf handles the sign and the extra digits that the fixed-width path below cannot. The
    // longest result is 33 characters, so n is what was really written.
    if (y < 0 || y > 9999) {
        const int n =
            dateOnly ? std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d)
                     : std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06d",
                                     y, m, d, int(micros / 3600000000LL),
                                     int(micros / 60000000 % 60), int(micros / 1000000 % 60),
                                     int(micros % 1000000));
        out.append(buffer, n);
        return;
    }
    // The usual years, digit by digit: this runs once per date of every row loaded.
    char *p = buffer;
    // Fills its field from the right, which gives the leading zeros, then moves p past it. The
    // value must fit the width, hence the year test above.
    auto digits = [&p](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + value % 10);
            value /= 10;
        }
        p += width;
    };
    digits(y, 4);
    *p++ = '-';
    digits(m, 2);
    *p++ = '-';
    digits(d, 2);
    if (!dateOnly) {
        *p++ = ' ';
        digits(int(micros / 3600000000LL), 2);
        *p++ = ':';
        digits(int(micros / 60000000 % 60), 2);
        *p++ = ':';
        digits(int(micros / 1000000 % 60), 2);
        *p++ = '.';
        digits(int(micros % 1000000), 6);
    }
    out.append(buffer, p - buffer);
}

// Null, Empty and an empty text all append nothing, so the caller has to mark nulls by other
// means. Text is not quoted or escaped here.
void appendValue(QByteArray &out, const Variant &value, bool dateOnly)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        break;
    case VarType::Boolean:
        out.append(value.toBool() ? "true" : "false");
        break;
    case VarType::Int32:
    case VarType::Int64:
        appendInt64(out, value.toInt64());
        break;
    case VarType::Double:
        appendDouble(out, value.toDouble());
        break;
    case VarType::Currency:
        appendCurrency(out, value.toCurrency());
        break;
    case VarType::DateTime:
        appendDateTime(out, value.toDateTime(), dateOnly);
        break;
    case VarType::Text:
        out.append(value.toString().toUtf8());
        break;
    }
}

// Takes no null flag, so a null cell must be dealt with before the call; a text of length 0 comes
// back as an empty Text.
Variant decode(const char *text, int length, unsigned int oid, bool currency)
{
    switch (varTypeOf(oid, currency)) {
    case VarType::Boolean:
        if (length == 1 && (text[0] == 't' || text[0] == 'f'))
            return Variant(text[0] == 't');
        break;
    case VarType::Int32: {
        // Parsed as 64 bits and then narrowed, which relies on int2 and int4 columns sending
        // values that fit 32 bits.
        qint64 value = 0;
        if (parseInt64(text, length, value))
            return Variant(qint32(value));
        break;
    }
    case VarType::Int64: {
        qint64 value = 0;
        if (parseInt64(text, length, value))
            return Variant(value);
        break;
    }
    case VarType::Double: {
        double value = 0;
        if (parseDouble(text, length, value))
            return Variant(value);
        break;
    }
    case VarType::Currency: {
        Currency value;
        if (parseCurrency(text, length, value))
            return Variant(value);
        // Also reached by amounts with more than four significant decimals or too large for
        // Currency: 1.23456 comes back as a Double, so a currency column can yield two types.
        double fallback = 0; // NaN
        if (parseDouble(text, length, fallback))
            return Variant(fallback);
        break;
    }
    case VarType::DateTime: {
        DateTime value;
        if (parseDateTime(text, length, value))
            return Variant(value);
        break;
    }
    default:
        break;
    }
    return Variant(QString::fromUtf8(text, length));
}

} // namespace ValueCodec
} // namespace db
