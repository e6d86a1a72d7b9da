#pragma once

#include "catalogue/reglescontroller.h"

#include <QWidget>

class Notifier;

namespace grid {
class DataGrid;
class PropertyGrid;
} // namespace grid

// "Règles spéciales": the rules of the sales import, edited in the grid and, with their
// lists, in the editor of the focused rule beside it. The navigator inserts, deletes (after
// the grid's question), posts, cancels and reads the table again.
class TFRegles : public QWidget
{
    Q_OBJECT

public:
    explicit TFRegles(db::Connection &connection, Notifier *notifier = nullptr,
                      QWidget *parent = nullptr);

    ReglesController &controller() { return m_controller; }
    grid::DataGrid *grid() const { return m_grid; }
    grid::PropertyGrid *editor() const { return m_editor; }
    QSize sizeHint() const override { return QSize(1150, 560); }

private:
    ReglesController m_controller;
    Notifier &m_notifier;
    grid::DataGrid *m_grid;
    grid::PropertyGrid *m_editor;
};
