#pragma once

#include "catalogue/countrymappingcontroller.h"

#include <QWidget>

namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// "Correspondances de pays": the saved country mappings, newest first, and the navigator's
// Delete, which asks first. The list is read when the window opens and after a deletion.
class TFCorrespondancesPays : public QWidget
{
    Q_OBJECT

public:
    explicit TFCorrespondancesPays(db::Connection &connection, Notifier *notifier = nullptr,
                                   QWidget *parent = nullptr);

    CountryMappingController &controller() { return m_controller; }
    grid::DataGrid *grid() const { return m_grid; }
    QSize sizeHint() const override { return QSize(640, 520); }

    void reload();
    void deleteFocused();

private:
    CountryMappingController m_controller;
    Notifier &m_notifier;
    grid::DataGrid *m_grid;
    grid::ResultRowSource *m_source;
};
