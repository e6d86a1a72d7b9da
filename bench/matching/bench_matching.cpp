// The automatic support and title rules over 1,000,000 lines of one batch against 100,000
// supports and 100,000 titles with their codes, beside one plain UPDATE ... FROM join per line
// kind doing the same exact-code match, in the same run and on the same database. Both must
// give the same matches (checked outside the timings). Runs against the throw-away server of
// tools/with-server.

#include "bench/benchpair.h"
#include "importers/salesmatching.h"
#include "importers/supportmatcher.h"
#include "importers/titlematcher.h"
#include "tests/core/preparationtestdb.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Fills a schema-only database with one batch of sales lines, then times two ways of writing
// idsupport, idtitre and idcode into those lines. main reads the sizes from the environment, calls
// prepare() once and runs the two benchmarks. Each iteration clears the previous matches with
// reset(), times its own matching, keeps the shortest time and stores a digest from matches(). The
// globals carry times and digests back to main, which fails the program when the two digests
// differ.
int g_lines = 1000000;
int g_supports = 100000;
std::unique_ptr<PreparationTestDb> g_db;
double g_ours = 0;
double g_plain = 0;
QString g_oursMatches;
QString g_plainMatches;

// Dereferences g_db, so it can be called only after prepare() has created the database and before
// main releases it.
db::Connection &conn()
{
    return g_db->connection();
}

// Supports and titles with one UPC and one ISRC code each, in their normal form; half the
// lines support lines, half title lines; one title line in five carries a code nobody knows.
void prepare()
{
    g_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!g_db->isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(g_db->error()));
        std::exit(1);
    }
    conn().exec(QStringLiteral("INSERT INTO distributeurs (iddistributeur, nom, signature, "
                               "isrcisunique, upcisuniversal) VALUES (1, 'Sonora', 'SON', true, "
                               "false)"));
    conn().exec(QStringLiteral("INSERT INTO imports (idimport, type, iddistributeur) VALUES "
                               "(10, 'VENTES', 1)"));
    const db::Param n(g_supports);
    conn().exec(db::Query("INSERT INTO supports (idsupport, nom) SELECT i, 'Support '||i FROM "
                          "generate_series(1, :n) i")
                    .bind(QStringLiteral("n"), n));
    conn().exec(db::Query("INSERT INTO titres (idtitre, nom) SELECT i, 'Titre '||i FROM "
                          "generate_series(1, :n) i")
                    .bind(QStringLiteral("n"), n));
    conn().exec(db::Query("INSERT INTO codes (idsupport, codetype, code, provider, title) SELECT "
                          "i, 'UPC', '3'||lpad(i::text, 12, '0'), 'SON', 'Support '||i FROM "
                          "generate_series(1, :n) i")
                    .bind(QStringLiteral("n"), n));
    // lpad also cuts a longer text down to its width. Number 42 becomes FRAB10000042, but a number
    // of more than seven digits would lose its tail and could collide with another code, which
    // bounds the usable size.
    conn().exec(db::Query("INSERT INTO codes (idtitre, codetype, code, provider, title) SELECT "
                          "i, 'ISRC', 'FRAB1'||lpad(i::text, 7, '0'), 'SON', 'Titre '||i FROM "
                          "generate_series(1, :n) i")
                    .bind(QStringLiteral("n"), n));
    // Line i: support line when even; its code names support or title (i / 2) % n + 1, or,
    // for the lines ending in 3 (title lines), a code of number n + 1 + that, which no row knows.
    conn().exec(
        db::Query("INSERT INTO ventes (idimport, tors, upc, isrc, releasetitle, title, qte, "
                  "montant) SELECT 10, CASE WHEN i % 2 = 0 THEN 'S' ELSE 'T' END, CASE WHEN i % "
                  "2 = 0 THEN '3'||lpad(k::text, 12, '0') END, CASE WHEN i % 2 = 1 THEN "
                  "'FRAB1'||lpad(k::text, 7, '0') END, 'Support '||k, 'Titre '||k, 1, 0.5 FROM "
                  "(SELECT i, CASE WHEN i % 10 = 3 THEN :n + 1 ELSE 0 END + (i / 2) % :n + 1 AS "
                  "k FROM generate_series(1, :lines) i) g")
            .bind(QStringLiteral("n"), n)
            .bind(QStringLiteral("lines"), g_lines));
    // Bulk-loaded tables have no fresh planner statistics yet; without them the first timed
    // statements could get a plan chosen on guesses.
    conn().exec(QStringLiteral("ANALYZE"));
}

// Both ways of matching must start from unmatched lines: the plain updates look only for NULL ids
// and would find nothing on a second run.
void reset()
{
    conn().exec(QStringLiteral("UPDATE ventes SET idsupport=NULL, idtitre=NULL, idcode=NULL "
                               "WHERE idimport=10 AND (idsupport IS NOT NULL OR idtitre IS NOT "
                               "NULL)"));
    // The update above leaves dead row versions that would slow later runs. VACUUM cannot run
    // inside a transaction block, so the connection must have none open here.
    conn().exec(QStringLiteral("VACUUM ANALYZE ventes"));
}

// Gives support count, title count and an MD5 over the lines in idvente order. COALESCE matters
// because joining NULL to text gives NULL, which string_agg skips, so unmatched lines would drop
// out of the digest. With the default sizes the plain join gives 500000/400000/ before the hash.
QString matches()
{
    return conn()
        .exec(QStringLiteral("SELECT count(idsupport)||'/'||count(idtitre)||'/'||"
                             "md5(string_agg(idvente||':'||COALESCE(idsupport,0)||':'||"
                             "COALESCE(idtitre,0)||':'||COALESCE(idcode,0), ',' ORDER BY "
                             "idvente)) FROM ventes WHERE idimport=10"))
        .text(0, 0);
}

void BM_matching(benchmark::State &state)
{
    for (auto _ : state) {
        reset();
        RecordingNotifier notifier;
        SalesMatching matching(conn(), notifier, 10);
        // Opening the batch happens before the clock starts, so only the two runRules() calls are
        // measured.
        matching.open();
        QElapsedTimer timer;
        timer.start();
        SupportMatcher(conn(), notifier, matching.batch()).runRules();
        TitleMatcher(conn(), notifier, matching.batch()).runRules();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        // Zero means that no run has finished yet; after that the minimum is kept.
        if (g_ours == 0 || seconds < g_ours)
            g_ours = seconds;
        g_oursMatches = matches();
    }
}

void BM_plain_update(benchmark::State &state)
{
    for (auto _ : state) {
        reset();
        QElapsedTimer timer;
        timer.start();
        // Each code is generated once per type, so a line joins at most one row and the result
        // does not depend on the join order.
        conn().exec(QStringLiteral(
            "UPDATE ventes v SET idsupport=c.idsupport, idtitre=NULL, idcode=c.idcode FROM codes "
            "c WHERE v.idimport=10 AND v.tors='S' AND v.idsupport IS NULL AND c.codetype='UPC' "
            "AND c.code=v.upc AND c.idsupport IS NOT NULL"));
        conn().exec(QStringLiteral(
            "UPDATE ventes v SET idtitre=c.idtitre, idsupport=NULL, idcode=c.idcode FROM codes c "
            "WHERE v.idimport=10 AND v.tors='T' AND v.idtitre IS NULL AND c.codetype='ISRC' AND "
            "c.code=v.isrc AND c.idtitre IS NOT NULL"));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (g_plain == 0 || seconds < g_plain)
            g_plain = seconds;
        g_plainMatches = matches();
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
    // An unset or non-numeric variable reads as 0, which leaves the default in place. Both sizes
    // must be settled before prepare() uses them.
    if (const int n = qEnvironmentVariableIntValue("MIRVO_BENCH_LINES"); n > 0)
        g_lines = n;
    if (const int n = qEnvironmentVariableIntValue("MIRVO_BENCH_SUPPORTS"); n > 0)
        g_supports = n;
    try {
        prepare();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    runBenchmarkPair("matching", &BM_matching, "plain_update", &BM_plain_update);
    if (g_ours <= 0 || g_plain <= 0)
        return 1;
    std::printf("matches: %s (ours) %s (plain)\n", qPrintable(g_oursMatches),
                qPrintable(g_plainMatches));
    if (g_oursMatches != g_plainMatches) {
        std::fprintf(stderr, "the two give different matches\n");
        return 1;
    }
    std::printf("matching: %.2f s; plain_update: %.2f s; ratio %.2f\n", g_ours, g_plain,
                g_ours / g_plain);
    // Released here, while the application object still exists, rather than with the other globals
    // after main returns.
    g_db.reset();
    return 0;
}
