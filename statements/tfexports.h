#pragma once

#include "statements/exportscontroller.h"

#include <QDialog>

#include <memory>

class MatchHighlightDelegate;
class QComboBox;
class QCompleter;
class QGroupBox;
class QLabel;
class QPushButton;

namespace grid {
class DataGrid;
}

namespace ui {
class LanguageController;
}

// The exports window ("Exports"), shown modally: exports the titles of one tag in a
// declaration format for one issuing company. The user runs an analysis, reads the problems
// it found in the grid, and then saves the file. Its rules are ExportsController's.
class TFExports : public QDialog
{
    Q_OBJECT

public:
    TFExports(db::Connection &connection, const TScpp_DeclareTitles::Settings &settings,
              QWidget *parent = nullptr);
    // Over a controller made by the caller (tests give it their clocks).
    explicit TFExports(std::unique_ptr<ExportsController> controller, QWidget *parent = nullptr);
    ~TFExports() override;

    ExportsController &controller() { return *m_controller; }
    // Chooses the tag to export (the focused tag of the list that opens the window).
    void setTag(int idtag);

    QGroupBox *gbParameters = nullptr;
    QComboBox *cbFormat = nullptr;
    QComboBox *cbSociete = nullptr;
    QComboBox *ETag = nullptr;
    QPushButton *BStart = nullptr;
    QGroupBox *gbErrors = nullptr;
    grid::DataGrid *GErrors = nullptr;
    QPushButton *cxButton1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void fillLists();
    void showState();
    void tagEdited();
    void setGridCaptions();

    std::unique_ptr<ExportsController> m_controller;
    ui::LanguageController *m_language = nullptr;
    QCompleter *m_tagCompleter = nullptr;
    MatchHighlightDelegate *m_tagHighlight = nullptr;
    bool m_shown = false;
    bool m_filling = false;
};
