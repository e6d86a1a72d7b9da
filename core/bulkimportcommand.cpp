/*
 * Runs the importer with a host declared first, so that the host outlives the importer holding its
 * callbacks.
 */
#include "core/bulkimportcommand.h"

#include "core/bulkimporthost.h"

#include "import_engine/bulk/tfbulkimporter.h"

void runBulkImport(db::Connection &connection, QWidget *parent, QSettings &storage)
{
    BulkImportHost host(connection);
    TFBulkImporter importer(parent, &storage);
    importer.DoImport(host.startCallback(), host.postCallback(), host.stopCallback());
}
