/*
 * Pins down the exact results of the shared text, number, date and path helpers, edge cases
 * included. Most tests come in pairs: a _data slot fills a table of inputs and expected results,
 * and the slot of the same name fetches one row and compares. The others call the helpers
 * directly, mostly where an exception is expected or a fixed setup is needed. The rows are the
 * contract: a changed expectation means changed behaviour for callers of the helper.
 */
#include "shared/rudid32.h"

#include "platform/value/eassertionfailed.h"
#include "platform/value/eintoverflow.h"
#include "platform/value/erangeerror.h"
#include "platform/value/evarianterror.h"

#include <QTemporaryDir>
#include <QTest>

// Qt Test finds a table by its name, the test's name plus _data, and runs the test once for each
// row. Renaming one slot of a pair without the other breaks the link.
class TestTextUtils : public QObject
{
    Q_OBJECT

private slots:
    void extractField_data();
    void extractField();
    void extractFieldAny_data();
    void extractFieldAny();
    void icwq_data();
    void icwq();
    void icwqErrorMarker();
    void extractAfterNth_data();
    void extractAfterNth();
    void textHelpers();
    void padding_data();
    void padding();
    void removeAccents_data();
    void removeAccents();
    void escapes_data();
    void escapes();
    void columnLetters_data();
    void columnLetters();
    void strToIntZero_data();
    void strToIntZero();
    void strToFloatZero_data();
    void strToFloatZero();
    void variants();
    void rounding_data();
    void rounding();
    void floatToStr2Dec_data();
    void floatToStr2Dec();
    void elapsedSeconds();
    void backslashes_data();
    void backslashes();
    void extractDir_data();
    void extractDir();
    void extensions_data();
    void extensions();
    void longPaths();
    void cleanFileName_data();
    void cleanFileName();
    void dirExists();
};

void TestTextUtils::extractField_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Fields count from 1. A backslash before the separator joins instead of splitting and is
    // itself removed, so a;b\;c;d has the fields a, b;c and d.
    QTest::newRow("escaped separator") << "a;b\\;c;d" << 2 << "b;c";
    // Before any character but the separator the backslash is ordinary text and stays.
    QTest::newRow("other escape kept") << "a\\xb" << 1 << "a\\xb";
    // Two backslashes are taken as a pair and both kept. The second one therefore does not escape
    // the semicolon, and the field ends there.
    QTest::newRow("double backslash kept") << "a\\\\;b" << 1 << "a\\\\";
    QTest::newRow("final backslash dropped") << "a;b\\" << 2 << "b";
    QTest::newRow("first") << "a;b;c" << 1 << "a";
    QTest::newRow("last") << "a;b;c" << 3 << "c";
    QTest::newRow("empty field") << "a;;c" << 2 << "";
    // A field number past the end or of zero gives an empty text, the same as a field that is
    // really empty; callers can't tell them apart.
    QTest::newRow("past the end") << "a;b" << 3 << "";
    QTest::newRow("zero") << "a;b" << 0 << "";
    QTest::newRow("empty text") << "" << 1 << "";
    QTest::newRow("blanks kept") << " a ; b " << 2 << " b ";
}

void TestTextUtils::extractField()
{
    QFETCH(QString, s);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(ExtractField(s, n, u';'), expected);
}

void TestTextUtils::extractFieldAny_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("seps");
    QTest::addColumn<QString>("expected");
    // A dollar sign with two hex digits names one separator by its code: $09 is the tab, so the
    // semicolons no longer split and field 2 is c;d.
    QTest::newRow("tab code") << "a;b\tc;d\te" << 2 << "$09"
                              << "c;d";
    QTest::newRow("semicolon code") << "a;b,c" << 2 << "$3B"
                                    << "b,c";
    // Without a code, each character of the list is a separator by itself, so a;b,c has three
    // fields.
    QTest::newRow("either character") << "a;b,c" << 3 << ";,"
                                      << "c";
    QTest::newRow("escaped any separator") << "a\\,b;c" << 1 << ";,"
                                           << "a,b";
    // A dollar sign alone is a plain separator character.
    QTest::newRow("$ not a code") << "a$b" << 2 << "$"
                                  << "b";
    // Code zero is not taken as a code. The characters $ and 0 then both split, which turns a$b0c
    // into a, b and c.
    QTest::newRow("zero code is plain text") << "a$b0c" << 2 << "$00"
                                             << "b";
}

void TestTextUtils::extractFieldAny()
{
    QFETCH(QString, s);
    QFETCH(int, n);
    QFETCH(QString, seps);
    QFETCH(QString, expected);
    QCOMPARE(ExtractFieldAny(s, n, seps), expected);
}

void TestTextUtils::icwq_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Quotes protect the separator and are dropped from the result.
    QTest::newRow("quoted separator") << "a;'b;c';d" << 2 << "b;c";
    QTest::newRow("doubled quote inside quotes") << "'x''y'" << 1 << "x'y";
    // A doubled quote becomes one quote even outside a quoted part, while a single one in the
    // middle of a field stays as it is.
    QTest::newRow("doubled quote unquoted") << "ab''c" << 1 << "ab'c";
    QTest::newRow("single quote unquoted") << "ab'c" << 1 << "ab'c";
    // Text after the closing quote is joined to the quoted part.
    QTest::newRow("text after closing quote") << "'ab'cd" << 1 << "abcd";
    // A text of one character comes back whole whatever the field number. That is also why a lone
    // separator gives itself in the next row and not an empty field.
    QTest::newRow("one character, any field") << "z" << 3 << "z";
    QTest::newRow("lone separator") << ";" << 1 << ";";
    QTest::newRow("empty") << "" << 1 << "";
    QTest::newRow("last field") << "a;b;c" << 3 << "c";
    QTest::newRow("missing field") << "a;b" << 4 << "";
    // Here the two quotes open and close an empty field; they are not read as a doubled quote,
    // which would give one quote character.
    QTest::newRow("empty quoted field") << "a;'';c" << 2 << "";
}

void TestTextUtils::icwq()
{
    QFETCH(QString, s);
    QFETCH(int, n);
    QFETCH(QString, expected);
    // The leading :: is needed: inside this class the plain name would find the test slot and not
    // the helper.
    QCOMPARE(::icwq(s, n, u';', u'\''), expected);
}

void TestTextUtils::icwqErrorMarker()
{
    // The catch block is written out because the message matters too: it must repeat all four
    // arguments, in order, separated by commas. Reaching QFAIL means nothing was thrown.
    try {
        ::icwq(QStringLiteral("a;§§ERROR§§"), 2, u';', u'"');
        QFAIL("no assertion");
    } catch (const EAssertionFailed &e) {
        QCOMPARE(e.message(), QStringLiteral("Erreur !!! icwq(a;§§ERROR§§,2,;,\")"));
    }
}

void TestTextUtils::extractAfterNth_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // The result is everything after the nth separator, further separators included. Zero skips
    // nothing and gives the whole text, while a missing separator gives an empty one. A negative
    // count throws, as textHelpers checks.
    QTest::newRow("port") << "host:80" << 1 << "80";
    QTest::newRow("second") << "a:b:c" << 2 << "c";
    QTest::newRow("nothing after") << "a:" << 1 << "";
    QTest::newRow("not found") << "abc" << 1 << "";
    QTest::newRow("zero is the whole text") << "a:b" << 0 << "a:b";
}

void TestTextUtils::extractAfterNth()
{
    QFETCH(QString, s);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(ExtractAfterNth(s, n, u':'), expected);
}

void TestTextUtils::textHelpers()
{
    QVERIFY(StrStartsWith(QStringLiteral("Abc"), QStringLiteral("Ab")));
    QVERIFY(!StrStartsWith(QStringLiteral("Abc"), QStringLiteral("ab")));
    // An empty prefix matches every text.
    QVERIFY(StrStartsWith(QStringLiteral("Abc"), QString()));
    QVERIFY(!StrStartsWith(QStringLiteral("A"), QStringLiteral("Ab")));
    QCOMPARE(RepeatChar(u'-', 3), QStringLiteral("---"));
    QCOMPARE(RepeatChar(u'-', -1), QString());
    QCOMPARE(TwoDigits(7), QStringLiteral("07"));
    QCOMPARE(TwoDigits(0), QStringLiteral("00"));
    QCOMPARE(TwoDigits(42), QStringLiteral("42"));
    // 100 no longer fits two digits and shows as ++, but 256 is out of range and throws.
    QCOMPARE(TwoDigits(100), QStringLiteral("++"));
    QVERIFY_THROWS_EXCEPTION(ERangeError, TwoDigits(256));
    QVERIFY_THROWS_EXCEPTION(ERangeError, ExtractAfterNth(QStringLiteral("a"), -1, u':'));
    QString s;
    AppendWithSep(s, QStringLiteral(", "), QStringLiteral("a"));
    // The separator is left out only while the target is empty. An empty piece still adds one, so
    // the text grows from "a" to "a, " and then to "a, , b".
    AppendWithSep(s, QStringLiteral(", "), QString());
    AppendWithSep(s, QStringLiteral(", "), QStringLiteral("b"));
    QCOMPARE(s, QStringLiteral("a, , b"));
    QCOMPARE(IfStr(true, QStringLiteral("y"), QStringLiteral("n")), QStringLiteral("y"));
    QCOMPARE(IfStr(false, QStringLiteral("y"), QStringLiteral("n")), QStringLiteral("n"));
    QCOMPARE(RemoveQuotes(QStringLiteral("\"ab\"")), QStringLiteral("ab"));
    QCOMPARE(RemoveQuotes(QStringLiteral("\"\"")), QString());
    // Quotes go only as a pair. A single character can't be both the opening and the closing
    // quote, so it stays.
    QCOMPARE(RemoveQuotes(QStringLiteral("\"")), QStringLiteral("\""));
    QCOMPARE(RemoveQuotes(QStringLiteral("\"ab")), QStringLiteral("\"ab"));
    // The array is indexed by the bool itself, so the text for false must come first.
    QCOMPARE(QString(BoolStrings[true]), QStringLiteral("True"));
    QCOMPARE(QString(BoolStrings[false]), QStringLiteral("False"));
}

void TestTextUtils::padding_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("len");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("padded") << "123" << 5 << "00123"
                            << "12300";
    // Both functions cut a longer text at its right end: PadLeft also keeps the first five
    // characters, 12345, and not the last five.
    QTest::newRow("cut") << "123456" << 5 << "12345"
                         << "12345";
    QTest::newRow("exact") << "12" << 2 << "12"
                           << "12";
    QTest::newRow("zero length") << "12" << 0 << ""
                                 << "";
    // A negative length counts as zero.
    QTest::newRow("negative length") << "12" << -3 << ""
                                     << "";
}

void TestTextUtils::padding()
{
    QFETCH(QString, s);
    QFETCH(int, len);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QCOMPARE(PadLeft(s, u'0', len), left);
    QCOMPARE(PadRight(s, u'0', len), right);
    // This check does not depend on the row. It shows that the fill character is a parameter and
    // not fixed to zero.
    QCOMPARE(PadRight(QStringLiteral("ab"), u' ', 4), QStringLiteral("ab  "));
}

void TestTextUtils::removeAccents_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("expected");
    // A ligature becomes two letters, so the result can be longer than the input.
    QTest::newRow("ligatures") << "Œuvre Ærø Ça"
                               << "OEuvre AEro Ca";
    QTest::newRow("eszett unchanged") << "Straße"
                                      << "Straße";
    QTest::newRow("upper row") << "ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝŶŸ"
                               << "AAAAAACEEEEIIIIDNOOOOOOUUUUYYY";
    QTest::newRow("lower row") << "àáâãäåçèéêëìíîïðñòóôõöøùúûüýÿŷ"
                               << "aaaaaaceeeeiiiidnoooooouuuuyyy";
    QTest::newRow("caron and ligatures") << "ŠšŽžœæ"
                                         << "SsZzoeae";
    // The multiplication and division signs lie among the accented letters in Latin-1 and must not
    // be caught with them. Ł also stays, although it looks like an L with a mark.
    QTest::newRow("left alone") << "×÷Þþ€Ł"
                                << "×÷Þþ€Ł";
}

void TestTextUtils::removeAccents()
{
    QFETCH(QString, s);
    QFETCH(QString, expected);
    QCOMPARE(RemoveAccents(s), expected);
}

void TestTextUtils::escapes_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("json");
    // XML replaces all five markup characters, the single quote included. JSON has no need to
    // escape that one and leaves this text alone.
    QTest::newRow("markup") << "<a & 'b'>"
                            << "&lt;a &amp; &apos;b&apos;&gt;"
                            << "<a & 'b'>";
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say &quot;hi&quot;"
                                  << "say \\\"hi\\\"";
    // JSON doubles the backslash but leaves the slash as it is.
    QTest::newRow("backslash and slash") << "a\\b/c"
                                         << "a\\b/c"
                                         << "a\\\\b/c";
    // The JSON form uses the short escapes, while XmlEscape passes control characters through
    // unchanged.
    QTest::newRow("named controls")
        << QStringLiteral("\b\t\n\f\r") << QStringLiteral("\b\t\n\f\r") << "\\b\\t\\n\\f\\r";
    QTest::newRow("other controls")
        << QStringLiteral("a\x01z\x1f\x0b") << QStringLiteral("a\x01z\x1f\x0b")
        << "a\\u0001z\\u001F\\u000B";
    QTest::newRow("non-ASCII unchanged") << "é€"
                                         << "é€"
                                         << "é€";
}

void TestTextUtils::escapes()
{
    QFETCH(QString, s);
    QFETCH(QString, xml);
    QFETCH(QString, json);
    QCOMPARE(XmlEscape(s), xml);
    QCOMPARE(JsonEscape(s), json);
}

void TestTextUtils::columnLetters_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // The index starts at 0. There are 26 names of one letter and 676 of two, 702 in all, so 701
    // is the last two-letter name, ZZ, and 702 starts the next length. A negative index gives a
    // question mark.
    QTest::newRow("0") << 0 << "A";
    QTest::newRow("25") << 25 << "Z";
    QTest::newRow("26") << 26 << "AA";
    QTest::newRow("27") << 27 << "AB";
    QTest::newRow("51") << 51 << "AZ";
    QTest::newRow("52") << 52 << "BA";
    QTest::newRow("701") << 701 << "ZZ";
    QTest::newRow("702") << 702 << "AAA";
    QTest::newRow("-1") << -1 << "?";
}

void TestTextUtils::columnLetters()
{
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(ColumnLetters(index), expected);
}

void TestTextUtils::strToIntZero_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("expected");
    // Hex is accepted with either prefix.
    QTest::newRow("hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("leading blank") << " 12" << 12;
    // A blank may come before the number but not after it. Text that can't be read gives 0, which
    // callers can't tell from a real zero.
    QTest::newRow("trailing blank") << "12 " << 0;
    QTest::newRow("trailing letter") << "12a" << 0;
    QTest::newRow("negative") << "-7" << -7;
    // This is one more than the largest 32-bit int, 2147483647. It gives 0 and does not wrap to a
    // negative number.
    QTest::newRow("above 32 bits") << "2147483648" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestTextUtils::strToIntZero()
{
    QFETCH(QString, s);
    QFETCH(int, expected);
    QCOMPARE(StrToIntZero(s), expected);
}

void TestTextUtils::strToFloatZero_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<double>("expected");
    // Comma and point both work as the decimal sign, but grouping does not: with both in one text
    // the result is 0.
    QTest::newRow("comma") << "3,5" << 3.5;
    QTest::newRow("point") << "3.5" << 3.5;
    QTest::newRow("thousands and point") << "1,234.5" << 0.0;
    // The comma also works before an exponent: -1.5 times 100 is -150.
    QTest::newRow("exponent") << "-1,5e2" << -150.0;
    QTest::newRow("trailing blank") << "3,5 " << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
}

void TestTextUtils::strToFloatZero()
{
    QFETCH(QString, s);
    QFETCH(double, expected);
    QCOMPARE(StrToFloatZero(s), expected);
}

void TestTextUtils::variants()
{
    // Null and unassigned variants both give the fallback. Text that can't be converted throws
    // instead, unlike StrToFloatZero, which turns it into 0.
    QCOMPARE(VarToFloatZero(Variant::null()), 0.0);
    QCOMPARE(VarToFloatZero(Variant()), 0.0);
    QCOMPARE(VarToFloatZero(Variant(2.5)), 2.5);
    QVERIFY_THROWS_EXCEPTION(EVariantError, VarToFloatZero(Variant("abc")));
    QCOMPARE(VarToBoolFalse(Variant::null()), false);
    QCOMPARE(VarToBoolFalse(Variant(true)), true);
    QVERIFY_THROWS_EXCEPTION(EVariantError, VarToBoolFalse(Variant("peut-être")));
    const QString dflt = QStringLiteral("n/a");
    QCOMPARE(VarToStrDefault(Variant::null(), dflt), dflt);
    QCOMPARE(VarToStrDefault(Variant(), dflt), dflt);
    // Text made only of blanks, tabs or line ends counts as missing. Otherwise the value comes
    // back untrimmed, and the number 0 is a value, not a gap.
    QCOMPARE(VarToStrDefault(Variant("   "), dflt), dflt);
    QCOMPARE(VarToStrDefault(Variant(QStringLiteral("\t\r\n")), dflt), dflt);
    QCOMPARE(VarToStrDefault(Variant(" x "), dflt), QStringLiteral(" x "));
    QCOMPARE(VarToStrDefault(Variant(0), dflt), QStringLiteral("0"));
}

void TestTextUtils::rounding_data()
{
    // Both columns hold raw Currency values in units of 1/10000, so 1250 is 0.125 and the expected
    // 1200 is 0.12.
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("cents");
    // An exact half goes to the even neighbour: 0.125 to 0.12, but 0.135 to 0.14. Negative amounts
    // mirror the positive ones.
    QTest::newRow("0.125 down to even") << qint64(1250) << qint64(1200);
    QTest::newRow("0.135 up to even") << qint64(1350) << qint64(1400);
    QTest::newRow("-0.125") << qint64(-1250) << qint64(-1200);
    // One raw unit above the half is no longer a tie and rounds up to 0.13.
    QTest::newRow("0.1251 up") << qint64(1251) << qint64(1300);
    QTest::newRow("whole") << qint64(70000) << qint64(70000);
    // As an integer, 26750 is an exact tie and goes to 2.68. The double 2.675 lies slightly below
    // the half, which is why the table starts from raw values.
    QTest::newRow("2.675 up to even") << qint64(26750) << qint64(26800);
    QTest::newRow("-2.675 down to even") << qint64(-26750) << qint64(-26800);
}

void TestTextUtils::rounding()
{
    QFETCH(qint64, raw);
    QFETCH(qint64, cents);
    QCOMPARE(RoundCurrency2(Currency::fromRaw(raw)).raw(), cents);
    QCOMPARE(RoundToCurrency8(1.23456789).raw(), qint64(12346));
    // The smallest Currency step is 0.0001. Both values lie just under half of it, 0.00005, and
    // must give 0.
    QCOMPARE(RoundToCurrency8(0.00004999999).raw(), qint64(0));
    QCOMPARE(RoundToCurrency8(0.000049999999).raw(), qint64(0));
}

void TestTextUtils::floatToStr2Dec_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.5") << 2.5 << "2.50";
    QTest::newRow("-3") << -3.0 << "-3.00";
    QTest::newRow("3") << 3.0 << "3.00";
    QTest::newRow("rounded") << 1234.5678 << "1234.57";
    QTest::newRow("small") << 0.004 << "0.00";
    // A negative value that rounds to zero loses its minus sign.
    QTest::newRow("negative rounding to zero") << -0.001 << "0.00";
    // A double can't hold this number exactly; the nearest one it can hold ends in 680, and that
    // is what is written.
    QTest::newRow("18 whole digits") << 123456789012345678.0 << "123456789012345680.00";
    // Large values are written out in full, never with an exponent.
    QTest::newRow("beyond 18 whole digits") << 1e20 << "100000000000000000000.00";
    QTest::newRow("negative beyond 18 whole digits") << -2.5e19 << "-25000000000000000000.00";
}

void TestTextUtils::floatToStr2Dec()
{
    QFETCH(double, x);
    QFETCH(QString, expected);
    const FormatSettings before = FormatSettings::current();
    // French settings are made current to show that the result keeps its point whatever they say.
    // The earlier settings are put back afterwards, so that later code does not run with the
    // French ones.
    FormatSettings::setCurrent(FormatSettings::french());
    QCOMPARE(FloatToStr2Dec(x), expected);
    FormatSettings::setCurrent(before);
}

void TestTextUtils::elapsedSeconds()
{
    const DateTime t(45000.25);
    // A DateTime counts days, so 1.5 days give 1.5 * 86400 = 129600 seconds. The result is the
    // second argument minus the first, negative when they are in reverse order.
    QCOMPARE(ElapsedSeconds(t, DateTime(t.toDouble() + 1.5)), 129600);
    QCOMPARE(ElapsedSeconds(t, t), 0);
    QCOMPARE(ElapsedSeconds(DateTime(1.5), DateTime(0.0)), -129600);
    // 25000 days are 2160000000 seconds, above the int limit of 2147483647. The 24855 days below
    // give 2147472000, which just fits.
    QVERIFY_THROWS_EXCEPTION(EIntOverflow, ElapsedSeconds(DateTime(0.0), DateTime(25000.0)));
    QCOMPARE(ElapsedSeconds(DateTime(0.0), DateTime(24855.0)), 24855 * 86400);
}

void TestTextUtils::backslashes_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("excluded");
    QTest::addColumn<QString>("included");
    QTest::newRow("empty") << ""
                           << ""
                           << ".\\";
    QTest::newRow("drive") << "C:"
                           << "C:"
                           << "C:.\\";
    // The backslash of a root is part of its name, so ExcludeBackslash keeps it; the lone
    // backslash in the last row is the same case.
    QTest::newRow("drive root") << "C:\\"
                                << "C:\\"
                                << "C:\\";
    QTest::newRow("folder") << "C:\\dir"
                            << "C:\\dir"
                            << "C:\\dir\\";
    QTest::newRow("folder with backslash") << "C:\\dir\\"
                                           << "C:\\dir"
                                           << "C:\\dir\\";
    QTest::newRow("lone backslash") << "\\"
                                    << "\\"
                                    << "\\";
}

void TestTextUtils::backslashes()
{
    QFETCH(QString, s);
    QFETCH(QString, excluded);
    QFETCH(QString, included);
    QCOMPARE(ExcludeBackslash(s), excluded);
    QCOMPARE(IncludeBackslash(s), included);
}

void TestTextUtils::extractDir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file in folder") << "C:\\dir\\f.txt"
                                    << "C:\\dir";
    // The separator before the file name is dropped except at the root, where C: alone would be
    // another place.
    QTest::newRow("file at root") << "C:\\f.txt"
                                  << "C:\\";
    QTest::newRow("drive relative") << "C:f.txt"
                                    << "C:";
    QTest::newRow("bare name") << "f.txt"
                               << "";
    QTest::newRow("forward slashes are no separators") << "a/b/c.txt"
                                                       << "";
}

void TestTextUtils::extractDir()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ExtractDir(path), expected);
}

void TestTextUtils::extensions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("ext");
    // The two functions look at the path differently. HasExtension ignores a point in a folder
    // name, while ExtractExtNoDot takes whatever follows the last point, here x\file. Its result
    // is an extension only when HasExtension is true.
    QTest::newRow("point in folder only") << "C:\\dir.x\\file" << false << "x\\file";
    // A final point counts as an extension that is empty, so an empty result alone does not mean
    // there is none.
    QTest::newRow("final point") << "file." << true << "";
    QTest::newRow("double extension") << "a.tar.gz" << true << "gz";
    QTest::newRow("none") << "file" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestTextUtils::extensions()
{
    QFETCH(QString, path);
    QFETCH(bool, has);
    QFETCH(QString, ext);
    QCOMPARE(HasExtension(path), has);
    QCOMPARE(ExtractExtNoDot(path), ext);
}

void TestTextUtils::longPaths()
{
    // 251 letters and the four characters of \f.x make 255, the longest path that ExtractDir and
    // HasExtension accept.
    const QString at255 = QString(251, u'a') + QStringLiteral("\\f.x");
    QCOMPARE(at255.size(), 255);
    QCOMPARE(ExtractDir(at255), QString(251, u'a'));
    QVERIFY(HasExtension(at255));
    const QString at256 = u'a' + at255;
    QVERIFY_THROWS_EXCEPTION(ERangeError, ExtractDir(at256));
    QVERIFY_THROWS_EXCEPTION(ERangeError, HasExtension(at256));
    // One character more makes the other two throw, but ExtractExtNoDot still works at this
    // length.
    QCOMPARE(ExtractExtNoDot(at256), QStringLiteral("x"));
}

void TestTextUtils::cleanFileName_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("expected");
    // Each forbidden character becomes an underscore, while three points in a row are removed
    // without a replacement.
    QTest::newRow("forbidden and dots") << "a:b?c...d"
                                        << "a_b_cd";
    // Points go in groups of three: four leave one, six leave none.
    QTest::newRow("four dots") << "x....y"
                               << "x.y";
    QTest::newRow("six dots") << "......"
                              << "";
    QTest::newRow("all nine") << "\"*/:<>?\\|"
                              << "_________";
    // Control characters count as forbidden too.
    QTest::newRow("controls") << QStringLiteral("a\tb\x01") << "a_b_";
    QTest::newRow("accents kept") << "Élise.txt"
                                  << "Élise.txt";
}

void TestTextUtils::cleanFileName()
{
    QFETCH(QString, s);
    QFETCH(QString, expected);
    QCOMPARE(CleanFileName(s), expected);
}

void TestTextUtils::dirExists()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Kept to check at the end that DirExists has not changed the current folder of the process.
    const QString before = QDir::currentPath();
    QVERIFY(DirExists(dir.path()));
    QVERIFY(!DirExists(dir.filePath(QStringLiteral("missing"))));
    QFile file(dir.filePath(QStringLiteral("f.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The file is on disk by now, so the answer is false because it is a file and not because the
    // path is missing.
    QVERIFY(!DirExists(file.fileName()));
    QVERIFY(!DirExists(QString()));
    QCOMPARE(QDir::currentPath(), before);
}

// This defines main, as the event log test does too, so each of the two needs its own executable.
QTEST_GUILESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
