#pragma once

#include "platform/grid/rowspayload.h"

#include <QString>

class QSettings;
class QWidget;

// Rules the record sheets share for rows dropped on them and for their window's placement.
class SheetDrop
{
public:
    // The rows a drop takes: the focused row of a single-selection source, otherwise every
    // selected row in selection order (the payload holds them in that order).
    static QList<int> takenRows(const grid::RowsPayload &payload);
    // The integer of a row's field; -1 when it is NULL or not a number.
    static int intValue(const grid::RowsPayload &payload, int row, QStringView field);

    // The window's size and position, kept under the program's key in the subkey `name`.
    static void restorePlacement(QWidget *window, const QString &name);
    static void savePlacement(const QWidget *window, const QString &name);
};
