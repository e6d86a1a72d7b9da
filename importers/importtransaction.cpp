/*
 * Wraps an importer's work in a transaction and turns a std::exception into a message and a false
 * result.
 */
#include "importers/importtransaction.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/value/eassertionfailed.h"
#include "platform/workbook/workbookerror.h"

QString importFailureText(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const db::DbError *>(&error)) {
        QString text = db->message();
        if (!db->detail().isEmpty())
            text += QStringLiteral("\r\n") + db->detail();
        return text;
    }
    if (const auto *workbook = dynamic_cast<const wb::WorkbookError *>(&error))
        return workbook->message();
    if (const auto *assertion = dynamic_cast<const EAssertionFailed *>(&error))
        return assertion->message();
    return QString::fromUtf8(error.what());
}

bool runImportTransaction(db::Connection &connection, Notifier &notifier,
                          const std::function<bool()> &work)
{
    QString failure;
    try {
        db::Transaction transaction(connection);
        // Leaving without commit() lets the transaction's destructor roll back; no message is
        // shown on this path.
        if (!work())
            return false;
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        // Only the text is kept, because the error object ends with this block. The transaction
        // was already destroyed during unwinding, so the message box does not hold it open.
        failure = importFailureText(error);
    }
    notifier.showError(failure);
    return false;
}
