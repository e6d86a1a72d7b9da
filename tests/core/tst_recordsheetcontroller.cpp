// The saving rules of record sheets: the post, cancel and closing orders over real datasets.
#include "coretestdb.h"

#include "core/recordsheetcontroller.h"
#include "platform/db/dataset.h"
#include "platform/notifier/recordingnotifier.h"

#include <QTest>

namespace {

using Answers = QList<ConfirmResult>;

// Two one-row tables of the test's schema, "a" with a text that must not be empty, each read
// by a dataset that can be edited.
struct SheetFixture
{
    // Declared before the datasets so that it is destroyed after them: they work on its
    // connection.
    CoreTestDb db;
    std::unique_ptr<db::Dataset> first;
    std::unique_ptr<db::Dataset> second;

    // Returns false when there is no usable database. A failing statement aborts the whole run
    // through qFatal, since no test could mean anything without its tables.
    bool prepare()
    {
        if (!db.isValid())
            return false;
        // The check on "a" is what lets a test provoke a failing post. It refuses an empty text
        // but would let NULL through, because NULL <> '' is not false in SQL.
        const QString error = db.exec(
            {QStringLiteral("CREATE TABLE coretest.a (id int PRIMARY KEY, v text CHECK (v <> ''))"),
             QStringLiteral("CREATE TABLE coretest.b (id int PRIMARY KEY, v text)"),
             QStringLiteral("INSERT INTO coretest.a VALUES (1, 'a0')"),
             QStringLiteral("INSERT INTO coretest.b VALUES (1, 'b0')")});
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        first = open(QStringLiteral("a"));
        second = open(QStringLiteral("b"));
        return true;
    }

    // The SELECT names the schema itself, while the update target takes the table, its key column
    // and the schema separately.
    std::unique_ptr<db::Dataset> open(const QString &table)
    {
        auto dataset = std::make_unique<db::Dataset>(db.connection());
        dataset->setSql(QStringLiteral("SELECT id, v FROM coretest.") + table);
        dataset->setUpdateTable(table, {QStringLiteral("id")}, CoreTestDb::schema());
        dataset->open();
        return dataset;
    }

    // Asks the table with a fresh query instead of the dataset, so a value that is edited but not
    // posted does not show up here.
    QString stored(const QString &table)
    {
        return db.connection()
            .exec(QStringLiteral("SELECT v FROM coretest.") + table + QStringLiteral(" WHERE id = 1"))
            .text(0, 0);
    }
};

// Leaves the dataset in editing with the new value unposted, which is the state the controller
// counts as pending.
void change(db::Dataset &dataset, const QString &value)
{
    dataset.edit();
    dataset.setValue(QStringLiteral("v"), Variant(value));
}

} // namespace

class TestRecordSheetController : public QObject
{
    Q_OBJECT

private slots:
    void closingQuestions_data();
    void closingQuestions();
    void failedPostKeepsTheWindowOpen();
    void postAndCancelOrders();
    void tabChangeRefusedWhileEditing();
    void posterReplacesThePlainPost();
};

// Each row says which datasets are edited, the answers queued for the questions, then the expected
// outcome. There is one answer per edited dataset, as a dataset without changes raises no
// question.
void TestRecordSheetController::closingQuestions_data()
{
    QTest::addColumn<bool>("editFirst");
    QTest::addColumn<bool>("editSecond");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("storedA");
    QTest::addColumn<QString>("storedB");
    QTest::addColumn<QStringList>("shown"); // tabs shown and the front, in order
    using R = ConfirmResult;
    QTest::newRow("nothing pending") << false << false << Answers{} << true << "a0" << "b0"
                                     << QStringList{};
    QTest::newRow("yes posts") << true << false << Answers{R::Yes} << true << "a1" << "b0"
                               << QStringList{"front", "tab 0"};
    QTest::newRow("no cancels") << true << false << Answers{R::No} << true << "a0" << "b0"
                                << QStringList{"front", "tab 0"};
    // Cancel does not end the round: the second question is still asked and its Yes writes b1. The
    // first dataset keeps its edit, so "a" still holds a0 and confirmClose() returns false.
    QTest::newRow("cancel then yes: the second is saved, the window stays")
        << true << true << Answers{R::Cancel, R::Yes} << false << "a0" << "b1"
        << QStringList{"front", "tab 0", "tab 2"};
    // The single answer goes to the second dataset, as the first is skipped. No "front" is
    // expected because the second question does not ask for it.
    QTest::newRow("only the second pending") << false << true << Answers{R::No} << true << "a0"
                                             << "b0" << QStringList{"tab 2"};
}

void TestRecordSheetController::closingQuestions()
{
    QFETCH(bool, editFirst);
    QFETCH(bool, editSecond);
    QFETCH(Answers, answers);
    QFETCH(bool, closes);
    QFETCH(QString, storedA);
    QFETCH(QString, storedB);
    QFETCH(QStringList, shown);
    if (!TestServer::isAvailable())
        QSKIP("no test server in the environment (run through ./test.sh)");
    SheetFixture sheet;
    QVERIFY(sheet.prepare());
    RecordingNotifier notifier;
    for (ConfirmResult answer : answers)
        notifier.queueConfirm(answer);
    RecordSheetController controller(notifier);
    QStringList seen;
    // Both callbacks write to one list, so the comparison checks their order too: the window comes
    // to the front before its tab is shown.
    controller.showTab = [&](int tab) { seen << QStringLiteral("tab %1").arg(tab); };
    controller.bringToFront = [&] { seen << QStringLiteral("front"); };
    // Each question holds the dataset, the tab to show, whether to bring the window to the front,
    // and the text. Tabs 0 and 2 differ from the positions in the list, so a mix-up of the two
    // would show.
    controller.setClosingQuestions({{sheet.first.get(), 0, true, QStringLiteral("Enregistrer A ?")},
                                    {sheet.second.get(), 2, false, QStringLiteral("Enregistrer B ?")}});
    if (editFirst)
        change(*sheet.first, QStringLiteral("a1"));
    if (editSecond)
        change(*sheet.second, QStringLiteral("b1"));

    QCOMPARE(controller.confirmClose(), closes);
    // Fails if fewer questions were asked than answers were queued.
    QVERIFY(notifier.answersUsed());
    QCOMPARE(seen, shown);
    QCOMPARE(sheet.stored(QStringLiteral("a")), storedA);
    QCOMPARE(sheet.stored(QStringLiteral("b")), storedB);
    // A dataset answered Cancel is still in editing; the others are not.
    QCOMPARE(RecordSheetController::isPending(sheet.first.get()),
             editFirst && answers.value(0) == ConfirmResult::Cancel);
    // The window may close exactly when nothing is left in editing.
    QCOMPARE(controller.anyPending(), !closes);
}

// A post refused by the database during closing is shown as an error and keeps the window open,
// but the next dataset is still asked about and saved.
void TestRecordSheetController::failedPostKeepsTheWindowOpen()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server in the environment (run through ./test.sh)");
    SheetFixture sheet;
    QVERIFY(sheet.prepare());
    RecordingNotifier notifier;
    notifier.queueConfirm(ConfirmResult::Yes);
    notifier.queueConfirm(ConfirmResult::Yes);
    RecordSheetController controller(notifier);
    // No callbacks are set in this test, and the questions use tab -1 without bringing the window
    // to the front.
    controller.setClosingQuestions({{sheet.first.get(), -1, false, QStringLiteral("A ?")},
                                    {sheet.second.get(), -1, false, QStringLiteral("B ?")}});
    change(*sheet.first, QString()); // refused by the table's check
    change(*sheet.second, QStringLiteral("b1"));
    QVERIFY(!controller.confirmClose());
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    QVERIFY(RecordSheetController::isPending(sheet.first.get()));
    QCOMPARE(sheet.stored(QStringLiteral("b")), QStringLiteral("b1"));
    // The refused post must not leave a transaction open on the connection that both datasets
    // share.
    QVERIFY(!sheet.db.connection().inTransaction());
}

void TestRecordSheetController::postAndCancelOrders()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server in the environment (run through ./test.sh)");
    SheetFixture sheet;
    QVERIFY(sheet.prepare());
    RecordingNotifier notifier;
    RecordSheetController controller(notifier);
    // Posting goes from "a" to "b" and cancelling the other way round. The order matters for the
    // posts below, where a failure stops the rest.
    controller.setPostOrder({sheet.first.get(), sheet.second.get()});
    controller.setCancelOrder({sheet.second.get(), sheet.first.get()});

    change(*sheet.first, QStringLiteral("a1"));
    change(*sheet.second, QStringLiteral("b1"));
    controller.cancelAll();
    QVERIFY(!controller.anyPending());
    QCOMPARE(sheet.stored(QStringLiteral("a")), QStringLiteral("a0"));

    change(*sheet.first, QString()); // the first fails: the second is not posted
    change(*sheet.second, QStringLiteral("b2"));
    // Unlike confirmClose(), postAll() lets the exception through to its caller and shows nothing;
    // the last check of this test relies on that.
    QVERIFY_THROWS_EXCEPTION(std::exception, controller.postAll());
    QVERIFY(RecordSheetController::isPending(sheet.first.get()));
    QVERIFY(RecordSheetController::isPending(sheet.second.get()));
    QCOMPARE(sheet.stored(QStringLiteral("b")), QStringLiteral("b0"));

    // No edit() is needed, since the refused post left the dataset in editing. The retry also
    // posts the second dataset, whose b2 was still waiting.
    sheet.first->setValue(QStringLiteral("v"), Variant(QStringLiteral("a2")));
    controller.postAll();
    QVERIFY(!controller.anyPending());
    QCOMPARE(sheet.stored(QStringLiteral("a")), QStringLiteral("a2"));
    QCOMPARE(sheet.stored(QStringLiteral("b")), QStringLiteral("b2"));
    QVERIFY(notifier.calls().isEmpty());
}

void TestRecordSheetController::tabChangeRefusedWhileEditing()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server in the environment (run through ./test.sh)");
    SheetFixture sheet;
    QVERIFY(sheet.prepare());
    RecordingNotifier notifier;
    RecordSheetController controller(notifier);
    // Only datasets registered as guards hold back a tab change, each with its own message.
    controller.addTabGuard(sheet.first.get(),
                           QStringLiteral("Vous devez d'abord enregistrer la fiche Titre."));
    QVERIFY(controller.confirmTabChange());
    change(*sheet.second, QStringLiteral("b1")); // not a guard
    QVERIFY(controller.confirmTabChange());
    change(*sheet.first, QStringLiteral("a1"));
    QVERIFY(!controller.confirmTabChange());
    // One message for three calls: the two allowed changes showed nothing.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{QStringLiteral("Vous devez d'abord enregistrer la fiche Titre.")});
}

void TestRecordSheetController::posterReplacesThePlainPost()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server in the environment (run through ./test.sh)");
    SheetFixture sheet;
    QVERIFY(sheet.prepare());
    RecordingNotifier notifier;
    RecordSheetController controller(notifier);
    controller.setPostOrder({sheet.first.get(), sheet.second.get()});
    // Only the first dataset has a closing question, so confirmClose() below needs a single
    // answer.
    controller.setClosingQuestions({{sheet.first.get(), -1, false, QStringLiteral("A ?")}});
    int posts = 0;
    // The poster is called in place of the controller's own post, so it has to post the dataset
    // itself. The counter shows how often it ran.
    controller.setPoster(sheet.first.get(), [&] {
        ++posts;
        sheet.first->post();
    });

    change(*sheet.first, QStringLiteral("a1"));
    change(*sheet.second, QStringLiteral("b1"));
    controller.postAll();
    QCOMPARE(posts, 1);
    // A dataset without a poster is still posted the plain way in the same pass.
    QCOMPARE(sheet.stored(QStringLiteral("b")), QStringLiteral("b1"));

    // The second round goes through the closing question: a Yes must use the poster too, which
    // brings the count to 2.
    change(*sheet.first, QStringLiteral("a2"));
    notifier.queueConfirm(ConfirmResult::Yes);
    QVERIFY(controller.confirmClose());
    QCOMPARE(posts, 2);
    QCOMPARE(sheet.stored(QStringLiteral("a")), QStringLiteral("a2"));
}

QTEST_MAIN(TestRecordSheetController)
#include "tst_recordsheetcontroller.moc"
