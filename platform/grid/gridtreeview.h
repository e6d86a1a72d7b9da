#pragma once

#include <QTreeView>

namespace grid {

class GridModel;

// The tree view of a DataGrid: rows or groups with their rows, with room above and below the
// rows for the bars that follow the columns (band header above the column header, filter
// row under it, footer under the rows). Typing searches the focused column incrementally.
class GridTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit GridTreeView(QWidget *parent = nullptr);

    // Bars placed around the rows (children of this view; nullptr or hidden: no room).
    void setBars(QWidget *bandHeader, QWidget *filterRow, QWidget *footer);
    void setIncrementalSearch(bool on) { m_incrementalSearch = on; }
    bool incrementalSearch() const { return m_incrementalSearch; }
    void keyboardSearch(const QString &search) override;
    // Lays the bars out again (after one was shown or hidden).
    void relayoutBars();

signals:
    // A click with Ctrl or Shift on a data row (the multi-selection).
    void rowClicked(const QModelIndex &index, Qt::KeyboardModifiers modifiers);
    void spacePressed(const QModelIndex &index);

protected:
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int barHeight(QWidget *bar) const;

    QWidget *m_band = nullptr;
    QWidget *m_filter = nullptr;
    QWidget *m_footer = nullptr;
    bool m_incrementalSearch = true;
    bool m_laying = false;
};

} // namespace grid
