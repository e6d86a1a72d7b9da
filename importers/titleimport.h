#pragma once

#include "importers/importprogress.h"

#include <QString>

class Notifier;

namespace db {
class Connection;
}

// The title workbook import: one title per row of fixed columns (A performer, B title,
// C ISRC, D duration, F aggregator's reference, G type, H project, I free text), its ISRC
// recorded as a code. A row whose ISRC is already a title's code is skipped; rows without
// ISRC that match a title already there (same title and performer) are only created again
// when the user says so. One transaction per run.
class TitleImport
{
public:
    TitleImport(db::Connection &connection, Notifier &notifier);

    ImportProgress &progress() { return m_progress; }
    // True when the run was committed.
    bool run(const QString &fileName);

    int created() const { return m_created; }
    int known() const { return m_known; }
    int twinsSkipped() const { return m_twinsSkipped; }

    // Upper case, only the digits and the letters A to Z kept.
    static QString cleanCode(const QString &text);

private:
    bool import(const QString &fileName);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress m_progress;
    int m_created = 0;
    int m_known = 0;
    int m_twinsSkipped = 0;
};
