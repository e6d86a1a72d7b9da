/*
 * Draws three sorts of cells: group rows with their totals, cells with row buttons, and ordinary
 * cells left to Qt. The buttons are not widgets; painting and mouse handling both take their
 * places from buttonRect, so what is drawn and what reacts to a click stay in step. A click is
 * reported with the source row, not the row on screen. The header supplies the horizontal position
 * of each group total.
 */
#include "platform/grid/griddelegate.h"

#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace grid {

GridDelegate::GridDelegate(GridModel *model, QHeaderView *header, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_header(header)
{
}

// Works in three steps: the empty background over the full width, the group's text up to the first
// total, then the totals in bold.
void GridDelegate::paintGroup(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // A group row spans the whole width: its text, then each group total under its column.
    QStyleOptionViewItem full = option;
    initStyleOption(&full, index);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    // Text and check box are removed so that this pass draws only the panel; the text follows
    // below in a narrower rectangle.
    full.text.clear();
    full.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, painter, option.widget);
    int firstTotal = option.rect.right();
    QList<QPair<QRect, QString>> totals;
    for (int section = 0; section < m_model->columnCount(); ++section) {
        if (m_header->isSectionHidden(section))
            continue;
        const QString text =
            m_model->data(index.siblingAtColumn(section), GridModel::GroupTotalRole).toString();
        if (text.isEmpty())
            continue;
        // option.rect covers the whole group row, so the horizontal place of a total has to come
        // from the header.
        const QRect cell(m_header->sectionViewportPosition(section), option.rect.top(),
                         m_header->sectionSize(section), option.rect.height());
        totals.append({cell, text});
        firstTotal = qMin(firstTotal, cell.left());
    }
    QStyleOptionViewItem head = option;
    // The text ends 2 pixels before the leftmost total: with the row starting at 0 and that total
    // at 300, its right edge is 298. It keeps about 20 pixels even when a total sits at the far
    // left.
    head.rect.setRight(qMax(option.rect.left() + 20, firstTotal - 2));
    // Calls the base class by name, since this class's paint would send the group row back here.
    QStyledItemDelegate::paint(painter, head, index);
    painter->save();
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected
                                             ? QPalette::HighlightedText
                                             : QPalette::Text));
    for (const auto &[cell, text] : totals)
        painter->drawText(cell.adjusted(3, 0, -4, 0), int(Qt::AlignRight | Qt::AlignVCenter),
                          text);
    painter->restore();
}

// Returns 0 for sections without a view column, for rows without a source row and for other kinds;
// the other methods use that 0 to mean an ordinary cell.
int GridDelegate::buttonCount(const QModelIndex &index) const
{
    const int column = m_model->viewColumn(index.column());
    if (column < 0 || m_model->sourceRowOf(index) < 0)
        return 0;
    const GridColumn &c = m_model->view()->column(column);
    return c.kind == ColumnKind::Buttons ? int(c.buttons.size()) : 0;
}

// Splits the cell evenly in whole pixels, then takes one pixel off each side. A cell 100 wide with
// three buttons gives steps of 33 and buttons 31 wide, with the last pixel of the cell left over.
// A button number out of range gives an empty rectangle.
QRect GridDelegate::buttonRect(const QRect &cell, const QModelIndex &index, int button) const
{
    const int count = buttonCount(index);
    if (count == 0 || button < 0 || button >= count)
        return QRect();
    const int w = cell.width() / count;
    return QRect(cell.left() + button * w, cell.top(), w, cell.height()).adjusted(1, 1, -1, -1);
}

// x is compared with the edges from buttonRect, so it must be in the same coordinates as cell. A
// point in the gap between two buttons gives -1.
int GridDelegate::buttonAt(const QRect &cell, const QModelIndex &index, int x) const
{
    for (int b = 0; b < buttonCount(index); ++b) {
        const QRect r = buttonRect(cell, index, b);
        if (x >= r.left() && x <= r.right())
            return b;
    }
    return -1;
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    if (m_model->groupOf(index) >= 0 && index.column() == 0) {
        paintGroup(painter, option, index);
        return;
    }
    const int count = buttonCount(index);
    if (count == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A count above zero implies that viewColumn gave a valid index.
    const GridColumn &c = m_model->view()->column(m_model->viewColumn(index.column()));
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    for (int b = 0; b < count; ++b) {
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect, index, b);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.icon = c.buttons[b].icon;
        button.iconSize = QSize(16, 16);
        // Without an icon the hint is the caption: whole when it fits, else its start.
        if (button.icon.isNull()) {
            const QString &hint = c.buttons[b].hint;
            button.text = option.fontMetrics.horizontalAdvance(hint) <= button.rect.width() - 6
                              ? hint
                              : hint.left(3);
        }
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }
}

// Acts on the release of the left button over a row button and returns true to mark the event
// handled. Other events, and releases in a gap, go on to Qt.
bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (buttonCount(index) > 0 && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int b = buttonAt(option.rect, index, mouse->position().toPoint().x());
        if (b >= 0 && mouse->button() == Qt::LeftButton) {
            emit rowButtonClicked(m_model->sourceRowOf(index), b);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace grid
