#pragma once

#include <QString>

#include <exception>
#include <functional>

class Notifier;

namespace db {
class Connection;
}

// The text shown when an import run ends on an error: the database's message (with its
// detail), the workbook reader's, or the error's own text.
QString importFailureText(const std::exception &error);

// Runs one import in one transaction: committed when `work` returns true, rolled back when it
// returns false or raises; an error is shown through the notifier once the connection is
// out of the transaction. True when the work was committed.
bool runImportTransaction(db::Connection &connection, Notifier &notifier,
                          const std::function<bool()> &work);
