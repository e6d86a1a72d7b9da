/*
 * Shows a grid's rows as a Qt tree and turns keyboard and mouse input into actions on them. Typed
 * keys go through keyboardSearch(), which maps the tree's current column to the view's, asks
 * GridView for the next match and turns the view row it gets back into a model index. Clicks with
 * Ctrl or Shift, and the Space key, leave as signals for others to act on.
 */
#include "platform/grid/gridtreeview.h"

#include "platform/grid/gridheaderview.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace grid {

GridTreeView::GridTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setHeader(new GridHeaderView(this));
}

void GridTreeView::relayoutBars()
{
    if (auto *gridHeader = qobject_cast<GridHeaderView *>(header()))
        gridHeader->relayoutBars();
    // The header's height may have changed; this gives the rows the space left under it.
    updateGeometries();
}

void GridTreeView::keyboardSearch(const QString &search)
{
    if (!m_incrementalSearch)
        return;
    auto *gridModel = qobject_cast<GridModel *>(model());
    if (!gridModel) {
        QTreeView::keyboardSearch(search);
        return;
    }
    if (search.isEmpty())
        return;
    // Keys typed in quick succession make one search text, looked for from the focused row.
    if (!m_typedTimer.isValid() || m_typedTimer.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedTimer.restart();
    m_typed += search;
    const QModelIndex current = currentIndex();
    const int column = gridModel->viewColumn(current.isValid() ? current.column() : 0);
    if (column < 0)
        return;
    GridView *view = gridModel->view();
    // The focused row itself is tried first, so a search text that grows can stay on the row it
    // already found.
    const int from = qMax(0, view->focusedViewRow());
    const int found = view->findIncremental(column, m_typed, from);
    if (found < 0)
        return;
    const QModelIndex target = gridModel->indexOfRow(view->sourceRow(found));
    if (!target.isValid())
        return;
    const QModelIndex cell = target.siblingAtColumn(current.isValid() ? current.column() : 0);
    scrollTo(cell);
    setCurrentIndex(cell);
}

void GridTreeView::mousePressEvent(QMouseEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Looked up before the base class handles the press, which may scroll or change the rows under
    // the pointer.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton &&
        (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        emit rowClicked(index, modifiers);
}

void GridTreeView::keyPressEvent(QKeyEvent *event)
{
    // Taken before the base class, which would use Space to edit or select the current cell.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        emit spacePressed(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace grid
