/*
 * Checks number formatting by FloatToStrF and the %-style Format function, mostly under French
 * settings. The tables pass a pattern with a list of Variants, so the type held by each Variant is
 * part of what is tested: the error table shows that a specifier refuses an argument of the wrong
 * type. Invariant settings get a short test of their own, because their currency layout differs.
 */
#include "platform/value/econverterror.h"
#include "platform/value/format.h"
#include "platform/value/numbertext.h"

#include <QTest>

// The meta-type declarations let addColumn use these types as table columns.
Q_DECLARE_METATYPE(FloatFormat)
Q_DECLARE_METATYPE(QList<Variant>)

class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void floatToStrF_data();
    void floatToStrF();
    void format_data();
    void format();
    void invariantAmounts();
    void errors_data();
    void errors();
};

void TestFormat::floatToStrF_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<FloatFormat>("format");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("french");
    // For Fixed, Number and Currency, precision limits the significant digits and digits sets the
    // number of decimals.
    QTest::newRow("fixed") << 1234.5 << FloatFormat::Fixed << 15 << 2 << "1234,50";
    // 0.125 is exact in binary, so this is a true tie, and it goes up to 0,13 and not to the even
    // 0,12.
    QTest::newRow("fixed rounds half up") << 0.125 << FloatFormat::Fixed << 15 << 2 << "0,13";
    QTest::newRow("fixed no decimals") << 2.5 << FloatFormat::Fixed << 15 << 0 << "3";
    // 1e20 has 21 digits before the separator, more than the precision of 15, so the output falls
    // back to scientific notation.
    QTest::newRow("fixed past precision") << 1e20 << FloatFormat::Fixed << 15 << 2 << "1E20";
    // A negative value that rounds to zero loses its sign.
    QTest::newRow("fixed rounds to zero") << -0.001 << FloatFormat::Fixed << 15 << 2 << "0,00";
    QTest::newRow("number") << -1234567.5 << FloatFormat::Number << 15 << 1 << "-1 234 567,5";
    QTest::newRow("currency") << 1234.5 << FloatFormat::Currency << 15 << 2 << "1 234,50 €";
    QTest::newRow("negative currency") << -3.0 << FloatFormat::Currency << 15 << 2 << "-3,00 €";
    // For Exponent, precision counts the mantissa digits, so 1.2345 becomes 1,235 with four. Here
    // digits is the minimum length of the exponent, which gives "+03".
    QTest::newRow("exponent") << 1234.5 << FloatFormat::Exponent << 4 << 2 << "1,235E+03";
    QTest::newRow("exponent negative") << -0.00012 << FloatFormat::Exponent << 2 << 1 << "-1,2E-4";
    QTest::newRow("exponent zero") << 0.0 << FloatFormat::Exponent << 3 << 2 << "0,00E+00";
    QTest::newRow("general precision") << 2.0 / 3 << FloatFormat::General << 4 << 0 << "0,6667";
}

void TestFormat::floatToStrF()
{
    QFETCH(double, value);
    QFETCH(FloatFormat, format);
    QFETCH(int, precision);
    QFETCH(int, digits);
    QFETCH(QString, french);
    QCOMPARE(FloatToStrF(value, format, precision, digits, FormatSettings::french()), french);
}

void TestFormat::format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<Variant>>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << "Certificat personnel non trouvé : %s.crt" << QList<Variant>{"client"}
                          << "Certificat personnel non trouvé : client.crt";
    QTest::newRow("integer") << "%d" << QList<Variant>{42} << "42";
    QTest::newRow("64-bit integer") << "%d" << QList<Variant>{qint64(1) << 40} << "1099511627776";
    QTest::newRow("width") << "[%5d]" << QList<Variant>{42} << "[   42]";
    QTest::newRow("left") << "[%-5d]" << QList<Variant>{42} << "[42   ]";
    // Precision on an integer is a minimum digit count filled with zeros, and the sign is not
    // counted in it.
    QTest::newRow("digits") << "%.4d" << QList<Variant>{-5} << "-0005";
    QTest::newRow("hex") << "%x" << QList<Variant>{255} << "FF";
    // The argument is a 32-bit int, so its bit pattern gives eight hex digits. The next row reads
    // the same bits as an unsigned number, 2^32 - 1.
    QTest::newRow("hex negative") << "%x" << QList<Variant>{-1} << "FFFFFFFF";
    QTest::newRow("unsigned") << "%u" << QList<Variant>{-1} << "4294967295";
    // For text, precision is a maximum length.
    QTest::newRow("text cut") << "%.2s" << QList<Variant>{"abc"} << "ab";
    // The width is only a minimum: a text longer than 2 characters is not cut.
    QTest::newRow("fixed") << "TotAPayer=%2.2f" << QList<Variant>{3.14159} << "TotAPayer=3,14";
    QTest::newRow("fixed zero width") << "%0.2f" << QList<Variant>{1234.5} << "1234,50";
    QTest::newRow("fixed default decimals") << "%f" << QList<Variant>{1.0} << "1,00";
    // The raw value counts ten-thousandths, so 12345 is 1.2345 and prints as 1,23.
    QTest::newRow("fixed currency") << "%f" << QList<Variant>{Currency::fromRaw(12345)} << "1,23";
    QTest::newRow("number") << "%n" << QList<Variant>{1234567.891} << "1 234 567,89";
    QTest::newRow("money") << "%2.2m" << QList<Variant>{1234.5} << "1 234,50 €";
    QTest::newRow("money negative") << "%2.2m" << QList<Variant>{-1234.5} << "-1 234,50 €";
    QTest::newRow("money four decimals") << "%2.4m" << QList<Variant>{1.5} << "1,5000 €";
    // Without a precision, %e writes 15 mantissa digits and an exponent of at least three.
    QTest::newRow("scientific") << "%e" << QList<Variant>{1234.5} << "1,23450000000000E+003";
    QTest::newRow("general") << "%g" << QList<Variant>{0.5} << "0,5";
    // An index also moves the position for what follows: after %1: and %0:, the plain %s takes
    // argument 1, hence the second "b".
    QTest::newRow("indexes") << "%1:s %0:s %s" << QList<Variant>{"a", "b"} << "b a b";
    // The star takes its width from the list, so 4 is used up first and 7 is the number printed.
    QTest::newRow("star width") << "[%*d]" << QList<Variant>{4, 7} << "[   7]";
    QTest::newRow("percent") << "100%%" << QList<Variant>{} << "100%";
    QTest::newRow("several") << "contrat: %d, Solde=%2.2f" << QList<Variant>{12, -0.5}
                             << "contrat: 12, Solde=-0,50";
}

void TestFormat::format()
{
    QFETCH(QString, format);
    QFETCH(QList<Variant>, args);
    QFETCH(QString, expected);
    QCOMPARE(Format(format, args, FormatSettings::french()), expected);
}

// Invariant settings put the currency sign in front, do not group the digits, and show negative
// amounts in parentheses instead of with a minus.
void TestFormat::invariantAmounts()
{
    const FormatSettings fs = FormatSettings::invariant();
    QCOMPARE(Format(QStringLiteral("%2.2m"), {1234.5}, fs), QStringLiteral("¤1234.50"));
    QCOMPARE(Format(QStringLiteral("%2.2m"), {-1234.5}, fs), QStringLiteral("(¤1234.50)"));
    QCOMPARE(Format(QStringLiteral("%2.2f"), {2.5}, fs), QStringLiteral("2.50"));
}

void TestFormat::errors_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<Variant>>("args");
    QTest::addColumn<QString>("message");
    // The message quotes the whole pattern, not just the failing specifier, as the "abc %" row
    // shows.
    const QString invalid = QStringLiteral("Format '%1' invalid or incompatible with argument");
    QTest::newRow("text for d") << "%d" << QList<Variant>{"a"} << invalid.arg("%d");
    // Arguments are not converted to suit the specifier: an integer is refused for %s, and 5 is
    // refused for %f although 5.0 would fit.
    QTest::newRow("integer for s") << "%s" << QList<Variant>{1} << invalid.arg("%s");
    QTest::newRow("integer for f") << "%f" << QList<Variant>{5} << invalid.arg("%f");
    QTest::newRow("null for s") << "%s" << QList<Variant>{Variant::null()} << invalid.arg("%s");
    QTest::newRow("unknown type") << "%q" << QList<Variant>{1} << invalid.arg("%q");
    QTest::newRow("percent at the end") << "abc %" << QList<Variant>{1} << invalid.arg("abc %");
    // Running out of arguments has its own message, distinct from a type mismatch.
    QTest::newRow("missing argument") << "%s and %s" << QList<Variant>{"a"}
                                      << QStringLiteral("No argument for format '%s and %s'");
}

void TestFormat::errors()
{
    QFETCH(QString, format);
    QFETCH(QList<Variant>, args);
    QFETCH(QString, message);
    try {
        Format(format, args, FormatSettings::french());
        QFAIL("no exception");
    } catch (const EConvertError &e) {
        QCOMPARE(e.message(), message);
    }
}

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
