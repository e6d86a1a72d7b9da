/*
 * Declares the window for one beneficiary, in which the controller holds the datasets and the
 * widget holds the editors and grids laid over them. Callers work on the data through controller()
 * or qBenef(), and reach single grids, buttons and button indexes through accessors that hand out
 * the sheet's own pointers. These pointers stay null, and the button indexes stay -1, until the
 * widgets have been built.
 */
#pragma once

#include "catalogue/fichebeneficiairecontroller.h"
#include "catalogue/sheetenvironment.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class SheetGridDelegate;
class TFFicheAnnuaire;

namespace grid {
class DataGrid;
class PropertyGrid;
} // namespace grid

// The record sheet of one beneficiary: its directory entries and statement settings, its
// contracts with their shares, its balances per contract and its financial movements grouped
// by contract.
class TFFicheBeneficiaire : public QWidget
{
    Q_OBJECT

public:
    TFFicheBeneficiaire(const SheetEnvironment &environment, int idbeneficiaire,
                        QWidget *parent = nullptr);
    ~TFFicheBeneficiaire() override;

    // The reference is a dereference of m_controller, so it must not be kept after the sheet has
    // gone.
    FicheBeneficiaireController &controller() { return *m_controller; }
    db::Dataset &qBenef() { return m_controller->qBenef(); }
    QLineEdit *ENom() const { return m_nom; }
    QTabWidget *pc() const { return m_tabs; }
    grid::DataGrid *vAnnuaire() const { return m_annuaire; }
    grid::DataGrid *vContrats() const { return m_contrats; }
    grid::DataGrid *vSoldes() const { return m_soldes; }
    grid::DataGrid *vMvts() const { return m_mvts; }
    SheetGridDelegate *mvtsCells() const { return m_mvtsCells; }
    int mainEntryButton() const { return m_mainButton; }
    int newEntryButton() const { return m_newEntryButton; }
    int duplicateContractButton() const { return m_duplicateButton; }
    QToolButton *duplicateMvtButton() const { return m_duplicateMvt; }
    QPushButton *valButton() const { return m_val; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The directory sheet made by "Créer une nouvelle fiche annuaire", while it is open.
    TFFicheAnnuaire *lastDirectorySheet() const;

protected:
    QSize sizeHint() const override { return {1100, 720}; }
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildCoordonnees();
    QWidget *buildContrats();
    QWidget *buildSoldes();
    QWidget *buildMvts();
    grid::DataGrid *makeGrid(QWidget *parent, db::Dataset &dataset, const QString &name);
    void creerFicheAnnuaire();
    void openDirectoryEntry(int idannuaire);
    void loadRecord();
    void updateState();

    // The environment is a copy, while the notifier below is a reference that has to outlive the
    // sheet.
    SheetEnvironment m_environment;
    Notifier &m_notifier;
    FicheBeneficiaireController *m_controller;
    QLineEdit *m_nom = nullptr;
    QLineEdit *m_comment = nullptr;
    QLabel *m_id = nullptr;
    QTabWidget *m_tabs = nullptr;
    QList<grid::PropertyGrid *> m_properties;
    grid::DataGrid *m_annuaire = nullptr;
    grid::DataGrid *m_contrats = nullptr;
    grid::DataGrid *m_soldes = nullptr;
    grid::DataGrid *m_mvts = nullptr;
    SheetGridDelegate *m_mvtsCells = nullptr;
    QList<QPair<grid::DataGrid *, db::Dataset *>> m_sources;
    int m_mainButton = -1;
    int m_newEntryButton = -1;
    int m_duplicateButton = -1;
    QToolButton *m_duplicateMvt = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_val = nullptr;
    // QPointer clears itself when the directory sheet is destroyed, so a sheet that has been
    // closed and deleted cannot leave a dangling pointer here.
    QPointer<TFFicheAnnuaire> m_lastDirectory;
    bool m_loading = false;
    // Starts false, like m_loading, so neither flag is in force on a fresh sheet.
    bool m_closingByCommand = false;
};
