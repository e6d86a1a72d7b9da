/*
 * Checks a fixed-point amount stored as a qint64 count of ten-thousandths, so raw 12345 means
 * 1.2345. Amounts enter from doubles, integers, text or raw counts, go through arithmetic and come
 * back as text, doubles or rounded integers. Wherever digits are lost, ties go to the even
 * neighbour, and results that do not fit are reported instead of wrapping. Most tests run over
 * rows, which the slot with the matching _data name supplies first.
 */
#include "platform/value/currency.h"
#include "platform/value/econverterror.h"
#include "platform/value/numbertext.h"

#include <QTest>

#include <limits>
#include <stdexcept>

class TestCurrency : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its rows by name alone: renaming fromDouble without
    // fromDouble_data leaves it with no rows to fetch.
    void fromDouble_data();
    void fromDouble();
    void fromDoubleOutOfRange_data();
    void fromDoubleOutOfRange();
    void fromText_data();
    void fromText();
    void toText_data();
    void toText();
    void arithmetic_data();
    void arithmetic();
    void overflow();
    void roundToInt_data();
    void roundToInt();
    void ordering();
};

void TestCurrency::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("whole") << 12.0 << qint64(120000);
    QTest::newRow("four decimals") << 1.2345 << qint64(12345);
    // Scaled this is 0.5, halfway between 0 and 1, and goes to the even 0. In the next row 2.5
    // goes to 2, while 20001.5 goes up to 20002.
    QTest::newRow("tie to even, down") << 0.00005 << qint64(0);
    QTest::newRow("tie to even, down 2") << 0.00025 << qint64(2);
    QTest::newRow("tie to even, up") << 2.00015 << qint64(20002);
    QTest::newRow("tie to even, 1.23455") << 1.23455 << qint64(12346);
    // 1234.5 stays at the even 1234, where 12345.5 above went up to 12346. Such literals are not
    // exact in binary, but the expected values treat them as exact decimal ties.
    QTest::newRow("tie to even, 0.12345") << 0.12345 << qint64(1234);
    // Ties are symmetric around zero: -2.5 goes to -2, not down to -3.
    QTest::newRow("negative tie") << -0.00025 << qint64(-2);
    QTest::newRow("above half") << 0.000051 << qint64(1);
    QTest::newRow("negative") << -3.75 << qint64(-37500);
}

void TestCurrency::fromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, raw);
    QCOMPARE(Currency::fromDouble(value).raw(), raw);
}

void TestCurrency::fromDoubleOutOfRange_data()
{
    QTest::addColumn<double>("value");
    // 1e15 would need a raw count of 1e19, beyond the qint64 limit of about 9.22e18.
    QTest::newRow("too large") << 1e15;
    QTest::newRow("too small") << -1e15;
    // NaN compares false with both limits, so a plain "too large or too small" test lets it
    // through; it needs a check of its own.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
}

void TestCurrency::fromDoubleOutOfRange()
{
    QFETCH(double, value);
    Currency c;
    // The same value is reported in two ways: false from the try form, an exception from the
    // other.
    QVERIFY(!Currency::tryFromDouble(value, c));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Currency::fromDouble(value));
}

void TestCurrency::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("decimal") << "1,5" << true << qint64(15000);
    QTest::newRow("blanks") << " 12,25 " << true << qint64(122500);
    QTest::newRow("tie odd up") << "1,23455" << true << qint64(12346);
    QTest::newRow("tie even stays") << "1,23445" << true << qint64(12344);
    QTest::newRow("negative tie") << "-1,23455" << true << qint64(-12346);
    QTest::newRow("tie at zero") << "0,00005" << true << qint64(0);
    QTest::newRow("tie to two") << "0,00015" << true << qint64(2);
    // Digits far behind the fifth decimal still count: 0.50001 of a unit is over half and rounds
    // up, while 0.49999 in the next row rounds down.
    QTest::newRow("just over half") << "0,000050001" << true << qint64(1);
    QTest::newRow("under half") << "0,000049999" << true << qint64(0);
    QTest::newRow("exponent") << "1E-4" << true << qint64(1);
    // 2.5e3 is 2500, or 25000000 ten-thousandths.
    QTest::newRow("exponent up") << "2,5e3" << true << qint64(25000000);
    // The raw value has 19 digits, more than a double can hold exactly, so going through one on
    // the way would miss this limit.
    QTest::newRow("largest") << "922337203685477,5807" << true
                             << std::numeric_limits<qint64>::max();
    // The negative range reaches one unit further. Reading the digits as a positive qint64 and
    // negating afterwards would overflow here.
    QTest::newRow("smallest") << "-922337203685477,5808" << true
                              << std::numeric_limits<qint64>::min();
    QTest::newRow("past largest") << "922337203685477,5808" << false << qint64(0);
    QTest::newRow("huge exponent") << "1E30" << false << qint64(0);
    // French settings use the comma as decimal separator, and a point is refused instead of being
    // taken for one.
    QTest::newRow("point in French") << "1.5" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
}

void TestCurrency::fromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, raw);
    const FormatSettings fs = FormatSettings::french();
    Currency c;
    QCOMPARE(TryStrToCurr(text, c, fs), ok);
    // The raw column is compared only for rows that parse; the zeros in failing rows are fillers.
    if (ok) {
        QCOMPARE(c.raw(), raw);
        QCOMPARE(StrToCurr(text, fs).raw(), raw);
    } else {
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToCurr(text, fs));
    }
}

void TestCurrency::toText_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("invariant");
    QTest::newRow("zero") << qint64(0) << "0"
                          << "0";
    QTest::newRow("whole") << qint64(1000000) << "100"
                           << "100";
    QTest::newRow("trailing zeros dropped") << qint64(15000) << "1,5"
                                            << "1.5";
    QTest::newRow("four decimals") << qint64(12345) << "1,2345"
                                   << "1.2345";
    // Dividing -1 by 10000 gives a whole part of 0, which has no sign, so the minus must be
    // carried separately.
    QTest::newRow("small negative") << qint64(-1) << "-0,0001"
                                    << "-0.0001";
    // This value has no positive counterpart in qint64, so the digits cannot be produced by
    // negating it first.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-922337203685477,5808"
                              << "-922337203685477.5808";
}

void TestCurrency::toText()
{
    QFETCH(qint64, raw);
    QFETCH(QString, french);
    QFETCH(QString, invariant);
    QCOMPARE(CurrToStr(Currency::fromRaw(raw), FormatSettings::french()), french);
    QCOMPARE(CurrToStr(Currency::fromRaw(raw), FormatSettings::invariant()), invariant);
}

void TestCurrency::arithmetic_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<qint64>("difference");
    QTest::addColumn<qint64>("product");
    // 1.5 times 2.5 is 3.75: the raw product 375000000 carries the scale twice and is divided by
    // 10000 once, giving 37500.
    QTest::newRow("plain") << qint64(15000) << qint64(25000) << qint64(40000) << qint64(-10000)
                           << qint64(37500);
    // 1 * 5000 / 10000 is 0.5 and goes to 0; the next two rows give 1.5 and -1.5, which go to 2
    // and -2.
    QTest::newRow("product tie to zero")
        << qint64(1) << qint64(5000) << qint64(5001) << qint64(-4999) << qint64(0);
    QTest::newRow("product tie to two")
        << qint64(3) << qint64(5000) << qint64(5003) << qint64(-4997) << qint64(2);
    QTest::newRow("negative product tie")
        << qint64(-3) << qint64(5000) << qint64(4997) << qint64(-5003) << qint64(-2);
    // The product before scaling is 9e18, just inside qint64, and comes down to exactly 9e14.
    QTest::newRow("large product exact")
        << qint64(90000000000000) << qint64(100000) << qint64(90000000100000)
        << qint64(89999999900000) << qint64(900000000000000);
}

void TestCurrency::arithmetic()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, sum);
    QFETCH(qint64, difference);
    QFETCH(qint64, product);
    const Currency x = Currency::fromRaw(a);
    const Currency y = Currency::fromRaw(b);
    QCOMPARE((x + y).raw(), sum);
    QCOMPARE((x - y).raw(), difference);
    QCOMPARE((x * y).raw(), product);
}

void TestCurrency::overflow()
{
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<qint64>::min());
    const Currency tick = Currency::fromRaw(1);
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, max + tick);
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, min - tick);
    // The smallest value negated would be one more than the largest, so even a sign change can
    // overflow.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, -min);
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, max * Currency::fromInt(2));
    // The integer itself fits; multiplying by 10000 makes it about ten times the limit, so fromInt
    // has to check the scaling.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error,
                             Currency::fromInt(std::numeric_limits<qint64>::max() / 1000));
}

void TestCurrency::roundToInt_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("2.5 to 2") << qint64(25000) << qint64(2);
    QTest::newRow("3.5 to 4") << qint64(35000) << qint64(4);
    QTest::newRow("-2.5 to -2") << qint64(-25000) << qint64(-2);
    // One ten-thousandth past the tie is enough to go up to 3, whereas exactly 2.5 goes down to 2.
    QTest::newRow("2.5001 to 3") << qint64(25001) << qint64(3);
    QTest::newRow("-0.4999 to 0") << qint64(-4999) << qint64(0);
}

void TestCurrency::roundToInt()
{
    QFETCH(qint64, raw);
    QFETCH(qint64, rounded);
    QCOMPARE(Currency::fromRaw(raw).roundToInt(), rounded);
}

void TestCurrency::ordering()
{
    QVERIFY(Currency::fromRaw(-1) < Currency());
    QVERIFY(Currency::fromInt(2) > Currency::fromRaw(19999));
    QCOMPARE(Currency::fromDouble(1.5), Currency::fromRaw(15000));
    // QCOMPARE compares doubles with a small tolerance, so this does not demand the same last bit.
    QCOMPARE(Currency::fromRaw(12345).toDouble(), 1.2345);
}

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestCurrency)
#include "tst_currency.moc"
