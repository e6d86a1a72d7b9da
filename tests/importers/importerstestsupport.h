#pragma once

#include "tests/core/preparationtestdb.h"

#include <QString>
#include <QStringList>

// What the importers' tests share: the input files made by tests/fixtures/importers, and
// the rows of the tables an import writes, as text, to compare a database before and after.
namespace ImportersTest {

QString fixture(const QString &name);

// Every row of each table, one line per row in a stable order.
QString snapshot(PreparationTestDb &db, const QStringList &tables);
// The tables that the importers write, `imports` aside.
QStringList writtenTables();

// The rows of one query as "a|b|c" lines joined by " ; " (NULL shown as "-").
QString rows(PreparationTestDb &db, const QString &sql);

} // namespace ImportersTest
