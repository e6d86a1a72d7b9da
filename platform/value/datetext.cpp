#include "platform/value/datetext.h"

#include "platform/value/econverterror.h"

namespace {

struct Parts
{
    int year = 0;
    int month = 0;
    int day = 0;
    int dayOfWeek = 1; // 1 Sunday .. 7 Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

Parts decode(DateTime value)
{
    Parts p;
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    const QDate date = value.date();
    if (date.isValid()) {
        p.dayOfWeek = date.dayOfWeek() % 7 + 1;
    }
    return p;
}

QString number(int value, int digits)
{
    return QString::number(value).rightJustified(digits, u'0');
}

QString nameAt(const QStringList &names, int index)
{
    return index >= 0 && index < names.size() ? names[index] : QString();
}

bool startsWithNoCase(const QString &format, qsizetype pos, QLatin1StringView what)
{
    return QStringView(format).mid(pos).startsWith(what, Qt::CaseInsensitive);
}

class Formatter
{
public:
    Formatter(const Parts &parts, const FormatSettings &fs)
        : m_p(parts)
        , m_fs(fs)
    {
    }

    void append(const QString &format, int level)
    {
        QChar lastToken;
        bool use12Hour = false;
        qsizetype i = 0;
        const qsizetype n = format.size();
        while (i < n) {
            const QChar starter = format[i];
            ++i;
            QChar token = starter.toUpper();
            if (token >= u'A' && token <= u'Z') {
                if (token == u'M' && lastToken == u'H') {
                    token = u'N';
                }
                lastToken = token;
            }
            auto count = [&] {
                int c = 1;
                while (i < n && format[i] == starter) {
                    ++c;
                    ++i;
                }
                return c;
            };
            switch (token.unicode()) {
            case u'Y': {
                const int c = count();
                m_out += c <= 2 ? number(m_p.year % 100, 2) : number(m_p.year, 4);
                break;
            }
            case u'M': {
                const int c = count();
                if (c <= 2) {
                    m_out += number(m_p.month, c);
                } else {
                    m_out +=
                        nameAt(c == 3 ? m_fs.shortMonthNames : m_fs.longMonthNames, m_p.month - 1);
                }
                break;
            }
            case u'D': {
                const int c = count();
                if (c <= 2) {
                    m_out += number(m_p.day, c);
                } else if (c <= 4) {
                    m_out +=
                        nameAt(c == 3 ? m_fs.shortDayNames : m_fs.longDayNames, m_p.dayOfWeek - 1);
                } else if (level < 2) {
                    append(c == 5 ? m_fs.shortDateFormat : m_fs.longDateFormat, level + 1);
                }
                break;
            }
            case u'H': {
                const int c = count();
                bool quoted = false;
                for (qsizetype k = i; k < n; ++k) {
                    const QChar ch = format[k];
                    if (ch == u'\'' || ch == u'"') {
                        quoted = !quoted;
                    } else if (!quoted && (ch == u'a' || ch == u'A')) {
                        if (startsWithNoCase(format, k, QLatin1StringView("am/pm")) ||
                            startsWithNoCase(format, k, QLatin1StringView("a/p")) ||
                            startsWithNoCase(format, k, QLatin1StringView("ampm"))) {
                            use12Hour = true;
                        }
                        break;
                    } else if (ch == u'h' || ch == u'H') {
                        break;
                    }
                }
                int h = m_p.hour;
                if (use12Hour) {
                    h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
                }
                m_out += number(h, std::min(c, 2));
                break;
            }
            case u'N':
                m_out += number(m_p.minute, std::min(count(), 2));
                break;
            case u'S':
                m_out += number(m_p.second, std::min(count(), 2));
                break;
            case u'Z':
                m_out += number(m_p.msec, std::min(count(), 3));
                break;
            case u'T': {
                const int c = count();
                if (level < 2) {
                    append(c == 1 ? m_fs.shortTimeFormat : m_fs.longTimeFormat, level + 1);
                }
                break;
            }
            case u'C':
                count();
                if (level < 2) {
                    append(m_fs.shortDateFormat, level + 1);
                    if (m_p.hour != 0 || m_p.minute != 0 || m_p.second != 0 || m_p.msec != 0) {
                        m_out += u' ';
                        append(m_fs.longTimeFormat, level + 1);
                    }
                }
                break;
            case u'A': {
                const qsizetype at = i - 1;
                const bool pm = m_p.hour >= 12;
                if (startsWithNoCase(format, at, QLatin1StringView("am/pm"))) {
                    m_out += format.mid(pm ? at + 3 : at, 2);
                    i = at + 5;
                    use12Hour = true;
                } else if (startsWithNoCase(format, at, QLatin1StringView("a/p"))) {
                    m_out += format.mid(pm ? at + 2 : at, 1);
                    i = at + 3;
                    use12Hour = true;
                } else if (startsWithNoCase(format, at, QLatin1StringView("ampm"))) {
                    m_out += pm ? m_fs.timePmString : m_fs.timeAmString;
                    i = at + 4;
                    use12Hour = true;
                } else if (startsWithNoCase(format, at, QLatin1StringView("aaaa"))) {
                    m_out += nameAt(m_fs.longDayNames, m_p.dayOfWeek - 1);
                    i = at + 4;
                } else if (startsWithNoCase(format, at, QLatin1StringView("aaa"))) {
                    m_out += nameAt(m_fs.shortDayNames, m_p.dayOfWeek - 1);
                    i = at + 3;
                } else {
                    m_out += starter;
                }
                break;
            }
            case u'/':
                m_out += m_fs.dateSeparator;
                break;
            case u':':
                m_out += m_fs.timeSeparator;
                break;
            case u'\'':
            case u'"': {
                const qsizetype end = format.indexOf(starter, i);
                const qsizetype stop = end < 0 ? n : end;
                m_out += format.mid(i, stop - i);
                i = stop < n ? stop + 1 : n;
                break;
            }
            default:
                m_out += starter;
                break;
            }
        }
    }

    QString result() const { return m_out; }

private:
    const Parts &m_p;
    const FormatSettings &m_fs;
    QString m_out;
};

// A cursor over the text for the date and time scanners.
struct Scanner
{
    const QString &s;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= s.size(); }

    void blanks()
    {
        while (pos < s.size() && s[pos] == u' ') {
            ++pos;
        }
    }

    bool number(int &value, int &length)
    {
        blanks();
        qsizetype i = pos;
        int n = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && n < 1000) {
            n = n * 10 + (s[i].unicode() - u'0');
            ++i;
        }
        if (i == pos) {
            return false;
        }
        length = static_cast<int>(i - pos);
        pos = i;
        value = n;
        return true;
    }

    bool character(QChar c)
    {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    bool word(const QString &w)
    {
        if (!w.isEmpty() && QStringView(s).mid(pos).startsWith(w, Qt::CaseInsensitive)) {
            pos += w.size();
            return true;
        }
        return false;
    }
};

enum class DateOrder { MDY, DMY, YMD };

DateOrder dateOrder(const QString &format)
{
    for (const QChar c : format) {
        switch (c.toUpper().unicode()) {
        case u'Y':
            return DateOrder::YMD;
        case u'M':
            return DateOrder::MDY;
        case u'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

bool scanDate(Scanner &sc, DateTime &out, const FormatSettings &fs)
{
    const DateOrder order = dateOrder(fs.shortDateFormat);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    int y = 0, m = 0, d = 0, yearLength = 0;
    sc.blanks();
    if (!(sc.number(n1, l1) && sc.character(fs.dateSeparator) && sc.number(n2, l2))) {
        return false;
    }
    if (sc.character(fs.dateSeparator)) {
        if (!sc.number(n3, l3)) {
            return false;
        }
        switch (order) {
        case DateOrder::MDY:
            y = n3, yearLength = l3, m = n1, d = n2;
            break;
        case DateOrder::DMY:
            y = n3, yearLength = l3, m = n2, d = n1;
            break;
        case DateOrder::YMD:
            y = n1, yearLength = l1, m = n2, d = n3;
            break;
        }
        if (yearLength <= 2) {
            const int base = QDate::currentDate().year() - fs.twoDigitYearCenturyWindow;
            y += base / 100 * 100;
            if (fs.twoDigitYearCenturyWindow > 0 && y < base) {
                y += 100;
            }
        }
    } else {
        y = QDate::currentDate().year();
        if (order == DateOrder::DMY) {
            d = n1, m = n2;
        } else {
            m = n1, d = n2;
        }
    }
    sc.character(fs.dateSeparator);
    sc.blanks();
    return TryEncodeDate(y, m, d, out);
}

bool scanTime(Scanner &sc, DateTime &out, const FormatSettings &fs)
{
    sc.blanks();
    int baseHour = -1;
    auto amPm = [&] {
        if (sc.word(fs.timeAmString) || sc.word(QStringLiteral("AM"))) {
            baseHour = 0;
        } else if (sc.word(fs.timePmString) || sc.word(QStringLiteral("PM"))) {
            baseHour = 12;
        }
    };
    amPm();
    if (baseHour >= 0) {
        sc.blanks();
    }
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!sc.number(hour, length)) {
        return false;
    }
    if (sc.character(fs.timeSeparator)) {
        if (!sc.number(minute, length)) {
            return false;
        }
        if (sc.character(fs.timeSeparator)) {
            if (!sc.number(second, length)) {
                return false;
            }
            if (sc.character(fs.decimalSeparator) && !sc.number(msec, length)) {
                return false;
            }
        }
    }
    if (baseHour < 0) {
        sc.blanks();
        amPm();
    }
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12) {
            return false;
        }
        hour = (hour == 12 ? 0 : hour) + baseHour;
    }
    sc.blanks();
    return TryEncodeTime(hour, minute, second, msec, out);
}

} // namespace

QString FormatDateTime(const QString &format, DateTime value, const FormatSettings &fs)
{
    const Parts parts = decode(value);
    Formatter f(parts, fs);
    f.append(format.isEmpty() ? QStringLiteral("c") : format, 0);
    return f.result();
}

QString DateToStr(DateTime value, const FormatSettings &fs)
{
    return FormatDateTime(QStringLiteral("ddddd"), value, fs);
}

QString TimeToStr(DateTime value, const FormatSettings &fs)
{
    return FormatDateTime(QStringLiteral("tt"), value, fs);
}

QString DateTimeToStr(DateTime value, const FormatSettings &fs)
{
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

bool TryStrToDate(const QString &text, DateTime &out, const FormatSettings &fs)
{
    Scanner sc{text};
    DateTime value;
    if (!scanDate(sc, value, fs) || !sc.atEnd()) {
        return false;
    }
    out = value;
    return true;
}

DateTime StrToDate(const QString &text, const FormatSettings &fs)
{
    DateTime value;
    if (!TryStrToDate(text, value, fs)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    }
    return value;
}

bool TryStrToTime(const QString &text, DateTime &out, const FormatSettings &fs)
{
    Scanner sc{text};
    DateTime value;
    if (!scanTime(sc, value, fs) || !sc.atEnd()) {
        return false;
    }
    out = value;
    return true;
}

DateTime StrToTime(const QString &text, const FormatSettings &fs)
{
    DateTime value;
    if (!TryStrToTime(text, value, fs)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    }
    return value;
}

bool TryStrToDateTime(const QString &text, DateTime &out, const FormatSettings &fs)
{
    Scanner sc{text};
    DateTime date;
    DateTime time;
    if (scanDate(sc, date, fs) && (sc.atEnd() || (scanTime(sc, time, fs) && sc.atEnd()))) {
        out = ComposeDateTime(date, time);
        return true;
    }
    return TryStrToTime(text, out, fs);
}

DateTime StrToDateTime(const QString &text, const FormatSettings &fs)
{
    DateTime value;
    if (!TryStrToDateTime(text, value, fs)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
    return value;
}
