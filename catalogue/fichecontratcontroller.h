#pragma once

#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"
#include "platform/grid/rowspayload.h"

#include <QObject>

class Notifier;

// The state and rules of a contract's record sheet, without its widgets: the contract with its
// tiers, sales channels, category abatements, provisions, equivalences, castings, titles and
// beneficiaries; the default tier made with the contract's first post; rows dropped from other
// windows, each drop in one transaction; the grid commands; the tab changes and the closing
// questions.
class FicheContratController : public QObject
{
    Q_OBJECT

public:
    enum Tab {
        TabGeneral,
        TabCanaux,
        TabComplements,
        TabCampagnes,
        TabEquivalences,
        TabProvisions,
        TabSupports,
        TabTitres,
        TabCount
    };
    // What a drop's rows are, by the first of the source's columns found in this order.
    enum class DropKind { None, Supports, Beneficiaires, Canaux, Titres };

    FicheContratController(db::Connection &connection, Notifier &notifier,
                           QObject *parent = nullptr);

    // Opens the contract `idcontrat` (-1: no record; the caller then inserts into qContrats()).
    void open(int idcontrat);

    db::Dataset &qContrats() { return m_contrats; }
    db::Dataset &qPaliers() { return m_paliers; }
    db::Dataset &fCAN() { return m_can; }
    db::Dataset &fEQ() { return m_eq; }
    db::Dataset &qLienContratCategorie() { return m_lcc; }
    db::Dataset &qProvisions() { return m_provisions; }
    db::Dataset &qCast() { return m_cast; }
    db::Dataset &qTitreContrat() { return m_titreContrat; }
    db::Dataset &qLienContratBenef() { return m_lcb; }
    db::Dataset &qBeneficiaires() { return m_beneficiaires; }
    db::Dataset &qTitres() { return m_titres; }
    db::Dataset &qSup() { return m_sup; }
    db::Dataset &qPays() { return m_pays; }
    db::Dataset &qBasePrix() { return m_basePrix; }
    db::Dataset &qNaturesContrats() { return m_natures; }
    db::Dataset &qContratsParents() { return m_parents; }
    db::Dataset &qArtists() { return m_artists; }
    // The choices of a channel's "Signe qtés".
    db::Dataset &qSignes() { return m_signes; }
    RecordSheetController &sheet() { return m_sheet; }

    int idcontrat() const;
    QString caption() const;
    // The contract is being inserted (the other tabs, the tiers and beneficiaries wait).
    bool isCreation() const { return m_contrats.state() == db::Dataset::State::Insert; }

    // "Enregistrer sans fermer" / "Créer"; false when a post failed (shown).
    bool save();
    // "Valider": save; true when the window may close.
    bool valider() { return save(); }
    void annuler();
    bool confirmClose() { return m_sheet.confirmClose(); }
    // Posts the contract; its first post makes the default tier in the same transaction.
    void postContrat();

    // A tab is about to show: refused with a message for a contract not yet saved; otherwise
    // its datasets are opened. True when the tab may show.
    bool tabChanging(int tab);

    // Drops.
    static DropKind dropKind(const grid::RowsPayload &payload);
    bool acceptsDrop(const grid::RowsPayload &payload) const;
    // `copy`: Ctrl held at the drop. The number of rows made.
    int drop(const grid::RowsPayload &payload, bool copy);

    // Channels.
    void newChannel();
    bool deleteChannel();
    void duplicateChannel();
    // Tiers: the focused tier is assessed on amounts (the amount limits show, not the
    // quantities).
    bool tierOnAmounts() const;
    void newTier();
    // Refused, without a message, for the default tier.
    bool deleteTier();
    // Beneficiaries: every link of the contract gets 1/n.
    void equalShares();
    void refreshBeneficiaires();
    // A link whose shares are incomplete (drawn as an error).
    bool shareIncomplete(int row) const;
    void newBeneficiaire();
    // Titles: "Attribuer 100%" to the titles without a ratio.
    void attribuer100();
    void refreshTitres();
    // Castings.
    void rattacher();
    bool detacher();
    // Equivalences.
    void ajouterEquivalence();
    bool supprimerEquivalence();
    void newCategorie();
    void newProvision();

signals:
    // The datasets a tab needs were opened.
    void tabPrepared(int tab);

private:
    bool report(const std::exception &error);
    void rebind(int idcontrat);
    void refreshIfOpen(db::Dataset &dataset);
    int dropSupports(const grid::RowsPayload &payload);
    int dropBeneficiaires(const grid::RowsPayload &payload);
    int dropCanaux(const grid::RowsPayload &payload, bool copy);
    int dropTitres(const grid::RowsPayload &payload);
    int count(const QString &sql, const QList<QPair<QString, int>> &params);

    db::Connection &m_connection;
    Notifier &m_notifier;
    db::Dataset m_contrats;
    db::Dataset m_paliers;
    db::Dataset m_can;
    db::Dataset m_eq;
    db::Dataset m_lcc;
    db::Dataset m_provisions;
    db::Dataset m_cast;
    db::Dataset m_titreContrat;
    db::Dataset m_lcb;
    db::Dataset m_beneficiaires;
    db::Dataset m_titres;
    db::Dataset m_sup;
    db::Dataset m_pays;
    db::Dataset m_basePrix;
    db::Dataset m_natures;
    db::Dataset m_parents;
    db::Dataset m_artists;
    db::Dataset m_signes;
    RecordSheetController m_sheet;
};
