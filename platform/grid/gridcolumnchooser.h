#pragma once

#include <QDialog>

class QListWidget;

namespace grid {

class GridView;

// The column chooser: every column of the view with a check mark for the shown ones, in the
// column order; a change shows or hides the column at once.
class GridColumnChooser : public QDialog
{
    Q_OBJECT

public:
    explicit GridColumnChooser(GridView *view, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

private:
    void fill();

    GridView *m_view;
    QListWidget *m_list;
};

} // namespace grid
