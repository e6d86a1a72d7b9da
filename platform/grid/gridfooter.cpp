/*
 * Paints a strip of column totals that lines up with a QHeaderView and asks for a menu on right
 * click. Positions and widths come from the header, column numbers from the model, and kinds,
 * totals and texts from the model's GridView, all read afresh at each paint. Nothing is cached, so
 * the signals connected in the constructor just schedule a repaint.
 */
#include "platform/grid/gridfooter.h"

#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>

namespace grid {

GridFooter::GridFooter(GridModel *model, QHeaderView *header, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(header)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(model->view(), &GridView::totalsChanged, this, qOverload<>(&QWidget::update));
    connect(model->view(), &GridView::viewChanged, this, qOverload<>(&QWidget::update));
}

int GridFooter::columnAt(int x) const
{
    const int section = m_header->logicalIndexAt(x);
    // The check column also maps to -1, so contextMenuEvent asks for no menu there, as in the
    // empty space past the last section.
    return section < 0 ? -1 : m_model->viewColumn(section);
}

QSize GridFooter::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(palette().color(QPalette::ButtonText));
    const GridView *view = m_model->view();
    for (int section = 0; section < m_header->count(); ++section) {
        if (m_header->isSectionHidden(section))
            continue;
        const int column = m_model->viewColumn(section);
        if (column < 0 || view->footerTotal(column) == TotalKind::None)
            continue;
        // Inset by 2 pixels on each side so that neighbouring boxes do not touch: a section at 100
        // with width 80 gives a box from 102, 76 wide.
        const QRect cell(m_header->sectionViewportPosition(section) + 2, 1,
                         m_header->sectionSize(section) - 4, height() - 2);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(cell.adjusted(0, 1, 0, -2));
        painter.setPen(palette().color(QPalette::ButtonText));
        // A count is a number whatever the column holds, so it stands right even under a text
        // column.
        const Qt::Alignment align = view->footerTotal(column) == TotalKind::Count ||
                                            isNumericKind(view->columnKind(column))
                                        ? Qt::AlignRight
                                        : Qt::AlignLeft;
        painter.drawText(cell.adjusted(3, 0, -3, 0), int(align | Qt::AlignVCenter),
                         view->footerText(column));
    }
}

void GridFooter::contextMenuEvent(QContextMenuEvent *event)
{
    const int column = columnAt(event->pos().x());
    if (column >= 0)
        emit menuRequested(column, event->globalPos());
}

} // namespace grid
