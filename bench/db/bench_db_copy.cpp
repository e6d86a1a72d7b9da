// Loading 1,000,000 rows of 10 columns with the COPY loader, beside psql's \copy of the same
// rows from a file, into the same empty table on the same server in the same run.
#include "bench/db/benchserver.h"
#include "platform/db/copyloader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times two ways of filling the same table and keeps the best rate of each in g_ours and g_psql.
// main makes the source rows on the server, then takes them out twice: as a text file for psql and
// as Variants in g_rows for the loader. Each timed load starts from an emptied loadrows, and each
// side checks that the full row count arrived.
constexpr int Rows = 1000000;
// The names follow the column order of the table made by makeRows, because g_rows is filled from
// SELECT * and its values are matched to these names by position.
const QStringList Columns{"id",   "qte",     "montant", "prix", "nom",
                          "code", "created", "flag",    "big",  "note"};
QString g_database;
QString g_file;
std::vector<std::vector<Variant>> g_rows;
double g_ours = 0;
double g_psql = 0;

void emptyTarget()
{
    db::Connection conn(BenchServer::params(g_database));
    conn.open();
    conn.exec(QStringLiteral("TRUNCATE loadrows"));
    // Writes out the pages dirtied by the previous load now, so that this work does not fall into
    // the next timed one.
    conn.exec(QStringLiteral("CHECKPOINT"));
}

qint64 loadedRows()
{
    db::Connection conn(BenchServer::params(g_database));
    conn.open();
    return conn.exec(QStringLiteral("SELECT count(*) FROM loadrows")).toInt64(0, 0);
}

void BM_CopyLoader(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyTarget();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // The connection is opened inside the timed part because psql also has to connect within
        // its own measured time.
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        db::CopyLoader loader(conn, QStringLiteral("loadrows"), Columns);
        for (const auto &row : g_rows)
            loader.addRow(row);
        const qint64 loaded = loader.finish();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (loaded != Rows)
            state.SkipWithError("wrong count");
        g_ours = std::max(g_ours, Rows / seconds);
    }
    state.counters["rows/s"] = g_ours;
}

void BM_PsqlCopyFrom(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyTarget();
        state.ResumeTiming();
        const double seconds = BenchServer::runPsql(
            g_database, QStringLiteral("\\copy loadrows FROM '%1'").arg(g_file));
        state.SetIterationTime(seconds);
        g_psql = std::max(g_psql, Rows / seconds);
    }
    // Every iteration empties the table first, so one count after the loop sees the rows of the
    // last iteration alone.
    if (loadedRows() != Rows)
        state.SkipWithError("wrong count");
    state.counters["rows/s"] = g_psql;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchServer::start(&argc, argv))
        return 1;
    QTemporaryDir dir;
    g_file = QDir(dir.path()).filePath(QStringLiteral("rows.txt"));
    BenchServer::Database database(QStringLiteral("bench_db_copy"));
    g_database = database.name();
    {
        // The same rows for both: made on the server, written to a file by psql, and read
        // into values for the loader.
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        BenchServer::makeRows(conn, QStringLiteral("sourcerows"), Rows);
        // LIKE copies the column names and types but no rows, so both loads meet the same layout.
        conn.exec(QStringLiteral("CREATE TABLE loadrows (LIKE sourcerows)"));
        BenchServer::runPsql(g_database, QStringLiteral("\\copy sourcerows TO '%1'").arg(g_file));
        // The whole result stays in memory beside g_rows while it is copied; the enclosing block
        // releases it and the connection before the benchmarks start.
        db::Result source = conn.exec(QStringLiteral("SELECT * FROM sourcerows"));
        g_rows.resize(size_t(source.rowCount()));
        for (int row = 0; row < source.rowCount(); ++row) {
            auto &values = g_rows[size_t(row)];
            values.reserve(size_t(source.columnCount()));
            for (int c = 0; c < source.columnCount(); ++c)
                values.push_back(source.value(row, c));
        }
    }
    runBenchmarkPair("copy_loader", BM_CopyLoader, "psql_copy_from", BM_PsqlCopyFrom);
    std::printf("COPY loader (best of 3): %.0f rows/s\n", g_ours);
    std::printf("psql \\copy from file (best of 3): %.0f rows/s\n", g_psql);
    BenchServer::printSummary("db_copy", g_ours, "psql \\copy from", g_psql);
    return 0;
}
