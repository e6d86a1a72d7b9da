#pragma once

#include <QWidget>

class QHeaderView;

namespace grid {

class GridModel;

// The band row above the column header: one cell over each run of consecutive visible
// columns that name the same band (columns without a band leave their place empty).
class GridBandHeader : public QWidget
{
    Q_OBJECT

public:
    GridBandHeader(GridModel *model, QHeaderView *header, QWidget *parent = nullptr);

    struct Band
    {
        QString caption;
        int firstSection = 0;
        int lastSection = 0;
    };
    // The bands in visual order.
    QList<Band> bands() const;
    bool hasBands() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridModel *m_model;
    QHeaderView *m_header;
};

} // namespace grid
