/*
 * Opens a transaction with BEGIN and ends it once, by commit() or rollback(); the destructor rolls
 * back one that is still active. Both clear the active flag before they send SQL, so a failed
 * COMMIT is not followed by a ROLLBACK from the destructor. The session number kept at BEGIN shows
 * whether the connection still holds this transaction.
 */
#include "platform/db/transaction.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <libpq-fe.h>

namespace db {

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    m_connection.ensureReady();
    // PostgreSQL only warns about a BEGIN inside a transaction, so without this check the object
    // would end a transaction that someone else opened.
    if (m_connection.inTransaction())
        throw DbError::usage(QStringLiteral("a transaction is already open on this connection"));
    m_connection.exec(QStringLiteral("BEGIN"));
    m_session = m_connection.session();
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
        // A rollback that cannot reach the server leaves nothing to undo.
    }
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError::usage(QStringLiteral("the transaction is not active"));
    m_active = false;
    if (m_connection.session() != m_session || !m_connection.inTransaction())
        throw DbError(DbError::Kind::Connection,
                      QStringLiteral("the transaction was lost with its connection"),
                      QStringLiteral("COMMIT"));
    // Read before COMMIT, which ends the transaction and its error state with it.
    const bool failed = PQtransactionStatus(m_connection.handle()) == PQTRANS_INERROR;
    Result result = m_connection.exec(QStringLiteral("COMMIT"));
    // The server answers ROLLBACK to the COMMIT of a failed transaction.
    if (failed || result.commandTag() != QLatin1String("COMMIT"))
        throw DbError(DbError::Kind::Server,
                      QStringLiteral("the transaction failed and was rolled back"),
                      QStringLiteral("COMMIT"));
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    // Unlike commit(), a lost transaction is no error here: its work is already undone.
    if (m_connection.session() != m_session || !m_connection.isOpen() ||
        !m_connection.inTransaction())
        return;
    m_connection.exec(QStringLiteral("ROLLBACK"));
}

} // namespace db
