#pragma once

#include "platform/db/result.h"

#include <QString>

#include <optional>

class Notifier;

namespace db {
class Connection;
class Query;
} // namespace db

// Reading a list template and opening a list statement on the list frames' connection.
namespace ListOpener {

struct ListTemplate
{
    int idlisttemplate = -1;
    QString name;
    QString maintable;
};

// "SELECT name,maintable FROM ListTemplates WHERE idlisttemplate=:id"; nullopt when there is
// no such template.
std::optional<ListTemplate> ReadTemplate(db::Connection &connection, int idListTemplate);

// "Modèle de liste inconnu : %d" with the template's number.
QString UnknownTemplateMessage(int idListTemplate);

// Runs the statement. A server or connection error is shown with the server's message (with
// the developer flag followed by CR LF and the statement, which also goes to the clipboard)
// and gives nullopt; a statement whose parameters do not match its values throws DbError.
std::optional<db::Result> Open(db::Connection &connection, const db::Query &query,
                               Notifier &notifier, bool developerFlag);

} // namespace ListOpener
