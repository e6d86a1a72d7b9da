#include "platform/grid/gridtreeview.h"

#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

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
}

void GridTreeView::setBars(QWidget *bandHeader, QWidget *filterRow, QWidget *footer)
{
    m_band = bandHeader;
    m_filter = filterRow;
    m_footer = footer;
    relayoutBars();
}

int GridTreeView::barHeight(QWidget *bar) const
{
    return bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
}

void GridTreeView::relayoutBars()
{
    updateGeometries();
}

void GridTreeView::updateGeometries()
{
    QTreeView::updateGeometries();
    if (m_laying)
        return;
    m_laying = true;
    const int headerHeight =
        header()->isHidden() ? 0
                             : qMin(qMax(header()->minimumHeight(), header()->sizeHint().height()),
                                    header()->maximumHeight());
    const int band = barHeight(m_band);
    const int filter = barHeight(m_filter);
    const int footer = barHeight(m_footer);
    setViewportMargins(0, band + headerHeight + filter, 0, footer);
    const QRect vg = viewport()->geometry();
    int top = vg.top() - filter - headerHeight - band;
    if (m_band) {
        m_band->setGeometry(vg.left(), top, vg.width(), band);
        m_band->update();
    }
    top += band;
    header()->setGeometry(vg.left(), top, vg.width(), headerHeight);
    top += headerHeight;
    if (m_filter)
        m_filter->setGeometry(vg.left(), top, vg.width(), filter);
    if (m_footer) {
        m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), footer);
        m_footer->update();
    }
    m_laying = false;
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
    const QModelIndex current = currentIndex();
    const int column = gridModel->viewColumn(current.isValid() ? current.column() : 0);
    if (column < 0)
        return;
    GridView *view = gridModel->view();
    const int from = qMax(0, view->focusedViewRow());
    const int found = view->findIncremental(column, search, from);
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
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton &&
        (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        emit rowClicked(index, modifiers);
}

void GridTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        emit spacePressed(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace grid
