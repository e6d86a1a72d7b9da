// The sales list's search on 1,000,000 sales lines over the sample catalogue: the default
// template, a sale-date range and a title prefix, from the search to the rows in the list
// frame, beside psql's \copy of the same statement to /dev/null, on the same server in the
// same run.
#include "bench/db/benchserver.h"

#include "catalogue/tflisteventes.h"
#include "catalogue/tfrmsmartlist.h"

#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rows = 1000000;
QString g_database;
// BM_SalesSearch fills this on each pass and BM_PsqlCopy reads it, so the search has to run first;
// otherwise psql would be given an empty statement.
QString g_statement; // the list's statement with its values written in, for psql
int g_found = 0;
// Both times start far above any real one, so the first std::min() takes the first measurement.
double g_ours = 1e9;
double g_psql = 1e9;

// The filter is reset first, so that only these three criteria count. BM_SalesSearch writes the
// same values by hand into the SQL for psql: a change here has to be made there too, or the two
// sides no longer run the same search.
void setSearch(SalesFilter &filter)
{
    filter = SalesFilter();
    filter.dateMin = Variant(DateTime::fromDate(QDate(2023, 1, 1)));
    filter.dateMax = Variant(DateTime::fromDate(QDate(2023, 12, 31)));
    filter.titre = QStringLiteral("les");
}

void BM_SalesSearch(benchmark::State &state)
{
    for (auto _ : state) {
        // Each pass gets a new connection and a new list, both made before the timer starts, so
        // only aRefresh() is measured.
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        RecordingNotifier notifier;
        TFListeVentes list(conn, &notifier);
        setSearch(list.search());
        QElapsedTimer timer;
        timer.start();
        list.aRefresh();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_found = list.frmSmartList1()->GList()->view().sourceRowCount();
        // A call to the notifier counts as a failure as well as an empty list: a search that
        // reported something is no valid measurement.
        if (g_found == 0 || !notifier.calls().isEmpty())
            state.SkipWithError("the search found nothing");
        g_ours = std::min(g_ours, seconds);
        // psql runs the statement as the list built it, its values written in.
        QString sql = list.frmSmartList1()->controller().builder().sql();
        // psql has no values for the named parameters, so they become literals. The title takes
        // its % here because the filter holds only "les". A \copy command ends with its line,
        // hence the spaces for line breaks; "\r\n" goes first so that it leaves one space and no
        // stray "\r".
        sql.replace(QStringLiteral(":datemin"), QStringLiteral("'2023-01-01'::timestamp"))
            .replace(QStringLiteral(":datemax"), QStringLiteral("'2023-12-31'::timestamp"))
            .replace(QStringLiteral(":titre"), QStringLiteral("'les%'"))
            .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        g_statement = sql;
    }
    state.counters["rows"] = g_found;
}

void BM_PsqlCopy(benchmark::State &state)
{
    for (auto _ : state) {
        // \copy sends the rows through the connection to the client before they are dropped, so
        // the transfer is part of this time too.
        const double seconds = BenchServer::runPsql(
            g_database, QStringLiteral("\\copy (%1) TO '/dev/null'").arg(g_statement));
        state.SetIterationTime(seconds);
        g_psql = std::min(g_psql, seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when the application object is made, so this must come before it; the
    // list's widgets then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchServer::start(&argc, argv))
        return 1;
    const QString schemaTemplate = BenchServer::env("MIRVO_TEST_SCHEMA_TEMPLATE");
    if (schemaTemplate.isEmpty()) {
        std::fprintf(stderr, "the server has no template with the schema\n");
        return 1;
    }
    g_database = QStringLiteral("bench_sales_list");
    {
        // A database cannot be dropped or created from a session connected to it, so this goes
        // through "postgres". The block closes the session before the work starts.
        db::Connection admin(BenchServer::params(QStringLiteral("postgres")));
        admin.open();
        // Clears what an interrupted run may have left; FORCE ends sessions still open on it.
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(g_database));
        admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(g_database, schemaTemplate));
        // The setting applies to sessions opened from now on, so psql and the benchmark's
        // connections find the tables without a SET of their own.
        admin.exec(QStringLiteral("ALTER DATABASE %1 SET search_path = mirvo, public")
                       .arg(g_database));
    }
    BenchServer::runPsql(g_database, QStringLiteral("\\i ") + QStringLiteral(MIRVO_SOURCE_DIR) +
                                         QStringLiteral("/tests/fixtures/catalogue/sample.sql"));
    {
        // The values below depend on g alone, so the data is the same in each run. For g = 8:
        // support 4 and no title, quantity 9, 2019-01-09, country 826, distributor 3, type 'S'.
        // The dates cycle through 2,190 days, so 2023 holds about a sixth of the lines.
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        // Sales of the ten titles and five supports over six years, as a distributor's
        // reports would bring them.
        conn.exec(QStringLiteral(
            "INSERT INTO ventes (idsupport, idtitre, qte, montant, datevente, idpays, "
            "iddistributeur, idimport, isstream, ppd, tors, currency, source) "
            "SELECT CASE WHEN g % 4 = 0 THEN 1 + g % 5 END, CASE WHEN g % 4 <> 0 THEN 1 + g % 10 END, "
            "1 + g % 500, (g % 1000) / 7.0, date '2019-01-01' + (g % 2190), "
            "(ARRAY[250, 56, 276, 826, 840])[1 + g % 5], 1 + g % 3, 1 + g % 3, g % 2 = 0, "
            "CASE WHEN g % 4 = 0 THEN 8.5 END, CASE WHEN g % 4 = 0 THEN 'S' ELSE 'T' END, "
            "'EUR', 'bench' FROM generate_series(1, %1) g")
                      .arg(Rows));
        // Gives the planner statistics on the new rows before anything is timed. VACUUM cannot run
        // inside a transaction block, so it is a statement of its own.
        conn.exec(QStringLiteral("VACUUM ANALYZE ventes"));
    }
    runBenchmarkPair("sales_search", BM_SalesSearch, "psql_copy", BM_PsqlCopy);
    std::printf("sales search into the list frame (best of 3): %.3f s, %d rows\n", g_ours,
                g_found);
    std::printf("psql \\copy of the same statement to /dev/null (best of 3): %.3f s\n", g_psql);
    // Above 1 the list is slower than psql: 1.2 s against 0.8 s gives 1.50, just within the goal.
    std::printf("sales_list: ratio %.2f (goal <= 1.5)\n", g_ours / g_psql);
    {
        db::Connection admin(BenchServer::params(QStringLiteral("postgres")));
        admin.open();
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(g_database));
    }
    return 0;
}
