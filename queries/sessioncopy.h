#pragma once

#include <functional>

namespace db {
class Connection;
}

// The session set-up of a background connection, copied from the shared connection as it
// stands now: the search path and the program's session variables (myvars.owner,
// myvars.schema). Runs one query on `shared`.
std::function<void(db::Connection &)> sessionCopy(db::Connection &shared);
