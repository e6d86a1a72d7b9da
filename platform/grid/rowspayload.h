#pragma once

#include "platform/value/variant.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

class QMimeData;

namespace grid {

class GridView;

// Rows dragged out of a grid into another child window (directly, or over the main window's
// tab strip, which hands the drop to the window of the tab): the window they come from, the
// names of the fields (lower case), whether the source grid was in single selection, and the
// rows' typed values in selection order. The receiver reads Ctrl at the drop (copyRequested)
// to tell a copy from a move.
struct RowsPayload
{
    static inline const QString MimeType = QStringLiteral("application/x-mirvo-grid-rows");

    QPointer<QObject> sourceWindow;
    QStringList columns;
    bool singleSelection = false;
    QList<QList<Variant>> rows;

    int rowCount() const { return int(rows.size()); }
    // The field of that name, without regard to case; -1 when none.
    int column(QStringView name) const;
    // A row's value of a field; Null when the payload has no such field.
    Variant value(int row, QStringView name) const;

    // The rows of a view: `rows` when not empty (in that order), otherwise the selection in
    // selection order, otherwise the focused row. Every field of the source is taken.
    static RowsPayload fromView(const GridView &view, QObject *sourceWindow,
                                const std::vector<int> &rows = {});

    // Mime data holding the payload; the receiver gets it back with fromMimeData.
    QMimeData *toMimeData() const;
    static bool canRead(const QMimeData *data);
    static std::optional<RowsPayload> fromMimeData(const QMimeData *data);

    // Ctrl held now (read when the drop happens).
    static bool copyRequested();
};

} // namespace grid
