#pragma once

#include "platform/db/canceller.h"
#include "platform/db/connectionparams.h"
#include "platform/db/notice.h"
#include "platform/db/query.h"
#include "platform/db/result.h"

#include <functional>
#include <memory>

typedef struct pg_conn PGconn;

namespace db {

// One connection to the server, owning libpq's PGconn. Not thread-safe: use it from one
// thread at a time; a background task opens a connection of its own from params().
//
// Lost connections: before every command the connection's state is checked, and a connection
// known to be lost is reset first (PQreset) and the after-connect hook runs again. When a
// command fails and the connection turns out to be lost, the connection is reset once, the
// hook runs again, and the command's own error is raised: the command is never sent again,
// because it may have run (or committed) before the connection broke. A transaction open at
// that moment is gone with the old session; Transaction notices it (see transaction.h).
class Connection
{
public:
    explicit Connection(ConnectionParams params = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // A copy, for a connection of its own (hooks and receivers are not part of it).
    ConnectionParams params() const { return m_params; }
    // Only while closed; throws DbError (Usage) otherwise.
    void setParams(const ConnectionParams &params);

    // Runs after every successful connect and reconnect, before any other command. An error
    // it raises closes the connection and reaches the caller of open().
    void setAfterConnect(std::function<void(Connection &)> hook);
    // Receives the server's notices, on the connection's thread, as they arrive.
    void setNoticeReceiver(std::function<void(const Notice &)> receiver);

    // Connects; throws DbError (Connection) with libpq's message when it cannot.
    void open();
    void close();
    bool isOpen() const;
    // Increases at every connect and reconnect: a new number means a new server session.
    int session() const { return m_session; }
    // True while a transaction is open (or failed and not yet rolled back) on the server.
    bool inTransaction() const;
    // The session's transaction as the server last reported it (after every command).
    enum class TransactionState { None, Open, Failed };
    TransactionState transactionState() const;

    // Runs one statement as it stands (no parameter or macro processing). Texts of several
    // statements are refused by the server; ScriptRunner runs those.
    Result exec(const QString &sql);
    // Runs a statement with its parameters bound (the values never enter the text).
    Result exec(const Query &query);

    // A handle that cancels the running command from another thread.
    Canceller canceller() const { return Canceller(m_cancel); }

    // libpq's connection, for the layer's own COPY and script code.
    PGconn *handle() const { return m_conn; }

    // Throws DbError (Connection) when not open; resets a connection known to be lost.
    void ensureReady();
    // After a failed command: when the connection was lost, reset it once and rerun the hook.
    // Returns true when the connection is back; never throws (a hook that fails closes it).
    bool recoverIfLost();

private:
    Result run(const QString &sql, const std::vector<Param> &values, const QString &original);
    void afterConnect();
    static void noticeThunk(void *self, const struct pg_result *result);

    ConnectionParams m_params;
    PGconn *m_conn = nullptr;
    std::function<void(Connection &)> m_afterConnect;
    std::function<void(const Notice &)> m_noticeReceiver;
    std::shared_ptr<Canceller::State> m_cancel;
    int m_session = 0;
    bool m_inHook = false;
};

} // namespace db
