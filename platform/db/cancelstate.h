#pragma once

#include "platform/db/canceller.h"

#include <libpq-fe.h>

#include <mutex>

namespace db {

// The cancel handle of one connection, replaced at every (re)connect under a lock, so that a
// Canceller on another thread never uses a freed handle.
struct Canceller::State
{
    ~State() { reset(nullptr); }

    void reset(PGconn *conn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (handle)
            PQfreeCancel(handle);
        handle = conn ? PQgetCancel(conn) : nullptr;
    }

    bool cancel(QString *error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!handle) {
            if (error)
                *error = QStringLiteral("no connection");
            return false;
        }
        char buffer[256] = {};
        const bool sent = PQcancel(handle, buffer, sizeof buffer) == 1;
        if (!sent && error)
            *error = QString::fromUtf8(buffer).trimmed();
        return sent;
    }

    std::mutex mutex;
    PGcancel *handle = nullptr;
};

} // namespace db
