// The grid on 1,000,000 generated sales lines: the rows opened into the grid's model, then
// sorted on a text column, filtered "contains" on it and summed by distributor, each timed,
// beside a peer on the same input in the same run: psql's \copy of the same query to
// /dev/null for the open (with the peak memory beside PQresultMemorySize), and std::sort,
// a linear scan and a hash sum over the same values held in std::vector for the others.
// Figures are the best of three runs; the rows keep the numbers of a field once decoded and
// the texts of a filtered field once copied, so the sum's and the filter's first runs (which
// decode or copy them) are printed too.
#include "bench/db/benchserver.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Measures four grid operations, each beside a simpler peer doing comparable work on the same
// data. main fills a table on the server, opens it once into g_source and copies the needed fields
// into vectors for the peers; the open benchmark runs the query again for itself. Every benchmark
// puts its times in a Figure, which main prints after all runs. The filter and the sum also leave
// their results in g_filtered and g_gridTotal, which the peers compare with their own, so each
// grid benchmark has to run before its peer.
constexpr int Rows = 1000000;
// The text is also placed inside psql's \copy, which must stand on one line, so the joined pieces
// hold no line break. ORDER BY fixes the row order for both sides.
const QString Query = QStringLiteral(
    "SELECT idvente, idsupport, qte, montant, datevente, idpays, iddistributeur, idtitre, "
    "isstream, date_saisie, isrc, title, artists, currency FROM ventes ORDER BY idvente");
// Written in lower case because the linear scan looks for it as it stands in titles already folded
// to lower case. Row 90, for example, has the title "Nuit 12689" and is kept.
const QString Needle = QStringLiteral("nuit 12");

QString g_database;
// Still open when main returns and its Database object drops the database; the drop uses WITH
// (FORCE), which ends such remaining sessions.
std::unique_ptr<db::Connection> g_connection;

// The rows opened once for the sort, filter and sum figures, and the same values in
// std::vector for their peers.
std::unique_ptr<grid::ResultRowSource> g_source;
// The four vectors run in parallel: index i in each of them is row i of g_source, so they must be
// filled together.
std::vector<std::string> g_titles;
std::vector<std::string> g_foldedTitles; // ASCII letters in lower case
std::vector<int> g_distributors;
std::vector<double> g_amounts;

struct Figure
{
    double best = 0;  // seconds
    double first = 0; // the first run, before anything was decoded and kept
    // Zero means that no run has been recorded yet in either field. Runs of 0.9, 0.4 and 0.5
    // seconds leave first at 0.9 and best at 0.4.
    void keep(double seconds)
    {
        if (first == 0)
            first = seconds;
        best = best == 0 ? seconds : std::min(best, seconds);
    }
};
Figure g_open, g_copy, g_sort, g_stdSort, g_filter, g_scan, g_sum, g_hashSum;
double g_peakBytes = 0;
double g_resultBytes = 0;

// The resident set's high-water mark, reset before each open.
void resetPeak()
{
    // The write is buffered and reaches the kernel when the file closes at the end of the
    // function, so the mark is reset before the caller reads the baseline. If the file cannot be
    // opened, the mark keeps its earlier height.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double statusKiB(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The name must include its colon, as in "VmHWM:", so that only the padded number and its
        // unit remain; the number is in KiB. A name that is not found gives 0.
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

void BM_GridOpen(benchmark::State &state)
{
    for (auto _ : state) {
        resetPeak();
        // By now g_source and the vectors already take up memory, and subtracting this baseline
        // leaves them out of the figure.
        const double before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        // The clock covers the query, the transfer of the rows and the building of the view and
        // model. The model refers to the view and the view to the source, so they are declared in
        // this order and destroyed in the reverse one.
        grid::ResultRowSource source(g_connection->exec(Query));
        grid::GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        grid::GridModel model(&view);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_open.keep(seconds);
        // Read while the source, the view and the model are all alive, and converted from KiB to
        // bytes to match PQresultMemorySize.
        const double peak = (statusKiB("VmHWM:") - before) * 1024.0;
        // Memory the allocator keeps after one run can raise the next baseline and hide part of
        // the growth, so the largest figure of the runs is kept.
        g_peakBytes = std::max(g_peakBytes, peak);
        g_resultBytes = double(PQresultMemorySize(source.result().handle()));
        if (model.rowCount() != Rows)
            state.SkipWithError("wrong rows");
    }
    state.counters["ms"] = g_open.best * 1000;
}

void BM_PsqlCopy(benchmark::State &state)
{
    for (auto _ : state) {
        // The time is that of the whole psql process, its start and connection included, whereas
        // the grid uses a connection that is already open.
        const double seconds =
            BenchServer::runPsql(g_database, QStringLiteral("\\copy (%1) TO '/dev/null'").arg(Query));
        state.SetIterationTime(seconds);
        g_copy.keep(seconds);
    }
    state.counters["ms"] = g_copy.best * 1000;
}

void BM_GridSort(benchmark::State &state)
{
    for (auto _ : state) {
        // A new view for each run starts without a sort, while the rows in g_source are shared by
        // all runs. Only setSort is timed.
        grid::GridView view;
        view.setSource(g_source.get());
        QElapsedTimer timer;
        timer.start();
        view.setSort({grid::SortSpec{QStringLiteral("title"), Qt::AscendingOrder}});
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_sort.keep(seconds);
    }
    state.counters["ms"] = g_sort.best * 1000;
}

void BM_StdSort(benchmark::State &state)
{
    for (auto _ : state) {
        // Sorting changes the vector, so each run works on a fresh copy made before the clock
        // starts; otherwise later runs would sort sorted data.
        std::vector<std::string> titles = g_titles;
        QElapsedTimer timer;
        timer.start();
        // std::string compares bytes, so titles beginning with the two-byte "É" come after those
        // beginning with "z".
        std::sort(titles.begin(), titles.end());
        const double seconds = timer.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(titles.data());
        state.SetIterationTime(seconds);
        g_stdSort.keep(seconds);
    }
    state.counters["ms"] = g_stdSort.best * 1000;
}

int g_filtered = 0;

void BM_GridFilter(benchmark::State &state)
{
    for (auto _ : state) {
        grid::GridView view;
        view.setSource(g_source.get());
        view.createColumnsFromSource();
        QElapsedTimer timer;
        timer.start();
        view.setColumnFilter(QStringLiteral("title"), grid::FilterOperator::Contains, Needle);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_filter.keep(seconds);
        // Taken after the clock has stopped and left for BM_LinearScan to compare with its own
        // count.
        g_filtered = view.viewCount();
    }
    state.counters["ms"] = g_filter.best * 1000;
}

void BM_LinearScan(benchmark::State &state)
{
    const std::string needle = Needle.toStdString();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<int> kept;
        kept.reserve(g_titles.size());
        for (size_t i = 0; i < g_foldedTitles.size(); ++i) {
            if (g_foldedTitles[i].find(needle) != std::string::npos)
                kept.push_back(int(i));
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(kept.data());
        state.SetIterationTime(seconds);
        g_scan.keep(seconds);
        // The counts are compared only when the grid's filter has left a positive one, so the scan
        // can also be run alone.
        if (int(kept.size()) != g_filtered && g_filtered > 0)
            state.SkipWithError("the grid and the scan disagree");
    }
    state.counters["ms"] = g_scan.best * 1000;
}

double g_gridTotal = 0;

void BM_GridSum(benchmark::State &state)
{
    for (auto _ : state) {
        grid::GridView view;
        view.setSource(g_source.get());
        view.createColumnsFromSource();
        const int montant = view.columnIndex(u"montant");
        QElapsedTimer timer;
        timer.start();
        // The total is defined before the grouping is set, and both calls are timed together with
        // the reading of the group values.
        view.setGroupTotals({grid::GroupTotal{QStringLiteral("montant"), grid::TotalKind::Sum}});
        view.setGroupFields({QStringLiteral("iddistributeur")});
        double total = 0;
        // The data has 37 distributors, so this adds up 37 group sums; the grand total is what
        // BM_HashSum checks.
        for (int group : view.topGroups())
            total += view.groupValue(group, montant).toDouble();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_sum.keep(seconds);
        g_gridTotal = total;
    }
    state.counters["ms"] = g_sum.best * 1000;
}

void BM_HashSum(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unordered_map<int, double> sums;
        for (size_t i = 0; i < g_amounts.size(); ++i)
            sums[g_distributors[i]] += g_amounts[i];
        double total = 0;
        for (const auto &[key, sum] : sums)
            total += sum;
        const double seconds = timer.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(total);
        state.SetIterationTime(seconds);
        g_hashSum.keep(seconds);
        // The two sides may add doubles in a different order, so the totals may differ by one part
        // in a thousand: about 6,800 on a total near 6.82 million. A grid total of 0 skips the
        // check, as when the hash sum runs alone.
        if (std::abs(total - g_gridTotal) > 1e-3 * std::abs(total) && g_gridTotal != 0)
            state.SkipWithError("the grid and the hash sum disagree");
    }
    state.counters["ms"] = g_hashSum.best * 1000;
}

void registerFigure(const char *name, void (*function)(benchmark::State &))
{
    // Manual time makes the library report what SetIterationTime was given, which leaves out the
    // setup in each body. The function is called once per repetition with one iteration, so
    // results must live in globals to be compared across the three.
    benchmark::RegisterBenchmark(name, function)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
}

void printTimes(const char *topic, const Figure &ours, const char *peer, const Figure &theirs)
{
    // The ratio is the grid's time over the peer's: 300 ms against 200 ms prints 1.50, and a
    // figure below 1 means the grid was faster.
    std::printf("%s: %.1f ms; %s: %.1f ms; ratio %.2f\n", topic, ours.best * 1000, peer,
                theirs.best * 1000, ours.best / theirs.best);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchServer::start(&argc, argv))
        return 1;
    BenchServer::Database database(QStringLiteral("bench_grid"));
    g_database = database.name();
    g_connection = std::make_unique<db::Connection>(BenchServer::params(g_database));
    g_connection->open();
    g_connection->exec(QStringLiteral(
        "CREATE TABLE ventes (idvente integer PRIMARY KEY, idsupport integer, qte integer, "
        "montant double precision, datevente date, idpays integer, iddistributeur integer, "
        "idtitre integer, isstream boolean DEFAULT false, date_saisie timestamp DEFAULT now(), "
        "isrc varchar(40), title varchar(200), artists varchar(100), currency varchar(20))"));
    // The text does not pass through arg(), so a single % is enough for modulo. The count in
    // generate_series is written out and must stay equal to Rows. The cast to bigint is needed
    // because 1,000,000 * 7919 does not fit in a 32-bit integer.
    g_connection->exec(QStringLiteral(
        "INSERT INTO ventes SELECT g, g % 5000, 1 + g % 13, round((g % 997) * 0.0137, 4), "
        "date '2020-01-01' + g % 1500, 1 + g % 240, 1 + g % 37, g % 20000, g % 3 = 0, "
        "timestamp '2024-01-01' + g * interval '1 second', "
        "'FR' || lpad((g % 99991)::text, 10, '0'), "
        "(ARRAY['Nuit', 'Été', 'Aube', 'zénith', 'Soleil'])[1 + g % 5] || ' ' || (g::bigint * 7919) % 100003, "
        "'Artiste ' || g % 8000, 'EUR' FROM generate_series(1, 1000000) g"));
    g_connection->exec(QStringLiteral("VACUUM ANALYZE ventes"));

    g_source = std::make_unique<grid::ResultRowSource>(g_connection->exec(Query));
    const int title = g_source->fieldIndex(u"title");
    const int distributor = g_source->fieldIndex(u"iddistributeur");
    const int amount = g_source->fieldIndex(u"montant");
    g_titles.reserve(Rows);
    for (int r = 0; r < g_source->rowCount(); ++r) {
        const char *data = nullptr;
        int length = 0;
        g_source->utf8(r, title, data, length);
        g_titles.emplace_back(data, size_t(length));
        // The filter ignores the case of ASCII letters: the scan reads titles folded so.
        std::string folded = g_titles.back();
        // Only the bytes A to Z change. The bytes of accented letters in UTF-8 lie outside that
        // range, so "Nuit 12689" becomes "nuit 12689" and "Été" stays as it is.
        for (char &c : folded)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        g_foldedTitles.push_back(std::move(folded));
        // Distributors run from 1 to 37, so narrowing the key to int loses nothing.
        qint64 key = 0;
        g_source->exact(r, distributor, key);
        g_distributors.push_back(int(key));
        double value = 0;
        g_source->number(r, amount, value);
        g_amounts.push_back(value);
    }

    // The library runs benchmarks in the order of registration, which puts each grid operation
    // before the peer that checks its result.
    registerFigure("grid_sort_title", BM_GridSort);
    registerFigure("std_sort", BM_StdSort);
    registerFigure("grid_filter_contains", BM_GridFilter);
    registerFigure("linear_scan", BM_LinearScan);
    registerFigure("grid_sum_by_distributor", BM_GridSum);
    registerFigure("hash_sum", BM_HashSum);
    registerFigure("grid_open", BM_GridOpen);
    registerFigure("psql_copy_to_devnull", BM_PsqlCopy);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("rows: %d; kept by \"contains '%s'\": %d\n", Rows, qPrintable(Needle), g_filtered);
    printTimes("grid sort on a text column", g_sort, "std::sort of std::string", g_stdSort);
    std::printf("grid filter contains, first run (the field's texts copied then): %.1f ms\n",
                g_filter.first * 1000);
    printTimes("grid filter contains", g_filter, "linear scan with std::string::find", g_scan);
    std::printf("grid sum by distributor, first run (amounts and distributors decoded then): "
                "%.1f ms\n",
                g_sum.first * 1000);
    printTimes("grid sum by distributor", g_sum, "hash sum", g_hashSum);
    std::printf("grid open peak memory: %.1f MB; PQresultMemorySize: %.1f MB; ratio %.2f\n",
                g_peakBytes / 1048576.0, g_resultBytes / 1048576.0, g_peakBytes / g_resultBytes);
    printTimes("grid open", g_open, "psql \\copy to /dev/null", g_copy);
    return 0;
}
