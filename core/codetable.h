#pragma once

#include <QHash>
#include <QString>

class Notifier;

namespace db {
class Connection;
}

// The codes under which providers know the label's titles and supports (table `codes`): the
// helpers that add them without duplicates, the optional caches that spare large imports one
// lookup per code, the clean-up of duplicate rows, the switch that keeps bulk work out of the
// audit trail, and the recomputation of `castings`.
//
// A code list is a text of items "type:code" separated by ","; at most 50 items are read and
// an empty item ends the list; an empty list stands for the one item "T+A" (title and artist).
//
// Codes of supports of the types "UPC" and "REF" are one per support whoever provides them;
// every other type is kept per provider. The lookup in the table, the cache keys and the cache
// load follow that one rule.
//
// No helper catches database errors: they reach the caller.
class CodeTable
{
public:
    CodeTable(db::Connection &connection, Notifier &notifier);

    // Adds the missing codes of a title; the idcode of the first item (found or added), or -1
    // when the list has no item. An idimport below 1 is stored as NULL.
    int AddCodesForTitre(int idtitre, int idimport, const QString &signature, const QString &titre,
                         const QString &artiste, const QString &codes);
    // The same for a support; the signature is cut to its first 10 characters.
    int AddCodesForSupport(int idsupport, int idimport, const QString &signature,
                           const QString &titre, const QString &artiste, const QString &codes);

    // Load a cache from the table (the first row of a key wins) and empty it. A cache counts
    // as loaded while it holds an entry; an empty one sends the lookups to the database.
    void SyncCodesForTitles();
    void SyncCodesForReleases();
    void UnsyncCodesForTitles() { m_titles.clear(); }
    void UnsyncCodesForReleases() { m_releases.clear(); }
    bool titlesCacheLoaded() const { return !m_titles.isEmpty(); }
    bool releasesCacheLoaded() const { return !m_releases.isEmpty(); }
    const QHash<QString, int> &titlesCache() const { return m_titles; }
    const QHash<QString, int> &releasesCache() const { return m_releases; }

    // Keys of the caches.
    static QString titleKey(int idtitre, const QString &codeType, const QString &code);
    static QString releaseKey(int idsupport, const QString &codeType, const QString &code,
                              const QString &provider);
    // True for the types of support codes that are kept without their provider.
    static bool releaseCodeWithoutProvider(const QString &codeType);

    // Deletes the repeated rows of `codes` (the lowest idcode of each group stays; an empty
    // provider, title, artist or code matches an empty one) and tells the user it is done.
    void CleanDuplicateCodes();

    // Session setting myvars.skipaudit, for the whole session.
    void SkipAuditOn();
    void SkipAuditOff();

    // Rebuilds every computed row of `castings` (nbtitres above 0) from the titles the
    // contracts hold; rows made by hand stay. The table is locked for the rebuild, so that two
    // users cannot interleave theirs; without an open transaction the rebuild runs in one of
    // its own, so that a failure leaves the rows as they were. The argument does not restrict
    // the work.
    void RecalculCastings(int idsup);

private:
    struct Item
    {
        QString codeType;
        QString code;
    };
    static QList<Item> items(const QString &codes);
    int titleCode(int idtitre, int idimport, const QString &signature, const QString &titre,
                  const QString &artiste, const Item &item);
    int releaseCode(int idsupport, int idimport, const QString &signature, const QString &titre,
                    const QString &artiste, const Item &item);

    int insertCode(const QString &keyColumn, int id, int idimport, const QString &signature,
                   const QString &titre, const QString &artiste, const Item &item);

    db::Connection &m_connection;
    Notifier &m_notifier;
    QHash<QString, int> m_titles;
    QHash<QString, int> m_releases;
};
