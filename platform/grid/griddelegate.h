#pragma once

#include <QStyledItemDelegate>

class QHeaderView;

namespace grid {

class GridModel;

// Paints the cells of a DataGrid: the per-row buttons of a Buttons column (always shown, in
// every data row) and everything else as Qt does.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    GridDelegate(GridModel *model, QHeaderView *header, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The button of a Buttons cell under x (relative to the cell); -1 when none.
    int buttonAt(const QRect &cell, const QModelIndex &index, int x) const;
    QRect buttonRect(const QRect &cell, const QModelIndex &index, int button) const;

signals:
    void rowButtonClicked(int sourceRow, int button);

private:
    int buttonCount(const QModelIndex &index) const;

    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;

    GridModel *m_model;
    QHeaderView *m_header;
};

} // namespace grid
