#pragma once

#include "platform/db/result.h"
#include "platform/value/variant.h"

#include <QList>
#include <QString>

#include <optional>

class Notifier;

namespace db {
class Connection;
}

// The matching of one sales batch without its widgets: the batch and its distributor's
// matching flags, the counters of what is left, the territory table with its guesses, forced
// territory and apply (which remembers the country texts in `corresppays`), the lists of
// matches made through the batch and of the records it created, and the undoing of a match.
// Support and title matching (SupportMatcher, TitleMatcher) work on the batch it read.
class SalesMatching
{
public:
    struct Batch
    {
        int idImport = 0;
        int idDistributeur = -1;
        bool ISRCIsUnique = false;
        bool UPCIsUniversal = false;
        QString Signature;
        QString filename;
        QString nomdistributeur;
        bool found = false;
    };

    // One row of the territory table.
    struct Territory
    {
        QString country_text;           // "" for lines without a text
        QString country_text_displayed; // the text, or "<--Pays non renseigné-->"
        std::optional<int> saved_idpays;
        std::optional<int> new_idpays;
    };

    struct Country
    {
        int idpays = 0;
        QString pays;
        QString code2l;
        QString code3l;
    };

    SalesMatching(db::Connection &connection, Notifier &notifier, int idImport);

    // Reads the batch and its distributor: "Import %d introuvable ?" when there is no such
    // batch, "Distributeur %d introuvable, impossible d'établir des correspondances" when it
    // has no distributor. True when the batch can be matched.
    bool open();
    const Batch &batch() const { return m_batch; }
    // "Import %d, %s [%s]", or "???" for a batch not found.
    QString caption() const;

    // Counters of what is left, also kept in the fields below.
    int CountTerritoriesLeft();
    int CountReleasesLeft();
    int CountTitlesLeft();
    int nbTerritoriesMatchLeft() const { return m_territoriesLeft; }
    int nbReleasesMatchLeft() const { return m_releasesLeft; }
    int nbTitlesMatchLeft() const { return m_titlesLeft; }
    QString territoriesLeftText() const;
    QString releasesLeftText() const;
    QString titlesLeftText() const;
    QString matchesLeftText() const;

    // Territories: the distinct country texts of the batch with the territory their lines
    // carry and a proposal: the remembered one, else the one the lines carry already.
    void LoadTerritories();
    QList<Territory> &territories() { return m_territories; }
    const QList<Country> &countries();
    // Rows without a proposal take the country whose ISO two-letter code, name or ISO
    // three-letter code is the text (in that order, without regard to case).
    void guessTerritories();
    // Rows without a proposal take the territory.
    void forceTerritory(int idpays);
    // Writes the proposals into the batch's lines (the first row of a text wins; a text without
    // a proposal leaves its lines without a territory) and remembers every non-empty text with
    // its territory, in one transaction; then reloads. Refused without any proposal. Errors
    // show "Erreur: %s" and change nothing. True when applied.
    bool applyTerritories();

    // Matches made through the batch (rows of `codes` carrying its number) and the records it
    // created.
    db::Result prevReleasesMatch();
    db::Result prevTitlesMatch();
    db::Result createdReleases();
    db::Result createdTitles();
    // After "Supprimer cette correspondance ?": frees every sales line matched through the
    // code row, in any batch, and deletes the row, in one transaction. True when done.
    bool undoMatch(int idcode);

    static QString emptyCountryText();

private:
    int count(const char *sql);

    db::Connection &m_connection;
    Notifier &m_notifier;
    Batch m_batch;
    int m_territoriesLeft = 0;
    int m_releasesLeft = 0;
    int m_titlesLeft = 0;
    QList<Territory> m_territories;
    QList<Country> m_countries;
    bool m_countriesRead = false;
};
