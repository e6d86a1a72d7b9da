/*
 * Runs the statements behind the import list on one shared connection: load() reads the batches,
 * and the commands write to imports and ventes, which idimport ties together. Each writing command
 * opens its own transaction, and an exception that leaves before commit() undoes all its
 * statements. Refusals go to the notifier and come back as false. The static helpers touch no
 * database.
 */
#include "importers/importlist.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QFileInfo>

namespace {

using ui::ResourceString;

const ResourceString ConfirmUnimport("@ListeImports.ConfirmUnimport",
                                     "Êtes-vous sûr(e) de vouloir supprimer les lignes de ventes "
                                     "ajoutées lors de cet import ?");
const ResourceString UnimportRefused("@ListeImports.UnimportRefused",
                                     "Cet import a été verrouillé ou supprimé entre-temps : rien "
                                     "n'a été supprimé.");
const ResourceString NotOneSelected("@ListeImports.NotOneSelected",
                                    "Choisissez un seul import (SelectedRecordCount <> 1).");
const ResourceString ZeroOriginal("@ListeImports.ZeroOriginal",
                                  "Le montant original est nul, opération impossible.");

// Compared as plain text by rowStyle(), so an empty status counts as unmatched too.
const QString Matched = QStringLiteral("0/0/0");

} // namespace

ImportList::ImportList(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

QString ImportList::listSql()
{
    // The left join keeps a batch whose distributor is unknown, with a null name, where an inner
    // join would drop it from the list.
    return QStringLiteral(
        "SELECT i.idimport, i.dateimport, i.type, i.filename, i.subtype, i.iddistributeur, "
        "d.nom AS nomdistributeur, i.datevente, i.lockeddate, "
        "(i.lockeddate IS NOT NULL) AS islocked, i.saved_amount, i.saved_amount_original, "
        "i.saved_status FROM imports i LEFT JOIN distributeurs d "
        "ON d.iddistributeur = i.iddistributeur ORDER BY i.idimport DESC");
}

db::Result ImportList::load()
{
    m_connection.exec(QStringLiteral("SELECT calculateimports()"));
    return m_connection.exec(listSql());
}

bool ImportList::canUnimport(int rowCount, int focusedRow, int selectedCount, bool focusedLocked)
{
    // A selection of zero passes as well, because the focused row is enough to name the batch: 5
    // rows, focus on row 0, nothing selected and no lock gives true.
    return rowCount > 0 && focusedRow >= 0 && selectedCount < 2 && !focusedLocked;
}

bool ImportList::unimport(int idimport, const QString &type)
{
    if (type != QLatin1String("VENTES"))
        return false;
    // Asked before the transaction opens, so no row stays locked while the user makes up their
    // mind.
    if (m_notifier.confirm(ConfirmUnimport, ConfirmButtons::YesCancel) != ConfirmResult::Yes)
        return false;
    db::Transaction tx(m_connection);
    // The batch row is locked first, so that nobody locks it between the two deletes.
    const db::Result batch = m_connection.exec(
        db::Query("SELECT idimport FROM imports WHERE idimport=:idimport AND type='VENTES' "
                  "AND lockeddate IS NULL FOR UPDATE")
            .bind(QStringLiteral("idimport"), idimport));
    // No row means the batch is gone, locked or of another type. The rollback comes before the
    // warning so that the transaction is not held open behind the message.
    if (batch.rowCount() == 0) {
        tx.rollback();
        m_notifier.showWarning(UnimportRefused);
        return false;
    }
    m_connection.exec(db::Query("DELETE FROM ventes WHERE idimport=:idimport")
                          .bind(QStringLiteral("idimport"), idimport));
    // FOR UPDATE keeps the row locked until the transaction ends, so the batch found unlocked
    // above still meets these conditions.
    m_connection.exec(db::Query("DELETE FROM imports WHERE idimport=:idimport AND "
                                "type='VENTES' AND lockeddate IS NULL")
                          .bind(QStringLiteral("idimport"), idimport));
    tx.commit();
    return true;
}

void ImportList::toggleLocks(const QList<LockState> &batches)
{
    if (batches.isEmpty())
        return;
    db::Transaction tx(m_connection);
    for (const LockState &b : batches) {
        // The direction comes from the flag passed in, not from the stored row. With {7, true} and
        // {8, false}, batch 7 loses its lockeddate and batch 8 gets the server's current date.
        m_connection.exec(
            db::Query(b.locked ? "UPDATE imports SET lockeddate=NULL WHERE idimport=:idimport"
                               : "UPDATE imports SET lockeddate=CURRENT_DATE WHERE "
                                 "idimport=:idimport")
                .bind(QStringLiteral("idimport"), b.idimport));
    }
    tx.commit();
}

bool ImportList::checkSingleSelection(int selectedCount)
{
    if (selectedCount == 1)
        return true;
    m_notifier.showError(NotOneSelected);
    return false;
}

bool ImportList::changeCounterValue(int idimport, double amount)
{
    db::Transaction tx(m_connection);
    // COALESCE turns the null sum of a batch without lines into 0, so such a batch is refused
    // below like a zero total.
    const db::Result total =
        m_connection.exec(db::Query("SELECT COALESCE(SUM(originalamount),0) tot FROM ventes WHERE "
                                    "idimport=:idimport")
                              .bind(QStringLiteral("idimport"), idimport));
    const double tot = total.toDouble(0, 0);
    // This keeps the division below from having a zero divisor; it also catches amounts that
    // cancel out, such as 50 and -50.
    if (tot == 0) {
        tx.rollback();
        m_notifier.showError(ZeroOriginal);
        return false;
    }
    // For a total of 200 and a wanted amount of 150 the coefficient is 0.75, and a line of 40
    // becomes 30. Starting from the original columns means a second change replaces the first
    // instead of compounding it.
    m_connection.exec(db::Query("UPDATE ventes SET montant=originalamount * :coeff, "
                                "ppd=originalppd * :coeff WHERE idimport=:idimport")
                          .bind(QStringLiteral("coeff"), amount / tot)
                          .bind(QStringLiteral("idimport"), idimport));
    tx.commit();
    return true;
}

void ImportList::changeSaleDate(const QList<int> &batches, const QDate &date)
{
    if (batches.isEmpty())
        return;
    const db::Param day = db::Param::date(DateTime::fromDate(date));
    db::Transaction tx(m_connection);
    for (int idimport : batches) {
        // The date is stored both on the batch and on its lines; the shared transaction keeps the
        // two in step if a statement fails halfway.
        m_connection.exec(db::Query("UPDATE imports SET datevente=:date::DATE WHERE "
                                    "idimport=:idimport")
                              .bind(QStringLiteral("date"), day)
                              .bind(QStringLiteral("idimport"), idimport));
        m_connection.exec(db::Query("UPDATE ventes SET datevente=:date::DATE WHERE "
                                    "idimport=:idimport")
                              .bind(QStringLiteral("date"), day)
                              .bind(QStringLiteral("idimport"), idimport));
    }
    tx.commit();
}

// Only the lines carry this date, so imports is left untouched, unlike in changeSaleDate().
void ImportList::changeDateOrigin(const QList<int> &batches, const QDate &date)
{
    if (batches.isEmpty())
        return;
    const db::Param day = db::Param::date(DateTime::fromDate(date));
    db::Transaction tx(m_connection);
    for (int idimport : batches)
        m_connection.exec(db::Query("UPDATE ventes SET dateorigin=:date::DATE WHERE "
                                    "idimport=:idimport")
                              .bind(QStringLiteral("date"), day)
                              .bind(QStringLiteral("idimport"), idimport));
    tx.commit();
}

QString ImportList::exportFileName(const QString &chosen)
{
    // Only the last path element is examined: "/a.b/list" becomes "/a.b/list.xlsx", while
    // "/a.b/list.csv" is returned unchanged.
    if (QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return chosen;
    return chosen + QStringLiteral(".xlsx");
}

grid::CellStyle ImportList::rowStyle(const QString &status, bool locked)
{
    // Tested before the lock, so a locked batch with unmatched lines still stands out in red
    // rather than turning grey.
    if (status != Matched)
        return grid::CellStyleFlag::BoldRed;
    if (locked)
        return grid::CellStyleFlag::GreyItalic;
    return grid::CellStyleFlag::None;
}
