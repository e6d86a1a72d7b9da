/*
 * Pins down how Variant picks a type for a value, converts between types, words its failures and
 * compares. The tests are table driven: a _data slot fills named columns and the slot it is named
 * after runs once per row, fetching the same columns by name. Conversions and failures share
 * convert() and pass French settings explicitly, so their results don't hang on the process-wide
 * settings. currentSettings() does work on those: it expects them to be French at the start,
 * switches them, and puts French back for whatever runs afterwards.
 */
#include "platform/value/evarianterror.h"
#include "platform/value/variant.h"

#include <QTest>

#include <limits>

class TestVariant : public QObject
{
    Q_OBJECT

private slots:
    void types_data();
    void types();
    void nullAndEmpty();
    void conversions_data();
    void conversions();
    void failures_data();
    void failures();
    void equality_data();
    void equality();
    void currentSettings();
};

namespace {

// Names the conversion a row asks for, so that one table can mix results of different C++ types.
enum class Target { Bool, Int, Int64, Double, Currency, DateTime, String };

// What a conversion gives, written as text in invariant form so that one column serves
// every target.
QString convert(const Variant &v, Target target, const FormatSettings &fs)
{
    // There is no default label, which lets the compiler warn when a new Target has no case. The
    // return after the switch serves values outside the enumeration.
    switch (target) {
    case Target::Bool:
        return v.toBool(fs) ? QStringLiteral("true") : QStringLiteral("false");
    case Target::Int:
        return QString::number(v.toInt(fs));
    case Target::Int64:
        return QString::number(v.toInt64(fs));
    case Target::Double:
        // Seventeen significant digits tell any two doubles apart, so a result that is off in its
        // last bit doesn't pass. The 'g' form drops trailing zeros, which is why an exact 1.25
        // still prints as 1.25.
        return QString::number(v.toDouble(fs), 'g', 17);
    case Target::Currency:
        // The raw integer counts ten-thousandths, so 1.25 is 12500. Comparing it avoids a second
        // rounding through text.
        return QString::number(v.toCurrency(fs).raw());
    case Target::DateTime:
        return v.toDateTime(fs).toDateTime().toString(Qt::ISODateWithMs);
    case Target::String:
        return v.toString(fs);
    }
    return QString();
}

} // namespace

// Test columns store their values through QMetaType. The macro has to stand at global scope, hence
// its place after the unnamed namespace, whose Target is still visible here.
Q_DECLARE_METATYPE(Variant)
Q_DECLARE_METATYPE(VarType)
Q_DECLARE_METATYPE(Target)

void TestVariant::types_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<VarType>("type");
    QTest::newRow("default") << Variant() << VarType::Empty;
    QTest::newRow("null") << Variant::null() << VarType::Null;
    QTest::newRow("bool") << Variant(true) << VarType::Boolean;
    QTest::newRow("int") << Variant(5) << VarType::Int32;
    QTest::newRow("short") << Variant(short(5)) << VarType::Int32;
    QTest::newRow("qint64") << Variant(qint64(5)) << VarType::Int64;
    // long goes to Int64 whatever its width on the platform, so the type doesn't change between
    // systems where long has 32 or 64 bits.
    QTest::newRow("long") << Variant(5L) << VarType::Int64;
    // The upper half of the unsigned range doesn't fit a signed 32-bit integer, so even a small
    // unsigned value is held as Int64.
    QTest::newRow("unsigned int") << Variant(5U) << VarType::Int64;
    QTest::newRow("double") << Variant(1.5) << VarType::Double;
    QTest::newRow("currency") << Variant(Currency::fromInt(1)) << VarType::Currency;
    QTest::newRow("date") << Variant(DateTime(1.0)) << VarType::DateTime;
    // A literal decays to a pointer, and C++ prefers the built-in pointer to bool conversion over
    // a user-defined one to QString. Without an overload for character pointers this row would
    // come out as Boolean.
    QTest::newRow("literal is text") << Variant("abc") << VarType::Text;
    QTest::newRow("latin1") << Variant(QLatin1StringView("abc")) << VarType::Text;
    QTest::newRow("QString") << Variant(QStringLiteral("abc")) << VarType::Text;
}

void TestVariant::types()
{
    QFETCH(Variant, value);
    QFETCH(VarType, type);
    QCOMPARE(value.type(), type);
}

void TestVariant::nullAndEmpty()
{
    const Variant empty;
    const Variant null = Variant::null();
    QVERIFY(empty.isEmpty() && !empty.isNull() && empty.isNullOrEmpty());
    QVERIFY(null.isNull() && !null.isEmpty() && null.isNullOrEmpty());
    // A null QString still makes a text value; Null and Empty are states of the variant, not of
    // the string in it.
    QVERIFY(!Variant(QString()).isNullOrEmpty());
    QVERIFY(!Variant(0).isNullOrEmpty());
    QVERIFY(empty != null);
}

void TestVariant::conversions_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("expected");
    // Plain literals streamed into a row are stored as QString, which matches the type of the
    // expected column.
    QTest::newRow("empty to int") << Variant() << Target::Int << "0";
    QTest::newRow("empty to double") << Variant() << Target::Double << "0";
    QTest::newRow("empty to string") << Variant() << Target::String << "";
    QTest::newRow("empty to bool") << Variant() << Target::Bool << "false";
    // Empty counts as day number zero, which is 30 December 1899.
    QTest::newRow("empty to date") << Variant() << Target::DateTime << "1899-12-30T00:00:00.000";
    // True becomes -1, not 1. The equality row for true and -1 relies on the same value.
    QTest::newRow("true to int") << Variant(true) << Target::Int << "-1";
    QTest::newRow("true to string") << Variant(true) << Target::String << "True";
    QTest::newRow("false to string") << Variant(false) << Target::String << "False";
    QTest::newRow("int to bool") << Variant(2) << Target::Bool << "true";
    QTest::newRow("zero to bool") << Variant(0) << Target::Bool << "false";
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Rounding half up
    // would give 3 for the first.
    QTest::newRow("double to int, tie to even") << Variant(2.5) << Target::Int << "2";
    QTest::newRow("double to int, tie up") << Variant(3.5) << Target::Int << "4";
    QTest::newRow("double to int, negative") << Variant(-2.5) << Target::Int << "-2";
    QTest::newRow("double to string") << Variant(1.5) << Target::String << "1,5";
    // 1.23455 is 12345.5 ten-thousandths, and the even neighbour is 12346.
    QTest::newRow("double to currency, tie") << Variant(1.23455) << Target::Currency << "12346";
    QTest::newRow("currency to int, tie")
        << Variant(Currency::fromRaw(25000)) << Target::Int << "2";
    QTest::newRow("currency to string")
        << Variant(Currency::fromRaw(12500)) << Target::String << "1,25";
    QTest::newRow("currency to double")
        << Variant(Currency::fromRaw(12500)) << Target::Double << "1.25";
    QTest::newRow("date to double") << Variant(DateTime(-1.25)) << Target::Double << "-1.25";
    // Day 61 counted from 30 December 1899 is 1 March 1900, and the half day is noon.
    QTest::newRow("date to string")
        << Variant(DateTime(61.5)) << Target::String << "01/03/1900 12:00:00";
    QTest::newRow("int64 to string")
        << Variant(qint64(1) << 40) << Target::String << "1099511627776";
    QTest::newRow("text to double") << Variant("1,5") << Target::Double << "1.5";
    QTest::newRow("text to int") << Variant(" 12") << Target::Int << "12";
    // Decimal text is accepted for an integer and rounded with the same tie rule as a double, so
    // 2,5 gives 2.
    QTest::newRow("text decimal to int") << Variant("2,5") << Target::Int << "2";
    QTest::newRow("hex text to int") << Variant("$10") << Target::Int << "16";
    // 0,00015 is 1.5 ten-thousandths, which rounds to 2.
    QTest::newRow("text to currency") << Variant("0,00015") << Target::Currency << "2";
    QTest::newRow("text True to bool") << Variant("true") << Target::Bool << "true";
    QTest::newRow("text FALSE to bool") << Variant("FALSE") << Target::Bool << "false";
    // Any rounding to an integer before the test for zero would turn 0,5 into 0 and the result
    // into false.
    QTest::newRow("number text to bool") << Variant("0,5") << Target::Bool << "true";
    QTest::newRow("text to date") << Variant("05/03/2024 14:07") << Target::DateTime
                                  << "2024-03-05T14:07:00.000";
    QTest::newRow("text to string") << Variant("abc") << Target::String << "abc";
}

void TestVariant::conversions()
{
    QFETCH(Variant, value);
    QFETCH(Target, target);
    QFETCH(QString, expected);
    QCOMPARE(convert(value, target, FormatSettings::french()), expected);
}

void TestVariant::failures_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("message");
    // Null is refused even for text, whereas Empty yields zero, false or an empty string. The type
    // names in the messages differ from the enumerators: Int32 reads Integer, Text reads
    // UnicodeString and DateTime reads Date.
    QTest::newRow("null to double")
        << Variant::null() << Target::Double
        << "Could not convert variant of type (Null) into type (Double)";
    QTest::newRow("null to int") << Variant::null() << Target::Int
                                 << "Could not convert variant of type (Null) into type (Integer)";
    QTest::newRow("null to string")
        << Variant::null() << Target::String
        << "Could not convert variant of type (Null) into type (UnicodeString)";
    QTest::newRow("null to bool") << Variant::null() << Target::Bool
                                  << "Could not convert variant of type (Null) into type (Boolean)";
    QTest::newRow("null to date") << Variant::null() << Target::DateTime
                                  << "Could not convert variant of type (Null) into type (Date)";
    QTest::newRow("null to currency")
        << Variant::null() << Target::Currency
        << "Could not convert variant of type (Null) into type (Currency)";
    QTest::newRow("text to double")
        << Variant("abc") << Target::Double
        << "Could not convert variant of type (UnicodeString) into type (Double)";
    // The point is not accepted as a second decimal separator when the settings name a comma.
    QTest::newRow("point text in French")
        << Variant("1.5") << Target::Double
        << "Could not convert variant of type (UnicodeString) into type (Double)";
    QTest::newRow("text to int64")
        << Variant("1x") << Target::Int64
        << "Could not convert variant of type (UnicodeString) into type (Int64)";
    QTest::newRow("text to bool")
        << Variant("oui") << Target::Bool
        << "Could not convert variant of type (UnicodeString) into type (Boolean)";
    // A day that doesn't exist is an error; it doesn't roll over into March.
    QTest::newRow("text to date")
        << Variant("31/02/2024") << Target::DateTime
        << "Could not convert variant of type (UnicodeString) into type (Date)";
    // The value is a sound number that is too large, since 2 to the power 40 exceeds 2147483647,
    // so the message speaks of range and not of conversion.
    QTest::newRow("int64 to int")
        << Variant(qint64(1) << 40) << Target::Int
        << "Range check error while converting variant of type (Int64) into type (Integer)";
    QTest::newRow("double to int")
        << Variant(3e9) << Target::Int
        << "Range check error while converting variant of type (Double) into type (Integer)";
    // NaN compares false with both bounds, so a check written as below minimum or above maximum
    // would let it through.
    QTest::newRow("nan to int64")
        << Variant(std::numeric_limits<double>::quiet_NaN()) << Target::Int64
        << "Range check error while converting variant of type (Double) into type (Int64)";
    QTest::newRow("double to currency")
        << Variant(1e300) << Target::Currency
        << "Range check error while converting variant of type (Double) into type (Currency)";
}

void TestVariant::failures()
{
    QFETCH(Variant, value);
    QFETCH(Target, target);
    QFETCH(QString, message);
    try {
        convert(value, target, FormatSettings::french());
        // Reached when convert() returns normally, which for these rows is itself the failure.
        QFAIL("no exception");
    } catch (const EVariantError &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(QString::fromStdString(e.what()), message);
    }
}

void TestVariant::equality_data()
{
    QTest::addColumn<Variant>("a");
    QTest::addColumn<Variant>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("null, null") << Variant::null() << Variant::null() << true;
    QTest::newRow("empty, empty") << Variant() << Variant() << true;
    QTest::newRow("null, empty") << Variant::null() << Variant() << false;
    // Empty converts to 0 but doesn't equal it; comparison looks at the state before the value.
    QTest::newRow("empty, zero") << Variant() << Variant(0) << false;
    QTest::newRow("null, empty text") << Variant::null() << Variant("") << false;
    QTest::newRow("int, int64") << Variant(5) << Variant(qint64(5)) << true;
    QTest::newRow("int, double") << Variant(5) << Variant(5.0) << true;
    QTest::newRow("double, currency") << Variant(1.25) << Variant(Currency::fromRaw(12500)) << true;
    QTest::newRow("int, currency") << Variant(2) << Variant(Currency::fromRaw(20000)) << true;
    QTest::newRow("true, -1") << Variant(true) << Variant(-1) << true;
    QTest::newRow("texts by case") << Variant("abc") << Variant("ABC") << false;
    QTest::newRow("texts") << Variant("abc") << Variant("abc") << true;
    QTest::newRow("text, number") << Variant("1,5") << Variant(1.5) << true;
    QTest::newRow("non-number text, number") << Variant("x") << Variant(0) << false;
    QTest::newRow("date, double") << Variant(DateTime(61.0)) << Variant(61.0) << true;
}

void TestVariant::equality()
{
    QFETCH(Variant, a);
    QFETCH(Variant, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // The operands often differ in type, so the swapped order is checked too: the answer must not
    // depend on which side gets converted.
    QCOMPARE(b == a, equal);
}

void TestVariant::currentSettings()
{
    QCOMPARE(FormatSettings::current().decimalSeparator, QChar(u','));
    QCOMPARE(Variant(0.5).toString(), QStringLiteral("0,5"));
    // Held across the switch below on purpose: the reference must go on showing the French values.
    const FormatSettings &french = FormatSettings::current();
    FormatSettings::setCurrent(FormatSettings::invariant());
    QCOMPARE(Variant(0.5).toString(), QStringLiteral("0.5"));
    QCOMPARE(Variant("0.5").toDouble(), 0.5);
    // A reference taken earlier stays usable.
    QCOMPARE(french.decimalSeparator, QChar(u','));
    FormatSettings::setCurrent(FormatSettings::french());
    QCOMPARE(Variant("0,5").toDouble(), 0.5);
}

// Runs with a core application and no GUI. The moc include is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestVariant)
#include "tst_variant.moc"
