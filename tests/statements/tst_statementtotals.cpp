/*
 * Checks StatementTotals::compute row by row, comparing both the list of printed lines and the
 * final total. Each row carries a setup function that alters a fresh resident() input, or replaces
 * it with foreignCompany(), so a row states just what differs from its baseline. The result is
 * flattened by describe() into one text, which is compared with the text expected in the row. A
 * second check then adds the signed lines to the amount due and must arrive at the same total. The
 * rounding of percentOf is tested apart, without a statement.
 */
#include "statements/statementtotals.h"

#include <QTest>

#include <functional>

// The final arithmetic of the printed statement, case by case: the threshold against each pay
// decision (exactly at the threshold too), VAT of a company, withholding at its smallest rate,
// the foreign path, a negative total and the net movements.
class TestStatementTotals : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with totals() by its name plus "_data" and runs totals() once for
    // each row added here; renaming one without the other breaks the link.
    void totals_data();
    void totals();
    void percentRoundsInTwoSteps();
};

namespace {

using T = StatementTotals;
using Setup = std::function<void(T::Input &)>;

// Keeps the tables short. Expected and input amounts both go through Currency::fromDouble, so
// comparisons are between Currency values and not between doubles.
Currency c(double value)
{
    return Currency::fromDouble(value);
}

// Short labels for the expected texts. There is no default branch, so a compiler that warns about
// unhandled enumerators points at a LineKind added without a label; at run time such a line would
// show an amount with no name.
QString kindName(T::LineKind kind)
{
    switch (kind) {
    case T::LineKind::AmountBeforeTax: return QStringLiteral("HT");
    case T::LineKind::Vat: return QStringLiteral("VAT");
    case T::LineKind::Withholding: return QStringLiteral("WHT");
    case T::LineKind::Subtotal: return QStringLiteral("Sub");
    case T::LineKind::GrossAmount: return QStringLiteral("Gross");
    case T::LineKind::Csg: return QStringLiteral("CSG");
    case T::LineKind::CsgDeductible: return QStringLiteral("CSGD");
    case T::LineKind::Rds: return QStringLiteral("RDS");
    case T::LineKind::UniqueSolidarity: return QStringLiteral("PUS");
    case T::LineKind::SocialLevy: return QStringLiteral("PS");
    case T::LineKind::SolidarityContribution: return QStringLiteral("CAPS");
    case T::LineKind::RsaContribution: return QStringLiteral("RSA");
    case T::LineKind::ForeignEmployee: return QStringLiteral("EE");
    case T::LineKind::ForeignEmployer: return QStringLiteral("ER");
    case T::LineKind::NetSubtotal: return QStringLiteral("NetSub");
    case T::LineKind::NetMovement: return QStringLiteral("Mvt");
    case T::LineKind::TotalNet: return QStringLiteral("Net");
    case T::LineKind::TaxableNet: return QStringLiteral("Taxable");
    }
    return QString();
}

// Same scheme as kindName: a Message without a case gives an empty text after "msg ", which
// matches no expected row.
QString messageName(T::Message message)
{
    switch (message) {
    case T::Message::None: return QStringLiteral("none");
    case T::Message::Threshold: return QStringLiteral("threshold");
    case T::Message::Foreign: return QStringLiteral("foreign");
    case T::Message::Company: return QStringLiteral("company");
    case T::Message::Other: return QStringLiteral("other");
    }
    return QString();
}

// "VAT 4.00" for each line, then the message.
QString describe(const T::Output &out)
{
    // Order matters: the parts follow out.lines as compute produced them, so a row fails when a
    // line moves as well as when an amount changes. Amounts have two decimals, and a deduction
    // shows its minus sign, as in "CSG -2.67".
    QStringList parts;
    for (const T::Line &line : out.lines)
        parts << kindName(line.kind) + QLatin1Char(' ') + QString::number(line.amount.toDouble(), 'f', 2);
    parts << QStringLiteral("msg ") + messageName(out.message);
    return parts.join(QStringLiteral(", "));
}

// A French resident with levies and VAT, 40.00 due over two contracts, and the server's
// amounts of example 3 (CSG 6.8 %, deductible CSG 2.4 %, RDS 0.5 %, all on 98.25 %; VAT 10 %).
T::Input resident()
{
    T::Input in;
    // One balance per contract; here they give the 40.00 due that opens the expected lines.
    in.balances = {c(0), c(40)};
    in.threshold = c(30);
    in.calcVat = true;
    in.calcLevies = true;
    in.vatRate = 10;
    // The levies are given as amounts, positive here and negative once printed. On the base 40.00
    // x 98.25 % = 39.30, 6.8 % is 2.6724, hence 2.67; 2.4 % is 0.9432, hence 0.94; 0.5 % is
    // 0.1965, hence 0.20.
    in.csgi = c(2.67);
    in.csgni = c(0.94);
    in.rds = c(0.20);
    in.tva = c(4.00);
    return in;
}

// Example 9: a foreign company, 70.00 due, withholding 15 %, VAT 20 %, levies asked but not
// applied abroad.
T::Input foreignCompany()
{
    T::Input in;
    in.balances = {c(70), c(0)};
    in.isForeign = true;
    in.isCompany = true;
    in.calcVat = true;
    in.calcLevies = true;
    in.withholdingRate = 15;
    in.vatRate = 10;
    // 15 % of 70.00. Like the VAT below it, this is an amount handed to compute and printed as it
    // stands, with the sign turned: "WHT -10.50".
    in.withholdingtax = c(10.50);
    in.tva = c(14.00);
    return in;
}

} // namespace

void TestStatementTotals::totals_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<double>("total");

    // Shared by the rows where VAT and levies apply: 40.00 + 4.00 = 44.00 gross, then 44.00 - 2.67
    // - 0.94 - 0.20 = 40.19. A change to resident() must be carried over to this text and to the
    // totals beside it.
    const QString residentPaid = QStringLiteral(
        "HT 40.00, VAT 4.00, Gross 44.00, CSG -2.67, CSGD -0.94, RDS -0.20, NetSub 40.19, "
        "Net 40.19, msg other");
    // dowepay keeps its default, which leaves the decision to the threshold: 40.19 is above 30.00,
    // so VAT and levies are printed.
    QTest::newRow("resident above the threshold, according to it")
        << Setup([](T::Input &) {}) << residentPaid << 40.19;
    QTest::newRow("resident above the threshold, paid")
        << Setup([](T::Input &in) { in.dowepay = 1; }) << residentPaid << 40.19;
    // With dowepay at -1 the VAT and the levies drop out even though the threshold is passed, and
    // the total falls back to the bare 40.00.
    QTest::newRow("resident above the threshold, not paid")
        << Setup([](T::Input &in) { in.dowepay = -1; })
        << QStringLiteral("HT 40.00, Gross 40.00, msg other") << 40.0;
    // 40.19 after levies and VAT, so a threshold of 40.19 is reached exactly.
    QTest::newRow("exactly at the threshold")
        << Setup([](T::Input &in) { in.threshold = c(40.19); }) << residentPaid << 40.19;
    // Together with the row before, this fixes the comparison: 40.19 against 40.19 pays, 40.19
    // against 40.20 does not. The amount tested is the one after VAT and levies, yet the statement
    // then shows 40.00 without them.
    QTest::newRow("a cent under the threshold, according to it")
        << Setup([](T::Input &in) { in.threshold = c(40.20); })
        << QStringLiteral("HT 40.00, Gross 40.00, msg threshold") << 40.0;
    // dowepay at 1 overrides a threshold that is far from reached, and the message changes from
    // "threshold" to "other" with it.
    QTest::newRow("under the threshold, paid")
        << Setup([](T::Input &in) {
               in.threshold = c(100);
               in.dowepay = 1;
           })
        << residentPaid << 40.19;
    // Differs from the unpaid row above the threshold only in its message: the refusal is the
    // same, but the threshold is now given as the reason.
    QTest::newRow("under the threshold, not paid")
        << Setup([](T::Input &in) {
               in.threshold = c(100);
               in.dowepay = -1;
           })
        << QStringLiteral("HT 40.00, Gross 40.00, msg threshold") << 40.0;
    QTest::newRow("threshold on the gross amount")
        << Setup([](T::Input &in) {
               in.threshold = c(40.00);
               in.thresholdOnGross = true;
           })
        << residentPaid << 40.19;
    // chopped(11) removes ", msg other" so that the new line can go before the message. 39.06 is
    // 40.00 less the deductible CSG of 0.94; the line is informative and leaves the total at
    // 40.19.
    QTest::newRow("taxable net shown")
        << Setup([](T::Input &in) { in.showTaxableNet = true; })
        << residentPaid.chopped(11) + QStringLiteral(", Taxable 39.06, msg other") << 40.19;
    // The levy is one more deduction before the net subtotal: 40.19 - 0.40 = 39.79.
    QTest::newRow("unique solidarity levy")
        << Setup([](T::Input &in) {
               in.uniqueSolidarityRate = 1;
               in.preluniquesolidarite = c(0.40);
           })
        << QStringLiteral("HT 40.00, VAT 4.00, Gross 44.00, CSG -2.67, CSGD -0.94, RDS -0.20, "
                          "PUS -0.40, NetSub 39.79, Net 39.79, msg other")
        << 39.79;

    // vatRate is still 10 from resident(), but the printed VAT is the 8.00 of tva: the amount
    // supplied wins over one worked out from the rate. With no levies there is no NetSub line
    // either.
    QTest::newRow("resident company: VAT as the server gives it (20 %)")
        << Setup([](T::Input &in) {
               in.isCompany = true;
               in.calcLevies = false;
               in.csgi = in.csgni = in.rds = Currency();
               in.tva = c(8.00);
           })
        << QStringLiteral("HT 40.00, VAT 8.00, Gross 48.00, Net 48.00, msg company") << 48.0;

    // The smallest rate that still prints a withholding line: 0.01 % of 70.00 is 0.007, which is
    // 0.01 once rounded. calcLevies stays on from foreignCompany(), hence the two contribution
    // lines at 0.00.
    QTest::newRow("withholding at 0.01 %")
        << Setup([](T::Input &in) {
               in = foreignCompany();
               in.calcVat = false;
               in.tva = Currency();
               in.withholdingRate = 0.01;
               in.withholdingtax = c(0.01);
           })
        << QStringLiteral("HT 70.00, WHT -0.01, Sub 69.99, Gross 69.99, EE 0.00, ER 0.00, "
                          "NetSub 69.99, Net 69.99, msg foreign")
        << 69.99;
    // At 0.009 the rate counts as no withholding. With VAT and levies off as well, no tax is left
    // to explain, so the amount before tax and the subtotals disappear.
    QTest::newRow("withholding under 0.01 % is none")
        << Setup([](T::Input &in) {
               in = foreignCompany();
               in.calcVat = false;
               in.calcLevies = false;
               in.withholdingRate = 0.009;
               in.withholdingtax = Currency();
           })
        << QStringLiteral("Gross 70.00, Net 70.00, msg foreign") << 70.0;

    QTest::newRow("foreign company (example 9)")
        << Setup([](T::Input &in) { in = foreignCompany(); })
        << QStringLiteral("HT 70.00, VAT 14.00, WHT -10.50, Sub 73.50, Gross 73.50, EE 0.00, "
                          "ER 0.00, NetSub 73.50, Net 73.50, msg foreign")
        << 73.5;
    // The base is the 70.00 before tax and not the 73.50 gross: 2.5 % gives 1.75, and 1.25 % gives
    // 0.875, rounded to 0.88. On the gross they would be 1.84 and 0.92. The net is 73.50 - 1.75 -
    // 0.88 = 70.87.
    QTest::newRow("foreign contributions on the amount before tax")
        << Setup([](T::Input &in) {
               in = foreignCompany();
               in.foreignEmployeeRate = 2.5;
               in.foreignEmployerRate = 1.25;
           })
        << QStringLiteral("HT 70.00, VAT 14.00, WHT -10.50, Sub 73.50, Gross 73.50, EE -1.75, "
                          "ER -0.88, NetSub 70.87, Net 70.87, msg foreign")
        << 70.87;
    QTest::newRow("foreign, not paid: no tax line")
        << Setup([](T::Input &in) {
               in = foreignCompany();
               in.dowepay = -1;
           })
        << QStringLiteral("HT 70.00, Gross 70.00, msg foreign") << 70.0;

    // A negative balance is not printed as a debt: the amount due and the total are both zero, and
    // there are neither lines nor a message.
    QTest::newRow("nothing due, carried balances")
        << Setup([](T::Input &in) {
               in.balances = {c(-130), c(0)};
               in.calcVat = in.calcLevies = false;
           })
        << QStringLiteral("msg none") << 0.0;
    // Net movements come after the levies, so 40.19 - 50.00 = -9.81. A total below zero suppresses
    // the message a resident would otherwise get.
    QTest::newRow("negative total after a net movement: no message")
        << Setup([](T::Input &in) {
               in.netMovements = {{DateTime(45000), QStringLiteral("Avance"), c(-50)}};
           })
        << QStringLiteral("HT 40.00, VAT 4.00, Gross 44.00, CSG -2.67, CSGD -0.94, RDS -0.20, "
                          "NetSub 40.19, Mvt -50.00, Net -9.81, msg none")
        << -9.81;
    // Movements count even when the threshold is not reached: 40.00 + 5.00 - 2.50 = 42.50. Each
    // movement keeps its own line, in the order given.
    QTest::newRow("net movements under the threshold still give the total net")
        << Setup([](T::Input &in) {
               in.threshold = c(100);
               in.calcVat = in.calcLevies = false;
               in.netMovements = {{DateTime(45000), QStringLiteral("Frais"), c(5)},
                                  {DateTime(45010), QStringLiteral("Frais"), c(-2.5)}};
           })
        << QStringLiteral("Gross 40.00, Mvt 5.00, Mvt -2.50, Net 42.50, msg threshold") << 42.5;
}

void TestStatementTotals::totals()
{
    QFETCH(Setup, setup);
    QFETCH(QString, lines);
    QFETCH(double, total);
    // Built anew for each row, so no change made by one setup reaches the next.
    T::Input in = resident();
    setup(in);
    const T::Output out = T::compute(in);
    // Compared before the total, because a failure here shows both texts in full and QCOMPARE
    // leaves the function at once.
    QCOMPARE(describe(out), lines);
    QCOMPARE(out.total, c(total));
    // The printed lines add up to the total.
    Currency sum = out.due;
    for (const T::Line &line : out.lines) {
        // Base amounts, subtotals and the taxable net restate what is already counted, so adding
        // them would count it twice. What remains is signed: for example 9, 70.00 + 14.00 - 10.50
        // + 0.00 + 0.00 = 73.50. A new informative LineKind must join the skipped cases.
        switch (line.kind) {
        case T::LineKind::AmountBeforeTax:
        case T::LineKind::Subtotal:
        case T::LineKind::GrossAmount:
        case T::LineKind::NetSubtotal:
        case T::LineKind::TotalNet:
        case T::LineKind::TaxableNet:
            break;
        default:
            sum += line.amount;
        }
    }
    QCOMPARE(sum, out.total);
}

// Guards the intermediate rounding: taken to two decimals in one step, 0.12505 would give 0.13 and
// not 0.12. The negative case shows that the sign does not change the rounded size.
void TestStatementTotals::percentRoundsInTwoSteps()
{
    // 0.12505 is 0.1250 at four decimals, then 0.12 (half to even); 26.75 % of 10 is 2.68.
    QCOMPARE(T::percentOf(c(1), 12.505), c(0.12));
    QCOMPARE(T::percentOf(c(10), 26.75), c(2.68));
    QCOMPARE(T::percentOf(c(-10), 26.75), c(-2.68));
}

// Runs without an application object, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(TestStatementTotals)
#include "tst_statementtotals.moc"
