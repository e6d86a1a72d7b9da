/*
 * Puts buttons at the right end of a line edit as actions and reports their clicks through one
 * signal that carries the index. An index is the position in m_buttons, which only grows, so it
 * stays valid for the life of the editor.
 */
#include "platform/ui/buttonedit.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace ui {

namespace {

// Drawn icons for the kinds that carry no image of their own.
QIcon kindIcon(ButtonEdit::ButtonKind kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1.5));
    painter.setBrush(Qt::darkGray);
    switch (kind) {
    case ButtonEdit::ButtonKind::Ellipsis:
        for (int x : {3, 8, 13})
            painter.drawEllipse(QPointF(x, 11), 1.2, 1.2);
        break;
    case ButtonEdit::ButtonKind::Clear:
        painter.drawLine(4, 4, 12, 12);
        painter.drawLine(12, 4, 4, 12);
        break;
    case ButtonEdit::ButtonKind::Down:
        painter.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)}));
        break;
    // Draws nothing, so a Glyph button added without an icon shows an empty picture.
    case ButtonEdit::ButtonKind::Glyph:
        break;
    }
    return QIcon(pixmap);
}

} // namespace

ButtonEdit::ButtonEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

int ButtonEdit::addButton(ButtonKind kind, const QString &caption, const QIcon &icon,
                          bool isDefault)
{
    // The caption identifies a button. On a repeat the old index comes back, and the new kind,
    // icon and default mark are ignored.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->text() == caption)
            return i;
    }
    auto *action = new QAction(icon.isNull() ? kindIcon(kind) : icon, caption, this);
    action->setToolTip(caption);
    const int index = int(m_buttons.size());
    // The index is captured by value, fixed at the moment the button is added.
    connect(action, &QAction::triggered, this, [this, index] { emit buttonClicked(index); });
    addAction(action, QLineEdit::TrailingPosition);
    m_buttons.append(action);
    // The last button added as default wins.
    if (isDefault)
        m_defaultButton = index;
    return index;
}

int ButtonEdit::buttonCount() const
{
    return int(m_buttons.size());
}

QString ButtonEdit::buttonCaption(int index) const
{
    // value() gives a null pointer for an index out of range, so at() is reached only with a valid
    // one.
    return m_buttons.value(index) ? m_buttons.at(index)->text() : QString();
}

QAction *ButtonEdit::buttonAction(int index) const
{
    return m_buttons.value(index);
}

} // namespace ui
