/*
 * Turns database contents into text, so that tests can compare them as plain strings, and builds
 * the paths of input files. Both text functions query through the connection of the
 * PreparationTestDb they are given, so they also see what its open transaction has written.
 */
#include "tests/importers/importerstestsupport.h"

#include "platform/db/result.h"

#include <QDir>

namespace ImportersTest {

QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("MIRVO_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/fixtures/importers/") + name);
}

QStringList writtenTables()
{
    return {QStringLiteral("supports"),     QStringLiteral("titres"),
            QStringLiteral("titresupport"), QStringLiteral("codes"),
            QStringLiteral("artists"),      QStringLiteral("contrats"),
            QStringLiteral("beneficiaires"), QStringLiteral("provisions")};
}

QString snapshot(PreparationTestDb &db, const QStringList &tables)
{
    QString text;
    for (const QString &table : tables) {
        // Casting the whole row to text puts its columns in one value, and ordering by that value
        // makes the result independent of the order in which the server returns rows.
        const db::Result result = db.connection().exec(
            QStringLiteral("SELECT t::text FROM %1 t ORDER BY 1").arg(table));
        text += table + QStringLiteral(":\n");
        for (int r = 0; r < result.rowCount(); ++r)
            text += result.text(r, 0) + QLatin1Char('\n');
    }
    return text;
}

QString rows(PreparationTestDb &db, const QString &sql)
{
    const db::Result result = db.connection().exec(sql);
    QStringList lines;
    for (int r = 0; r < result.rowCount(); ++r) {
        QStringList fields;
        // The dash keeps NULL apart from an empty string, which leaves nothing between the bars.
        for (int c = 0; c < result.columnCount(); ++c)
            fields.append(result.isNull(r, c) ? QStringLiteral("-") : result.text(r, c));
        lines.append(fields.join(QLatin1Char('|')));
    }
    return lines.join(QStringLiteral(" ; "));
}

} // namespace ImportersTest
