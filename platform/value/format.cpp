/*
 * Expands a format string in one pass from left to right. run() copies plain characters and hands
 * each placeholder to placeholder(), which parses index, alignment, width and precision, lets
 * convert() make the text, and pads it. Two cursors are shared by these steps: m_pos in the format
 * and m_arg in the arguments. A bad placeholder or a wrong argument type throws EConvertError, so
 * no partial text is returned.
 */
#include "platform/value/format.h"

#include "platform/value/econverterror.h"
#include "platform/value/numbertext.h"

namespace {

class Formatter
{
public:
    Formatter(const QString &format, const QList<Variant> &args, const FormatSettings &fs)
        : m_format(format)
        , m_args(args)
        , m_fs(fs)
    {
    }

    QString run()
    {
        QString out;
        const qsizetype n = m_format.size();
        while (m_pos < n) {
            const QChar c = m_format[m_pos++];
            if (c != u'%') {
                out.append(c);
                continue;
            }
            // "%%" has to be tested before placeholder(), which would take the second percent sign
            // for a type letter and throw. A single "%" at the end does go there and throws.
            if (m_pos < n && m_format[m_pos] == u'%') {
                out.append(u'%');
                ++m_pos;
                continue;
            }
            out.append(placeholder());
        }
        return out;
    }

private:
    // Marked noreturn because convert() relies on it: its failing branches end here without
    // returning a string.
    [[noreturn]] void invalid() const
    {
        throw EConvertError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(m_format));
    }

    // The only place that checks m_arg against the list, so an index that is too large is accepted
    // while parsing and fails here. Moves on by one, for values and "*" alike.
    const Variant &nextArg()
    {
        if (m_arg >= m_args.size()) {
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(m_format));
        }
        return m_args[m_arg++];
    }

    // A number of the placeholder or "*"; -1 when there is none.
    int number()
    {
        if (m_pos < m_format.size() && m_format[m_pos] == u'*') {
            ++m_pos;
            const Variant &v = nextArg();
            if (v.type() != VarType::Int32) {
                invalid();
            }
            return v.toInt();
        }
        int value = -1;
        // isDigit() is also true for digits of other scripts, for which subtracting '0' would give
        // a wrong number, hence the ASCII test.
        while (m_pos < m_format.size() && m_format[m_pos].isDigit() &&
               m_format[m_pos].unicode() < 128) {
            const int digit = m_format[m_pos].unicode() - u'0';
            // The cap of 1048576 keeps value * 10 + digit within int however many digits follow.
            value = value < 0 ? digit : std::min(value * 10 + digit, 1 << 20);
            ++m_pos;
        }
        return value;
    }

    // The first number may be an index or a width; only a following colon tells. In "%2:-8d" the 2
    // moves m_arg to the third argument, then "-" and 8 are read as alignment and width. In "%8d"
    // there is no colon, so 8 stays the width and the second reading is skipped.
    QString placeholder()
    {
        int width = number();
        if (m_pos < m_format.size() && m_format[m_pos] == u':') {
            ++m_pos;
            // An index missing before the colon, or negative through "*", selects argument 0.
            m_arg = std::max(width, 0);
            width = -1;
        }
        bool left = false;
        if (width < 0 && m_pos < m_format.size() && m_format[m_pos] == u'-') {
            left = true;
            ++m_pos;
        }
        if (width < 0) {
            width = number();
        }
        int precision = -1;
        if (m_pos < m_format.size() && m_format[m_pos] == u'.') {
            ++m_pos;
            precision = number();
            // Reached by a dot without digits and by a negative "*" value; a negative "*" width,
            // in contrast, counts as no width.
            if (precision < 0) {
                invalid();
            }
        }
        if (m_pos >= m_format.size()) {
            invalid();
        }
        const QChar type = m_format[m_pos++].toLower();
        // The value is fetched last, so "%*.*f" takes its arguments in the order width, precision,
        // value.
        const QString text = convert(type, precision, nextArg());
        if (width > text.size()) {
            return left ? text.leftJustified(width) : text.rightJustified(width);
        }
        return text;
    }

    QString convert(QChar type, int precision, const Variant &arg)
    {
        const bool integer = arg.type() == VarType::Int32 || arg.type() == VarType::Int64;
        const bool floating = arg.type() == VarType::Double || arg.type() == VarType::Currency ||
                              arg.type() == VarType::DateTime;
        switch (type.unicode()) {
        case u'd':
        case u'u':
        case u'x': {
            if (!integer) {
                invalid();
            }
            const qint64 value = arg.toInt64();
            quint64 magnitude = 0;
            bool negative = false;
            if (type == u'd') {
                negative = value < 0;
                // Negating in unsigned arithmetic also handles the smallest qint64, whose
                // magnitude does not fit a signed one.
                magnitude =
                    negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
            } else if (arg.type() == VarType::Int32) {
                // Cutting to 32 bits first makes an Int32 of -1 print as FFFFFFFF in hexadecimal,
                // not as sixteen F.
                magnitude = static_cast<quint32>(value);
            } else {
                magnitude = static_cast<quint64>(value);
            }
            QString digits = QString::number(magnitude, type == u'x' ? 16 : 10).toUpper();
            // Zeros are added before the sign, so precision 3 turns -5 into "-005".
            if (precision > digits.size()) {
                digits = digits.rightJustified(precision, u'0');
            }
            return negative ? u'-' + digits : digits;
        }
        case u's': {
            if (arg.type() != VarType::Text) {
                invalid();
            }
            const QString s = arg.toString(m_fs);
            return precision >= 0 ? s.left(precision) : s;
        }
        case u'f':
        case u'n':
        case u'm':
        case u'e':
        case u'g': {
            if (!floating) {
                invalid();
            }
            const double value = arg.toDouble(m_fs);
            switch (type.unicode()) {
            case u'f':
                return FloatToStrF(value, FloatFormat::Fixed, 18, precision < 0 ? 2 : precision,
                                   m_fs);
            case u'n':
                return FloatToStrF(value, FloatFormat::Number, 18, precision < 0 ? 2 : precision,
                                   m_fs);
            case u'm':
                return FloatToStrF(value, FloatFormat::Currency, 18,
                                   precision < 0 ? m_fs.currencyDecimals : precision, m_fs);
            // Here and for g the precision goes in the third argument as a digit count, while f, n
            // and m pass it last as decimals.
            case u'e':
                return FloatToStrF(value, FloatFormat::Exponent, precision < 0 ? 15 : precision, 3,
                                   m_fs);
            default:
                return FloatToStrF(value, FloatFormat::General, precision < 0 ? 15 : precision, 0,
                                   m_fs);
            }
        }
        default:
            invalid();
        }
    }

    // Held by reference, so a Formatter must not outlive the call that supplied them; Format()
    // uses it as a temporary.
    const QString &m_format;
    const QList<Variant> &m_args;
    const FormatSettings &m_fs;
    qsizetype m_pos = 0;
    qsizetype m_arg = 0;
};

} // namespace

QString Format(const QString &format, const QList<Variant> &args, const FormatSettings &fs)
{
    return Formatter(format, args, fs).run();
}
