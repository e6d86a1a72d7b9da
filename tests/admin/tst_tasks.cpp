// The task queue on the server: claims from concurrent sessions, the executor's outcome, the
// attribute editor's round trip, and the task window.
#include "tests/admin/admintestdb.h"

#include "admin/adminmodule.h"
#include "admin/taskqueue.h"
#include "admin/taskscheduler.h"
#include "admin/tftaskmanager.h"

#include "core/pgconnectparams.h"
#include "core/storedsecret.h"
#include "core/storedtextcipher.h"
#include "core/tdm.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>

namespace {

// A macro and not a function, because QSKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on. The do/while makes it a single
// statement that takes a semicolon.
#define REQUIRE_SCHEMA()                                                                           \
    do {                                                                                           \
        if (!TestServer::isAvailable() || AdminTestDb::schemaTemplate().isEmpty())                 \
            QSKIP("no test server with the product's schema");                                     \
    } while (false)

// Queues `count` tasks of a type, created one second apart; their keys in order.
QList<int> queue(db::Connection &connection, int count,
                 const QString &type = QStringLiteral("EMAIL"))
{
    // Claims go by creation time, so the position in this list is the order in which the tasks are
    // expected to be claimed.
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        // The creation time counts from a fixed date and not from the clock: task 0 gets 00:00:00,
        // task 2 gets 00:00:02. The third attachment is left null on purpose; the executor test
        // looks at it.
        db::Query insert(
            "INSERT INTO tasks (tasktype, attributes, created, attachment1filename, attachment1, "
            "attachment2filename, attachment2) VALUES (:type, :attr, "
            "timestamp '2025-01-01' + :n * interval '1 second', 'mail.txt', :a1, 'statement.pdf', "
            ":a2) RETURNING idtask");
        insert.bind(QStringLiteral("type"), type);
        insert.bind(QStringLiteral("attr"), QStringLiteral("{\"to\": \"x%1@example.org\"}").arg(i));
        insert.bind(QStringLiteral("n"), i);
        insert.bind(QStringLiteral("a1"), db::Param::bytea("mail body"));
        // The length is given because the content holds a zero byte: without it the array would
        // end after "%PDF" and the test would not show that binary content survives.
        insert.bind(QStringLiteral("a2"), db::Param::bytea(QByteArray("%PDF\0x", 6)));
        ids.append(connection.exec(insert).toInt(0, 0));
    }
    return ids;
}

// Registers an executor for as long as the object lives. The registry is shared by the whole
// process and a failed check returns from the test at once, so the removal sits in the destructor,
// where it happens on that path too.
struct ExecutorScope
{
    explicit ExecutorScope(TaskExecutors::Executor executor,
                           const QString &type = QStringLiteral("EMAIL"))
        : m_type(type)
    {
        TaskExecutors::registerExecutor(type, std::move(executor));
    }
    ~ExecutorScope() { TaskExecutors::unregisterExecutor(m_type); }
    QString m_type;
};

} // namespace

// Tests that need the server open an AdminTestDb of their own and rely on its tasks table starting
// empty. The attribute round trip and the language check need no server and run everywhere.
class TestTasks : public QObject
{
    Q_OBJECT

private slots:
    // While one session holds its claim in an open transaction, another has to get the next task
    // instead of waiting for the lock. With tasks 0, 1 and 2, the first session takes 0, the
    // second takes 1 and, after the commit, 2.
    void aHeldClaimIsPassedOver()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QList<int> ids = queue(database.connection(), 3);
        auto other = database.openAnother();
        other->exec(QStringLiteral("SET statement_timeout = 5000")); // a wait would fail
        TaskQueue first(database.connection());
        TaskQueue second(*other);
        {
            // Keeps the first claim uncommitted, so its row stays locked while the second session
            // asks.
            db::Transaction held(database.connection());
            QCOMPARE(first.claimNext({"EMAIL"}), ids.at(0));
            QCOMPARE(second.claimNext({"EMAIL"}), ids.at(1));
            held.commit();
        }
        // Task 0 is no longer locked here but is marked as started, so it is still passed over.
        // Once nothing is left the answer is -1.
        QCOMPARE(second.claimNext({"EMAIL"}), ids.at(2));
        QCOMPARE(first.claimNext({"EMAIL"}), -1);
        // A claim leaves three marks on the row: the start time, the session's user and a progress
        // text in the error column. All three tasks carry them, whichever session claimed them.
        const db::Result rows = database.connection().exec(QStringLiteral(
            "SELECT count(*) FROM tasks WHERE started IS NOT NULL AND starter = SESSION_USER AND "
            "errormessage = 'Envoi en cours...'"));
        QCOMPARE(rows.toInt(0, 0), 3);
    }

    // Two sessions empty the same queue at full speed; together they must take every task, and
    // none twice.
    void claimsFromTwoThreadsTakeEachTaskOnce()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QList<int> ids = queue(database.connection(), 60);
        QList<int> taken[2];
        QString errors[2];
        QList<QThread *> threads;
        for (int t = 0; t < 2; ++t) {
            // The index is captured by value because the loop changes it while the thread runs.
            // Everything else is captured by reference. Each thread writes only to its own slot of
            // the two arrays, so no lock is needed.
            threads.append(QThread::create([&, t] {
                try {
                    // The connection is opened inside the thread that uses it; two threads on one
                    // connection would not be two sessions.
                    auto connection = database.openAnother();
                    TaskQueue tasks(*connection);
                    for (int id = tasks.claimNext({"EMAIL"}); id >= 0;
                         id = tasks.claimNext({"EMAIL"}))
                        taken[t].append(id);
                } catch (const std::exception &e) {
                    // An exception that left the thread would end the whole process, so its text
                    // is kept and compared in the main thread.
                    errors[t] = QString::fromUtf8(e.what());
                }
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // A QThread may only be deleted once it has finished, and the lists may only be read
            // after that. The limit turns a deadlock between the sessions into a failed test.
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        // One comparison finds both errors: a task claimed twice would make the list longer than
        // 60, a lost one shorter. Sorting is needed because the threads take turns in no fixed
        // order.
        QList<int> all = taken[0] + taken[1];
        std::sort(all.begin(), all.end());
        QCOMPARE(all, ids);
    }

    // The fax task is queued first, so passing over it shows that the type decides before the
    // order does.
    void onlyTypesWithAnExecutorAreClaimed()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QList<int> fax = queue(database.connection(), 1, QStringLiteral("FAX"));
        const QList<int> mail = queue(database.connection(), 1);
        TaskQueue tasks(database.connection());
        QCOMPARE(tasks.claimNext({"EMAIL"}), mail.first());
        QCOMPARE(tasks.claimNext({"EMAIL"}), -1);
        // An empty list of types means nothing can be claimed, not that everything can.
        QCOMPARE(tasks.claimNext({}), -1);
        QCOMPARE(tasks.claimNext({"EMAIL", "FAX"}), fax.first());
    }

    // Both a finished task and one that was claimed but never completed go back into the queue.
    void rescheduleQueuesAgain()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QList<int> ids = queue(database.connection(), 2);
        TaskQueue tasks(database.connection());
        QCOMPARE(tasks.claimNext({"EMAIL"}), ids.at(0));
        QCOMPARE(tasks.claimNext({"EMAIL"}), ids.at(1));
        QCOMPARE(tasks.claimNext({"EMAIL"}), -1); // a claimed task is not claimed again
        tasks.recordOutcome(ids.at(1), TaskOutcome{true, {}});
        // Rescheduled in reverse order, so that getting task 0 first below cannot come from the
        // order of these two calls.
        tasks.reschedule(ids.at(1));
        tasks.reschedule(ids.at(0));
        // Both never tried again: the older created first.
        QCOMPARE(tasks.claimNext({"EMAIL"}), ids.at(0));
        QCOMPARE(tasks.claimNext({"EMAIL"}), ids.at(1));
    }

    // Follows two tasks through the scheduler, the first sent and the second refused, and checks
    // what the executor receives, how the delay is kept, what the rows hold and what is logged.
    void theExecutorsOutcomeIsRecorded()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QList<int> ids = queue(database.connection(), 2);
        QList<QueuedTask> handed;
        // The first call succeeds and every later one fails. Each task is copied into the list, so
        // it can be checked after the executor has returned.
        ExecutorScope scope([&handed](const QueuedTask &task) {
            handed.append(task);
            return handed.size() == 1 ? TaskOutcome{true, {}} : TaskOutcome{false, "SMTP refused"};
        });
        TaskQueue tasks(database.connection());
        TaskScheduler scheduler(tasks, {{"smtphost", "mail.example"}});
        // The scheduler reads this variable as its clock, so time passes only where the test moves
        // it and the delay can be checked without waiting.
        QDateTime now(QDate(2025, 5, 1), QTime(10, 0, 0));
        scheduler.setClock([&now] { return now; });
        scheduler.setDelaySeconds(2);
        QStringList log;
        scheduler.setLogReceiver([&log](const QString &line) { log.append(line); });
        bool stopped = false;
        scheduler.setStopReceiver([&stopped] { stopped = true; });
        scheduler.start();
        QVERIFY(scheduler.isRunning());

        // The ticks are called by hand here. The first one after start claims at once, with no
        // delay before it.
        scheduler.tick();
        QCOMPARE(handed.size(), 1);
        QCOMPARE(scheduler.lastSendTime(), now);
        // A reference into the list, so it is read only before the next task is appended, which
        // may move the elements.
        const QueuedTask &task = handed.first();
        QCOMPARE(task.id, ids.at(0));
        QCOMPARE(task.type, QStringLiteral("EMAIL"));
        QCOMPARE(task.attributes, QStringLiteral("{\"to\": \"x0@example.org\"}"));
        // All three attachment slots are handed over, filled or not; the unused third one has an
        // empty name.
        QCOMPARE(task.attachments.size(), 3);
        QCOMPARE(task.attachments.at(0).fileName, QStringLiteral("mail.txt"));
        QCOMPARE(task.attachments.at(0).content, QByteArray("mail body"));
        QCOMPARE(task.attachments.at(1).fileName, QStringLiteral("statement.pdf"));
        QCOMPARE(task.attachments.at(1).content, QByteArray("%PDF\0x", 6));
        QVERIFY(task.attachments.at(2).fileName.isEmpty());
        QCOMPARE(task.overrides.value("smtphost"), QStringLiteral("mail.example"));

        // The delay: no claim until more whole seconds than the delay have passed.
        now = now.addSecs(2);
        // Two seconds is not more than the delay of 2, so neither tick may claim. Two are needed
        // to show it, because after a delay the first tick only ends the wait and the second would
        // claim.
        scheduler.tick();
        scheduler.tick();
        QCOMPARE(handed.size(), 1);
        now = now.addSecs(1);
        scheduler.tick(); // the delay is over: the next tick claims
        QCOMPARE(handed.size(), 1);
        scheduler.tick();
        QCOMPARE(handed.size(), 2);

        const db::Result rows = database.connection().exec(QStringLiteral(
            "SELECT idtask, finished IS NOT NULL, started IS NULL, errormessage FROM tasks "
            "ORDER BY idtask"));
        // Row 0 was sent: it has a finish time, and the progress text of the claim is gone. Row 1
        // was refused: it has no finish time, its start is cleared so that it can be claimed
        // again, and the reason is kept.
        QVERIFY(rows.toBool(0, 1));
        QVERIFY(rows.isNull(0, 3));
        QVERIFY(!rows.toBool(1, 1));
        QVERIFY(rows.toBool(1, 2)); // back in the queue
        QCOMPARE(rows.text(1, 3), QStringLiteral("SMTP refused"));
        QCOMPARE(log,
                 (QStringList{QStringLiteral("Executing task #%1 (EMAIL)").arg(ids.at(0)),
                              QStringLiteral("Task #%1 finished").arg(ids.at(0)),
                              QStringLiteral("Executing task #%1 (EMAIL)").arg(ids.at(1)),
                              QStringLiteral("Task #%1 failed, back in the queue: SMTP refused")
                                  .arg(ids.at(1))}));

        // After the delay the failed task, the only one left in the queue, is tried again.
        now = now.addSecs(3);
        // Three seconds are again more than the delay of 2: the first tick ends the wait, the
        // second claims the failed task.
        scheduler.tick();
        scheduler.tick();
        QCOMPARE(handed.size(), 3);
        QCOMPARE(handed.last().id, ids.at(1));
        // The queue was never found empty, so the scheduler had no reason to stop.
        QVERIFY(!stopped);
    }

    void anEmptyQueueStops()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        // An executor is registered so that the stop can only come from the missing tasks and not
        // from a missing executor.
        ExecutorScope scope([](const QueuedTask &) { return TaskOutcome{true, {}}; });
        TaskQueue tasks(database.connection());
        TaskScheduler scheduler(tasks, {});
        QStringList log;
        scheduler.setLogReceiver([&log](const QString &line) { log.append(line); });
        int stops = 0;
        scheduler.setStopReceiver([&stops] { ++stops; });
        scheduler.start();
        scheduler.tick();
        // A tick after the stop has to do nothing: the log keeps its single line and the receiver
        // is called once.
        scheduler.tick();
        QCOMPARE(log, QStringList{"No more tasks to run, stopping"});
        QCOMPARE(stops, 1);
        QVERIFY(!scheduler.isRunning());
    }

    // The text holds each kind of JSON value, so a change of kind on the way through the editor's
    // flat list would show.
    void attributesRoundTrip()
    {
        const QString text = QStringLiteral(
            "{\"body\": \"Bonjour,\\nvoici \\\"le\\\" relevé\\\\fin\", \"count\": 3, "
            "\"ratio\": 1.5, \"copy\": true, \"cc\": null, \"list\": [1, \"a\"], "
            "\"smtp.password\": \"p\\\"w\"}");
        bool ok = false;
        QList<TaskQueue::Attribute> attributes = TaskQueue::parseAttributes(text, &ok);
        QVERIFY(ok);
        // Looked up by name, so the test does not depend on the order in which the attributes are
        // parsed.
        QHash<QString, TaskQueue::Attribute> byName;
        for (const TaskQueue::Attribute &attribute : attributes)
            byName.insert(attribute.name, attribute);
        // The editor gets plain text: escapes are resolved, so "\n" is a real line break, and a
        // number arrives as its digits.
        QCOMPARE(byName.value("body").value, QStringLiteral("Bonjour,\nvoici \"le\" relevé\\fin"));
        QCOMPARE(byName.value("count").value, QStringLiteral("3"));
        QCOMPARE(byName.value("smtp.password").value, QStringLiteral("p\"w"));
        const QJsonObject original = QJsonDocument::fromJson(text.toUtf8()).object();
        // Compared as objects and not as text, since key order and spacing may differ without
        // changing the content.
        QCOMPARE(QJsonDocument::fromJson(TaskQueue::buildAttributes(attributes).toUtf8()).object(),
                 original);
        // An edited number that is no longer one is kept as text; the others keep their kind.
        for (TaskQueue::Attribute &attribute : attributes) {
            // The two edits take different ways: "trois" cannot be a number and is written as a
            // string, 2.25 still can and stays a number.
            if (attribute.name == QLatin1String("count"))
                attribute.value = QStringLiteral("trois");
            if (attribute.name == QLatin1String("ratio"))
                attribute.value = QStringLiteral("2.25");
        }
        const QJsonObject edited =
            QJsonDocument::fromJson(TaskQueue::buildAttributes(attributes).toUtf8()).object();
        QCOMPARE(edited.value("count").toString(), QStringLiteral("trois"));
        QCOMPARE(edited.value("ratio").toDouble(), 2.25);
        QVERIFY(edited.value("copy").isBool());
        QVERIFY(edited.value("cc").isNull());

        // Valid JSON that is no object counts as a failure, reported through the flag, since the
        // empty list alone could also mean an object without attributes.
        QVERIFY(TaskQueue::parseAttributes(QStringLiteral("[1]"), &ok).isEmpty());
        QVERIFY(!ok);
        const QString masked = TaskQueue::maskedAttributes(text);
        // The password is searched for in its escaped form, which is how it would stand in the
        // JSON text.
        QVERIFY(!masked.contains(QStringLiteral("p\\\"w")));
        QVERIFY(masked.contains(QStringLiteral("********")));
        // A text with no secret in it comes back character for character.
        QCOMPARE(TaskQueue::maskedAttributes(QStringLiteral("{\"a\": 1}")),
                 QStringLiteral("{\"a\": 1}"));
        // In a text that cannot be parsed nobody can tell where the secret ends, so the whole of
        // it is masked.
        QCOMPARE(TaskQueue::maskedAttributes(QStringLiteral("not json smtp.password=x")),
                 QStringLiteral("********"));
    }

    void attributesSavedOnTheServer()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const int id = queue(database.connection(), 1).first();
        TaskQueue tasks(database.connection());
        // The line break and the quotes check that a value is escaped when the JSON is built and
        // comes back the same from the server.
        QList<TaskQueue::Attribute> attributes = {
            {QStringLiteral("body"), QStringLiteral("a\nb \"c\""),
             TaskQueue::Attribute::Kind::String},
            {QStringLiteral("n"), QStringLiteral("42"), TaskQueue::Attribute::Kind::Number}};
        tasks.saveAttributes(id, attributes);
        const QString stored = tasks.attributesText(id);
        const QJsonObject object = QJsonDocument::fromJson(stored.toUtf8()).object();
        QCOMPARE(object.value("body").toString(), QStringLiteral("a\nb \"c\""));
        QCOMPARE(object.value("n").toInt(), 42);
    }

    // Settings under "taskscheduler.overloads." become overrides named by the rest of the key, so
    // the key ending in "smtphost" gives "smtphost". With none set the map is empty.
    void overridesFromTheSettings()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QString passphrase = QStringLiteral("test passphrase");
        RecordingNotifier notifier;
        TDM dm(database.connection(), notifier, PgConnectParams{}, passphrase);
        QCOMPARE(admin::taskOverrides(dm, passphrase, notifier), (QMap<QString, QString>{}));
        dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtphost"),
                      QStringLiteral("smtp.example"));
        dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtpfrom"),
                      QStringLiteral("label@example"));
        // The stored password is sealed with the passphrase that is handed to taskOverrides below,
        // which has to return it in clear for the executor.
        const QString sealed = StoredSecret(passphrase).seal(QStringLiteral("s3cret"));
        QVERIFY(StoredSecret::isSealed(sealed));
        dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtppassword"), sealed);
        QCOMPARE(admin::taskOverrides(dm, passphrase, notifier),
                 (QMap<QString, QString>{{"smtphost", "smtp.example"},
                                         {"smtpfrom", "label@example"},
                                         {"smtppassword", "s3cret"}}));
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
        // A clear password left by an earlier version goes as it stands.
        dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtppassword"),
                      QStringLiteral("old-clear"));
        QCOMPARE(admin::taskOverrides(dm, passphrase, notifier).value("smtppassword"),
                 QStringLiteral("old-clear"));
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
        // The sealed value goes back in place of the clear one, since only a sealed value can fail
        // under the wrong passphrase.
        dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtppassword"), sealed);
        // A password enciphered with another passphrase is left out, and said so.
        QCOMPARE(admin::taskOverrides(dm, QStringLiteral("other"), notifier).value("smtppassword"),
                 QString());
        // The wrong passphrase costs one message and the password; the call itself still returns.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    }

    // Needs the administration units in the test program, because only strings that are linked in
    // can be listed. Taking the address of registerAdmin makes the linker bring them in, and the
    // volatile pointer keeps the compiler from dropping that use.
    void englishTexts()
    {
        // Every text of the administration windows (the entry point links them all).
        void (*volatile entry)(MirvoProgram &) = &registerAdmin;
        QVERIFY(entry);
        QHash<QString, QString> english;
        QString error;
        QVERIFY2(ui::LanguageManager::readLanguageFile(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                           "/data/Langs/en.lng",
                                                       &english, &error),
                 qPrintable(error));
        const QStringList units = {"@Backup.", "@Restore.",     "@PgTools.", "@UpgradeApp.",
                                   "@Mantis.", "@TaskManager.", "@Main."};
        int admin = 0;
        for (const ui::ResourceString *string : ui::ResourceString::all()) {
            // The part of the key before the first dot, with the dot put back, so that it compares
            // as a whole with the units above and a longer unit name cannot match by its
            // beginning.
            const QString unit = string->key().section(QLatin1Char('.'), 0, 0) + QLatin1Char('.');
            if (!units.contains(unit))
                continue;
            ++admin;
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
        }
        // Guards against passing for nothing: if the units were not linked, the loop would find no
        // strings and check none.
        QVERIFY(admin > 40);
    }

    // Uses two windows one after the other: the first without an executor, for the list and the
    // attribute editor, the second with one, for sending.
    void theWindow()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const int id = queue(database.connection(), 1).first();
        // Replaces the queued attributes with one secret and one plain value, so that masking can
        // be checked beside a value that stays readable.
        database.connection().exec(QStringLiteral(
            "UPDATE tasks SET attributes = '{\"smtp.password\": \"hidden\", \"to\": \"a@b\"}'"));
        RecordingNotifier notifier;
        {
            // In a block of its own, so that this window is gone before the executor is registered
            // and the second window is built.
            TFTaskManager window(database.connection(), {}, notifier);
            window.show();
            QVERIFY(!window.playButton()->isEnabled()); // nobody would send what it claims
            QVERIFY(!window.playButton()->toolTip().isEmpty());
            grid::GridView &view = window.list()->view();
            QCOMPARE(view.viewCount(), 1);
            QCOMPARE(window.currentTask(), id);
            QCOMPARE(view.column(view.columnIndex(u"isactive")).displayCaption(),
                     QStringLiteral("Active"));
            const QString shown = view.displayText(0, view.columnIndex(u"attributes"));
            QVERIFY(shown.contains(QStringLiteral("a@b")));
            QVERIFY(!shown.contains(QStringLiteral("hidden")));
            // The list shows masked attributes, so editing them there could write the mask over
            // the password; they are edited only in the editor below.
            QVERIFY(!view.canEdit(view.columnIndex(u"attributes")));
            QVERIFY(!view.canEdit(view.columnIndex(u"tasktype")));
            QVERIFY(window.editor()->isHidden());
            window.viewButton()->click();
            QVERIFY(window.editor()->isVisible());
            QCOMPARE(window.attributeGrid()->rowCount(), 2);
            // Row 0 is the password and row 1 the plain value. The password has a line edit set
            // into its cell, while the plain value is edited through the grid's delegate.
            auto *password = qobject_cast<QLineEdit *>(window.attributeGrid()->cellWidget(0, 0));
            QVERIFY(password);
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QVERIFY(password->text().isEmpty()); // not even its length is shown
            // Saved with the password field untouched: an empty field means unchanged, so the
            // stored value has to survive and must not be replaced by an empty one.
            window.saveAttributes();
            QCOMPARE(QJsonDocument::fromJson(window.queue().attributesText(id).toUtf8())
                         .object()
                         .value("smtp.password"),
                     QJsonValue("hidden"));
            password->setText(QStringLiteral("new"));
            // Values are edited in a multi-line editor.
            QTableWidget *grid = window.attributeGrid();
            const QModelIndex to = grid->model()->index(1, 0);
            // The editor is asked of the delegate directly, so the test needs no mouse or keyboard
            // events. It is released before the window, which takes it out of its parent and
            // avoids a second deletion.
            std::unique_ptr<QWidget> editor(
                grid->itemDelegate()->createEditor(grid->viewport(), QStyleOptionViewItem(), to));
            auto *memo = qobject_cast<QPlainTextEdit *>(editor.get());
            QVERIFY(memo);
            memo->setPlainText(QStringLiteral("c@d\nsecond line"));
            // Writes the editor's text into the cell, the step the view takes when an edit is
            // committed; saveAttributes then reads it from there.
            grid->itemDelegate()->setModelData(editor.get(), grid->model(), to);
            window.saveAttributes();
            QCOMPARE(QJsonDocument::fromJson(window.queue().attributesText(id).toUtf8()).object(),
                     (QJsonObject{{"smtp.password", "new"}, {"to", "c@d\nsecond line"}}));
            // An attachment's name is edited in the list.
            QString error;
            // The change goes to the server at once, without a save: the query below already finds
            // the new name.
            QVERIFY(view.setCellText(0, view.columnIndex(u"attachment3filename"),
                                     QStringLiteral("extra.csv"), &error));
            QCOMPARE(view.displayText(0, view.columnIndex(u"attachment3filename")),
                     QStringLiteral("extra.csv"));
            QCOMPARE(database.connection()
                         .exec(QStringLiteral("SELECT attachment3filename FROM tasks"))
                         .text(0, 0),
                     QStringLiteral("extra.csv"));
        }
        // Declared before the window, so the executor stays registered until the window is gone.
        ExecutorScope scope([](const QueuedTask &) { return TaskOutcome{true, {}}; });
        TFTaskManager window(database.connection(), {}, notifier);
        window.show();
        QVERIFY(window.playButton()->isEnabled());
        // The button works as a switch: pressed, it starts the timer and offers to stop; when the
        // queue runs empty it comes back up by itself.
        window.playButton()->click();
        QCOMPARE(window.playButton()->text(), QStringLiteral("Stop"));
        QVERIFY(window.timer()->isActive());
        // The first tick sends the task, the ones after the delay find the queue empty.
        window.delayEdit()->setValue(0);
        // Runs the event loop so that the window's timer can fire. Even with a delay of 0 more
        // than 0 whole seconds have to pass after a send, so the stop takes over a second and the
        // limit is generous.
        QTRY_VERIFY_WITH_TIMEOUT(!window.timer()->isActive(), 10000);
        QVERIFY(!window.playButton()->isChecked());
        QCOMPARE(window.playButton()->text(), QStringLiteral("Envoyer"));
        QVERIFY(window.logMemo()->toPlainText().contains(
            QStringLiteral("No more tasks to run, stopping")));
        // The window has stopped, so its only task must carry a finish time; a stop without
        // sending would leave it null.
        QVERIFY(
            !database.connection().exec(QStringLiteral("SELECT finished FROM tasks")).isNull(0, 0));
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
    }
};

// The task window needs a QApplication, which this main creates before it runs the private slots
// in the order they are declared.
QTEST_MAIN(TestTasks)
#include "tst_tasks.moc"
