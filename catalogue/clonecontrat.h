#pragma once

#include <optional>

class Notifier;

namespace db {
class Connection;
}

// Copies a contract with its dependent rows (equivalences, tiers, sales channels pointed to
// the copied tiers, category links, beneficiary links): number followed by "-DUP", today's
// entry date, no last closing date and no notes. Runs in a transaction of its own, or, when
// the caller already opened one, behind a savepoint inside it. On failure shows
// "CloneContrat: " with the server's text and the statement, undoes its own work (the
// caller's transaction stays usable) and gives nullopt; otherwise the copy's key.
std::optional<int> CloneContrat(db::Connection &connection, int oldidcontrat, Notifier &notifier);
