/*
 * Runs StartupSequence step by step with a RecordingNotifier in place of the user: passwords and
 * answers are queued before run(), and the messages and questions are read back afterwards. Tests
 * that need a server skip without one and otherwise create their own database, which
 * certArguments() and the later checks refer to. The certificates and settings live in one
 * temporary folder shared by all tests, and init() clears the settings before each. Later steps
 * added by the tests show whether the sequence went on or stopped.
 */
#include "core/commandlineoptions.h"
#include "core/startupsequence.h"
#include "core/tdm.h"
#include "tests/core/coretestdb.h"

#include "platform/db/dberror.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

// The start-up without windows, against the throw-away server: command line, certificates
// (an enciphered client key whose password the user types), TLS connection as the certificate
// role, the session settings, and the same settings again after the server ends the session.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionText_data();
    void versionText();
    void stepOrder();
    void startsAndReconnects();
    void connectionFailures_data();
    void connectionFailures();
    void connectionQuestions_data();
    void connectionQuestions();
    void errorAfterTheConnection();
    void secondInstanceStarts();
    void usageRequest_data();
    void usageRequest();
    void language_data();
    void language();

private:
    QStringList certArguments() const;
    QString sessionText(StartupSequence &startup, const QString &expression);

    // Holds the certificates and the redirected settings, and is the folder given to the
    // sequences; it is removed with the test object.
    QTemporaryDir m_dir;
    // Null until a test creates it. certArguments() dereferences it, so the database has to exist
    // before that call.
    std::unique_ptr<TestDatabase> m_database;
};

// Runs once before the tests. Without a server it stops before copying the certificates, as the
// tests that use them skip as well.
void TestStartup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // On Unix this moves the user settings into the temporary folder before init() opens them, so
    // its clear() does not touch the settings of the person running the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("settings")));
    if (!TestServer::isAvailable())
        return;
    // The client certificate beside its enciphered key, under one base name for ssl=.
    const QDir certs(TestServer::certDir());
    const QDir dir(m_dir.path());
    QVERIFY(QFile::copy(certs.filePath(QStringLiteral("ca.crt")), dir.filePath("ca.crt")));
    QVERIFY(QFile::copy(TestServer::clientCert(), dir.filePath("mine.crt")));
    QVERIFY(QFile::copy(TestServer::encryptedClientKey(), dir.filePath("mine.key")));
    // The copy takes over the permissions of its source. PostgreSQL's client library refuses a
    // user's key file that others can read, so access is limited to the owner.
    QVERIFY(QFile::setPermissions(dir.filePath("mine.key"), QFile::ReadOwner | QFile::WriteOwner));
}

// Runs before each test and each data row. The "English" row of language() stores a value that
// would otherwise remain for whatever runs next.
void TestStartup::init()
{
    QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).clear();
    m_database.reset();
}

// Runs after a failed check too. The sequences are local to the tests, so they are already
// destroyed when the database object goes.
void TestStartup::cleanup()
{
    m_database.reset();
}

// "ssl=mine" stands for the pair mine.crt and mine.key. The names carry no path; the "missing
// certificate" row shows such a name completed with the temporary folder.
QStringList TestStartup::certArguments() const
{
    return {QStringLiteral("srv=") + TestServer::host(),
            QStringLiteral("port=%1").arg(TestServer::port()),
            QStringLiteral("db=") + m_database->name(),
            QStringLiteral("user=") + TestServer::certUser(),
            QStringLiteral("owner=") + TestServer::certUser(),
            QStringLiteral("ssl=mine"),
            QStringLiteral("root=ca.crt")};
}

// Evaluates an expression on the sequence's own connection, so the answer describes that very
// session. The parentheses also admit a whole query: "SELECT ssl FROM ..." becomes "SELECT (SELECT
// ssl FROM ...)::text", and a boolean comes back as "true" or "false". The text is inserted as is,
// which suits the fixed expressions used here.
QString TestStartup::sessionText(StartupSequence &startup, const QString &expression)
{
    return startup.connection()
        .exec(QStringLiteral("SELECT (%1)::text").arg(expression))
        .text(0, 0);
}

void TestStartup::versionText_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("programVersion");
    QTest::addColumn<QString>("applicationName");
    QTest::newRow("short") << "1.0.0"
                           << "1.0.0"
                           << "Mirvo 1.0.0";
    // "8.013d.123" has exactly ten characters and stays whole; in the next row the first ten
    // characters of "12.345.6789-rc1" are "12.345.678".
    QTest::newRow("exactly 10") << "8.013d.123"
                                << "8.013d.123"
                                << "Mirvo 8.013d.123";
    QTest::newRow("cut to 10") << "12.345.6789-rc1"
                               << "12.345.678"
                               << "Mirvo 12.345.678";
}

void TestStartup::versionText()
{
    QFETCH(QString, version);
    StartupState state;
    state.readVersion(version, QStringLiteral("655"), QStringLiteral("20250412"));
    QTEST(state.programVersion, "programVersion");
    QTEST(state.applicationName(), "applicationName");
    // The full version is not cut: the last row gives "12.345.6789-rc1.655".
    QCOMPARE(state.programVersionFull, version + QStringLiteral(".655"));
    QCOMPARE(state.programBuildDate, QStringLiteral("20250412"));
}

void TestStartup::stepOrder()
{
    RecordingNotifier notifier;
    StartupSequence startup(notifier, {}, m_dir.path(), m_dir.path());
    // run() is not called, so empty steps will do. "connect" is the last built-in step, which puts
    // "preparation" at the end, while "extra" goes between "version" and "instancelock".
    startup.insertStepAfter(QStringLiteral("connect"), QStringLiteral("preparation"), [] {});
    startup.insertStepAfter(QStringLiteral("version"), QStringLiteral("extra"), [] {});
    QCOMPARE(startup.stepNames(),
             QStringList({"version", "extra", "instancelock", "machineprefix", "language",
                          "connectiondefaults", "connectinit", "connectionoptions",
                          "programoptions", "connect", "preparation"}));
}

void TestStartup::startsAndReconnects()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    m_database = std::make_unique<TestDatabase>();
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));

    RecordingNotifier notifier;
    // One password is queued for the whole test, for the single prompt expected at the first
    // connection.
    queuePasswords(notifier, {TestServer::clientKeyPassword()});
    const QString programFolder = qEnvironmentVariable("MIRVO_SOURCE_DIR") + "/data";
    // The two extra arguments take different paths: "api=old" only produces a message and does not
    // stop the start, while "v0api=h:8443" is split into host "h" and port 8443.
    StartupSequence startup(notifier,
                            certArguments() << "api=old"
                                            << "v0api=h:8443",
                            programFolder, m_dir.path());
    QStringList progress;
    startup.setProgressReceiver([&progress](const QString &line) { progress.append(line); });
    QStringList labels;
    // Both label receivers append to the same list, so the comparison below also checks that the
    // version comes before the database name.
    startup.setVersionLabelReceiver([&labels](const QString &text) { labels.append(text); });
    startup.setDatabaseLabelReceiver([&labels](const QString &text) { labels.append(text); });
    bool preparationRan = false;
    startup.appendStep(QStringLiteral("preparation"), [&] {
        // Set before the comparison, because a failing QCOMPARE returns from this lambda only and
        // not from the test.
        preparationRan = true;
        // The later steps work through the shared helpers.
        QCOMPARE(startup.dm().SelectValue(QStringLiteral("SELECT 1"), {}, {}), Variant(1));
    });

    QVERIFY(startup.run());
    QVERIFY(preparationRan);
    QVERIFY(!startup.state().connectionFailed);
    QCOMPARE(progress,
             QStringList({"Lecture des paramètres", "Connexion au serveur", "Connexion établie"}));
    QCOMPARE(labels,
             QStringList({"Version " + startup.state().programVersion, m_database->name()}));
    QCOMPARE(shownTexts(notifier),
             QStringList{"api= is no longer valid. Use v0api= and/or v1api= instead"});
    QCOMPARE(passwordPrompts(notifier), 1);
    QCOMPARE(startup.programOptions().v0Api, QStringLiteral("h"));
    QCOMPARE(startup.programOptions().v0Port, 8443);
    QVERIFY(startup.state().machineSettingsPrefix.endsWith(QLatin1String(".postgres")));

    QCOMPARE(sessionText(startup, "current_user"), TestServer::certUser());
    // pg_stat_ssl has one row per server process; filtering on the own process id tells whether
    // this session is encrypted.
    QCOMPARE(sessionText(startup, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
             QStringLiteral("true"));
    QCOMPARE(sessionText(startup, "current_setting('application_name')"),
             startup.state().applicationName());
    QCOMPARE(sessionText(startup, "current_setting('myvars.owner')"), TestServer::certUser());
    QCOMPARE(sessionText(startup, "current_setting('myvars.schema')"),
             QStringLiteral("mirvo,public"));
    // Kept from before the session is ended, to name the process to end and to tell the new
    // session from the old one.
    const QString firstPid = sessionText(startup, "pg_backend_pid()");

    // The server ends the session; the next statement fails, the layer reconnects, the user
    // is told, and the session settings are there again.
    QCOMPARE(TestServer::exec(m_database->name(), "SELECT pg_terminate_backend(" + firstPid + ")"),
             QString());
    // Forgets the messages and prompts of the first start, so the checks below count only what the
    // reconnection causes.
    notifier.clear();
    // Meets the dead session and so triggers the reconnection; its result is of no interest.
    startup.dm().SelectValue(QStringLiteral("SELECT 1"), {}, {});
    QVERIFY2(shownTexts(notifier).contains(QStringLiteral("Reconnect !")),
             qPrintable(shownTexts(notifier).join('|')));
    // A different process id proves that a new session was opened, so the settings checked next
    // were applied again and not merely kept.
    QVERIFY(sessionText(startup, "pg_backend_pid()") != firstPid);
    QCOMPARE(sessionText(startup, "current_user"), TestServer::certUser());
    QCOMPARE(sessionText(startup, "current_setting('myvars.owner')"), TestServer::certUser());
    QCOMPARE(sessionText(startup, "current_setting('myvars.schema')"),
             QStringLiteral("mirvo,public"));
    QCOMPARE(sessionText(startup, "current_setting('search_path')"),
             QStringLiteral("mirvo,public"));
    // The reconnection uses the key's password typed at start: no new prompt.
    QCOMPARE(passwordPrompts(notifier), 0);
}

// Each row: the arguments after the certificate ones, the passwords typed, then the start of
// the message shown.
void TestStartup::connectionFailures_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<QString>("message");

    // The last two rows expect only this beginning and leave the wording of the detail open.
    const QString failed = QStringLiteral("La connexion au serveur PostgreSQL a échoué : ");
    QTest::newRow("prompt given up") << QStringList() << QStringList{"$CANCEL"}
                                     << failed + "Clé privée \"$DIR/mine.key\" non déchiffrée";
    // No password is queued: the missing certificate is reported before the key's password
    // matters.
    QTest::newRow("missing certificate") << QStringList{"ssl=other"} << QStringList()
                                         << failed + "Certificat personnel non trouvé : "
                                                     "$DIR/other.crt";
    // The right key password is queued in this row and the next, so that the failure lies in the
    // connection and not in the key.
    QTest::newRow("refused by the server")
        << QStringList{"user=nosuchrole"} << QStringList{"$PASSWORD"} << failed;
    QTest::newRow("no server on that port")
        << QStringList{"port=1"} << QStringList{"$PASSWORD"} << failed;
}

// The row of the test table's server, with the answers of its questions: a server that does
// not answer is offered again ("Réessayer") or given up ("Quitter"); a refused password is
// said wrong and asked again; a key's wrong password is said wrong before the next prompt.
void TestStartup::connectionQuestions_data()
{
    QTest::addColumn<QStringList>("arguments"); // $HOST, $PORT, $USER, $PASSWORD, $DB
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<int>("retries"); // answers "Réessayer" before "Quitter"
    QTest::addColumn<bool>("started");
    QTest::addColumn<QStringList>("shown"); // the start of each message, in order

    // Without ssl= no client certificate is named, and the role logs in with a password.
    const QStringList byPassword = {"srv=$HOST",  "port=$PORT",  "db=$DB",
                                    "user=$USER", "owner=$USER", "root=$ROOT"};
    const QString refused = QStringLiteral("Le serveur a refusé la connexion de ");
    const QString failed = QStringLiteral("La connexion au serveur PostgreSQL a échoué : ");
    // The password in pwd= is tried first; those in the second column answer the prompts that
    // follow a refusal.
    QTest::newRow("wrong password, then the right one")
        << (byPassword + QStringList{"pwd=wrong-one"}) << QStringList{"$PASSWORD"} << 0 << true
        << QStringList{refused};
    QTest::newRow("wrong password, then given up")
        << (byPassword + QStringList{"pwd=wrong-one"}) << QStringList{"$CANCEL"} << 0 << false
        << QStringList{refused, failed};
    // "wrong-one" and "other" are each refused, then the right password connects: two refusal
    // messages and no final failure.
    QTest::newRow("wrong twice, then right")
        << (byPassword + QStringList{"pwd=wrong-one"}) << QStringList{"other", "$PASSWORD"} << 0
        << true << QStringList{refused, refused};
    QTest::newRow("server down: quit")
        << QStringList{"srv=127.0.0.1", "port=1", "root=none", "pwd=x"} << QStringList() << 0
        << false << QStringList{failed};
    // Two retries make three questions, answered Yes, Yes and Cancel. The failure message still
    // comes once, after the user gives up.
    QTest::newRow("server down: retry twice, then quit")
        << QStringList{"srv=127.0.0.1", "port=1", "root=none", "pwd=x"} << QStringList() << 2
        << false << QStringList{failed};
}

void TestStartup::connectionQuestions()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, passwords);
    QFETCH(int, retries);
    QFETCH(bool, started);
    QFETCH(QStringList, shown);
    m_database = std::make_unique<TestDatabase>();
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    // QFETCH made local copies, so filling in the marks leaves the row itself unchanged.
    for (QString &argument : arguments) {
        argument.replace("$HOST", TestServer::host())
            .replace("$PORT", QString::number(TestServer::port()))
            .replace("$DB", m_database->name())
            .replace("$USER", TestServer::passwordUser())
            .replace("$ROOT", TestServer::rootCert());
    }
    // Here the mark stands for the role's password; in connectionFailures() the same mark stands
    // for the password of the client key.
    for (QString &password : passwords)
        password.replace(QLatin1String("$PASSWORD"), TestServer::password());
    RecordingNotifier notifier;
    queuePasswords(notifier, passwords);
    const bool down = arguments.contains(QStringLiteral("port=1"));
    // Answers are taken in the order they are queued, so the retries must come before the Cancel
    // that ends the questions.
    for (int i = 0; i < retries; ++i)
        notifier.queueConfirm(ConfirmResult::Yes);
    if (down)
        notifier.queueConfirm(ConfirmResult::Cancel);
    StartupSequence startup(notifier, arguments, m_dir.path(), m_dir.path());
    QCOMPARE(startup.run(), started);
    // An answer left over would mean that the sequence gave up earlier than the row expects.
    QVERIFY(notifier.answersUsed());
    // With two retries this expects 3 questions; a server that answers must cause none.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm).size(), down ? retries + 1 : 0);
    for (const QString &question : notifier.texts(RecordingNotifier::Kind::Confirm))
        QVERIFY2(question.startsWith("Le serveur PostgreSQL 127.0.0.1:1 ne répond pas."),
                 qPrintable(question));
    const QStringList texts = shownTexts(notifier);
    // Equal sizes are required before the loop, which uses one index for both lists.
    QCOMPARE(texts.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        QVERIFY2(texts[i].startsWith(shown[i]), qPrintable(texts[i]));
    if (started)
        QCOMPARE(sessionText(startup, "current_user"), TestServer::passwordUser());
}

void TestStartup::connectionFailures()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    QFETCH(QStringList, extra);
    QFETCH(QStringList, passwords);
    QFETCH(QString, message);
    m_database = std::make_unique<TestDatabase>();
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    // "$CANCEL" contains no mark to replace and reaches queuePasswords() unchanged.
    for (QString &password : passwords)
        password.replace(QLatin1String("$PASSWORD"), TestServer::clientKeyPassword());
    message.replace(QLatin1String("$DIR"), m_dir.path());

    RecordingNotifier notifier;
    queuePasswords(notifier, passwords);
    // A server that does not answer is offered again: the user quits.
    if (extra.contains(QStringLiteral("port=1")))
        notifier.queueConfirm(ConfirmResult::Cancel);
    // The extra arguments repeat a name already given, such as port=, and are placed last because
    // the later value has to take effect.
    StartupSequence startup(notifier, certArguments() + extra, m_dir.path(), m_dir.path());
    bool laterStepRan = false;
    startup.appendStep(QStringLiteral("preparation"), [&laterStepRan] { laterStepRan = true; });
    QVERIFY(!startup.run());
    // A failed connection must leave a consistent state: the flag and the step's name are set,
    // later steps are not run, the connection is closed and the user sees exactly one message.
    QVERIFY(startup.state().connectionFailed);
    QCOMPARE(startup.state().failedStep, QStringLiteral("connect"));
    QVERIFY(!laterStepRan);
    QVERIFY(!startup.connection().isOpen());
    QCOMPARE(shownTexts(notifier).size(), 1);
    QVERIFY2(shownTexts(notifier).constFirst().startsWith(message),
             qPrintable(shownTexts(notifier).constFirst()));
}

void TestStartup::errorAfterTheConnection()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    m_database = std::make_unique<TestDatabase>();
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    // Roles belong to the whole server and not to one database, so the process id keeps
    // simultaneous runs apart and the role has to be dropped separately.
    const QString role = QStringLiteral("core_owner_%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(TestServer::exec("postgres", "CREATE ROLE " + role + " NOLOGIN"), QString());
    // Membership is what allows the certificate role to use SET ROLE in the step below.
    QCOMPARE(TestServer::exec("postgres", "GRANT " + role + " TO " + TestServer::certUser()),
             QString());
    // Drops the role at any exit from here on, including a failed check. The guard is declared
    // before the sequence and therefore runs after the sequence is destroyed.
    const auto dropRole =
        qScopeGuard([&role] { TestServer::exec("postgres", "DROP ROLE " + role); });

    RecordingNotifier notifier;
    queuePasswords(notifier, {TestServer::clientKeyPassword()});
    StartupSequence startup(notifier, certArguments(), m_dir.path(), m_dir.path());
    bool laterStepRan = false;
    // Leaves the session in disorder on purpose: another role, an open transaction and a half-made
    // table, then an exception. SET ROLE comes before BEGIN, so a rollback alone does not restore
    // the role.
    startup.appendStep(QStringLiteral("preparation"), [&] {
        startup.connection().exec("SET ROLE " + role);
        startup.connection().exec(QStringLiteral("BEGIN"));
        startup.connection().exec(QStringLiteral("CREATE TEMP TABLE halfdone (id integer)"));
        throw std::runtime_error("Impossible d'extraire backup.sql");
    });
    startup.appendStep(QStringLiteral("lookups"), [&laterStepRan] { laterStepRan = true; });

    QVERIFY(!startup.run());
    // The flag is set although the connection itself succeeded; failedStep tells which step
    // stopped the start.
    QVERIFY(startup.state().connectionFailed);
    QCOMPARE(startup.state().failedStep, QStringLiteral("preparation"));
    QVERIFY(!laterStepRan);
    QCOMPARE(shownTexts(notifier), QStringList{"Impossible d'extraire backup.sql"});
    // The connection stays open and usable: the transaction is over, the role is the one of the
    // login again, and to_regclass() gives NULL because the table went with the rollback.
    QVERIFY(!startup.connection().inTransaction());
    QCOMPARE(sessionText(startup, "current_user"), TestServer::certUser());
    QCOMPARE(sessionText(startup, "to_regclass('halfdone') IS NULL"), QStringLiteral("true"));
}

// The first sequence stays alive while the second runs with the same arguments and folder.
// Separate notifiers show that the second one starts without any message.
void TestStartup::secondInstanceStarts()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    m_database = std::make_unique<TestDatabase>();
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    RecordingNotifier first;
    queuePasswords(first, {TestServer::clientKeyPassword()});
    StartupSequence one(first, certArguments(), m_dir.path(), m_dir.path());
    QVERIFY(one.run());
    RecordingNotifier second;
    queuePasswords(second, {TestServer::clientKeyPassword()});
    StartupSequence two(second, certArguments(), m_dir.path(), m_dir.path());
    QVERIFY(two.run());
    QVERIFY(shownTexts(second).isEmpty());
}

void TestStartup::usageRequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("/?") << QStringList{"/?"};
    // The request is recognised between other arguments too, not just when it stands alone.
    QTest::newRow("/HELP among options") << QStringList{"db=x", "/HELP", "port=1"};
}

// "/?" shows one usage text and ends the start without connecting.
void TestStartup::usageRequest()
{
    QFETCH(QStringList, arguments);
    RecordingNotifier notifier;
    StartupSequence startup(notifier, arguments, m_dir.path(), m_dir.path());
    bool laterStepRan = false;
    startup.appendStep(QStringLiteral("preparation"), [&laterStepRan] { laterStepRan = true; });
    // run() returns false here without a failure: usageShown is set and connectionFailed is not,
    // which lets a caller tell the two endings apart. No server is needed, as nothing connects.
    QVERIFY(!startup.run());
    QVERIFY(startup.state().usageShown);
    QVERIFY(!startup.state().connectionFailed);
    QVERIFY(!laterStepRan);
    QVERIFY(!startup.connection().isOpen());
    QCOMPARE(shownTexts(notifier), QStringList{CommandLineOptions::connectionUsageText()});
}

void TestStartup::language_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("switched");
    // The expected list is empty: without a stored value the switcher is not called at all, not
    // even with an empty text.
    QTest::newRow("no value: default language") << QString() << QStringList();
    QTest::newRow("English") << "en" << QStringList{"en"};
}

void TestStartup::language()
{
    QFETCH(QString, stored);
    // The first row leaves the key absent instead of storing an empty text. The temporary
    // QSettings object ends with its statement, so the value is stored before the sequence starts.
    if (!stored.isEmpty())
        QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
            .setValue(QStringLiteral("userconfig/language"), stored);
    RecordingNotifier notifier;
    notifier.queueConfirm(ConfirmResult::Cancel); // "Quitter" when no server answers
    // Port 1 refuses the connection: the language is switched before that.
    StartupSequence startup(notifier, {QStringLiteral("port=1"), QStringLiteral("root=none")},
                            m_dir.path(), m_dir.path());
    QStringList switched;
    startup.setLanguageSwitcher(
        [&switched](const QString &language) { switched.append(language); });
    // Both rows end with a failed connection, which does not matter here: the list was filled by
    // an earlier step.
    QVERIFY(!startup.run());
    QTEST(switched, "switched");
}

// Creates a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
