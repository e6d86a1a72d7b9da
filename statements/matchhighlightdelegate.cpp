/*
 * Paints a cell with the first case-insensitive occurrence of the pattern in bold: the style draws
 * everything but the text, then a one-line text layout draws the text over it. Cells without a
 * match keep the base class's painting.
 */
#include "statements/matchhighlightdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

void MatchHighlightDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // An empty pattern would be found at 0, so it is forced to -1.
    const qsizetype at = m_pattern.isEmpty() ? -1 : text.indexOf(m_pattern, 0, Qt::CaseInsensitive);
    if (at < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The background and focus as the style paints them, then the text with its match in bold.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    QTextLayout layout(text, opt.font, painter->device());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // For "mar" in "Lamarck" the bold range starts at 2 with length 3.
    layout.setFormats({{int(at), int(m_pattern.size()), bold}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(area.width());
    layout.endLayout();

    // The view's other cells share this painter, so the pen and clip must not outlast this one.
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(
        opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(area);
    // Centred vertically: a 14-high line in a 20-high area starts 3 below its top.
    const qreal y = area.top() + (area.height() - line.height()) / 2;
    layout.draw(painter, QPointF(area.left(), y));
    painter->restore();
}
