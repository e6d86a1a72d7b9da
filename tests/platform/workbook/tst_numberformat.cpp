/*
 * Checks how NumberFormat turns spreadsheet format codes and values into French text, how it
 * classifies a code, which code a built-in number stands for, and what happens to text values.
 * Each test builds a fresh NumberFormat from the row's code, so rows share no state. Dates are day
 * numbers whose fraction is the time of day, and expected texts use the decimal comma.
 */
#include "platform/workbook/numberformat.h"

#include <QTest>

using wb::NumberFormat;

class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void classify_data();
    void classify();
    void builtin_data();
    void builtin();
    void textSection_data();
    void textSection();
};

void TestNumberFormat::render_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Joined into the expected texts below, so the separator is written in one place.
    const QString nb = QStringLiteral(" "); // the French thousands separator of FormatSettings

    QTest::newRow("general integer") << "General" << 42.0 << "42";
    QTest::newRow("general decimal comma") << "General" << 1234.5 << "1234,5";
    QTest::newRow("general tenth") << "General" << 0.1 << "0,1";
    QTest::newRow("general negative") << "General" << -2.25 << "-2,25";
    // The zero before the comma counts as one of the ten digits, which leaves nine 3s.
    QTest::newRow("general ten digits in all") << "General" << 1.0 / 3 << "0,333333333";
    QTest::newRow("general rounds to ten digits") << "General" << 1234.56789012 << "1234,56789";
    // Twelve integer digits don't fit in ten, so the value switches to an exponent with six
    // significant digits, 1.23456789 becoming 1,23457.
    QTest::newRow("general large") << "General" << 123456789012.0 << "1,23457E+11";
    QTest::newRow("general tiny") << "General" << 1.5e-12 << "1,5E-12";
    QTest::newRow("empty code is general") << "" << 7.0 << "7";
    // A half rounds up here, unlike the ties to even of Variant's integer conversions.
    QTest::newRow("0 rounds") << "0" << 2.5 << "3";
    QTest::newRow("0 negative") << "0" << -12.4 << "-12";
    QTest::newRow("0.00") << "0.00" << 3.14159 << "3,14";
    QTest::newRow("0.00 pads") << "0.00" << 3.0 << "3,00";
    QTest::newRow("grouping") << "#,##0" << 1234567.0 << QString("1" + nb + "234" + nb + "567");
    QTest::newRow("grouping decimals") << "#,##0.00" << 1234.5 << QString("1" + nb + "234,50");
    QTest::newRow("grouping small") << "#,##0.00" << 12.0 << "12,00";
    QTest::newRow("grouping negative") << "#,##0.00" << -1234.5 << QString("-1" + nb + "234,50");
    // A section of its own for negatives receives the value without its sign; the minus shown is
    // the literal in the code. Keeping both would give two.
    QTest::newRow("negative section drops sign") << "#,##0.00;[Red]-#,##0.00" << -3.5 << "-3,50";
    QTest::newRow("negative section parentheses") << "0.00;(0.00)" << -3.5 << "(3,50)";
    QTest::newRow("zero section") << "0.00;-0.00;\"zéro\"" << 0.0 << "zéro";
    QTest::newRow("percent") << "0%" << 0.5 << "50%";
    QTest::newRow("percent decimals") << "0.00%" << 0.125 << "12,50%";
    QTest::newRow("percent literal space") << "0.00 %" << 0.125 << "12,50 %";
    QTest::newRow("hash decimals trim") << "0.##" << 2.5 << "2,5";
    // The separator belongs to the code, so it stays even when the optional digits after it are
    // all dropped.
    QTest::newRow("hash decimals integral") << "0.##" << 2.0 << "2,";
    QTest::newRow("no leading zero") << "#.00" << 0.5 << ",50";
    QTest::newRow("leading zeros") << "00000" << 123.0 << "00123";
    // A comma after the last digit place divides by a thousand: 1234567 becomes 1234.567, which
    // rounds to 1235 and is then grouped.
    QTest::newRow("scaling by thousand") << "#,##0," << 1234567.0 << QString("1" + nb + "235");
    QTest::newRow("scientific") << "0.00E+00" << 12345.0 << "1,23E+04";
    QTest::newRow("scientific negative exponent") << "0.00E+00" << 0.00012 << "1,20E-04";
    // With a single section the minus goes before the whole result, literal included.
    QTest::newRow("quoted literal") << "\"EUR \"#,##0.00" << -1234.5 << QString("-EUR 1" + nb + "234,50");
    // The text between $ and the hyphen is shown; the locale number after it is not.
    QTest::newRow("currency tag") << "#,##0.00 [$€-40C]" << 12.5 << "12,50 €";
    QTest::newRow("escaped literal") << "0\\ \\k" << 5.0 << "5 k";
    // An underscore stands for a space as wide as the next character, so the parenthesis itself
    // doesn't appear.
    QTest::newRow("underscore space") << "0_)" << 5.0 << "5 ";
    QTest::newRow("colour dropped") << "[Blue]0.0" << 1.25 << "1,3";
    QTest::newRow("date") << "dd/mm/yyyy" << 45366.0 << "15/03/2024";
    QTest::newRow("date short parts") << "d/m/yy" << 45366.0 << "15/3/24";
    QTest::newRow("date month names") << "d mmmm yyyy" << 45366.0 << "15 mars 2024";
    QTest::newRow("date short month") << "d-mmm-yy" << 45000.0 << "15-mars-23";
    QTest::newRow("date day name") << "dddd d" << 45366.0 << "vendredi 15";
    QTest::newRow("date and time") << "dd/mm/yyyy hh:mm" << 45366.4375 << "15/03/2024 10:30";
    // The letter m means month or minute depending on its neighbours: after hours or before
    // seconds it is minutes. The value is noon plus one minute and two seconds.
    QTest::newRow("minutes after hours") << "h:mm:ss" << 0.5 + 1.0 / 1440 + 2.0 / 86400 << "12:01:02";
    QTest::newRow("minutes before seconds") << "mm:ss" << 90.0 / 86400 << "01:30";
    QTest::newRow("am pm") << "h:mm AM/PM" << 0.75 << "6:00 PM";
    // Brackets count hours past a full day: 1.5 days are 36 hours, where a plain h would give 12.
    QTest::newRow("elapsed hours") << "[h]:mm:ss" << 1.5 << "36:00:00";
    QTest::newRow("fraction of second") << "mm:ss.0" << 1.25 / 86400 << "00:01,3";
    // Day 2958465 is the last of the year 9999, so rounding the fraction must not push the date
    // beyond it.
    QTest::newRow("eight fraction digits on the last day")
        << "dd/mm/yyyy hh:mm:ss.00000000" << 2958465.5 << "31/12/9999 12:00:00,00000000";
    // The code asks for more digits than a double carries; the surplus places are filled with
    // zeros.
    QTest::newRow("fraction digits past a day's precision")
        << "ss.000000000000000000000" << 1.25 / 86400 << "01,250000000000000000000";
    // The time is less than a hundredth of a second before midnight. Rounding to seconds has to
    // carry into the date, or the old day would appear with 00:00:00.
    QTest::newRow("time rounds into next day") << "dd/mm/yyyy hh:mm:ss" << 45366.9999999 << "16/03/2024 00:00:00";
    QTest::newRow("negative date") << "dd/mm/yyyy" << -1.0 << "#####";
    QTest::newRow("text format shows number") << "@" << 12.5 << "12,5";
}

void TestNumberFormat::render()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberFormat(code).format(value), expected);
}

void TestNumberFormat::classify_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("general");
    QTest::newRow("general") << "General" << false << false << false << true;
    QTest::newRow("number") << "#,##0.00" << false << false << false << false;
    QTest::newRow("percent") << "0.00%" << false << true << false << false;
    QTest::newRow("quoted percent is a literal") << "0\"%\"" << false << false << false << false;
    QTest::newRow("date") << "dd/mm/yyyy" << true << false << false << false;
    QTest::newRow("time") << "h:mm" << true << false << false << false;
    // A bracketed h is elapsed time and makes the code a date, whereas the d in a bracketed colour
    // name doesn't.
    QTest::newRow("elapsed") << "[h]:mm" << true << false << false << false;
    QTest::newRow("locale date") << "[$-40C]d mmmm yyyy" << true << false << false << false;
    QTest::newRow("quoted letters are not a date") << "0\" days\"" << false << false << false << false;
    QTest::newRow("colour is not a date") << "[Red]0.00" << false << false << false << false;
    QTest::newRow("text") << "@" << false << false << true << false;
    QTest::newRow("scientific") << "0.00E+00" << false << false << false << false;
}

void TestNumberFormat::classify()
{
    QFETCH(QString, code);
    const NumberFormat f(code);
    // QTEST fetches the expected value by column name, so these strings must match those in
    // classify_data().
    QTEST(f.isDate(), "date");
    QTEST(f.isPercent(), "percent");
    QTEST(f.isText(), "text");
    QTEST(f.isGeneral(), "general");
}

void TestNumberFormat::builtin_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::newRow("0") << 0 << "General";
    QTest::newRow("2") << 2 << "0.00";
    QTest::newRow("4") << 4 << "#,##0.00";
    QTest::newRow("10") << 10 << "0.00%";
    // This number maps to day, month, year order, not to the month-first form of US English.
    QTest::newRow("14 French short date") << 14 << "dd/mm/yyyy";
    QTest::newRow("22 French date and time") << 22 << "dd/mm/yyyy hh:mm";
    QTest::newRow("49") << 49 << "@";
    // A number without a built-in code gives an empty string, which NumberFormat then treats as
    // General.
    QTest::newRow("none") << 100 << "";
}

void TestNumberFormat::builtin()
{
    QFETCH(int, id);
    QTEST(NumberFormat::builtinCode(id), "code");
}

void TestNumberFormat::textSection_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // A code with no section for text passes the text through unchanged.
    QTest::newRow("plain") << "0.00" << "abc" << "abc";
    // Text made of digits isn't read as a number, so its leading zeros stay.
    QTest::newRow("at") << "@" << "00123" << "00123";
    // The fourth section applies to text, and @ marks where it goes. The square brackets are
    // quoted because bare ones would open a colour or locale tag.
    QTest::newRow("fourth section") << "0;-0;0;\"[\"@\"]\"" << "abc" << "[abc]";
}

void TestNumberFormat::textSection()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QTEST(NumberFormat(code).formatText(text), "expected");
}

// No application object is created, so the code tested here must not need one.
QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
