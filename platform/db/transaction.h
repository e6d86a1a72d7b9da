#pragma once

#include <QString>

namespace db {

class Connection;

// A transaction on a connection that rolls back unless committed:
//
//     db::Transaction tx(conn);
//     conn.exec(...);
//     tx.commit();
//
// Transactions do not nest: beginning one while the connection is already inside a
// transaction throws DbError (Usage). commit() checks what the server answered (a COMMIT of
// a failed transaction is a rollback, and is reported as an error) and refuses to commit when
// the session changed under the transaction (the connection was lost and reset): its work is
// gone, and committing on the new session would report success for nothing.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    int m_session = 0;
    bool m_active = false;
};

} // namespace db
