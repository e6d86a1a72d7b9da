#pragma once

#include <QString>

namespace db {

class Connection;

// A savepoint inside a transaction that a caller opened, rolled back to unless released:
//
//     db::Savepoint sp(conn);   // the connection must be inside a transaction
//     conn.exec(...);
//     sp.release();
//
// Rolling back to the savepoint undoes only the work done since it was set and leaves the
// caller's transaction usable, even when a statement failed meanwhile. The savepoint's name is
// made here (never taken from outside); savepoints nest.
class Savepoint
{
public:
    explicit Savepoint(Connection &connection);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    // Keeps the work (RELEASE SAVEPOINT); it stays part of the caller's transaction.
    void release();
    // Undoes the work since the savepoint (ROLLBACK TO SAVEPOINT, then RELEASE SAVEPOINT).
    void rollback();
    bool isActive() const { return m_active; }
    QString name() const { return m_name; }

private:
    Connection &m_connection;
    QString m_name;
    int m_session = 0;
    bool m_active = false;
};

} // namespace db
