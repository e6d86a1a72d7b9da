#pragma once

#include "importers/salesimportwizard.h"

#include <QWidget>

#include <functional>
#include <memory>

class FilterList;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace db {
class Connection;
}
namespace ui {
class WizardFrame;
}
namespace grid {
class DataGrid;
class ResultRowSource;
}

// "Import de ventes": the sales-import wizard on screen. Every rule is in SalesImportWizard;
// this window shows its pages and hands the user's choices to it.
class TFImportVentes : public QWidget
{
    Q_OBJECT

public:
    TFImportVentes(db::Connection &connection, FilterList &filters,
                   std::function<void()> refreshFilters, QWidget *parent = nullptr);
    ~TFImportVentes() override;

    SalesImportWizard &wizard() { return *m_wizard; }
    ui::WizardFrame *frame() const { return m_frame; }
    // Adds a file, or every file of a folder (also what a drop from the desktop does).
    void AddFileOrDir(const QString &path);

    QComboBox *EDistributeur = nullptr;
    QTableWidget *vFiltres = nullptr;
    QListWidget *vFiles = nullptr;
    QDateEdit *ESaleDate = nullptr;
    QTableWidget *vCompteRendu = nullptr;
    QTableWidget *vgSynthese = nullptr;
    QTableWidget *vCurrencies = nullptr;
    grid::DataGrid *vVentes = nullptr; // the lines of the file opened from the synthesis
    QPlainTextEdit *mLog = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *buildWelcome();
    QWidget *buildProgress();
    QWidget *buildCompteRendu();
    QWidget *buildCurrencies();
    QWidget *buildValidate();
    QWidget *buildPreview();
    QWidget *buildFinished();
    void showDistributors();
    void showFilters();
    void showFiles();
    void showProgress();
    void showContents();
    void showPreview();
    void showFooters();
    void readOptions();
    void insertFiles();

    std::unique_ptr<SalesImportWizard> m_wizard;
    db::Connection &m_connection;
    ui::WizardFrame *m_frame = nullptr;
    bool m_filling = false;

    QLabel *lComment = nullptr;
    QLabel *lFileCount = nullptr;
    QCheckBox *ckForceSalesDates = nullptr;
    QCheckBox *ckDebug = nullptr;
    QLineEdit *EDebugMaxLines = nullptr;
    QLabel *LStatus = nullptr;
    QLabel *LTime = nullptr;
    QLabel *lFile = nullptr;
    QLabel *LTab = nullptr;
    QLabel *LLine = nullptr;
    QProgressBar *pb = nullptr;
    QTableWidget *vTabs = nullptr;
    QTableWidget *vSyntheseTD = nullptr;
    QCheckBox *ckMergeAllFilesInOneImport = nullptr;
    QLineEdit *EContreValeurGlobale = nullptr;
    std::unique_ptr<grid::ResultRowSource> m_previewRows; // the lines vVentes shows
    QLineEdit *EModeleProvenance = nullptr;
    QCheckBox *ckForceStream = nullptr;
    QDoubleSpinBox *ETauxAGarder = nullptr;
    QLineEdit *EContreValeur = nullptr;
};
