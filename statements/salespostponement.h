#pragma once

#include <QDate>
#include <QList>

namespace db {
class Connection;
}

// Moves the sale date of sales listed on the error page to a later date, so that a later
// calculation takes them. Sales of locked import batches (imports.lockeddate set) keep their
// date; the others move in one statement, each once however often it was selected.
class SalesPostponement
{
public:
    struct Outcome
    {
        int moved = 0;  // sales whose date changed
        int locked = 0; // selected sales of locked batches, left as they were
    };

    explicit SalesPostponement(db::Connection &shared);

    Outcome postpone(const QList<int> &idventes, const QDate &date);

private:
    db::Connection &m_connection;
};
