#include "platform/grid/griddelegate.h"

#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace grid {

GridDelegate::GridDelegate(GridModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

int GridDelegate::buttonCount(const QModelIndex &index) const
{
    const int column = m_model->viewColumn(index.column());
    if (column < 0 || m_model->sourceRowOf(index) < 0)
        return 0;
    const GridColumn &c = m_model->view()->column(column);
    return c.kind == ColumnKind::Buttons ? int(c.buttons.size()) : 0;
}

QRect GridDelegate::buttonRect(const QRect &cell, const QModelIndex &index, int button) const
{
    const int count = buttonCount(index);
    if (count == 0 || button < 0 || button >= count)
        return QRect();
    const int w = cell.width() / count;
    return QRect(cell.left() + button * w, cell.top(), w, cell.height()).adjusted(1, 1, -1, -1);
}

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
    const int count = buttonCount(index);
    if (count == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const GridColumn &c = m_model->view()->column(m_model->viewColumn(index.column()));
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    for (int b = 0; b < count; ++b) {
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect, index, b);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.icon = c.buttons[b].icon;
        button.iconSize = QSize(16, 16);
        if (button.icon.isNull())
            button.text = c.buttons[b].hint.left(3);
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }
}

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
