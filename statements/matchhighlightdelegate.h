#pragma once

#include <QString>
#include <QStyledItemDelegate>

// Paints a list's items with the part that matches the typed text in bold, wherever it
// stands in the item (the popup of a search that matches anywhere in a name).
class MatchHighlightDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setPattern(const QString &pattern) { m_pattern = pattern; }
    QString pattern() const { return m_pattern; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QString m_pattern;
};
