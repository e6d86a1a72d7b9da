/*
 * Reads the country mappings and deletes one on confirmation, each with a single statement on the
 * shared connection. No rows are kept, so the caller reads mappings() again after a deletion, and
 * database errors reach it.
 */
#include "catalogue/countrymappingcontroller.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString Ask_Delete("@FCorrespondancesPays.Ask_Delete",
                                    "Supprimer cette correspondance ?");

} // namespace

CountryMappingController::CountryMappingController(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

db::Result CountryMappingController::mappings() const
{
    // Both tables have a column `pays`, hence the alias cor_pays for the mapping's text. The left
    // join keeps a mapping whose country is not found, with a null name.
    return m_connection.exec(QStringLiteral(
        "SELECT cp.id_corresppays, cp.pays AS cor_pays, p.pays FROM corresppays cp "
        "LEFT JOIN pays p ON p.idpays=cp.idpays ORDER BY id_corresppays DESC"));
}

bool CountryMappingController::deleteMapping(int idCorrespPays)
{
    if (m_notifier.confirm(Ask_Delete, ConfirmButtons::YesCancel, ConfirmStyle::Warning) !=
        ConfirmResult::Yes)
        return false;
    // True is returned once the statement has run, even if the key matched no row.
    db::Query query("DELETE FROM corresppays WHERE id_corresppays=:id");
    query.bind(QStringLiteral("id"), idCorrespPays);
    m_connection.exec(query);
    return true;
}
