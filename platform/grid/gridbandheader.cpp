/*
 * Computes the runs of neighbouring columns that share a band text and paints each run as one
 * header cell. Nothing is cached: every paint walks the header in visual order and reads the bands
 * from the model's view again, so a resized or moved section needs no more than a repaint. The
 * widget keeps plain pointers to the model and the header and deletes neither.
 */
#include "platform/grid/gridbandheader.h"

#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

namespace grid {

GridBandHeader::GridBandHeader(GridModel *model, QHeaderView *header, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(header)
{
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

// Walks visual positions, not logical ones, so a run follows the order on screen after columns
// were moved. With the bands A, A, none, B in that order the result has three named or empty
// entries plus none merged across them: A over two sections, an empty caption, then B.
QList<GridBandHeader::Band> GridBandHeader::bands() const
{
    QList<Band> out;
    const int count = m_header->count();
    for (int visual = 0; visual < count; ++visual) {
        const int section = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(section))
            continue;
        // A section without a view column counts as having no band and joins its neighbours that
        // have none.
        const int column = m_model->viewColumn(section);
        const QString band = column >= 0 ? m_model->view()->column(column).band : QString();
        if (!out.isEmpty() && out.last().caption == band &&
            m_header->visualIndex(out.last().lastSection) == visual - 1) {
            out.last().lastSection = section;
            continue;
        }
        out.append(Band{band, section, section});
    }
    return out;
}

bool GridBandHeader::hasBands() const
{
    const GridView *view = m_model->view();
    for (int c : view->visibleColumns()) {
        if (!view->column(c).band.isEmpty())
            return true;
    }
    return false;
}

QSize GridBandHeader::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 8);
}

void GridBandHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (const Band &band : bands()) {
        // The right edge is exclusive: with the first section at 100 and the last at 200 and 80
        // wide, the cell runs from 100 to 280 and is 180 wide.
        const int left = m_header->sectionViewportPosition(band.firstSection);
        const int right = m_header->sectionViewportPosition(band.lastSection) +
                          m_header->sectionSize(band.lastSection);
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = QRect(left, 0, right - left, height());
        option.text = band.caption;
        option.textAlignment = Qt::AlignCenter;
        option.section = band.firstSection;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
}

} // namespace grid
