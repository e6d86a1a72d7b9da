/*
 * Checks the conversion of numbers to text and of text to numbers. Output is compared under French
 * and invariant settings, which differ in decimal separator and grouping. Each floating-point
 * input row picks one of the two, while the integer functions take no settings. For input, each
 * Try function is paired with its throwing form: both must accept the same texts, and a refused
 * text must raise EConvertError.
 */
#include "platform/value/econverterror.h"
#include "platform/value/numbertext.h"

#include <QTest>

#include <limits>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void floatToStr_data();
    void floatToStr();
    void formatFloat_data();
    void formatFloat();
    void strToFloat_data();
    void strToFloat();
    void strToInt_data();
    void strToInt();
    void strToInt64_data();
    void strToInt64();
};

void TestNumberText::floatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("invariant");
    QTest::newRow("zero") << 0.0 << "0"
                          << "0";
    // Negative zero compares equal to zero and prints without a sign.
    QTest::newRow("negative zero") << -0.0 << "0"
                                   << "0";
    QTest::newRow("tenth") << 0.1 << "0,1"
                           << "0.1";
    QTest::newRow("hundred") << 100.0 << "100"
                             << "100";
    QTest::newRow("negative") << -2.5 << "-2,5"
                              << "-2.5";
    // The sum is stored as 0.30000000000000004. Output is limited to 15 significant digits, which
    // hides the error.
    QTest::newRow("sum with binary error") << 0.1 + 0.2 << "0,3"
                                           << "0.3";
    QTest::newRow("third") << 1.0 / 3 << "0,333333333333333"
                           << "0.333333333333333";
    QTest::newRow("two thirds") << 2.0 / 3 << "0,666666666666667"
                                << "0.666666666666667";
    // 1e14 has exactly 15 digits, the longest whole number still written in full. 1e15 needs 16
    // and switches to scientific notation.
    QTest::newRow("1e14 fixed") << 1e14 << "100000000000000"
                                << "100000000000000";
    QTest::newRow("15 digits fixed") << 123456789012345.0 << "123456789012345"
                                     << "123456789012345";
    QTest::newRow("1e15 scientific") << 1e15 << "1E15"
                                     << "1E15";
    QTest::newRow("16 digits") << 1234567890123456.0 << "1,23456789012346E15"
                               << "1.23456789012346E15";
    // Rounding to 15 digits comes before the choice of notation: this value has 15 whole digits,
    // but rounds up to 1E15 and is therefore written as scientific.
    QTest::newRow("rounds up into scientific") << 999999999999999.9 << "1E15"
                                               << "1E15";
    // 0.0001 marks the lower end of plain notation; 0.00001 below already gets an exponent.
    QTest::newRow("1e-4 fixed") << 0.0001 << "0,0001"
                                << "0.0001";
    QTest::newRow("1.2e-4 fixed") << 0.00012 << "0,00012"
                                  << "0.00012";
    QTest::newRow("1e-5 scientific") << 0.00001 << "1E-5"
                                     << "1E-5";
    QTest::newRow("1.5e-5") << 1.5e-5 << "1,5E-5"
                            << "1.5E-5";
    QTest::newRow("negative tiny") << -1e-10 << "-1E-10"
                                   << "-1E-10";
    QTest::newRow("1e100") << 1e100 << "1E100"
                           << "1E100";
    // NaN and the infinities have fixed names that do not depend on the settings.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "NAN"
                         << "NAN";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "INF"
                              << "INF";
    QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << "-INF"
                                       << "-INF";
}

void TestNumberText::floatToStr()
{
    QFETCH(double, value);
    QFETCH(QString, french);
    QFETCH(QString, invariant);
    QCOMPARE(FloatToStr(value, FormatSettings::french()), french);
    QCOMPARE(FloatToStr(value, FormatSettings::invariant()), invariant);
}

void TestNumberText::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("invariant");
    QTest::newRow("two decimals") << "0.00" << 1234.5 << "1234,50"
                                  << "1234.50";
    // A comma in the pattern turns grouping on, and the separator comes from the settings. The
    // invariant settings show none, so the digits run together there.
    QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1 234 567,89"
                              << "1234567.89";
    QTest::newRow("grouping negative") << "#,##0" << -1234567.0 << "-1 234 567"
                                       << "-1234567";
    // The comma works as a switch wherever it stands, so its position does not set the group size.
    QTest::newRow("leading comma groups") << ",0.00" << 1234.5 << "1 234,50"
                                          << "1234.50";
    QTest::newRow("optional decimals") << "0.####" << 1.5 << "1,5"
                                       << "1.5";
    // When no optional decimal remains, the decimal separator goes as well.
    QTest::newRow("no decimals left, no separator") << "0.##" << 1.0 << "1"
                                                    << "1";
    // 0.125 is exact in binary, so this is a real tie, and ties move away from zero: 0,13 here and
    // -3 for -2.5 below.
    QTest::newRow("half away from zero") << "0.00" << 0.125 << "0,13"
                                         << "0.13";
    // The nearest double to 2.675 lies slightly below it, so it rounds down. Rounding has to use
    // the stored value: taking the 15-digit text "2.675" first would give 2,68.
    QTest::newRow("binary below half") << "0.00" << 2.675 << "2,67"
                                       << "2.67";
    QTest::newRow("whole half") << "0" << 2.5 << "3"
                                << "3";
    QTest::newRow("negative half") << "0" << -2.5 << "-3"
                                   << "-3";
    QTest::newRow("rounds to zero, no sign") << "0.00" << -0.001 << "0,00"
                                             << "0.00";
    QTest::newRow("negative") << "0.00" << -1.5 << "-1,50"
                              << "-1.50";
    // The second section formats negative numbers without their minus sign, so the parentheses
    // alone mark the value as negative.
    QTest::newRow("negative section") << "0.00;(0.00)" << -1.5 << "(1,50)"
                                      << "(1.50)";
    QTest::newRow("zero section") << "0.00;(0.00);'nul'" << 0.0 << "nul"
                                  << "nul";
    // The section is chosen after rounding: 0.001 becomes 0.00 with two decimals and so takes the
    // zero section.
    QTest::newRow("zero section after rounding") << "0.00;(0.00);'nul'" << 0.001 << "nul"
                                                 << "nul";
    // The percent sign is copied as it stands and does not multiply the value by 100.
    QTest::newRow("percent is a literal") << "##0.00 %" << 12.5 << "12,50 %"
                                          << "12.50 %";
    QTest::newRow("optional third decimal") << "##0.00# %" << 0.1234 << "0,123 %"
                                            << "0.123 %";
    // The blank is literal text placed between digits, not a group separator, so it also appears
    // under the invariant settings.
    QTest::newRow("blank as literal group") << "# ##0.00" << 1234.5 << "1 234,50"
                                            << "1 234.50";
    // 12.5 has too few digits to reach past the blank, so the blank is dropped instead of leading
    // the result.
    QTest::newRow("blank before first digit dropped") << "# ##0.00" << 12.5 << "12,50"
                                                      << "12.50";
    QTest::newRow("two blanks") << "# ### ##0.00" << 1500.0 << "1 500,00"
                                << "1 500.00";
    // Two required and six optional places allow eight decimals, so the ninth is rounded:
    // 1.123456789 becomes 1.12345679.
    QTest::newRow("many decimals") << "0.00######" << 1.123456789 << "1,12345679"
                                   << "1.12345679";
    QTest::newRow("padded whole") << "00" << 5.0 << "05"
                                  << "05";
    // With only an optional digit, zero yields an empty text. Callers that always want a digit
    // need "0" in the pattern.
    QTest::newRow("optional zero") << "#" << 0.0 << ""
                                   << "";
    QTest::newRow("fraction without zero") << "#.##" << 0.5 << ",5"
                                           << ".5";
    QTest::newRow("scientific") << "0.00E+00" << 12345.0 << "1,23E+04"
                                << "1.23E+04";
    // 0.00125 is 1.25E-3, and one decimal makes it 1.3E-3.
    QTest::newRow("scientific negative exponent") << "0.0E-0" << 0.00125 << "1,3E-3"
                                                  << "1.3E-3";
    QTest::newRow("quoted text") << "0.0 \"kg\"" << 2.0 << "2,0 kg"
                                 << "2.0 kg";
    // An empty pattern gives the general form, the same text that FloatToStr returns for this
    // value.
    QTest::newRow("empty pattern") << "" << 0.1 << "0,1"
                                   << "0.1";
}

void TestNumberText::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, french);
    QFETCH(QString, invariant);
    QCOMPARE(FormatFloat(format, value, FormatSettings::french()), french);
    QCOMPARE(FormatFloat(format, value, FormatSettings::invariant()), invariant);
}

void TestNumberText::strToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("frenchSettings");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "1,5" << true << true << 1.5;
    QTest::newRow("blanks around") << "  1,5  " << true << true << 1.5;
    QTest::newRow("minus") << "-2" << true << true << -2.0;
    QTest::newRow("plus") << "+3,25" << true << true << 3.25;
    QTest::newRow("exponent") << "1E3" << true << true << 1000.0;
    QTest::newRow("negative exponent") << "1,5e-2" << true << true << 0.015;
    // Digits are needed on one side of the separator only, so ",5" and "5," both pass while a lone
    // separator fails further down.
    QTest::newRow("no whole part") << ",5" << true << true << 0.5;
    QTest::newRow("no fraction") << "5," << true << true << 5.0;
    // A number too small for a double becomes zero and counts as valid, whereas one too large,
    // "1e400" below, is refused.
    QTest::newRow("underflow is zero") << "1e-400" << true << true << 0.0;
    // Only the separator of the given settings is accepted. A point is not taken as a fallback in
    // French, so text must be read with the settings it was written with.
    QTest::newRow("point in French") << "1.5" << true << false << 0.0;
    // Group separators are output only: "1 000" cannot be read back.
    QTest::newRow("grouping") << "1 000" << true << false << 0.0;
    QTest::newRow("empty") << "" << true << false << 0.0;
    QTest::newRow("blank") << " " << true << false << 0.0;
    QTest::newRow("separator alone") << "," << true << false << 0.0;
    QTest::newRow("exponent without digits") << "1E" << true << false << 0.0;
    QTest::newRow("letters") << "abc" << true << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << true << false << 0.0;
    QTest::newRow("overflow") << "1e400" << true << false << 0.0;
    // Blanks around the number are skipped, but a tab is not treated as one.
    QTest::newRow("tab") << "\t1" << true << false << 0.0;
    QTest::newRow("invariant point") << "1.5" << false << true << 1.5;
    QTest::newRow("invariant comma") << "1,5" << false << false << 0.0;
}

void TestNumberText::strToFloat()
{
    QFETCH(QString, text);
    QFETCH(bool, frenchSettings);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const FormatSettings fs =
        frenchSettings ? FormatSettings::french() : FormatSettings::invariant();
    // No row expects -99, so the check after a refusal proves that the output was left alone.
    double out = -99.0;
    QCOMPARE(TryStrToFloat(text, out, fs), ok);
    if (ok) {
        // QCOMPARE allows doubles a tiny relative difference, so this does not demand identical
        // bits.
        QCOMPARE(out, value);
        QCOMPARE(StrToFloat(text, fs), value);
        // Accepted texts stop here; the checks below apply to refused ones only.
        return;
    }
    QCOMPARE(out, -99.0);
    try {
        StrToFloat(text, fs);
        QFAIL("no exception");
    } catch (const EConvertError &e) {
        // The message repeats the text as it was passed in, blanks included, as the rows for a
        // blank and a tab show.
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

void TestNumberText::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("leading blanks") << "  42" << true << 42;
    QTest::newRow("negative") << "-42" << true << -42;
    QTest::newRow("plus") << "+7" << true << 7;
    // Hex is recognised by a leading "$", "0x" or "x" in either case. Without a prefix, a hex
    // digit makes the text invalid, as "1F" shows.
    QTest::newRow("dollar hex") << "$FF" << true << 255;
    QTest::newRow("0x hex") << "0x1a" << true << 26;
    QTest::newRow("x hex") << "X10" << true << 16;
    // Hex fills the 32 bits directly, so eight F digits give -1. Decimal text is held to the
    // signed range, and 2147483648 is refused.
    QTest::newRow("hex bit pattern") << "$FFFFFFFF" << true << -1;
    // The sign applies after the hex digits are read: 0x10 is 16, so the result is -16.
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // Written as a subtraction because the literal 2147483648 does not fit an int, so negating it
    // would not be int arithmetic.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("past largest") << "2147483648" << false << 0;
    QTest::newRow("hex too long") << "$100000000" << false << 0;
    // Unlike the floating-point parser, the integer parser accepts leading blanks but no trailing
    // ones.
    QTest::newRow("trailing blank") << "42 " << false << 0;
    QTest::newRow("decimal") << "1,0" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("dollar alone") << "$" << false << 0;
    QTest::newRow("hex digit in decimal") << "1F" << false << 0;
}

void TestNumberText::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // A recognisable start value again, since a refused text must not change the output.
    qint32 out = -99;
    QCOMPARE(TryStrToInt(text, out), ok);
    if (ok) {
        QCOMPARE(out, value);
        QCOMPARE(StrToInt(text), value);
        return;
    }
    QCOMPARE(out, -99);
    try {
        StrToInt(text);
        QFAIL("no exception");
    } catch (const EConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void TestNumberText::strToInt64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    // 4294967296 is 2^32, one more than 32 bits can hold.
    QTest::newRow("beyond 32 bits") << "4294967296" << true << qint64(4294967296);
    QTest::newRow("largest") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
    // The smallest value has a magnitude one above the largest, so a parser that builds the
    // positive number first and then negates it must allow for this case.
    QTest::newRow("smallest") << "-9223372036854775808" << true
                              << std::numeric_limits<qint64>::min();
    QTest::newRow("past largest") << "9223372036854775808" << false << qint64(0);
    // Sixteen F digits fill all 64 bits, which read as a signed number is -1.
    QTest::newRow("hex bit pattern") << "$FFFFFFFFFFFFFFFF" << true << qint64(-1);
}

void TestNumberText::strToInt64()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    qint64 out = 0;
    QCOMPARE(TryStrToInt64(text, out), ok);
    if (ok) {
        QCOMPARE(out, value);
    } else {
        // For refused texts this checks only that EConvertError is thrown, not its message or the
        // state of the output.
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt64(text));
    }
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
