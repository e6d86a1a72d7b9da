#pragma once

#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"

#include <QObject>

#include <optional>

class FicheAnnuaireController;
class Notifier;

// The state and rules of a beneficiary's record sheet, without its widgets: the beneficiary
// with its directory links, contract links, balances and financial movements; the main
// directory entry; a new directory entry made with its link; the duplication of a contract
// and of a movement; the tab changes and the closing questions.
class FicheBeneficiaireController : public QObject
{
    Q_OBJECT

public:
    enum Tab { TabCoordonnees, TabContrats, TabSoldes, TabMvts };

    FicheBeneficiaireController(db::Connection &connection, Notifier &notifier,
                                QObject *parent = nullptr);

    // Opens the beneficiary `idbeneficiaire` (-1: no record; the first edit inserts one).
    void open(int idbeneficiaire);

    db::Dataset &qBenef() { return m_benef; }
    db::Dataset &qLienContratBenef() { return m_lcb; }
    db::Dataset &TBenefContrats() { return m_soldes; }
    db::Dataset &qMVTS() { return m_mvts; }
    db::Dataset &qLiensBenefsAnnuaire() { return m_liensAnnuaire; }
    db::Dataset &ql_contrats() { return m_lcontrats; }
    db::Dataset &qContrats() { return m_contrats; }
    db::Dataset &qArtists() { return m_artists; }
    db::Dataset &qluAnnuaire() { return m_luAnnuaire; }
    RecordSheetController &sheet() { return m_sheet; }

    int idbeneficiaire() const;
    QString caption() const;
    // The beneficiary's row, inserted first when the sheet opened on none; false when there
    // is none to edit (shown).
    bool ensureRecord();

    bool save();
    bool valider() { return save(); }
    void annuler();
    bool confirmClose() { return m_sheet.confirmClose(); }
    void postBenef();

    void tabChanged(int tab);

    // Movements.
    void ajouterMouvement();
    bool supprimerMouvement();
    // A copy of the focused movement, "Masquer" left out; false when there is none.
    bool dupliquerMouvement();
    // Balances.
    void ajouterSolde();
    bool supprimerSolde();
    // Contracts.
    void newLienContrat();
    void refreshContrats();
    // A copy of the focused row's contract (with this beneficiary's link); the lists are
    // read again only when the copy was made. The copy's key.
    std::optional<int> dupliquerContrat();
    // Directory links.
    void newLienAnnuaire();
    void refreshLiensAnnuaire();
    // Makes the focused link's entry the main one, in the links and in the beneficiary.
    bool definirPrincipale();
    // "Créer une nouvelle fiche annuaire": refused with a message while the beneficiary has
    // no name.
    bool canCreateFicheAnnuaire();
    // Inserts the entry into the directory sheet's dataset, named like the beneficiary, and
    // its link, in one transaction; the entry's key, or nullopt when it failed (shown).
    std::optional<int> creerFicheAnnuaire(FicheAnnuaireController &directory);

private:
    bool report(const std::exception &error);
    void rebind(int idbeneficiaire);
    void reopenContractsList();

    db::Connection &m_connection;
    Notifier &m_notifier;
    db::Dataset m_benef;
    db::Dataset m_lcb;
    db::Dataset m_soldes;
    db::Dataset m_mvts;
    db::Dataset m_liensAnnuaire;
    db::Dataset m_lcontrats;
    db::Dataset m_contrats;
    db::Dataset m_artists;
    db::Dataset m_luAnnuaire;
    RecordSheetController m_sheet;
};
