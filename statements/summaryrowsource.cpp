/*
 * Lays three columns kept in memory over the rows of a database result. Loading finds these
 * columns by name and gives each row a default decision and an empty order number. The read
 * methods answer for the three columns from that memory and pass other fields to the base class.
 * Both vectors are indexed by the result's row number, so they have to be sized again with each
 * new result.
 */
#include "statements/summaryrowsource.h"

#include "platform/ui/languagemanager.h"

namespace {

using ui::ResourceString;

const ResourceString NePasPayer("@Decomptes.NePasPayer", "Ne pas payer");
const ResourceString SelonSeuil("@Decomptes.SelonSeuil", "Selon seuil");
const ResourceString Payer("@Decomptes.Payer", "Payer");

} // namespace

SummaryRowSource::SummaryRowSource(QObject *parent)
    : grid::ResultRowSource(parent)
{
}

void SummaryRowSource::load(db::Result result)
{
    // The column positions and the row count must be read before the result is moved away in the
    // last step.
    m_decisionField = result.columnIndex(QString::fromLatin1(DoWePay));
    m_labelField = result.columnIndex(QString::fromLatin1(Paiement));
    m_orderField = result.columnIndex(QString::fromLatin1(NumBonDeCommande));
    m_decisions.assign(size_t(result.rowCount()), 0);
    m_orders.assign(size_t(result.rowCount()), QString());
    setResult(std::move(result));
}

QString SummaryRowSource::decisionLabel(int decision)
{
    if (decision < 0)
        return NePasPayer;
    return decision > 0 ? Payer.text() : SelonSeuil.text();
}

int SummaryRowSource::decision(int row) const
{
    // A row out of range reads as 0, the same "Selon seuil" a freshly loaded row has.
    return row >= 0 && row < int(m_decisions.size()) ? m_decisions[size_t(row)] : 0;
}

void SummaryRowSource::setDecision(int row, int decision)
{
    if (row < 0 || row >= int(m_decisions.size()))
        return;
    // Values are clamped to the three decisions, so 5 becomes 1 and -3 becomes -1.
    m_decisions[size_t(row)] = qBound(-1, decision, 1);
    // The whole row is announced because the label column changes along with the decision.
    emit rowChanged(row);
}

QString SummaryRowSource::orderNumber(int row) const
{
    return row >= 0 && row < int(m_orders.size()) ? m_orders[size_t(row)] : QString();
}

bool SummaryRowSource::isOwnField(int field) const
{
    // The three positions start at -1, so without the first test a field of -1 would pass for an
    // own column before loading.
    return field >= 0 && (field == m_decisionField || field == m_labelField || field == m_orderField);
}

bool SummaryRowSource::isNull(int row, int field) const
{
    // An empty order number counts as null; the decision and its label always have a value.
    if (field == m_orderField && field >= 0)
        return orderNumber(row).isEmpty();
    if (isOwnField(field))
        return false;
    return grid::ResultRowSource::isNull(row, field);
}

Variant SummaryRowSource::value(int row, int field) const
{
    if (field == m_decisionField && field >= 0)
        return Variant(decision(row));
    if (isOwnField(field))
        return isNull(row, field) ? Variant::null() : Variant(text(row, field));
    return grid::ResultRowSource::value(row, field);
}

bool SummaryRowSource::utf8(int row, int field, const char *&data, int &length) const
{
    // Own values have no stored UTF-8 bytes to point to, and the base would answer with the
    // result's empty column.
    if (isOwnField(field))
        return false;
    return grid::ResultRowSource::utf8(row, field, data, length);
}

QString SummaryRowSource::text(int row, int field) const
{
    if (field == m_decisionField && field >= 0)
        return QString::number(decision(row));
    if (field == m_labelField && field >= 0)
        return decisionLabel(decision(row));
    if (field == m_orderField && field >= 0)
        return orderNumber(row);
    return grid::ResultRowSource::text(row, field);
}

bool SummaryRowSource::number(int row, int field, double &out) const
{
    if (field == m_decisionField && field >= 0) {
        out = decision(row);
        return true;
    }
    // The label and the order number are refused as numbers, even when an order number consists of
    // digits.
    if (isOwnField(field))
        return false;
    return grid::ResultRowSource::number(row, field, out);
}

bool SummaryRowSource::exact(int row, int field, qint64 &out) const
{
    if (field == m_decisionField && field >= 0) {
        out = decision(row);
        return true;
    }
    if (isOwnField(field))
        return false;
    return grid::ResultRowSource::exact(row, field, out);
}

const grid::RowSource::NumberColumn *SummaryRowSource::numberColumn(int field) const
{
    // No ready-made column is offered for own fields: the base works from the result, which does
    // not know the user's values.
    return isOwnField(field) ? nullptr : grid::ResultRowSource::numberColumn(field);
}

const grid::RowSource::TextColumn *SummaryRowSource::textColumn(int field, bool folded) const
{
    return isOwnField(field) ? nullptr : grid::ResultRowSource::textColumn(field, folded);
}

void SummaryRowSource::utf8Cells(int field, const int *rows, int count, const char **data,
                                 int *length, char *isNull) const
{
    // Own fields bypass ResultRowSource and use the general version of the class above it, for the
    // same reason.
    if (isOwnField(field))
        grid::RowSource::utf8Cells(field, rows, count, data, length, isNull);
    else
        grid::ResultRowSource::utf8Cells(field, rows, count, data, length, isNull);
}

bool SummaryRowSource::canEdit(int field) const
{
    // Only the order number is edited through the grid; the decision changes through setDecision,
    // and its label follows.
    return field >= 0 && field == m_orderField;
}

bool SummaryRowSource::setValue(int row, int field, const Variant &value, QString *)
{
    if (field < 0 || field != m_orderField || row < 0 || row >= int(m_orders.size()))
        return false;
    // A null value clears the order number, which isNull then reports as null again.
    m_orders[size_t(row)] = value.isNull() ? QString() : value.toString();
    emit rowChanged(row);
    return true;
}
