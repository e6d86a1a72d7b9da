// The band report engine: layouts read from XML, bands, page breaks, repeated headers, groups
// and totals, master-detail, rows side by side, the cross-tab, values and the PDF.
#include "platform/report/reportengine.h"
#include "platform/report/reportlayout.h"
#include "platform/value/datetime.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

// A report around a body: A4, 10 mm margins, a page footer "Page x sur N".
QByteArray wrap(const QByteArray &body, const QByteArray &attributes = {})
{
    // The footer prints on each page that has no footer of its own, so it ends the page's list of
    // texts. The total in [pages] is known only after the last page has been laid out.
    return "<report name=\"test\" margins=\"10 10 10 10\" " + attributes + ">\n"
           "<pagefooter height=\"7\"><text x=\"0\" y=\"0\" w=\"190\" h=\"7\">Page [page] sur "
           "[pages]</text></pagefooter>\n" + body + "\n</report>";
}

// Gives rows numbered from 1, so numbered(2) holds ("r1", 1) and ("r2", 2). A count of 0 gives a
// table with columns but no rows.
TableSource numbered(int count, const QString &prefix = QStringLiteral("r"))
{
    TableSource source({QStringLiteral("name"), QStringLiteral("n")});
    for (int i = 1; i <= count; ++i)
        source.addRow({Variant(prefix + QString::number(i)), Variant(i)});
    return source;
}

// The engine is given pointers to the sources, so the caller's tables must live until the run
// ends. The engine itself is gone when the document is returned, so the document must hold all it
// needs.
Document runReport(const QByteArray &xml, const QList<QPair<QString, const DataSource *>> &sources)
{
    Engine engine(Layout::fromXml(xml, QStringLiteral("test")));
    for (const auto &[name, source] : sources)
        engine.setSource(name, source);
    // A fixed clock keeps the results independent of the day and time of the test.
    engine.setClock(DateTime::fromDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)));
    return engine.run();
}

// The texts of every page, joined per page by "|".
QStringList pages(const Document &document)
{
    QStringList result;
    for (int p = 0; p < document.pageCount(); ++p)
        result.append(document.pageTexts(p).join(QLatin1Char('|')));
    return result;
}

// At 10 mm per row, page breaks can be worked out by dividing the free height by ten.
const QByteArray RowBand = "<row height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" h=\"10\">[name]</text></row>";

} // namespace

// Several tests share one path: wrap() completes a body, runReport() lays it out, and pages()
// turns the result into strings that show order and page breaks together. Tests that change
// variables, functions or pictures between runs hold an Engine themselves. Positions, colours and
// PDF text are checked only where the texts alone would not show a mistake.
class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void pageBreaks_data();
    void pageBreaks();
    void groupsAndTotals();
    void masterDetail();
    void rowsSideBySide();
    void crossTab();
    void values_data();
    void values();
    void variablesAndChecks();
    void layoutErrors_data();
    void layoutErrors();
    void pdfHoldsRealText();
    void conditions_data();
    void conditions();
    void fillsAndEllipsis();
    void functions();
    void pagesSubReportsPicturesAndOutline();
};

void TestReportEngine::pageBreaks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("pages");
    // The body holds 297 - 20 - 7 = 270 mm: 27 rows of 10 mm.
    QStringList three;
    for (int p = 0; p < 3; ++p) {
        QStringList texts;
        // The last page is short: it would run to row 81, but the minimum stops it at 60, so the
        // pages hold 27, 27 and 6 rows.
        for (int r = p * 27 + 1; r <= std::min(60, (p + 1) * 27); ++r)
            texts << QStringLiteral("r%1").arg(r);
        texts << QStringLiteral("Page %1 sur 3").arg(p + 1);
        three << texts.join(QLatin1Char('|'));
    }
    QTest::newRow("rows flow over pages") << QByteArray("<data source=\"s\">" + RowBand + "</data>")
                                          << 60 << three;
    // Two rows must give exactly two pages, so the break may not leave an empty page before the
    // first row.
    QTest::newRow("a new page per row")
        << QByteArray("<data source=\"s\" newpage=\"1\">" + RowBand + "</data>") << 2
        << QStringList{"r1|Page 1 sur 2", "r2|Page 2 sur 2"};
    // The tall header leaves 270 - 130 = 140 mm, which is 14 rows, and the fifteenth moves on. The
    // header's text is only 5 mm high, so it is the band's height that counts.
    QTest::newRow("header repeated on each page")
        << QByteArray("<data source=\"s\"><header height=\"130\" repeat=\"1\"><text x=\"0\" y=\"0\" "
                      "w=\"50\" h=\"5\">Titres</text></header>" + RowBand + "</data>")
        << 15
        << QStringList{"Titres|r1|r2|r3|r4|r5|r6|r7|r8|r9|r10|r11|r12|r13|r14|Page 1 sur 2",
                       "Titres|r15|Page 2 sur 2"};
    // The first page breaks at the same row as with a repeated header. Only the second page
    // differs, starting directly with r15.
    QTest::newRow("header printed once")
        << QByteArray("<data source=\"s\"><header height=\"130\"><text x=\"0\" y=\"0\" w=\"50\" "
                      "h=\"5\">Titres</text></header>" + RowBand + "</data>")
        << 15
        << QStringList{"Titres|r1|r2|r3|r4|r5|r6|r7|r8|r9|r10|r11|r12|r13|r14|Page 1 sur 2",
                       "r15|Page 2 sur 2"};
    // The band in front still prints, so an empty source silences its own data part and not the
    // report.
    QTest::newRow("no rows: nothing, header and footer included")
        << QByteArray("<band height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" h=\"10\">avant</text></band>"
                      "<data source=\"s\"><header height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" "
                      "h=\"5\">Titres</text></header>" + RowBand +
                      "<footer height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">Total [count]"
                      "</text></footer></data>")
        << 0 << QStringList{"avant|Page 1 sur 1"};
}

void TestReportEngine::pageBreaks()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(QStringList, pages);
    const TableSource source = numbered(rows);
    const Document document = runReport(wrap(body), {{QStringLiteral("s"), &source}});
    // The fetched column hides the helper function of the same name, hence the leading colons.
    QCOMPARE(::pages(document), pages);
}

void TestReportEngine::groupsAndTotals()
{
    TableSource source({QStringLiteral("artist"), QStringLiteral("title"), QStringLiteral("amount")});
    source.addRow({Variant(QStringLiteral("A")), Variant(QStringLiteral("a1")), Variant(10.5)});
    source.addRow({Variant(QStringLiteral("A")), Variant(QStringLiteral("a2")), Variant(2.25)});
    // A null amount tests three things at once: it prints as nothing, leaving "b1 " with its
    // trailing space, it adds nothing to the sum, and its row is still counted, so group B shows
    // 4,00 and (2).
    source.addRow({Variant(QStringLiteral("B")), Variant(QStringLiteral("b1")), Variant::null()});
    source.addRow({Variant(QStringLiteral("B")), Variant(QStringLiteral("b2")), Variant(4.0)});
    // The same [sum:amount] stands in two footers with different scope. In the group's footer it
    // starts afresh for each artist, in the outer footer it covers all rows.
    const QByteArray body =
        "<data source=\"s\"><group field=\"artist\" newpage=\"1\">"
        "<header height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" h=\"6\">Artiste [artist]</text></header>"
        "<footer height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" h=\"6\">Sous-total [artist] "
        "[sum:amount|0.00] ([count])</text></footer></group>"
        "<row height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" h=\"6\">[title] [amount|0.00]</text></row>"
        "<footer height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" h=\"6\">Total [sum:amount|# ##0.00]"
        "</text></footer></data>";
    const Document document = runReport(wrap(body), {{QStringLiteral("s"), &source}});
    // The group totals are 10.5 + 2.25 = 12.75 and 4, together 16.75. The overall footer follows
    // the last group's footer on the same page and does not start a new one.
    QCOMPARE(pages(document),
             (QStringList{"Artiste A|a1 10,50|a2 2,25|Sous-total A 12,75 (2)|Page 1 sur 2",
                          "Artiste B|b1 |b2 4,00|Sous-total B 4,00 (2)|Total 16,75|Page 2 sur 2"}));
}

void TestReportEngine::masterDetail()
{
    TableSource masters({QStringLiteral("idcontrat"), QStringLiteral("numero")});
    masters.addRow({Variant(1), Variant(QStringLiteral("C1"))});
    masters.addRow({Variant(2), Variant(QStringLiteral("C2"))});
    masters.addRow({Variant(3), Variant(QStringLiteral("C3"))});
    TableSource titles({QStringLiteral("idcontrat"), QStringLiteral("nom")});
    // The details are deliberately out of order, 2, 1, 2, so they must be found by the value of
    // the link and not by reading both tables side by side.
    titles.addRow({Variant(2), Variant(QStringLiteral("t2a"))});
    titles.addRow({Variant(1), Variant(QStringLiteral("t1a"))});
    titles.addRow({Variant(2), Variant(QStringLiteral("t2b"))});
    // The detail row prints [numero], which its own source does not have: a field not found there
    // is taken from the current row of the outer source.
    const QByteArray body =
        "<data source=\"contrats\" newpage=\"1\"><row height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" "
        "h=\"6\">Contrat [numero]</text></row>"
        "<data source=\"titres\" link=\"idcontrat\"><header height=\"6\"><text x=\"0\" y=\"0\" "
        "w=\"50\" h=\"6\">Titres</text></header><row height=\"6\"><text x=\"5\" y=\"0\" w=\"50\" "
        "h=\"6\">[nom] ([numero])</text></row></data></data>";
    const Document document = runReport(
        wrap(body), {{QStringLiteral("contrats"), &masters}, {QStringLiteral("titres"), &titles}});
    // The third contract has no titles, so the inner header is left out too and only the master
    // row remains on its page.
    QCOMPARE(pages(document),
             (QStringList{"Contrat C1|Titres|t1a (C1)|Page 1 sur 3",
                          "Contrat C2|Titres|t2a (C2)|t2b (C2)|Page 2 sur 3",
                          "Contrat C3|Page 3 sur 3"}));
}

void TestReportEngine::rowsSideBySide()
{
    const TableSource source = numbered(5, QStringLiteral("palier "));
    // Five rows in three columns leave the second line unfilled. The band after it tests that the
    // layout still moves below that line.
    const QByteArray body =
        "<data source=\"s\" columns=\"3\"><row height=\"8\"><text x=\"0\" y=\"0\" w=\"60\" "
        "h=\"8\">[name]</text></row></data>"
        "<band height=\"8\"><text x=\"0\" y=\"0\" w=\"60\" h=\"8\">après</text></band>";
    const Document document = runReport(wrap(body), {{QStringLiteral("s"), &source}});
    // Keyed by text, which works because each text on this page occurs once.
    QHash<QString, QPointF> at;
    for (const Op &op : document.pages.first())
        at.insert(op.text, op.rect.topLeft());
    // Width 190 mm in three columns of 63.33 mm; two lines, then the band below them.
    QCOMPARE(at.value("palier 1"), QPointF(10, 10));
    // A third of 190 has no exact binary value, so this position is compared with a small
    // tolerance.
    QVERIFY(qAbs(at.value("palier 2").x() - (10 + 190.0 / 3)) < 1e-9);
    QCOMPARE(at.value("palier 3").y(), 10.0);
    QCOMPARE(at.value("palier 4"), QPointF(10, 18));
    QCOMPARE(at.value("palier 5").y(), 18.0);
    // The two lines of 8 mm start at 10, so the band begins at 10 + 2 * 8 = 26, back at the left
    // margin.
    QCOMPARE(at.value("après"), QPointF(10, 26));
}

void TestReportEngine::crossTab()
{
    // Three titles by twelve beneficiaries: 5 columns fit beside the row captions, so the
    // table continues on three pages, captions repeated.
    TableSource source({QStringLiteral("titre"), QStringLiteral("benef"), QStringLiteral("part")});
    // Each value tells where it belongs: title 2 and beneficiary 3 give 23. Columns must keep the
    // order in which they first appear, since sorting by text would put B10 right after B1.
    for (int b = 1; b <= 12; ++b) {
        for (int t = 1; t <= 3; ++t) {
            if (b == 2 && t == 2)
                continue; // no value: the empty text
            source.addRow({Variant(QStringLiteral("T%1").arg(t)), Variant(QStringLiteral("B%1").arg(b)),
                           Variant(t * 10.0 + b)});
        }
    }
    // Beside the 40 mm caption, 150 mm remain for cells of 30 mm, which gives five columns. Twelve
    // beneficiaries therefore split into 5, 5 and 2.
    const QByteArray body =
        "<crosstab source=\"s\" row=\"titre\" column=\"benef\" value=\"part\" format=\"0.0\" "
        "corner=\"Titre\" empty=\"100\" rowheader=\"40\" cell=\"30\" height=\"6\" totals=\"1\"/>";
    const Document document = runReport(wrap(body), {{QStringLiteral("s"), &source}});
    const QStringList texts = pages(document);
    QCOMPARE(texts.size(), 3);
    // The gap at T2 and B2 shows the text "100", but that text is not added up: the total of B2 is
    // 12 + 32 = 44.
    QCOMPARE(texts.at(0), QStringLiteral("Titre|B1|B2|B3|B4|B5|T1|11,0|12,0|13,0|14,0|15,0|"
                                         "T2|21,0|100|23,0|24,0|25,0|T3|31,0|32,0|33,0|34,0|35,0|"
                                         "Total|63,0|44,0|69,0|72,0|75,0|Page 1 sur 3"));
    QVERIFY(texts.at(2).startsWith(QStringLiteral("Titre|B11|B12|T1|21,0|22,0|")));
    // Writes a PDF to look at by eye, and only when the environment variable names a folder. The
    // checks above do not depend on it.
    if (const QString dir = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR"); !dir.isEmpty())
        document.writePdf(dir + QStringLiteral("/report-crosstab.pdf"));
}

void TestReportEngine::values_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    // The percent sign is copied as plain text, so 12.5 prints as "12,50 %" and is not multiplied
    // by 100.
    QTest::newRow("percent mask is not a percentage") << Variant(12.5) << "##0.00 %" << "12,50 %";
    // The space in the mask asks for grouping by thousands, and the currency sign after it is
    // copied as it stands.
    QTest::newRow("thousands and currency") << Variant(1234.5) << "### ##0.00 €" << "1 234,50 €";
    QTest::newRow("date") << Variant(DateTime::fromDate(QDate(2024, 12, 31))) << "dd/mm/yyyy"
                          << "31/12/2024";
    QTest::newRow("null prints nothing") << Variant::null() << "0.00" << "";
    // A numeric mask applies to numbers only. Text passes through and is neither an error nor a
    // zero.
    QTest::newRow("text unchanged by a mask") << Variant(QStringLiteral("abc")) << "0.00" << "abc";
    QTest::newRow("no mask") << Variant(3) << "" << "3";
}

void TestReportEngine::values()
{
    QFETCH(Variant, value);
    QFETCH(QString, mask);
    QFETCH(QString, text);
    // Calls the formatter directly, without a layout or an engine, so a failure here points at the
    // mask and not at the report.
    QCOMPARE(formatValue(value, mask), text);
}

void TestReportEngine::variablesAndChecks()
{
    TableSource source({QStringLiteral("active")});
    source.addRow({Variant(true)});
    source.addRow({Variant(0)});
    source.addRow({Variant::null()});
    // Two opening brackets stand for one literal bracket, so "[[brut]" prints "[brut]" and is not
    // looked up as a field. [time] prints hours and minutes and drops the seconds of the clock.
    const QByteArray xml = wrap(
        "<band height=\"6\"><text x=\"0\" y=\"0\" w=\"100\" h=\"6\">[var:who] le [date] à [time] "
        "[[brut]</text></band>"
        "<data source=\"s\"><row height=\"6\"><check x=\"0\" y=\"0\" w=\"4\" h=\"4\" field=\"active\"/>"
        "</row></data>");
    Engine engine(Layout::fromXml(xml, QStringLiteral("test")));
    engine.setSource(QStringLiteral("s"), &source);
    engine.setClock(DateTime::fromDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)));
    QVERIFY_THROWS_EXCEPTION(LayoutError, engine.run()); // [var:who] not given
    // The same engine is used again after the failed run, so an exception may not leave it in a
    // state that spoils the next one.
    engine.setVariable(QStringLiteral("who"), QStringLiteral("Mirvo"));
    const Document document = engine.run();
    QCOMPARE(document.pageTexts(0).first(), QStringLiteral("Mirvo le 03/03/2025 à 14:05 [brut]"));
    QList<bool> checks;
    for (const Op &op : document.pages.first()) {
        if (op.kind == Op::Kind::Check)
            checks << op.checked;
    }
    // An unticked box is still an operation on the page: three rows give three entries, and 0 and
    // null both count as not checked.
    QCOMPARE(checks, (QList<bool>{true, false, false}));
}

void TestReportEngine::layoutErrors_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    QTest::newRow("not XML") << QByteArray("<report>\n<band") << "test, line 2:";
    QTest::newRow("another root") << QByteArray("<rapport/>") << "the root element must be <report>";
    QTest::newRow("unknown element") << QByteArray("<report>\n\n<tableau/></report>")
                                     << "line 3: unknown element <tableau>";
    QTest::newRow("band without height")
        << QByteArray("<report><band><text/></band></report>") << "<band> needs a height";
    QTest::newRow("not a number")
        << QByteArray("<report><band height=\"x\"/></report>") << "height=\"x\" is not a number";
    QTest::newRow("data without row")
        << QByteArray("<report><data source=\"s\"/></report>") << "<data> needs a <row>";
}

void TestReportEngine::layoutErrors()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    try {
        Layout::fromXml(xml, QStringLiteral("test"));
        // Reached only when no exception was thrown, since fromXml leaves the block at once when
        // it refuses the layout.
        QFAIL("the layout should be refused");
    } catch (const LayoutError &e) {
        // The table holds only a part of each message, so the name and line number around it can
        // differ between rows.
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // A field or source nobody gave is named when the report runs.
    const TableSource source = numbered(1);
    // Loading succeeds, because a layout does not know which sources or fields it will be given.
    // The first run then fails for the missing source, the second, with the source set, for the
    // missing field.
    Engine engine(Layout::fromXml(wrap("<data source=\"s\"><row height=\"5\"><text x=\"0\" y=\"0\" "
                                       "w=\"9\" h=\"5\">[missing]</text></row></data>"),
                                  QStringLiteral("test")));
    QVERIFY_THROWS_EXCEPTION(LayoutError, engine.run());
    engine.setSource(QStringLiteral("s"), &source);
    QVERIFY_THROWS_EXCEPTION(LayoutError, engine.run());
}

void TestReportEngine::pdfHoldsRealText()
{
    // Forty rows fill the first page with 27 and leave 13 for the second. The accented letter
    // shows whether the PDF keeps a correct mapping from glyphs back to characters.
    const TableSource source = numbered(40, QStringLiteral("Titre é "));
    const Document document = runReport(
        wrap("<data source=\"s\">" + RowBand + "</data>"), {{QStringLiteral("s"), &source}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY2(document.writePdf(pdf, &error), qPrintable(error));
    QStringList pageTexts;
    for (int page = 1; page <= 2; ++page) {
        QProcess text;
        // Equal first and last page numbers limit the output to a single page, and the final "-"
        // sends it to standard output. The test needs the pdftotext program on the search path.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        QCOMPARE(text.exitCode(), 0);
        pageTexts << QString::fromUtf8(text.readAllStandardOutput());
    }
    QVERIFY(pageTexts.at(0).contains(QStringLiteral("Titre é 1")));
    QVERIFY(pageTexts.at(0).contains(QStringLiteral("Page 1 sur 2")));
    // Row 28 is the first one beyond the 27 that fit, so its absence here and presence on the next
    // page prove the break in the PDF itself.
    QVERIFY(!pageTexts.at(0).contains(QStringLiteral("Titre é 28")));
    QVERIFY(pageTexts.at(1).contains(QStringLiteral("Titre é 28")));
    QVERIFY(pageTexts.at(1).contains(QStringLiteral("Page 2 sur 2")));
    // A folder that cannot be written leaves nothing and says why.
    QVERIFY(!document.writePdf(dir.filePath(QStringLiteral("missing/report.pdf")), &error));
    QVERIFY(!error.isEmpty());
}

void TestReportEngine::conditions_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("printed"); // names of the rows whose band prints
    // Truth does not depend on the type of the value: true and the text "oui" count as true, while
    // the number 0 in row b counts as false.
    QTest::newRow("a true field") << "flag" << "a,c";
    QTest::newRow("negated") << "!flag" << "b";
    QTest::newRow("equal") << "kind=x" << "a,b";
    QTest::newRow("not equal") << "kind!=x" << "c";
    // The variable holds the text "1", which counts as true. It is the same for each row, so it
    // prints all of them or, negated, none.
    QTest::newRow("a variable") << "var:on" << "a,b,c";
    QTest::newRow("a false variable") << "!var:on" << "";
}

void TestReportEngine::conditions()
{
    QFETCH(QString, when);
    QFETCH(QString, printed);
    TableSource source({QStringLiteral("name"), QStringLiteral("flag"), QStringLiteral("kind")});
    source.addRow({Variant(QStringLiteral("a")), Variant(true), Variant(QStringLiteral("x"))});
    source.addRow({Variant(QStringLiteral("b")), Variant(0), Variant(QStringLiteral("x"))});
    source.addRow({Variant(QStringLiteral("c")), Variant(QStringLiteral("oui")),
                   Variant(QStringLiteral("y"))});
    // Details of a data part without a row of its own: alternative bands per row.
    const QByteArray xml = wrap("<data source=\"s\"><band height=\"5\" when=\"" + when.toUtf8() +
                                "\"><text x=\"0\" y=\"0\" w=\"9\" h=\"5\">[name]</text></band>"
                                "</data>");
    Engine engine(Layout::fromXml(xml, QStringLiteral("test")));
    engine.setSource(QStringLiteral("s"), &source);
    engine.setVariable(QStringLiteral("on"), QStringLiteral("1"));
    // Even when the condition rejects every row there is still one page with its footer, so
    // removing the last text is possible in each case.
    QStringList texts = engine.run().pageTexts(0);
    texts.removeLast(); // the page footer
    QCOMPARE(texts.join(QLatin1Char(',')), printed);

    // The same condition on one item of a band that always prints.
    const QByteArray items = wrap("<data source=\"s\"><row height=\"5\"><text x=\"0\" y=\"0\" "
                                  "w=\"9\" h=\"5\" when=\"" + when.toUtf8() + "\">[name]</text>"
                                  "<text x=\"20\" y=\"0\" w=\"9\" h=\"5\">-</text></row></data>");
    // A second engine is needed because the layout is fixed when the engine is built.
    Engine itemEngine(Layout::fromXml(items, QStringLiteral("test")));
    itemEngine.setSource(QStringLiteral("s"), &source);
    itemEngine.setVariable(QStringLiteral("on"), QStringLiteral("1"));
    texts = itemEngine.run().pageTexts(0);
    texts.removeLast();
    // The dash carries no condition, so it prints for each row. It is taken out to leave only the
    // names that passed.
    texts.removeAll(QStringLiteral("-"));
    QCOMPARE(texts.join(QLatin1Char(',')), printed);
}

void TestReportEngine::fillsAndEllipsis()
{
    TableSource source({QStringLiteral("name"), QStringLiteral("shade")});
    source.addRow({Variant(QStringLiteral("a")), Variant(true)});
    source.addRow({Variant(QStringLiteral("b")), Variant(false)});
    // The rectangle comes before the text, so that the fill lies behind it. The text box is only
    // 12 mm wide, far too narrow for the sentence.
    const QByteArray xml = wrap(
        "<data source=\"s\"><row height=\"10\">"
        "<rect x=\"0\" y=\"0\" w=\"190\" h=\"10\" fill=\"#ff0000\" when=\"shade\"/>"
        "<text x=\"0\" y=\"0\" w=\"12\" h=\"10\" elide=\"1\">[name] a text far too long</text>"
        "</row></data>");
    const Document document = runReport(xml, {{QStringLiteral("s"), &source}});
    // The scale is 4 pixels per millimetre, so A4 becomes 840 by 1188 pixels, and positions in mm
    // are multiplied by 4 below.
    QImage image(210 * 4, 297 * 4, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it needs a known background before the unfilled row
    // can be tested.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        document.renderPage(painter, 0, 4);
    }
    // The first row's band is filled and has no outline; the second is not filled.
    QCOMPARE(image.pixelColor(100 * 4, 15 * 4), QColor(Qt::red));
    // The first row starts at 10 mm, so this is one pixel below its top edge, where an outline in
    // another colour would show.
    QCOMPARE(image.pixelColor(100 * 4, 10 * 4 + 1), QColor(Qt::red));
    // The second row covers 20 to 30 mm, so 25 is its middle. At 100 mm across, the narrow text
    // cannot touch the pixel.
    QCOMPARE(image.pixelColor(100 * 4, 25 * 4), QColor(Qt::white));
    // The long text stops at its width with an ellipsis.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("elided.pdf"));
    QVERIFY(document.writePdf(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("\u2026")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("far too long")), qPrintable(out));
    // A colour that does not exist is refused.
    QVERIFY_THROWS_EXCEPTION(
        LayoutError, Layout::fromXml(wrap("<band height=\"5\"><rect x=\"0\" y=\"0\" w=\"5\" "
                                          "h=\"5\" fill=\"nocolour\"/></band>"),
                                     QStringLiteral("test")));
}

void TestReportEngine::functions()
{
    TableSource source({QStringLiteral("amount")});
    source.addRow({Variant(-12)});
    // Covers each kind of argument: a field, a quoted text whose comma must not split it, a number
    // and a variable. The second call has no arguments and another case in its name.
    const QByteArray xml = wrap(
        "<data source=\"s\"><row height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">"
        "[fn:Join(amount, 'a, b', 3, var:v)]/[fn:JOIN()]</text></row></data>");
    Engine engine(Layout::fromXml(xml, QStringLiteral("test")));
    engine.setSource(QStringLiteral("s"), &source);
    engine.setVariable(QStringLiteral("v"), QStringLiteral("V"));
    QVERIFY_THROWS_EXCEPTION(LayoutError, engine.run()); // not registered
    engine.setFunction(QStringLiteral("join"), [](const QList<Variant> &arguments) {
        QStringList texts;
        for (const Variant &argument : arguments)
            texts << argument.toString();
        // Puts the number of arguments first, so that a wrongly split text would show as 5 instead
        // of 4, and an empty list as "0:".
        return QString::number(arguments.size()) + QLatin1Char(':') + texts.join(QLatin1Char('~'));
    });
    QCOMPARE(engine.run().pageTexts(0).first(), QStringLiteral("4:-12~a, b~3~V/0:"));
    // What a function raises ends the run.
    engine.setFunction(QStringLiteral("join"), [](const QList<Variant> &) -> QString {
        throw std::runtime_error("refused");
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, engine.run());
}

void TestReportEngine::pagesSubReportsPicturesAndOutline()
{
    QTemporaryDir dir;
    // The main layout names this file without a folder, so it must be found next to the file that
    // refers to it. That is why this test loads from disk and not from a string.
    QFile part(dir.filePath(QStringLiteral("part.xml")));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write("<report><band height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">from the "
               "part</text></band></report>");
    part.close();
    const TableSource source = numbered(30);
    QFile main(dir.filePath(QStringLiteral("main.xml")));
    QVERIFY(main.open(QIODevice::WriteOnly));
    // The first page part has its own header and keeps the report's footer, the second is switched
    // off by its variable, and the third puts its own footer in place of the report's.
    main.write(wrap(
        "<page><pageheader height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" h=\"6\">First "
        "head</text></pageheader>"
        "<band height=\"20\" outline=\"Start [var:v]\"><picture x=\"0\" y=\"0\" w=\"40\" "
        "h=\"20\" name=\"chart\"/></band><subreport layout=\"part.xml\"/></page>"
        "<page when=\"var:off\"><band height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">"
        "skipped</text></band></page>"
        "<page><pagefooter height=\"6\"><text x=\"0\" y=\"0\" w=\"50\" h=\"6\">Rows "
        "[page]/[pages]</text></pagefooter><band height=\"0\" outline=\"Rows\"/>"
        "<data source=\"s\"><row height=\"10\" "
        "outline=\"[name]\" outlinelevel=\"1\"><text x=\"0\" y=\"0\" w=\"50\" h=\"10\">"
        "[name]</text></row></data></page>"));
    main.close();
    Engine engine(Layout::fromFile(main.fileName()));
    engine.setSource(QStringLiteral("s"), &source);
    engine.setVariable(QStringLiteral("v"), QStringLiteral("x"));
    engine.setVariable(QStringLiteral("off"), QStringLiteral("0"));
    // A picture is looked up when the report runs, not when the layout is loaded, so it can be
    // supplied afterwards to the same engine.
    QVERIFY_THROWS_EXCEPTION(LayoutError, engine.run()); // no picture "chart"
    QImage chart(40, 20, QImage::Format_RGB32);
    chart.fill(Qt::red);
    engine.setPicture(QStringLiteral("chart"), chart);
    const Document document = engine.run();
    // One page of its own, then the rows on pages with their own footer only.
    QCOMPARE(document.pageCount(), 3);
    // The picture adds no text, and the texts of the sub-report stand in the place where it is
    // inserted. The total of 3 covers the whole document and not just this part.
    QCOMPARE(document.pageTexts(0), (QStringList{"First head", "from the part", "Page 1 sur 3"}));
    QCOMPARE(document.pageTexts(1).first(), QStringLiteral("r1"));
    QCOMPARE(document.pageTexts(1).last(), QStringLiteral("Rows 2/3"));
    QCOMPARE(document.pageTexts(2).last(), QStringLiteral("Rows 3/3"));
    int pictures = 0;
    for (const Op &op : document.pages.first())
        pictures += op.kind == Op::Kind::Picture && op.image.size() == QSize(40, 20);
    QCOMPARE(pictures, 1);
    // One entry for the first band, one for the band without height and one for each of the 30
    // rows.
    QCOMPARE(document.outline.size(), 32);
    QCOMPARE(document.outline.first(), (OutlineEntry{QStringLiteral("Start x"), 0, 0}));
    // A band of no height: its outline entry alone, on the page that follows.
    QCOMPARE(document.outline.at(1), (OutlineEntry{QStringLiteral("Rows"), 1, 0}));
    // An entry holds its title, its page counted from 0 and its level. The rows sit at level 1,
    // below the "Rows" entry at level 0.
    QCOMPARE(document.outline.last(), (OutlineEntry{QStringLiteral("r30"), 2, 1}));
    // A sub-report that is not there is named.
    QVERIFY(part.remove());
    // The sub-report is read together with the main layout, so a missing file already fails on
    // loading, before an engine exists.
    QVERIFY_THROWS_EXCEPTION(LayoutError, Layout::fromFile(main.fileName()));
}

// These tests draw text and images with QPainter, which needs the GUI application object that this
// macro creates.
QTEST_MAIN(TestReportEngine)
#include "tst_engine.moc"
