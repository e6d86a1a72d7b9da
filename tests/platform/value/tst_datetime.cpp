/*
 * Pins down how a DateTime's double maps to the calendar: the whole part counts days from
 * 1899-12-30, and the size of the fraction is the time of day, even when the number is negative.
 * Encoding and decoding are checked against the same tables, so both directions must agree. Dates
 * and times out of range must be refused, by a false result from the Try functions and by
 * EConvertError from the others.
 */
#include "platform/value/datetime.h"
#include "platform/value/econverterror.h"

#include <QTest>

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    void encodeDate_data();
    void encodeDate();
    void invalidDates_data();
    void invalidDates();
    void decode_data();
    void decode();
    void fromQDateTime_data();
    void fromQDateTime();
    void encodeTime();
    void parts();
};

void TestDateTime::encodeDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("value");
    QTest::newRow("base day") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("day before base") << 1899 << 12 << 29 << -1.0;
    // December 31 is day 1, so January 1 is day 2.
    QTest::newRow("1900-01-01") << 1900 << 1 << 1 << 2.0;
    QTest::newRow("1900-02-28") << 1900 << 2 << 28 << 60.0;
    // Follows 60.0 for February 28 directly, as 1900 had no February 29. A count that assumed one
    // would be off by one from here on.
    QTest::newRow("1900-03-01, no leap day in 1900") << 1900 << 3 << 1 << 61.0;
    QTest::newRow("2000-01-01") << 2000 << 1 << 1 << 36526.0;
    QTest::newRow("2000-02-29") << 2000 << 2 << 29 << 36585.0;
    // This row and the next are the two ends of the supported range, years 1 to 9999.
    QTest::newRow("first day") << 1 << 1 << 1 << -693593.0;
    QTest::newRow("last day") << 9999 << 12 << 31 << 2958465.0;
}

void TestDateTime::encodeDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(double, value);
    QCOMPARE(EncodeDate(year, month, day).toDouble(), value);
    QCOMPARE(DateTime::fromDate(QDate(year, month, day)).toDouble(), value);
    int y = 0, m = 0, d = 0;
    // Decodes the expected number, not the encoded result, so an error in encoding cannot cancel
    // out one in decoding.
    DecodeDate(DateTime(value), y, m, d);
    QCOMPARE(y, year);
    QCOMPARE(m, month);
    QCOMPARE(d, day);
}

void TestDateTime::invalidDates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("1900-02-29") << 1900 << 2 << 29;
    QTest::newRow("month 13") << 2024 << 13 << 1;
    QTest::newRow("day 0") << 2024 << 1 << 0;
    // Years 0 and 10000 lie just outside the supported range.
    QTest::newRow("year 0") << 0 << 1 << 1;
    QTest::newRow("year 10000") << 10000 << 1 << 1;
    QTest::newRow("April 31") << 2024 << 4 << 31;
}

void TestDateTime::invalidDates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    // A failed encode must leave the output as it was, so it starts with a recognisable value.
    DateTime out(5.0);
    QVERIFY(!TryEncodeDate(year, month, day, out));
    QCOMPARE(out.toDouble(), 5.0);
    try {
        EncodeDate(year, month, day);
        QFAIL("no exception");
    } catch (const EConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid argument to date encode"));
    }
}

void TestDateTime::decode_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("base midnight") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    QTest::newRow("base evening") << 0.75 << QDateTime(QDate(1899, 12, 30), QTime(18, 0));
    // The whole part is 0, so the day stays the base day and the fraction 0.5 is noon. -0.5 and
    // 0.5 thus name the same moment.
    QTest::newRow("negative half is base noon")
        << -0.5 << QDateTime(QDate(1899, 12, 30), QTime(12, 0));
    QTest::newRow("-1.25 is the day before, 06:00")
        << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    // The whole part -2 gives December 28, and 0.75 counts forward from its midnight to 18:00.
    QTest::newRow("-2.75 is two days before, 18:00")
        << -2.75 << QDateTime(QDate(1899, 12, 28), QTime(18, 0));
    QTest::newRow("2000 noon") << 36526.5 << QDateTime(QDate(2000, 1, 1), QTime(12, 0));
    // The value is about 0.009 ms short of midnight. Rounding to whole milliseconds reaches 24:00,
    // which must carry into the next day.
    QTest::newRow("rounds to the next day")
        << 0.9999999999 << QDateTime(QDate(1899, 12, 31), QTime(0, 0));
    QTest::newRow("millisecond") << 1.0 + 1.0 / 86400000
                                 << QDateTime(QDate(1899, 12, 31), QTime(0, 0, 0, 1));
}

void TestDateTime::decode()
{
    QFETCH(double, value);
    QFETCH(QDateTime, expected);
    QCOMPARE(DateTime(value).toDateTime(), expected);
    // date() and time() must round the same way as toDateTime(). In the row that rounds up, a
    // date() that merely cut off the fraction would still return December 30.
    QCOMPARE(DateTime(value).date(), expected.date());
    QCOMPARE(DateTime(value).time(), expected.time());
}

void TestDateTime::fromQDateTime_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<double>("value");
    QTest::newRow("after base") << QDateTime(QDate(1900, 3, 1), QTime(6, 0)) << 61.25;
    // Before the base day the time is subtracted from the day number: 06:00 on day -1 is -1 - 0.25
    // = -1.25.
    QTest::newRow("before base") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    QTest::newRow("two days before") << QDateTime(QDate(1899, 12, 28), QTime(18, 0)) << -2.75;
    QTest::newRow("base noon") << QDateTime(QDate(1899, 12, 30), QTime(12, 0)) << 0.5;
}

void TestDateTime::fromQDateTime()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(double, value);
    QCOMPARE(DateTime::fromDateTime(dateTime).toDouble(), value);
    // Joining the separate parts must follow the same sign rule: -1 and 0.25 make -1.25, where a
    // plain sum would give -0.75.
    QCOMPARE(
        ComposeDateTime(DateTime::fromDate(dateTime.date()), DateTime::fromTime(dateTime.time()))
            .toDouble(),
        value);
    QCOMPARE(DateTime(value).datePart().toDouble(), DateTime::fromDate(dateTime.date()).toDouble());
    // Comparing through time() leaves open which sign timePart() gives the fraction.
    QCOMPARE(DateTime(value).timePart().time(), dateTime.time());
}

void TestDateTime::encodeTime()
{
    QCOMPARE(EncodeTime(18, 0, 0, 0).toDouble(), 0.75);
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(DateTime(-1.25), h, n, s, ms);
    QCOMPARE(h, 6);
    // The last millisecond of the day must survive the round trip without rounding up to midnight.
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    QCOMPARE(QList<int>({h, n, s, ms}), QList<int>({23, 59, 59, 999}));
    DateTime out;
    QVERIFY(!TryEncodeTime(24, 0, 0, 0, out));
    QVERIFY(!TryEncodeTime(0, 60, 0, 0, out));
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeTime(0, 0, 0, 1000));
}

void TestDateTime::parts()
{
    // A billion days lies far past the last supported day, 2958465, so the result is an invalid
    // QDate.
    QVERIFY(!DateTime(1e9).date().isValid());
    // Starting from 1 shows that DecodeDate really writes the zero for a date out of range.
    int y = 1, m = 1, d = 1;
    DecodeDate(DateTime(-1e9), y, m, d);
    QCOMPARE(y, 0);
    // -1.0 is midnight on December 29 and -0.5 is noon on December 30.
    QVERIFY(DateTime(-1.0) < DateTime(-0.5));
}

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
