// A 500-page master-detail report (one contract a page, 38 lines of titles each, a page
// footer with the page count) laid out and written to PDF, beside a plain loop that paints
// the same texts at the same places on a QPdfWriter with one font: what the engine's layout,
// placeholders, fonts and two passes cost over the painting itself.

#include "../benchpair.h"

#include "platform/report/reportengine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// Times the report engine from XML layout to finished PDF, then a bare painting loop over the same
// placed texts. main fills the two table sources, lays the report out once into g_document, and
// only then runs the pair, because the plain loop takes its pages, rectangles and texts from that
// document. Both benchmarks write into the same temporary folder and leave their best time in a
// global.
constexpr int Contracts = 500;
// The band heights in the layout add up to 10 + 8 + 8 + 6 + 38 * 6 + 6 = 266 mm, and A4 less two
// margins of 10 leaves 277. One more line would still fit, but with 40 a contract needs 278 and
// spills onto a second page.
constexpr int LinesPerContract = 38;

const char *Layout = R"(<report name="bench" margins="10 10 10 10">
<pageheader height="10"><text x="0" y="0" w="190" h="8" bold="1" size="12">Relevé des droits</text></pageheader>
<pagefooter height="8"><text x="0" y="0" w="190" h="8" align="right">Page [page] / [pages]</text></pagefooter>
<data source="contrats" newpage="1">
  <row height="8"><text x="0" y="0" w="100" h="8" bold="1">Contrat [numero]</text>
    <text x="100" y="0" w="90" h="8" align="right">[artiste]</text></row>
  <data source="lignes" link="idcontrat">
    <header height="6" repeat="1"><text x="0" y="0" w="100" h="6" underline="1">Titre</text>
      <text x="100" y="0" w="40" h="6" align="right">Quantité</text>
      <text x="140" y="0" w="50" h="6" align="right">Montant</text></header>
    <row height="6"><text x="0" y="0" w="100" h="6">[titre]</text>
      <field x="100" y="0" w="40" h="6" field="qte" format="# ##0"/>
      <field x="140" y="0" w="50" h="6" field="montant" format="# ##0.00 €"/></row>
    <footer height="6"><text x="0" y="0" w="190" h="6" bold="1" align="right">Total [sum:montant|# ##0.00 €]</text></footer>
  </data>
</data>
</report>)";

// The values in makeData() are given by position, so both column lists must keep the order used in
// its addRow() calls.
report::TableSource g_contracts({QStringLiteral("idcontrat"), QStringLiteral("numero"),
                                 QStringLiteral("artiste")});
report::TableSource g_lines({QStringLiteral("idcontrat"), QStringLiteral("titre"),
                             QStringLiteral("qte"), QStringLiteral("montant")});
report::Document g_document; // laid out once, for the plain loop's texts and places
QString g_folder;
double g_best = 0;      // seconds, best of the runs
double g_bestPlain = 0;

void keepBest(double &best, double seconds)
{
    if (best == 0 || seconds < best)
        best = seconds;
}

void makeData()
{
    for (int c = 1; c <= Contracts; ++c) {
        // The number is padded to five digits: contract 42 becomes C00042.
        g_contracts.addRow({Variant(c), Variant(QStringLiteral("C%1").arg(c, 5, 10, QLatin1Char('0'))),
                            Variant(QStringLiteral("Artiste %1").arg(c % 97))});
        for (int l = 0; l < LinesPerContract; ++l)
            g_lines.addRow({Variant(c), Variant(QStringLiteral("Titre %1-%2").arg(c).arg(l)),
                            Variant(l * 13 + c), Variant((l * 37 + c) / 7.0)});
    }
}

// Builds a new engine for each call, so parsing the XML is part of the measured time. The engine
// gets pointers to the global sources, which makeData() must have filled before.
report::Document layOut()
{
    report::Engine engine(report::Layout::fromXml(Layout, QStringLiteral("bench")));
    engine.setSource(QStringLiteral("contrats"), &g_contracts);
    engine.setSource(QStringLiteral("lignes"), &g_lines);
    return engine.run();
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_report(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const report::Document document = layOut();
        if (!document.writePdf(g_folder + QStringLiteral("/engine.pdf")))
            state.SkipWithError("the PDF could not be written");
        // Read after writePdf(), so the time covers both layout and output.
        const double elapsed = seconds(start);
        keepBest(g_best, elapsed);
        state.SetIterationTime(elapsed);
        state.counters["pages"] = document.pageCount();
    }
}

void BM_plain_paint(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPdfWriter writer(g_folder + QStringLiteral("/plain.pdf"));
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // With no margins the painter's origin is the corner of the paper, and the rectangles need
        // scaling but no offset.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        // Millimetres to dots at the resolution set above, about 11.81 per mm, so a 190 mm wide
        // text gets about 2244 dots. The two values of 300 must change together.
        const double scale = 300 / 25.4;
        for (int page = 0; page < g_document.pageCount(); ++page) {
            // The writer starts with its first page open; calling newPage() for page 0 would put a
            // blank page in front.
            if (page > 0)
                writer.newPage();
            for (const report::Op &op : g_document.pages.at(page)) {
                const QRectF r(op.rect.x() * scale, op.rect.y() * scale, op.rect.width() * scale,
                               op.rect.height() * scale);
                painter.drawText(r, int(op.align), op.text);
            }
        }
        // Ending the painter completes the PDF, so it has to come before the clock is read.
        painter.end();
        const double elapsed = seconds(start);
        keepBest(g_bestPlain, elapsed);
        state.SetIterationTime(elapsed);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and text painting need a QGuiApplication; a QCoreApplication would not be enough.
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path();
    makeData();
    g_document = layOut();
    std::printf("%d pages, %d lines\n", g_document.pageCount(), Contracts * LinesPerContract);
    benchmark::Initialize(&argc, argv);
    runBenchmarkPair("report", BM_report, "plain_paint", BM_plain_paint);
    std::printf("report: %.3f s; plain_paint: %.3f s; ratio %.2f\n", g_best, g_bestPlain,
                g_bestPlain > 0 ? g_best / g_bestPlain : 0.0);
    return g_best > 0 ? 0 : 1;
}
