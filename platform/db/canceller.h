#pragma once

#include <QString>

#include <memory>

namespace db {

class Connection;

// Asks the server to cancel the command that a connection is running. It may be used from
// any thread while the connection's own thread waits for its command; it follows the
// connection across reconnects and does nothing once the connection is closed.
class Canceller
{
public:
    Canceller() = default;

    // True when the cancel request was sent (the command may still finish first, and then
    // nothing is cancelled); false with the reason in error otherwise.
    bool cancel(QString *error = nullptr) const;

    struct State;

private:
    friend class Connection;
    explicit Canceller(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<State> m_state;
};

} // namespace db
