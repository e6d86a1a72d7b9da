#pragma once

#include "platform/value/currency.h"
#include "platform/value/datetime.h"

#include <QList>
#include <QString>

// The final arithmetic of a printed statement for one beneficiary and one company: from the
// balances of its contract rows, the beneficiary's flags, the company's threshold and the pay
// decision, every total, every line shown under the contracts table and the closing message.
// Levies, VAT and withholding are the server's (calculate_net_mirvo), so that one rule decides
// them; only the foreign contributions are computed here, on the amount before tax. A pure
// function: the statement and its tests call it alike.
class StatementTotals
{
public:
    struct Movement
    {
        DateTime date;
        QString label;
        Currency amount;
    };

    struct Input
    {
        // `nsolde` of each printed contract row (children merged into their parent).
        QList<Currency> balances;
        int dowepay = 0; // -1 "Ne pas payer", 0 "Selon seuil", 1 "Payer"

        // The company.
        Currency threshold;       // local or foreign, by the beneficiary
        bool thresholdOnGross = false; // `seuilsurbrut`

        // The beneficiary.
        bool isForeign = false;
        bool isCompany = false;
        bool calcVat = false;     // `calctva`
        bool calcLevies = false;  // `calcchargessociales`
        double withholdingRate = 0; // `retenuesource`, percent
        double vatRate = 0;         // configuration `tauxtva`, percent (label only)

        // Rates of the configuration, percent.
        double foreignEmployeeRate = 0; // `cotissalarialefretranger`
        double foreignEmployerRate = 0; // `cotispatronalefretranger`
        double uniqueSolidarityRate = 0; // `decpreluniquesolidarite`
        bool showTaxableNet = false;    // `voirnetimposable`

        // Amounts of the server's net function for this beneficiary and company.
        Currency csgi, csgni, rds, prelsoc, capssolidarite, capsrsa, preluniquesolidarite;
        Currency withholdingtax, tva;

        // Net movements of the period (`isnet`), in date order.
        QList<Movement> netMovements;
    };

    enum class LineKind {
        AmountBeforeTax, // "Montant HT"
        Vat,
        Withholding,
        Subtotal,
        GrossAmount,
        Csg,
        CsgDeductible,
        Rds,
        UniqueSolidarity,
        SocialLevy,
        SolidarityContribution,
        RsaContribution,
        ForeignEmployee,
        ForeignEmployer,
        NetSubtotal,
        NetMovement,
        TotalNet,
        TaxableNet,
    };

    // One line as it stands under the contracts table: its amount with the sign it adds to
    // the total (totals and subtotals carry their value); `rate` for the lines that print one.
    struct Line
    {
        LineKind kind;
        Currency amount;
        double rate = 0;
        QString text; // a movement's label
        DateTime date;
        friend bool operator==(const Line &, const Line &) = default;
    };

    enum class Message { None, Threshold, Foreign, Company, Other };

    struct Output
    {
        Currency due;        // "Total (global)": Σ of the positive balances
        Currency toCarry;    // Σ of the negative balances
        Currency toPay;      // Σ of the positive balances
        Currency forThreshold; // what the threshold is compared with
        Currency total;      // the last total ("Total net" when shown)
        Currency taxableNet;
        Currency vat;
        Currency withholding;
        Currency foreignEmployee;
        Currency foreignEmployer;
        bool reachesThreshold = false;
        bool hasNetMovements = false;
        QList<Line> lines;
        Message message = Message::None;

        bool has(LineKind kind) const;
        Currency amount(LineKind kind) const;
    };

    static Output compute(const Input &input);

    // A percent of an amount, rounded as the statement rounds (to 4 decimals, then to cents,
    // half to even each time).
    static Currency percentOf(Currency amount, double rate);
};
