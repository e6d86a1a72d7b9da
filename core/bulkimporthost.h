#pragma once

#include "import_engine/bulk/bulkimportercallbacks.h"

#include <QString>

#include <memory>
#include <vector>

namespace db {
class Connection;
class Transaction;
} // namespace db

// The host of the bulk importer: each run opens a transaction on the connection and an
// `imports` row of type "BulkImport", gathers the rows in memory, and at its end loads them
// into `bulkdata` in one COPY and commits, or rolls everything back. No row reaches the server
// before the stop callback. A run left open (the importer failed between start and stop, or
// the host goes away) is rolled back, so the connection never stays inside its transaction.
class BulkImportHost
{
public:
    // One row of the run, as it goes to `bulkdata`.
    struct Record
    {
        int idimport = 0;
        int rownumber = 0;
        QString data;
    };

    explicit BulkImportHost(db::Connection &connection);
    ~BulkImportHost();
    BulkImportHost(const BulkImportHost &) = delete;
    BulkImportHost &operator=(const BulkImportHost &) = delete;

    // Raise the database layer's errors; a start that fails leaves no transaction open.
    void BulkImportStart(const QString &Filename, const QString &TabName);
    void BulkImportPost(int lineenumber, const QString &json);
    // Success: loads the rows and commits; otherwise rolls back. An error of the load or the
    // commit rolls back too before it reaches the caller. Nothing happens without a run.
    void BulkImportStop(bool Success);

    // The three callbacks bound to this host, for TFBulkImporter::DoImport.
    TBulkImporterStartCallback startCallback();
    TBulkImporterPostCallback postCallback();
    TBulkImporterStopCallback stopCallback();

    bool isRunOpen() const { return m_transaction != nullptr; }
    int idimport() const { return m_idimport; }
    const std::vector<Record> &vtBulk() const { return m_vtBulk; }

private:
    void loadRecords();

    db::Connection &m_connection;
    std::unique_ptr<db::Transaction> m_transaction;
    std::vector<Record> m_vtBulk;
    int m_idimport = 0;
};
