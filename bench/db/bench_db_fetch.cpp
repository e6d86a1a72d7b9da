// Reading 1,000,000 rows of 10 columns into a dataset, beside psql's \copy of the same query
// to a file, on the same server in the same run. The dataset keeps the rows as libpq received
// them and converts a value when it is read, so its figure is the time until every row is in
// the dataset; a second figure adds reading every value once as a Variant.
#include "bench/db/benchserver.h"
#include "platform/db/dataset.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rows = 1000000;
const QString Query = QStringLiteral("SELECT * FROM fetchrows ORDER BY id");
QString g_database;
QString g_file;
double g_ours = 0;
double g_scan = 0;
double g_psql = 0;

void BM_DatasetFetch(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        db::Dataset dataset(conn);
        dataset.setSql(Query);
        dataset.open();
        const double fetched = timer.nsecsElapsed() / 1e9;
        qint64 nulls = 0;
        for (int row = 0; row < dataset.rowCount(); ++row) {
            for (int field = 0; field < dataset.fieldCount(); ++field) {
                const Variant value = dataset.value(row, field);
                nulls += value.isNull();
                benchmark::DoNotOptimize(value);
            }
        }
        const double scanned = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(fetched);
        if (dataset.rowCount() != Rows || nulls != Rows / 5)
            state.SkipWithError("wrong rows");
        g_ours = std::max(g_ours, Rows / fetched);
        g_scan = std::max(g_scan, Rows / scanned);
    }
    state.counters["rows/s"] = g_ours;
    state.counters["scan rows/s"] = g_scan;
}

void BM_PsqlCopyTo(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = BenchServer::runPsql(
            g_database, QStringLiteral("\\copy (%1) TO '%2'").arg(Query, g_file));
        state.SetIterationTime(seconds);
        g_psql = std::max(g_psql, Rows / seconds);
    }
    state.counters["rows/s"] = g_psql;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchServer::start(&argc, argv))
        return 1;
    QTemporaryDir dir;
    g_file = QDir(dir.path()).filePath(QStringLiteral("fetch.txt"));
    BenchServer::Database database(QStringLiteral("bench_db_fetch"));
    g_database = database.name();
    {
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        BenchServer::makeRows(conn, QStringLiteral("fetchrows"), Rows);
    }
    runBenchmarkPair("dataset_fetch", BM_DatasetFetch, "psql_copy_to", BM_PsqlCopyTo);
    std::printf("dataset fetch, rows ready to browse (best of 3): %.0f rows/s\n", g_ours);
    std::printf("dataset fetch and every value read once (best of 3): %.0f rows/s, "
                "ratio to psql %.2f\n",
                g_scan, g_scan / g_psql);
    std::printf("psql \\copy to file (best of 3): %.0f rows/s\n", g_psql);
    BenchServer::printSummary("db_fetch", g_ours, "psql \\copy to", g_psql);
    return 0;
}
