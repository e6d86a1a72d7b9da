/*
 * Reads a workbook's first sheet in two passes and turns its rows into titles, inside one
 * transaction opened by run. The first pass only looks for rows without ISRC that already exist as
 * titles, so that the user gets a single question before anything is inserted. The second pass
 * inserts the rows and records their codes, skipping known ISRCs and refused twins. The set of
 * known ISRCs grows as rows are inserted, so the file is also checked against itself.
 */
#include "importers/titleimport.h"

#include "importers/firstsheet.h"
#include "importers/importtransaction.h"
#include "importers/workbookcells.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QSet>

namespace {

const ui::ResourceString Done("@ImportTitres.Msg_Done", "Import terminé");
const ui::ResourceString AskTwins(
    "@ImportTitres.Ask_Twins",
    "%1 ligne(s) sans ISRC du fichier existent déjà comme titres (même titre et même "
    "interprète).\r\nVoulez-vous les créer une nouvelle fois ?");
const ui::ResourceString TwinSkipped("@ImportTitres.Log_TwinSkipped",
                                     "Ligne %1 : titre \"%2\" déjà présent, ignoré");
const ui::ResourceString KnownIsrc("@ImportTitres.Log_KnownIsrc",
                                   "Ligne %1 : ISRC %2 déjà connu, ignoré");

enum Col { A, B, C, D, E, F, G, H, I };

} // namespace

TitleImport::TitleImport(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

// Upper-casing comes first so that lower-case letters survive the filter: "fr-z03-98-00212" gives
// "FRZ039800212". Text without any digit or letter A to Z gives an empty string, which import
// treats as no ISRC.
QString TitleImport::cleanCode(const QString &text)
{
    QString clean;
    for (const QChar c : text.toUpper()) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            clean.append(c);
    }
    return clean;
}

// The counters restart here and are not cleared on failure, so after false they may count rows
// that were not kept.
bool TitleImport::run(const QString &fileName)
{
    m_progress.reset();
    m_created = m_known = m_twinsSkipped = 0;
    if (!runImportTransaction(m_connection, m_notifier, [&] { return import(fileName); }))
        return false;
    m_notifier.showMessage(Done);
    return true;
}

bool TitleImport::import(const QString &fileName)
{
    const FirstSheet file(fileName, wb::ReadProfile::Kind::XlsRw);
    const wb::Sheet &sheet = file.sheet();
    const int header = sheet.firstRow();
    auto text = [&sheet](int row, int column) { return WorkbookCells::text(sheet, row, column); };
    // Both passes use this test, so they agree on which rows count. A row whose B cell is not
    // text, or is blank, is passed over without a log line or a count.
    auto titleCell = [&sheet](int row) {
        const wb::Cell cell = sheet.cellAt(row, B);
        return WorkbookCells::isText(cell) && !cell.text().trimmed().isEmpty();
    };

    QSet<QString> isrcs;
    db::Result codes = m_connection.exec(QStringLiteral(
        "SELECT code FROM codes WHERE idtitre IS NOT NULL AND codetype = 'ISRC'"));
    for (int r = 0; r < codes.rowCount(); ++r)
        isrcs.insert(codes.text(r, 0));

    // Rows without ISRC always make a new title: those already there are only made again
    // when the user agrees.
    QSet<int> twins;
    if (header >= 0) {
        // Both sides treat a null and an empty performer or ISRC alike, because the second pass
        // stores empty text rather than null for them.
        db::Query present(QStringLiteral(
            "SELECT 1 FROM titres WHERE nom = :nom AND coalesce(interprete, '') = :interprete "
            "AND coalesce(isrc, '') = '' LIMIT 1"));
        for (int row = header + 1; row <= file.lastRow(); ++row) {
            if (!titleCell(row) || !cleanCode(text(row, C)).isEmpty())
                continue;
            present.bind(QStringLiteral("nom"), text(row, B));
            present.bind(QStringLiteral("interprete"), text(row, A));
            if (m_connection.exec(present).rowCount() > 0)
                twins.insert(row);
        }
    }
    // Clearing the set lets the second pass insert these rows; an answer other than Yes leaves it
    // as it is, and they are skipped one by one.
    if (!twins.isEmpty()
        && m_notifier.confirm(QString(AskTwins).arg(twins.size()), ConfirmButtons::YesNo,
                              ConfirmStyle::Warning)
               == ConfirmResult::Yes)
        twins.clear();

    CodeTable codeTable(m_connection, m_notifier);
    m_progress.setRange(file.lastRow());
    db::Query insert(QStringLiteral(
        "INSERT INTO titres (nom, interprete, isrc, minutage, projet, notes) VALUES "
        "(:nom, :interprete, :isrc, :minutage, :projet, :notes) RETURNING idtitre"));
    // The header test stops a sheet without rows, whose negative header would otherwise let the
    // loop start at a row that does not exist.
    for (int row = header + 1; header >= 0 && row <= file.lastRow(); ++row) {
        m_progress.setPosition(row);
        m_progress.idle();
        if (!titleCell(row))
            continue;
        const QString isrc = cleanCode(text(row, C));
        if (!isrc.isEmpty() && isrcs.contains(isrc)) {
            ++m_known;
            m_progress.log(QString(KnownIsrc).arg(row + 1).arg(isrc));
            continue;
        }
        if (twins.contains(row)) {
            ++m_twinsSkipped;
            m_progress.log(QString(TwinSkipped).arg(row + 1).arg(text(row, B)));
            continue;
        }
        // A duration that is not a number is stored as null, and the row is still imported.
        const wb::Cell duration = sheet.cellAt(row, D);
        insert.bind(QStringLiteral("nom"), text(row, B));
        insert.bind(QStringLiteral("interprete"), text(row, A));
        insert.bind(QStringLiteral("isrc"), isrc);
        insert.bind(QStringLiteral("minutage"), WorkbookCells::isNumber(duration)
                                                    ? db::Param(duration.number())
                                                    : db::Param::null());
        insert.bind(QStringLiteral("projet"), text(row, H));
        insert.bind(QStringLiteral("notes"),
                    QStringLiteral("Type: ") + text(row, G) + QStringLiteral("\r\n")
                        + QStringLiteral("Réf agrégateur: ") + text(row, F)
                        + QStringLiteral("\r\n") + text(row, I));
        const int idtitre = m_connection.exec(insert).toInt(0, 0);
        ++m_created;
        // The -1 fills the place where TitleMatcher passes its batch's import id; no sales batch
        // is behind these titles.
        if (!isrc.isEmpty()) {
            codeTable.AddCodesForTitre(idtitre, -1, QString(), text(row, B), text(row, A),
                                       QStringLiteral("ISRC:") + isrc);
            // A second row with the same ISRC further down the file is then skipped as known.
            isrcs.insert(isrc);
        }
    }
    return true;
}
