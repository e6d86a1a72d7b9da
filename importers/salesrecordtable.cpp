/*
 * Keeps sales records in memory as rows of typed columns, each found by its number or name. One
 * static table gives the name and kind of each column, and the kind decides where a value lives:
 * texts in a compact list, the other kinds as doubles, with a bit mask telling which columns are
 * null. append() prepares a record under its serial, setValue() and value() convert to and from
 * Variant, and findSerial() gets a record back later for changes.
 */
#include "importers/salesrecordtable.h"

#include "platform/value/datetime.h"

#include <algorithm>

namespace {

struct ColumnInfo
{
    const char *name;
    SalesRecordTable::Kind kind;
};

using K = SalesRecordTable::Kind;

// The position in this list is the column number used throughout, so entries must stay in step
// with the numbering in the header. Changing a kind also moves the text slots that follow.
constexpr ColumnInfo Columns[SalesRecordTable::ColumnCount] = {
    {"idsupport", K::Integer},      {"qte", K::Integer},          {"montant", K::Float},
    {"datevente", K::Date},         {"idpays", K::Integer},       {"iddistributeur", K::Integer},
    {"idtitre", K::Integer},        {"isstream", K::Boolean},     {"issynchro", K::Boolean},
    {"ispub", K::Boolean},          {"idtypedistributeur", K::Integer}, {"drm", K::Float},
    {"codeclient", K::Text},        {"country_text", K::Text},    {"upc", K::Text},
    {"isrc", K::Text},              {"tors", K::Text},            {"originalamount", K::Float},
    {"rcode1", K::Text},            {"rcode1type", K::Text},      {"rcode2", K::Text},
    {"rcode2type", K::Text},        {"rcode3", K::Text},          {"rcode3type", K::Text},
    {"tcode1", K::Text},            {"tcode1type", K::Text},      {"title", K::Text},
    {"releasetitle", K::Text},      {"artists", K::Text},         {"releaseartists", K::Text},
    {"label", K::Text},             {"tmpzoneid", K::Text},       {"currency", K::Text},
    {"source", K::Text},            {"ppd", K::Float},            {"originalppd", K::Float},
    {"originalsource", K::Text},    {"dateorigin", K::Date},      {"ratepaid", K::Float},
    {"linenumber", K::Integer},     {"platform_text", K::Text},   {"offer_text", K::Text},
};

// Each text column's place in Record::texts.
struct TextSlots
{
    // Text columns are numbered in table order and the others get -1. codeclient, the first text
    // column, has slot 0 and country_text slot 1, so a record holds no unused strings for its
    // numeric columns.
    std::array<int, SalesRecordTable::ColumnCount> slot{};
    int count = 0;
    TextSlots()
    {
        for (int c = 0; c < SalesRecordTable::ColumnCount; ++c)
            slot[std::size_t(c)] = Columns[c].kind == K::Text ? count++ : -1;
    }
};

const TextSlots &textSlots()
{
    // Built on the first call and shared by all records from then on.
    static const TextSlots table;
    return table;
}

} // namespace

QString SalesRecordTable::columnName(int column)
{
    return QString::fromLatin1(Columns[column].name);
}

SalesRecordTable::Kind SalesRecordTable::columnKind(int column)
{
    return Columns[column].kind;
}

// Ignores case and returns -1 for an unknown name. Callers must test for that, as the other
// methods use the column as an array index without a check.
int SalesRecordTable::columnOf(const QString &name)
{
    for (int c = 0; c < ColumnCount; ++c)
        if (name.compare(QLatin1String(Columns[c].name), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QStringList SalesRecordTable::columnNames()
{
    QStringList names;
    for (int c = 0; c < ColumnCount; ++c)
        names.append(columnName(c));
    return names;
}

Variant SalesRecordTable::Record::value(int column) const
{
    // The null bit is tested first because setValue() leaves the old number in place when a column
    // becomes null.
    if (isNull(column))
        return Variant::null();
    const double n = numbers[std::size_t(column)];
    switch (Columns[column].kind) {
    case K::Integer:
        return Variant(qint32(n));
    case K::Float:
        return Variant(n);
    case K::Boolean:
        return Variant(n != 0);
    case K::Date:
        return Variant(DateTime(n));
    // Text leaves the switch for the return below, which looks up its slot; the number read above
    // is not used for it.
    case K::Text:
        break;
    }
    return Variant(texts[std::size_t(textSlots().slot[std::size_t(column)])]);
}

QString SalesRecordTable::Record::text(int column) const
{
    if (isNull(column))
        return QString();
    if (Columns[column].kind == K::Text)
        return texts[std::size_t(textSlots().slot[std::size_t(column)])];
    return value(column).toString();
}

bool SalesRecordTable::Record::isEmptyText(int column) const
{
    return isNull(column) || text(column).isEmpty();
}

void SalesRecordTable::Record::setValue(int column, const Variant &v)
{
    // An empty value is stored as null, so "" reads back as null and not as an empty text. The
    // slot is cleared too, which keeps no old text behind the null bit.
    if (v.isNullOrEmpty()) {
        setNull(column);
        if (Columns[column].kind == K::Text)
            texts[std::size_t(textSlots().slot[std::size_t(column)])].clear();
        return;
    }
    double &n = numbers[std::size_t(column)];
    switch (Columns[column].kind) {
    case K::Integer:
        n = double(v.toInt());
        break;
    case K::Float:
        n = v.toDouble();
        break;
    case K::Boolean:
        n = v.toBool() ? 1 : 0;
        break;
    case K::Date:
        n = v.toDateTime().toDouble();
        break;
    case K::Text:
        texts[std::size_t(textSlots().slot[std::size_t(column)])] = v.toString();
        break;
    }
    // Marks the column as filled once the conversion is done. The 64-bit one is needed because
    // columns such as currency lie at 32 and above, beyond a 32-bit shift; a column number must
    // stay below 64.
    nulls &= ~(std::uint64_t(1) << column);
}

void SalesRecordTable::clear()
{
    m_records.clear();
}

SalesRecordTable::Record &SalesRecordTable::append(int serial)
{
    Record &r = m_records.emplace_back();
    r.serial = serial;
    // setValue() writes into a slot without growing the list, so the slots must exist from the
    // start. The serial is not checked for duplicates.
    r.texts.resize(std::size_t(textSlots().count));
    return r;
}

SalesRecordTable::Record *SalesRecordTable::findSerial(int serial)
{
    // Serials grow with the records: a binary search, the last record first.
    if (!m_records.empty() && m_records.back().serial == serial)
        return &m_records.back();
    // lower_bound gives the first place where the serial could stand, so equality still has to be
    // tested. With serials 1, 2 and 5, looking for 3 lands on 5 and is refused.
    auto it = std::lower_bound(m_records.begin(), m_records.end(), serial,
                               [](const Record &r, int s) { return r.serial < s; });
    if (it != m_records.end() && it->serial == serial)
        return &*it;
    // A filter may post serials out of order: fall back to a scan.
    for (Record &r : m_records)
        if (r.serial == serial)
            return &r;
    return nullptr;
}
