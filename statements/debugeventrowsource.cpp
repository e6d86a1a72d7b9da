/*
 * Copies a debug event list into rows of its own and serves them to a grid by row and field
 * number. refill() replaces the whole content between the aboutToReset and reset signals, and the
 * accessors then read only the copy, so later changes to the list stay invisible until the next
 * refill.
 */
#include "statements/debugeventrowsource.h"

#include "shared/tdebugeventlist.h"

#include "platform/value/datetext.h"

namespace {

// Indexed by Field, so the order must follow that enum.
const char *const Names[DebugEventRowSource::FieldCount] = {
    "id",          "timestamp", "severity",      "processname",
    "elementtype", "idelement", "TimeStampText", "message"};

} // namespace

void DebugEventRowSource::refill(const TDebugEventList &events)
{
    // Must precede the clearing, so that listeners hear of the change while the old rows still
    // exist.
    emit aboutToReset();
    m_rows.clear();
    m_rows.reserve(events.Count());
    for (int i = 0; i < events.Count(); ++i) {
        const TDebugEvent &event = events.GetItem(i);
        Row row;
        row.id = i;
        row.timestamp = event.timestamp;
        row.severity = static_cast<int>(event.Severity);
        row.processname = event.ProcessName();
        row.elementtype = event.ElementType();
        row.idelement = event.IdElement;
        row.TimeStampText = FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), event.timestamp);
        row.message = event.message;
        m_rows.append(row);
    }
    emit reset();
}

QString DebugEventRowSource::fieldName(int field) const
{
    return field >= 0 && field < FieldCount ? QString::fromLatin1(Names[field]) : QString();
}

VarType DebugEventRowSource::fieldType(int field) const
{
    switch (field) {
    case FieldId:
    case FieldSeverity:
    case FieldIdElement:
        return VarType::Int32;
    case FieldTimestamp:
        return VarType::DateTime;
    default:
        return VarType::Text;
    }
}

bool DebugEventRowSource::isNull(int row, int field) const
{
    // Tells only whether the position lies outside the table; an empty text inside it is not null.
    return row < 0 || row >= m_rows.size() || field < 0 || field >= FieldCount;
}

Variant DebugEventRowSource::value(int row, int field) const
{
    // This guard keeps at() within bounds and leaves FieldMessage as the one field reaching the
    // default case.
    if (isNull(row, field))
        return Variant::null();
    const Row &r = m_rows.at(row);
    switch (field) {
    case FieldId:
        return Variant(r.id);
    case FieldTimestamp:
        return Variant(r.timestamp);
    case FieldSeverity:
        return Variant(r.severity);
    case FieldProcessName:
        return Variant(r.processname);
    case FieldElementType:
        return Variant(r.elementtype);
    case FieldIdElement:
        return Variant(r.idelement);
    case FieldTimeStampText:
        return Variant(r.TimeStampText);
    default:
        return Variant(r.message);
    }
}
