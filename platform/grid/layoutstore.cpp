/*
 * Writes a grid's layout to QSettings as string lists and puts it back, matching columns by field
 * name so that a changed column list does no harm. Saving walks the columns once and fills the
 * lists. Restoring first reads all lists into memory, then reorders the columns, then sets their
 * widths, visibility and footer totals, and last hands the view its group totals, sort and groups.
 * The DataGrid overloads call the GridView ones and then reopen the same settings group, so each
 * function must close the group it opens.
 */
#include "platform/grid/layoutstore.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"

#include <QSettings>

namespace grid {

namespace {

const QString ColumnsValue = QStringLiteral("Columns");
const QString WidthsValue = QStringLiteral("Widths");
const QString HiddenValue = QStringLiteral("Hidden");
const QString SortValue = QStringLiteral("Sort");
const QString GroupsValue = QStringLiteral("Groups");
const QString FooterValue = QStringLiteral("FooterTotals");
const QString GroupTotalsValue = QStringLiteral("GroupTotals");
const QString FilterBoxValue = QStringLiteral("ViewFilterBox");

QString kindName(TotalKind kind)
{
    switch (kind) {
    case TotalKind::Count:
        return QStringLiteral("count");
    case TotalKind::Sum:
        return QStringLiteral("sum");
    default:
        return QStringLiteral("none");
    }
}

// Inverse of kindName(). An unknown or empty name gives None, which clears a footer total and
// drops a group total.
TotalKind kindOf(const QString &name)
{
    if (name == QLatin1String("count"))
        return TotalKind::Count;
    if (name == QLatin1String("sum"))
        return TotalKind::Sum;
    return TotalKind::None;
}

// "name:value" pairs; a name holding ":" keeps all but the last part.
QPair<QString, QString> splitPair(const QString &entry)
{
    // Splitting at the last colon keeps field names whole: "a:b:sum" gives "a:b" and "sum".
    // Without a colon the second part is empty, which callers read as no total or as ascending.
    const qsizetype at = entry.lastIndexOf(QLatin1Char(':'));
    if (at < 0)
        return {entry, QString()};
    return {entry.left(at), entry.mid(at + 1)};
}

// A list of one item can come back from an INI file as a plain string, so a non-empty string
// counts as a one-item list and an empty or absent value as an empty list.
QStringList readList(QSettings &settings, const QString &name)
{
    const QVariant value = settings.value(name);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    const QString text = value.toString();
    return text.isEmpty() ? QStringList() : QStringList{text};
}

} // namespace

void LayoutStore::save(const GridView &view, QSettings &settings, const QString &key)
{
    settings.beginGroup(key);
    QStringList columns, widths, hidden, footer;
    for (int c = 0; c < view.columnCount(); ++c) {
        const GridColumn &column = view.column(c);
        // A column without a field has no name to be found by later. Skipping it before both
        // appends keeps `columns` and `widths` the same length, since restore() pairs them by
        // position.
        if (column.fieldName.isEmpty())
            continue;
        columns.append(column.fieldName);
        widths.append(QString::number(column.width));
        if (!column.visible)
            hidden.append(column.fieldName);
        if (column.footerTotal != TotalKind::None)
            footer.append(column.fieldName + QLatin1Char(':') + kindName(column.footerTotal));
    }
    QStringList sort;
    for (const SortSpec &spec : view.sort())
        sort.append(spec.fieldName + (spec.order == Qt::DescendingOrder ? QStringLiteral(":desc")
                                                                         : QStringLiteral(":asc")));
    QStringList groupTotals;
    for (const GroupTotal &total : view.groupTotals())
        groupTotals.append(total.fieldName + QLatin1Char(':') + kindName(total.kind));
    // Empty lists are written too, so that they replace what an earlier save left under the key.
    settings.setValue(ColumnsValue, columns);
    settings.setValue(WidthsValue, widths);
    settings.setValue(HiddenValue, hidden);
    settings.setValue(SortValue, sort);
    settings.setValue(GroupsValue, view.groupFields());
    settings.setValue(FooterValue, footer);
    settings.setValue(GroupTotalsValue, groupTotals);
    settings.endGroup();
}

bool LayoutStore::restore(GridView &view, QSettings &settings, const QString &key,
                          QStringList *missing)
{
    if (missing)
        missing->clear();
    settings.beginGroup(key);
    if (!settings.contains(ColumnsValue)) {
        settings.endGroup();
        return false;
    }
    const QStringList columns = readList(settings, ColumnsValue);
    const QStringList widths = readList(settings, WidthsValue);
    const QStringList hidden = readList(settings, HiddenValue);
    const QStringList sort = readList(settings, SortValue);
    const QStringList groups = readList(settings, GroupsValue);
    const QStringList footer = readList(settings, FooterValue);
    const QStringList groupTotals = readList(settings, GroupTotalsValue);
    settings.endGroup();

    RowSource *source = view.source();
    // With no source set, having a column in the view is enough.
    auto known = [&](const QString &field) {
        return view.columnIndex(field) >= 0 && (!source || source->fieldIndex(field) >= 0);
    };
    // Order: the stored columns first, in their order, then the others as they were.
    QList<int> order;
    // View columns A, B, C, D and stored C, A, X give the order 2, 0, then 1, 3 from the second
    // loop, with X reported missing. The contains() tests drop duplicates, because
    // reorderColumns() needs every index exactly once.
    for (const QString &field : columns) {
        const int c = view.columnIndex(field);
        if (!known(field)) {
            if (missing)
                missing->append(field);
            continue;
        }
        if (!order.contains(c))
            order.append(c);
    }
    for (int c = 0; c < view.columnCount(); ++c) {
        if (!order.contains(c))
            order.append(c);
    }
    view.reorderColumns(order);
    for (int i = 0; i < columns.size(); ++i) {
        // The reordering changed the indexes, so each is looked up again; `i` still addresses the
        // stored width. A width that is absent, unreadable or not positive leaves the column's
        // own.
        const int c = view.columnIndex(columns[i]);
        if (c < 0 || !known(columns[i]))
            continue;
        GridColumn &column = view.columnRef(c);
        bool ok = false;
        const int width = i < widths.size() ? widths[i].toInt(&ok) : 0;
        if (ok && width > 0)
            column.width = width;
        column.visible = !column.neverShown && !hidden.contains(columns[i], Qt::CaseInsensitive);
        // Cleared first, so that a stored column without an entry in `footer` loses the total it
        // had; the next loop sets the others.
        column.footerTotal = TotalKind::None;
    }
    for (const QString &entry : footer) {
        const auto [field, kind] = splitPair(entry);
        const int c = view.columnIndex(field);
        if (c >= 0)
            view.columnRef(c).footerTotal = kindOf(kind);
    }
    // Writing through columnRef() tells the view nothing, so this call has to follow the loops.
    view.columnChanged(-1);

    QList<SortSpec> specs;
    for (const QString &entry : sort) {
        const auto [field, order] = splitPair(entry);
        if (known(field))
            specs.append(SortSpec{field, order == QLatin1String("desc") ? Qt::DescendingOrder
                                                                        : Qt::AscendingOrder});
    }
    QStringList groupFields;
    for (const QString &field : groups) {
        if (known(field))
            groupFields.append(field);
    }
    QList<GroupTotal> totals;
    for (const QString &entry : groupTotals) {
        const auto [field, kind] = splitPair(entry);
        if (known(field) && kindOf(kind) != TotalKind::None)
            totals.append(GroupTotal{field, kindOf(kind)});
    }
    // These replace what the view had: a layout saved without a sort clears the current one.
    view.setGroupTotals(totals);
    view.setSort(specs);
    view.setGroupFields(groupFields);
    return true;
}

void LayoutStore::save(const DataGrid &grid, QSettings &settings, const QString &key)
{
    save(grid.view(), settings, key);
    settings.beginGroup(key);
    // Only Never is told apart from the other modes; restoring a true value gives WhenFiltered.
    settings.setValue(FilterBoxValue, grid.filterBoxMode() != DataGrid::FilterBoxMode::Never);
    settings.endGroup();
}

bool LayoutStore::restore(DataGrid &grid, QSettings &settings, const QString &key,
                          QStringList *missing)
{
    // The result speaks of the columns alone: the filter box setting is applied even when no
    // column layout was stored.
    const bool restored = restore(grid.view(), settings, key, missing);
    settings.beginGroup(key);
    if (settings.contains(FilterBoxValue)) {
        const bool shown = settings.value(FilterBoxValue).toBool();
        grid.setFilterBoxMode(shown ? DataGrid::FilterBoxMode::WhenFiltered
                                    : DataGrid::FilterBoxMode::Never);
    }
    settings.endGroup();
    return restored;
}

} // namespace grid
