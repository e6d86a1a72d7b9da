/*
 * Checks the expression evaluator and its list of named values through their public calls. Most
 * cases are table rows: one pair of slots compares numeric results, the other compares the
 * messages of the exceptions thrown. The remaining slots cover what a single expression cannot
 * show, such as callbacks, case sensitivity, reuse after a failure and change notifications. An
 * evaluator is given its text with SetExpression, and the parsing errors tested here surface only
 * when Value runs.
 */
#include "import_engine/essbadname.h"
#include "import_engine/essexpressionerror.h"
#include "import_engine/essnosuchindex.h"
#include "import_engine/essnosuchname.h"
#include "import_engine/tssexpressionevaluator.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Holds no fields, and each test builds its own evaluator or list, so the slots can run alone or
// in any order.
class TstEvaluator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots as tests, but treats a slot ending in _data as the row source of
    // the slot with the same base name. Renaming one of a pair without the other leaves the test
    // without its rows.
    void values_data();
    void values();
    void errors_data();
    void errors();
    void divisionByZeroIsInfinite();
    void namedValuesAndCase();
    void onGetValueAskedOncePerIdentifier();
    void onUserFunction();
    void reusableAfterError();
    void namedValuesList();
    void changeNotifications();
};

void TstEvaluator::values_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");

    QTest::newRow("precedence") << "1+2*3" << 7.0;
    QTest::newRow("parentheses") << "(1+2)*3" << 9.0;
    // The minus applies to the finished term, giving -(2^2) = -4 and not (-2)^2 = 4.
    QTest::newRow("leading minus before power") << "-2^2" << -4.0;
    // Power has no higher rank than times, so this is (2*3)^2 = 36; the usual mathematical reading
    // would give 18.
    QTest::newRow("power binds like times") << "2*3^2" << 36.0;
    // Grouping is (2^3)^2 = 64, where grouping from the right would give 2^9 = 512.
    QTest::newRow("power groups from the left") << "2^3^2" << 64.0;
    // The parentheses are required: the same exponent without them is an error row below.
    QTest::newRow("negative exponent in parentheses") << "2^(-1)" << 0.5;
    QTest::newRow("blanks between tokens") << "1 + 2" << 3.0;
    QTest::newRow("point without decimals") << "12." << 12.0;
    // A blank between the point and the decimals does not end the number.
    QTest::newRow("blank after the point") << "1. 5" << 1.5;
    QTest::newRow("leading plus") << "+4-1" << 3.0;
    QTest::newRow("sign inside parentheses") << "3*(-2)" << -6.0;
    QTest::newRow("max") << "max(2, 3)" << 3.0;
    QTest::newRow("MAX upper case") << "MAX(2,3)" << 3.0;
    QTest::newRow("Max reversed") << "Max(3,2)" << 3.0;
    QTest::newRow("min") << "Min(3,2)" << 2.0;
    // Ties go to the even neighbour, so 2.5 falls to 2 while 3.5 in the next row rises to 4.
    QTest::newRow("round half to even down") << "Round(2.5)" << 2.0;
    QTest::newRow("round half to even up") << "Round(3.5)" << 4.0;
    QTest::newRow("trunc toward zero") << "Trunc(-1.7)" << -1.0;
    QTest::newRow("frac keeps sign") << "Frac(-1.25)" << -0.25;
    QTest::newRow("ceil") << "Ceil(1.2)" << 2.0;
    QTest::newRow("floor of negative") << "Floor(-1.2)" << -2.0;
    // The result is the largest signed 32-bit integer. The error rows for Ceil start just above
    // it, so together they pin the exact limit.
    QTest::newRow("ceil at the 32-bit top") << "Ceil(2147483646.5)" << 2147483647.0;
    QTest::newRow("floor at the 32-bit bottom") << "Floor(-2147483648)" << -2147483648.0;
    QTest::newRow("power function") << "Power(2,10)" << 1024.0;
    QTest::newRow("power zero exponent") << "Power(0,0)" << 1.0;
    QTest::newRow("power fractional") << "Power(4,0.5)" << 2.0;
    QTest::newRow("sqr") << "Sqr(3)" << 9.0;
    QTest::newRow("sqrt") << "Sqrt(16)" << 4.0;
    QTest::newRow("abs") << "Abs(0-5)" << 5.0;
    QTest::newRow("nested functions") << "Max(Min(1,2),Abs(-3))" << 3.0;
    QTest::newRow("degrees") << "RadToDeg(DegToRad(90))" << 90.0;
    // Scaling and rounding absorb the small floating-point error of the cosine: 0.5 * 1000 gives
    // 500.
    QTest::newRow("cosd") << "Round(CosD(60)*1000)" << 500.0;
    QTest::newRow("log10") << "Log10(1000)" << 3.0;
    QTest::newRow("log2") << "Log2(8)" << 3.0;
    QTest::newRow("ln of e") << "Ln(Exp(1))" << 1.0;
    // 200 levels must pass and 300 must fail in the error table, so the limit may move between
    // those depths without breaking a test.
    QTest::newRow("deep but allowed nesting")
        << QString(200, QLatin1Char('(')) + "2" + QString(200, QLatin1Char(')')) << 2.0;
    QTest::newRow("grads") << "Round(RadToGrad(GradToRad(100)))" << 100.0;
}

void TstEvaluator::values()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    TssExpressionEvaluator e;
    e.SetExpression(expression);
    // The tolerance is absolute, so expected values must be finite: infinity minus infinity is
    // NaN, and the comparison would then fail even for a correct result.
    QVERIFY(qAbs(e.Value() - expected) < 1e-9);
}

void TstEvaluator::errors_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("message");

    QTest::newRow("sign after operator") << "2*-3"
                                         << "Value expected";
    QTest::newRow("negative exponent") << "2^-1"
                                       << "Value expected";
    QTest::newRow("leading blank") << " 1"
                                   << "Value expected";
    QTest::newRow("leading point") << ".5"
                                   << "Value expected";
    // The number ends before the second point, and the text left over causes the message.
    QTest::newRow("two points") << "1.2.3"
                                << "incomplete expression";
    QTest::newRow("empty") << ""
                           << "Value expected";
    QTest::newRow("function without parenthesis") << "sin 1"
                                                  << "'(' expected";
    QTest::newRow("missing close") << "(1+2"
                                   << "')' expected";
    QTest::newRow("missing comma") << "max(1)"
                                   << "',' expected";
    QTest::newRow("unknown identifier") << "abc"
                                        << "Undefined identifier \"abc\"";
    QTest::newRow("ceil above 32 bits") << "Ceil(2147483648)"
                                        << "Ceil: value out of integer range";
    // The argument itself is below 2147483648, but rounding up reaches it, so the range has to
    // hold for the rounded result.
    QTest::newRow("ceil just above 32 bits") << "Ceil(2147483647.5)"
                                             << "Ceil: value out of integer range";
    QTest::newRow("floor below 32 bits") << "Floor(0-2147483649)"
                                         << "Floor: value out of integer range";
    // Dividing by zero raises no error by itself; the infinity reaches Floor, which has no integer
    // to return for it.
    QTest::newRow("floor of infinity") << "Floor(1/0)"
                                       << "Floor: value out of integer range";
    QTest::newRow("ceil of NaN") << "Ceil(0/0)"
                                 << "Ceil: value out of integer range";
    QTest::newRow("nesting beyond the limit")
        << QString(300, QLatin1Char('(')) + "1" + QString(300, QLatin1Char(')'))
        << "expression too deeply nested";
    // Nesting through function arguments must count towards the limit as well, not just bare
    // parentheses.
    QTest::newRow("nesting in function arguments")
        << QString("Abs(").repeated(300) + "1" + QString(300, QLatin1Char(')'))
        << "expression too deeply nested";
    // The square root of -8 has no real value and is reported as an error, whereas 0/0 quietly
    // yields NaN.
    QTest::newRow("negative base, fractional exponent") << "(0-8)^0.5"
                                                        << "Invalid floating point operation";
}

void TstEvaluator::errors()
{
    QFETCH(QString, expression);
    QFETCH(QString, message);
    TssExpressionEvaluator e;
    e.SetExpression(expression);
    try {
        e.Value();
        // Reached only when Value returns normally, so an expression that wrongly succeeds fails
        // the test instead of passing unnoticed.
        QFAIL("no error");
    } catch (const EssExpressionError &err) {
        QCOMPARE(err.message(), message);
    }
}

void TstEvaluator::divisionByZeroIsInfinite()
{
    TssExpressionEvaluator e;
    e.SetExpression(QStringLiteral("1/0"));
    QCOMPARE(e.Value(), std::numeric_limits<double>::infinity());
    e.SetExpression(QStringLiteral("-1/0"));
    QCOMPARE(e.Value(), -std::numeric_limits<double>::infinity());
    e.SetExpression(QStringLiteral("0/0"));
    // NaN is unequal even to itself, hence the check with isnan in place of a comparison with an
    // expected value.
    QVERIFY(std::isnan(e.Value()));
    e.SetExpression(QStringLiteral("0^(-1)"));
    QCOMPARE(e.Value(), std::numeric_limits<double>::infinity());
}

void TstEvaluator::namedValuesAndCase()
{
    TssExpressionEvaluator e;
    e.NamedValues().Add(QStringLiteral("rate"), 0.2);
    e.NamedValues().Add(QStringLiteral("x"), 2);
    e.SetExpression(QStringLiteral("100*rate"));
    QCOMPARE(e.Value(), 20.0);
    e.SetExpression(QStringLiteral("100*RATE"));
    QCOMPARE(e.Value(), 20.0);
    // The expression stays the same and only the flag changes, which shows that names are matched
    // under the setting in force when Value is called.
    e.SetCaseSensitive(true);
    try {
        e.Value();
        QFAIL("no error");
    } catch (const EssExpressionError &err) {
        QCOMPARE(err.message(), QStringLiteral("Undefined identifier \"RATE\""));
    }
    // An identifier ends at an underscore.
    e.SetExpression(QStringLiteral("x_1"));
    QVERIFY_THROWS_EXCEPTION(EssExpressionError, e.Value());
    // The list accepts a name with an underscore, yet an expression cannot reach it: reading stops
    // after "a", and that is the name reported.
    e.NamedValues().Add(QStringLiteral("a_b"), 1);
    e.SetExpression(QStringLiteral("a_b"));
    try {
        e.Value();
        QFAIL("no error");
    } catch (const EssExpressionError &err) {
        QCOMPARE(err.message(), QStringLiteral("Undefined identifier \"a\""));
    }
}

void TstEvaluator::onGetValueAskedOncePerIdentifier()
{
    TssExpressionEvaluator e;
    QStringList asked;
    // Leaving undef untouched means the name is not known here. For "Abs" the evaluator then falls
    // back to its built-in function.
    e.OnGetValue = [&](TssExpressionEvaluator *, const QString &id, double &v, bool &undef) {
        asked << id;
        if (id == QLatin1String("y")) {
            v = 3;
            undef = false;
        }
    };
    e.SetExpression(QStringLiteral("y*y+Abs(y)+Abs(1)"));
    // With y = 3 the sum is 9 + 3 + 1 = 13.
    QCOMPARE(e.Value(), 13.0);
    // The value of y is asked for once and reused for its other two uses, while a name the
    // callback does not resolve is asked for at each occurrence.
    QCOMPARE(asked, QStringList({"y", "Abs", "Abs"}));
    // The values found are forgotten after each evaluation.
    asked.clear();
    QCOMPARE(e.Value(), 13.0);
    QCOMPARE(asked.count(QStringLiteral("y")), 1);
}

void TstEvaluator::onUserFunction()
{
    TssExpressionEvaluator e;
    // On entry v holds the evaluated argument and on return the result: twice(1+2) receives 3,
    // returns 6, and adding 1 gives 7.
    e.OnUserFunction = [](TssExpressionEvaluator *, const QString &id, double &v, bool &undef) {
        if (id == QLatin1String("twice")) {
            v *= 2;
            undef = false;
        }
    };
    e.SetExpression(QStringLiteral("twice(1+2)+1"));
    QCOMPARE(e.Value(), 7.0);
    e.SetExpression(QStringLiteral("other(1)"));
    try {
        e.Value();
        QFAIL("no error");
    } catch (const EssExpressionError &err) {
        QCOMPARE(err.message(), QStringLiteral("Undefined identifier \"other\""));
    }
}

void TstEvaluator::reusableAfterError()
{
    TssExpressionEvaluator e;
    int asks = 0;
    e.OnGetValue = [&](TssExpressionEvaluator *, const QString &id, double &v, bool &undef) {
        ++asks;
        if (id == QLatin1String("k")) {
            v = 1;
            undef = false;
        }
    };
    // k comes before the faulty part, so its value has already been fetched when the evaluation
    // fails.
    e.SetExpression(QStringLiteral("k+("));
    QVERIFY_THROWS_EXCEPTION(EssExpressionError, e.Value());
    e.SetExpression(QStringLiteral("k+1"));
    QCOMPARE(e.Value(), 2.0);
    QCOMPARE(asks, 2); // the failed evaluation's value was not kept
}

void TstEvaluator::namedValuesList()
{
    TssNamedValues v;
    try {
        v.Add(QStringLiteral("a-b"), 1);
        QFAIL("no error");
    } catch (const EssBadName &err) {
        QCOMPARE(err.message(), QStringLiteral("a-b is not a valid value name"));
    }
    v.Add(QStringLiteral("x"), 1);
    v.Add(QStringLiteral("y"), 2);
    // Names ignore case by default, so "X" replaces "x". The count stays at 2, and the new entry
    // stands after "y" at index 1 instead of taking the old place.
    v.Add(QStringLiteral("X"), 3);
    QCOMPARE(v.Count(), 2);
    QCOMPARE(v.GetValues(1)->FName, QStringLiteral("X"));
    QCOMPARE(v.GetValueByName(QStringLiteral("x")), 3.0);
    v.Add(QString(), 4); // the empty name is valid
    QCOMPARE(v.IndexOf(QString()), 2);
    // A name may begin with a digit.
    QVERIFY(TssNamedValues::IsValidName(QStringLiteral("9_a")));
    QVERIFY(!TssNamedValues::IsValidName(QStringLiteral("é")));
    try {
        v.Delete(QStringLiteral("zz"));
        QFAIL("no error");
    } catch (const EssNoSuchName &err) {
        QCOMPARE(err.message(), QStringLiteral("No value with name \"zz\""));
    }
    try {
        // The list holds three entries at indexes 0 to 2, so 3 is the first index past the end.
        v.GetValueByIndex(3);
        QFAIL("no error");
    } catch (const EssNoSuchIndex &err) {
        QCOMPARE(err.message(), QStringLiteral("Invalid index 3"));
    }
    QVERIFY_THROWS_EXCEPTION(EssNoSuchIndex, v.GetValues(-1));

    TssNamedValues copy;
    v.SetCaseSensitive(true);
    copy.Assign(v);
    QVERIFY(copy.CaseSensitive());
    QCOMPARE(copy.Count(), 3);
    // The copy took over the case setting and holds "X", so a lookup of "x" no longer matches.
    QCOMPARE(copy.IndexOf(QStringLiteral("x")), -1);
    // Assigning a list to itself must keep its entries; clearing the target before copying would
    // lose them.
    copy.Assign(copy);
    QCOMPARE(copy.Count(), 3);
}

void TstEvaluator::changeNotifications()
{
    TssNamedValues v;
    int fired = 0;
    v.OnChange = [&] { ++fired; };
    v.Add(QStringLiteral("a"), 1);
    v.Add(QStringLiteral("a"), 2); // a replacement fires once
    QCOMPARE(fired, 2);
    // Notifications are held back until EndUpdate, which then fires once for both changes made in
    // between.
    v.BeginUpdate();
    v.Add(QStringLiteral("b"), 1);
    v.Delete(QStringLiteral("a"));
    QCOMPARE(fired, 2);
    v.EndUpdate();
    QCOMPARE(fired, 3);
    // The surplus call still notifies, raising the total to 4.
    v.EndUpdate(); // not below zero
    QCOMPARE(fired, 4);

    TssExpressionEvaluator e;
    int changes = 0;
    e.OnChange = [&] { ++changes; };
    e.SetExpression(QStringLiteral("1"));
    // Setting a value that is already in place does not notify, so only the first call of each
    // pair counts.
    e.SetExpression(QStringLiteral("1"));
    e.SetCaseSensitive(true);
    e.SetCaseSensitive(true);
    QCOMPARE(changes, 2);
}

// Supplies a main function that needs no GUI. The moc file has to be included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstEvaluator)
#include "tst_evaluator.moc"
