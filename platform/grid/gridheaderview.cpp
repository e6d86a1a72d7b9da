/*
 * Makes a horizontal header taller to hold two bars, one above and one below the captions.
 * setBars, a resize or an explicit relayoutBars places them, and paintSection keeps the captions
 * in the strip between.
 */
#include "platform/grid/gridheaderview.h"

#include <QResizeEvent>

namespace grid {

GridHeaderView::GridHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void GridHeaderView::setBars(QWidget *bandRow, QWidget *filterRow)
{
    m_band = bandRow;
    m_filter = filterRow;
    relayoutBars();
}

int GridHeaderView::barHeight(QWidget *bar) const
{
    // isHidden tells whether the bar itself was hidden, so a bar counts even before its window is
    // on screen.
    return bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
}

int GridHeaderView::captionHeight() const
{
    return QHeaderView::sizeHint().height();
}

QSize GridHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + barHeight(m_band) + barHeight(m_filter));
    return size;
}

void GridHeaderView::relayoutBars()
{
    const int band = barHeight(m_band);
    const int caption = captionHeight();
    if (m_band)
        m_band->setGeometry(0, 0, viewport()->width(), band);
    if (m_filter)
        m_filter->setGeometry(0, band + caption, viewport()->width(), barHeight(m_filter));
    updateGeometry();
    viewport()->update();
}

void GridHeaderView::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    relayoutBars();
}

void GridHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const int band = barHeight(m_band);
    QRect captions = rect;
    // With a band of 20 and captions of 24, a section starting at 0 is drawn from 20 to 44.
    captions.setTop(rect.top() + band);
    captions.setHeight(captionHeight());
    QHeaderView::paintSection(painter, captions, logicalIndex);
}

} // namespace grid
