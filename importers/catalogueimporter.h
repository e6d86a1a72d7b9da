#pragma once

#include "importers/catalogueimport.h"
#include "importers/importprogress.h"

#include <QString>

class Notifier;

namespace db {
class Connection;
}

// The catalogue import as the window runs it: the format and file chosen, the reader that
// fits them, one transaction around the run, and the summary once it is committed. An error
// rolls the whole run back (no batch row, support, title, link or code stays) and is shown;
// "Interrompre" ends the rows early and commits what was reached.
class CatalogueImporter
{
public:
    // The items of the format list, by index.
    enum class Format { None = -1, Believe = 0, Idol = 1, Universal = 2 };

    CatalogueImporter(db::Connection &connection, Notifier &notifier);

    ImportProgress &progress() { return m_progress; }
    void setUpdate(bool update) { m_run.setUpdate(update); }

    // True when a run was committed; false when nothing was written (no format, a refused
    // header, an error).
    bool run(Format format, const QString &fileName);
    bool running() const { return m_running; }

    const CatalogueImport &lastRun() const { return m_run; }

private:
    bool read(Format format, const QString &fileName);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress m_progress;
    CatalogueImport m_run;
    bool m_running = false;
};
