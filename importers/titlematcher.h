#pragma once

#include "importers/identificationasker.h"
#include "importers/matchloop.h"
#include "importers/salesmatching.h"

#include <QList>
#include <QString>

#include <optional>

class Notifier;

namespace db {
class Connection;
}

// Title matching of one batch: the automatic rules through the code table (an ISRC alone
// identifies a title when the distributor says so, else only with the release's UPC), then
// the loop over the title keys still unmatched, which creates a title for each key or asks
// the user through an IdentificationAsker.
//
// As for supports, the rules work on the batch's distinct codes and the lowest idcode wins.
// With a non-unique ISRC the batch's own lines are first put in the normal form of their UPC
// and ISRC; the code table is never rewritten.
class TitleMatcher
{
public:
    // The unmatched title lines grouped by these; NULL reads as the empty text except in the
    // release title and the title. The release title is not part of the line update.
    struct Key
    {
        std::optional<QString> releasetitle;
        std::optional<QString> title;
        QString artists;
        QString label;
        QString upc;
        QString isrc;
        QString tcode1;
        QString tcode1type;
    };

    enum class Mode { Create, Manual };

    struct Outcome
    {
        int keys = 0;
        int created = 0;
        MatchLoop::End end = MatchLoop::End::Done;
    };

    TitleMatcher(db::Connection &connection, Notifier &notifier, const SalesMatching::Batch &batch);

    void runRules();
    QList<Key> unmatchedKeys();

    // The codes recorded for a title the user picked / for a title created for the key.
    static QString codeListForExisting(const Key &key, bool isrcIsUnique);
    static QString codeListForCreated(const Key &key);

    // The rules, then the loop; each key's creation, codes and line update are one
    // transaction. Ends with the alert "%d titre(s) créé(s)" unless a key failed.
    Outcome matchAndCreate(Mode mode, IdentificationAsker *asker, const MatchLoop::Hooks &hooks);

    static QString describe(const Key &key);

private:
    void normaliseBatchCodes();
    int createTitle(const Key &key);
    void assign(const Key &key, int idtitre, int idcode);

    db::Connection &m_connection;
    Notifier &m_notifier;
    SalesMatching::Batch m_batch;
};
