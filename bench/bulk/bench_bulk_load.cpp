// Loads a 400,000-line delimited sales report (about 24 MB) into the bulk importer's grid and
// prints the peak memory the load took beside the file's size. The file is written by this
// program before the measure; the peak is the growth of the process's resident set during the
// load (its high-water mark is reset just before).

#include "import_engine/bulk/bulkimportermodel.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Writes the report once, loads it through the model in a single iteration and measures how far
// resident memory grows. main sets g_path before the benchmark starts, and BM_bulk_load leaves its
// figures in g_peakMB and g_gridMB for main to print at the end. The memory readings come from
// Linux's /proc, and the reset, the baseline and the peak have to stay in that order around
// load().
constexpr int Lines = 400000;

QString g_path;
double g_peakMB = 0;
double g_gridMB = 0;

QByteArray makeLine(int i)
{
    char line[160];
    // snprintf returns the full length even when it cuts the text, so a longer format must still
    // fit in the 160 bytes: the copy below takes n bytes from the array.
    const int n = snprintf(line, sizeof line,
                           "FR%010d;3%011d;Titre numero %d;Artiste %d;Label %d;STREAM;FR;%d;"
                           "EUR;%d,%04d\n",
                           i, i % 90000, i % 20000, i % 3000, i % 40, i % 97 + 1, i % 13,
                           (i * 37) % 10000);
    return QByteArray(line, n);
}

bool makeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("isrc;upc;titre;artiste;label;offre;pays;quantite;devise;montant\n");
    for (int i = 1; i < Lines; ++i)
        file.write(makeLine(i));
    return file.error() == QFileDevice::NoError;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line looks like "VmRSS:    1234 kB"; what follows the name is trimmed and cut at the
        // space, which gives 1234.
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_bulk_load(benchmark::State &state)
{
    for (auto _ : state) {
        BulkImporterModel model;
        model.fileName = g_path;
        model.type = QStringLiteral("CSV");
        model.delim = QStringLiteral(";");
        model.maxLines = 0;
        resetPeak();
        // Read after the reset and just before load(), so that what the process already holds is
        // subtracted from the peak.
        const qint64 before = statusKiB("VmRSS:");
        model.load();
        const qint64 peak = statusKiB("VmHWM:");
        // The file has 400,000 lines, the header and records 1 to 399,999; the grid is expected to
        // count one row more, 400,001.
        if (model.rowCount() != Lines + 1)
            state.SkipWithError("the grid does not hold every line");
        g_peakMB = double(peak - before) / 1024.0;
        g_gridMB = double(model.rowMemory()) / (1024.0 * 1024.0);
        state.counters["peak_MB"] = g_peakMB;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_path = dir.filePath(QStringLiteral("report.csv"));
    if (!dir.isValid() || !makeFile(g_path)) {
        fprintf(stderr, "could not write the benchmark file\n");
        return 1;
    }
    const double fileMB = double(QFile(g_path).size()) / (1024.0 * 1024.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("bulk_load", BM_bulk_load)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("grid buffers: %.1f MB for %d lines\n", g_gridMB, Lines);
    printf("bulk_load: %.1f MB peak; file: %.1f MB; ratio %.2f\n", g_peakMB, fileMB,
           g_peakMB / fileMB);
    return 0;
}
