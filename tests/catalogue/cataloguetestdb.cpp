/*
 * Creates a database from the schema template and runs the sample script in it, then looks up and
 * adds list templates over the same connection. A failure while building is kept as text, so
 * isValid() must be checked before any query.
 */
#include "tests/catalogue/cataloguetestdb.h"

#include "platform/db/query.h"
#include "platform/db/scriptrunner.h"

CatalogueTestDb::CatalogueTestDb()
    : m_db(PreparationTestDb::Template::Schema)
{
    if (!m_db.isValid()) {
        m_error = m_db.error();
        return;
    }
    try {
        db::ScriptRunner(m_db.connection()).runFile(samplePath());
    } catch (const std::exception &e) {
        // The object stays constructed but invalid, with the script's error as its text.
        m_error = QString::fromUtf8(e.what());
    }
}

QString CatalogueTestDb::samplePath()
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/catalogue/sample.sql");
}

int CatalogueTestDb::defaultTemplate(const QString &mainTable)
{
    db::Query query("SELECT idlisttemplate FROM listtemplates WHERE maintable = :t "
                    "AND name = 'default'");
    query.bind(QStringLiteral("t"), mainTable);
    const db::Result result = connection().exec(query);
    // -1 stands both for no default template and for more than one.
    return result.rowCount() == 1 ? result.toInt(0, 0) : -1;
}

int CatalogueTestDb::addTemplate(const QString &mainTable, const QString &name,
                                 const QStringList &fields)
{
    // The single :t fills both columns, and RETURNING gives the id that the field rows below refer
    // to.
    db::Query insert("INSERT INTO listtemplates (name, maintable, virtualtablename) "
                     "VALUES (:name, :t, :t) RETURNING idlisttemplate");
    insert.bind(QStringLiteral("name"), name);
    insert.bind(QStringLiteral("t"), mainTable);
    const int id = connection().exec(insert).toInt(0, 0);
    for (const QString &field : fields) {
        db::Query row("INSERT INTO ltfields (idlisttemplate, fieldname) VALUES (:id, :f)");
        row.bind(QStringLiteral("id"), id);
        row.bind(QStringLiteral("f"), field);
        connection().exec(row);
    }
    return id;
}
