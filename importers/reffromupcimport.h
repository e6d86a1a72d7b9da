#pragma once

#include "importers/importprogress.h"

#include <QString>

class Notifier;

namespace db {
class Connection;
}

// Catalogue references attached to supports from a two-column workbook (A the UPC, B the
// reference, first row a header): a known UPC whose reference is not yet a "REF" code gets it
// as a code of the same support, and the support's own `ref` when it has none. Rows with an
// empty reference are skipped. One transaction per run.
class RefFromUpcImport
{
public:
    RefFromUpcImport(db::Connection &connection, Notifier &notifier);

    ImportProgress &progress() { return m_progress; }
    bool run(const QString &fileName);

    int added() const { return m_added; }
    int known() const { return m_known; }
    int unknownUpcs() const { return m_unknown; }
    int supportsUpdated() const { return m_supports; }

private:
    bool import(const QString &fileName);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress m_progress;
    int m_added = 0;
    int m_known = 0;
    int m_unknown = 0;
    int m_supports = 0;
};
