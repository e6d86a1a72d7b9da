/*
 * Takes a snapshot of grid rows for a drag and gives it back at the drop. fromView() copies names
 * and values out of the source, toMimeData() wraps a copy of the payload, and the reading side
 * recovers it by the class of the mime object, not by its format string.
 */
#include "platform/grid/rowspayload.h"

#include "platform/grid/gridview.h"
#include "platform/grid/rowsmimedata.h"
#include "platform/grid/rowsource.h"

#include <QGuiApplication>

namespace grid {

int RowsPayload::column(QStringView name) const
{
    for (int c = 0; c < columns.size(); ++c) {
        if (QStringView(columns[c]).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

// A row out of range or shorter than the column list also gives Null, so the result alone does not
// tell a missing field from a NULL value.
Variant RowsPayload::value(int row, QStringView name) const
{
    const int c = column(name);
    if (c < 0 || row < 0 || row >= rows.size() || c >= rows[row].size())
        return Variant::null();
    return rows[row][c];
}

RowsPayload RowsPayload::fromView(const GridView &view, QObject *sourceWindow,
                                  const std::vector<int> &rows)
{
    RowsPayload payload;
    payload.sourceWindow = sourceWindow;
    RowSource *source = view.source();
    if (!source)
        return payload;
    for (int field = 0; field < source->fieldCount(); ++field)
        payload.columns.append(source->fieldName(field).toLower());
    std::vector<int> taken = rows;
    if (taken.empty())
        taken = view.selectedRows();
    if (taken.empty() && view.focusedRow() >= 0)
        taken.push_back(view.focusedRow());
    // Judged by the number of rows taken, before the range check below: one row or none counts as
    // single.
    payload.singleSelection = taken.size() <= 1;
    for (int row : taken) {
        if (row < 0 || row >= source->rowCount())
            continue;
        QList<Variant> values;
        values.reserve(source->fieldCount());
        for (int field = 0; field < source->fieldCount(); ++field)
            values.append(source->value(row, field));
        payload.rows.append(values);
    }
    return payload;
}

// The new object has no parent; the caller has to pass it on or delete it.
QMimeData *RowsPayload::toMimeData() const
{
    return new RowsMimeData(*this);
}

bool RowsPayload::canRead(const QMimeData *data)
{
    return qobject_cast<const RowsMimeData *>(data) != nullptr;
}

std::optional<RowsPayload> RowsPayload::fromMimeData(const QMimeData *data)
{
    if (const auto *rows = qobject_cast<const RowsMimeData *>(data))
        return rows->payload();
    return std::nullopt;
}

// Asks the system for the keys' present state, since key events may not reach the program during a
// drag.
bool RowsPayload::copyRequested()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace grid
