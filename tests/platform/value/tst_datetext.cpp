/*
 * Checks how DateTime values turn into text and back under French and invariant settings. The
 * formatting tables hold one expected text per settings object, so each pattern is run twice on
 * the same value. The parsing tables hold the expected date instead, and an invalid QDate or
 * QDateTime there means the text must be refused. The last test covers the throwing variants and
 * the wording of their messages.
 */
#include "platform/value/datetext.h"
#include "platform/value/econverterror.h"

#include <QTest>

// Qt Test calls the private slots as tests. A slot whose name ends in _data is not a test itself:
// it runs first and fills the table, and the slot of the same name without the suffix then runs
// once per row.
class TestDateText : public QObject
{
    Q_OBJECT

private slots:
    void formatDateTime_data();
    void formatDateTime();
    void shortForms();
    void strToDate_data();
    void strToDate();
    void strToDateTime_data();
    void strToDateTime();
    void errors();
};

namespace {

// The defaults give midnight, so a call with only a date yields a value without a time part, which
// the "midnight drops the time" row depends on.
DateTime at(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    return DateTime::fromDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

} // namespace

void TestDateText::formatDateTime_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<DateTime>("value");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("invariant");
    // Day, month, minute and second have a single digit, so padded and unpadded specifiers give
    // different texts. Month 3 and minute 7 differ, which shows which of the two an "mm" produced,
    // and hour 14 shows the 12-hour conversion.
    const DateTime tuesday = at(2024, 3, 5, 14, 7, 9, 45);
    // "ddddd" stands for the short date pattern of the settings, so the order of the fields
    // changes too, not just the separator.
    QTest::newRow("short date") << "ddddd" << tuesday << "05/03/2024"
                                << "2024-03-05";
    QTest::newRow("long names") << "dddd d mmmm yyyy" << tuesday << "mardi 5 mars 2024"
                                << "Tuesday 5 March 2024";
    // The French short day name carries a dot and the short month name "mars" does not; both come
    // from the settings' name lists.
    QTest::newRow("short names") << "ddd dd mmm yy" << tuesday << "mar. 05 mars 24"
                                 << "Tue 05 Mar 24";
    QTest::newRow("accented month") << "mmmm" << at(2024, 2, 1) << "février"
                                    << "February";
    QTest::newRow("compact stamp") << "yyyymmdd-hhnnss" << tuesday << "20240305-140709"
                                   << "20240305-140709";
    // "mm" normally gives the month, as in the row above. Right after an hour specifier it gives
    // minutes: 07 here, where the month would be 03.
    QTest::newRow("m after h is minutes") << "hh:mm" << tuesday << "14:07"
                                          << "14:07";
    // A slash in the pattern is a placeholder for the date separator, so the invariant settings
    // turn it into a dash.
    QTest::newRow("separators from the settings")
        << "dd/mm/yyyy hh:nn" << tuesday << "05/03/2024 14:07"
        << "05-03-2024 14:07";
    // A dash in the pattern is plain text and stays a dash even where the French separator is a
    // slash.
    QTest::newRow("dashes stay") << "dd-mm-yyyy" << tuesday << "05-03-2024"
                                 << "05-03-2024";
    QTest::newRow("milliseconds") << "hh:nn:ss.zzz" << tuesday << "14:07:09.045"
                                  << "14:07:09.045";
    QTest::newRow("milliseconds unpadded") << "z" << tuesday << "45"
                                           << "45";
    // The marker switches "h" to the 12-hour clock, so 14 becomes 2. Its letter case carries over
    // to the output: "am/pm" gives "pm", and "A/P" in the next row gives "A".
    QTest::newRow("am/pm") << "h:nn am/pm" << tuesday << "2:07 pm"
                           << "2:07 pm";
    // Half past midnight is hour 0, which the 12-hour clock writes as 12.
    QTest::newRow("A/P") << "hh A/P" << at(2024, 3, 5, 0, 30) << "12 A"
                         << "12 A";
    QTest::newRow("quoted text") << "'le' d/m/yy" << tuesday << "le 5/3/24"
                                 << "le 5-3-24";
    QTest::newRow("date and time") << "c" << tuesday << "05/03/2024 14:07:09"
                                   << "2024-03-05 14:07:09";
    // "c" writes the date and then the time, but leaves the time out when it is exactly midnight.
    QTest::newRow("midnight drops the time") << "c" << at(2024, 3, 5) << "05/03/2024"
                                             << "2024-03-05";
    // The whole part and the fraction are read separately: -1 goes one day back from 1899-12-30,
    // and 0.25 then counts forward from midnight as 06:00. Plain addition would give 18:00 on the
    // 28th.
    QTest::newRow("before 1899-12-30") << "c" << DateTime(-1.25) << "29/12/1899 06:00:00"
                                       << "1899-12-29 06:00:00";
    QTest::newRow("1900-03-01") << "ddddd" << DateTime(61.0) << "01/03/1900"
                                << "1900-03-01";
    QTest::newRow("long time") << "tt" << tuesday << "14:07:09"
                               << "14:07:09";
    QTest::newRow("short time") << "t" << tuesday << "14:07"
                                << "14:07";
}

void TestDateText::formatDateTime()
{
    QFETCH(QString, format);
    QFETCH(DateTime, value);
    QFETCH(QString, french);
    QFETCH(QString, invariant);
    QCOMPARE(FormatDateTime(format, value, FormatSettings::french()), french);
    QCOMPARE(FormatDateTime(format, value, FormatSettings::invariant()), invariant);
}

void TestDateText::shortForms()
{
    const FormatSettings fr = FormatSettings::french();
    const DateTime value = at(2024, 12, 31, 23, 59, 58);
    QCOMPARE(DateToStr(value, fr), QStringLiteral("31/12/2024"));
    QCOMPARE(TimeToStr(value, fr), QStringLiteral("23:59:58"));
    QCOMPARE(DateTimeToStr(value, fr), QStringLiteral("31/12/2024 23:59:58"));
    // An empty pattern gives the same text as DateTimeToStr.
    QCOMPARE(FormatDateTime(QString(), value, fr), QStringLiteral("31/12/2024 23:59:58"));
}

void TestDateText::strToDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("frenchSettings");
    QTest::addColumn<QDate>("expected");
    // A text without a year takes the current one, so this expectation has to follow the clock.
    const int year = QDate::currentDate().year();
    QTest::newRow("full") << "05/03/2024" << true << QDate(2024, 3, 5);
    QTest::newRow("single digits") << "5/3/2024" << true << QDate(2024, 3, 5);
    QTest::newRow("blanks") << " 5 / 3 / 2024 " << true << QDate(2024, 3, 5);
    QTest::newRow("trailing separator") << "05/03/2024/" << true << QDate(2024, 3, 5);
    // Two-digit years are placed in a century: 99 becomes 1999, while 30 in the next row becomes
    // 2030.
    QTest::newRow("two-digit year in the past") << "05/03/99" << true << QDate(1999, 3, 5);
    QTest::newRow("two-digit year ahead") << "05/03/30" << true << QDate(2030, 3, 5);
    QTest::newRow("without a year") << "05/03" << true << QDate(year, 3, 5);
    QTest::newRow("base day") << "30/12/1899" << true << QDate(1899, 12, 30);
    QTest::newRow("1900-03-01") << "01/03/1900" << true << QDate(1900, 3, 1);
    // An impossible day is refused, not rolled over into March.
    QTest::newRow("no such day") << "31/02/2024" << true << QDate();
    QTest::newRow("1900 has no leap day") << "29/02/1900" << true << QDate();
    QTest::newRow("other separator") << "05-03-2024" << true << QDate();
    QTest::newRow("text after") << "05/03/2024 x" << true << QDate();
    QTest::newRow("single number") << "05" << true << QDate();
    QTest::newRow("empty") << "" << true << QDate();
    QTest::newRow("year first") << "2024-03-05" << false << QDate(2024, 3, 5);
    // Read in the invariant order of year, month, day, the last field would be day 2024, so the
    // text fails.
    QTest::newRow("year first, day order refused") << "05-03-2024" << false << QDate();
}

void TestDateText::strToDate()
{
    QFETCH(QString, text);
    QFETCH(bool, frenchSettings);
    QFETCH(QDate, expected);
    const FormatSettings fs =
        frenchSettings ? FormatSettings::french() : FormatSettings::invariant();
    // The start value matches no row, so a failed parse that still wrote to the output would show
    // up below.
    DateTime out(-7.0);
    // The validity of the expected date doubles as the expected return value.
    QCOMPARE(TryStrToDate(text, out, fs), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(out.date(), expected);
        QCOMPARE(out.time(), QTime(0, 0));
    } else {
        QCOMPARE(out.toDouble(), -7.0);
    }
}

void TestDateText::strToDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("date alone") << "05/03/2024" << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("hours and minutes")
        << "05/03/2024 14:07" << QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    QTest::newRow("seconds") << "05/03/2024 14:07:09"
                             << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The digits after the decimal separator are a count of milliseconds, not a decimal fraction:
    // ",5" means 5 ms, not 500.
    QTest::newRow("milliseconds after the decimal separator")
        << "05/03/2024 14:07:09,5" << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 5));
    QTest::newRow("pm") << "05/03/2024 2:07 PM" << QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    QTest::newRow("12 am") << "05/03/2024 12:30 am" << QDateTime(QDate(2024, 3, 5), QTime(0, 30));
    QTest::newRow("before 1899-12-30")
        << "29/12/1899 06:00" << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    // Without a date the day part is zero, which is the base day 1899-12-30.
    QTest::newRow("time alone") << "18:00" << QDateTime(QDate(1899, 12, 30), QTime(18, 0));
    QTest::newRow("hour out of range") << "05/03/2024 25:00" << QDateTime();
    // With an AM or PM marker the hour must fit the 12-hour clock, so 13 is refused although it is
    // a valid hour alone.
    QTest::newRow("13 pm") << "05/03/2024 13:00 PM" << QDateTime();
    QTest::newRow("text after the time") << "05/03/2024 14:07 x" << QDateTime();
}

void TestDateText::strToDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    DateTime out;
    QCOMPARE(TryStrToDateTime(text, out, FormatSettings::french()), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(out.toDateTime(), expected);
    }
}

void TestDateText::errors()
{
    const FormatSettings fr = FormatSettings::french();
    // Returns the message of the EConvertError thrown by the call, or an empty string if nothing
    // was thrown. A missing exception therefore fails the comparison with the expected text.
    auto message = [](auto &&call) {
        try {
            call();
        } catch (const EConvertError &e) {
            return e.message();
        }
        return QString();
    };
    QCOMPARE(message([&] { StrToDate(QStringLiteral("32/01/2024"), fr); }),
             QStringLiteral("'32/01/2024' is not a valid date"));
    QCOMPARE(message([&] { StrToTime(QStringLiteral("10h"), fr); }),
             QStringLiteral("'10h' is not a valid time"));
    QCOMPARE(message([&] { StrToDateTime(QStringLiteral("demain"), fr); }),
             QStringLiteral("'demain' is not a valid date and time"));
    // Six hours are 6/24 of a day, which a double holds exactly.
    QCOMPARE(StrToTime(QStringLiteral("06:00"), fr).toDouble(), 0.25);
}

// Builds a main function that needs no GUI. The moc output must be included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDateText)
#include "tst_datetext.moc"
