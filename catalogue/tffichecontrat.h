#pragma once

#include "catalogue/fichecontratcontroller.h"
#include "catalogue/sheetenvironment.h"

#include "core/tabbedrecordsheet.h"
#include "platform/ui/childwindowarea.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace grid {
class DataGrid;
class PropertyGrid;
} // namespace grid

class SheetGridDelegate;

// The record sheet of one contract: its columns, tiers and beneficiaries, sales channels,
// category abatements and notes, advertising campaigns, equivalences, provisions, castings
// and titles on eight tabs; supports, beneficiaries, channels and titles attached by
// dropping rows from other windows on any of its grids. Another window shows one of its tabs
// by index (the statements window opens it on the sales channels).
class TFFicheContrat : public QWidget, public TabbedRecordSheet, public ui::DropTarget
{
    Q_OBJECT

public:
    TFFicheContrat(const SheetEnvironment &environment, int idcontrat, QWidget *parent = nullptr);
    ~TFFicheContrat() override;

    FicheContratController &controller() { return *m_controller; }
    db::Dataset &qContrats() { return m_controller->qContrats(); }
    QTabWidget *lgOnglets() const { return m_tabs; }
    QLineEdit *numeroEdit() const { return m_numero; }
    grid::DataGrid *vCanaux() const { return m_canaux; }
    grid::DataGrid *vPaliers() const { return m_paliers; }
    grid::DataGrid *vBeneficiaires() const { return m_beneficiaires; }
    grid::DataGrid *vCastings() const { return m_castings; }
    grid::DataGrid *vTitres() const { return m_titres; }
    grid::DataGrid *vEquivalences() const { return m_equivalences; }
    SheetGridDelegate *canauxCells() const { return m_canauxCells; }
    grid::PropertyGrid *qteLimits() const { return m_qteLimits; }
    grid::PropertyGrid *amountLimits() const { return m_amountLimits; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *valButton() const { return m_val; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The tab-change handler, also called from outside after the tab's index was set: the
    // tab's datasets are opened; a contract not yet saved refuses every tab but the first.
    void lgOngletsTabChanging(QObject *sender, int ANewTabIndex, bool &Allow);
    void showSheetTab(int index) override;

    bool acceptsDrop(const QMimeData *data, QObject *source) const override;
    void handleDrop(const QMimeData *data, QObject *source) override;

protected:
    QSize sizeHint() const override { return {1240, 800}; }
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildGeneral(GlobalTables *tables);
    QWidget *buildCanaux(GlobalTables *tables);
    QWidget *buildComplements(GlobalTables *tables);
    QWidget *buildCampagnes();
    QWidget *buildEquivalences(GlobalTables *tables);
    QWidget *buildProvisions();
    QWidget *buildSupports();
    QWidget *buildTitres();
    grid::DataGrid *makeGrid(QWidget *parent, db::Dataset &dataset, const QString &name);
    QPlainTextEdit *memo(QWidget *parent, const QString &field);
    void dropOn(grid::DataGrid *grid, const grid::RowsPayload &payload, bool copy);
    void loadRecord();
    void updateState();
    void showTierLimits();

    Notifier &m_notifier;
    FicheContratController *m_controller;
    QLineEdit *m_numero = nullptr;
    QLabel *m_id = nullptr;
    QTabWidget *m_tabs = nullptr;
    grid::PropertyGrid *m_general = nullptr;
    grid::PropertyGrid *m_tauxMini = nullptr;
    grid::PropertyGrid *m_rates = nullptr;
    grid::PropertyGrid *m_qteLimits = nullptr;
    grid::PropertyGrid *m_amountLimits = nullptr;
    grid::PropertyGrid *m_coefficients = nullptr;
    grid::PropertyGrid *m_campagnes = nullptr;
    grid::DataGrid *m_paliers = nullptr;
    grid::DataGrid *m_beneficiaires = nullptr;
    grid::DataGrid *m_canaux = nullptr;
    grid::DataGrid *m_categories = nullptr;
    grid::DataGrid *m_equivalences = nullptr;
    grid::DataGrid *m_provisions = nullptr;
    grid::DataGrid *m_castings = nullptr;
    grid::DataGrid *m_titres = nullptr;
    SheetGridDelegate *m_canauxCells = nullptr;
    QList<QPair<grid::DataGrid *, db::Dataset *>> m_sources;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_val = nullptr;
    int m_currentTab = 0;
    bool m_loading = false;
    bool m_closingByCommand = false;
};
