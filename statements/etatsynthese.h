#pragma once

#include <QString>

class Notifier;
namespace db {
class Connection;
}

// The beneficiaries synthesis workbook of a calculation: for every active contract of every
// calculated beneficiary its rights, reserves, share and balances, then a bold subtotal row per
// company and beneficiary with the beneficiary's social levies. Each contract line adds up:
// the beneficiary's gross (column M) is the formula P - N - O - AC of its rights (the
// statement's `benefshare`), reserves kept and released, and mechanical-rights contribution.
class EtatSynthese
{
public:
    EtatSynthese(db::Connection &connection, Notifier &notifier);

    // Writes the workbook into `folder` (overwriting an earlier one), announces it and returns
    // its path. Errors raise; nothing half-written is left.
    QString run(const QString &folder);

    // The user's own writable folder, where the wizard writes the workbook: the documents
    // folder, else the home folder.
    static QString defaultFolder();
    // The file name for the configuration's backup prefix.
    static QString fileName(const QString &backupPrefix);
    static QString querySql();

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
};
