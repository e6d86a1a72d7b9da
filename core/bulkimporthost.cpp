/*
 * Stores each bulk import run as one transaction: a row in imports, then its lines in bulkdata.
 * Start opens the transaction and gets the run's id, Post only gathers lines in memory, and Stop
 * loads them and commits, or rolls everything back. The callbacks wrap these three methods for the
 * importer.
 */
#include "core/bulkimporthost.h"

#include "platform/db/connection.h"
#include "platform/db/copyloader.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

namespace {

const QString BulkTable = QStringLiteral("bulkdata");

} // namespace

BulkImportHost::BulkImportHost(db::Connection &connection)
    : m_connection(connection)
{
}

BulkImportHost::~BulkImportHost() = default; // an open run's transaction rolls back

void BulkImportHost::BulkImportStart(const QString &Filename, const QString &TabName)
{
    // A run whose stop never came is undone before the next one starts.
    m_transaction.reset();
    m_vtBulk.clear();

    // Kept local until the insert has succeeded. If it throws, the transaction is rolled back here
    // and m_transaction stays empty, so a later stop does nothing.
    auto transaction = std::make_unique<db::Transaction>(m_connection);
    db::Query insert(QStringLiteral("INSERT INTO imports (type,filename,tabname) values "
                                    "(:type,:filename,:tabname) RETURNING idimport"));
    insert.bind(QStringLiteral("type"), QStringLiteral("BulkImport"));
    insert.bind(QStringLiteral("filename"), Filename);
    insert.bind(QStringLiteral("tabname"), TabName);
    const db::Result result = m_connection.exec(insert);
    m_idimport = result.toInt(0, 0);
    m_transaction = std::move(transaction);
}

void BulkImportHost::BulkImportPost(int lineenumber, const QString &json)
{
    // Each line takes the id of the run in progress, so Start has to come first.
    m_vtBulk.push_back({m_idimport, lineenumber, json});
}

void BulkImportHost::BulkImportStop(bool Success)
{
    // Whatever happens below, the run's transaction ends here: committed, or rolled back
    // when it goes out of scope.
    std::unique_ptr<db::Transaction> transaction = std::move(m_transaction);
    if (!transaction)
        return;
    if (Success) {
        // If loading throws, commit is not reached and the local transaction undoes the imports
        // row as well. The gathered lines then stay until the next start clears them.
        loadRecords();
        transaction->commit();
    } else {
        transaction->rollback();
    }
    m_vtBulk.clear();
}

void BulkImportHost::loadRecords()
{
    // Reads the table's real columns, without system or dropped ones. to_regclass gives NULL for a
    // missing table, so no row comes back and the usage error below is raised.
    db::Query columnsQuery(
        QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(:table) "
                       "AND attnum > 0 AND NOT attisdropped ORDER BY attnum"));
    columnsQuery.bind(QStringLiteral("table"), BulkTable);
    const db::Result found = m_connection.exec(columnsQuery);
    QStringList columns;
    for (int r = 0; r < found.rowCount(); ++r)
        columns << found.text(r, 0);
    // Left out of the load so that the database fills it with the column's default.
    columns.removeOne(QStringLiteral("idbulkdata"));
    if (columns.isEmpty())
        throw db::DbError::usage(QStringLiteral("table %1 has no column to load").arg(BulkTable));

    enum class Field { Import, Row, Data, None };
    std::vector<Field> fields;
    for (const QString &name : columns) {
        if (name == QLatin1String("idimport"))
            fields.push_back(Field::Import);
        else if (name == QLatin1String("rownumber"))
            fields.push_back(Field::Row);
        else if (name == QLatin1String("data"))
            fields.push_back(Field::Data);
        else
            fields.push_back(Field::None);
    }

    db::CopyLoader loader(m_connection, BulkTable, columns);
    // One row buffer serves all records; every slot is assigned again each time, so no value
    // carries over.
    std::vector<Variant> values(fields.size());
    for (const Record &record : m_vtBulk) {
        for (size_t i = 0; i < fields.size(); ++i) {
            switch (fields[i]) {
            case Field::Import:
                values[i] = Variant(qint32(record.idimport));
                break;
            case Field::Row:
                values[i] = Variant(qint32(record.rownumber));
                break;
            case Field::Data:
                values[i] = Variant(record.data);
                break;
            case Field::None:
                // A column this code does not know is loaded as an explicit NULL, so its default
                // does not apply.
                values[i] = Variant::null();
                break;
            }
        }
        loader.addRow(values);
    }
    // Has to come before the caller's commit, so that the load is complete within the run's
    // transaction.
    loader.finish();
}

TBulkImporterStartCallback BulkImportHost::startCallback()
{
    // The three callbacks capture this, so they must not be called after the host is destroyed.
    return [this](const QString &Filename, const QString &TabName) {
        BulkImportStart(Filename, TabName);
    };
}

TBulkImporterPostCallback BulkImportHost::postCallback()
{
    return [this](int lineenumber, const QString &json) { BulkImportPost(lineenumber, json); };
}

TBulkImporterStopCallback BulkImportHost::stopCallback()
{
    return [this](bool Success) { BulkImportStop(Success); };
}
