#pragma once

#include "tests/core/preparationtestdb.h"

#include <QStringList>

#include <memory>

// A fresh database with the product's schema and the sample catalogue
// (tests/fixtures/catalogue/sample.sql), its connection on the product's search path.
class CatalogueTestDb
{
public:
    CatalogueTestDb();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    db::Connection &connection() { return m_db.connection(); }
    PreparationTestDb &database() { return m_db; }

    // The first cell of a statement as text ("<NULL>" for NULL).
    QString value(const QString &sql) { return m_db.value(sql); }
    // The seeded "default" template of a main table.
    int defaultTemplate(const QString &mainTable);
    // A new template of a main table listing `fields` in this order.
    int addTemplate(const QString &mainTable, const QString &name, const QStringList &fields);

    static QString samplePath();

private:
    PreparationTestDb m_db;
    QString m_error;
};

#define REQUIRE_CATALOGUE_DATABASE(db)                                                             \
    do {                                                                                           \
        if (!PreparationTestDb::schemaTemplateAvailable())                                         \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
        QVERIFY2((db).isValid(), qPrintable((db).error()));                                        \
    } while (false)
