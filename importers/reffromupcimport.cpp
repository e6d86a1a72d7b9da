/*
 * Loads the known UPC and REF codes into memory, then walks the workbook's rows and adds the
 * references that are new. The UPC map gives the support of a row, and the reference set decides
 * whether a code must be inserted; both are filled once, before the loop. Each row ends in one
 * outcome: unknown UPC, empty reference, known reference or addition. run() resets the counters
 * and wraps the whole pass in the import transaction.
 */
#include "importers/reffromupcimport.h"

#include "importers/firstsheet.h"
#include "importers/importtransaction.h"
#include "importers/workbookcells.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/languagemanager.h"

#include <QHash>
#include <QSet>

namespace {

const ui::ResourceString LogUpc("@Tool_ImportRefFromUPC.Log_Upc", "UPC %1");
const ui::ResourceString LogUnknown("@Tool_ImportRefFromUPC.Log_Unknown", "  inconnu");
const ui::ResourceString LogKnownRef("@Tool_ImportRefFromUPC.Log_KnownRef",
                                     "  Réf %1 déjà connue");
const ui::ResourceString LogNewRef("@Tool_ImportRefFromUPC.Log_NewRef",
                                   "  Réf %1 inconnue, ajout");
const ui::ResourceString LogSupport("@Tool_ImportRefFromUPC.Log_Support",
                                    "    mise à jour du support");
const ui::ResourceString LogEmptyRef("@Tool_ImportRefFromUPC.Log_EmptyRef",
                                     "  pas de référence, ligne ignorée");

} // namespace

RefFromUpcImport::RefFromUpcImport(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

bool RefFromUpcImport::run(const QString &fileName)
{
    m_progress.reset();
    m_added = m_known = m_unknown = m_supports = 0;
    return runImportTransaction(m_connection, m_notifier, [&] { return import(fileName); });
}

bool RefFromUpcImport::import(const QString &fileName)
{
    QHash<QString, int> upcs;
    QSet<QString> refs;
    // QHash::insert overwrites, so with descending idcode the lowest one wins for a UPC held by
    // several supports: code 9 on support 4 is read first, then code 3 on support 7, and the map
    // ends with 7. Changing the sort order would change which support receives the reference.
    db::Result codes = m_connection.exec(QStringLiteral(
        "SELECT idcode,idsupport,codetype,code FROM codes WHERE codetype in ('UPC','REF') "
        "AND idsupport IS NOT NULL ORDER BY idcode DESC"));
    for (int r = 0; r < codes.rowCount(); ++r) {
        if (codes.text(r, 2) == QLatin1String("UPC"))
            upcs.insert(codes.text(r, 3), codes.toInt(r, 1));
        else
            refs.insert(codes.text(r, 3));
    }
    const FirstSheet file(fileName, wb::ReadProfile::Kind::Cx);
    const wb::Sheet &sheet = file.sheet();
    // A sheet with nothing below its header is a successful run without changes.
    if (file.lastRow() < 1)
        return true;
    db::Query insert(QStringLiteral(
        "INSERT INTO codes (idsupport, codetype, code) VALUES (:idsupport, 'REF', :code)"));
    db::Query update(QStringLiteral(
        "UPDATE supports SET ref = :ref WHERE idsupport = :idsupport "
        "AND (ref IS NULL OR trim(ref) = '')"));
    // Positions start at 0 on row 1, so the range is one less than the last row: with 5 data rows
    // they go from 0 to 4.
    m_progress.setRange(file.lastRow() - 1);
    for (int row = 1; row <= file.lastRow(); ++row) {
        m_progress.setPosition(row - 1);
        m_progress.idle();
        const QString upc = WorkbookCells::text(sheet, row, 0).trimmed();
        const QString ref = WorkbookCells::text(sheet, row, 1).trimmed();
        m_progress.log(QString(LogUpc).arg(upc));
        const auto found = upcs.constFind(upc);
        if (found == upcs.constEnd()) {
            ++m_unknown;
            m_progress.log(LogUnknown);
            continue;
        }
        if (ref.isEmpty()) {
            m_progress.log(LogEmptyRef);
            continue;
        }
        // The set covers the references of all supports, not just the one found: a reference
        // already held by another support is counted as known and not added here.
        if (refs.contains(ref)) {
            ++m_known;
            m_progress.log(QString(LogKnownRef).arg(ref));
            continue;
        }
        m_progress.log(QString(LogNewRef).arg(ref));
        insert.bind(QStringLiteral("idsupport"), found.value());
        insert.bind(QStringLiteral("code"), ref);
        m_connection.exec(insert);
        // The new reference joins the set at once, so a second row with it later in the workbook
        // is counted as known instead of being inserted twice.
        refs.insert(ref);
        ++m_added;
        update.bind(QStringLiteral("ref"), ref);
        update.bind(QStringLiteral("idsupport"), found.value());
        // The statement's WHERE leaves a support alone when it already has a reference, so the
        // affected row count tells whether the support really changed.
        if (m_connection.exec(update).affectedRows() > 0) {
            m_progress.log(LogSupport);
            ++m_supports;
        }
    }
    return true;
}
