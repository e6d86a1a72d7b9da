/*
 * Fixes a property grid's height from its row count, so rows have to be added before the call.
 */
#include "catalogue/sheetlayout.h"

#include "platform/grid/propertygrid.h"

#include <QScrollArea>

void SheetLayout::fitRows(grid::PropertyGrid *grid)
{
    // Three rows give 3 * 26 + 16 = 94 pixels.
    grid->setFixedHeight(grid->rowCount() * 26 + 16);
    if (auto *scroll = grid->findChild<QScrollArea *>()) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}
