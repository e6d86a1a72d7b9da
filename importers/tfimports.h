#pragma once

#include "importers/importlist.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QToolBar;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// "Liste des imports": the batches with their totals and matching status, and the commands on
// them. The rules live in ImportList; the dialogs the commands show are hooks, so that tests
// answer them.
class TFImports : public QWidget
{
    Q_OBJECT

public:
    TFImports(db::Connection &connection, const QString &tempFolder, QWidget *parent = nullptr);
    ~TFImports() override;

    grid::DataGrid *GImports() const { return m_grid; }
    QAction *aRefresh = nullptr;
    QAction *BUnimport = nullptr;
    QAction *bToggleLock = nullptr;
    QAction *aChangeCounterValue = nullptr;
    QAction *bDoMatch = nullptr;
    QAction *bExportList = nullptr;
    QAction *aChangeSaleDate = nullptr;
    QAction *aChangeDateOrigin = nullptr;
    QMenu *pmImports() const { return m_menu; }

    // The dialogs: the new counter-value (TFAskAmount), a date (TFAskDate), the export file.
    std::function<std::optional<double>()> askAmount;
    std::function<std::optional<QDate>(const QString &caption, const QString &prompt)> askDate;
    std::function<QString()> askExportFile;
    // Opens the matching window of a batch (a child window of the main window).
    std::function<void(int idimport)> openMatching;

    void aRefreshExecute();
    void BUnimportClick();
    void bToggleLockClick();
    void aChangeCounterValueExecute();
    void aChangeSaleDateExecute();
    void aChangeDateOriginExecute();
    void bDoMatchClick();
    void bExportListClick();

private:
    void build();
    void updateUnimport();
    void changeDates(bool origin);
    // The selected batches, in selection order; the focused one when none is ticked.
    QList<int> selectedRows() const;
    QVariant field(int row, QStringView name) const;
    void guarded(const std::function<void()> &work);

    db::Connection &m_connection;
    QString m_tempFolder;
    ImportList m_list;
    grid::DataGrid *m_grid = nullptr;
    grid::ResultRowSource *m_source = nullptr;
    QToolBar *m_toolbar = nullptr;
    QMenu *m_menu = nullptr;
};
