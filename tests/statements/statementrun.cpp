/*
 * Loads the statement SQL into a test database, drives calculation runs on it and reads results
 * back as text. The load comes first, because a run calls functions that the scripts install; a
 * run is then built, given its parameters and waited for. Script errors come back as text and run
 * failures as false, while a failed query becomes an "ERROR: " row that a test comparison will
 * show.
 */
#include "tests/statements/statementrun.h"

#include "tests/core/preparationtestdb.h"

#include "platform/db/connection.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace statementrun {

QString load(PreparationTestDb &db, const QStringList &fixtures)
{
    QStringList scripts = {QStringLiteral("data/sql/decomptes-new.sql"),
                           QStringLiteral("data/sql/decomptes-1.0.sql"),
                           QStringLiteral("tests/fixtures/statements/common.sql")};
    for (const QString &fixture : fixtures)
        scripts << QStringLiteral("tests/fixtures/statements/") + fixture;
    for (const QString &script : scripts) {
        QFile file(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QLatin1Char('/') + script);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + script;
        // The path is set in front of each script, so unqualified names resolve to mirvo first and
        // public second whatever an earlier script did.
        const QString error = db.exec(QStringLiteral("SET search_path = mirvo, public;\n") +
                                      QString::fromUtf8(file.readAll()));
        if (!error.isEmpty())
            return script + QStringLiteral(": ") + error;
    }
    return QString();
}

std::unique_ptr<CalculationRun> make(PreparationTestDb &db, Notifier &notifier)
{
    // The last argument, false, makes the setting last for the whole session instead of one
    // transaction.
    auto session = [](db::Connection &connection) {
        connection.exec(QStringLiteral("SELECT set_config('search_path', 'mirvo,public', false)"));
    };
    CalculationRun::Settings settings;
    settings.owner = TestServer::passwordUser();
    settings.schema = PreparationTestDb::schemaPath();
    return std::make_unique<CalculationRun>(db.connection(), notifier, db.params(), session,
                                            settings);
}

bool calculate(CalculationRun &run, const CalculationRun::Choice &choice, int timeoutMs)
{
    QSignalSpy finished(&run, &CalculationRun::finished);
    // False stands for a refused start, a timeout or a run that ended unsuccessfully; the caller
    // cannot tell which. A timeout does not stop the run.
    if (!run.start(choice))
        return false;
    if (!finished.wait(timeoutMs))
        return false;
    return finished.first().first().toBool();
}

CalculationRun::Choice choice(const QList<int> &beneficiaries, const QDate &dateMax,
                              bool recalculate, const QDate &dateMin)
{
    CalculationRun::Choice c;
    c.beneficiaries = beneficiaries;
    c.dateMax = dateMax;
    // Without a valid lower date, as with the default argument, the period starts on 1 January
    // 2000.
    c.dateMin = dateMin.isValid() ? dateMin : QDate(2000, 1, 1);
    c.recalculate = recalculate;
    return c;
}

QStringList rows(PreparationTestDb &db, const QString &sql)
{
    QStringList out;
    try {
        const db::Result result = db.connection().exec(sql);
        for (int r = 0; r < result.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < result.columnCount(); ++c)
                row << (result.isNull(r, c) ? QStringLiteral("<null>") : result.text(r, c));
            out << row.join(QLatin1Char('|'));
        }
    } catch (const std::exception &e) {
        out << QStringLiteral("ERROR: ") + QString::fromUtf8(e.what());
    }
    return out;
}

} // namespace statementrun
