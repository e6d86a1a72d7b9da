// Values between the program and PostgreSQL: text formats read and written exactly, and
// every kind of parameter bound with its type and read back from the server.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/valuecodec.h"
#include "tests/platform/db/testparams.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace db;

namespace {

// Builds a DateTime straight from its day number, so the expected values don't depend on the
// parser under test. The whole part counts days from 1899-12-30 and the fraction is the time of
// day: 06:00 is 21600 / 86400 = 0.25.
DateTime moment(int y, int m, int d, int h, int mi, int s, int micros)
{
    const double days = DateTime::fromDate(QDate(y, m, d)).toDouble();
    const double fraction = ((h * 60.0 + mi) * 60.0 + s + micros / 1e6) / 86400.0;
    // The fraction is a magnitude, so before day 0 it is subtracted. 1899-12-29 06:00 is -1 - 0.25
    // = -1.25; adding would give -0.75, which reads as 18:00 on 1899-12-30.
    return DateTime(days < 0 ? days - fraction : days + fraction);
}

// Starts from an empty buffer because the codec appends, so what comes back is exactly what it
// wrote for this one value.
QByteArray formatted(const Variant &value, bool dateOnly = false)
{
    QByteArray out;
    ValueCodec::appendValue(out, value, dateOnly);
    return out;
}

} // namespace

class TestValues : public QObject
{
    Q_OBJECT

private:
    OptionalServer m_server;
    // Borrowed from m_server, which owns the connection. Stays null when no server started, and
    // each test that talks to the server checks it first and skips.
    Connection *m_conn = nullptr;

private slots:
    // A missing server isn't a failure here: the text format tests below need no connection and
    // still run.
    void initTestCase()
    {
        if (m_server.start())
            m_conn = m_server.connection.get();
    }

    // The raw value is the amount times 10 000, held in a 64-bit integer: 12 becomes 120000 and
    // -0.0001 becomes -1. Rows with ok false carry a raw of 0 that isn't compared.
    void currencyText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("raw");

        QTest::newRow("whole") << QByteArray("12") << true << qint64(120000);
        QTest::newRow("decimals") << QByteArray("-0.0001") << true << qint64(-1);
        QTest::newRow("four") << QByteArray("1234567.8912") << true << qint64(12345678912);
        // Zeros past the fourth decimal lose nothing, so 1.500000 is accepted as 15000.
        QTest::newRow("trailing zeros past four")
            << QByteArray("1.500000") << true << qint64(15000);
        // A nonzero fifth decimal can't be held, and the parser must refuse it rather than round.
        QTest::newRow("fifth decimal") << QByteArray("1.00001") << false << qint64(0);
        // 922337203685477.5807 times 10 000 is 9223372036854775807, the largest qint64. The next
        // row is one unit more and must fail instead of wrapping to a negative amount.
        QTest::newRow("largest") << QByteArray("922337203685477.5807") << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("too large") << QByteArray("922337203685477.5808") << false << qint64(0);
        QTest::newRow("not a number") << QByteArray("NaN") << false << qint64(0);
        // Empty text is a failure, not zero, so a caller can tell the two apart.
        QTest::newRow("empty") << QByteArray("") << false << qint64(0);
    }

    void currencyText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(qint64, raw);
        Currency value;
        QCOMPARE(ValueCodec::parseCurrency(text.constData(), int(text.size()), value), ok);
        if (ok)
            QCOMPARE(value.raw(), raw);
    }

    // The last column is the parsed value written back with six fraction digits, whatever the
    // input's form. It is empty for refused texts.
    void dateTimeText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("written"); // back in timestamp form

        QTest::newRow("date") << QByteArray("2024-02-29") << true
                              << QByteArray("2024-02-29 00:00:00.000000");
        QTest::newRow("microseconds") << QByteArray("2024-02-29 23:59:59.999999") << true
                                      << QByteArray("2024-02-29 23:59:59.999999");
        // The digits after the point are a fraction, not a count of microseconds: .5 is 500000
        // microseconds, not 5.
        QTest::newRow("short fraction") << QByteArray("2001-01-01 10:00:00.5") << true
                                        << QByteArray("2001-01-01 10:00:00.500000");
        // The offset is accepted and dropped. The clock time stays 10:00 and isn't shifted to
        // 08:00 UTC.
        QTest::newRow("with zone") << QByteArray("2001-01-01 10:00:00+02") << true
                                   << QByteArray("2001-01-01 10:00:00.000000");
        // Negative day number with a time of day, where the sign of the fraction matters in both
        // reading and writing.
        QTest::newRow("before 1899-12-30") << QByteArray("1899-12-29 06:00:00") << true
                                           << QByteArray("1899-12-29 06:00:00.000000");
        QTest::newRow("year 1") << QByteArray("0001-01-01") << true
                                << QByteArray("0001-01-01 00:00:00.000000");
        QTest::newRow("2079, last exact year") << QByteArray("2079-06-05 23:59:59.999999") << true
                                               << QByteArray("2079-06-05 23:59:59.999999");
        // Without a date the day number is 0, which is written as 1899-12-30.
        QTest::newRow("time only")
            << QByteArray("13:30:00") << true << QByteArray("1899-12-30 13:30:00.000000");
        // PostgreSQL can send BC dates and infinity as valid text, but the parser reports failure
        // for them instead of giving a nearby date.
        QTest::newRow("BC") << QByteArray("0044-03-15 BC") << false << QByteArray();
        QTest::newRow("infinity") << QByteArray("infinity") << false << QByteArray();
        QTest::newRow("bad month") << QByteArray("2024-13-01") << false << QByteArray();
        // 202400000000 doesn't fit a 32-bit int, so gathering the digits without a limit would
        // overflow before the year could be checked.
        QTest::newRow("year of twelve digits")
            << QByteArray("202400000000-01-01") << false << QByteArray();
    }

    void dateTimeText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, written);
        DateTime value;
        QCOMPARE(ValueCodec::parseDateTime(text.constData(), int(text.size()), value), ok);
        // A refused text leaves nothing to format.
        if (!ok)
            return;
        QCOMPARE(formatted(Variant(value)), written);
    }

    // Checks the number itself. The round trip in dateTimeText would still pass if reading and
    // writing shared the same mistake, such as a wrong sign before day 0. Both texts are 19
    // characters long, the length passed to the parser.
    void dateTimeMatchesTheValueType()
    {
        DateTime parsed;
        QVERIFY(ValueCodec::parseDateTime("1899-12-29 06:00:00", 19, parsed));
        QCOMPARE(parsed.toDouble(), -1.25);
        QVERIFY(ValueCodec::parseDateTime("2024-02-29 12:00:00", 19, parsed));
        QCOMPARE(parsed.date(), QDate(2024, 2, 29));
        QCOMPARE(parsed.time(), QTime(12, 0));
    }

    void numbersWritten_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("true") << Variant(true) << QByteArray("true");
        QTest::newRow("false") << Variant(false) << QByteArray("false");
        // The smallest qint64 has no positive counterpart, so writing a minus sign and then the
        // negated value would overflow.
        QTest::newRow("int64") << Variant(std::numeric_limits<qint64>::min())
                               << QByteArray("-9223372036854775808");
        // Doubles are written with the fewest digits that read back as the same double: 0.1, not
        // 0.10000000000000001. One third needs sixteen.
        QTest::newRow("double shortest") << Variant(0.1) << QByteArray("0.1");
        QTest::newRow("double exact") << Variant(1.0 / 3.0) << QByteArray("0.3333333333333333");
        // NaN and -Infinity are the spellings PostgreSQL reads for float8; the C library's nan and
        // -inf are a different form.
        QTest::newRow("nan") << Variant(std::nan("")) << QByteArray("NaN");
        QTest::newRow("-inf") << Variant(-HUGE_VAL) << QByteArray("-Infinity");
        QTest::newRow("currency") << Variant(Currency::fromRaw(-12345)) << QByteArray("-1.2345");
        // The same limit as for int64, this time with the decimal point put in four digits from
        // the right.
        QTest::newRow("currency smallest")
            << Variant(Currency::fromRaw(std::numeric_limits<qint64>::min()))
            << QByteArray("-922337203685477.5808");
        // Text comes out without quotes and with its apostrophe not doubled. The result is a bare
        // value, not an SQL literal.
        QTest::newRow("text") << Variant(QStringLiteral("é'x")) << QByteArray("é'x");
    }

    void numbersWritten()
    {
        QFETCH(Variant, value);
        QFETCH(QByteArray, text);
        QCOMPARE(formatted(value), text);
    }

    // Each row gives the type the server must see for the parameter, its text as the server writes
    // it, and the Variant the result must return. An empty serverText stands for NULL.
    void bindAndReadBack_data()
    {
        QTest::addColumn<Param>("param");
        QTest::addColumn<QString>("pgType");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<Variant>("readBack");

        QTest::newRow("null") << Param() << "text"
                              << "" << Variant::null();
        QTest::newRow("empty variant is null") << Param(Variant()) << "text"
                                               << "" << Variant::null();
        QTest::newRow("int4") << Param(-42) << "integer"
                              << "-42" << Variant(qint32(-42));
        // 2 to the power 40 is 1099511627776, too large for 32 bits, so a narrowed parameter would
        // show up here.
        QTest::newRow("int8") << Param(qint64(1) << 40) << "bigint"
                              << "1099511627776" << Variant(qint64(1) << 40);
        QTest::newRow("float8") << Param(2.5) << "double precision"
                                << "2.5" << Variant(2.5);
        QTest::newRow("bool true") << Param(true) << "boolean"
                                   << "true" << Variant(true);
        QTest::newRow("bool from variant") << Param(Variant(true)) << "boolean"
                                           << "true" << Variant(true);
        // Sent as numeric without precision or scale, so the result can't be known to fit four
        // decimals and comes back as a double, not as a Currency. See typedGetters for both cases.
        QTest::newRow("numeric") << Param(Currency::fromRaw(123456789)) << "numeric"
                                 << "12345.6789" << Variant(12345.6789);
        QTest::newRow("timestamp")
            << Param(moment(2023, 7, 14, 8, 5, 3, 123456)) << "timestamp without time zone"
            << "2023-07-14 08:05:03.123456" << Variant(moment(2023, 7, 14, 8, 5, 3, 123456));
        // Param::date drops the time: 08:05:03 goes in and midnight of the same day comes back.
        QTest::newRow("date") << Param::date(moment(2023, 7, 14, 8, 5, 3, 0)) << "date"
                              << "2023-07-14" << Variant(moment(2023, 7, 14, 0, 0, 0, 0));
        // Apostrophe, tab and backslash must arrive unchanged, which shows that binding neither
        // escapes nor interprets them.
        QTest::newRow("text") << Param(QStringLiteral("l'été\t\\")) << "text"
                              << "l'été\t\\" << Variant(QStringLiteral("l'été\t\\"));
        // The length is given because the first byte is zero and would end a C string. value()
        // returns the server's hex text, in which the apostrophe is 27; toBytes() is the getter
        // that decodes it.
        QTest::newRow("bytea") << Param::bytea(QByteArray("\x00\x01\xff'", 4)) << "bytea"
                               << "\\x0001ff27" << Variant(QStringLiteral("\\x0001ff27"));
        // value() leaves arrays in PostgreSQL's text form; toIntArray() is the getter that reads
        // them into a list.
        QTest::newRow("int array") << Param(QList<int>{3, -1, 7}) << "integer[]"
                                   << "{3,-1,7}" << Variant(QStringLiteral("{3,-1,7}"));
        QTest::newRow("empty int array") << Param(QList<int>{}) << "integer[]"
                                         << "{}" << Variant(QStringLiteral("{}"));
        // Unlike the untyped null above, this one carries its type, so the server reports integer
        // without a cast in the query.
        QTest::newRow("typed null") << Param::null(Param::Type::Int4) << "integer"
                                    << "" << Variant::null();
    }

    void bindAndReadBack()
    {
        if (!m_conn)
            QSKIP("no test server in the environment (run through ./test.sh)");
        QFETCH(Param, param);
        QFETCH(QString, pgType);
        QFETCH(QString, serverText);
        QFETCH(Variant, readBack);
        // An untyped NULL takes the type its context gives it.
        Query query(param.type() == Param::Type::Null
                        ? "SELECT pg_typeof(:v::text)::text, :v::text, :v::text"
                        : "SELECT pg_typeof(:v)::text, :v::text, :v");
        // One bind fills all three places where :v stands.
        query.bind("v", param);
        Result r = m_conn->exec(query);
        QCOMPARE(r.text(0, 0), pgType);
        QCOMPARE(r.text(0, 1), serverText);
        // text() gives an empty string for NULL, so the null flag is checked apart to tell NULL
        // from empty text.
        QCOMPARE(r.isNull(0, 2), readBack.isNull());
        QCOMPARE(r.value(0, 2), readBack);
    }

    // Every day number is tried as a timestamp and as a date, since the two are written
    // differently. 1e20 exceeds even a 64-bit integer, so converting it before a range check is
    // undefined. NaN compares false with any limit and passes a check of the form "greater than
    // the maximum".
    void dateBeyondAnyYearIsRefused_data()
    {
        QTest::addColumn<Param>("param");

        const double inf = std::numeric_limits<double>::infinity();
        const struct
        {
            const char *name;
            double days;
        } far[] = {{"1e20", 1e20},        {"-1e20", -1e20},  {"1e300", 1e300},
                   {"NaN", std::nan("")}, {"infinity", inf}, {"-infinity", -inf}};
        for (const auto &f : far) {
            QTest::addRow("timestamp %s", f.name) << Param(DateTime(f.days));
            QTest::addRow("date %s", f.name) << Param::date(DateTime(f.days));
        }
    }

    void dateBeyondAnyYearIsRefused()
    {
        if (!m_conn)
            QSKIP("no test server in the environment (run through ./test.sh)");
        QFETCH(Param, param);
        Query query("SELECT :v");
        query.bind("v", param);
        // Binding stands outside the check, so the refusal has to come from exec() as a DbError
        // and not from building or binding the parameter.
        QVERIFY_THROWS_EXCEPTION(DbError, m_conn->exec(query));
    }

    void typedGetters()
    {
        if (!m_conn)
            QSKIP("no test server in the environment (run through ./test.sh)");
        Result r = m_conn->exec(QStringLiteral(
            "SELECT 12.3456::numeric(12,4), 12.34567::numeric, '\\x00ff'::bytea, "
            "ARRAY[1,2,3], true, '2020-01-02 03:04:05.000006'::timestamp, NULL::int[]"));
        QCOMPARE(r.columnType(0), VarType::Currency);
        // Scale 4 fits Currency exactly: 12.3456 is raw 123456. The plain numeric in the next
        // column has no declared scale and is read as a double, which keeps its fifth decimal.
        QCOMPARE(r.toCurrency(0, 0).raw(), qint64(123456));
        QCOMPARE(r.columnType(1), VarType::Double);
        QCOMPARE(r.toDouble(0, 1), 12.34567);
        QCOMPARE(r.toBytes(0, 2), QByteArray("\x00\xff", 2));
        QCOMPARE(r.toIntArray(0, 3), (QList<int>{1, 2, 3}));
        QCOMPARE(r.columnType(4), VarType::Boolean);
        QCOMPARE(r.toBool(0, 4), true);
        QByteArray back;
        // Compared as text because QTime stops at milliseconds and would lose the 6 microseconds.
        ValueCodec::appendDateTime(back, r.toDateTime(0, 5), false);
        QCOMPARE(back, QByteArray("2020-01-02 03:04:05.000006"));
        // A NULL array reads as an empty list, the same as {}. A caller that must tell them apart
        // has to ask isNull().
        QCOMPARE(r.toIntArray(0, 6), QList<int>());
    }

    void columnTypes_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<VarType>("type");

        QTest::newRow("smallint") << "1::smallint" << VarType::Int32;
        QTest::newRow("int") << "1" << VarType::Int32;
        QTest::newRow("bigint") << "1::bigint" << VarType::Int64;
        QTest::newRow("real") << "1::real" << VarType::Double;
        // A numeric column is Currency when its declared size is sure to fit. numeric(15,2) has at
        // most 13 digits before the point. numeric(20,2) allows 18, beyond the 15 of
        // 922337203685477, and numeric(10,6) has more than four decimals, so both become doubles.
        QTest::newRow("numeric(15,2)") << "1::numeric(15,2)" << VarType::Currency;
        QTest::newRow("numeric(20,2)") << "1::numeric(20,2)" << VarType::Double;
        QTest::newRow("numeric(10,6)") << "1::numeric(10,6)" << VarType::Double;
        QTest::newRow("date") << "current_date" << VarType::DateTime;
        QTest::newRow("timestamptz") << "now()" << VarType::DateTime;
        QTest::newRow("varchar") << "'a'::varchar(5)" << VarType::Text;
        QTest::newRow("uuid") << "gen_random_uuid()" << VarType::Text;
    }

    void columnTypes()
    {
        if (!m_conn)
            QSKIP("no test server in the environment (run through ./test.sh)");
        QFETCH(QString, expression);
        QFETCH(VarType, type);
        Result r = m_conn->exec(QStringLiteral("SELECT ") + expression);
        QCOMPARE(r.columnType(0), type);
        // The type announced for the column and the type of the value read from it must agree,
        // since callers may rely on either.
        QCOMPARE(r.value(0, 0).type(), type);
    }

    void booleanIsNeverMinusOne()
    {
        if (!m_conn)
            QSKIP("no test server in the environment (run through ./test.sh)");
        // Plain CREATE TABLE fails if the table exists, so this test counts on running once per
        // database.
        m_conn->exec(QStringLiteral("CREATE TABLE flags (b boolean, i int)"));
        Query insert("INSERT INTO flags (b) VALUES (:b)");
        insert.bind("b", Variant(true));
        m_conn->exec(insert);
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT b::text FROM flags")).text(0, 0),
                 QStringLiteral("true"));
        // PostgreSQL doesn't convert boolean to int on assignment, so this insert fails as long as
        // the parameter is sent as boolean. Had true been sent as a number such as -1 or 1, the
        // row would have been stored.
        Query wrong("INSERT INTO flags (i) VALUES (:b)");
        wrong.bind("b", true);
        QVERIFY_THROWS_EXCEPTION(DbError, m_conn->exec(wrong));
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
