/*
 * Checks that a bulk import run either lands whole in the tables imports and bulkdata or leaves
 * nothing there. Each test takes a fresh database through REQUIRE_DB, lets a BulkImportHost go
 * through start, post and stop, and reads the tables over the connection the host writes on. Start
 * opens a transaction and stop ends it, keeping the run for true and discarding it for false;
 * posted rows wait in the host until then. The last two tests put the importer model and its
 * window in front of the host.
 */
#include "core/bulkimportcommand.h"
#include "core/bulkimporthost.h"

#include "import_engine/bulk/bulkimportermodel.h"
#include "import_engine/bulk/tfbulkimporter.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/core/preparationtestdb.h"
#include "tests/import_engine/bulk/bulkfixtures.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A fresh database with the program's schema, with the queries the tests check it by.
class BulkTestDb
{
public:
    BulkTestDb()
        : m_database(PreparationTestDb::Template::Schema)
    {
    }

    bool isValid() const { return m_database.isValid(); }
    QString error() const { return m_database.error(); }
    db::Connection &connection() { return m_database.connection(); }

    // The bulk imports as "filename|tabname", in order.
    QStringList imports()
    {
        // An empty tab name leaves nothing after the bar, as in "next.csv|".
        const db::Result r = connection().exec(QStringLiteral(
            "SELECT filename, tabname FROM imports WHERE type = 'BulkImport' ORDER BY idimport"));
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.text(i, 0) + QLatin1Char('|') + r.text(i, 1);
        return out;
    }

    // The loaded rows as "n:json" of the n-th bulk import (from 0), in row order.
    QStringList rowsOf(int importIndex)
    {
        // Positions are used because ids can have gaps: a rolled-back insert uses up a sequence
        // value. With bulk imports 7 and 9, row_number() - 1 gives positions 0 and 1, so rowsOf(1)
        // reads import 9. The type filter sits inside the subquery so that other imports do not
        // shift the count. An index past the end gives an empty list, the same as an import
        // without rows; imports() tells the two apart.
        const db::Result r = connection().exec(
            QStringLiteral(
                "SELECT b.rownumber, b.data FROM bulkdata b JOIN "
                "(SELECT idimport, row_number() OVER (ORDER BY idimport) - 1 AS pos FROM imports "
                " WHERE type = 'BulkImport') i ON i.idimport = b.idimport "
                "WHERE i.pos = %1 ORDER BY b.rownumber")
                .arg(importIndex));
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.text(i, 0) + QLatin1Char(':') + r.text(i, 1);
        return out;
    }

    // Counts the rows of all imports together, so rows left without an imports entry show up too.
    int bulkRowCount()
    {
        return connection().exec(QStringLiteral("SELECT count(*) FROM bulkdata")).toInt(0, 0);
    }

private:
    PreparationTestDb m_database;
};

// Declares the variable db in the calling test, so it cannot be wrapped in a block of its own.
// QSKIP and QVERIFY2 return from the function they stand in, so this belongs directly in the test
// and before anything that needs the database.
#define REQUIRE_DB(db)                                                                             \
    if (!PreparationTestDb::schemaTemplateAvailable())                                             \
        QSKIP("no test server with the schema template (run through ./test.sh)");                  \
    BulkTestDb db;                                                                                 \
    QVERIFY2(db.isValid(), qPrintable(db.error()))

// Row numbers start at 1: rows.at(0) is posted as row 1 and comes back from rowsOf() as "1:...".
void postRows(BulkImportHost &host, const QStringList &rows)
{
    for (int i = 0; i < rows.size(); ++i)
        host.BulkImportPost(i + 1, rows.at(i));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the table of cases
// for the slot it is named after.
class TestBulkImport : public QObject
{
    Q_OBJECT

private slots:
    void runsLandInOneImportEach_data();
    void runsLandInOneImportEach();
    void nothingReachesTheServerBeforeStop();
    void failureLeavesNoTrace_data();
    void failureLeavesNoTrace();
    void startRefusesForeignTransaction();
    void sheetLoadedThroughTheImporter();
    void commandRunsTheWindow();

private:
    // One directory serves all tests of the run, so each file written into it needs a name of its
    // own.
    QTemporaryDir m_dir;
};

void TestBulkImport::runsLandInOneImportEach_data()
{
    QTest::addColumn<QList<QStringList>>("runs");
    // The escaped quote and the doubled backslash must arrive in the data column unchanged, since
    // the rows are compared as text and not as parsed JSON.
    QTest::newRow("three rows") << QList<QStringList>{
        {"{\"title\":\"A\"}", "{\"title\":\"B \\\"x\\\"\"}", "{\"title\":\"C:\\\\temp\"}"}};
    QTest::newRow("two runs, each its own rows")
        << QList<QStringList>{{"{\"a\":\"1\"}", "{\"a\":\"2\"}"}, {"{\"b\":\"3\"}"}};
    // The inner braces make one run that holds no rows, not an empty list of runs. Start and stop
    // with nothing posted between them must still leave one entry in imports.
    QTest::newRow("no row") << QList<QStringList>{{}};
}

void TestBulkImport::runsLandInOneImportEach()
{
    QFETCH(QList<QStringList>, runs);
    REQUIRE_DB(db);
    // One host serves all runs of a case, so rows it kept from an earlier run would turn up in a
    // later one.
    BulkImportHost host(db.connection());
    QStringList expectedImports;
    for (int run = 0; run < runs.size(); ++run) {
        const QString file = QStringLiteral("/data/run%1.xlsx").arg(run);
        host.BulkImportStart(file, QStringLiteral("Ventes"));
        QVERIFY(db.connection().inTransaction());
        postRows(host, runs.at(run));
        host.BulkImportStop(true);
        QVERIFY(!db.connection().inTransaction());
        expectedImports << file + QStringLiteral("|Ventes");
    }
    // The tables are read only after the last run. For the two-run case rowsOf(0) must give rows 1
    // and 2 with key a, and rowsOf(1) only "1:{"b":"3"}", with the numbering starting again at 1.
    QCOMPARE(db.imports(), expectedImports);
    for (int run = 0; run < runs.size(); ++run) {
        QStringList expected;
        for (int i = 0; i < runs.at(run).size(); ++i)
            expected << QString::number(i + 1) + QLatin1Char(':') + runs.at(run).at(i);
        QCOMPARE(db.rowsOf(run), expected);
    }
}

void TestBulkImport::nothingReachesTheServerBeforeStop()
{
    REQUIRE_DB(db);
    BulkImportHost host(db.connection());
    host.BulkImportStart(QStringLiteral("f.csv"), QString());
    postRows(host, {"{}", "{}"});
    QCOMPARE(int(host.vtBulk().size()), 2);
    // A waiting row already carries the id of its import, so that id must be known once start
    // returns.
    QCOMPARE(host.vtBulk().at(1).idimport, host.idimport());
    // This count runs on the host's own connection, inside its open transaction, where uncommitted
    // inserts would be visible. Zero therefore means the rows were not sent at all, not merely
    // that they are uncommitted.
    QCOMPARE(db.bulkRowCount(), 0);
    host.BulkImportStop(true);
    QCOMPARE(db.bulkRowCount(), 2);
}

// The cases differ in where the run breaks off; the checks after it are the same for all of them,
// apart from whether an exception is expected.
void TestBulkImport::failureLeavesNoTrace_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stop reports failure") << "stop false";
    QTest::newRow("importer fails between start and stop") << "post throws";
    QTest::newRow("host goes away with the run open") << "host destroyed";
    QTest::newRow("start again without stop") << "start again";
    QTest::newRow("the load fails") << "load fails";
    QTest::newRow("the start's insert fails") << "insert fails";
}

void TestBulkImport::failureLeavesNoTrace()
{
    QFETCH(QString, how);
    REQUIRE_DB(db);
    // The constraint refuses exactly one text, so a run can be made to fail on the server while
    // its rows are loaded. It is added before the host opens a transaction, so the rollback of the
    // run does not take it away.
    db.connection().exec(QStringLiteral("ALTER TABLE bulkdata ADD CONSTRAINT bulk_test_refused "
                                        "CHECK (data <> '{\"refused\":\"1\"}')"));
    // Held by pointer so that one case can destroy the host in the middle of a run.
    auto host = std::make_unique<BulkImportHost>(db.connection());
    bool raised = false;
    try {
        if (how == QLatin1String("insert fails")) {
            // filename holds at most 200 characters.
            host->BulkImportStart(QString(300, QLatin1Char('x')), QStringLiteral("T"));
        } else if (how == QLatin1String("post throws")) {
            // The file has three data rows and the post callback throws on the second, after that
            // row has been handed to the host. The test does not call stop itself here, so ending
            // the run is left to runImport and the callbacks it was given, and the exception must
            // still come out of runImport.
            BulkImporterModel model;
            model.fileName =
                BulkFixtures::writeFile(m_dir.path(), QStringLiteral("p.csv"), "a\n1\n2\n3\n");
            model.delim = QStringLiteral(";");
            model.load();
            model.runImport(
                host->startCallback(),
                [&](int n, const QString &json) {
                    host->BulkImportPost(n, json);
                    if (n == 2)
                        throw std::runtime_error("the window failed");
                },
                host->stopCallback());
        } else {
            host->BulkImportStart(QStringLiteral("f.csv"), QStringLiteral("T"));
            // The first row is acceptable in each case. When the load fails it does so on the
            // second row, and the good one before it must vanish as well.
            postRows(*host, {"{\"a\":\"1\"}", how == QLatin1String("load fails")
                                                  ? QStringLiteral("{\"refused\":\"1\"}")
                                                  : QStringLiteral("{\"a\":\"2\"}")});
            // Stop receives true only for "load fails": there the caller reports success and the
            // failure has to come from the server. For "stop false" the same expression gives
            // false.
            if (how == QLatin1String("stop false") || how == QLatin1String("load fails"))
                host->BulkImportStop(how == QLatin1String("load fails"));
            else if (how == QLatin1String("host destroyed"))
                host.reset();
            else if (how == QLatin1String("start again")) {
                // The second start has to drop the open run and begin its own transaction. The
                // stop with false then discards the second run too, so neither file name may
                // appear in imports.
                host->BulkImportStart(QStringLiteral("second.csv"), QStringLiteral("T"));
                QVERIFY(db.connection().inTransaction());
                host->BulkImportStop(false);
            }
        }
    } catch (const std::exception &) {
        raised = true;
    }
    // The remaining cases, a stop with false, a destroyed host and a repeated start, must end
    // without an exception.
    const bool shouldRaise = how == QLatin1String("insert fails") ||
                             how == QLatin1String("post throws") ||
                             how == QLatin1String("load fails");
    QCOMPARE(raised, shouldRaise);
    QVERIFY(!db.connection().inTransaction());
    // The host is null after the case that destroyed it.
    if (host)
        QVERIFY(!host->isRunOpen());
    // An empty list shows that the entry made by start was rolled back too, not only the rows.
    QCOMPARE(db.imports(), QStringList());
    QCOMPARE(db.bulkRowCount(), 0);

    // The connection is fit for the next run.
    BulkImportHost next(db.connection());
    next.BulkImportStart(QStringLiteral("next.csv"), QString());
    postRows(next, {"{}"});
    next.BulkImportStop(true);
    // The list holds only the new file, so the commit of this run did not carry over anything from
    // the failed one.
    QCOMPARE(db.imports(), QStringList{"next.csv|"});
}

void TestBulkImport::startRefusesForeignTransaction()
{
    REQUIRE_DB(db);
    // Puts the connection into a transaction before the host is asked to start.
    db::Transaction other(db.connection());
    BulkImportHost host(db.connection());
    // Start must throw instead of joining in, because its stop would otherwise commit or roll back
    // work that belongs to the other transaction.
    QVERIFY_THROWS_EXCEPTION(db::DbError, host.BulkImportStart(QStringLiteral("f.csv"), QString()));
    QVERIFY(!host.isRunOpen());
    // The other transaction is left to its owner.
    QVERIFY(db.connection().inTransaction());
    other.rollback();
}

void TestBulkImport::sheetLoadedThroughTheImporter()
{
    REQUIRE_DB(db);
    // The wanted sheet comes second, so a loader that ignored the tab name and took the first
    // would fail here. The cells hold quotes, a backslash, a line break and an empty value, each
    // of which has to survive the way into JSON.
    const QString path =
        BulkFixtures::writeWorkbook(m_dir.path(), QStringLiteral("sales.xlsx"),
                                    {{QStringLiteral("Cover"), {{"nothing here"}}},
                                     {QStringLiteral("Ventes"),
                                      {{"Titre", "Artiste", QString::fromUtf8("Prix (€)")},
                                       {"Song \"A\"", "X", "1,5"},
                                       {"Song B", "", "2"},
                                       {"C:\\temp", "Y\nZ", "3"}}}});
    BulkImporterModel model;
    model.fileName = path;
    model.type = QStringLiteral("XLS");
    model.xlsTab = QStringLiteral("Ventes");
    model.load();
    BulkImportHost host(db.connection());
    // The result counts data rows only: the sheet has four lines, the first being the header.
    QCOMPARE(model.runImport(host.startCallback(), host.postCallback(), host.stopCallback()), 3);
    QCOMPARE(db.imports(), QStringList{path + QStringLiteral("|Ventes")});
    // Headers turn into lower-case keys without the bracketed part, so "Prix (€)" becomes prix.
    // The empty cell stays as an empty string instead of being left out, and 1,5 remains text with
    // its comma.
    QCOMPARE(db.rowsOf(0),
             (QStringList{"1:{\"titre\":\"Song \\\"A\\\"\",\"artiste\":\"X\",\"prix\":\"1,5\"}",
                          "2:{\"titre\":\"Song B\",\"artiste\":\"\",\"prix\":\"2\"}",
                          "3:{\"titre\":\"C:\\\\temp\",\"artiste\":\"Y\\nZ\",\"prix\":\"3\"}"}));
    // The server reads every row as JSON.
    const db::Result parsed = db.connection().exec(
        QStringLiteral("SELECT count(*) FROM bulkdata WHERE (data::json ->> 'titre') IS NOT NULL"));
    // A row that is not valid JSON would make the cast raise an error instead of lowering the
    // count.
    QCOMPARE(parsed.toInt(0, 0), 3);
}

void TestBulkImport::commandRunsTheWindow()
{
    REQUIRE_DB(db);
    // The notifier is not passed to the command, yet its messages are checked below, so it has to
    // exist before the window runs.
    RecordingNotifier notifier;
    const QString csv = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("report.csv"),
                                                "Code;Qty\nA1;3\nB2;4\n");
    // A settings file in the temporary directory supplies the file name and type the window starts
    // with. The delimiter is left unset on purpose for the last check.
    QSettings storage(m_dir.filePath(QStringLiteral("command.ini")), QSettings::IniFormat);
    storage.setValue(QStringLiteral("BulkImporter/EFilename.Text"), csv);
    storage.setValue(QStringLiteral("BulkImporter/EType.Text"), QStringLiteral("CSV"));

    bool driven = false;
    // runBulkImport does not return until the window closes, so the steps are queued beforehand
    // and run from the window's own event loop. If the active modal widget is not the importer,
    // driven stays false and the test fails at its check.
    QTimer::singleShot(0, [&] {
        auto *importer = qobject_cast<TFBulkImporter *>(QApplication::activeModalWidget());
        if (!importer)
            return;
        driven = true;
        // The file has to be loaded before the button is clicked, as the import takes the loaded
        // rows. Closing the window is what lets runBulkImport return.
        importer->loadFile();
        QTest::mouseClick(importer->findChild<QPushButton *>(QStringLiteral("bImport")),
                          Qt::LeftButton);
        importer->close();
    });
    runBulkImport(db.connection(), nullptr, storage);
    QVERIFY(driven);
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{QString::fromUtf8("Import terminé, 2 ligne(s)")});
    // A CSV file has no sheet, so the tab name is empty.
    QCOMPARE(db.imports(), QStringList{csv + QLatin1Char('|')});
    QCOMPARE(db.rowsOf(0), (QStringList{"1:{\"code\":\"A1\",\"qty\":\"3\"}",
                                        "2:{\"code\":\"B2\",\"qty\":\"4\"}"}));
    QVERIFY(!db.connection().inTransaction());
    storage.sync();
    // The test did not store a delimiter, so the semicolon found here was written while the window
    // ran.
    QCOMPARE(storage.value(QStringLiteral("BulkImporter/EDelim.Text")).toString(),
             QStringLiteral(";"));
}

QTEST_MAIN(TestBulkImport)
#include "tst_bulkimport.moc"
