/*
 * Declares the editing window of a title as a thin shell around its controller: the datasets and
 * the saving belong to the controller, the window holds the widgets and passes user actions on. It
 * is also a target for dropped rows and can narrow its sales list to one sale, through the two
 * interfaces it implements. The accessors hand out the live widgets and dataset, still owned by
 * the sheet.
 */
#pragma once

#include "catalogue/fichetitrecontroller.h"
#include "catalogue/sheetenvironment.h"

#include "core/salesnarrowingsheet.h"
#include "platform/ui/childwindowarea.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace grid {
class DataGrid;
class DatasetRowSource;
class PropertyGrid;
} // namespace grid

// The record sheet of one title: its columns on the left, its contracts, sales, codes and
// supports in tabs, contracts and supports attached by dropping rows from other windows.
class TFFicheTitre : public QWidget, public SalesNarrowingSheet, public ui::DropTarget
{
    Q_OBJECT

public:
    // idtitre -1 opens the sheet on no record: the caller then inserts into qTitres().
    TFFicheTitre(const SheetEnvironment &environment, int idtitre, QWidget *parent = nullptr);
    ~TFFicheTitre() override;

    FicheTitreController &controller() { return *m_controller; }
    db::Dataset &qTitres() { return m_controller->qTitres(); }
    QLineEdit *cxDBTextEdit1() const { return m_nom; }
    grid::DataGrid *tvContrats() const { return m_contrats; }
    grid::DataGrid *vVentes() const { return m_ventes; }
    grid::DataGrid *vCodes() const { return m_codes; }
    grid::DataGrid *vSupports() const { return m_supports; }
    grid::PropertyGrid *vgTitre() const { return m_properties; }
    QTabWidget *lgOnglets() const { return m_tabs; }
    QPushButton *valButton() const { return m_val; }
    QPushButton *valNoCloseButton() const { return m_valNoClose; }
    QPushButton *cancelButton() const { return m_cancel; }

    void narrowSalesToSale(int idvente) override;
    bool acceptsDrop(const QMimeData *data, QObject *source) const override;
    void handleDrop(const QMimeData *data, QObject *source) override;

protected:
    QSize sizeHint() const override { return {1180, 720}; }
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildProperties(GlobalTables *tables);
    void buildGrids();
    void updateState();
    void loadRecord();
    void contractDoubleClicked(int row);

    Notifier &m_notifier;
    FicheTitreController *m_controller;
    QLineEdit *m_nom;
    QLabel *m_id;
    grid::PropertyGrid *m_properties;
    QTabWidget *m_tabs;
    grid::DataGrid *m_contrats;
    QPlainTextEdit *m_notes;
    grid::DataGrid *m_ventes;
    grid::DataGrid *m_codes;
    grid::DataGrid *m_supports;
    QPushButton *m_valNoClose;
    QPushButton *m_cancel;
    QPushButton *m_val;
    QList<grid::DatasetRowSource *> m_lookups;
    // The last tab the controller agreed to, and the one shown again when it refuses a change.
    int m_currentTab = 0;
    // True while the code itself fills editors or switches tabs, so that the handlers do not take
    // this for user input.
    bool m_loading = false;
    // Set by the save and cancel buttons just before close() and used up by closeEvent, which then
    // asks no question.
    bool m_closingByCommand = false;
};
