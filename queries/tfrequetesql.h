#pragma once

#include "queries/resultexport.h"
#include "queries/resultpivotsource.h"
#include "queries/sqlconsolecontroller.h"

#include "core/windowregistry.h"

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SqlEditor;

namespace grid {
class DataGrid;
}
namespace report {
class Document;
}
namespace ui {
class ChartPanel;
class PivotView;
} // namespace ui

// "Requête SQL": free SQL, a saved query of the Requetes folder (its parameters asked) or a
// whole script, run on the console's own connection; the result in a grid that follows the
// query file's column descriptions, the script's log, the user's transaction, and the panel
// of tables. In single-query mode only the query's title and its result show, and it runs
// at once.
class TFRequeteSQL : public QWidget
{
    Q_OBJECT

public:
    // Errors of the controller (a missing single query file) reach the caller.
    TFRequeteSQL(db::Connection &connection, SqlConsoleController::Settings settings,
                 WindowContext::RecordOpener doubleClick, WindowContext::LookupQuery lookups,
                 QWidget *parent = nullptr);
    ~TFRequeteSQL() override;

    SqlConsoleController &controller() { return *m_controller; }

    // The commands.
    void BclearClick();
    void BLoadClick();
    void BExecuterClick();
    void BExecuteScriptClick();
    void BInterruptClick();
    void BViewTablesClick(bool shown);
    void VSqlDblClick(int sourceRow);
    void GTablesClick(QTreeWidgetItem *item);
    void SBClick();
    void BTogglePivotClick(bool shown);
    void BViewGraphClick();
    void BExportExcelClick();
    void BExportCSVMemoClick();
    void bPrintClick();
    // The grid's printed copy as the preview shows it.
    report::Document printDocument() const;

    // Asks the file an export writes to (title, default extension); empty when given up. A
    // save dialog that asks before overwriting unless replaced.
    using SaveChooser = std::function<QString(const QString &title, const QString &extension)>;
    void setSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }

    SqlEditor *msql() const { return m_editor; }
    QComboBox *cbQuery() const { return m_queries; }
    grid::DataGrid *GSql() const { return m_grid; }
    QPlainTextEdit *resultLog() const { return m_log; }
    QTreeWidget *GTables() const { return m_tables; }
    QTabWidget *levels() const { return m_levels; }
    ui::ChartPanel *chartview() const { return m_chart; }
    ui::PivotView *GPivot() const { return m_pivot; }
    QComboBox *cbCategories() const { return m_categories; }
    QComboBox *CBSerie1() const { return m_serie1; }
    QComboBox *CBSerie2() const { return m_serie2; }
    QLabel *panel(int index) const { return m_panels[index]; }
    QLabel *LTitle() const { return m_title; }
    QLabel *LSubTitle() const { return m_subTitle; }
    QLabel *transactionLabel() const { return m_transactionLabel; }
    QToolBar *barMain() const { return m_barMain; }
    QToolBar *barGraph() const { return m_barGraph; }
    QToolBar *barTools() const { return m_barTools; }
    QToolBar *barTransaction() const { return m_barTransaction; }
    QAction *action(const QString &name) const;

    QSize sizeHint() const override { return QSize(1100, 700); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addAction(QToolBar *bar, const char *name, const QString &text,
                       const std::function<void()> &run);
    void fillQueryList();
    void showLoaded();
    void showStatus();
    void showBusy(bool busy);
    void showResults();
    void showTransaction();
    void showTables();
    void ResetResultViews();
    void exportTo(ResultExport::Format format);

    std::unique_ptr<SqlConsoleController> m_controller;
    WindowContext::RecordOpener m_doubleClick;
    QHash<QString, QAction *> m_actions;

    QToolBar *m_barMain = nullptr;
    QToolBar *m_barGraph = nullptr;
    QToolBar *m_barTools = nullptr;
    QToolBar *m_barTransaction = nullptr;
    QWidget *m_levelsPage = nullptr;
    QToolButton *m_exportButton = nullptr;
    QWidget *m_titlePanel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subTitle = nullptr;
    QComboBox *m_queries = nullptr;
    SqlEditor *m_editor = nullptr;
    QSplitter *m_splitter = nullptr;
    QSplitter *m_results = nullptr;
    grid::DataGrid *m_grid = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QTreeWidget *m_tables = nullptr;
    QLabel *m_transactionLabel = nullptr;
    QLabel *m_panels[3] = {nullptr, nullptr, nullptr};
    QTabWidget *m_levels = nullptr;
    ui::ChartPanel *m_chart = nullptr;
    ui::PivotView *m_pivot = nullptr;
    QComboBox *m_categories = nullptr;
    QComboBox *m_serie1 = nullptr;
    QComboBox *m_serie2 = nullptr;
    ResultPivotSource m_pivotSource{nullptr, nullptr};
    SaveChooser m_chooseSave;
};
