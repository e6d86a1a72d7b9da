#pragma once

#include "import_engine/bulk/bulkimportercallbacks.h"
#include "import_engine/bulk/bulkimportermodel.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;
class QTableView;
class BulkGridTableModel;

namespace ui {
class ButtonEdit;
class LanguageController;
} // namespace ui

// The bulk importer window ("Bulk importer"): a thin view over BulkImporterModel. Loading and
// run errors reach the user through the notifier.
class TFBulkImporter : public QDialog
{
    Q_OBJECT

public:
    // `storage` keeps the window's settings between openings (group "BulkImporter"); it must
    // outlive the window. Without it nothing is kept.
    explicit TFBulkImporter(QWidget *parent = nullptr, QSettings *storage = nullptr);
    ~TFBulkImporter() override;

    // Stores the callbacks and shows the window modally; returns when the user closes it.
    void DoImport(TBulkImporterStartCallback pcbStart, TBulkImporterPostCallback pcbPost,
                  TBulkImporterStopCallback pcbStop);

    // How the browse button asks for a file: given the window and the current name, the
    // chosen name or an empty text. A file dialog unless replaced.
    using FileChooser = std::function<QString(QWidget *parent, const QString &current)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    BulkImporterModel &model() { return m_model; }

    void loadFile();
    void bMakeHeadersUniqueClick();
    void bImportClick();
    void Copy1Click();
    void Copydefinition1Click();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormShow();
    void browse();
    // A new file name: the grid, sheets and status of the previous file are forgotten and the
    // type follows the name.
    void fileNameChanged(const QString &name);
    // Asked while a run goes on; true when the user wants it interrupted.
    bool askToInterrupt();
    // Closes what the user closed during the run, once it has ended.
    void finishPendingClose();
    void readControls();
    void showControls();
    void setRunning(bool running);
    void showError(const QString &text);

    BulkImporterModel m_model;
    BulkGridTableModel *m_grid = nullptr;
    QSettings *m_storage = nullptr;
    FileChooser m_chooseFile;
    TBulkImporterStartCallback m_start;
    TBulkImporterPostCallback m_post;
    TBulkImporterStopCallback m_stop;
    bool m_running = false;
    bool m_interruptAsked = false;
    bool m_closeAfterRun = false;
    bool m_shownOnce = false;
    QWidget *m_watchedWindow = nullptr;
    QWidget *m_closeWindowAfterRun = nullptr;
    ui::LanguageController *m_language = nullptr;

    ui::ButtonEdit *EFilename = nullptr;
    QComboBox *EType = nullptr;
    QCheckBox *cbUnQuote = nullptr;
    QLineEdit *EDelim = nullptr;
    QLineEdit *EGiveupAfter = nullptr;
    QComboBox *EXlsTab = nullptr;
    QSpinBox *EHeaderH = nullptr;
    QSpinBox *EMaxLine = nullptr;
    QTableView *tvOriginal = nullptr;
    QPushButton *bMakeHeadersUnique = nullptr;
    QPushButton *bImport = nullptr;
    QPushButton *bInterrupt = nullptr;
    QLabel *LStatus = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Copydefinition1 = nullptr;
};
