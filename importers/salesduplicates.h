#pragma once

#include "platform/db/result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Notifier;

namespace db {
class Connection;
}

// The duplicate search without its widgets: support lines of `ventes` that share support,
// quantity, territory, distributor and distributor type with another line, each with the
// digest of those five values, and the merge of lines of one digest into the first of them.
class SalesDuplicates
{
public:
    struct Criteria
    {
        std::optional<int> idimport;
        std::optional<int> iddistributeur;
        // Both dates, or no date filter at all.
        std::optional<QDate> datemin;
        std::optional<QDate> datemax;
    };

    // A line taking part in a merge: its number, digest and amounts, in display order.
    struct Line
    {
        int idvente = 0;
        QString digest;
        double montant = 0;
        double originalamount = 0;
    };

    SalesDuplicates(db::Connection &connection, Notifier &notifier);

    // The batches of type 'VENTES' with their distributor, newest first.
    db::Result imports();
    db::Result distributors();

    db::Result search(const Criteria &criteria);
    static QString searchSql();
    // The columns after the digest, as the grid shows them.
    static QStringList salesColumns();

    // Merges the lines (at least two, else nothing) into the first: it takes the sums of
    // montant and originalamount, the others are deleted, in one transaction. Lines of
    // different digests are refused with the message. True when merged.
    bool merge(const QList<Line> &lines);

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
};
