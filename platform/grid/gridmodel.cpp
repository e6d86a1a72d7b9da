/*
 * Presents a GridView to Qt's item views as a flat list or as a tree of groups, and passes edits
 * and check marks back to it. Each index carries in its internal id the place it hangs from: 0 for
 * the top level, otherwise the parent group's number plus 1. The lookups between indexes, groups
 * and source rows all rest on that id. m_columns translates model columns to view columns and is
 * rebuilt within a model reset, which the view's change signals open and close.
 */
#include "platform/grid/gridmodel.h"

#include "platform/grid/gridview.h"
#include "platform/grid/rowspayload.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace grid {

GridModel::GridModel(GridView *view, QObject *parent)
    : QAbstractItemModel(parent)
    , m_view(view)
{
    rebuildColumns();
    // Qt wants beginResetModel before the data changes and endResetModel after it, hence the two
    // separate signals.
    connect(view, &GridView::viewAboutToChange, this, &GridModel::beginReset);
    connect(view, &GridView::viewChanged, this, &GridModel::endReset);
    connect(view, &GridView::columnsChanged, this, [this] {
        beginReset();
        endReset();
    });
    connect(view, &GridView::rowChanged, this, [this](int row) {
        const QModelIndex first = indexOfRow(row);
        // A row that the view does not show has no index, so there is nothing to announce.
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    });
    // The heading of the check column draws the state of the whole selection, so it has to be
    // refreshed when the selection changes.
    connect(view, &GridView::selectionChanged, this, [this] {
        if (m_checkColumn)
            emit headerDataChanged(Qt::Horizontal, 0, 0);
    });
}

// m_resetting keeps the Qt calls paired: a second begin while a reset is open is ignored, and so
// is an end without a begin.
void GridModel::beginReset()
{
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void GridModel::endReset()
{
    if (!m_resetting)
        return;
    // Must come before endResetModel, because attached views ask for columnCount as soon as the
    // reset ends.
    rebuildColumns();
    m_resetting = false;
    endResetModel();
}

// With the check column on and visible columns 3 and 1, m_columns becomes -1, 3, 1.
void GridModel::rebuildColumns()
{
    m_columns.clear();
    if (m_checkColumn)
        m_columns.push_back(-1);
    for (int c : m_view->visibleColumns())
        m_columns.push_back(c);
}

void GridModel::setCheckColumn(bool on)
{
    if (m_checkColumn == on)
        return;
    beginReset();
    m_checkColumn = on;
    endReset();
}

void GridModel::setGroupTotalsShown(bool shown)
{
    if (m_groupTotalsShown == shown)
        return;
    m_groupTotalsShown = shown;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Also gives -1 for a model column out of range, so callers cannot tell that case from the check
// column.
int GridModel::viewColumn(int modelColumn) const
{
    return modelColumn >= 0 && size_t(modelColumn) < m_columns.size()
               ? m_columns[size_t(modelColumn)]
               : -1;
}

int GridModel::modelColumn(int viewColumn) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] == viewColumn)
            return int(i);
    }
    return -1;
}

// Tells groups from data rows by the parent's level. With two group levels, the children of a
// level 0 group are groups (0 < 1), while those of a level 1 group are data rows.
bool GridModel::isGroupIndex(const QModelIndex &index) const
{
    if (!index.isValid() || !m_view->isGrouped() || m_view->groups().empty())
        return false;
    const quintptr id = index.internalId();
    if (id == 0)
        return true;
    const GroupNode &parent = m_view->groups()[size_t(id - 1)];
    return parent.level < m_view->groupLevelCount() - 1;
}

int GridModel::groupOf(const QModelIndex &index) const
{
    if (!isGroupIndex(index))
        return -1;
    const quintptr id = index.internalId();
    // The row of a group index is its place among its siblings, so the group's number is looked up
    // in topGroups or in the parent's children.
    if (id == 0)
        return m_view->topGroups()[size_t(index.row())];
    return m_view->groups()[size_t(id - 1)].children[size_t(index.row())];
}

int GridModel::sourceRowOf(const QModelIndex &index) const
{
    if (!index.isValid() || isGroupIndex(index))
        return -1;
    const quintptr id = index.internalId();
    int viewRow = index.row();
    // Under a group the index row counts from the group's first view row: row 3 of a group whose
    // first is 40 is view row 43.
    if (id != 0)
        viewRow += m_view->groups()[size_t(id - 1)].first;
    return viewRow < m_view->viewCount() ? m_view->sourceRow(viewRow) : -1;
}

QModelIndex GridModel::indexOfGroup(int group) const
{
    if (group < 0 || size_t(group) >= m_view->groups().size())
        return QModelIndex();
    const GroupNode &node = m_view->groups()[size_t(group)];
    // A parent of -1 turns into id 0, the top level; a parent of 4 turns into id 5.
    return createIndex(node.row, 0, quintptr(node.parent + 1));
}

// Finds a row by walking down the groups, each of which covers the view rows from first up to, but
// not including, first + count. For view row 43, a top group with first 30 and count 20 matches,
// then its child with first 40 and count 5; without further children the result is row 3 under
// that child.
QModelIndex GridModel::indexOfRow(int sourceRow) const
{
    const int viewRow = m_view->viewRowOf(sourceRow);
    if (viewRow < 0)
        return QModelIndex();
    if (!m_view->isGrouped() || m_view->groups().empty())
        return createIndex(viewRow, 0, quintptr(0));
    // The leaf group holding the row.
    const auto &groups = m_view->groups();
    const std::vector<int> *level = &m_view->topGroups();
    while (true) {
        int found = -1;
        for (int g : *level) {
            const GroupNode &node = groups[size_t(g)];
            if (viewRow >= node.first && viewRow < node.first + node.count) {
                found = g;
                break;
            }
        }
        if (found < 0)
            return QModelIndex();
        const GroupNode &node = groups[size_t(found)];
        if (node.children.empty())
            return createIndex(viewRow - node.first, 0, quintptr(found + 1));
        level = &node.children;
    }
}

QModelIndex GridModel::index(int row, int column, const QModelIndex &parent) const
{
    // A data row as parent has a rowCount of 0 and is turned away here. Past this test its groupOf
    // of -1 would give id 0, a false top-level index.
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    return createIndex(row, column, quintptr(groupOf(parent) + 1));
}

// The inverse of index(): the id leads to the parent group, and that group's own row and parent
// make up its index. The result is in column 0, the column that rowCount allows children under.
QModelIndex GridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    const int group = int(child.internalId()) - 1;
    const GroupNode &node = m_view->groups()[size_t(group)];
    return createIndex(node.row, 0, quintptr(node.parent + 1));
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    const bool grouped = m_view->isGrouped() && !m_view->groups().empty();
    if (!parent.isValid())
        return grouped ? int(m_view->topGroups().size()) : m_view->viewCount();
    if (parent.column() != 0)
        return 0;
    const int group = groupOf(parent);
    if (group < 0)
        return 0;
    const GroupNode &node = m_view->groups()[size_t(group)];
    // An inner group counts its subgroups, a group without subgroups its data rows.
    return node.children.empty() ? node.count : int(node.children.size());
}

int GridModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

// Answers in three steps: ColumnRole for any valid index, then group rows, then data rows. The
// group branch returns in every case, so the code after it deals with data rows alone.
QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = viewColumn(index.column());
    const int group = groupOf(index);
    if (role == ColumnRole)
        return column;
    if (group >= 0) {
        switch (role) {
        case GroupRole:
            return group;
        case SourceRowRole:
            return -1;
        case Qt::DisplayRole:
            // The group's text stands in the first column, which spans the row.
            if (index.column() == 0)
                return m_view->groupText(group);
            return column >= 0 && m_groupTotalsShown ? m_view->groupValueText(group, column)
                                                     : QVariant();
        // Unlike DisplayRole, this gives the total in the first column too, where DisplayRole
        // returns the group's text instead.
        case GroupTotalRole:
            return column >= 0 && m_groupTotalsShown ? m_view->groupValueText(group, column)
                                                     : QString();
        case Qt::CheckStateRole:
            return column < 0 ? QVariant(m_view->groupCheckState(group)) : QVariant();
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::TextAlignmentRole:
            if (column >= 0 && index.column() != 0 && isNumericKind(m_view->columnKind(column)))
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant();
        default:
            return QVariant();
        }
    }
    const int row = sourceRowOf(index);
    if (row < 0)
        return QVariant();
    if (role == SourceRowRole)
        return row;
    if (role == GroupRole)
        return -1;
    // The check column has no GridColumn behind it, so it must be answered before column() is
    // called with -1.
    if (column < 0)
        return role == Qt::CheckStateRole
                   ? QVariant(m_view->isRowSelected(row) ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    const GridColumn &c = m_view->column(column);
    const ColumnKind kind = m_view->columnKind(column);
    // Both the column's setting and its kind must agree; a checkBox column of another kind is
    // shown as text.
    const bool check = c.checkBox && kind == ColumnKind::Boolean;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (check || kind == ColumnKind::Buttons)
            return QVariant();
        return m_view->displayText(row, column);
    case Qt::EditRole: {
        // A null value is edited as an empty text.
        if (m_view->isNull(row, column))
            return QString();
        return formatValue(m_view->value(row, column), kind, QString(), QString());
    }
    case Qt::CheckStateRole:
        if (!check)
            return QVariant();
        if (m_view->isNull(row, column))
            return Qt::Unchecked;
        // An exception must not escape into the Qt code that asked for the data, so a value that
        // fails to convert shows as unchecked.
        try {
            return m_view->value(row, column).toBool() ? Qt::Checked : Qt::Unchecked;
        } catch (...) {
            return Qt::Unchecked;
        }
    case Qt::TextAlignmentRole:
        // An alignment set on the column wins over the one that follows from its kind.
        if (c.alignment)
            return int(c.alignment | Qt::AlignVCenter);
        if (isNumericKind(kind))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole: {
        const CellStyle style = m_view->cellStyle(row, column);
        // Without one of these flags no font is returned, which leaves the view's own font in use.
        if (!(style & (CellStyleFlag::StruckOut | CellStyleFlag::GreyItalic |
                       CellStyleFlag::BoldRed | CellStyleFlag::Bold)))
            return QVariant();
        QFont font;
        font.setStrikeOut(style.testFlag(CellStyleFlag::StruckOut));
        font.setItalic(style.testFlag(CellStyleFlag::GreyItalic));
        font.setBold(style.testFlag(CellStyleFlag::BoldRed) || style.testFlag(CellStyleFlag::Bold));
        return font;
    }
    case Qt::ForegroundRole: {
        // The order decides when several flags are set: bold red text stays red on a red
        // background, and white is used there when neither BoldRed nor GreyItalic applies.
        const CellStyle style = m_view->cellStyle(row, column);
        if (style.testFlag(CellStyleFlag::BoldRed))
            return QBrush(QColor(0xc0, 0, 0));
        if (style.testFlag(CellStyleFlag::GreyItalic))
            return QBrush(QColor(0x80, 0x80, 0x80));
        if (style.testFlag(CellStyleFlag::RedBackground))
            return QBrush(Qt::white);
        return QVariant();
    }
    case Qt::BackgroundRole: {
        const CellStyle style = m_view->cellStyle(row, column);
        // The red background takes precedence over the highlight.
        if (style.testFlag(CellStyleFlag::RedBackground))
            return QBrush(QColor(0xd0, 0x20, 0x20));
        if (style.testFlag(CellStyleFlag::Highlight))
            return QBrush(QColor(0xc8, 0xc8, 0x70)); // olive
        return QVariant();
    }
    default:
        return QVariant();
    }
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    const int column = viewColumn(index.column());
    const int group = groupOf(index);
    // The check column changes the selection, not a cell, and on a group row it applies to the
    // whole group. Any state other than Checked counts as off.
    if (column < 0 && role == Qt::CheckStateRole) {
        const bool on = value.toInt() == Qt::Checked;
        if (group >= 0)
            m_view->setGroupSelected(group, on);
        else
            m_view->setRowSelected(sourceRowOf(index), on);
        emit dataChanged(index, index);
        return true;
    }
    const int row = sourceRowOf(index);
    // Group rows have no source row, so their cells refuse edits here.
    if (row < 0 || column < 0)
        return false;
    QString error;
    bool ok = false;
    if (role == Qt::CheckStateRole)
        ok = m_view->setCellValue(row, column, Variant(value.toInt() == Qt::Checked), &error);
    else if (role == Qt::EditRole)
        ok = m_view->setCellText(row, column, value.toString(), &error);
    else
        return false;
    // The message is kept in lastError for callers that look at the result of setData, and is also
    // signalled when there is one. A later successful edit clears it.
    if (!ok) {
        m_lastError = error;
        if (!error.isEmpty())
            emit editFailed(error);
        return false;
    }
    m_lastError.clear();
    emit dataChanged(index, index);
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    const int column = viewColumn(section);
    // QHeaderView draws no check box of its own, so the state of the whole selection is drawn as a
    // caption character.
    if (column < 0) {
        if (role == Qt::DisplayRole) {
            switch (m_view->allCheckState()) {
            case Qt::Checked:
                return QStringLiteral("\u2611");
            case Qt::PartiallyChecked:
                return QStringLiteral("\u25a3");
            default:
                return QStringLiteral("\u2610");
            }
        }
        if (role == Qt::CheckStateRole)
            return m_view->allCheckState();
        return QVariant();
    }
    const GridColumn &c = m_view->column(column);
    switch (role) {
    case Qt::DisplayRole:
        return c.displayCaption();
    case Qt::ToolTipRole:
        return c.hint.isEmpty() ? c.displayCaption() : c.hint;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const int column = viewColumn(index.column());
    if (column < 0)
        return flags | Qt::ItemIsUserCheckable;
    if (groupOf(index) >= 0)
        return flags;
    const GridColumn &c = m_view->column(column);
    if (m_view->canEdit(column)) {
        // A check box cell is toggled in place, so it gets the checkable flag instead of the
        // editable one, which would open a text editor over it.
        if (c.checkBox && m_view->columnKind(column) == ColumnKind::Boolean)
            flags |= Qt::ItemIsUserCheckable;
        else if (c.kind != ColumnKind::Buttons)
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QStringList GridModel::mimeTypes() const
{
    return {RowsPayload::MimeType};
}

QMimeData *GridModel::mimeData(const QModelIndexList &indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex &index : indexes) {
        // The list can hold one index for each column of a row, so repeated rows are dropped;
        // group rows give -1 and are skipped.
        const int row = sourceRowOf(index);
        if (row >= 0 && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    // Dragging a selected row takes the whole selection, in selection order.
    if (!rows.empty() && m_view->isRowSelected(rows.front()))
        rows.clear();
    return RowsPayload::fromView(*m_view, m_dragSource, rows).toMimeData();
}

Qt::DropActions GridModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

} // namespace grid
