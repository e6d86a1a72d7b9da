/*
 * Reads a list template's name and main table, and runs a list's statement, turning database
 * errors into a message and an empty optional. An empty result from Open() therefore means a
 * failure already shown, not a list without rows.
 */
#include "catalogue/listopener.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const ui::ResourceString rsUnknownTemplate("@frameSmartList.rsUnknownTemplate",
                                           "Modèle de liste inconnu : %d");

} // namespace

namespace ListOpener {

std::optional<ListTemplate> ReadTemplate(db::Connection &connection, int idListTemplate)
{
    db::Query query(
        QStringLiteral("SELECT name,maintable FROM ListTemplates WHERE idlisttemplate=:id"));
    query.bind(QStringLiteral("id"), idListTemplate);
    const db::Result result = connection.exec(query);
    if (result.rowCount() == 0)
        return std::nullopt;
    return ListTemplate{idListTemplate, result.text(0, 0), result.text(0, 1)};
}

QString UnknownTemplateMessage(int idListTemplate)
{
    QString text = rsUnknownTemplate;
    return text.replace(QStringLiteral("%d"), QString::number(idListTemplate));
}

std::optional<db::Result> Open(db::Connection &connection, const db::Query &query,
                               Notifier &notifier, bool developerFlag)
{
    try {
        return connection.exec(query);
    } catch (const db::DbError &error) {
        // A usage error goes on to the caller instead of being shown as if the database had
        // failed.
        if (error.kind() == db::DbError::Kind::Usage)
            throw;
        QString text = error.serverText().isEmpty() ? error.message() : error.serverText();
        if (developerFlag) {
            // The cast gives null when the application object is not a graphical one; the
            // clipboard is then left alone.
            if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                app->clipboard()->setText(query.sql());
            text += QStringLiteral("\r\n") + query.sql();
        }
        // Trimming comes last, so the line end that closes an appended statement goes too.
        notifier.showError(text.trimmed());
        return std::nullopt;
    }
}

} // namespace ListOpener
