/*
 * Reads a workbook's first sheet row by row and writes one provision per usable row, deleting the
 * provision of the same contract and constitution date before inserting the new one. run() resets
 * the counters and hands import() to the transaction helper. import() first locates the four
 * columns by header and gives up before touching the table if one is missing. The counters and the
 * progress log then tell the caller what was written and what was skipped.
 */
#include "importers/provisionsimport.h"

#include "importers/firstsheet.h"
#include "importers/importtransaction.h"
#include "importers/workbookcells.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/datetime.h"
#include "shared/rudid32.h"

#include <cmath>

namespace {

const ui::ResourceString Caption("@ImportProvisions.Caption", "Import de provisions pour retours");
const ui::ResourceString Cancelled("@ImportProvisions.Msg_Cancelled", "Import annulé");
const ui::ResourceString Done("@ImportProvisions.Msg_Done", "Import terminé");
const ui::ResourceString MissingColumn("@ImportProvisions.Err_MissingColumn",
                                       "Colonne \"%1\" introuvable");
const ui::ResourceString NoConstitutionDate(
    "@ImportProvisions.Log_NoConstitutionDate",
    "Ligne %1 : contrat %2 sans date de constitution, ignorée");

const char *const Headers[] = {"N°Contrat", "PPR sur période", "Date constitution",
                               "Date libération"};

// A number cell is taken as it is and a text cell goes through StrToFloatZero once trimmed; other
// cells, such as empty ones, count as 0, so a row without an amount is still written with 0.
double numberOf(const wb::Cell &cell)
{
    if (WorkbookCells::isNumber(cell))
        return cell.number();
    if (WorkbookCells::isText(cell))
        return StrToFloatZero(cell.text().trimmed());
    return 0;
}

// The day of a date cell (the serial number of its day), or of a text written as a date;
// 0 for none.
double dayOf(const wb::Cell &cell)
{
    // The fraction of a date serial is its time of day; dropping it makes 45000.75 and 45000 the
    // same day, which the DELETE needs to find the earlier provision.
    if (WorkbookCells::isNumber(cell))
        return std::floor(cell.number());
    if (WorkbookCells::isText(cell)) {
        // The text must follow day/month/year: "31/03/2024" is read, while "2024-03-31" is invalid
        // and ends as 0, which import() treats as no date.
        const QDate date = QDate::fromString(cell.text().trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (date.isValid())
            return DateTime::fromDate(date).toDouble();
    }
    return 0;
}

} // namespace

QList<int> ProvisionsImport::findColumns(const QStringList &header)
{
    QList<int> columns(ColumnCount, -1);
    for (int i = 0; i < header.size(); ++i)
        for (int c = 0; c < ColumnCount; ++c)
            if (header.at(i) == QString::fromUtf8(Headers[c]))
                columns[c] = i;
    return columns;
}

ProvisionsImport::ProvisionsImport(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

bool ProvisionsImport::run(const QString &fileName)
{
    m_progress.reset();
    m_written = m_skipped = 0;
    if (!runImportTransaction(m_connection, m_notifier, [&] { return import(fileName); }))
        return false;
    m_notifier.alert(Caption, Done);
    return true;
}

bool ProvisionsImport::import(const QString &fileName)
{
    const FirstSheet file(fileName, wb::ReadProfile::Kind::Cx);
    const QList<int> col = findColumns(file.rowTexts(0));
    if (col.contains(-1)) {
        // Every missing header is reported before the run is cancelled, so that the workbook can
        // be corrected in one go.
        for (int c = 0; c < ColumnCount; ++c)
            if (col.at(c) < 0)
                m_notifier.showError(QString(MissingColumn).arg(QString::fromUtf8(Headers[c])));
        m_notifier.alert(Caption, Cancelled);
        return false;
    }
    const wb::Sheet &sheet = file.sheet();
    db::Query erase(QStringLiteral("DELETE FROM provisions\n"
                                   "WHERE idcontrat=:idcontrat\n"
                                   "AND datecloture=:dateconstitution"));
    db::Query insert(QStringLiteral(
        "INSERT INTO provisions (idcontrat,montant,datecloture,dateliberation)"
        "VALUES (:idcontrat,:ppr,:datecloture,:dateliberation);"));
    m_progress.setRange(file.lastRow());
    for (int row = 1; row <= file.lastRow(); ++row) {
        m_progress.setPosition(row);
        m_progress.idle();
        const int idcontrat = WorkbookCells::integer(sheet.cellAt(row, col[Contract]));
        // Rows without a positive contract number are passed over with no log line, and they do
        // not count in skipped().
        if (idcontrat <= 0)
            continue;
        const double constitution = dayOf(sheet.cellAt(row, col[Constitution]));
        if (constitution == 0) {
            ++m_skipped;
            m_progress.log(QString(NoConstitutionDate).arg(row + 1).arg(idcontrat));
            continue;
        }
        const double release = dayOf(sheet.cellAt(row, col[Release]));
        // The DELETE comes before the INSERT so that importing the same workbook again replaces
        // rows instead of doubling them. It also applies inside one workbook: of two rows with the
        // same contract and date the later one stays, though both count in written().
        erase.bind(QStringLiteral("idcontrat"), idcontrat);
        erase.bind(QStringLiteral("dateconstitution"), db::Param::date(DateTime(constitution)));
        m_connection.exec(erase);
        insert.bind(QStringLiteral("idcontrat"), idcontrat);
        insert.bind(QStringLiteral("ppr"), numberOf(sheet.cellAt(row, col[Amount])));
        insert.bind(QStringLiteral("datecloture"), db::Param::date(DateTime(constitution)));
        // A missing release date is allowed and stored as NULL, unlike a missing constitution
        // date, which is part of the key.
        insert.bind(QStringLiteral("dateliberation"),
                    release == 0 ? db::Param::null() : db::Param::date(DateTime(release)));
        m_connection.exec(insert);
        ++m_written;
    }
    return true;
}
