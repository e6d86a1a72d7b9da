#pragma once

#include "core/windowregistry.h"

#include <QWidget>

class TfrmQueryBot;

namespace db {
class Connection;
}

namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// What both check windows share: the checks frame, a splitter and the grid that lists the
// rows a "cte" action selects. A double-click on a list row goes to rowOpened().
class CheckListWindow : public QWidget
{
    Q_OBJECT

public:
    CheckListWindow(db::Connection &connection, QWidget *parent = nullptr);
    ~CheckListWindow() override;

    TfrmQueryBot *frmQueryBot1() const { return m_frame; }
    grid::DataGrid *list() const { return m_grid; }
    // The host's handler of the check list's "cte" actions.
    virtual void QueryBotCte(const QString &param, const QString &sql) = 0;
    // As a double-click on that list row does.
    void openRow(int sourceRow);

    // Room for the SQL and the lists when the window opens in the child-window area.
    QSize sizeHint() const override { return QSize(1100, 620); }

protected:
    // Replaces the list by the rows of `sql`, one column per field; throws DbError and keeps
    // the previous rows when the query fails.
    void showList(const QString &sql);
    // Each column of the row, in order, with its value.
    virtual void rowOpened(const QList<QPair<QString, Variant>> &columns) = 0;
    // Sets the frame up over the check list; the list's errors reach the caller.
    void setupChecks(const QString &fileName);

    db::Connection &m_connection;

private:
    TfrmQueryBot *m_frame;
    grid::DataGrid *m_grid;
    grid::ResultRowSource *m_source = nullptr;
};
