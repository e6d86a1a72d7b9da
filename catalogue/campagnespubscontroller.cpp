/*
 * Manages the advertising campaigns and the supports and titles attached to each, as one master
 * dataset with two details that follow its current row through idcpub. open() loads them, and the
 * edits then work on that current row. Both kinds of drop share one routine, which adds the
 * missing links and refreshes the detail concerned; duplication copies a campaign with its links
 * in one transaction. Database errors caught during these edits go to the notifier, and the caller
 * sees them only as -1 or a lower count.
 */
#include "catalogue/campagnespubscontroller.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/grid/rowspayload.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {

// The constant's name becomes part of the resource key, as in "@FCampagnesPubs.Msg_Error", so
// renaming a constant also changes the key its translation is looked up by.
#define RS(item, french) const ui::ResourceString item("@FCampagnesPubs." #item, french)
RS(Msg_Error, "Erreur : %s");
RS(Msg_DragSupport, "Vous devez faire glisser un support ici");
RS(Msg_DragTitre, "Vous devez faire glisser un titre ici");
#undef RS

// Prefers the server's own text; an error that carries none falls back to the general message.
QString reason(const db::DbError &error)
{
    return error.serverText().isEmpty() ? error.message() : error.serverText();
}

} // namespace

// Only describes the three datasets; they are opened in open().
CampagnesPubsController::CampagnesPubsController(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_campaigns(connection)
    , m_supports(connection)
    , m_titles(connection)
{
    m_campaigns.setSql(QStringLiteral("SELECT * FROM cpubs ORDER BY idcpub"));
    m_campaigns.setUpdateTable(QStringLiteral("cpubs"), {QStringLiteral("idcpub")});

    // The LEFT JOIN keeps supports that have no project, with an empty project name instead of
    // null.
    m_supports.setSql(QStringLiteral(
        "SELECT ps.idpubssupp,ps.idsupport,s.nom,s.ref,COALESCE(p.nom,'')::VARCHAR(50) AS "
        "nomprojet FROM pubssupp ps JOIN supports s ON s.idsupport=ps.idsupport LEFT JOIN "
        "projets p ON p.idprojet=s.idprojet WHERE idcpub = :idcpub ORDER BY ps.idpubssupp"));
    m_supports.setUpdateTable(QStringLiteral("pubssupp"), {QStringLiteral("idpubssupp")});
    // These columns come from the joined tables, while updates go to pubssupp, so they must not be
    // written back.
    m_supports.setReadOnlyFields({QStringLiteral("nom"), QStringLiteral("ref"),
                                  QStringLiteral("nomprojet")});
    // The campaign's idcpub supplies the :idcpub parameter of the query above.
    m_supports.setMaster(&m_campaigns, {{QStringLiteral("idcpub"), QStringLiteral("idcpub")}});

    m_titles.setSql(QStringLiteral(
        "SELECT pt.idpubstitles,pt.idtitre,t.nom,t.interprete FROM pubstitles pt JOIN titres t "
        "USING(idtitre) WHERE pt.idcpub = :idcpub ORDER BY pt.idpubstitles"));
    m_titles.setUpdateTable(QStringLiteral("pubstitles"), {QStringLiteral("idpubstitles")});
    m_titles.setReadOnlyFields({QStringLiteral("nom"), QStringLiteral("interprete")});
    m_titles.setMaster(&m_campaigns, {{QStringLiteral("idcpub"), QStringLiteral("idcpub")}});
}

// The master opens first, because the details take their parameter from its current row. A detail
// that is already open is left as it is.
void CampagnesPubsController::open()
{
    m_campaigns.open();
    if (!m_supports.isOpen())
        m_supports.open();
    if (!m_titles.isOpen())
        m_titles.open();
}

// Gives -1 when there is no campaign that links could refer to: dataset closed, no current row, a
// new row still being inserted, or an empty id.
int CampagnesPubsController::currentCampaign() const
{
    if (!m_campaigns.isOpen() || m_campaigns.currentRow() < 0 ||
        m_campaigns.state() == db::Dataset::State::Insert)
        return -1;
    const Variant id = m_campaigns.value(u"idcpub");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

// Returns the id of the copy, or -1 if the campaign does not exist or the database refuses.
int CampagnesPubsController::duplicate(int idcpub)
{
    int copy = -1;
    try {
        db::Transaction transaction(m_connection);
        // The hstore operator #= replaces just the named field in the whole row, so all other
        // columns are copied without being listed here. If campaign 12 is copied and the sequence
        // gives 40, the new row equals the old one except for idcpub 40, which RETURNING hands
        // back.
        db::Query campaign(
            "INSERT INTO cpubs SELECT (subalias).* FROM (   SELECT t #= hstore('idcpub', "
            "nextval(pg_get_serial_sequence('cpubs','idcpub'))::TEXT)   AS subalias   FROM "
            "cpubs t   WHERE idcpub = :oldid ) sub RETURNING idcpub ");
        campaign.bind(QStringLiteral("oldid"), idcpub);
        const db::Result made = m_connection.exec(campaign);
        if (made.rowCount() == 0)
            return -1;
        copy = made.toInt(0, 0);
        // Each link gets a new key of its own and the id of the copy in place of the old
        // campaign's. The id is cast to text because hstore holds only text.
        db::Query supports(
            "INSERT INTO pubssupp SELECT (subalias).* FROM (   SELECT t #= hstore('idpubssupp', "
            "nextval(pg_get_serial_sequence('pubssupp','idpubssupp'))::TEXT)            #= "
            "hstore('idcpub', :newid :: TEXT)   AS subalias   FROM pubssupp t   WHERE idcpub = "
            ":oldid ) sub ");
        supports.bind(QStringLiteral("newid"), copy).bind(QStringLiteral("oldid"), idcpub);
        m_connection.exec(supports);
        db::Query titles(
            "INSERT INTO pubstitles SELECT (subalias).* FROM (   SELECT t #= "
            "hstore('idpubstitles', nextval(pg_get_serial_sequence('pubstitles','idpubstitles'))"
            "::TEXT)            #= hstore('idcpub', :newid :: TEXT)   AS subalias   FROM "
            "pubstitles t   WHERE idcpub = :oldid ) sub ");
        titles.bind(QStringLiteral("newid"), copy).bind(QStringLiteral("oldid"), idcpub);
        m_connection.exec(titles);
        // Reached only when the campaign and both sets of links are in, so a copy without its
        // links is never committed.
        transaction.commit();
    } catch (const db::DbError &error) {
        m_notifier.showError(Msg_Error.text().replace(QStringLiteral("%s"), reason(error)));
        return -1;
    }
    // Comes after the commit, so that the list shows the new campaign.
    m_campaigns.refresh();
    return copy;
}

int CampagnesPubsController::dropSupports(const grid::RowsPayload &payload)
{
    return drop(payload, true);
}

int CampagnesPubsController::dropTitles(const grid::RowsPayload &payload)
{
    return drop(payload, false);
}

// Returns the number of links added. The payload is judged by its columns: without the id column
// of the wanted kind, the user is told what to drag here and nothing is changed.
int CampagnesPubsController::drop(const grid::RowsPayload &payload, bool supports)
{
    // This one name serves as the payload's column and as the parameter in both statements below.
    const QString key = supports ? QStringLiteral("idsupport") : QStringLiteral("idtitre");
    if (payload.column(key) < 0) {
        m_notifier.showMessage(supports ? Msg_DragSupport : Msg_DragTitre);
        return 0;
    }
    const int idcpub = currentCampaign();
    if (idcpub < 0)
        return 0;
    int inserted = 0;
    try {
        for (int row : SheetDrop::takenRows(payload)) {
            const int id = SheetDrop::intValue(payload, row, key);
            if (id < 0)
                continue;
            // Checked row by row, so an id that comes twice in the payload is also caught.
            // Dropping 5, 7, 5 on a campaign that already has 7 adds only 5 and returns 1.
            db::Query present(supports ? "SELECT COUNT(*) AS c FROM pubssupp WHERE "
                                         "idcpub=:idcpub AND idsupport=:idsupport"
                                       : "SELECT COUNT(*) AS c FROM pubstitles WHERE "
                                         "idcpub=:idcpub AND idtitre=:idtitre");
            present.bind(QStringLiteral("idcpub"), idcpub).bind(key, id);
            if (m_connection.exec(present).toInt(0, 0) > 0)
                continue;
            db::Query add(supports ? "INSERT INTO pubssupp (idcpub,idsupport) VALUES "
                                     "(:idcpub,:idsupport)"
                                   : "INSERT INTO pubstitles (idcpub,idtitre) VALUES "
                                     "(:idcpub,:idtitre)");
            add.bind(QStringLiteral("idcpub"), idcpub).bind(key, id);
            m_connection.exec(add);
            ++inserted;
        }
    } catch (const db::DbError &error) {
        // The error ends the loop, but the links counted before it are still shown and returned.
        m_notifier.showError(reason(error));
    }
    // Only the dataset that received rows is read again, and only if something was added.
    if (inserted > 0)
        (supports ? m_supports : m_titles).refresh();
    return inserted;
}
