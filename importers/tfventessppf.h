/*
 * Declares a window that holds its analysis and its workbook filler by value, so both live exactly
 * as long as the window. The controls are plain pointers handed out by const accessors, which lets
 * a caller drive or read the window as a user would. The click methods are public for the same
 * use, and the busy flag can be read from outside.
 */
#pragma once

#include "importers/sppffiller.h"
#include "importers/ventessppf.h"

#include <QWidget>

#include <functional>

// Forward declarations are enough for what is only pointed to or referred to here; the two members
// held by value need their full headers.
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
class DatasetRowSource;
} // namespace grid
namespace ui {
class ButtonEdit;
class LanguageController;
} // namespace ui

// "Ventes SPPF": the society's two workbooks, the year, the analysis, the four grids with
// their code-copy buttons, the filling of the workbooks and the export, over VentesSppf and
// SppfFiller.
class TFVentesSPPF : public QWidget
{
    Q_OBJECT

public:
    using FileChooser = std::function<QString(QWidget *parent, const QString &title)>;

    TFVentesSPPF(db::Connection &connection, const QString &tempFolder, QWidget *parent = nullptr);
    // Members are destroyed before the QWidget base deletes child widgets, so the destructor body
    // is the last point where both the controls and m_analysis exist.
    ~TFVentesSPPF() override;

    VentesSppf &analysis() { return m_analysis; }
    SppfFiller &filler() { return m_filler; }
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // The accessors return null until the matching field has been assigned.
    ui::ButtonEdit *ESPPFSupports() const { return m_supportsFile; }
    ui::ButtonEdit *ESPPFTitres() const { return m_titlesFile; }
    QSpinBox *EAnnee() const { return m_year; }
    QCheckBox *CBOverwrite() const { return m_overwrite; }
    QPushButton *BAnalyser() const { return m_analyse; }
    QPushButton *BRemplir() const { return m_fill; }
    QPushButton *bExport() const { return m_export; }
    QLabel *LInfo() const { return m_info; }
    bool isBusy() const { return m_busy; }
    QProgressBar *PBTitres() const { return m_progress; }
    grid::DataGrid *GSupMirvo() const { return m_supMirvo; }
    grid::DataGrid *vSupSPPF() const { return m_supSppf; }
    grid::DataGrid *GTitresMirvo() const { return m_titresMirvo; }
    grid::DataGrid *VTitresSPPF() const { return m_titresSppf; }
    QPushButton *BCopyUPCFromSPPFToMirvo() const { return m_copyUpc; }
    QPushButton *BCopyCodeSPPF_Supports() const { return m_copySppfSupports; }
    QPushButton *BAddISRCFromSPPF() const { return m_addIsrc; }
    QPushButton *BCopyCodeSPPF_Titres() const { return m_copySppfTitres; }
    QPushButton *BCopyISRCToXLSFile() const { return m_copyIsrcToFile; }

    // These are not declared as slots: call them directly or connect them by member pointer, since
    // a string-based SLOT() would not find them.
    void BAnalyserClick();
    void BRemplirClick();
    void bExportClick();

protected:
    // Qt keeps a window open when its close event is ignored.
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    // Each column carries a flag that the columns of setupSocietyGrid do not have.
    void setupCatalogueGrid(grid::DataGrid *grid, db::Dataset &dataset,
                            const QList<std::tuple<QString, QString, bool>> &columns);
    void setupSocietyGrid(grid::DataGrid *grid, db::Dataset &dataset,
                          const QList<QPair<QString, QString>> &columns);
    void takeInputs();
    void runGuarded(const std::function<void()> &work);
    // Runs a long command with the commands disabled, so that the window messages processed
    // during the work cannot start another one or close the window.
    void runBusy(const std::function<void()> &work);
    void gridsReset();
    void updateButtons();
    void browse(ui::ButtonEdit *edit, const QString &title);

    // Declared before m_filler, so it is built first and destroyed after it.
    VentesSppf m_analysis;
    SppfFiller m_filler;
    FileChooser m_chooser;
    ui::LanguageController *m_language = nullptr;
    ui::ButtonEdit *m_supportsFile = nullptr;
    ui::ButtonEdit *m_titlesFile = nullptr;
    QSpinBox *m_year = nullptr;
    QCheckBox *m_overwrite = nullptr;
    QPushButton *m_analyse = nullptr;
    QPushButton *m_fill = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_info = nullptr;
    QProgressBar *m_progress = nullptr;
    grid::DataGrid *m_supMirvo = nullptr;
    grid::DataGrid *m_supSppf = nullptr;
    grid::DataGrid *m_titresMirvo = nullptr;
    grid::DataGrid *m_titresSppf = nullptr;
    // Raw pointers: clearing the list does not delete the sources.
    QList<grid::DatasetRowSource *> m_sources;
    bool m_busy = false;
    QPushButton *m_copyUpc = nullptr;
    QPushButton *m_copySppfSupports = nullptr;
    QPushButton *m_addIsrc = nullptr;
    QPushButton *m_copySppfTitres = nullptr;
    QPushButton *m_copyIsrcToFile = nullptr;
};
