// Reads a 200,000-row by 20-column .xlsx cell by cell with our reader and with openpyxl's
// read-only mode, on the same file in the same run, and prints both speeds and our peak memory.
// The files are written by this program itself (with libxlsxwriter, in a child process so
// that the writer's memory does not count).

#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <cstdio>

namespace {

constexpr int columns = 20;

// Titles, artists and shops repeat as in a sales statement; amounts, quantities, dates and
// rates are numbers with their formats.
int makeFile(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Ventes");
    // Formats belong to the workbook, which frees them when it is closed.
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *rate = workbook_add_format(book);
    format_set_num_format(rate, "0.00%");
    char text[64];
    // Each group of five columns holds one text, one amount, one quantity, one date and one rate.
    // Row 3, column 5 gives (3 * 7 + 5) % 5000 = 26, so "Titre 26 colonne 5"; a text column has
    // 5,000 different values at most, which then repeat.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (c % 5) {
            case 0:
                snprintf(text, sizeof text, "Titre %d colonne %d", (r * 7 + c) % 5000, c);
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text, nullptr);
                break;
            case 1:
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), (r % 1000) * 1.25 + c, money);
                break;
            case 2:
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), r % 97, nullptr);
                break;
            case 3:
                // A workbook stores a date as a day number and the format makes it a date: 45000
                // shows as 15/03/2023.
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), 45000 + r % 365, date);
                break;
            default:
                // Rates are stored as fractions: row 50 holds 0.125 and shows 12.50%.
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), (r % 100) / 400.0, rate);
                break;
            }
        }
    }
    // Closing is what writes the file, so its result decides the exit code that makeInChild()
    // checks.
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

// Starts this same program with --make, a path and a row count, and waits without a time limit.
// The exit status is tested before the code, because a crashed process has no meaningful exit
// code.
bool makeInChild(const QString &path, int rows)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), path, QString::number(rows)});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Peak resident memory of this process in KiB, and its reset (Linux).
qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:   51234 kB": the label is cut off, the spaces trimmed and the
    // first word taken, here 51234. Where the file or the line does not exist, the result is -1.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Brings the peak down to the memory in use now, not to zero. If the file cannot be opened, the
// old peak simply stays.
void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Asks for the value of each cell and uses it, so that the time includes turning cells into values
// and not just walking over them. Cells of other types are only counted.
struct TouchSink : wb::CellSink
{
    qint64 cells = 0;
    qint64 texts = 0;
    double sum = 0;
    void cell(int, int, const wb::Cell &cell) override
    {
        ++cells;
        const Variant v = cell.value();
        if (v.type() == VarType::Text)
            texts += cell.text().size();
        else if (v.type() == VarType::Double || v.type() == VarType::DateTime)
            sum += cell.number();
    }
};

struct OurRun
{
    qint64 cells = 0;
    double seconds = 0;
    qint64 peakKiB = 0;
};

// Reads the file `repeats` times and keeps the shortest time. The peak is reset once, before the
// first pass, so it covers all of them; the cell count is that of the last pass.
OurRun readOurs(const QString &path, int repeats)
{
    OurRun best;
    resetPeakRss();
    for (int k = 0; k < repeats; ++k) {
        QElapsedTimer timer;
        timer.start();
        // Opening is inside the timer, as load_workbook is in the Python script.
        wb::Workbook book = wb::Workbook::open(path);
        TouchSink sink;
        for (int i = 0; i < book.sheetCount(); ++i)
            book.readCells(i, sink);
        const double s = timer.nsecsElapsed() / 1e9;
        // The first pass is always taken, because the seconds start at zero and nothing would be
        // shorter.
        if (k == 0 || s < best.seconds)
            best.seconds = s;
        best.cells = sink.cells;
    }
    best.peakKiB = peakRssKiB();
    return best;
}

// The clock starts after the imports, so starting Python and loading openpyxl do not count against
// it. The single line printed, the cell count and the seconds, is what readOpenpyxl() splits.
const char *openpyxlScript = R"(
import sys, time
import openpyxl
start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
cells = 0
total = 0.0
for sheet in book.worksheets:
    for row in sheet.iter_rows(values_only=True):
        for value in row:
            cells += 1
            if isinstance(value, float) or isinstance(value, int):
                total += value
elapsed = time.perf_counter() - start
print(cells, elapsed)
)";

// Fills the two results only when the script succeeded and printed exactly two words; on false
// they keep the caller's values.
bool readOpenpyxl(const QString &path, qint64 *cells, double *seconds)
{
    QProcess p;
    // With -c, the path after the script arrives as sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(openpyxlScript), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        fprintf(stderr, "openpyxl failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return false;
    *cells = parts[0].toLongLong();
    *seconds = parts[1].toDouble();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child's branch comes before anything else, so that it only writes its file and never
    // starts a benchmark. The program name is the first of the four arguments.
    if (args.size() == 4 && args[1] == QLatin1String("--make"))
        return makeFile(args[2], args[3].toInt());

    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.xlsx"));
    const QString big = dir.filePath(QStringLiteral("big.xlsx"));
    printf("making the files (50,000 and 200,000 rows of %d columns)...\n", columns);
    // Pushes the message out now, since writing the files takes a while.
    fflush(stdout);
    if (!makeInChild(small, 50000) || !makeInChild(big, 200000)) {
        fprintf(stderr, "could not write the benchmark files\n");
        return 1;
    }
    printf("file of 200,000 rows: %lld bytes\n", static_cast<long long>(QFile(big).size()));

    try {
        // The small file goes first: memory kept from the large one would raise its peak, as the
        // reset only goes down to the current use. With four times the rows in the second file,
        // the two peaks show whether memory grows with the size.
        const OurRun smallRun = readOurs(small, 1);
        const OurRun bigRun = readOurs(big, 3);
        // 200,000 rows of 20 columns make 4,000,000 cells when each one is reported.
        const double ours = bigRun.cells / bigRun.seconds;
        printf("workbook, 50,000 rows: %lld cells, peak RSS %lld KiB\n",
               static_cast<long long>(smallRun.cells), static_cast<long long>(smallRun.peakKiB));
        printf("workbook, 200,000 rows: %lld cells in %.3f s (best of 3), peak RSS %lld KiB\n",
               static_cast<long long>(bigRun.cells), bigRun.seconds, static_cast<long long>(bigRun.peakKiB));

        qint64 peerCells = 0;
        double peerSeconds = 0;
        if (!readOpenpyxl(big, &peerCells, &peerSeconds))
            return 1;
        const double peer = peerCells / peerSeconds;
        printf("openpyxl read-only, 200,000 rows: %lld cells in %.3f s\n",
               static_cast<long long>(peerCells), peerSeconds);
        // The speeds compare only if both readers went over the same cells.
        if (peerCells != bigRun.cells)
            printf("warning: the two readers counted different numbers of cells\n");
        printf("workbook: %.0f cells/s; openpyxl: %.0f cells/s; ratio %.1f\n", ours, peer, ours / peer);
    } catch (const wb::WorkbookError &e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
