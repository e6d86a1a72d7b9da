#pragma once

#include <QWidget>

class QHeaderView;

namespace grid {

class GridModel;

// The footer under the rows: each column's footer total, under its column.
class GridFooter : public QWidget
{
    Q_OBJECT

public:
    GridFooter(GridModel *model, QHeaderView *header, QWidget *parent = nullptr);

    // The GridView column under a point of the footer; -1 when none.
    int columnAt(int x) const;
    QSize sizeHint() const override;

signals:
    void menuRequested(int column, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    GridModel *m_model;
    QHeaderView *m_header;
};

} // namespace grid
