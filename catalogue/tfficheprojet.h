/*
 * Declares a project sheet widget that also takes drops. One controller stands behind it, and the
 * accessors hand that controller, its project dataset and some of the child widgets to callers.
 */
#pragma once

#include "catalogue/ficheprojetcontroller.h"
#include "catalogue/sheetenvironment.h"

#include "platform/ui/childwindowarea.h"

#include <QWidget>

// Forward declarations are enough while the header only stores and returns pointers to these
// types; code that calls into them needs their own headers.
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace grid {
class DataGrid;
class PropertyGrid;
} // namespace grid

// The record sheet of one project: its columns, its supports and titles, its accumulated
// sales per contract; supports attached by dropping them from another window.
class TFFicheProjet : public QWidget, public ui::DropTarget
{
    Q_OBJECT

public:
    TFFicheProjet(const SheetEnvironment &environment, int idprojet, QWidget *parent = nullptr);
    ~TFFicheProjet() override;

    // Dereferences m_controller unchecked, as qProjets() does, so the constructor has to set it
    // before either is called.
    FicheProjetController &controller() { return *m_controller; }
    db::Dataset &qProjets() { return m_controller->qProjets(); }
    QLineEdit *nomEdit() const { return m_nom; }
    QTabWidget *lgTab() const { return m_tabs; }
    grid::DataGrid *vSupports() const { return m_supports; }
    grid::DataGrid *vTitres() const { return m_titres; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *valButton() const { return m_val; }

    bool acceptsDrop(const QMimeData *data, QObject *source) const override;
    void handleDrop(const QMimeData *data, QObject *source) override;

protected:
    QSize sizeHint() const override { return {900, 620}; }
    void closeEvent(QCloseEvent *event) override;

private:
    void loadRecord();
    QList<int> selectedKeys(grid::DataGrid *grid, db::Dataset &dataset, QStringView key) const;

    FicheProjetController *m_controller;
    QLineEdit *m_nom;
    QTabWidget *m_tabs;
    grid::PropertyGrid *m_properties;
    grid::DataGrid *m_supports;
    grid::DataGrid *m_titres;
    grid::DataGrid *m_ventes;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QPushButton *m_val;
    // Unlike the pointers above, the two flags have defaults, so they are valid even before the
    // constructor body runs.
    bool m_loading = false;
    bool m_closingByCommand = false;
};
