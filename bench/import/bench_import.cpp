// Imports a delimited sales report of a million lines through the digital distributor's test
// filter (helpers, a lookup and an onpost script), and splits the same file into fields in the
// same run for comparison; each is run three times and its best run counts. Before them, the
// header search of wide lines (25,000 to 100,000 cells, through transformers) is timed.

#include "bench/benchpair.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timporter.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#include "platform/value/formatsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Generates a sales report, then measures how many of its lines per second the importer handles
// and how many a bare decode and split handles. main first runs the wide header check, which
// builds its own small filter and reports, and stops if one of them is not read. The two
// benchmarks then share g_report and g_filter, check that the whole file was processed and leave
// their best rates in g_import and g_split for the closing line.
int kLines = 1000000; // MIRVO_BENCH_LINES sets another count
QString g_report;
QString g_filter;
double g_import = 0; // best lines per second
double g_split = 0;

// The report: title block, column headers, kLines sales and a totals line.
bool writeReport(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    out.reserve(1 << 20);
    // Accented letters are spelled as UTF-8 bytes. A hex escape takes in every hex digit after it,
    // so the character following each one must not be a digit or a letter from a to f.
    out += "Rapport mensuel des ventes num\xc3\xa9riques\r\nDistributeur;Sonora Digital\r\n"
           "P\xc3\xa9riode;2024-03\r\nDevise;EUR\r\n\r\n"
           "ISRC;Titre;Artiste;Plateforme;Pays;Quantit\xc3\xa9;Montant;Date de vente\r\n";
    const char *titles[] = {"Le Vent", "  La Mer ", "Nuit Blanche", "Aube", "Ouverture"};
    const char *artists[] = {"Aline Moreau", "Les Galets", "Quatuor Lumen"};
    const char *platforms[] = {"Spotify", "Deezer", "Apple Music", "YouTube"};
    const char *countries[] = {"FR", "BE", "CH", "DE"};
    for (int i = 0; i < kLines; ++i) {
        char line[160];
        const int qty = 1 + (i * 7) % 5000;
        const int cents = 1 + (i * 13) % 2000;
        const int n =
            std::snprintf(line, sizeof line, "FRX2024%05d;%s;%s;%s;%s;%d;%d,%02d;2024-03-%02d\r\n",
                          i % 100000, titles[i % 5], artists[i % 3], platforms[i % 4],
                          countries[i % 4], qty, cents / 100, cents % 100, 1 + i % 28);
        out.append(line, n);
        // A line is at most 159 bytes, so flushing within 200 bytes of the megabyte keeps the next
        // append inside the reserved space.
        if (out.size() > (1 << 20) - 200) {
            f.write(out);
            out.clear();
        }
    }
    out += "TOTAL;;;;;0;0;\r\n";
    f.write(out);
    return true;
}

void importReport(const QString &filter, const QString &path, qint64 &posted, double &sum)
{
    TImporter imp;
    TImpLevel *sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
    // The last argument depends on the first letter: of these names only titre begins with t and
    // gets 16. Another name in t added to the list would get it too.
    for (const char *name : {"isrc", "titre", "artiste", "plateforme", "pays", "periode"})
        imp.AddFieldDef(sales, QString::fromLatin1(name), iftString, QString::fromLatin1(name),
                        name[0] == 't' ? 16 : 0);
    imp.AddFieldDef(sales, QStringLiteral("quantite"), iftInteger, QStringLiteral("quantite"), 0);
    imp.AddFieldDef(sales, QStringLiteral("montant"), iftFloat, QStringLiteral("montant"), 0);
    imp.AddFieldDef(sales, QStringLiteral("dateventes"), iftDate, QStringLiteral("dateventes"), 0);
    imp.AddFieldDef(sales, QStringLiteral("redevance"), iftFloat, QStringLiteral("redevance"), 0);
    imp.LoadFilter(filter);
    imp.AddFileName(path);
    posted = 0;
    sum = 0;
    // The callback runs for each posted record and writes to the caller's posted and sum by
    // reference, so both are set to zero first.
    const impProcessResultStatus result =
        imp.DoImport(false, 0, nullptr, nullptr, [&](TImporter *, const TImpZone *z) {
            ++posted;
            // A host goes through the record's fields; this one adds up the royalties.
            for (const TImpZoneField *f : z->fFields) {
                // Fields without a definition and null values are passed over, so they neither
                // crash the loop nor count in the sum.
                if (f->fFieldDef && f->fFieldDef->fname == QLatin1String("redevance") &&
                    !f->Value.isNull())
                    sum += f->Value.toDouble();
            }
        });
    // A bad status is only printed here; BM_Import judges the run by the number of records posted.
    if (result != prsOk)
        std::fprintf(stderr, "import ended with status %d: %s\n", int(result),
                     qPrintable(imp.status_action));
}

// The peer: the same file read and decoded, each line split into its fields.
void splitReport(const QString &path, qint64 &fields)
{
    fields = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QStringDecoder decoder(QStringConverter::Utf8);
    while (!f.atEnd()) {
        const QByteArray raw = f.readLine();
        // Trimming removes the line ending but keeps trailing semicolons, so the empty last field
        // of the totals line still counts.
        const QString line = QString(decoder(raw)).trimmed();
        fields += line.split(QLatin1Char(';')).size();
    }
}

void BM_Import(benchmark::State &state)
{
    for (auto _ : state) {
        qint64 posted = 0;
        double sum = 0;
        QElapsedTimer timer;
        // The clock covers the whole import: declaring the fields, loading the filter and reading
        // the report.
        timer.start();
        importReport(g_filter, g_report, posted, sum);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // Only the sales may be posted. The title block, the headers and the totals line must
        // yield no record, or the count goes over kLines.
        if (posted != kLines) {
            state.SkipWithError("not every line was posted");
            return;
        }
        g_import = std::max(g_import, kLines / seconds);
        state.counters["lines/s"] = kLines / seconds;
    }
}

void BM_PlainSplit(benchmark::State &state)
{
    for (auto _ : state) {
        qint64 fields = 0;
        QElapsedTimer timer;
        timer.start();
        splitReport(g_report, fields);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // Each sale has 8 fields. The lines above them split into 1, 2, 2, 2, 1 and 8, the blank
        // line counting as one, which makes 16; the totals line adds 8, hence 24.
        if (fields != 8 * qint64(kLines) + 24) {
            state.SkipWithError("the file was not read through");
            return;
        }
        g_split = std::max(g_split, kLines / seconds);
        state.counters["lines/s"] = kLines / seconds;
    }
}

// A report whose header line is `cells` cells wide, its two headers at the end, read through
// a filter with transformers: the header search tries every column of the line. The best of
// three runs, in seconds.
double wideLineSeconds(const QString &folder, int cells)
{
    const QString filter = folder + QStringLiteral("/wide.mirvosalesfilter");
    const QString report = folder + QStringLiteral("/wide_%1.csv").arg(cells);
    QFile f(filter);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    // The report's header cell says isrc while the field's pattern asks for ISRC; the first
    // transformer turns one into the other.
    f.write("<f><transformer section=\"H\" find=\"/i/isrc\" replace=\"ISRC\"/>"
            "<transformer section=\"B\" find=\"_\" replace=\" \"/>"
            "<filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" level=\"sales\" "
            "col=\"1\"><field name=\"titre\" col=\"auto\" ghregex=\"^Titre$\"/>"
            "<field name=\"isrc\" col=\"auto\" ghregex=\"^ISRC$\"/>"
            "<newrec><condition type=\"always\"/></newrec></zone></zones></f>");
    // Closing flushes the text to disk, which has to happen before LoadFilter opens the file by
    // its name.
    f.close();
    QFile r(report);
    if (!r.open(QIODevice::WriteOnly))
        return -1;
    auto line = [&](const QByteArray &a, const QByteArray &b) {
        QByteArray out;
        // Fills all but two columns: for 25,000 cells it writes c1 to c24998, then the two given
        // values. The header and the sale share this layout, so each value stands under its
        // heading.
        for (int i = 1; i <= cells - 2; ++i)
            out += 'c' + QByteArray::number(i) + ';';
        return out + a + ';' + b + "\r\n";
    };
    r.write(line("Titre", "isrc") + line("Le_Vent", "FRX1"));
    r.close();
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        TImporter imp;
        TImpLevel *sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        imp.AddFieldDef(sales, QStringLiteral("titre"), iftString, QStringLiteral("titre"), 0);
        imp.AddFieldDef(sales, QStringLiteral("isrc"), iftString, QStringLiteral("isrc"), 0);
        imp.LoadFilter(filter);
        imp.AddFileName(report);
        int posted = 0;
        QElapsedTimer timer;
        // The filter is already loaded here, so only the import itself is timed.
        timer.start();
        imp.DoImport(false, 0, nullptr, nullptr, [&](TImporter *, const TImpZone *) { ++posted; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // The report holds a single sale; any other count means the headers were not matched as
        // intended, and -1 tells main to stop.
        if (posted != 1)
            return -1;
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The function gives 0 when the variable is unset or not a number, which keeps the default.
    // The count must be settled before writeReport uses it.
    if (const int n = qEnvironmentVariableIntValue("MIRVO_BENCH_LINES"); n > 0)
        kLines = n;
    // The report writes amounts with a decimal comma, as in 6,01, so the French settings are in
    // place before any import.
    FormatSettings::setCurrent(FormatSettings::french());
    QTemporaryDir dir;
    g_report = dir.filePath(QStringLiteral("ventes.csv"));
    if (!dir.isValid() || !writeReport(g_report)) {
        std::fprintf(stderr, "cannot write the report\n");
        return 1;
    }
    // MIRVO_BENCH_FILTER reads another filter (for profiling).
    g_filter = qEnvironmentVariableIsSet("MIRVO_BENCH_FILTER")
                   ? qEnvironmentVariable("MIRVO_BENCH_FILTER")
                   : QStringLiteral(MIRVO_SOURCE_DIR
                                    "/tests/fixtures/import_engine/run/digital.mirvosalesfilter");
    // The wide line first: its time must grow with the line, not with its square.
    double previous = 0;
    // Each width doubles the one before, so a ratio near 2 shows linear growth and one near 4
    // quadratic growth. The ratio is only printed; it does not fail the run.
    for (const int cells : {25000, 50000, 100000}) {
        const double seconds = wideLineSeconds(dir.path(), cells);
        if (seconds < 0) {
            std::fprintf(stderr, "the wide line of %d cells was not read\n", cells);
            return 1;
        }
        std::printf("wide line: %d cells, best of 3: %.3f s%s\n", cells, seconds,
                    previous > 0 ? qPrintable(QStringLiteral(" (x%1 for twice the cells)")
                                                  .arg(seconds / previous, 0, 'f', 2))
                                 : "");
        previous = seconds;
    }
    runBenchmarkPair("import", BM_Import, "plain_split", BM_PlainSplit);
    std::printf("%d lines, best of 3: import %.0f lines/s; plain split %.0f lines/s; ratio %.3f\n",
                kLines, g_import, g_split, g_split > 0 ? g_import / g_split : 0.0);
    // g_import stays 0 when no import run posted every line, and the program then ends with an
    // error code.
    return g_import > 0 ? 0 : 1;
}
