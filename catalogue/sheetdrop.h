#pragma once

#include "platform/grid/gridcolumn.h"
#include "platform/grid/gridview.h"
#include "platform/grid/rowspayload.h"

#include <QString>

class QSettings;
class QWidget;

namespace db {
class Connection;
class Dataset;
} // namespace db

// Rules the record sheets share for rows dropped on them and for their window's placement.
class SheetDrop
{
public:
    // The rows a drop takes: the focused row of a single-selection source, otherwise every
    // selected row in selection order (the payload holds them in that order).
    static QList<int> takenRows(const grid::RowsPayload &payload);
    // The integer of a row's field; -1 when it is NULL or not a number.
    static int intValue(const grid::RowsPayload &payload, int row, QStringView field);

    // A record's own code (a title's ISRC, a support's EAN as UPC) after its value changed
    // from `before` to `now`: the row holding the old value goes, one holding the new value
    // comes when it is not empty. `keyColumn` is idtitre or idsupport.
    static void replaceCode(db::Connection &connection, const QString &codeType,
                            const QString &keyColumn, int id, const QString &before,
                            const QString &now, bool deleteBefore);
    // Links a title to a support in `titresupport` unless they are linked already; false when
    // the link was there, with the name of its title (`nameOfTitle`) or of its support in
    // `linkedName`.
    static bool linkTitleSupport(db::Connection &connection, int idtitre, int idsupport,
                                 bool nameOfTitle, QString *linkedName);
    // After a post whose transaction rolled back: the stored row shown again with the user's
    // values pending (an insert again for a row that was being inserted).
    static void restorePending(db::Dataset &dataset, bool inserted,
                               const std::vector<Variant> &values, const QString &keyField);

    // Narrows a sheet's sales grid to one sale, with the filter text "Vente en erreur".
    static void narrowToSale(grid::GridView &sales, int idvente);
    // A read-only column of a sheet's grid.
    static grid::GridColumn column(const QString &field, const QString &caption,
                                   bool visible = true, int width = 100);
    // A value as text; empty for NULL.
    static QString text(const Variant &value);

    // Keeps the window's size and position (its child-window frame's, when it has one) under
    // the program's key in the subkey `name`: put back when it is first shown, stored when it
    // is hidden (closed).
    static void keepPlacement(QWidget *window, const QString &name);
};
