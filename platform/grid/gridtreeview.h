#pragma once

#include <QElapsedTimer>
#include <QTreeView>

namespace grid {

class GridModel;

// The tree view of a DataGrid: rows or groups with their rows, under a GridHeaderView.
// Typing searches the focused column incrementally.
class GridTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit GridTreeView(QWidget *parent = nullptr);

    void setIncrementalSearch(bool on) { m_incrementalSearch = on; }
    bool incrementalSearch() const { return m_incrementalSearch; }
    void keyboardSearch(const QString &search) override;
    // Lays the header out again (after one of its bars was shown or hidden).
    void relayoutBars();

signals:
    // A click with Ctrl or Shift on a data row (the multi-selection).
    void rowClicked(const QModelIndex &index, Qt::KeyboardModifiers modifiers);
    void spacePressed(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_incrementalSearch = true;
    QString m_typed; // the keys typed within the keyboard interval
    QElapsedTimer m_typedTimer;
};

} // namespace grid
