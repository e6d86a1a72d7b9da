#pragma once

#include "catalogue/campagnespubscontroller.h"

#include <QWidget>

namespace grid {
class DataGrid;
}

// "Campagnes publicitaires": the campaigns on top (edited in the grid, with a copy command),
// the supports and the titles of the focused campaign below, side by side. Supports and
// titles are attached by dropping rows of other windows and detached with Delete.
class TFCampagnesPubs : public QWidget
{
    Q_OBJECT

public:
    explicit TFCampagnesPubs(db::Connection &connection, Notifier *notifier = nullptr,
                             QWidget *parent = nullptr);

    CampagnesPubsController &controller() { return m_controller; }
    grid::DataGrid *campaigns() const { return m_campaigns; }
    grid::DataGrid *supports() const { return m_supports; }
    grid::DataGrid *titles() const { return m_titles; }
    // The navigator number of "Dupliquer une campagne".
    int duplicateButton() const { return m_duplicateButton; }
    QSize sizeHint() const override { return QSize(1000, 640); }

private:
    CampagnesPubsController m_controller;
    Notifier &m_notifier;
    grid::DataGrid *m_campaigns;
    grid::DataGrid *m_supports;
    grid::DataGrid *m_titles;
    int m_duplicateButton = -1;
};
