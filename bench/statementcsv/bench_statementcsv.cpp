// The all-in-one CSV export of the statement lines: 1,000,000 lines of 1,000 beneficiaries
// (work tables filled on the server), written by the export through its cursor and the table
// exporter; beside it, in the same run, psql's \copy of the same query to a file.
// MIRVO_BENCH_LINES sets another number of lines.
#include "bench/db/benchserver.h"
#include "statements/statementexports.h"

#include "platform/notifier/recordingnotifier.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Beneficiaries = 1000;
constexpr int DefaultLines = 1000000;
// main() may change this before prepare() runs; the inserts and the final report both use it.
int g_lines = DefaultLines;
const QString Database = QStringLiteral("mirvo_bench_statementcsv");
// The ids 1 to 1000 joined with commas. The export and the psql query both take this one list, so
// they cover the same beneficiaries.
QString g_ids;
// Points to a local of main(), which removes the folder with all its files when it ends; valid
// from just before prepare() until then.
QTemporaryDir *g_folder = nullptr;
// Zero means that nothing has been timed yet, which is why the minimum below tests for it first.
double g_ours = 0;
double g_peer = 0;
qint64 g_oursBytes = 0;

// The export's layout: 20 columns, separated by the same semicolon as in the psql command, so that
// the two files are of a similar kind.
const char *const Description = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<description><format name="Bench" type="csv" delim=";"/>
<statement filename="%nombenef%">
  <field name="nombenef" pos="1" header="Payee"/>
  <field name="nomcontrat" pos="2" header="Contract"/>
  <field name="idtmpven" pos="3" header="Line"/>
  <field name="datevente" pos="4" header="Date"/>
  <field name="pays" pos="5" header="Country"/>
  <field name="provenance" pos="6" header="Source"/>
  <field name="typedistrib" pos="7" header="Channel"/>
  <field name="qte" pos="8" header="Units"/>
  <field name="qteaj" pos="9" header="Adjusted units"/>
  <field name="montant" pos="10" header="Amount"/>
  <field name="prixu" pos="11" header="Unit price"/>
  <field name="taux" pos="12" header="Rate"/>
  <field name="brut" pos="13" header="Gross"/>
  <field name="brutad" pos="14" header="Royalty"/>
  <field name="retours" pos="15" header="Reserve"/>
  <field name="montantnet" pos="16" header="Net"/>
  <field name="isstream" pos="17" header="Stream"/>
  <field name="prorata" pos="18" header="Share"/>
  <field name="libbaseprix" pos="19" header="Price base"/>
  <field name="nomsociete" pos="20" header="Company"/>
</statement></description>
)xml";

db::ConnectionParams params()
{
    return BenchServer::params(Database);
}

// Builds a new database from the schema template, fills the work tables directly and writes the
// description file. It needs g_lines and g_folder to be set, and leaves g_ids filled for both
// benchmarks.
void prepare()
{
    {
        db::Connection admin(BenchServer::params(QStringLiteral("postgres")));
        admin.open();
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Database));
        admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                       .arg(Database, BenchServer::env("MIRVO_TEST_SCHEMA_TEMPLATE")));
    }
    db::Connection conn(params());
    conn.open();
    // A SET lasts for one session only, so BM_StatementCsv repeats it on its own connection and
    // psql gets it from PGOPTIONS.
    conn.exec(QStringLiteral("SET search_path = mirvo, public"));
    conn.exec(QStringLiteral("INSERT INTO societes (idsociete, nom) VALUES (1, 'Label')"));
    // Contract g goes to beneficiary g in the next insert, so each beneficiary has exactly one
    // contract.
    conn.exec(QStringLiteral(
        "INSERT INTO tmpctr (idcontrat, idsociete, nom, idcalculation) SELECT g, 1, "
        "'Contrat ' || g, 1 FROM generate_series(1, %1) g").arg(Beneficiaries));
    conn.exec(QStringLiteral(
        "INSERT INTO tmpbenef (idbeneficiaire, idcontrat, idsoc, nombenef) SELECT g, g, 1, "
        "'B\u00e9n\u00e9ficiaire ' || g FROM generate_series(1, %1) g").arg(Beneficiaries));
    conn.exec(QStringLiteral(
        "INSERT INTO tmpven (id, idcontrat, datevente, pays, provenance, typedistrib, qte, qteaj, "
        "qteiszero, montant, prixu, taux, brut, brutad, retours, isstream, prorata, baseprix) "
        "SELECT g, 1 + g %% %1, date '2024-01-01' + g %% 180, 'France', 'Distrib', 'Digital', "
        "(g %% 50) + 0.25, (g %% 50) * 0.8, g %% 97 = 0, (g %% 1000) * 0.37, 0.00004100 * (g %% 9 + 1), "
        "12.5, (g %% 1000) * 0.0462, (g %% 1000) * 0.0462, (g %% 10) * 0.01, g %% 3 = 0, '50/100', 2 "
        "FROM generate_series(1, %2) g")
                  .arg(Beneficiaries)
                  .arg(g_lines)
                  .replace(QLatin1String("%%"), QLatin1String("%")));
    // Fresh statistics for the planner after the mass inserts, so that neither side's query is
    // planned on the state of empty tables.
    conn.exec(QStringLiteral("VACUUM ANALYZE tmpw_ven"));
    conn.exec(QStringLiteral("VACUUM ANALYZE tmpw_benef"));
    conn.exec(QStringLiteral("VACUUM ANALYZE tmpw_ctr"));
    QStringList ids;
    for (int i = 1; i <= Beneficiaries; ++i)
        ids << QString::number(i);
    g_ids = ids.join(QLatin1Char(','));
    // The name must be the one given to StatementExports below. The file is flushed and closed
    // when this object goes out of scope, at the end of prepare().
    QFile description(QDir(g_folder->path()).filePath(QStringLiteral("bench.fed")));
    description.open(QIODevice::WriteOnly);
    description.write(Description);
}

void BM_StatementCsv(benchmark::State &state)
{
    for (auto _ : state) {
        db::Connection conn(params());
        conn.open();
        conn.exec(QStringLiteral("SET search_path = mirvo, public"));
        RecordingNotifier notifier;
        // The period covers all the prepared lines, whose dates run from 2024-01-01 to 2024-06-28.
        StatementExports exports(conn, notifier,
                                 {g_folder->path(), QStringLiteral("bench.fed"), g_folder->path(),
                                  QDate(2024, 1, 1), QDate(2024, 6, 30), false, false, 1});
        QElapsedTimer timer;
        timer.start();
        // Only the export is timed: the connection and the exporter are ready before it, and the
        // file size is read after it.
        const QString path = exports.ExportCSVToutEnUn(g_ids);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (path.isEmpty()) {
            state.SkipWithError("nothing written");
            // After SkipWithError() the loop must be left, and an empty path has no size or time
            // to record.
            return;
        }
        g_oursBytes = QFileInfo(path).size();
        state.SetIterationTime(seconds);
        g_ours = g_ours == 0 ? seconds : std::min(g_ours, seconds);
    }
}

void BM_PsqlCopy(benchmark::State &state)
{
    QString query = StatementExports::lineSql(true);
    // The parameter becomes an array literal such as '{1,2,3}', with the ids the export was given.
    query.replace(QStringLiteral(":idbenefs"), QStringLiteral("'{%1}'").arg(g_ids));
    const QString target = QDir(g_folder->path()).filePath(QStringLiteral("psql.csv"));
    // Both values go in with one arg() call, so a percent sign followed by a digit inside the
    // query is not taken for a placeholder.
    const QString command =
        QStringLiteral("\\copy (%1) TO '%2' WITH (FORMAT csv, DELIMITER ';', HEADER)")
            .arg(query, target);
    // libpq reads this variable when it connects, so a psql started from here on finds the tables
    // in the mirvo schema.
    qputenv("PGOPTIONS", "-c search_path=mirvo,public");
    for (auto _ : state) {
        const double seconds = BenchServer::runPsql(Database, command);
        state.SetIterationTime(seconds);
        g_peer = g_peer == 0 ? seconds : std::min(g_peer, seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!BenchServer::start(&argc, argv))
        return 1;
    if (BenchServer::env("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty()) {
        std::fprintf(stderr, "the server has no template with the schema\n");
        return 1;
    }
    bool ok = false;
    // An unset variable or a text that is no number leaves ok false, and zero or less is refused
    // below; in these cases the default stays.
    const int lines = BenchServer::env("MIRVO_BENCH_LINES").toInt(&ok);
    if (ok && lines > 0)
        g_lines = lines;
    // Must be set before prepare(), which writes the description into it, and must live until both
    // benchmarks have written their files.
    QTemporaryDir folder;
    g_folder = &folder;
    prepare();
    runBenchmarkPair("BM_StatementCsv", BM_StatementCsv, "BM_PsqlCopy", BM_PsqlCopy);
    {
        db::Connection admin(BenchServer::params(QStringLiteral("postgres")));
        admin.open();
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Database));
    }
    // The size is that of the export's own last file, not of psql's.
    std::printf("statementcsv: %d lines, %lld bytes\n", g_lines, g_oursBytes);
    std::printf("statementcsv: %.2f s; psql copy: %.2f s; ratio %.2f\n", g_ours, g_peer,
                g_ours / g_peer);
    return 0;
}
