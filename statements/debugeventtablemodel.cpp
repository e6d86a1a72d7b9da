/*
 * Copies the events of a list into rows of plain values and serves them to Qt views through the
 * QAbstractTableModel interface. refill() replaces the whole content under one model reset, and
 * data() then reads those copies, so later changes to the list show up after another refill(). The
 * column numbers of the Column enum index the captions, the field names and the cell switch alike.
 * Captions are looked up at each request, which lets a language change take effect with a header
 * signal alone.
 */
#include "statements/debugeventtablemodel.h"

#include "shared/tdebugeventlist.h"

#include "platform/ui/languagemanager.h"
#include "platform/value/datetext.h"

namespace {

const ui::ResourceString rsColId("@FicheExports.vErrorsid", "N°");
const ui::ResourceString rsColTimestamp("@FicheExports.vErrorstimestamp", "Écoulé (s)");
const ui::ResourceString rsColSeverity("@FicheExports.vErrorsseverity", "Gravité");
const ui::ResourceString rsColProcessName("@FicheExports.vErrorsprocessname", "Étape");
const ui::ResourceString rsColElementType("@FicheExports.vErrorselementtype", "Élément");
const ui::ResourceString rsColIdElement("@FicheExports.vErrorsidelement", "N° élément");
const ui::ResourceString rsColTimeStampText("@FicheExports.vErrorsTimeStampText", "Heure");
const ui::ResourceString rsColMessage("@FicheExports.vErrorsmessage", "Message");

// Indexed by Column, so the order must follow the enum. An enum value added without an entry here
// would leave a null pointer that headerData() dereferences.
const ui::ResourceString *const Headers[DebugEventTableModel::ColumnCount] = {
    &rsColId,          &rsColTimestamp, &rsColSeverity,       &rsColProcessName,
    &rsColElementType, &rsColIdElement, &rsColTimeStampText, &rsColMessage};

} // namespace

DebugEventTableModel::DebugEventTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // The rows hold no translated captions, so announcing the header range is enough to make views
    // ask headerData() again.
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); });
}

QString DebugEventTableModel::fieldName(int column)
{
    // Same order as Column; a number outside the range gives an empty string.
    static const char *const Names[ColumnCount] = {"id",          "timestamp", "severity",
                                                   "processname", "elementtype", "idelement",
                                                   "TimeStampText", "message"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(Names[column]) : QString();
}

void DebugEventTableModel::refill(const TDebugEventList &events)
{
    // The reset brackets the whole replacement, so attached views drop their old indexes instead
    // of using them on the new rows.
    beginResetModel();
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
    endResetModel();
}

int DebugEventTableModel::rowCount(const QModelIndex &parent) const
{
    // A cell has no children: Qt expects 0 for a valid parent in a table model.
    return parent.isValid() ? 0 : m_rows.size();
}

int DebugEventTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DebugEventTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case ColId:
        case ColTimestamp:
        case ColSeverity:
        case ColIdElement:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == ColMessage)
        return row.message;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case ColId:
        return row.id;
    // The time stamp counts in days, hence the factor of 86400 seconds: 0.25 gives "21600.000".
    // The result is text, for editing as well as for display.
    case ColTimestamp:
        // Elapsed time, in seconds with milliseconds.
        return QString::number(row.timestamp.toDouble() * 86400.0, 'f', 3);
    case ColSeverity:
        return row.severity;
    case ColProcessName:
        return row.processname;
    case ColElementType:
        return row.elementtype;
    case ColIdElement:
        return row.idelement;
    case ColTimeStampText:
        return row.TimeStampText;
    case ColMessage:
        return row.message;
    default:
        return {};
    }
}

QVariant DebugEventTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Headers[section]->text();
}
