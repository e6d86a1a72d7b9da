/*
 * Puts the checks frame and a result grid side by side and moves data between them. A "cte" action
 * in the frame reaches the subclass through QueryBotCte(), showList() fills the grid from a query,
 * and a double-click comes back through openRow() to rowOpened().
 */
#include "queries/checklistwindow.h"

#include "queries/tfrmquerybot.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"

#include <QHBoxLayout>
#include <QSplitter>

CheckListWindow::CheckListWindow(db::Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_frame(new TfrmQueryBot)
    , m_grid(new grid::DataGrid)
{
    // Closing the window deletes it, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_frame);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({720, 480});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    m_grid->setGroupByBoxVisible(false);
    m_grid->setFilterRowVisible(true);
    // The lists are read-only: the navigator only moves.
    m_grid->navigator()->setVisibleButtons({grid::GridNavigator::First, grid::GridNavigator::Prior,
                                            grid::GridNavigator::Next, grid::GridNavigator::Last});
    connect(m_grid, &grid::DataGrid::rowDoubleClicked, this, &CheckListWindow::openRow);
    resize(1200, 700);
}

CheckListWindow::~CheckListWindow()
{
    // The grid goes before the rows it shows.
    delete m_grid;
}

void CheckListWindow::setupChecks(const QString &fileName)
{
    m_frame->Setup(m_connection, fileName, QString(), -1,
                   [this](const QString &param, const QString &sql) { QueryBotCte(param, sql); });
}

void CheckListWindow::showList(const QString &sql)
{
    // The query runs before the grid is touched, so an exception here leaves the old list in
    // place.
    db::Result result = m_connection.exec(sql);
    auto *source = new grid::ResultRowSource(std::move(result), this);
    m_grid->view().clearColumns();
    m_grid->setSource(source);
    m_grid->fitColumnsToContent();
    // The old rows are freed only once the grid has its new source; on the first call this deletes
    // a null pointer, which does nothing.
    delete m_source;
    m_source = source;
}

void CheckListWindow::openRow(int sourceRow)
{
    if (!m_source || sourceRow < 0 || sourceRow >= m_source->rowCount())
        return;
    QList<QPair<QString, Variant>> columns;
    const grid::GridView &view = m_grid->view();
    for (int column = 0; column < view.columnCount(); ++column) {
        // View columns and source fields are numbered separately, so name and value are both read
        // by field. Columns with a negative field are left out.
        const int field = view.columnField(column);
        if (field < 0)
            continue;
        columns.append({m_source->fieldName(field), m_source->value(sourceRow, field)});
    }
    rowOpened(columns);
}
