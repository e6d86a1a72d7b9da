#pragma once

#include <QHeaderView>

namespace grid {

// The column header of a DataGrid, with room above the captions for the band row and below
// them for the filter row (both child widgets of the header, following its sections).
class GridHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeaderView(QWidget *parent = nullptr);

    void setBars(QWidget *bandRow, QWidget *filterRow);
    // Lays the bars out again after one was shown or hidden.
    void relayoutBars();
    QSize sizeHint() const override;
    // The height of the captions alone.
    int captionHeight() const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int barHeight(QWidget *bar) const;

    QWidget *m_band = nullptr;
    QWidget *m_filter = nullptr;
};

} // namespace grid
