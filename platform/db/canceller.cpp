/*
 * Forwards cancel requests to the state shared with a connection, failing when there is none.
 */
#include "platform/db/canceller.h"

#include "platform/db/cancelstate.h"

namespace db {

bool Canceller::cancel(QString *error) const
{
    if (!m_state) {
        if (error)
            *error = QStringLiteral("no connection");
        return false;
    }
    return m_state->cancel(error);
}

} // namespace db
