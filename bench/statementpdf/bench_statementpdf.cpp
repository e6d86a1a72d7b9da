// The printed statement of one beneficiary whose contract sold 20,000 lines in the period, in
// the detailed mode, from the work tables of a run to the PDF (its queries, lines, layout in
// two passes, charts and painting); beside it, in the same run, a plain loop that paints the
// same texts at the same places on a QPdfWriter with one font: what the statement costs over
// the painting itself. MIRVO_BENCH_LINES sets another number of sales.
#include "bench/db/benchserver.h"

#include "statements/imprimerdecompte.h"

#include "core/translations.h"

#include "platform/db/scriptrunner.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/report/reportdocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int DefaultLines = 20000;
int g_lines = DefaultLines;
const QString Database = QStringLiteral("mirvo_bench_statementpdf");
QString g_folder;
// Zero stands for "not timed yet", both for keepBest() and for the exit code of main().
double g_ours = 0;
double g_peer = 0;
report::Document g_document; // laid out once, for the plain loop's texts and places

// prepare() makes these three and each run shares them. The translations are built on the
// connection and the notifier, so main() releases them before the connection.
std::unique_ptr<db::Connection> g_connection;
std::unique_ptr<RecordingNotifier> g_notifier;
std::unique_ptr<Translations> g_translations;

// The first time is taken whatever it is, since zero would otherwise win for good: 1.8 s and then
// 2.1 s leaves 1.8.
void keepBest(double &best, double seconds)
{
    if (best == 0 || seconds < best)
        best = seconds;
}

// The worked example of a box set with reserves and mechanical rights, and `lines` more sales
// of its two supports in the period, in France and abroad; then the run.
void prepare()
{
    {
        db::Connection admin(BenchServer::params(QStringLiteral("postgres")));
        admin.open();
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Database));
        admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                       .arg(Database, BenchServer::env("MIRVO_TEST_SCHEMA_TEMPLATE")));
    }
    // Kept open for the whole program, because the search path set below lasts only as long as
    // this session.
    g_connection = std::make_unique<db::Connection>(BenchServer::params(Database));
    db::Connection &conn = *g_connection;
    conn.open();
    conn.exec(QStringLiteral("SET search_path = mirvo, public"));
    // Keeps the notices of the scripts out of the output.
    conn.exec(QStringLiteral("SET client_min_messages = warning"));
    const QString source = QStringLiteral(MIRVO_SOURCE_DIR);
    // The scripts run in the order of this list: the statement SQL first, then the fixtures. The
    // sales added after them refer to supports 61 and 62.
    for (const char *script :
         {"/data/sql/decomptes-new.sql", "/data/sql/decomptes-1.0.sql",
          "/tests/fixtures/statements/common.sql", "/tests/fixtures/statements/example2.sql"})
        db::ScriptRunner(conn).runFile(source + QLatin1String(script));
    // With 20,000 lines, g runs from 1 to 19,997; main() accepts only numbers above 3, so the
    // series is never empty. For g = 6: sale 1006 of support 61, quantity 7, amount 105, on
    // 2024-07-07, in country 56. The last date is 2024-12-27, within the period of the run.
    conn.exec(QStringLiteral(
                  "INSERT INTO ventes (idvente, idsupport, qte, ppd, montant, datevente, idpays, "
                  "iddistributeur) SELECT 1000 + g, CASE WHEN g % 2 = 0 THEN 61 ELSE 62 END, "
                  "1 + g % 50, 20, (1 + g % 50) * 15, DATE '2024-07-01' + g % 180, "
                  "CASE WHEN g % 3 = 0 THEN 56 ELSE 250 END, 1 FROM generate_series(1, %1) g")
                  .arg(g_lines - 3));
    conn.exec(QStringLiteral("UPDATE config SET debug_decomptes_noprogress = true"));
    // The run works from the sales, so it has to come after the inserts; the count printed below
    // shows how many lines it really took.
    conn.exec(QStringLiteral("SELECT processdecomptesnew('{2}', '{}', false, '1900-01-01', "
                             "'2024-12-31')"));
    g_notifier = std::make_unique<RecordingNotifier>();
    g_translations = std::make_unique<Translations>(conn, *g_notifier);
    g_translations->open();
    g_translations->LoadTranslationsCsv(source + QStringLiteral("/data"));
    std::printf("%s sale lines in the statement\n",
                qPrintable(conn.exec(QStringLiteral("SELECT count(*) FROM tmpven")).text(0, 0)));
}

// Makes a new printer for each use, so that nothing kept from one statement can speed up the next.
// prepare() must have been called, since the three shared objects are dereferenced here.
std::unique_ptr<ImprimerDecompte> statement()
{
    auto result = std::make_unique<ImprimerDecompte>(*g_connection, *g_translations, *g_notifier);
    ImprimerDecompte::Options options;
    options.mode = QStringLiteral("Détaillé");
    options.subtitle = QStringLiteral("Second semestre 2024");
    options.statementDate = QStringLiteral("15/01/2025");
    options.dateMax = QDate(2024, 12, 31);
    options.pdfFolder = g_folder;
    result->setOptions(options);
    result->setProgramVersion(QStringLiteral("bench"));
    return result;
}

void BM_statementpdf(benchmark::State &state)
{
    for (auto _ : state) {
        auto printer = statement();
        QElapsedTimer timer;
        timer.start();
        QString error;
        // The same arguments as in main()'s call of prepare(), so the PDF timed here is the
        // document whose texts the plain loop paints.
        const QString path = printer->writePdf(1, 2, 0, QString(), &error);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (path.isEmpty())
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(seconds);
        keepBest(g_ours, seconds);
    }
}

// Repeats only the drawing of the texts, from the rectangles already laid out in g_document;
// queries, layout and charts are left out. Making the writer and closing the file are inside the
// timer, as they belong to writing any PDF.
void BM_plain_paint(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QPdfWriter writer(g_folder + QStringLiteral("/plain.pdf"));
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Without margins the origin is the corner of the sheet, so the rectangles need only
        // scaling and no offset.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        // Turns millimetres into dots at the 300 dpi set above: 10 mm becomes about 118 dots.
        const double scale = 300 / 25.4;
        for (int page = 0; page < g_document.pageCount(); ++page) {
            // The writer starts with its first page open; a call before page 0 would leave a blank
            // sheet in front.
            if (page > 0)
                writer.newPage();
            for (const report::Op &op : g_document.pages.at(page)) {
                if (op.kind != report::Op::Kind::Text)
                    continue;
                const QRectF r(op.rect.x() * scale, op.rect.y() * scale, op.rect.width() * scale,
                               op.rect.height() * scale);
                painter.drawText(r, int(op.align), op.text);
            }
        }
        // Ending the painter finishes the PDF, so it must happen before the time is read.
        painter.end();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        keepBest(g_peer, seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv); // the charts are graphics widgets
    if (!BenchServer::start(&argc, argv))
        return 1;
    if (BenchServer::env("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty()) {
        std::fprintf(stderr, "the server has no template with the schema\n");
        return 1;
    }
    bool ok = false;
    const int lines = BenchServer::env("MIRVO_BENCH_LINES").toInt(&ok);
    // prepare() takes 3 off this number for its series, so smaller values are ignored and the
    // default stays.
    if (ok && lines > 3)
        g_lines = lines;
    QTemporaryDir dir;
    g_folder = dir.path();
    int status = 0;
    // An exception from the database or the layout is printed and turned into a failing exit code,
    // and the clean-up below still runs.
    try {
        prepare();
        // Laid out once, outside both timers. It needs the tables from prepare(), and the plain
        // loop needs its result.
        g_document = statement()->prepare(1, 2, 0, QString());
        int texts = 0;
        for (const QList<report::Op> &page : g_document.pages)
            for (const report::Op &op : page)
                texts += op.kind == report::Op::Kind::Text ? 1 : 0;
        std::printf("%d pages, %d texts\n", g_document.pageCount(), texts);
        runBenchmarkPair("statementpdf", BM_statementpdf, "plain_paint", BM_plain_paint);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    // The translations go before the connection they were built on, and the connection is closed
    // before its database is dropped.
    g_translations.reset();
    g_connection.reset();
    // Setting MIRVO_BENCH_KEEP to any text leaves the database in place to look into; the next run
    // drops it before making its own.
    if (BenchServer::env("MIRVO_BENCH_KEEP").isEmpty()) {
        db::Connection admin(BenchServer::params(QStringLiteral("postgres")));
        admin.open();
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Database));
    }
    std::printf("statementpdf: %.3f s; plain paint: %.3f s; ratio %.2f\n", g_ours, g_peer,
                g_peer > 0 ? g_ours / g_peer : 0.0);
    // Zero in g_ours means that no statement was timed, which counts as a failure even without an
    // exception.
    return status == 0 && g_ours > 0 ? 0 : 1;
}
