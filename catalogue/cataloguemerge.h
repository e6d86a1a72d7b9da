#pragma once

#include <QList>
#include <QString>

class CodeTable;

namespace db {
class Connection;
}

// Merges several titles, or several supports, into the one the user keeps: the kept row takes
// over the codes, sales, links, campaign rows and tags of the others (links it already has,
// or that two others share, are kept once), its empty columns are filled from theirs, the
// others are deleted, the codes made equal are cleaned and the castings rebuilt. Supports also
// hand over their hand-entered castings and their box-set rows on both sides (a box never
// ends up in itself). Each merge runs in one transaction: any error rolls everything back and
// reaches the caller.
class CatalogueMerge
{
public:
    CatalogueMerge(db::Connection &connection, CodeTable &codes);

    // `ids` are the rows to merge (the kept one among them or not; repeats ignored).
    void mergeTitles(const QList<int> &ids, int kept);
    void mergeSupports(const QList<int> &ids, int kept);

    // The columns of the kept row that are filled from the others.
    static const QStringList &titleFillFields();
    static const QStringList &supportFillFields();

private:
    // Drops the rows of the others that would repeat a row of the kept one (or of an earlier
    // other) once moved, then moves the rest: `key` is the merged column, `other` the link's
    // other end, `primaryKey` the table's key.
    void moveLinks(const QString &table, const QString &primaryKey, const QString &key,
                   const QString &other, int kept, const QList<int> &others);
    void moveColumn(const QString &table, const QString &key, int kept, const QList<int> &others);
    void moveHandCastings(int kept, const QList<int> &others);
    void moveBoxSets(int kept, const QList<int> &others);
    // Fills the empty columns of the kept row from the others, in their order.
    void fill(const QString &table, const QString &key, const QStringList &fields, int kept,
              const QList<int> &others);
    void finish(const QString &table, const QString &key, int kept, const QList<int> &others);

    db::Connection &m_connection;
    CodeTable &m_codes;
};
