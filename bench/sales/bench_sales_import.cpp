// One million generated lines of the digital monthly report through the shipped filter, the
// work table and the commit into `ventes`, beside psql's \copy of the same rows already split
// into the columns of `ventes`, against the throw-away server of tools/with-server.

#include <benchmark/benchmark.h>
#include "importers/salesimportwizard.h"
#include "tests/core/preparationtestdb.h"

#include "core/filterlist.h"

#include "platform/db/connection.h"
#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/value/datetime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Writes the same generated sales twice, as a semicolon report for the import wizard and as
// tab-separated columns for psql, and times how long each takes to reach `ventes`. Each iteration
// works in its own new database, so both loads start from the same state. main settles the line
// count, writes the files, registers the two benchmarks and compares their best times. Failed runs
// leave no time behind, and main then returns 1.
int g_lines = 1000000;
QString g_report;
QString g_columns; // the same rows, tab-separated, in the columns of g_copyColumns
// The order must match the fields of the second snprintf in writeFiles(), since COPY assigns them
// by position.
const char *g_copyColumns = "isrc, upc, title, artists, releasetitle, label, platform_text, "
                            "offer_text, country_text, qte, currency, montant, ppd, isstream, "
                            "tors, originalamount, originalppd, datevente, iddistributeur, "
                            "tmpzoneid, linenumber";
double g_ours = 0;
QString g_phases;
double g_psql = 0;

bool writeFiles()
{
    QFile report(g_report);
    QFile columns(g_columns);
    if (!report.open(QIODevice::WriteOnly) || !columns.open(QIODevice::WriteOnly))
        return false;
    // Five lines come before the data, one of them blank. Data row i is therefore line i + 5
    // counted from zero, the linenumber written to the columns file.
    report.write("Rapport mensuel des ventes numeriques\nDistributeur;Sonora Digital\n"
                 "Periode;2024-03\n\nISRC;UPC;Track;Artist;Release;Label;Platform;Offer;"
                 "Country code;Units;Currency;Net amount;Unit price;Stream;Sale date\n");
    char line[400];
    for (int i = 0; i < g_lines; ++i) {
        const int units = i % 97 + 1;
        // Holds ten-thousandths, so the amounts run from 0.0000 to 0.9999: row 300 gives 11100 %
        // 10000 = 1100, written as 0,1100 in the report and 0.1100 in the columns. The product
        // fits an int up to about 58 million lines.
        const int cents = (i * 37) % 10000;
        // snprintf returns the length the full text needs, even when it had to cut it. The line
        // must stay shorter than the buffer, or the write below would read past its end.
        int n = std::snprintf(line, sizeof line,
                              "FR%010d;3%012d;Titre numero %d;Artiste %d;Album %d;Label %d;"
                              "Spotify;Premium;FR;%d;EUR;%d,%04d;0,0035;Y;2024-03-31\n",
                              i, i % 90000, i % 20000, i % 3000, i % 5000, i % 40, units,
                              cents / 10000, cents % 10000);
        report.write(line, n);
        // Same row in the form COPY reads: tabs, decimal points, t for the stream flag. It also
        // carries the columns the report lacks, among them distributor 1, the one freshDatabase()
        // inserts.
        n = std::snprintf(line, sizeof line,
                          "FR%010d\t3%012d\tTitre numero %d\tArtiste %d\tAlbum %d\tLabel %d\t"
                          "Spotify\tPremium\tFR\t%d\tEUR\t%d.%04d\t0.0035\tt\tT\t%d.%04d\t0.0035\t"
                          "2024-03-31\t1\t0||0|Ventes\t%d\n",
                          i, i % 90000, i % 20000, i % 3000, i % 5000, i % 40, units,
                          cents / 10000, cents % 10000, cents / 10000, cents % 10000, i + 5);
        columns.write(line, n);
    }
    return report.error() == QFileDevice::NoError && columns.error() == QFileDevice::NoError;
}

// The caller owns the database, which lasts for one iteration. A new one each time keeps rows of
// earlier runs out of the timing and out of the row count checked after the import.
std::unique_ptr<PreparationTestDb> freshDatabase()
{
    auto db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!db->isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db->error()));
        std::exit(1);
    }
    db->connection().exec(QStringLiteral(
        "INSERT INTO distributeurs (iddistributeur, nom, signature) VALUES (1, 'Sonora', 'SON')"));
    return db;
}

void BM_sales_import(benchmark::State &state)
{
    for (auto _ : state) {
        auto db = freshDatabase();
        RecordingNotifier notifier;
        FilterList filters(notifier);
        filters.RefreshFilterList(QStringLiteral(MIRVO_SOURCE_DIR) + QStringLiteral("/data"),
                                  QString());
        SalesImportWizard w(db->connection(), notifier, filters);
        // The dealers are loaded first, because setDistributor() picks by position in that list.
        w.BRefreshDealersClick();
        w.setDistributor(0);
        w.setFilter(w.filterRowOfFile(QStringLiteral("digital_monthly.mirvosalesfilter")));
        w.saleDate = EncodeDate(2024, 6, 30);
        w.AddFileOrDir(g_report);
        QElapsedTimer timer;
        timer.start();
        // The time spent in each step of the run, for the phase line.
        QString lastStatus;
        qint64 lastMark = 0;
        // Charges the time since the last mark to the status that has just ended. If one status
        // appears at 100 ms and the next at 350, the first is noted with 250 ms. The final status
        // has no successor, so its time does not appear in the phase line.
        QObject::connect(&w, &SalesImportWizard::progressChanged, [&] {
            if (w.LStatus == lastStatus)
                return;
            const qint64 now = timer.elapsed();
            if (!lastStatus.isEmpty())
                g_phases += QStringLiteral("%1 %2 ms; ").arg(lastStatus).arg(now - lastMark);
            lastStatus = w.LStatus;
            lastMark = now;
        });
        // Cleared for each run, so the printed steps belong to the last run, which need not be the
        // fastest.
        g_phases.clear();
        // The limit of six clicks keeps a wizard that refuses to advance from looping forever; the
        // check below then reports it.
        for (int step = 0; step < 6 && w.state() != isFinished; ++step)
            w.wizard().click(ui::WizardButton::Next);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const int loaded =
            db->connection().exec(QStringLiteral("SELECT count(*) FROM ventes")).toInt(0, 0);
        // Reaching the last page is not enough: a run counts only if each generated line also
        // arrived in the table.
        if (w.state() != isFinished || loaded != g_lines) {
            state.SkipWithError("the import did not end with every line in ventes");
            std::fprintf(stderr, "%d lines; %s\n%s\n", loaded,
                         qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join('\n')),
                         qPrintable(w.mLog().right(2000)));
            return;
        }
        state.SetIterationTime(seconds);
        if (g_ours == 0 || seconds < g_ours)
            g_ours = seconds;
    }
}

void BM_psql_copy(benchmark::State &state)
{
    for (auto _ : state) {
        auto db = freshDatabase();
        QProcess psql;
        // Starts from the inherited environment, so that psql is still found through PATH, and
        // then overrides the connection settings libpq reads.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const db::ConnectionParams p = db->params();
        environment.insert(QStringLiteral("PGHOST"), p.host);
        environment.insert(QStringLiteral("PGPORT"), QString::number(p.port));
        environment.insert(QStringLiteral("PGUSER"), p.user);
        environment.insert(QStringLiteral("PGPASSWORD"), p.password);
        environment.insert(QStringLiteral("PGDATABASE"), p.database);
        environment.insert(QStringLiteral("PGSSLMODE"), p.sslMode);
        environment.insert(QStringLiteral("PGSSLROOTCERT"), p.sslRootCert);
        // Sets the search path for the session, so that the unqualified table name resolves inside
        // the test schema.
        environment.insert(QStringLiteral("PGOPTIONS"),
                           QStringLiteral("-c search_path=") + PreparationTestDb::schemaPath());
        psql.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        // -X skips the user's psqlrc, which could change the behaviour. The time includes starting
        // the process and connecting.
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                    QStringLiteral("\\copy ventes (%1) FROM '%2'")
                        .arg(QString::fromLatin1(g_copyColumns), g_columns)});
        // Also false when psql could not be started, not only after the twenty minutes.
        if (!psql.waitForFinished(1200000) || psql.exitCode() != 0) {
            state.SkipWithError("psql failed");
            std::fprintf(stderr, "%s\n", psql.readAllStandardError().constData());
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (g_psql == 0 || seconds < g_psql)
            g_psql = seconds;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("MIRVO_TEST_PGPORT").isEmpty()) {
        std::fprintf(stderr, "run it under tools/with-server\n");
        return 1;
    }
    if (const int n = qEnvironmentVariableIntValue("MIRVO_BENCH_LINES"); n > 0)
        g_lines = n;
    // Removes both generated files when main returns, so it must outlive the benchmarks.
    QTemporaryDir dir;
    g_report = dir.filePath(QStringLiteral("report.csv"));
    g_columns = dir.filePath(QStringLiteral("columns.tsv"));
    if (!dir.isValid() || !writeFiles()) {
        std::fprintf(stderr, "could not write the benchmark files\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    using Function = void (*)(benchmark::State &);
    const std::pair<const char *, Function> benches[] = {{"sales_import", &BM_sales_import},
                                                         {"psql_copy", &BM_psql_copy}};
    for (const auto &[name, function] : benches) {
        // Manual time counts only what SetIterationTime() receives, which leaves creating the
        // database out. Each repetition does one full load, and the globals keep the faster of the
        // two.
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(2)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ours <= 0 || g_psql <= 0)
        return 1;
    std::printf("steps: %s\n", qPrintable(g_phases));
    std::printf("%.0f lines/s\n", g_lines / g_ours);
    std::printf("sales_import: %.2f s; psql_copy: %.2f s; ratio %.2f\n", g_ours, g_psql,
                g_ours / g_psql);
    return 0;
}
