/*
 * Runs the actions of a check list and opens the records named by a listed row. An action without
 * a parameter shows its rows, "setri" executes its SQL as a script, and other parameters do
 * nothing. Database errors end in a notification, so the window stays usable after a failed check.
 */
#include "queries/tfcheckri.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/scriptrunner.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {
const ui::ResourceString rsCaption("@CheckRI.Caption", "Test de l'intégrité référentielle");
const ui::ResourceString rsError("@CheckRI.Error", "Erreur : %s");
} // namespace

TFCheckRI::TFCheckRI(db::Connection &connection, const QString &checkListFile,
                     WindowContext::RecordOpener opener, QWidget *parent)
    : CheckListWindow(connection, parent)
    , m_opener(std::move(opener))
{
    setWindowTitle(rsCaption);
    setupChecks(checkListFile);
}

void TFCheckRI::QueryBotCte(const QString &param, const QString &sql)
{
    try {
        if (param.isEmpty()) {
            showList(sql);
        } else if (param == QLatin1String("setri")) {
            db::Transaction transaction(m_connection);
            // The commit is reached only when the script has run to its end; an error jumps to the
            // handler and skips it.
            db::ScriptRunner(m_connection).run(sql);
            transaction.commit();
        }
    } catch (const db::DbError &error) {
        Notifier::current().showError(
            QString(rsError).replace(QLatin1String("%s"), error.message()));
    }
}

void TFCheckRI::rowOpened(const QList<QPair<QString, Variant>> &columns)
{
    if (!m_opener)
        return;
    // Column names are passed in lower case. An exception from one column is shown and the next
    // column is still tried.
    for (const auto &[name, value] : columns) {
        if (value.isNullOrEmpty())
            continue;
        try {
            m_opener(name.toLower(), value);
        } catch (const std::exception &error) {
            Notifier::current().showError(QString::fromUtf8(error.what()));
        }
    }
}
