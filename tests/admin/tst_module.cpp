// The administration entry point in a started program: what it registers and installs.
#include "tests/support/testserver.h"

#include "admin/adminmodule.h"
#include "admin/tfconfiguration.h"
#include "admin/tfmantis.h"
#include "admin/tfrestore.h"
#include "admin/tftaskmanager.h"

#include "core/dbpreparation.h"
#include "core/globaltables.h"
#include "core/startupsequence.h"

#include "core/mirvoprogram.h"
#include "core/tfmain.h"
#include "core/tfqorvshowmessage.h"
#include "core/updatecheck.h"
#include "core/userconfig.h"
#include "core/windowregistry.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Everything registerAdmin installs is held per process (window classes, runners, the version
// reader), not per program, so a test that calls it has to end with unregisterAll. The tests that
// start a program give it a database of its own and a temporary folder.
class TestModule : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first test, so that paths asked of QStandardPaths lead to test locations and
    // not to the user's real files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs the same body twice: once with a target that can be written, once with one that cannot.
    void theUnattendedBackup_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("made") << true;
        QTest::newRow("folder missing") << false;
    }
    void theUnattendedBackup()
    {
        if (!TestServer::isAvailable() ||
            qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty())
            QSKIP("no test server with the product's schema");
        QFETCH(bool, writable);
        TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        QTemporaryDir dir;
        // Nobody creates the folder "missing", so the second row fails on writing the file, not on
        // the connection.
        const QString target =
            dir.filePath(writable ? QStringLiteral("nightly") : QStringLiteral("missing/nightly"));
        RecordingNotifier notifier;
        // The notifier and the database are declared before the program and so outlive it. The
        // backup argument is what makes this run unattended; the others are the usual connection
        // arguments.
        MirvoProgram program(notifier, arguments(database.name()) << "backup=" + target,
                             qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data"),
                             dir.path());
        QVERIFY(program.start());
        // Has to come before FormShow: the runner installed here is what carries out the backup
        // argument.
        registerAdmin(program);
        TFMain *main = program.mainWindow();
        main->show();
        // Drops what the start-up recorded, so that the empty call list checked below speaks for
        // the backup alone.
        notifier.clear();
        main->FormShow();
        QVERIFY(!main->isVisible()); // the program ends
        // The exit status is the only answer an unattended caller gets: 0 for a backup made, 1 for
        // one that failed.
        QCOMPARE(main->exitStatus(), writable ? 0 : 1);
        // The size of a missing file is 0, so one comparison serves both rows. The suffix is added
        // to the name given: "nightly" becomes "nightly.backup".
        QCOMPARE(QFileInfo(target + ".backup").size() > 0, writable);
        // Nothing waited for a user: the backup's messages went to the log.
        QVERIFY(notifier.calls().isEmpty());
        // The diversion of messages is temporary: after the backup the recording notifier has to
        // be the current one again. The cast gives both sides the same pointer type, which
        // QCOMPARE needs.
        QCOMPARE(&Notifier::current(), static_cast<Notifier *>(&notifier));
        unregisterAll();
    }

    void helpers()
    {
        // With or without a slash at the end of the base address, exactly one slash stands before
        // "api".
        QCOMPARE(admin::issuesEndPoint(QStringLiteral("https://t.example/mantis/")),
                 QStringLiteral("https://t.example/mantis/api/rest/issues"));
        QCOMPARE(admin::issuesEndPoint(QStringLiteral("https://t.example")),
                 QStringLiteral("https://t.example/api/rest/issues"));
        QString error;
        // An empty list has two meanings, told apart by the error text: no path given leaves it
        // empty, a file that cannot be read fills it.
        QVERIFY(admin::authorities(QString(), &error).isEmpty());
        QVERIFY(error.isEmpty());
        QVERIFY(admin::authorities(QStringLiteral("/nonexistent.pem"), &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // Checks the commands before and after registration, then creates the registered windows one
    // by one through the registry, as a command would.
    void theEntryPoint()
    {
        if (!TestServer::isAvailable() ||
            qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty())
            QSKIP("no test server with the product's schema");
        TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        QTemporaryDir dir;
        RecordingNotifier notifier;
        MirvoProgram program(notifier, arguments(database.name()),
                             qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data"),
                             dir.path());
        QVERIFY(program.start());
        TFMain *main = program.mainWindow();
        // The commands that stay disabled until the administration module is registered. The same
        // list is used for both checks, so each action is seen to change.
        const QStringList commands = {"aBackup",  "aRestoreDB",   "aTaskScheduler",
                                      "aMantis",  "aCheckUpdate", "aConfiguration"};
        for (const QString &name : commands)
            QVERIFY2(!main->action(name)->isEnabled(), qPrintable(name));
        QVERIFY(!UpdateCheck::isAvailable());

        registerAdmin(program);
        for (const QString &name : commands)
            QVERIFY2(main->action(name)->isEnabled(), qPrintable(name));
        QVERIFY(UpdateCheck::isAvailable());
        WindowRegistry &registry = WindowRegistry::instance();

        // The overrides a command hands the task window.
        WindowContext context;
        context.values.insert(
            QStringLiteral("overrides"),
            QVariantMap{{QStringLiteral("smtphost"), QStringLiteral("mx.example")}});
        // The caller owns what create returns. The window pointers are declared after the program,
        // so the windows are destroyed before the connection they work on.
        std::unique_ptr<QWidget> tasks(registry.create(QStringLiteral("TFTaskManager"), context));
        auto *taskWindow = qobject_cast<TFTaskManager *>(tasks.get());
        QVERIFY(taskWindow);
        QCOMPARE(taskWindow->scheduler().overrides(),
                 (QMap<QString, QString>{{"smtphost", "mx.example"}}));
        // Read from the settings when none are handed: none are set.
        tasks.reset(registry.create(QStringLiteral("TFTaskManager")));
        QVERIFY(qobject_cast<TFTaskManager *>(tasks.get())->scheduler().overrides().isEmpty());

        // The issue window with a token; without one the rich message instead.
        context = {};
        context.values.insert(QStringLiteral("token"), QStringLiteral("tok"));
        std::unique_ptr<QWidget> mantis(registry.create(QStringLiteral("TFMantis"), context));
        QVERIFY(qobject_cast<TFMantis *>(mantis.get()));
        QCOMPARE(mantis->windowTitle(), QStringLiteral("Créer un ticket Mantis - Mirvo 8"));
        // Clears the stored token, so that the next create, which hands none in its context
        // either, finds no token at all.
        WriteUserConfigString(QStringLiteral("MantisToken"), QString());
        QString shown;
        // Set before create is called, because create blocks in the modal message. The timer fires
        // inside that message's own event loop, reads the text and accepts it; without the accept
        // the test would hang.
        QTimer::singleShot(300, [&shown] {
            if (auto *message =
                    qobject_cast<TFQorvShowMessage *>(QApplication::activeModalWidget())) {
                shown = message->Label1->text();
                message->accept();
            }
        });
        // A window class may decline: create then gives null, and callers have to check for it.
        QVERIFY(!registry.create(QStringLiteral("TFMantis")));
        QVERIFY2(
            shown.contains(QStringLiteral("Vous devez configurer un jeton d'API pour Mantis.")),
            qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("Cet article pourrait vous intéresser")));

        // The configuration window on the program's connection, with the versions of the
        // folder the start-up loads the statement scripts from.
        std::unique_ptr<QWidget> configuration(registry.create(QStringLiteral("TFConfiguration")));
        auto *configurationWindow = qobject_cast<TFConfiguration *>(configuration.get());
        QVERIFY(configurationWindow);
        QCOMPARE(configurationWindow->windowTitle(), QStringLiteral("Configuration"));
        QVERIFY(configurationWindow->editor().statementVersions().contains(
            QStringLiteral("decomptes-1.0.sql")));
        QVERIFY(configurationWindow->editor().config().isOpen());
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
        // The configuration window goes first, so that it is no longer around when the restore is
        // tried.
        configuration.reset();

        // A restore that fails still opens the lookup tables again.
        QVERIFY(program.preparation().globalTables().isOpen());
        std::unique_ptr<QWidget> restoreWindow(registry.create(QStringLiteral("TFRestore")));
        auto *restore = qobject_cast<TFRestore *>(restoreWindow.get());
        QVERIFY(restore);
        const QString junk = dir.filePath(QStringLiteral("OLD.BACKUP"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is no archive, so the restore fails after the user has confirmed it, which
        // is the path under test.
        file.write("not a zip");
        file.close();
        restore->fileEdit()->setText(junk);
        notifier.clear();
        // The answer has to be queued before the click, since BRestoreClick asks for confirmation
        // before it goes on.
        notifier.queueConfirm(ConfirmResult::Yes);
        restore->BRestoreClick();
        // One failure gives one message, and both the tables and the program's connection are
        // usable afterwards.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        QVERIFY(program.preparation().globalTables().isOpen());
        QVERIFY(program.startup().connection().isOpen());

        unregisterAll();
    }

private:
    // Builds the key=value list the program takes on its command line, from the test server's
    // settings. User and owner are the same account here. The list is returned by value, so a test
    // can append arguments of its own.
    static QStringList arguments(const QString &database)
    {
        return {QStringLiteral("srv=") + TestServer::host(),
                QStringLiteral("port=%1").arg(TestServer::port()),
                QStringLiteral("db=") + database,
                QStringLiteral("user=") + TestServer::passwordUser(),
                QStringLiteral("owner=") + TestServer::passwordUser(),
                QStringLiteral("pwd=") + TestServer::password(),
                QStringLiteral("root=") + TestServer::rootCert()};
    }
    // What the entry point installed goes, so that the next test starts from none.
    static void unregisterAll()
    {
        // An empty value removes the runner or reader. Without this, the check that no update
        // reader is available before registration would depend on the order of the tests.
        TFMain::setBackupRunner({});
        TFMain::setUpgradeRunner({});
        UpdateCheck::setLatestVersionReader({});
        // The names have to match those used at registration, so a window class added to the entry
        // point belongs in this list too.
        for (const char *name : {"TFBackup", "TFRestore", "TFTaskManager", "TFMantis",
                                 "TFConfiguration"})
            WindowRegistry::instance().unregisterWindowClass(QString::fromLatin1(name));
    }
};

// Supplies a main with a QApplication, which the windows need. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestModule)
#include "tst_module.moc"
