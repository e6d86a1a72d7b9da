#pragma once

#include "queries/queryeditorcontroller.h"

#include "core/windowregistry.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class SqlEditor;

namespace grid {
class DataGrid;
}
namespace ui {
class ChartPanel;
class PivotView;
} // namespace ui

// "Éditeur de requêtes": picks a saved query, edits its SQL, names, parameters and column
// descriptions, saves it, and runs it on a connection of its own while staying responsive.
class TFqorvQueryEditor : public QWidget
{
    Q_OBJECT

public:
    // Errors of the controller (missing single query, connection) reach the caller.
    TFqorvQueryEditor(db::Connection &connection, QueryEditorController::Settings settings,
                      WindowContext::RecordOpener doubleClick, QWidget *parent = nullptr);
    ~TFqorvQueryEditor() override;

    QueryEditorController &controller() { return *m_controller; }
    void AddLookup(const QString &Atyp, const QString &Aname, const QString &Asql);
    void PrepareTypesCombo();
    void LoadQuery(const QString &AFileName);

    // The commands of the buttons and keys.
    void bExecuteClick();
    void bInterruptClick();
    bool bSaveClick();
    void bNewClick();

    // Shows the result as the query's column descriptions say (after every run).
    void ApplyColumnDescriptions();
    // The grid's own navigator buttons: "Basculer en mode modification" and "Adaptation des
    // colonnes" (their numbers among the own buttons).
    void VSqlNavigatorButtonsButtonClick(int ownButton);
    int modifyButton() const { return m_modifyButton; }
    int fitButton() const { return m_fitButton; }
    // Whether the last result's columns were fitted to their content.
    bool columnsFitted() const { return m_fitted; }

    // The pivot follows the result's fields (after every run and when its tab is chosen).
    void SyncPivotFields();
    void BViewGraphClick();
    void ExporterauformatExcel1Click();
    void ExporterauformatCSV1Click();
    // Asks the file an export writes to (title, default extension); empty when given up.
    using SaveChooser = std::function<QString(const QString &title, const QString &extension)>;
    void setSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }
    ui::PivotView *GPivot() const { return m_pivot; }
    ui::ChartPanel *chartview() const { return m_chart; }
    QComboBox *cbCategories() const { return m_categories; }
    QComboBox *CBSerie1() const { return m_serie1; }
    QComboBox *CBSerie2() const { return m_serie2; }
    QPushButton *bExports() const { return m_exports; }
    int pivotTab() const { return m_pivotTab; }
    int chartTab() const { return m_chartTab; }

    // Replaces the dialog that asks a file name (tests).
    void setNamePrompt(QueryEditorController::NamePrompt prompt);

    QComboBox *lcbQueries() const { return m_queries; }
    SqlEditor *EQuery() const { return m_editor; }
    grid::DataGrid *GSql() const { return m_grid; }
    QTabWidget *lgTab() const { return m_tabs; }
    QLabel *lStatus() const { return m_status; }
    QLabel *lTime() const { return m_time; }
    QPushButton *bExecute() const { return m_execute; }
    QPushButton *bInterrupt() const { return m_interrupt; }
    QPushButton *bSave() const { return m_save; }
    QTableWidget *VParams() const { return m_params; }
    QTableWidget *VFields() const { return m_fields; }
    QTreeWidget *GTables() const { return m_tables; }
    QWidget *lgEditBottom() const { return m_editBottom; }
    QToolButton *BShowStructure() const { return m_structure; }

    // Room for the SQL and the lists when the window opens in the child-window area.
    QSize sizeHint() const override { return QSize(1100, 620); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildDesign();
    void fillQueryList();
    void fillTypes();
    void showModel();
    void paramsEdited();
    void fieldsEdited();
    void addParamRow(const QueryEditorController::ParamRow &row);
    void addFieldRow(const TSQLColumn &column);
    void executingChanged(bool executing);
    void showResults();
    void toggleStructure(bool shown);
    void chooseFileName();
    QString askName(const QString &current);

    std::unique_ptr<QueryEditorController> m_controller;
    WindowContext::RecordOpener m_doubleClick;
    QueryEditorController::NamePrompt m_namePrompt;
    bool m_filling = false;
    bool m_shownOnce = false;

    QComboBox *m_queries = nullptr;
    QTabWidget *m_tabs = nullptr;
    grid::DataGrid *m_grid = nullptr;
    SqlEditor *m_editor = nullptr;
    QWidget *m_editBottom = nullptr;
    QLineEdit *m_fileName = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_nameEn = nullptr;
    QLineEdit *m_desc = nullptr;
    QLineEdit *m_descEn = nullptr;
    QLineEdit *m_category = nullptr;
    QLineEdit *m_categoryEn = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_save = nullptr;
    QToolButton *m_structure = nullptr;
    QTableWidget *m_params = nullptr;
    QTableWidget *m_fields = nullptr;
    QTreeWidget *m_tables = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_time = nullptr;
    QPushButton *m_interrupt = nullptr;
    QPushButton *m_execute = nullptr;
    QTimer *m_timer = nullptr;
    void exportTo(bool workbook);
    ui::PivotView *m_pivot = nullptr;
    ui::ChartPanel *m_chart = nullptr;
    QComboBox *m_categories = nullptr;
    QComboBox *m_serie1 = nullptr;
    QComboBox *m_serie2 = nullptr;
    QPushButton *m_exports = nullptr;
    int m_pivotTab = -1;
    int m_chartTab = -1;
    std::unique_ptr<class ResultPivotSource> m_pivotSource;
    SaveChooser m_chooseSave;
    int m_modifyButton = -1;
    int m_fitButton = -1;
    bool m_fitted = false;

signals:
    void resultsShown();
};
