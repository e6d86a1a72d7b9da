// End-to-end runs: a filter and its input files produce exactly the expected records at a test
// host, with the statuses, progress events and log lines of the run.

#include "import_engine/timpfielddef.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#include "platform/value/formatsettings.h"

#include "shared/rudid32.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(impProcessResultStatus)

namespace {

QString fixture(const QString &name)
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/import_engine/") + name;
}

QString runFixture(const QString &name)
{
    return fixture(QStringLiteral("run/") + name);
}

// Files written for one test.
struct TempFiles
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }
};

// A host like the sales import: one level "sales", its target fields, and callbacks that
// record what the run hands over.
struct Host
{
    TImporter imp;
    TImpLevel *sales = nullptr;
    QStringList records;
    QStringList log;   // lines that are not detail lines
    QStringList debug; // detail lines
    QString events;    // one letter per progress event
    int abortAtLine = -1;
    int newlinesSeen = 0;

    Host()
    {
        sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        auto text = [&](const char *name, int maxLength = 0) {
            imp.AddFieldDef(sales, QString::fromLatin1(name), iftString, QString::fromLatin1(name),
                            maxLength);
        };
        auto typed = [&](const char *name, impFieldType type) {
            imp.AddFieldDef(sales, QString::fromLatin1(name), type, QString::fromLatin1(name), 0);
        };
        text("isrc", 12);
        text("titre", 16);
        text("artiste");
        text("plateforme");
        text("pays");
        typed("quantite", iftInteger);
        typed("montant", iftFloat);
        typed("dateventes", iftDate);
        text("periode");
        typed("redevance", iftFloat);
        text("reference");
        text("support");
        typed("prix", iftFloat);
        // A scratch field that no column of the host receives.
        imp.AddFieldDef(sales, QStringLiteral("enreg"), iftString, nullptr, 0);
    }

    void load(const QString &filter, const QStringList &files)
    {
        imp.LoadFilter(filter);
        imp.ResetFileNames();
        for (const QString &f : files)
            imp.AddFileName(f);
    }

    impProcessResultStatus run(bool checkOnly = false, int maxLigne = 0)
    {
        records.clear();
        log.clear();
        debug.clear();
        events.clear();
        newlinesSeen = 0;
        return imp.DoImport(
            checkOnly, maxLigne,
            [this](TImporter *, const QString &m, bool isDebug, int) {
                (isDebug ? debug : log) << m;
            },
            [this](TImporter *s, impProgressEventType pet) {
                static const char letters[] = "SFTLHNDE";
                events += QLatin1Char(letters[pet]);
                if (pet == petNewline && s->currligne == abortAtLine)
                    s->UserAbort = true;
            },
            [this](TImporter *s, const TImpZone *z) {
                QStringList values;
                for (const TImpZoneField *f : z->fFields) {
                    if (f->fFieldDef && !f->fFieldDef->fFieldName.isEmpty())
                        values << f->fFieldDef->fname + QLatin1Char('=') +
                                      TImporter::VariantToText(f->Value);
                }
                records << QStringLiteral("%1/%2 %3#%4 ")
                                   .arg(s->status_tabname)
                                   .arg(s->SubSheetIndex)
                                   .arg(z->fname)
                                   .arg(z->fLevel->Serial) +
                               values.join(QLatin1Char(' '));
            });
    }
};

// Progress letters compressed: "L" repeated n times becomes "L<n>".
QString compress(const QString &events)
{
    QString out;
    for (qsizetype i = 0; i < events.size();) {
        qsizetype j = i;
        while (j < events.size() && events.at(j) == events.at(i))
            ++j;
        out += events.at(i);
        if (j - i > 1)
            out += QString::number(j - i);
        i = j;
    }
    return out;
}

const QStringList kDigital = {
    "/0 Ventes#1 isrc=FRX202400001 titre=Le Vent artiste=Aline Moreau plateforme=SPOTIFY "
    "pays=France quantite=1200 montant=4,2 dateventes=2024-03-31 periode=2024-03 "
    "redevance=0,504",
    "/0 Ventes#2 isrc=FRX202400002 titre=La Mer artiste=Les Galets plateforme=DEEZER "
    "pays=Belgique quantite=310 montant=1,09 dateventes=2024-03-31 periode=2024-03 "
    "redevance=0,1308",
    "/0 Ventes#3 isrc=FRX202400003 titre=Une chanson; bie artiste=Aline Moreau "
    "plateforme=APPLE MUSIC pays=Suisse quantite=45 montant=0,41 dateventes=2024-03-31 "
    "periode=2024-03 redevance=0,0492",
    // An impossible date leaves the date empty; the record goes on.
    "/0 Ventes#4 isrc=FRX202400004 titre=Nuit Blanche artiste=Les Galets plateforme=SPOTIFY "
    "pays=France quantite=80 montant=0,28 dateventes= periode=2024-03 redevance=0,0336",
    // "N/A" in the numbers: no quantity, the amount's expression fails, the record goes on.
    "/0 Ventes#5 isrc=FRX202400005 titre=Aube artiste=Aline Moreau plateforme=YOUTUBE pays=XX "
    "quantite= montant= dateventes=2024-03-31 periode=2024-03 redevance=",
};

} // namespace

class TstRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filters_data();
    void filters();
    void progressEvents();
    void streamReaderAfterSwitch_data();
    void streamReaderAfterSwitch();
    void checkOnly();
    void maxLineCount_data();
    void maxLineCount();
    void userInterruption();
    void secondRunStartsClean();
    void failedFilesAreSkipped_data();
    void failedFilesAreSkipped();
    void noFile();
    void damagedSheetIsSkipped_data();
    void damagedSheetIsSkipped();
    void invalidUtf8IsReadAsWindows1252_data();
    void invalidUtf8IsReadAsWindows1252();
    void wideLineWithTransformers();
    void stopInsideAWideLine();
    void sheetWithoutHeadersIsReported();
    void badFilterExpressionLeavesTheRun();
    void failedScripts_data();
    void failedScripts();
    void saveifFailureIsNotPosted();
    void textsCutAtPost();
    void badValueFailsAsOnfailSays();
    void headersNotFoundDump();
    void countDelimitedFields_data();
    void countDelimitedFields();
    void cellsAsTheReaderSplitsThem_data();
    void cellsAsTheReaderSplitsThem();
    void columnsTried_data();
    void columnsTried();
    void relativeColumns();
    void headerSearchLimit_data();
    void headerSearchLimit();
    void zoneChoice_data();
    void zoneChoice();
    void newRecordConditions_data();
    void newRecordConditions();
};

void TstRun::initTestCase()
{
    FormatSettings::setCurrent(FormatSettings::french());
}

void TstRun::filters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<impProcessResultStatus>("result");
    QTest::addColumn<QString>("lastLog");

    QTest::newRow("digital report")
        << "digital.mirvosalesfilter" << QStringList{"digital_2024-03.csv"} << kDigital << prsOk
        << "Import terminé";

    const QString fr = QStringLiteral(" pays=FR");
    QTest::newRow("physical workbook")
        << "physical.mirvosalesfilter" << QStringList{"physical_2024.xlsx"}
        << QStringList{"Mars 2024/0 VentesFR#1 reference=HZ001 titre=Le Vent support=CD audio "
                       "quantite=120 prix=8,5 dateventes=2024-03-05 pays=FR",
                       "Mars 2024/0 VentesFR#2 reference=HZ002 titre=La Mer support=Vinyle 33T "
                       "quantite=40 prix=15,9 dateventes=2024-03-12 pays=FR",
                       "Mars 2024/0 VentesBE#3 reference=HZ001 titre=Le Vent support=CD audio "
                       "quantite=30 prix=8,5 dateventes=2024-03-20 pays=BE",
                       // A support missing from the lookup keeps its own name.
                       "Avril 2024/0 VentesFR#4 reference=HZ003 titre=Nuit Blanche support=K7 "
                       "quantite=12 prix=6 dateventes=2024-04-02 pays=FR",
                       "Avril 2024/0 VentesCH#5 reference=HZ001 titre=Le Vent support=CD audio "
                       "quantite=8 prix=9,25 dateventes=2024-04-09 pays=CH",
                       "Avril 2024/0 VentesCH#6 reference=HZ004 titre=Aube support=Vinyle 33T "
                       "quantite=5 prix=17,46 dateventes=2024-04-30 pays=CH"}
        // The notes sheet has no headers: the run says it was passed over.
        << prsSheetsSkipped
        << "Import terminé, en-têtes non trouvés dans 1 feuille(s) ignorée(s) : "
           "physical_2024.xlsx [Notes]";

    // Two batches: the second header record switches to part 2 of the file.
    QTest::newRow("fixed width in batches")
        << "fixedwidth.mirvosalesfilter" << QStringList{"physical_batches.txt"}
        << QStringList{"/0 Detail#1 dateventes=2024-03-31 isrc=FRX202400001 titre=LE VENT "
                       "quantite=1200 montant=4,2",
                       "/0 Detail#2 dateventes=2024-03-31 isrc=FRX202400002 titre=LA MER "
                       "quantite=310 montant=1,09",
                       "/2 Detail#3 dateventes=2024-04-30 isrc=FRX202400003 titre=NUIT BLANCHE "
                       "quantite=80 montant=0,28"}
        << prsOk << "Import terminé";
}

void TstRun::filters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QFETCH(impProcessResultStatus, result);
    QFETCH(QString, lastLog);
    Host h;
    QStringList paths;
    for (const QString &f : files)
        paths << runFixture(f);
    h.load(runFixture(filter), paths);
    QCOMPARE(h.run(), result);
    QCOMPARE(h.records, expected);
    QCOMPARE(h.log.last(), lastLog);
    QCOMPARE(h.imp.status_action, lastLog);
}

void TstRun::progressEvents()
{
    {
        // Six lines of header search (the sixth completes the headers), six data lines.
        Host h;
        h.load(runFixture("digital.mirvosalesfilter"), {runFixture("digital_2024-03.csv")});
        h.run();
        QCOMPARE(compress(h.events), QStringLiteral("SFTL6HL6EDS"));
        QVERIFY(h.log.contains("Headers found, valid zones : Ventes"));
    }
    {
        // Each sheet is a tab; the notes sheet has no header.
        Host h;
        h.load(runFixture("physical.mirvosalesfilter"), {runFixture("physical_2024.xlsx")});
        h.run();
        QCOMPARE(compress(h.events), QStringLiteral("SFTL4HL7ETL6HL7ETL2EDS"));
        QVERIFY(h.log.contains("Onglet Notes - En-têtes non trouvés"));
        QCOMPARE(h.imp.status_lastresult, prsHeadersNotFound); // the last sheet's own status
    }
    {
        // A part ended by a switch sends petEndTab twice; the second part searches again.
        Host h;
        h.load(runFixture("fixedwidth.mirvosalesfilter"), {runFixture("physical_batches.txt")});
        h.run();
        QCOMPARE(compress(h.events), QStringLiteral("SFTLHL4E2TLHL2EDS"));
        QVERIFY(h.log.contains("--- SheetSwitch 4 -------------------------"));
        // The reset at the switch clears the header state, so part 0 ends as not found.
        QVERIFY(h.log.contains("En-têtes non trouvés"));
    }
}

void TstRun::streamReaderAfterSwitch_data()
{
    QTest::addColumn<QByteArray>("engine");
    QTest::newRow("memory map") << QByteArray("memorymap");
    QTest::newRow("whole file") << QByteArray("fileread");
    // Read forward only: the part after the switch skips to its line in the rewound stream.
    QTest::newRow("stream") << QByteArray("stream");
}

void TstRun::streamReaderAfterSwitch()
{
    QFETCH(QByteArray, engine);
    QFile source(runFixture("fixedwidth.mirvosalesfilter"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray filter = source.readAll();
    filter.replace("type=\"fix\"", "type=\"fix\" engine=\"" + engine + "\"");
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", filter), {runFixture("physical_batches.txt")});
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records.size(), 3);
    QVERIFY(h.records.at(2).startsWith("/2 Detail#3 dateventes=2024-04-30 isrc=FRX202400003"));
}

void TstRun::checkOnly()
{
    // Only the header lines of the first sheet are read and nothing is posted.
    Host h;
    h.load(runFixture("physical.mirvosalesfilter"), {runFixture("physical_2024.xlsx")});
    QCOMPARE(h.run(true), prsOk);
    QVERIFY(h.records.isEmpty());
    QCOMPARE(compress(h.events), QStringLiteral("SFTL4HEDS"));
    QCOMPARE(h.imp.currligne, 3);

    // A filter whose headers are never found.
    Host none;
    none.load(runFixture("digital.mirvosalesfilter"), {runFixture("physical_2024.xlsx")});
    QCOMPARE(none.run(true), prsHeadersNotFound);
}

void TstRun::maxLineCount_data()
{
    QTest::addColumn<int>("maxLigne");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("lastLine");
    QTest::newRow("cut inside the data") << 8 << 2 << 7;
    // Past the end of the file the lines read as empty and open no record.
    QTest::newRow("past the end") << 20 << 5 << 19;
    QTest::newRow("no cap") << 0 << 5 << 11;
}

void TstRun::maxLineCount()
{
    QFETCH(int, maxLigne);
    QFETCH(int, records);
    QFETCH(int, lastLine);
    Host h;
    h.load(runFixture("digital.mirvosalesfilter"), {runFixture("digital_2024-03.csv")});
    QCOMPARE(h.run(false, maxLigne), prsOk);
    QCOMPARE(h.records, kDigital.mid(0, records));
    QCOMPARE(h.imp.currligne, lastLine);
}

void TstRun::userInterruption()
{
    // The host stops at the start of line 7: the line's conditions still close the record
    // of line 6, which is posted, but nothing more is read.
    Host h;
    h.load(runFixture("digital.mirvosalesfilter"),
           {runFixture("digital_2024-03.csv"), runFixture("digital_2024-03.csv")});
    h.abortAtLine = 7;
    QCOMPARE(h.run(), prsUserAbort);
    QCOMPARE(h.records, kDigital.mid(0, 1));
    QCOMPARE(h.imp.status_action, QStringLiteral("Interruption utilisateur ligne 8"));
    QCOMPARE(h.imp.status_lasterror, QStringLiteral("Interruption utilisateur ligne 8"));
    QCOMPARE(h.imp.status_lastresult, prsUserAbort);
    QCOMPARE(h.events.count(QLatin1Char('F')), 1); // the second file is not opened
}

void TstRun::secondRunStartsClean()
{
    Host h;
    h.load(runFixture("digital.mirvosalesfilter"), {runFixture("digital_2024-03.csv")});
    h.abortAtLine = 6;
    QCOMPARE(h.run(), prsUserAbort);
    h.abortAtLine = -1;
    // No duplicate global value, no flag left over, serials from 1 again.
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records, kDigital);
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records, kDigital);
}

void TstRun::failedFilesAreSkipped_data()
{
    QTest::addColumn<QString>("bad");
    QTest::addColumn<bool>("lastBad");
    QTest::newRow("workbook in the middle") << fixture("notabook.xlsx") << false;
    QTest::newRow("missing text in the middle") << fixture("nosuchfile.csv") << false;
    QTest::newRow("workbook last") << fixture("notabook.xlsx") << true;
}

void TstRun::failedFilesAreSkipped()
{
    QFETCH(QString, bad);
    QFETCH(bool, lastBad);
    Host h;
    const QString good = runFixture("digital_2024-03.csv");
    h.load(runFixture("digital.mirvosalesfilter"),
           lastBad ? QStringList{good, good, bad} : QStringList{good, bad, good});
    QCOMPARE(h.run(), prsFileLoadError);
    QCOMPARE(h.records.size(), 10); // both good files imported
    QCOMPARE(h.imp.FileLoadErrorCount, 1);
    QVERIFY(h.imp.status_action.startsWith("Erreur de lecture du fichier : "));
    QVERIFY(h.imp.status_action.size() > QString("Erreur de lecture du fichier : ").size());
    QCOMPARE(h.events.count(QLatin1Char('F')), 3);
    QCOMPARE(h.events.count(QLatin1Char('D')), 3);
}

void TstRun::damagedSheetIsSkipped_data()
{
    QTest::addColumn<QString>("damaged");
    QTest::newRow("truncated XML") << "physical_truncated.xlsx";
    QTest::newRow("corrupt stream") << "physical_badstream.xlsx";
}

void TstRun::damagedSheetIsSkipped()
{
    // The zip is sound, its second sheet is not: that sheet is skipped and reported like a
    // file that cannot be read, the other sheets and the next file are imported.
    QFETCH(QString, damaged);
    Host h;
    h.load(runFixture("physical.mirvosalesfilter"),
           {runFixture(damaged), runFixture("physical_2024.xlsx")});
    QCOMPARE(h.run(), prsFileLoadError);
    QCOMPARE(h.records.size(), 3 + 6);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(h.records.at(i).startsWith("Mars 2024/0 "), qPrintable(h.records.at(i)));
    QCOMPARE(h.imp.FileLoadErrorCount, 1);
    const QString prefix = QStringLiteral("Onglet Avril 2024 - ");
    QVERIFY(std::any_of(h.log.cbegin(), h.log.cend(), [&](const QString &l) {
        return l.startsWith(prefix) && l.size() > prefix.size();
    }));
    QVERIFY2(h.imp.status_action.startsWith("Erreur de lecture du fichier : " + prefix),
             qPrintable(h.imp.status_action));
}

void TstRun::invalidUtf8IsReadAsWindows1252_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("file read") << "fileread";
    QTest::newRow("stream reader") << "stream";
    QTest::newRow("memory map") << "memorymap";
}

void TstRun::invalidUtf8IsReadAsWindows1252()
{
    // A Windows-1252 file given to a UTF-8 reader: its accented headers are found and its
    // accents read, and the log says how the file was read.
    QFETCH(QString, engine);
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter",
                   "<f><filter type=\"csv\" delim=\";\" engine=\"" + engine.toUtf8() +
                       "\"/><zones><zone name=\"V\" level=\"sales\" col=\"1\">"
                       "<field name=\"titre\" col=\"auto\" ghregex=\"^Désignation$\"/>"
                       "<field name=\"quantite\" col=\"auto\" ghregex=\"^Quantité$\"/>"
                       "<newrec><condition type=\"always\"/></newrec></zone></zones></f>"),
           {t.write("in.csv",
                    "Titre du relev\xe9\r\nD\xe9signation;Quantit\xe9\r\nCaf\xe9 cr\xe8me;3\r\n"
                    "\x93No\xebl\x94;4\r\n")});
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records, QStringList({"/0 V#1 titre=Café crème quantite=3",
                                     "/0 V#2 titre=\u201cNoël\u201d quantite=4"}));
    QVERIFY(h.log.contains("in.csv : UTF-8 invalide, fichier lu en Windows-1252"));

    // A valid UTF-8 file says nothing of the kind.
    Host utf8;
    utf8.load(t.path("f.mirvosalesfilter"),
              {t.write("ok.csv", "D\xc3\xa9signation;Quantit\xc3\xa9\r\nTh\xc3\xa9;1\r\n")});
    QCOMPARE(utf8.run(), prsOk);
    QCOMPARE(utf8.records, QStringList({"/0 V#1 titre=Thé quantite=1"}));
    QVERIFY(!utf8.log.join('\n').contains("Windows-1252"));
}

namespace {

// A delimited line of `cells` cells "c1;c2;..." whose last ones are given.
QByteArray wideLine(int cells, const QList<QByteArray> &last)
{
    QByteArray line;
    for (int i = 1; i <= cells - int(last.size()); ++i)
        line += 'c' + QByteArray::number(i) + ';';
    for (const QByteArray &c : last)
        line += c + ';';
    line.chop(1);
    return line + "\n";
}

const QByteArray kWideFilter =
    "<f><transformer section=\"H\" find=\"/i/isrc\" replace=\"ISRC\"/>"
    "<transformer section=\"B\" find=\"_\" replace=\" \"/>"
    "<filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" level=\"sales\" col=\"1\">"
    "<field name=\"titre\" col=\"auto\" ghregex=\"^Titre$\"/>"
    "<field name=\"isrc\" col=\"auto\" ghregex=\"^ISRC$\"/>"
    "<newrec><condition type=\"always\"/></newrec></zone></zones></f>";

} // namespace

void TstRun::wideLineWithTransformers()
{
    // The headers at the end of a wide line, found through the transformers, and the data
    // line read through them too.
    const int cells = 20000;
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", kWideFilter),
           {t.write("in.csv",
                    wideLine(cells, {"Titre", "isrc"}) + wideLine(cells, {"Le_Vent", "FRX1"}))});
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records, QStringList({"/0 V#1 titre=Le Vent isrc=FRX1"}));
    QCOMPARE(h.imp.Zones.GetItem(0)->fFields.GetItem(1)->fStart, cells);
}

void TstRun::stopInsideAWideLine()
{
    // The host stops the run while a wide line is searched: the search ends inside the line.
    const int cells = 20000;
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", kWideFilter),
           {t.write("in.csv", wideLine(cells, {}) + wideLine(cells, {}))});
    h.abortAtLine = 0;
    QCOMPARE(h.run(), prsUserAbort);
    QCOMPARE(h.imp.currligne, 0);
    const qsizetype tried = std::count_if(h.debug.cbegin(), h.debug.cend(), [](const QString &l) {
        return l.contains(QLatin1String("header NOT found"));
    });
    QVERIFY2(tried > 0 && tried < cells / 2, qPrintable(QString::number(tried)));
    QCOMPARE(h.imp.status_action, QStringLiteral("Interruption utilisateur ligne 1"));
}

void TstRun::sheetWithoutHeadersIsReported()
{
    // A zone searched in every column keeps the column found in the first file; the second
    // file has its header elsewhere: it is passed over, and the run says so. An empty file
    // holds nothing to pass over.
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter",
                   "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" "
                   "level=\"sales\" col=\"auto\" ghregex=\"^ISRC$\">"
                   "<field name=\"isrc\" col=\"+0\"/><field name=\"titre\" col=\"+1\"/>"
                   "<newrec><condition type=\"always\"/></newrec></zone></zones></f>"),
           {t.write("a.csv", "ISRC;Titre\nA1;T1\n"), t.write("b.csv", "x;ISRC;Titre\nq;B2;T2\n"),
            t.write("c.csv", "ISRC;Titre\nC3;T3\n"), t.write("d.csv", "")});
    QCOMPARE(h.run(), prsSheetsSkipped);
    QCOMPARE(h.records, QStringList({"/0 V#1 isrc=A1 titre=T1", "/0 V#2 isrc=C3 titre=T3"}));
    QVERIFY(h.log.contains("En-têtes non trouvés"));
    const QString message =
        QStringLiteral("Import terminé, en-têtes non trouvés dans 1 feuille(s) ignorée(s) : b.csv");
    QCOMPARE(h.imp.status_action, message);
    QCOMPARE(h.log.last(), message);
}

void TstRun::noFile()
{
    Host h;
    h.load(runFixture("digital.mirvosalesfilter"), {});
    QCOMPARE(h.run(), prsFatalError);
    QCOMPARE(h.events, QStringLiteral("SS"));
    QCOMPARE(h.log, QStringList{"Aucun fichier à traiter"});
}

void TstRun::badFilterExpressionLeavesTheRun()
{
    // A header expression that does not compile is a fault of the filter: the run ends by the
    // error, after its closing status update and log line.
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter",
                   "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" "
                   "level=\"sales\" col=\"1\"><field name=\"isrc\" col=\"auto\" "
                   "ghregex=\"(\"/><newrec><condition type=\"always\"/></newrec></zone>"
                   "</zones></f>"),
           {t.write("in.csv", "ISRC\nA1\n")});
    QVERIFY_THROWS_EXCEPTION(ERegexError, h.run());
    QVERIFY(h.events.endsWith(QLatin1Char('S')));
    QCOMPARE(h.events.count(QLatin1Char('S')), 2);
    QCOMPARE(h.log.last(), QStringLiteral("Recherche des en-têtes"));
}

namespace {

// A small delimited filter around one zone; AExtra goes inside the zone.
QByteArray smallFilter(const QByteArray &AFieldAttributes, const QByteArray &AExtra)
{
    return "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" level=\"sales\" "
           "col=\"1\"><field name=\"isrc\" col=\"1\"/><field name=\"titre\" col=\"2\" " +
           AFieldAttributes +
           "/><field name=\"dateventes\" col=\"3\"/>"
           "<newrec><condition type=\"always\"/></newrec>" +
           AExtra + "</zone></zones></f>";
}

const QByteArray kSmallInput = "A1;a;2024-01-01\nB2;b;2024-01-02\nC3;c;2024-01-03\n";

} // namespace

void TstRun::failedScripts_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected");
    // A division by zero stops the script.
    QTest::newRow("onpost") << QByteArray("<onpost>var n: Integer; begin n := 0; if titre = 'b' "
                                          "then n := 10 div n; end.</onpost>")
                            << QStringList{"/0 V#1 isrc=A1 titre=a dateventes=2024-01-01",
                                           "/0 V#3 isrc=C3 titre=c dateventes=2024-01-03"};
    // A failed onopen drops its record and gives its serial back.
    QTest::newRow("onopen") << QByteArray("<onopen>var n: Integer; begin n := 0; "
                                          "if GetString('isrc') = 'B2' then n := 10 div n; "
                                          "end.</onopen>")
                            << QStringList{"/0 V#1 isrc=A1 titre=a dateventes=2024-01-01",
                                           "/0 V#2 isrc=C3 titre=c dateventes=2024-01-03"};
}

void TstRun::failedScripts()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", smallFilter("", script)),
           {t.write("in.csv", kSmallInput)});
    QCOMPARE(h.run(), prsScriptError);
    QCOMPARE(h.records, expected);
    QCOMPARE(h.imp.ScriptErrorCount, 1);
    QCOMPARE(h.imp.status_lastresult, prsScriptError);
    // The host is told, with the line where the record began.
    const QStringList lines = h.log.filter("échec du script");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("Ligne 2: "), qPrintable(lines.first()));
    QCOMPARE(
        h.imp.status_action,
        QStringLiteral("Import terminé, 1 enregistrement(s) non transmis sur erreur de script"));
}

void TstRun::saveifFailureIsNotPosted()
{
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", smallFilter("saveif=\"^z\"", "")),
           {t.write("in.csv", kSmallInput)});
    h.run();
    QVERIFY(h.records.isEmpty());
    // Nothing was handed over: the sheet says so.
    QCOMPARE(h.imp.status_lastresult, prsNothingImported);
    QCOMPARE(h.imp.status_lasterror, QStringLiteral("Rien n'a été importé"));

    Host some;
    some.load(t.write("g.mirvosalesfilter", smallFilter("saveif=\"^b\"", "")), {t.path("in.csv")});
    some.run();
    QCOMPARE(some.records, QStringList{"/0 V#2 isrc=B2 titre=b dateventes=2024-01-02"});
    QCOMPARE(some.imp.status_lastresult, prsOk);
}

void TstRun::textsCutAtPost()
{
    // Texts that a script or a forced value sets are cut as well as those read.
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter",
                   smallFilter("", "<onpost>begin titre := titre + ' (version longue)'; "
                                   "isrc := isrc + 'ABCDEFGHIJKLMN'; end.</onpost>")),
           {t.write("in.csv", "A1;Ouverture;2024-01-01\n")});
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records,
             QStringList{"/0 V#1 isrc=A1ABCDEFGHIJ titre=Ouverture (versi dateventes=2024-01-01"});

    Host forced;
    forced.load(t.write("g.mirvosalesfilter",
                        "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" "
                        "level=\"sales\" col=\"1\"><field name=\"isrc\" col=\"1\"/>"
                        "<field name=\"titre\" col=\"0\" forcedvalue=\"Un titre forcé bien "
                        "trop long\"/><newrec><condition type=\"always\"/></newrec></zone>"
                        "</zones></f>"),
                {t.path("in.csv")});
    QCOMPARE(forced.run(), prsOk);
    QCOMPARE(forced.records, QStringList{"/0 V#1 isrc=A1 titre=Un titre forcé b"});
}

void TstRun::badValueFailsAsOnfailSays()
{
    TempFiles t;
    const QString input = t.write("in.csv", "A1;a;2024-02-30\nB2;b;2024-01-02\n");
    // Without a check the field is left empty; with ignorerec the record is dropped.
    Host plain;
    plain.load(t.write("f.mirvosalesfilter", smallFilter("", "")), {input});
    QCOMPARE(plain.run(), prsOk);
    QCOMPARE(plain.records, (QStringList{"/0 V#1 isrc=A1 titre=a dateventes=",
                                         "/0 V#2 isrc=B2 titre=b dateventes=2024-01-02"}));
    QVERIFY(!plain.log.filter("Ligne 1: Exception").isEmpty());

    Host drop;
    drop.load(t.write("g.mirvosalesfilter",
                      "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" "
                      "level=\"sales\" col=\"1\"><field name=\"isrc\" col=\"1\"/>"
                      "<field name=\"dateventes\" col=\"3\" checktype=\"regex\" checkregex=\".\" "
                      "onfail=\"ignorerec\"/><newrec><condition type=\"always\"/></newrec>"
                      "</zone></zones></f>"),
              {input});
    QCOMPARE(drop.run(), prsOk);
    QCOMPARE(drop.records, QStringList{"/0 V#1 isrc=B2 dateventes=2024-01-02"});
}

void TstRun::headersNotFoundDump()
{
    // The digital filter over the physical workbook: every sheet is searched in vain and the
    // zones tell why.
    Host h;
    h.load(runFixture("digital.mirvosalesfilter"), {runFixture("physical_2024.xlsx")});
    QCOMPARE(h.run(), prsHeadersNotFound);
    QCOMPARE(h.imp.status_action, QStringLiteral("En-têtes non trouvés"));
    QVERIFY(h.log.contains("Onglet Mars 2024 - En-têtes non trouvés"));
    QVERIFY(h.log.contains("Onglet Notes - En-têtes non trouvés"));
    QCOMPARE(h.log.count("Niveau sans zone : sales"), 3);
    // The month sheets have a "Titre" and a "Quantité" column; the notes sheet has neither.
    QCOMPARE(h.log.filter("  Zone \"Ventes\""),
             (QStringList{"  Zone \"Ventes\" invalide: isrc{ERR},artiste{ERR},plateforme{ERR},"
                          "pays{ERR},montant{ERR},dateventes{ERR}",
                          "  Zone \"Ventes\" invalide: isrc{ERR},artiste{ERR},plateforme{ERR},"
                          "pays{ERR},montant{ERR},dateventes{ERR}",
                          "  Zone \"Ventes\" invalide: isrc{ERR},titre{ERR},artiste{ERR},"
                          "plateforme{ERR},pays{ERR},quantite{ERR},montant{ERR},dateventes{ERR}"}));
}

// ---------------------------------------------------------------------------------------------
// Header search

void TstRun::countDelimitedFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("plain") << "a;b;c" << 3;
    QTest::newRow("quoted delimiter") << "a;\"b;c\";d" << 3;
    QTest::newRow("doubled quote") << "\"x\"\"y\";z" << 2;
    QTest::newRow("empty cells") << "a;;" << 3;
    QTest::newRow("quote never closed") << "a;\"b;c" << 2;
}

void TstRun::countDelimitedFields()
{
    QFETCH(QString, line);
    QFETCH(int, count);
    TImporter imp;
    imp.csvDelim = QLatin1Char(';');
    imp.strsep = QLatin1Char('"');
    QCOMPARE(imp.CountDelimitedFields(line), count);
}

void TstRun::cellsAsTheReaderSplitsThem_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("quote");
    QTest::newRow("plain") << QByteArray("a;b;;c;") << true;
    QTest::newRow("quoted") << QByteArray("a;\"b;c\";\"\";\"x\"\"y\";z") << true;
    QTest::newRow("quote inside a cell") << QByteArray("ab\"c;d\"\"e;f") << true;
    QTest::newRow("unclosed quote") << QByteArray("a;\"b;c") << true;
    QTest::newRow("one character") << QByteArray("x") << true;
    QTest::newRow("the delimiter alone") << QByteArray(";") << true;
    QTest::newRow("no quote character") << QByteArray("a;\"b;c\";d") << false;
    QTest::newRow("numbers and dates")
        << QByteArray("12;\"3\"; 7 ;2024-03-01;\"2024-03-02\";null;x;") << true;
}

void TstRun::cellsAsTheReaderSplitsThem()
{
    // Each cell of a line read once for all fields equals the cell the reader gives alone.
    QFETCH(QByteArray, line);
    QFETCH(bool, quote);
    TempFiles t;
    const QString path = t.write("in.csv", line + "\n");
    TImporter imp;
    imp.FileType = ftCSV;
    imp.csvDelim = QLatin1Char(';');
    if (quote)
        imp.strsep = QLatin1Char('"');
    else
        imp.strsep.reset();
    imp.OpenInputFile(path);
    imp.SelectSheet(0);
    imp.currligne = 0;
    const QString text = QString::fromUtf8(line);
    for (int c = 1; c <= 8; ++c) {
        QString expected;
        if (text.size() <= 1)
            expected = c == 1 && text != ";" ? text : QString();
        else if (quote)
            expected = icwq(text, c, QLatin1Char(';'), QLatin1Char('"'));
        else
            expected = text.section(QLatin1Char(';'), c - 1, c - 1);
        QCOMPARE(imp.GetStringAtPos(c, 0, 0, false).toString(), expected);
        // Typed reads see the same cell, whether it is read in place or as a text.
        QCOMPARE(imp.ReadIntegerAt(c, 0), StrToIntOrNull(expected));
        QCOMPARE(imp.ReadDateAt(c, 0), StrToDateOrNull(expected));
    }
}

namespace {

// A delimited filter with one zone: a field "isrc" that finds its header "ISRC" and a
// field "titre" placed by ATitreCol; AZoneCol is the zone's column.
QByteArray searchFilter(const QByteArray &AZoneCol, const QByteArray &ATitreCol,
                        const QByteArray &ATitreHeader = "^Titre$")
{
    return "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" level=\"sales\" col=\"" +
           AZoneCol +
           "\"><field name=\"isrc\" col=\"auto\" ghregex=\"^ISRC$\"/>"
           "<field name=\"titre\" col=\"" +
           ATitreCol + "\" ghregex=\"" + ATitreHeader +
           "\"/><newrec><condition type=\"always\"/></newrec></zone></zones></f>";
}

} // namespace

void TstRun::columnsTried_data()
{
    QTest::addColumn<QByteArray>("zoneCol");
    QTest::addColumn<QByteArray>("titreCol");
    QTest::addColumn<QList<int>>("tried");
    QTest::newRow("list, ascending") << QByteArray("1") << QByteArray("9|2") << QList<int>{2, 9};
    QTest::newRow("list with a range")
        << QByteArray("1") << QByteArray("2|5~7") << QList<int>{2, 5, 6, 7};
    QTest::newRow("range outside the span")
        << QByteArray("1") << QByteArray("5|1~3|9") << QList<int>{5, 9};
    QTest::newRow("auto inside the zone's a-b")
        << QByteArray("3-8") << QByteArray("auto") << QList<int>{3, 4, 5, 6, 7, 8};
    QTest::newRow("auto over the whole line")
        << QByteArray("1") << QByteArray("auto") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

void TstRun::columnsTried()
{
    // A header line without "Titre": every column tried is logged as not found.
    QFETCH(QByteArray, zoneCol);
    QFETCH(QByteArray, titreCol);
    QFETCH(QList<int>, tried);
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", searchFilter(zoneCol, titreCol)),
           {t.write("in.csv", "ISRC;c2;c3;c4;c5;c6;c7;c8;c9;c10\n")});
    QCOMPARE(h.run(), prsHeadersNotFound);
    QList<int> columns;
    static const QRegularExpression re(
        QStringLiteral("^  field V\\.titre header NOT found @(\\d+)"));
    for (const QString &line : h.debug) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            columns << m.captured(1).toInt();
    }
    QCOMPARE(columns, tried);
}

void TstRun::relativeColumns()
{
    TempFiles t;
    const QString input = t.write("in.csv", "x;y;z;ISRC;a;b;c\nq;q;q;FR1;A;B;C\n");
    auto filter = [](const QByteArray &titreCol) {
        return "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" level=\"sales\" "
               "col=\"auto\" ghregex=\"^ISRC$\"><field name=\"isrc\" col=\"+0\"/>"
               "<field name=\"titre\" col=\"" +
               titreCol + "\"/><newrec><condition type=\"always\"/></newrec></zone></zones></f>";
    };
    {
        // The zone's header is found in column 4: "+2" reads column 6.
        Host h;
        h.load(t.write("a.mirvosalesfilter", filter("+2")), {input});
        QCOMPARE(h.run(), prsOk);
        QCOMPARE(h.records, QStringList{"/0 V#1 isrc=FR1 titre=B"});
    }
    {
        // "-5" falls left of column 1: logged, and the field reads nothing.
        Host h;
        h.load(t.write("b.mirvosalesfilter", filter("-5")), {input});
        QCOMPARE(h.run(), prsOk);
        QCOMPARE(h.records, QStringList{"/0 V#1 isrc=FR1 titre="});
        QVERIFY(h.log.contains("  field V.titre : invalid negative column reference -5"));
    }
    {
        // "isrc+1": the column right of the field isrc once isrc is found.
        Host h;
        h.load(t.write("c.mirvosalesfilter",
                       "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" "
                       "level=\"sales\" col=\"1\"><field name=\"isrc\" col=\"auto\" "
                       "ghregex=\"^ISRC$\"/><field name=\"titre\" col=\"isrc+1\"/><newrec>"
                       "<condition type=\"always\"/></newrec></zone></zones></f>"),
               {input});
        QCOMPARE(h.run(), prsOk);
        QCOMPARE(h.records, QStringList{"/0 V#1 isrc=FR1 titre=A"});
    }
}

void TstRun::headerSearchLimit_data()
{
    QTest::addColumn<int>("headerLine");
    QTest::addColumn<impProcessResultStatus>("result");
    QTest::newRow("on line 19") << 19 << prsOk;
    QTest::newRow("on line 20") << 20 << prsHeadersNotFound;
    QTest::newRow("on line 0") << 0 << prsOk;
}

void TstRun::headerSearchLimit()
{
    // maxheader 20: lines 0 to 19 are searched; the line after the headers is the first data
    // line.
    QFETCH(int, headerLine);
    QFETCH(impProcessResultStatus, result);
    QByteArray input;
    for (int i = 0; i < headerLine; ++i)
        input += "titre du relevé\n";
    input += "ISRC;Titre\nFR1;Premier\nFR2;Second\n";
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", searchFilter("1", "auto")), {t.write("in.csv", input)});
    QCOMPARE(h.run(), result);
    if (result == prsOk) {
        QCOMPARE(h.imp.FirstLineNumberAfterHeaders, headerLine + 1);
        QCOMPARE(h.records,
                 (QStringList{"/0 V#1 isrc=FR1 titre=Premier", "/0 V#2 isrc=FR2 titre=Second"}));
    } else {
        QVERIFY(h.records.isEmpty());
        QCOMPARE(h.imp.currligne, 19);
    }
}

void TstRun::zoneChoice_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<QStringList>("expected");
    const QByteArray twoZones =
        "<zone name=\"A\" level=\"sales\" col=\"1\"><field name=\"isrc\" col=\"1\"/>"
        "<newrec><condition type=\"always\"/></newrec></zone>"
        "<zone name=\"B\" level=\"sales\" col=\"1\"><field name=\"titre\" col=\"2\"/>"
        "<newrec><condition type=\"always\"/></newrec></zone>";
    // Without header expressions line 0 is already a data line.
    QTest::newRow("both zones") << QByteArray("<filter type=\"csv\" delim=\";\"/><zones>" +
                                              twoZones + "</zones>")
                                << QStringList{"/0 A#1 isrc=x1", "/0 B#2 titre=y1",
                                               "/0 A#3 isrc=x2", "/0 B#4 titre=y2"};
    QTest::newRow("first matching zone only")
        << QByteArray("<filter type=\"csv\" delim=\";\" firstmatchingzoneonly=\"1\"/><zones>" +
                      twoZones + "</zones>")
        << QStringList{"/0 A#1 isrc=x1", "/0 A#2 isrc=x2"};
    // An optional field whose header is missing neither invalidates its zone nor reads.
    QTest::newRow("optional field without its header")
        << QByteArray("<filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" "
                      "level=\"sales\" col=\"1\"><field name=\"isrc\" col=\"1\"/>"
                      "<field name=\"titre\" col=\"auto\" ghregex=\"^Titre$\" optional=\"1\"/>"
                      "<newrec><condition type=\"always\"/></newrec></zone></zones>")
        << QStringList{"/0 V#1 isrc=x1 titre=", "/0 V#2 isrc=x2 titre="};
}

void TstRun::zoneChoice()
{
    QFETCH(QByteArray, filter);
    QFETCH(QStringList, expected);
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter", "<f>" + filter + "</f>"),
           {t.write("in.csv", "x1;y1\nx2;y2\n")});
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records, expected);
}

// ---------------------------------------------------------------------------------------------
// Record completion

void TstRun::newRecordConditions_data()
{
    QTest::addColumn<QByteArray>("newrec");
    QTest::addColumn<QStringList>("expected");
    const QString a = "/0 V#%1 isrc=%2 titre=%3";
    // A number in the first column begins a record: the previous one is posted first; the
    // lines between overwrite the values they bring.
    QTest::newRow("regex") << QByteArray("<newrec><condition type=\"regex\" field=\"isrc\" "
                                         "regex=\"^\\d+$\"/></newrec>")
                           << QStringList{a.arg(1).arg("x", "suite"), a.arg(2).arg("12", "Rock")};
    // With "or" and no condition that holds, one record over the whole sheet.
    QTest::newRow("or without conditions")
        << QByteArray("<newrec operator=\"or\"><condition type=\"never\"/></newrec>")
        << QStringList{a.arg(1).arg("12", "Rock")};
    // Every third line from the first data line (line 0): lines 0 and 3.
    QTest::newRow("every third line")
        << QByteArray("<newrec><condition type=\"everynthline\" nthline=\"3\"/></newrec>")
        << QStringList{a.arg(1).arg("x", "suite"), a.arg(2).arg("12", "Rock")};
    // "notempty" on a field the record has filled closes it on the next line; a record
    // opened by a line without that field waits for it.
    QTest::newRow("notempty") << QByteArray("<newrec><condition type=\"notempty\" "
                                            "field=\"isrc\"/></newrec>")
                              << QStringList{a.arg(1).arg("11", "Pop"), a.arg(2).arg("x", "Jazz"),
                                             a.arg(3).arg("12", "Rock")};
    // "change": an empty cell never closes; another value does.
    QTest::newRow("change") << QByteArray("<newrec><condition type=\"change\" field=\"isrc\"/>"
                                          "</newrec>")
                            << QStringList{a.arg(1).arg("11", "Pop"), a.arg(2).arg("x", "suite"),
                                           a.arg(3).arg("12", "Rock")};
}

void TstRun::newRecordConditions()
{
    QFETCH(QByteArray, newrec);
    QFETCH(QStringList, expected);
    TempFiles t;
    Host h;
    h.load(t.write("f.mirvosalesfilter",
                   "<f><filter type=\"csv\" delim=\";\"/><zones><zone name=\"V\" level=\"sales\" "
                   "col=\"1\"><field name=\"isrc\" col=\"1\"/><field name=\"titre\" col=\"2\"/>" +
                       newrec + "</zone></zones></f>"),
           {t.write("in.csv", "11;Pop\nx;Jazz\n;suite\n12;Rock\n")});
    QCOMPARE(h.run(), prsOk);
    QCOMPARE(h.records, expected);
}

QTEST_GUILESS_MAIN(TstRun)
#include "tst_run.moc"
