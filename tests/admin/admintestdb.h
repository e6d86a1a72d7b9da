#pragma once

#include "tests/support/testserver.h"

#include "platform/db/connection.h"
#include "platform/db/connectionparams.h"

#include <QString>

#include <memory>

// A fresh copy of the template holding the product's schema, and a connection to it as the
// password role with the program's search path.
class AdminTestDb
{
public:
    explicit AdminTestDb(const QString &templateName = schemaTemplate());

    static QString schemaTemplate() { return qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"); }

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_database.name(); }
    db::ConnectionParams params() const;
    db::Connection &connection() { return *m_connection; }
    // A second connection of its own to the same database.
    std::unique_ptr<db::Connection> openAnother() const;

private:
    TestDatabase m_database;
    std::unique_ptr<db::Connection> m_connection;
    QString m_error;
};
