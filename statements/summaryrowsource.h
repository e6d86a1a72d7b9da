#pragma once

#include "platform/grid/resultrowsource.h"

#include <QString>

#include <vector>

// The rows of the statements summary (qBenef) with the three values the user gives per row
// and the server does not keep: the pay decision ("dowepay": -1, 0 or 1), its label
// ("paiement") and the purchase order number ("numbondecommande", editable). The statement
// selects the three as empty columns; this source answers for them from its own memory,
// which a new reading of the rows resets.
class SummaryRowSource : public grid::ResultRowSource
{
    Q_OBJECT

public:
    static constexpr const char *DoWePay = "dowepay";
    static constexpr const char *Paiement = "paiement";
    static constexpr const char *NumBonDeCommande = "numbondecommande";

    explicit SummaryRowSource(QObject *parent = nullptr);

    // Takes the rows of a new reading: every decision "Selon seuil", no order number.
    void load(db::Result result);

    int decision(int row) const;
    void setDecision(int row, int decision);
    QString orderNumber(int row) const;
    static QString decisionLabel(int decision);

    bool isNull(int row, int field) const override;
    Variant value(int row, int field) const override;
    bool utf8(int row, int field, const char *&data, int &length) const override;
    QString text(int row, int field) const override;
    bool number(int row, int field, double &out) const override;
    bool exact(int row, int field, qint64 &out) const override;
    const NumberColumn *numberColumn(int field) const override;
    const TextColumn *textColumn(int field, bool folded) const override;
    void utf8Cells(int field, const int *rows, int count, const char **data, int *length,
                   char *isNull) const override;
    bool canEdit(int field) const override;
    bool setValue(int row, int field, const Variant &value, QString *error) override;

private:
    bool isOwnField(int field) const;

    int m_decisionField = -1;
    int m_labelField = -1;
    int m_orderField = -1;
    std::vector<int> m_decisions;
    std::vector<QString> m_orders;
};
