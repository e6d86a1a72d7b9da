/*
 * Declares the artist's sheet, a widget that shows and edits the dataset held by its controller
 * and gives callers access to both.
 */
#pragma once

#include "catalogue/ficheartistcontroller.h"
#include "catalogue/sheetenvironment.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace grid {
class PropertyGrid;
}

// The record sheet of one artist.
class TFFicheAD : public QWidget
{
    Q_OBJECT

public:
    TFFicheAD(const SheetEnvironment &environment, int idad, QWidget *parent = nullptr);
    ~TFFicheAD() override;

    FicheArtistController &controller() { return *m_controller; }
    db::Dataset &qAd() { return m_controller->qAd(); }
    grid::PropertyGrid *properties() const { return m_properties; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *valButton() const { return m_val; }

protected:
    QSize sizeHint() const override { return {620, 640}; }
    void closeEvent(QCloseEvent *event) override;

private:
    void loadNotes();

    // Created with the sheet as its parent, so Qt deletes it along with the sheet.
    FicheArtistController *m_controller;
    QTabWidget *m_tabs;
    grid::PropertyGrid *m_properties;
    QPlainTextEdit *m_notes;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QPushButton *m_val;
    // True while loadNotes fills the box, so the change is not written back.
    bool m_loading = false;
    // Set by Valider and Annuler just before close(); closeEvent clears it.
    bool m_closingByCommand = false;
};
