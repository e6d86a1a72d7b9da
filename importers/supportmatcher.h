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

// Support matching of one batch: the automatic rules through the code table, then the loop
// over the support keys still unmatched, which creates a support for each key or asks the
// user through an IdentificationAsker.
//
// The rules work on the batch's distinct codes: each code is put in its normal form
// (public.SHORTCODE) once and looked up once, and the lines take the result by their code
// as written. When several code rows fit, the lowest idcode wins.
class SupportMatcher
{
public:
    // The unmatched support lines of a batch grouped by these; every member but the release
    // title reads NULL as the empty text.
    struct Key
    {
        std::optional<QString> releasetitle;
        QString releaseartists;
        QString label;
        QString upc;
        QString rcode1;
        QString rcode1type;
        QString rcode2;
        QString rcode2type;
    };

    enum class Mode { Create, Manual };

    struct Outcome
    {
        int keys = 0;    // keys handled
        int created = 0; // supports created
        MatchLoop::End end = MatchLoop::End::Done;
    };

    SupportMatcher(db::Connection &connection, Notifier &notifier,
                   const SalesMatching::Batch &batch);

    // The five rules in order: UPC (the distributor's own codes unless its UPC codes are
    // universal), reference in `ref` or typed "REF" in rcode1 (any provider), first and second
    // distributor code, release title and artists for lines without any code.
    void runRules();

    QList<Key> unmatchedKeys();
    // "UPC:<upc>", "<rcode1type>:<rcode1>", "<rcode2type>:<rcode2>", each when given.
    static QString codeList(const Key &key);

    // The rules, then the loop. Each key's support creation, codes and line update are one
    // transaction. Ends with the alert "%d support(s) créé(s)" unless a key failed.
    Outcome matchAndCreate(Mode mode, IdentificationAsker *asker, const MatchLoop::Hooks &hooks);

    static QString describe(const Key &key);

private:
    int createSupport(const Key &key);
    void assign(const Key &key, int idsupport, int idcode);

    db::Connection &m_connection;
    Notifier &m_notifier;
    SalesMatching::Batch m_batch;
};
