// The query editor on 1,000,000 rows of 10 columns: from "Exécuter" to the rows in the grid,
// beside psql's \copy of the same query to a file, on the same server in the same run; and the
// cancel of a long query, from "Interrompre" to the window idle again (worst of the runs).
#include "bench/benchpair.h"
#include "bench/db/benchserver.h"
#include "queries/sqleditor.h"
#include "queries/tfqorvqueryeditor.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/rowsource.h"
#include "platform/notifier/recordingnotifier.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rows = 1000000;
constexpr int CancelRuns = 5;
const QString Query = QStringLiteral("SELECT * FROM fetchrows ORDER BY id");
QString g_database;
QString g_file;
QString g_folder;
double g_ours = 1e9;
double g_psql = 1e9;

// Runs the event loop until `done` holds; false after 120 s.
template<typename F> bool waitFor(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QueryEditorController::Settings settings()
{
    QueryEditorController::Settings s;
    s.queriesPath = g_folder;
    s.userPath = g_folder;
    return s;
}

void BM_EditorRun(benchmark::State &state)
{
    db::Connection conn(BenchServer::params(g_database));
    conn.open();
    TFqorvQueryEditor window(conn, settings(), {});
    window.resize(1280, 800);
    window.show();
    window.EQuery()->setText(Query);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.bExecuteClick();
        const bool done = waitFor([&window] {
            return !window.controller().isExecuting() && window.GSql()->source() &&
                   window.GSql()->view().viewCount() == Rows;
        });
        QCoreApplication::processEvents(); // the grid painted once
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (!done || window.GSql()->view().columnCount() != 10)
            state.SkipWithError("the rows did not reach the grid");
        g_ours = std::min(g_ours, seconds);
    }
}

void BM_PsqlCopyTo(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = BenchServer::runPsql(
            g_database, QStringLiteral("\\copy (%1) TO '%2'").arg(Query, g_file));
        state.SetIterationTime(seconds);
        g_psql = std::min(g_psql, seconds);
    }
}

// "Interrompre" on a long query, to the window idle again: the worst of the runs, in ms.
double cancelWorst()
{
    db::Connection conn(BenchServer::params(g_database));
    conn.open();
    TFqorvQueryEditor window(conn, settings(), {});
    window.show();
    window.EQuery()->setText(QStringLiteral("SELECT pg_sleep(60)"));
    double worst = 0;
    for (int run = 0; run < CancelRuns; ++run) {
        window.bExecuteClick();
        QElapsedTimer wait;
        wait.start();
        waitFor([&wait] { return wait.elapsed() > 300; }); // the statement is on the server
        QElapsedTimer timer;
        timer.start();
        window.bInterruptClick();
        if (!waitFor([&window] { return !window.controller().isExecuting(); }))
            return -1;
        worst = std::max(worst, timer.nsecsElapsed() / 1e6);
    }
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    RecordingNotifier notifier;
    if (!BenchServer::start(&argc, argv))
        return 1;
    QTemporaryDir dir;
    g_file = QDir(dir.path()).filePath(QStringLiteral("query.txt"));
    g_folder = dir.path();
    BenchServer::Database database(QStringLiteral("bench_query"));
    g_database = database.name();
    {
        db::Connection conn(BenchServer::params(g_database));
        conn.open();
        BenchServer::makeRows(conn, QStringLiteral("fetchrows"), Rows);
    }
    runBenchmarkPair("query_editor_run", BM_EditorRun, "psql_copy_to", BM_PsqlCopyTo);
    const double cancel = cancelWorst();
    std::printf("\"Exécuter\" to 1,000,000 rows in the grid (best of 3): %.3f s\n", g_ours);
    std::printf("psql \\copy (query) TO a file (best of 3): %.3f s\n", g_psql);
    std::printf("cancel of a long query, \"Interrompre\" to idle (worst of %d): %.0f ms "
                "(goal 200 ms)\n",
                CancelRuns, cancel);
    std::printf("query: %.3f s; psql: %.3f s; ratio %.2f\n", g_ours, g_psql, g_ours / g_psql);
    return 0;
}
