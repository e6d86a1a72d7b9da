#pragma once

#include "catalogue/fichesupportcontroller.h"
#include "catalogue/sheetenvironment.h"

#include "core/salesnarrowingsheet.h"
#include "platform/ui/childwindowarea.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace grid {
class DataGrid;
class DatasetRowSource;
class PropertyGrid;
} // namespace grid

// The record sheet of one support: its columns and categories, its castings, titles, codes,
// sales, the supports of a box set and the box sets holding it; titles, contracts and the
// supports of a box set attached by dropping rows from other windows.
class TFFicheSupport : public QWidget, public SalesNarrowingSheet, public ui::DropTarget
{
    Q_OBJECT

public:
    TFFicheSupport(const SheetEnvironment &environment, int idsupport, QWidget *parent = nullptr);
    ~TFFicheSupport() override;

    FicheSupportController &controller() { return *m_controller; }
    db::Dataset &qSUP() { return m_controller->qSUP(); }
    QLineEdit *nomEdit() const { return m_nom; }
    QTabWidget *lcOnglets() const { return m_tabs; }
    grid::DataGrid *vCastings() const { return m_castings; }
    grid::DataGrid *vTitres() const { return m_titres; }
    grid::DataGrid *vCoffrets() const { return m_coffrets; }
    grid::DataGrid *vVentes() const { return m_ventes; }
    QCheckBox *coffretCheck() const { return m_coffret; }
    QToolButton *detachButton() const { return m_detach; }
    QToolButton *infoButton() const { return m_info; }
    // "Info castings": the shares of the contracts in this support's titles, in the preview.
    void showInfoCastings();
    QPushButton *valButton() const { return m_val; }

    void narrowSalesToSale(int idvente) override;
    bool acceptsDrop(const QMimeData *data, QObject *source) const override;
    void handleDrop(const QMimeData *data, QObject *source) override;

protected:
    QSize sizeHint() const override { return {1180, 760}; }
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGeneral(GlobalTables *tables);
    void buildOtherTabs(GlobalTables *tables);
    void updateState();
    void loadRecord();
    grid::DatasetRowSource *lookupSource(db::Dataset *dataset);

    Notifier &m_notifier;
    db::Connection &m_connection;
    FicheSupportController *m_controller;
    QLineEdit *m_nom;
    QLabel *m_id;
    QTabWidget *m_tabs;
    grid::PropertyGrid *m_properties;
    grid::DataGrid *m_categories;
    grid::DataGrid *m_castings;
    QToolButton *m_attach;
    QToolButton *m_detach;
    QToolButton *m_recalc;
    QToolButton *m_info;
    QToolButton *m_openContract;
    QCheckBox *m_coffret;
    grid::DataGrid *m_coffrets;
    grid::DataGrid *m_titres;
    grid::DataGrid *m_codes;
    grid::DataGrid *m_ventes;
    grid::DataGrid *m_coffretsLies;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QPushButton *m_val;
    bool m_loading = false;
    bool m_closingByCommand = false;
};
