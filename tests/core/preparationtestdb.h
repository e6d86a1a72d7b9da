#pragma once

#include "tests/support/testserver.h"

#include "core/pgconnectparams.h"

#include "platform/db/connection.h"
#include "platform/db/connectionparams.h"

#include <QTest>

#include <QString>

#include <memory>

// Skips a test while no server with the schema template is there, and fails it when its
// database could not be made.
#define REQUIRE_SCHEMA_DATABASE(db)                                                                \
    do {                                                                                           \
        if (!PreparationTestDb::schemaTemplateAvailable())                                         \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
        QVERIFY2((db) && (db)->isValid(), qPrintable((db) ? (db)->error() : QString()));           \
    } while (false)

// A fresh database for the tests of the preparation and of the data-module services: a copy
// of the empty template or of the template that holds the product's schema, a connection of
// the password role (a superuser) whose session has the product's search path, and on demand
// an owner role of its own whose name needs quoting. The role goes away with the database.
class PreparationTestDb
{
public:
    enum class Template { Empty, Schema };

    explicit PreparationTestDb(Template source, bool withOwner = false);
    ~PreparationTestDb();
    PreparationTestDb(const PreparationTestDb &) = delete;
    PreparationTestDb &operator=(const PreparationTestDb &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_database ? m_database->name() : QString(); }
    QString owner() const { return m_owner; }

    db::ConnectionParams params() const;
    // The program's view: the password role logs in, the owner role owns the schema.
    PgConnectParams pgParams() const;
    db::Connection &connection() { return *m_connection; }

    // Runs one statement as the password role on this database in a session of its own; the
    // server's error text, empty on success.
    QString exec(const QString &sql) const;
    // The first cell of a statement on the shared connection, as text ("<NULL>" for NULL).
    QString value(const QString &sql);

    static QString schemaPath() { return QStringLiteral("mirvo,public"); }
    // True when the server and the template holding the schema are there.
    static bool schemaTemplateAvailable();

private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<db::Connection> m_connection;
    QString m_owner;
    QString m_error;
};
