/*
 * Sets a savepoint in an open transaction and ends it once: release() keeps the work, rollback()
 * undoes it, and the destructor rolls back what neither has ended. Both clear the active flag
 * before they send SQL, so the destructor doesn't try again after a failure. A changed session
 * number means that the savepoint went with its old connection.
 */
#include "platform/db/savepoint.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <atomic>

namespace db {

namespace {
// Shared by all connections and atomic, so that savepoints set in different threads get different
// names.
std::atomic<int> savepointCounter{0};
}

Savepoint::Savepoint(Connection &connection)
    : m_connection(connection)
{
    m_connection.ensureReady();
    if (!m_connection.inTransaction())
        throw DbError::usage(QStringLiteral("a savepoint needs an open transaction"));
    m_name = QStringLiteral("mirvo_savepoint_%1").arg(++savepointCounter);
    m_connection.exec(QStringLiteral("SAVEPOINT ") + m_name);
    m_session = m_connection.session();
    m_active = true;
}

Savepoint::~Savepoint()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
        // A rollback that cannot reach the server leaves nothing to undo.
    }
}

void Savepoint::release()
{
    if (!m_active)
        throw DbError::usage(QStringLiteral("the savepoint is not active"));
    m_active = false;
    if (m_connection.session() != m_session || !m_connection.inTransaction())
        throw DbError(DbError::Kind::Connection,
                      QStringLiteral("the transaction was lost with its connection"),
                      QStringLiteral("RELEASE SAVEPOINT"));
    m_connection.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_connection.session() != m_session || !m_connection.isOpen() ||
        !m_connection.inTransaction())
        return;
    // ROLLBACK TO comes first because a failed transaction refuses RELEASE; it leaves the
    // savepoint set, so RELEASE then removes it.
    m_connection.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    m_connection.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

} // namespace db
