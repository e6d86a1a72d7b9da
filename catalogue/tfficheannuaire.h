#pragma once

#include "catalogue/ficheannuairecontroller.h"

#include <QFrame>
#include <QWidget>

class Notifier;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace grid {
class DataGrid;
class PropertyGrid;
} // namespace grid

// The record sheet of one directory entry: names, contact details, tax details that follow
// whether the entry lives abroad and is a company, bank details with the IBAN typed through
// its mask, and the actors and beneficiaries linked to it as the opening program's flags say.
// Its datasets work on the connection it is given.
class TFFicheAnnuaire : public QWidget
{
    Q_OBJECT

public:
    TFFicheAnnuaire(QWidget *AOwner, int idannuaire, bool AIsBrondel, bool AIsMirvo,
                    bool AIsPemtic, db::Connection &APgConnection, Notifier *notifier = nullptr);
    ~TFFicheAnnuaire() override;

    FicheAnnuaireController &controller() { return *m_controller; }
    db::Dataset &qAnnuaire() { return m_controller->qAnnuaire(); }
    QTabWidget *lgPageControl() const { return m_tabs; }
    QWidget *liActeursLies() const { return m_acteursPage; }
    QWidget *liBenefsLies() const { return m_benefsPage; }
    QWidget *lgWithholdingTax() const { return m_withholding; }
    QWidget *siWithholdingTax() const { return m_withholdingLine; }
    QWidget *liIntraCommunityVATNumber() const { return m_vat; }
    QWidget *liDescriptionLegale() const { return m_legal; }
    QWidget *lgPersonnePhysique() const { return m_personne; }
    QWidget *lgValidationButtons() const { return m_validation; }
    grid::PropertyGrid *calculs() const { return m_calculs; }
    QLineEdit *ibanEdit() const { return m_iban; }
    QPushButton *enregistrerButton() const { return m_enregistrer; }
    QPushButton *annulerButton() const { return m_annuler; }

protected:
    QSize sizeHint() const override { return {1000, 760}; }
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildBancaire();
    void updateState();
    void loadIban();

    Notifier &m_notifier;
    FicheAnnuaireController *m_controller;
    QTabWidget *m_tabs = nullptr;
    QList<grid::PropertyGrid *> m_properties;
    grid::PropertyGrid *m_calculs = nullptr;
    QWidget *m_withholding = nullptr;
    QFrame *m_withholdingLine = nullptr;
    QWidget *m_vat = nullptr;
    QWidget *m_legal = nullptr;
    QWidget *m_personne = nullptr;
    QLineEdit *m_iban = nullptr;
    QWidget *m_acteursPage = nullptr;
    QWidget *m_benefsPage = nullptr;
    grid::DataGrid *m_acteurs = nullptr;
    grid::DataGrid *m_benefs = nullptr;
    QLabel *m_id = nullptr;
    QWidget *m_validation = nullptr;
    QPushButton *m_annuler = nullptr;
    QPushButton *m_enregistrer = nullptr;
    bool m_loading = false;
    bool m_closingByCommand = false;
};
