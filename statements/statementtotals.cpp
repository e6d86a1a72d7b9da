/*
 * Turns the balances and server amounts of one beneficiary into the lines, totals and closing
 * message of a statement. The computation runs in two passes: first it works out what would remain
 * after levies and taxes, to decide whether the threshold is reached, then it builds the printed
 * lines while a running total follows them. The order of the steps is the order of the lines, and
 * each subtotal is the running total at that point.
 */
#include "statements/statementtotals.h"

#include "shared/rudid32.h"

bool StatementTotals::Output::has(LineKind kind) const
{
    for (const Line &line : lines) {
        if (line.kind == kind)
            return true;
    }
    return false;
}

// Gives the first line of the kind, so for net movements, which can occur several times, only the
// first one. Zero means either no such line or a line of zero; has() tells the two apart.
Currency StatementTotals::Output::amount(LineKind kind) const
{
    for (const Line &line : lines) {
        if (line.kind == kind)
            return line.amount;
    }
    return Currency();
}

Currency StatementTotals::percentOf(Currency amount, double rate)
{
    // For example 9.2 percent of 1234.56 is 113.57952, held as 113.5795 and rounded to 113.58.
    return RoundCurrency2(Currency::fromDouble(amount.toDouble() * rate / 100.0));
}

StatementTotals::Output StatementTotals::compute(const Input &in)
{
    Output out;
    for (Currency balance : in.balances) {
        if (balance > Currency())
            out.toPay += balance;
        else
            out.toCarry += balance;
    }
    // Negative balances are carried, not deducted: 100, -30 and 50 give 150 to pay and -30 to
    // carry, not 120.
    out.due = out.toPay;
    const Currency zero;
    Currency total = out.due;
    const bool pays = in.dowepay > 0;
    const bool refused = in.dowepay < 0;
    // A rate under 0.01 percent counts as no withholding.
    const bool withholds = in.withholdingRate >= 0.01;

    // What the levies and taxes would leave, for the threshold.
    Currency vat = in.calcVat && total > zero ? in.tva : zero;
    const Currency employee = percentOf(total, in.foreignEmployeeRate);
    const Currency employer = percentOf(total, in.foreignEmployerRate);
    Currency afterLevies = total;
    // With 1000 before tax, 200 of VAT and levies of 97, this gives 1103. A threshold of 1050 is
    // then reached, but not when it is compared with the gross amount of 1000.
    if (in.calcLevies && !in.isForeign)
        afterLevies = total - in.csgi - in.csgni - in.rds - in.prelsoc - in.capssolidarite -
                      in.capsrsa - in.preluniquesolidarite + vat;
    else if (in.calcLevies && in.isForeign)
        afterLevies = total + vat - in.withholdingtax - employee - employer;
    else if (in.isForeign)
        afterLevies = total - in.withholdingtax;
    out.forThreshold = in.thresholdOnGross ? total : afterLevies;
    out.reachesThreshold = out.forThreshold >= in.threshold;
    // "Payer" overrides a threshold that is not reached, and "Ne pas payer" overrides one that is.
    const bool due = (out.reachesThreshold || pays) && !refused;

    // Leaves text and date empty; net movements are appended directly because they carry both.
    auto add = [&out](LineKind kind, Currency amount, double rate = 0) {
        out.lines.append({kind, amount, rate, QString(), DateTime()});
    };

    const Currency beforeTax = total;
    if ((in.calcVat || withholds) && total > zero)
        add(LineKind::AmountBeforeTax, total);

    // VAT and withholding count only when they are printed, so that the lines add up.
    const bool showVat = due && in.calcVat;
    if (showVat) {
        // The rate is only printed here; the amount comes from the server.
        add(LineKind::Vat, vat, in.isCompany ? 20.0 : in.vatRate);
        total += vat;
    } else {
        vat = zero;
    }
    out.vat = vat;
    if (withholds && out.forThreshold > zero && due) {
        out.withholding = in.withholdingtax;
        total -= out.withholding;
        add(LineKind::Withholding, -out.withholding, in.withholdingRate);
        add(LineKind::Subtotal, total);
    }
    if (total != zero)
        add(LineKind::GrossAmount, total);

    const bool frenchLevies =
        in.calcLevies && out.forThreshold > zero && due && !in.isForeign;
    if (frenchLevies) {
        add(LineKind::Csg, -in.csgi);
        add(LineKind::CsgDeductible, -in.csgni);
        add(LineKind::Rds, -in.rds);
        total = total - in.csgi - in.csgni - in.rds - in.prelsoc - in.capssolidarite -
                in.capsrsa - in.preluniquesolidarite;
        out.taxableNet = beforeTax - in.csgni;
        if (in.preluniquesolidarite > zero)
            add(LineKind::UniqueSolidarity, -in.preluniquesolidarite, in.uniqueSolidarityRate);
        // These three lines are printed together as soon as one of them is not zero.
        if (in.prelsoc != zero || in.capssolidarite != zero || in.capsrsa != zero) {
            add(LineKind::SocialLevy, -in.prelsoc);
            add(LineKind::SolidarityContribution, -in.capssolidarite);
            add(LineKind::RsaContribution, -in.capsrsa);
        }
    }

    const bool foreignContributions = in.calcLevies && due && in.isForeign;
    if (foreignContributions) {
        // The base is the amount before tax, not the running total: with 1000 plus 200 of VAT, a
        // rate of 10 percent takes 100, not 120.
        out.foreignEmployee = percentOf(beforeTax, in.foreignEmployeeRate);
        out.foreignEmployer = percentOf(beforeTax, in.foreignEmployerRate);
        total -= out.foreignEmployee + out.foreignEmployer;
        add(LineKind::ForeignEmployee, -out.foreignEmployee, in.foreignEmployeeRate);
        add(LineKind::ForeignEmployer, -out.foreignEmployer, in.foreignEmployerRate);
    }

    if (frenchLevies || foreignContributions)
        add(LineKind::NetSubtotal, total);
    // Movements come after the levies and the threshold decision, so they change neither; they
    // only move the final total.
    for (const Movement &movement : in.netMovements) {
        total += movement.amount;
        out.lines.append({LineKind::NetMovement, movement.amount, 0, movement.label, movement.date});
        out.hasNetMovements = true;
    }

    // A refused payment prints no net total. "Selon seuil" prints it when the threshold is reached
    // or a movement exists. The total itself is stored in the output in either case.
    if (pays || (in.dowepay == 0 && (out.reachesThreshold || out.hasNetMovements)))
        add(LineKind::TotalNet, total);
    if (in.calcLevies && due && in.showTaxableNet)
        add(LineKind::TaxableNet, out.taxableNet);
    out.total = total;

    // The first match wins, so the threshold message takes precedence over the foreign and company
    // ones.
    if (total <= zero)
        out.message = Message::None;
    else if (!out.reachesThreshold && !pays)
        out.message = Message::Threshold;
    else if (in.isForeign)
        out.message = Message::Foreign;
    else if (in.isCompany)
        out.message = Message::Company;
    else
        out.message = Message::Other;
    return out;
}
