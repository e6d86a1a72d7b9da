#pragma once

#include "platform/db/result.h"
#include "platform/grid/gridview.h"

#include <QDate>
#include <QList>
#include <QString>

class Notifier;

namespace db {
class Connection;
}

// The import list without its widgets: the batches of `imports` with their distributor and
// their stored totals and status, brought up to date by calculateimports() before each
// reading, and the commands on the selected batches: un-import, lock toggle, re-valuing to a
// new counter-value, the sale date and the date of origin of their lines, and the file name
// of the list's export.
class ImportList
{
public:
    ImportList(db::Connection &connection, Notifier &notifier);

    // calculateimports() on its own, so that the list reads what it has just written, then
    // the list, newest first. Errors reach the caller.
    db::Result load();
    static QString listSql();

    // "Désimporter" is enabled: rows in the list, one focused, fewer than two selected and
    // the focused batch unlocked.
    static bool canUnimport(int rowCount, int focusedRow, int selectedCount, bool focusedLocked);

    // Removes a sales batch with its lines, after the question, in one transaction. A batch
    // that is not "VENTES" is left alone without a word; a batch locked meanwhile (or gone) is
    // refused by the statements themselves and nothing is removed. True when removed.
    bool unimport(int idimport, const QString &type);

    // Flips the lock of each batch on its own (a locked batch is unlocked, an unlocked one
    // locked), in one transaction.
    struct LockState
    {
        int idimport = 0;
        bool locked = false;
    };
    void toggleLocks(const QList<LockState> &batches);

    // "Changer la contre-valeur" on the selected batches: exactly one, else the message. Then
    // the new total: montant and ppd become originalamount and originalppd times the new
    // total over the sum of originalamount, in one transaction; a zero sum is refused. True
    // when the lines were changed.
    bool checkSingleSelection(int selectedCount);
    bool changeCounterValue(int idimport, double amount);

    // The sale date of the batches and of their lines / the date of origin of their lines, in
    // one transaction. Nothing is written for an empty list.
    void changeSaleDate(const QList<int> &batches, const QDate &date);
    void changeDateOrigin(const QList<int> &batches, const QDate &date);

    // ".xlsx" appended when the file's own name has no extension (dots in folder names do not
    // count).
    static QString exportFileName(const QString &chosen);

    // Row style: the error style for a status other than "0/0/0", grey for a fully matched
    // locked batch, none otherwise.
    static grid::CellStyle rowStyle(const QString &status, bool locked);

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
};
