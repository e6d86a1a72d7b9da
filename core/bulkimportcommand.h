#pragma once

class QSettings;
class QWidget;

namespace db {
class Connection;
}

// The main window's "Bulk import" command: shows the bulk importer modally over `parent`,
// with `storage` keeping its settings (group "BulkImporter"), and stores every run on
// `connection` through a BulkImportHost. Returns when the user closes the importer; a run
// still open then is rolled back. Errors reach the user through the notifier.
void runBulkImport(db::Connection &connection, QWidget *parent, QSettings &storage);
