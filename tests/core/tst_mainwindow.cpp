/*
 * Tests the main window and the parts around it, from single functions with scripted hosts and
 * callbacks up to the whole program started on a fresh database. Whole-program tests make a
 * database from the schema template, start MirvoProgram with command-line style arguments and then
 * trigger actions as a user would. A RecordingNotifier answers questions from a queue filled
 * beforehand and records what was shown. The window registry, language manager, application style,
 * user settings and static callbacks are shared by the whole process, so a test that changes one
 * puts it back or relies on init. Tests that need the server or the template skip when it is
 * absent.
 */
#include "core/addeditbutton.h"
#include "core/constraintvalidation.h"
#include "core/globalresourcestrings.h"
#include "core/maintenancecommands.h"
#include "core/mirvoprogram.h"
#include "core/installationconfig.h"
#include "core/startupsequence.h"
#include "core/storedsecret.h"
#include "core/tdm.h"
#include "core/tdmglyphs.h"
#include "core/tfmain.h"
#include "core/translations.h"
#include "core/updatecheck.h"
#include "core/userconfig.h"
#include "core/windowregistry.h"
#include "core/zandorel.h"
#include "tests/support/testserver.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/childwindowarea.h"
#include "platform/ui/dialognotifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/ribbon.h"
#include "shared/rudid32.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

// QTest keeps the cells of a data table as QVariant, so a type used in addColumn and QFETCH has to
// be known to the meta-type system. These two are used by recordSheetByKey and
// constraintValidation.
Q_DECLARE_METATYPE(Variant)
Q_DECLARE_METATYPE(ConfirmResult)

// Windows that stand for the windows of later parts of the program.
class TestListWindow : public QWidget
{
    Q_OBJECT
};
// Q_OBJECT gives this class a meta object of its own whose parent is that of TestListWindow.
// openTwice relies on this relation: a request for the base class must find an open window of the
// derived one.
class TestDerivedListWindow : public TestListWindow
{
    Q_OBJECT
};
// A window that asks its own question when closed: the answer is `allowClose`.
class TestAskingWindow : public QWidget
{
    Q_OBJECT

public:
    // Static because the registry makes the window and the test sets the answer without having a
    // pointer to it. The value outlasts a test, so closingAsksTheChildWindows sets it back to true
    // before its last close.
    static inline bool allowClose = true;

protected:
    // An event that is not accepted makes QWidget::close return false and leaves the window open,
    // which is how a window with unsaved work would refuse.
    void closeEvent(QCloseEvent *event) override { event->setAccepted(allowClose); }
};
class TestSheet : public QWidget
{
    Q_OBJECT

public:
    // The factory passes the record's number in, and recordId keeps it so a test can tell which
    // record was opened and not just that some sheet was.
    explicit TestSheet(int id)
        : recordId(id)
    {
    }
    int recordId;
};

namespace {

// A host that keeps its windows in a list, as the child-window area does.
class ListHost : public ChildWindowHost
{
public:
    // The list owns its windows and deletes them with the host. A test that has put this host into
    // the registry must set the previous one back before the host goes out of scope.
    ~ListHost() override { qDeleteAll(windows); }
    QList<QWidget *> childWindows() const override { return windows; }
    void bringToFront(QWidget *window) override { front = window; }
    // A new window is appended and comes to the front, whereas bringToFront changes the front
    // alone. The length of the list therefore tells a window that was made from one that was
    // reused.
    void showChild(QWidget *window) override
    {
        windows.append(window);
        front = window;
    }
    QList<QWidget *> windows;
    QWidget *front = nullptr;
};

// A macro and not a function, because QSKIP returns from the function it is written in: it has to
// stand directly in the test. The do-while wrapper makes it one statement, so it can be followed
// by a semicolon like a call.
#define REQUIRE_SCHEMA()                                                                           \
    do {                                                                                           \
        if (!TestServer::isAvailable() ||                                                          \
            qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty())                          \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
    } while (false)

// A fresh database with the product's schema, and the whole program started on it as the
// server's superuser under a scripted notifier.
#define START_AS_SUPERUSER()                                                                       \
    REQUIRE_SCHEMA();                                                                              \
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));                     \
    QVERIFY2(database.isValid(), qPrintable(database.error()));                                    \
    RecordingNotifier notifier;                                                                    \
    auto program =                                                                                 \
        start(notifier, database.name(), TestServer::passwordUser(), TestServer::password());      \
    QVERIFY2(program, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")))

QString programFolder()
{
    // The folder comes from the environment, so the tests read the language files, scripts and
    // queries of the source tree. The variable is read at each call.
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data");
}

QStringList arguments(const QString &database, const QString &user, const QString &password)
{
    // The same role is given as user and as owner. The entries are name=value texts;
    // commandLineBackup appends one more and englishStart replaces the port entry by its prefix.
    return {QStringLiteral("srv=") + TestServer::host(),
            QStringLiteral("port=%1").arg(TestServer::port()),
            QStringLiteral("db=") + database,
            QStringLiteral("user=") + user,
            QStringLiteral("owner=") + user,
            QStringLiteral("pwd=") + password,
            QStringLiteral("root=") + TestServer::rootCert()};
}

// A login role of the test's own, with read access to the product's tables.
class TestRole
{
public:
    // Roles belong to the whole server and not to one database, so two test programs at work
    // together must not choose the same name. A counter and the process number make it distinct:
    // the first role of process 4242 is mvshell_1_4242.
    explicit TestRole(const QString &database)
        : m_name(QStringLiteral("mvshell_%1_%2")
                     .arg(++s_count)
                     .arg(QCoreApplication::applicationPid()))
    {
        // The statements run inside the given database because the schema and table grants hold
        // for that database, although the role itself is known server-wide. GRANT ON ALL TABLES
        // covers the tables that exist at this moment, so the schema must be in place before the
        // role is made.
        m_error = TestServer::exec(
            database, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'; "
                                     "GRANT USAGE ON SCHEMA mirvo TO %1; "
                                     "GRANT SELECT ON ALL TABLES IN SCHEMA mirvo TO %1")
                          .arg(m_name, password()));
    }
    ~TestRole()
    {
        TestServer::exec(QStringLiteral("postgres"),
                         QStringLiteral("DROP ROLE IF EXISTS ") + m_name);
    }
    QString name() const { return m_name; }
    // A constructor cannot fail a test by itself, so the server's message is kept and each test
    // checks that it is empty before it uses the role.
    QString error() const { return m_error; }
    static QString password() { return QStringLiteral("Role-pass-4821"); }

private:
    static inline int s_count = 0;
    QString m_name;
    QString m_error;
};

} // namespace

// Qt Test runs the slots in the order of their declaration. A slot whose name ends in _data fills
// the table for the slot of the same name, and init runs again before each row of that table. The
// program is started per test or per row, so what one run leaves in the process-wide objects would
// meet the next one.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void openTwice_data();
    void openTwice();
    void contextReachesTheFactory();
    void recordSheetByKey_data();
    void recordSheetByKey();
    void lookupQueries_data();
    void lookupQueries();
    void glyphs();
    void englishTextsComplete();
    void addEditButton();
    void updateCheck_data();
    void updateCheck();
    void updateCheckAtStart_data();
    void updateCheckAtStart();

    void constraintValidation_data();
    void constraintValidation();
    void maintenance();
    void maintenanceErrorShowsNoNotice();
    void createTranslations();

    void wholeProgram();
    void rights_data();
    void rights();
    void languageSwitch();
    void styleRemembered();
    void commandLineBackup_data();
    void commandLineBackup();
    void theVersionCommandRunsTheUpdate_data();
    void theVersionCommandRunsTheUpdate();
    void connectionFailure();
    void childWindowsOfTheMainWindow();
    void closingAsksTheChildWindows();
    void ribbonFits_data();
    void ribbonFits();
    void commandStates_data();
    void commandStates();
    void englishStart_data();
    void englishStart();
    void commandContexts_data();
    void commandContexts();
    void clearSecretsOfAnEarlierVersion();
    void lostConnectionIsSaid();
    void noDatabaseUntilTheConnectionComesBack();

private:
    // The notifier is declared by the caller before it takes the returned program, so that the
    // program is destroyed first.
    std::unique_ptr<MirvoProgram> start(RecordingNotifier &notifier, const QString &database,
                                        const QString &user, const QString &password);
    // One folder for the whole class: the redirected settings, the program's writable folder, the
    // backup path and the written translations all lie in it.
    QTemporaryDir m_dir;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must come before the first QSettings object, since setPath does not change objects that
    // exist already. It sends the user settings of the tests to the temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("settings")));
    ui::LanguageManager::instance().setLanguageFolder(programFolder() + QStringLiteral("/Langs"));
}

void TestMainWindow::init()
{
    // A language, style or token stored by an earlier run is wiped here, and the language is set
    // back because the manager lives as long as the process. The clearing does not reach the
    // developer key, which is stored for the organization without an application name; the tests
    // that set that key remove it themselves.
    QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).clear();
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
}

std::unique_ptr<MirvoProgram> TestMainWindow::start(RecordingNotifier &notifier,
                                                    const QString &database, const QString &user,
                                                    const QString &password)
{
    auto program = std::make_unique<MirvoProgram>(notifier, arguments(database, user, password),
                                                  programFolder(), m_dir.path());
    // On failure the half-started program is destroyed on return and the caller gets null. The
    // reasons are then found in the notifier, which is why callers print its errors. Tests that
    // look at a program after a failed start, or must set callbacks before it, build MirvoProgram
    // themselves.
    if (!program->start())
        return nullptr;
    return program;
}

void TestMainWindow::openTwice_data()
{
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("derivedOpen");
    QTest::addColumn<int>("windowsAfter");
    // windowsAfter leaves out the unrelated window that the test puts between the two requests.
    QTest::newRow("one instance") << false << false << 1;
    QTest::newRow("several instances") << true << false << 2;
    QTest::newRow("a derived window counts") << false << true << 1;
}

void TestMainWindow::openTwice()
{
    QFETCH(bool, several);
    QFETCH(bool, derivedOpen);
    // The registry is one object for the process. Its host is replaced by the local list for this
    // test and set back at the end, before the local host is destroyed.
    WindowRegistry &registry = WindowRegistry::instance();
    ChildWindowHost *previous = registry.host();
    ListHost host;
    registry.setHost(&host);
    // Captured by value, so the reader does not depend on the variable of this function.
    registry.setMultiInstancesReader([several] { return several; });
    registry.registerWindowClass<TestListWindow>(QStringLiteral("TFTestList"));
    registry.registerWindowClass<TestDerivedListWindow>(QStringLiteral("TFTestDerived"));

    QWidget *first =
        OpenMDIChild(derivedOpen ? QStringLiteral("TFTestDerived") : QStringLiteral("TFTestList"));
    QVERIFY(first);
    // Without a window in between, the first one would still be in front and the check of
    // host.front could not tell whether the second request did anything.
    QWidget *other = new QWidget;
    host.showChild(other); // another window comes to the front
    QWidget *second = OpenMDIChild(QStringLiteral("TFTestList"));
    QFETCH(int, windowsAfter);
    // With several instances the list holds first, other and second, so 3 - 1 gives 2. With one
    // instance the second request adds nothing: first and other give 2 - 1 = 1. In the derived row
    // the window brought back is the derived one, although the base class was asked for.
    QCOMPARE(host.windows.size() - 1, windowsAfter);
    QCOMPARE(second == first, !several);
    QCOMPARE(host.front, second);
    // A class name that was never registered gives null and not an exception.
    QVERIFY(!OpenMDIChild(QStringLiteral("TFNotRegistered")));

    registry.unregisterWindowClass(QStringLiteral("TFTestList"));
    registry.unregisterWindowClass(QStringLiteral("TFTestDerived"));
    registry.setHost(previous);
}

// A command's context reaches the factory whole, both for a new window and through
// OpenMDIChild; an open window brought to the front is not made again.
void TestMainWindow::contextReachesTheFactory()
{
    WindowRegistry &registry = WindowRegistry::instance();
    ChildWindowHost *previous = registry.host();
    ListHost host;
    registry.setHost(&host);
    registry.setMultiInstancesReader([] { return false; });
    QList<WindowContext> seen;
    // The meta object is registered next to the factory, because a factory alone does not tell
    // which class it makes before it is called. The lambda writes into the local list by
    // reference, so the class has to be unregistered before the test returns.
    registry.registerWindowClass(QStringLiteral("TFTestContext"), &TestListWindow::staticMetaObject,
                                 [&seen](const WindowContext &context) {
                                     seen.append(context);
                                     return new TestListWindow;
                                 });
    QString opened;
    WindowContext context;
    // The callback leaves its arguments in a local text. Calling it later through the stored
    // context shows that the function itself went through, not just that some function was set.
    context.openRecord = [&opened](const QString &key, const Variant &value) {
        opened = key + QLatin1Char('=') + value.toString();
    };
    context.lookupQuery = [](const QString &name) { return QStringLiteral("SQL of ") + name; };
    context.values.insert(QStringLiteral("prefix"), QStringLiteral("MIRVO_"));
    context.values.insert(QStringLiteral("files"), QStringList{QStringLiteral("a.xlsx")});

    QVERIFY(OpenMDIChild(QStringLiteral("TFTestContext"), context));
    QVERIFY(OpenMDIChild(QStringLiteral("TFTestContext"), context)); // brought to the front
    // Two requests but one entry: the second found the open window and the factory was not called
    // again.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].value(QStringLiteral("prefix")).toString(), QStringLiteral("MIRVO_"));
    QCOMPARE(seen[0].value(QStringLiteral("files")).toStringList(),
             QStringList{QStringLiteral("a.xlsx")});
    QCOMPARE(seen[0].lookupQuery(QStringLiteral("lu_idtitre")), QStringLiteral("SQL of lu_idtitre"));
    seen[0].openRecord(QStringLiteral("idtitre"), Variant(4));
    QCOMPARE(opened, QStringLiteral("idtitre=4"));

    // create makes a window without asking for an open one and without the host, so the test
    // deletes it itself. With no context given the factory still gets one, in which the callback
    // and the values are empty.
    QWidget *plain = registry.create(QStringLiteral("TFTestContext"));
    QVERIFY(plain);
    QCOMPARE(seen.size(), 2);
    QVERIFY(!seen[1].openRecord && seen[1].values.isEmpty());
    delete plain;

    registry.unregisterWindowClass(QStringLiteral("TFTestContext"));
    registry.setHost(previous);
}

void TestMainWindow::recordSheetByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Variant>("value");
    QTest::addColumn<int>("opened"); // -1: nothing opens
    // The key is compared without regard to case and a number given as text is converted. A null
    // value opens nothing, even for a key that has a sheet.
    QTest::newRow("capitals") << "IDTITRE" << Variant(12) << 12;
    QTest::newRow("text of a number") << "idtitre" << Variant("7") << 7;
    QTest::newRow("null value") << "idtitre" << Variant::null() << -1;
    QTest::newRow("key without a sheet") << "idprojet" << Variant(3) << -1;
    QTest::newRow("known key, sheet not registered") << "idvente" << Variant(5) << -1;
}

void TestMainWindow::recordSheetByKey()
{
    QFETCH(QString, key);
    QFETCH(Variant, value);
    QFETCH(int, opened);
    WindowRegistry &registry = WindowRegistry::instance();
    ChildWindowHost *previous = registry.host();
    ListHost host;
    registry.setHost(&host);
    // Just idtitre gets a factory, so the two rows with other keys must end without a window and
    // without a failure.
    registry.registerRecordSheet(QStringLiteral("idtitre"),
                                 [](int id) { return new TestSheet(id); });
    OpenRecordSheetByKey(key, value);
    if (opened < 0) {
        QVERIFY(host.windows.isEmpty());
    } else {
        QCOMPARE(host.windows.size(), 1);
        QCOMPARE(qobject_cast<TestSheet *>(host.windows.first())->recordId, opened);
    }
    registry.unregisterRecordSheet(QStringLiteral("idtitre"));
    registry.setHost(previous);
}

void TestMainWindow::lookupQueries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sql");
    QTest::newRow("titles") << "lu_idtitre"
                            << "SELECT idtitre AS id,nom FROM titres ORDER BY nom";
    QTest::newRow("supports") << "lu_idsupport"
                              << "SELECT idsupport AS id,nom FROM supports ORDER BY nom";
    // The queries give their columns the same two names, id and nom, whatever the table calls
    // them; here numero is renamed and the order uses the new name.
    QTest::newRow("contracts") << "lu_idcontrat"
                               << "SELECT idcontrat AS id,numero AS nom FROM contrats ORDER BY nom";
    // Unlike the record keys, lookup names are matched exactly: in capitals the known name counts
    // as unknown and no query is expected.
    QTest::newRow("capitals") << "LU_IDTITRE"
                              << "";
    QTest::newRow("other") << "lu_idprojet"
                           << "";
}

void TestMainWindow::lookupQueries()
{
    QFETCH(QString, name);
    QTEST(GetLookupQuery(name), "sql");
}

void TestMainWindow::glyphs()
{
    const TDMGlyphs &glyphs = TDMGlyphs::instance();
    // The large image is checked for presence, then drawing is checked at both sizes, because the
    // size asked for decides the result: 24 by 24 pixels for large and 16 by 16 for small.
    for (int index : {0, 2, 3, 4, 6, 8, 22, 43, 46, 48, 53, 59, 65, 69, 81}) {
        QVERIFY2(!glyphs.ilLarge(index).isNull(), qPrintable(QString::number(index)));
        QCOMPARE(TDMGlyphs::draw(index, TDMGlyphs::LargeSize).size(), QSize(24, 24));
        QCOMPARE(TDMGlyphs::draw(index, TDMGlyphs::SmallSize).size(), QSize(16, 16));
    }
    // A negative glyph number means that the command has no image. Any other number has to be one
    // for which an image exists, so a new command with an unknown number fails here by name.
    for (const TFMain::Command &command : TFMain::commands()) {
        if (command.glyph >= 0)
            QVERIFY2(glyphs.hasImage(command.glyph), command.name);
    }
    // The numbers have gaps: 1 lies within the range and has no image. Count is the first number
    // past the end and must give a null icon.
    QVERIFY(!glyphs.hasImage(1));
    QVERIFY(glyphs.ilGeneral(TDMGlyphs::Count).isNull());
}

void TestMainWindow::englishTextsComplete()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(
        ui::LanguageManager::readLanguageFile(programFolder() + "/Langs/en.lng", &english, &error),
        qPrintable(error));
    for (const TFMain::Command &command : TFMain::commands()) {
        const QString name = QString::fromLatin1(command.name);
        // This command shows the version number and builds its tip at run time, as
        // updateCheckAtStart checks, so the language file is not asked for its two keys. For the
        // others the key comes from the name: aListeTitres needs @Main.aListeTitres.Caption and
        // @Main.aListeTitres.Hint.
        if (name == QLatin1String("aCheckUpdate"))
            continue;
        QVERIFY2(english.contains("@Main." + name + ".Caption"), qPrintable(name));
        QVERIFY2(english.contains("@Main." + name + ".Hint"), qPrintable(name));
    }
    // Every text of the main window, its message dialogs and the shared window texts.
    const ui::DialogNotifier dialogs;
    QCOMPARE(GlobalResourceStrings::button_create.key(),
             QStringLiteral("@GlobalResourceStrings.button_create"));
    // The list holds the texts known to the process, so one that was never registered would be
    // missed without notice. The loop after this one therefore looks up two known dialog keys,
    // which shows that the dialogs took part.
    for (const ui::ResourceString *string : ui::ResourceString::all())
        QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
    // The loop above saw the texts of the dialogs as well.
    for (const char *key : {"@Dialogs.Btn_Yes", "@AskPassword.Btn_Ok"})
        QVERIFY2(ui::ResourceString::find(QString::fromLatin1(key)), key);
}

void TestMainWindow::addEditButton()
{
    ui::ButtonEdit edit;
    QList<int> clicked;
    // The function returns the position of the button. A second request with the same kind, glyph
    // and hint finds the button already there and returns 0 again, so the edit keeps one button.
    QCOMPARE(AddEditButton(&edit, ui::ButtonEdit::ButtonKind::Glyph, TDMGlyphs::Search, "Chercher",
                           true, [&clicked](int i) { clicked.append(i); }),
             0);
    QCOMPARE(AddEditButton(&edit, ui::ButtonEdit::ButtonKind::Glyph, TDMGlyphs::Search, "Chercher",
                           false, [&clicked](int i) { clicked.append(100 + i); }),
             0);
    QCOMPARE(edit.buttonCount(), 1);
    // The second call passed false for the default flag, and the button made default by the first
    // call stays so.
    QCOMPARE(edit.defaultButton(), 0);
    QCOMPARE(AddEditButton(&edit, ui::ButtonEdit::ButtonKind::Clear, TDMGlyphs::Delete, "Effacer",
                           false, [&clicked](int i) { clicked.append(200 + i); }),
             1);
    QVERIFY(!edit.buttonAction(1)->icon().isNull());
    // The handlers add 0, 100 and 200 to the position. Two clicks at 0 and 1 that give 200 and 201
    // show that the third handler serves both buttons and that the first two are no longer called.
    edit.buttonAction(0)->trigger();
    edit.buttonAction(1)->trigger();
    // One handler for every button: the last one given.
    QCOMPARE(clicked, QList<int>({200, 201}));
}

void TestMainWindow::updateCheck_data()
{
    QTest::addColumn<bool>("checkAutoUpdate");
    QTest::addColumn<bool>("withClient");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("newer");
    // An answer is the version, optionally followed by a tab and the installer's name; the running
    // version is 8.013d throughout. With equal numbers the letter decides, so 8.013e is newer and
    // 8.013d is not.
    QTest::newRow("newer") << true << true << "8.014\tmirvo-setup.exe" << true << "8.014" << true;
    QTest::newRow("newer suffix") << true << true << "8.013e" << true << "8.013e" << true;
    QTest::newRow("same") << true << true << "8.013d\tx" << true << "8.013d" << false;
    QTest::newRow("older") << true << true << "8.012" << true << "8.012" << false;
    QTest::newRow("download failed") << true << true << "" << true << "" << false;
    // When nothing is downloaded, because the check is off or no reader is set, the outcome names
    // the running version as the latest and reports nothing newer.
    QTest::newRow("check off") << false << true << "9.0" << false << "8.013d" << false;
    QTest::newRow("no update client") << true << false << "9.0" << false << "8.013d" << false;
}

void TestMainWindow::updateCheck()
{
    QFETCH(bool, checkAutoUpdate);
    QFETCH(bool, withClient);
    QFETCH(QString, answer);
    int downloads = 0;
    int timeout = 0;
    if (withClient)
        UpdateCheck::setLatestVersionReader([&](const QString &base, int timeoutMs) {
            ++downloads;
            timeout = timeoutMs;
            // An answer is given for the expected base address alone. A wrong address would look
            // like a failed download and make the rows with a newer version fail.
            return base == QLatin1String("https://u.invalid/v8/") ? answer : QString();
        });
    RecordingNotifier notifier;
    const UpdateCheck::Outcome outcome =
        UpdateCheck::run(checkAutoUpdate, "https://u.invalid/v8/", "8.013d", notifier);
    // The reader refers to local variables, so it is taken out before the first check that could
    // leave the function.
    UpdateCheck::setLatestVersionReader({});
    QFETCH(bool, downloaded);
    QCOMPARE(downloads, downloaded ? 1 : 0);
    // The start-up waits for this answer, so the time allowed has to be set and may not exceed ten
    // seconds.
    if (downloaded)
        QVERIFY(timeout > 0 && timeout <= 10000);
    QTEST(outcome.latest, "latest");
    QFETCH(bool, newer);
    QCOMPARE(outcome.newer, newer);
    if (newer) {
        // A newer version is announced once, with title and text. In the other rows no alert may
        // appear, even when the download failed.
        QCOMPARE(notifier.calls().size(), 1);
        QCOMPARE(notifier.calls().first().title, QStringLiteral("Nouvelle version"));
        QCOMPARE(notifier.calls().first().text, "Version " + outcome.latest + " disponible");
    } else {
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Alert).isEmpty());
    }
}

void TestMainWindow::updateCheckAtStart_data()
{
    QTest::addColumn<bool>("checkAutoUpdate");
    QTest::addColumn<QString>("answer"); // %1 is the running version
    QTest::addColumn<int>("downloads");
    QTest::addColumn<bool>("newer");
    // The running version is not known when the table is built, so the second row holds a %1 that
    // is filled in when the reader is called.
    QTest::newRow("newer version") << true << "99.0\tmirvo-setup.exe" << 1 << true;
    QTest::newRow("running version") << true << "%1\tmirvo-setup.exe" << 1 << false;
    QTest::newRow("check off") << false << "99.0" << 0 << false;
}

void TestMainWindow::updateCheckAtStart()
{
    REQUIRE_SCHEMA();
    QFETCH(bool, checkAutoUpdate);
    QFETCH(QString, answer);
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    // The switch is a column of the configuration row. It has to be set in the database before the
    // start, as the check takes place while the program starts.
    if (checkAutoUpdate)
        QCOMPARE(TestServer::exec(database.name(),
                                  QStringLiteral("UPDATE mirvo.config SET checkautoupdate = true")),
                 QString());
    int made = 0;
    QString running;
    // The running version is read through a reference at the moment of the call. The progress
    // receiver below has filled it by then; a copy taken here would still be empty.
    UpdateCheck::setLatestVersionReader([&](const QString &base, int) {
        ++made;
        return base.startsWith(QLatin1String("https://")) ? QString(answer).replace("%1", running)
                                                          : QString();
    });
    RecordingNotifier notifier;
    MirvoProgram program(
        notifier, arguments(database.name(), TestServer::passwordUser(), TestServer::password()),
        programFolder(), m_dir.path());
    // The version is known once the start-up has read it, before the main window is made.
    program.startup().setProgressReceiver(
        [&](const QString &) { running = program.startup().state().programVersion; });
    // The result is kept and checked after the reader has been removed. A failed check at this
    // line would return with a reader in place that refers to destroyed local variables.
    const bool started = program.start();
    UpdateCheck::setLatestVersionReader({});
    QVERIFY(started);
    QVERIFY(!running.isEmpty());
    TFMain *main = program.mainWindow();
    QFETCH(int, downloads);
    QCOMPARE(made, downloads);
    QFETCH(bool, newer);
    QCOMPARE(main->updateCheck().newer, newer);
    // The command's caption stays the running version even when a newer one exists; the new
    // version shows in the tip and in one alert.
    QAction *version = main->action("aCheckUpdate");
    QCOMPARE(version->text(), running);
    const QStringList alerts = notifier.texts(RecordingNotifier::Kind::Alert);
    if (newer) {
        QCOMPARE(version->toolTip(), QStringLiteral("Version 99.0 disponible"));
        QCOMPARE(alerts, QStringList{QStringLiteral("Version 99.0 disponible")});
    } else {
        QCOMPARE(version->toolTip(), QStringLiteral("Version ") + running);
        QVERIFY(alerts.isEmpty());
    }
}

void TestMainWindow::constraintValidation_data()
{
    QTest::addColumn<ConfirmResult>("answer");
    QTest::addColumn<int>("validated");
    // Yes validates two of the three constraints, since the rows of the third break it. No leaves
    // the three untouched.
    QTest::newRow("yes") << ConfirmResult::Yes << 2;
    QTest::newRow("no") << ConfirmResult::No << 0;
}

void TestMainWindow::constraintValidation()
{
    if (!TestServer::isAvailable())
        QSKIP("no test server (run through ./test.sh)");
    QFETCH(ConfirmResult, answer);
    QFETCH(int, validated);
    TestDatabase database;
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    // Three constraints added without checking the rows: one in a schema that is not on the
    // search path, under a name that needs quotes; one whose rows break it.
    QCOMPARE(
        TestServer::exec(database.name(),
                         "CREATE SCHEMA \"Hors chemin\";"
                         "CREATE TABLE \"Hors chemin\".t1 (a int);"
                         "INSERT INTO \"Hors chemin\".t1 VALUES (1);"
                         "ALTER TABLE \"Hors chemin\".t1 ADD CONSTRAINT \"Positif; DROP\" "
                         "CHECK (a > 0) NOT VALID;"
                         "CREATE TABLE public.t2 (b int);"
                         "INSERT INTO public.t2 VALUES (-1);"
                         "ALTER TABLE public.t2 ADD CONSTRAINT t2_pos CHECK (b > 0) NOT VALID;"
                         "ALTER TABLE public.t2 ADD CONSTRAINT t2_small CHECK (b < 10) NOT VALID;"),
        QString());
    db::ConnectionParams params;
    params.host = TestServer::host();
    params.port = TestServer::port();
    params.database = database.name();
    params.user = TestServer::passwordUser();
    params.password = TestServer::password();
    // verify-full checks the server's certificate against the given root and also compares the
    // host name, so the host used here has to be one the certificate names.
    params.sslMode = QStringLiteral("verify-full");
    params.sslRootCert = TestServer::rootCert();
    db::Connection connection;
    connection.setParams(params);
    connection.open();
    // With public alone on the path, the table in the other schema is found only when its name is
    // written with the schema. Its constraint name holds a semicolon and a space and would break
    // the statement if it were not quoted.
    connection.exec(QStringLiteral("SET search_path TO public"));

    RecordingNotifier notifier;
    // The answer has to be queued before the call, because the question is asked while the call
    // runs.
    notifier.queueConfirm(answer);
    const ConstraintValidation::Outcome outcome =
        ConstraintValidation(connection, notifier).OfferConstraintValidation();
    // The number to validate is counted before the question and is 3 whatever the answer; the
    // number validated depends on it.
    QCOMPARE(outcome.toValidate, 3);
    QCOMPARE(outcome.validated, validated);
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Confirm).first().startsWith("3 contrainte(s)"));
    // The catalogue is asked directly, as a check apart from the counts the code reports. After
    // Yes, 3 - 2 = 1 remains; after No, all 3 do.
    const QString remaining =
        connection.exec("SELECT count(*) FROM pg_constraint WHERE NOT convalidated").text(0, 0);
    if (answer == ConfirmResult::Yes) {
        // The row -1 breaks b > 0 but satisfies b < 10, and the value 1 satisfies a > 0. One
        // failure and two successes show that a failed validation does not stop the others.
        QCOMPARE(outcome.failed, 1);
        QCOMPARE(remaining, QStringLiteral("1"));
        const QString report = notifier.texts(RecordingNotifier::Kind::Message).value(0);
        QVERIFY2(report.startsWith("3 contrainte(s) à valider\r\n2 validée(s)\r\n1 non validée(s)"
                                   "\r\n\r\nPour identifier"),
                 qPrintable(report));
        QVERIFY(report.endsWith("\"Utilitaires/Vérifier les contraintes de base de données\""));
    } else {
        QCOMPARE(remaining, QStringLiteral("3"));
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Message).isEmpty());
    }
    // Nothing left that can be validated: no question.
    connection.exec("DROP TABLE public.t2");
    // Dropping the table takes the constraint that cannot be validated with it. After Yes nothing
    // is pending and no question may come. After No the constraint of the other schema is still
    // pending, so the check does not apply.
    if (answer == ConfirmResult::Yes) {
        RecordingNotifier quiet;
        QCOMPARE(ConstraintValidation(connection, quiet).OfferConstraintValidation().asked, false);
        QVERIFY(quiet.calls().isEmpty());
    }
}

void TestMainWindow::maintenance()
{
    // The macro declares database, notifier and program in this function, in that order. They are
    // destroyed in reverse, so the program ends before the notifier it reports to and before its
    // database. A test that calls program.reset() does so early on purpose.
    START_AS_SUPERUSER();
    // Messages of the start are dropped, so that the counts below concern the commands alone.
    notifier.clear();
    db::Connection &connection = program->startup().connection();
    connection.exec(
        "INSERT INTO supports (idsupport, nom, ref, codeean, interprete) VALUES "
        "(1, 'A', 'R1', '111', 'X'), (2, 'B', '', NULL, 'Y'), (3, 'C', 'R3', '333', 'Z')");
    // A code without a value among the support's codes must not hide the missing ones.
    connection.exec("INSERT INTO codes (codetype, code, idsupport) VALUES ('UPC', NULL, 1)");
    connection.exec("INSERT INTO titres (idtitre, nom) VALUES (1, 't')");
    // Rows 10 and 11 link the same title to the same support and are the duplicates; row 12 links
    // it to another support.
    connection.exec("INSERT INTO titresupport (idtitresupport, idtitre, idsupport) VALUES "
                    "(10, 1, 1), (11, 1, 1), (12, 1, 3)");
    MaintenanceCommands commands(program->startup().dm(), notifier);
    const auto count = [&connection](const char *type) {
        return connection
            .exec(QStringLiteral(
                      "SELECT count(*) FROM codes WHERE codetype='%1' AND code IS NOT NULL")
                      .arg(QLatin1String(type)))
            .text(0, 0);
    };
    // The second round finds nothing missing and may add nothing. Supports 1 and 3 have a product
    // code, 111 and 333, and a reference, R1 and R3; support 2 has neither. Both counts therefore
    // stay at 2 after each round.
    for (int run = 0; run < 2; ++run) {
        QVERIFY(commands.addMissingEANUPC());
        QVERIFY(commands.addMissingRefs());
        QCOMPARE(count("UPC"), QStringLiteral("2"));
        QCOMPARE(count("REF"), QStringLiteral("2"));
    }
    // Two commands in two rounds give four notices: success is also reported when there was
    // nothing to add.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert),
             QStringList(4, QStringLiteral("Ajout effectué")));

    // Cancel has to leave the three rows as they were, and the command reports that it did nothing
    // by returning false.
    notifier.queueConfirm(ConfirmResult::Cancel);
    QVERIFY(!commands.dedoublonneTitreSupport());
    QCOMPARE(connection.exec("SELECT count(*) FROM titresupport").text(0, 0), QStringLiteral("3"));
    notifier.queueConfirm(ConfirmResult::Yes);
    // Of the two duplicates the one with the lower number stays, so 10 and 12 remain and 11 goes.
    QVERIFY(commands.dedoublonneTitreSupport());
    QCOMPARE(
        connection.exec("SELECT string_agg(idtitresupport::text, ',' ORDER BY 1) FROM titresupport")
            .text(0, 0),
        QStringLiteral("10,12"));
    // The question is the last call recorded, so removing the duplicates is not followed by a
    // notice. Its style and buttons are checked because the command deletes rows.
    QCOMPARE(notifier.calls().last().style, ConfirmStyle::Warning);
    QCOMPARE(notifier.calls().last().buttons, ConfirmButtons::YesCancel);
}

void TestMainWindow::maintenanceErrorShowsNoNotice()
{
    START_AS_SUPERUSER();
    notifier.clear();
    // With the column renamed the statements of both commands fail on the server. Each has to
    // return false and report one error, which makes two, and neither may show the notice of
    // success.
    program->startup().connection().exec("ALTER TABLE codes RENAME COLUMN artist TO artiste");
    MaintenanceCommands commands(program->startup().dm(), notifier);
    QVERIFY(!commands.addMissingEANUPC());
    QVERIFY(!commands.addMissingRefs());
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Alert).isEmpty());
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 2);
}

void TestMainWindow::createTranslations()
{
    START_AS_SUPERUSER();
    db::Connection &connection = program->startup().connection();
    // The template may bring translations of its own; the file should hold just the three rows
    // below. They are inserted out of order, so that the order in the file comes from the export
    // and not from the table.
    connection.exec("DELETE FROM translations");
    connection.exec("INSERT INTO translations (language, context, token, translation) VALUES "
                    "('fr', 'stmt', 'b', 'Brut é'), ('en', 'stmt', 'a', 'say \"hi\"\tthere'), "
                    "('en', 'stmt', 'c', E'two\\nlines')");
    const QString folder = m_dir.filePath(QStringLiteral("writable"));
    const QString path =
        MaintenanceCommands(program->startup().dm(), notifier).createTranslations(folder);
    QCOMPARE(path, folder + QStringLiteral("/translations.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with the three-byte UTF-8 mark, followed by a header with tabs. The mark is
    // skipped by mid(3) below, or it would stick to the first column name.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "language\tcontext\ttoken\ttranslation\r\n"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5); // header, three rows, and the end of the last line
    // The reader's field rules give each value back unchanged, in the table's order.
    QCOMPARE(icwq(lines[1], 4, '\t', '"'), QStringLiteral("say \"hi\"\tthere"));
    QCOMPARE(icwq(lines[1], 1, '\t', '"'), QStringLiteral("en"));
    // Lines end in a carriage return and a line feed, while the break inside the value is a line
    // feed alone. Splitting on the pair therefore keeps this record whole, and the quotes tell a
    // reader that the break belongs to the value.
    QCOMPARE(lines[2], QStringLiteral("en\tstmt\tc\t\"two\nlines\""));
    QCOMPARE(icwq(lines[3], 4, '\t', '"'), QStringLiteral("Brut é"));

    // Read back into an empty table, every row comes back as it was, the line break included.
    const auto table = [&connection] {
        // Each record becomes one text and the list is sorted, so the tables before and after can
        // be compared directly, whatever order the rows were inserted in.
        const db::Result rows = connection.exec(
            "SELECT language || '|' || context || '|' || token || '|' || translation "
            "FROM translations ORDER BY 1");
        QStringList list;
        for (int row = 0; row < rows.rowCount(); ++row)
            list.append(rows.text(row, 0));
        return list;
    };
    const QStringList before = table();
    // The table is emptied after its content has been noted; otherwise the old rows would still be
    // there and the comparison would pass without any loading.
    connection.exec("DELETE FROM translations");
    Translations translations(connection, notifier);
    translations.open();
    translations.LoadTranslationsCsv(folder);
    QCOMPARE(table(), before);
    QVERIFY(before.contains(QStringLiteral("en|stmt|c|two\nlines")));
}

void TestMainWindow::wholeProgram()
{
    START_AS_SUPERUSER();
    // Every script of the sql folder is found and loads, the statement files included.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
    TFMain *main = program->mainWindow();
    QVERIFY(main);
    QCOMPARE(main->objectName(), QStringLiteral("FMain"));
    // The window is never shown in this test, so the work that belongs to showing it is called
    // directly before the title and labels are read.
    main->FormShow();
    // A reference into the program: it ends with the program.reset() further down.
    const StartupState &state = program->startup().state();
    QCOMPARE(main->windowTitle(),
             QStringLiteral("Mirvo*64 - Version %1 [ %2 @ %3 ] ")
                 .arg(state.programVersionFull, database.name(), TestServer::host()));
    ui::Ribbon *ribbon = main->ribbon();
    QCOMPARE(ribbon->tabCount(), 3);
    QCOMPARE(ribbon->tabCaption(0), QStringLiteral("Fonctions principales"));
    QCOMPARE(ribbon->tabCaption(1), QStringLiteral("Utilitaires"));
    QCOMPARE(ribbon->tabCaption(2), QStringLiteral("Outils obsolètes"));
    QCOMPARE(ribbon->currentTab(), 0);
    const auto captions = [ribbon](int tab) {
        QStringList list;
        for (ui::RibbonGroup *group : ribbon->groups(tab))
            list.append(group->caption());
        return list;
    };
    QCOMPARE(captions(0), QStringList({"Personnes", "Base de données", "Correspondances", "Imports",
                                       "Période", "Système", "Infos"}));
    QCOMPARE(captions(1), QStringList({"Général", "Nettoyage et réparation", "Sauvegardes",
                                       "Spécial", "Support", "Thème"}));
    QCOMPARE(captions(2), QStringList({"Divers"}));
    QCOMPARE(main->databaseLabel()->text(), database.name());
    QCOMPARE(main->databaseGlyph(), int(TDMGlyphs::Database));
    QVERIFY(!main->postgresLabel()->text().isEmpty());
    QCOMPARE(main->postgresLabel()->toolTip(),
             TestServer::passwordUser() + "@" + TestServer::host());

    // Commands whose window is not there yet are shown, disabled, with their caption.
    QAction *titles = main->action("aListeTitres");
    QCOMPARE(titles->text(), QStringLiteral("Titres"));
    QVERIFY(!titles->isEnabled());
    QVERIFY(titles->isVisible());
    // A command that waits for its window is normally shown disabled; this one is hidden as well,
    // which commandStates records as a small v.
    QVERIFY(!main->action("aListeRules")->isVisible());
    QVERIFY(main->action("aQuitter")->isEnabled());
    // Just the command that switches to the other language is offered, and the start is in French.
    QVERIFY(main->action("aLang_EN")->isVisible());
    QVERIFY(!main->action("aLang_FR")->isVisible());
    QCOMPARE(main->action("aCheckUpdate")->text(), state.programVersion);
    QVERIFY(!main->action("aCheckUpdate")->isEnabled());
    // A sub-menu whose commands all wait for their windows is disabled; one with a command
    // that runs is not.
    QVERIFY(!main->findChild<QMenu *>("mnuRapports")->menuAction()->isEnabled());
    QVERIFY(main->findChild<QMenu *>("mnuNettoyages")->menuAction()->isEnabled());
    // The platform client logs in through the user's stored credentials: none are stored, so
    // the provider declines without sending anything, and it goes with the program.
    QVERIFY(Zandorel::instance().BearerProvider);
    QVERIFY(!Zandorel::instance().BearerProvider(false));
    // From here on main, ribbon and state refer to destroyed objects. The one thing still asked is
    // the process-wide client, whose provider must be gone because it belonged to this program.
    program.reset();
    QVERIFY(!Zandorel::instance().BearerProvider);
}

void TestMainWindow::rights_data()
{
    QTest::addColumn<QString>("setup"); // %1 is the role
    QTest::addColumn<bool>("superuser");
    QTest::addColumn<bool>("sql");
    QTest::addColumn<bool>("backups");
    QTest::addColumn<bool>("failed");
    // A row for somebody else makes the table not empty without giving the tested role anything.
    // This separates two cases: with an empty table everyone has both rights, while in a filled
    // table a role without a row has neither. The superuser has both despite this row.
    const QString other =
        "INSERT INTO mirvo.permissions (username, candosql) VALUES ('someone', true);";
    QTest::newRow("superuser") << other << true << true << true << false;
    QTest::newRow("row with SQL only") << "INSERT INTO mirvo.permissions (username, candosql, "
                                          "candobackups) VALUES ('%1', true, false);"
                                       << false << true << false << false;
    // A NULL in a right counts as not granted; it does not fall back to the rule for an empty
    // table.
    QTest::newRow("row with backups only") << "INSERT INTO mirvo.permissions (username, candosql, "
                                              "candobackups) VALUES ('%1', NULL, true);"
                                           << false << false << true << false;
    QTest::newRow("no row") << other << false << false << false << false;
    QTest::newRow("empty table") << QString() << false << true << true << false;
    // When the table cannot be read the program still starts, with both rights withheld and the
    // failure noted apart, so that it can be told from a role that simply has no rights.
    QTest::newRow("table unreadable")
        << "REVOKE SELECT ON mirvo.permissions FROM %1;" << false << false << false << true;
}

void TestMainWindow::rights()
{
    REQUIRE_SCHEMA();
    QFETCH(QString, setup);
    QFETCH(bool, superuser);
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    TestRole role(database.name());
    QVERIFY2(role.error().isEmpty(), qPrintable(role.error()));
    // The statements run before the start, since the test reads the rights from a program that has
    // just started. The fetched text is copied first because replace changes the text it is called
    // on.
    if (!setup.isEmpty())
        QCOMPARE(TestServer::exec(database.name(), QString(setup).replace("%1", role.name())),
                 QString());

    RecordingNotifier notifier;
    auto program = superuser ? start(notifier, database.name(), TestServer::passwordUser(),
                                     TestServer::password())
                             : start(notifier, database.name(), role.name(), TestRole::password());
    QVERIFY2(program, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
    TFMain *main = program->mainWindow();
    QCOMPARE(program->startup().state().isSuperUser, superuser);
    QFETCH(bool, sql);
    QFETCH(bool, backups);
    QFETCH(bool, failed);
    QCOMPARE(main->rights().failed, failed);
    // These seven follow the SQL right and the two of the next loop follow the backup right.
    // Guarded commands are hidden, not just disabled.
    for (const char *name :
         {"aConsoleSQL", "bSQLEditor", "aCleanupCodes", "aDedoublonneTitreSupport",
          "aAddMissingEANUPC", "aAddMissingRefs", "aFixSequences"})
        QVERIFY2(main->action(name)->isVisible() == sql, name);
    for (const char *name : {"aBackup", "aRestoreDB"})
        QVERIFY2(main->action(name)->isVisible() == backups, name);
    // Everyone keeps the commands that are not guarded.
    QVERIFY(main->action("aListeTitres")->isVisible());
    QVERIFY(main->action("aCreateTranslations")->isVisible());
}

void TestMainWindow::languageSwitch()
{
    REQUIRE_SCHEMA();
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    {
        // The block ends the first program before the second start below, so the two never run at
        // the same time and the second has to read what the first stored.
        RecordingNotifier notifier;
        auto program =
            start(notifier, database.name(), TestServer::passwordUser(), TestServer::password());
        QVERIFY(program);
        TFMain *main = program->mainWindow();
        main->FormShow();
        QCOMPARE(main->LanguageCode(), QStringLiteral("fr"));

        // The switch works on the running window: captions, tips, ribbon and the choice of
        // language command change at once, and the language is stored for the user.
        main->action("aLang_EN")->trigger();
        QCOMPARE(main->LanguageCode(), QStringLiteral("en"));
        QCOMPARE(ReadUserConfigString(QStringLiteral("language")), QStringLiteral("en"));
        QCOMPARE(main->action("aListeSupports")->text(), QStringLiteral("Releases"));
        QCOMPARE(main->action("aListeSupports")->toolTip(), QStringLiteral("List of releases"));
        QCOMPARE(main->ribbon()->tabCaption(1), QStringLiteral("Utilities"));
        QCOMPARE(main->ribbon()->groups(0).first()->caption(), QStringLiteral("People"));
        QVERIFY(main->action("aLang_FR")->isVisible());
        QVERIFY(!main->action("aLang_EN")->isVisible());
        // A message asked after the change is in English.
        notifier.clear();
        // Cancel is queued so that the question can be read without any row being removed.
        notifier.queueConfirm(ConfirmResult::Cancel);
        main->action("aDedoublonneTitreSupport")->trigger();
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Confirm)
                    .value(0)
                    .startsWith("This procedure removes duplicate titles"));

        main->action("aLang_FR")->trigger();
        QCOMPARE(ReadUserConfigString(QStringLiteral("language")), QStringLiteral("fr"));
        QCOMPARE(main->action("aListeSupports")->text(), QStringLiteral("Supports"));
        QCOMPARE(main->ribbon()->tabCaption(1), QStringLiteral("Utilitaires"));
        notifier.clear();
        notifier.queueConfirm(ConfirmResult::Cancel);
        main->action("aDedoublonneTitreSupport")->trigger();
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Confirm)
                    .value(0)
                    .startsWith("Cette procédure dédoublonne"));
        // Leaves English as the stored choice for the second start, after the way back to French
        // has been checked.
        main->action("aLang_EN")->trigger();
    }
    // The next start of the same user is in English from the start.
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
    RecordingNotifier notifier;
    auto program =
        start(notifier, database.name(), TestServer::passwordUser(), TestServer::password());
    QVERIFY(program);
    // The manager was set to French just before the start, so English here can only come from the
    // stored choice.
    QCOMPARE(ui::LanguageManager::instance().language(), QStringLiteral("en"));
    TFMain *main = program->mainWindow();
    main->FormShow();
    QCOMPARE(main->LanguageCode(), QStringLiteral("en"));
    QCOMPARE(main->action("aListeTitres")->text(), QStringLiteral("Titles"));
    QVERIFY(main->action("aLang_FR")->isVisible());
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
}

void TestMainWindow::styleRemembered()
{
    START_AS_SUPERUSER();
    const QString before = QApplication::style()->name();
    // The chosen style must differ from the one in use, or the change could not be seen. Style
    // names are compared without regard to case: with fusion in use it takes Windows, with any
    // other style Fusion.
    const QString chosen = before.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral("Windows")
                               : QStringLiteral("Fusion");
    TFMain *main = program->mainWindow();
    auto *styles = main->findChild<QComboBox *>(QStringLiteral("dxSkinChooserGalleryItem1"));
    QVERIFY(styles);
    // The chooser shows the style in use.
    QCOMPARE(styles->currentText().toLower(), before.toLower());
    // The combo box sends textActivated when a user picks an entry and not when the entry is set
    // by code, so the signal is sent by hand.
    emit styles->textActivated(chosen);
    QCOMPARE(QApplication::style()->name().toLower(), chosen.toLower());
    // The choice is stored twice, in the settings table under a key that begins with this
    // machine's prefix and in the user's own settings.
    const QString prefix = program->startup().state().machineSettingsPrefix;
    QCOMPARE(program->startup().dm().GetSetting(prefix + QStringLiteral(".skinname")), chosen);
    QCOMPARE(
        QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).value("SkinName").toString(),
        chosen);

    // The next start on this machine takes it from the settings table, whatever the user's
    // own value says.
    QApplication::setStyle(before);
    // The two stores now disagree: the table holds the chosen style and the user's settings the
    // old one. The start has to follow the table.
    QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).setValue("SkinName", before);
    // The old program is ended before the next line. An assignment alone would start the new one
    // first and destroy the old one afterwards, so both would run for a moment.
    program.reset();
    program = start(notifier, database.name(), TestServer::passwordUser(), TestServer::password());
    QVERIFY(program);
    program->mainWindow()->FormShow();
    QCOMPARE(QApplication::style()->name().toLower(), chosen.toLower());
    QCOMPARE(program->mainWindow()->styleChooser()->currentText().toLower(), chosen.toLower());
    // The style belongs to the application and would otherwise stay for the tests that follow.
    QApplication::setStyle(before);
}

void TestMainWindow::theVersionCommandRunsTheUpdate_data()
{
    QTest::addColumn<bool>("started");
    QTest::newRow("installer started") << true;
    QTest::newRow("nothing started") << false;
}

void TestMainWindow::theVersionCommandRunsTheUpdate()
{
    REQUIRE_SCHEMA();
    QFETCH(bool, started);
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    RecordingNotifier notifier;
    MirvoProgram program(
        notifier, arguments(database.name(), TestServer::passwordUser(), TestServer::password()),
        programFolder(), m_dir.path());
    QVERIFY(program.start());
    TFMain *main = program.mainWindow();
    QAction *version = main->action(QStringLiteral("aCheckUpdate"));
    QVERIFY(!version->isEnabled()); // no update window in this program
    QStringList calls;
    // Setting the runner enables the command at once, without a new start, and removing it
    // disables the command again. The lambda fills a local list, so the runner is removed right
    // after the one trigger.
    TFMain::setUpgradeRunner([&calls, started](const QString &current, const QString &base) {
        calls.append(current + QLatin1Char('|') + base);
        return started;
    });
    QVERIFY(version->isEnabled());
    // The window has to be visible before the command runs; otherwise the last check could not
    // tell a window that closed from one that was never shown.
    main->show();
    version->trigger();
    TFMain::setUpgradeRunner({});
    QVERIFY(!version->isEnabled());
    // The runner gets the running version and the base address of the installation, and is called
    // once.
    QCOMPARE(calls, QStringList{program.startup().state().programVersion + QLatin1Char('|') +
                                program.startup().installationConfig().updateBaseUrl()});
    QCOMPARE(main->isVisible(), !started); // the installer runs: the program ends
}

void TestMainWindow::commandLineBackup_data()
{
    QTest::addColumn<bool>("withRunner");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("backup window installed") << true << true;
    QTest::newRow("backup failed") << true << false;
    // Without a runner the backup cannot succeed, so this row expects the failure status as well.
    QTest::newRow("no backup window") << false << false;
}

void TestMainWindow::commandLineBackup()
{
    REQUIRE_SCHEMA();
    QFETCH(bool, withRunner);
    QFETCH(bool, succeeds);
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    QStringList backups;
    if (withRunner)
        TFMain::setBackupRunner([&backups, succeeds](const QString &file) {
            backups.append(file);
            return succeeds;
        });
    RecordingNotifier notifier;
    const QString file = m_dir.filePath(QStringLiteral("nightly.backup"));
    MirvoProgram program(
        notifier,
        arguments(database.name(), TestServer::passwordUser(), TestServer::password()) +
            QStringList{QStringLiteral("backup=") + file},
        programFolder(), m_dir.path());
    QVERIFY(program.start());
    TFMain *main = program.mainWindow();
    // Shown first, so that a hidden window after FormShow means that the program has ended itself.
    // The recorded calls are cleared in between, which leaves those of the backup.
    main->show();
    notifier.clear();
    main->FormShow();
    TFMain::setBackupRunner({});
    QVERIFY(!main->isVisible()); // the program ends
    QCOMPARE(backups, withRunner ? QStringList{file} : QStringList());
    // A runner that fails adds no error of the main window's own, and the status alone tells it. A
    // missing runner gives one error.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), withRunner ? 0 : 1);
    // An unattended backup that failed ends the program with a failure status.
    QCOMPARE(main->exitStatus(), succeeds ? 0 : 1);
    // No question after the backup.
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Confirm).isEmpty());
}

void TestMainWindow::connectionFailure()
{
    REQUIRE_SCHEMA();
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    RecordingNotifier notifier;
    // The refused password leads to a prompt, and an empty optional stands for a prompt that is
    // closed without an answer. It has to be queued before the start.
    notifier.queuePassword(std::nullopt); // the password asked again is given up
    MirvoProgram program(notifier,
                         arguments(database.name(), TestServer::passwordUser(), "wrong password"),
                         programFolder(), m_dir.path());
    // A failed start leaves no main window and no provider in the process-wide client, but the
    // start-up state can still be read for the reason.
    QVERIFY(!program.start());
    QVERIFY(!program.mainWindow());
    QVERIFY(!Zandorel::instance().BearerProvider);
    QVERIFY(program.startup().state().connectionFailed);
    // Shows that the prompt really appeared: an answer nobody asked for would be left in the
    // queue.
    QVERIFY(notifier.answersUsed());
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Error)
                .value(0)
                .startsWith(QStringLiteral("Le serveur a refusé la connexion de ")));
    // Two errors in a fixed order: first the server's refusal, then the message that ends the
    // attempt.
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Error)
                .value(1)
                .startsWith(QStringLiteral("La connexion au serveur PostgreSQL a échoué")));
}

void TestMainWindow::childWindowsOfTheMainWindow()
{
    START_AS_SUPERUSER();
    TFMain *main = program->mainWindow();
    WindowRegistry &registry = WindowRegistry::instance();
    QVERIFY(!main->action("aListeTitres")->isEnabled());
    // Registering the class behind the command enables it in the running window. The same action
    // is used again after the class is unregistered, when it must be disabled once more.
    registry.registerWindowClass<TestListWindow>(QStringLiteral("TFListeTitres"));
    registry.registerRecordSheet(QStringLiteral("idtitre"),
                                 [](int id) { return new TestSheet(id); });
    QAction *titles = main->action("aListeTitres");
    QVERIFY(titles->isEnabled());

    titles->trigger();
    OpenRecordSheetByKey(QStringLiteral("idtitre"), Variant(12));
    ui::ChildWindowArea *area = main->childArea();
    QCOMPARE(area->subWindowList().size(), 2);
    // The sheet was opened last and is in front. This matters for the next trigger, which has to
    // bring the list back to the front without a third window.
    QCOMPARE(qobject_cast<TestSheet *>(area->activeSubWindow()->widget())->recordId, 12);
    titles->trigger(); // the configuration row allows one list of a kind
    QCOMPARE(area->subWindowList().size(), 2);
    QVERIFY(qobject_cast<TestListWindow *>(area->activeSubWindow()->widget()));

    program->startup().connection().exec("UPDATE config SET listmultiinstances = true");
    // The configuration row is held in memory, so the change made by the statement before counts
    // only after the row has been opened again. The next trigger then makes a second list, which
    // is the third window.
    program->startup().dm().fCFG().open();
    titles->trigger();
    QCOMPARE(area->subWindowList().size(), 3);

    // With the configuration row closed the command reports the row's error; nothing opens.
    program->startup().dm().fCFG().close();
    notifier.clear();
    titles->trigger();
    QCOMPARE(area->subWindowList().size(), 3);
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    // Opened again before the test goes on, since the commands read their configuration from this
    // row.
    program->startup().dm().fCFG().open();

    registry.unregisterWindowClass(QStringLiteral("TFListeTitres"));
    registry.unregisterRecordSheet(QStringLiteral("idtitre"));
    QVERIFY(!titles->isEnabled());
}

void TestMainWindow::closingAsksTheChildWindows()
{
    START_AS_SUPERUSER();
    TFMain *main = program->mainWindow();
    WindowRegistry &registry = WindowRegistry::instance();
    registry.registerWindowClass<TestAskingWindow>(QStringLiteral("TFListeContrats"));
    registry.registerWindowClass<TestListWindow>(QStringLiteral("TFListeTitres"));
    main->show();
    main->action("AListeContrats")->trigger();
    main->action("aListeTitres")->trigger();
    ui::ChildWindowArea *area = main->childArea();
    QCOMPARE(area->subWindowList().size(), 2);

    // A child window that refuses to close keeps the program open.
    TestAskingWindow::allowClose = false;
    QVERIFY(!main->close());
    QVERIFY(main->isVisible());
    // The list window had no objection and is already closed, while the one that refused is still
    // there. Closing asks each child in turn and does not bring back those that have gone.
    QCOMPARE(area->subWindowList().size(), 1);
    QVERIFY(qobject_cast<TestAskingWindow *>(area->subWindowList().first()->widget()));

    // With the answer changed, the same window closes and the main window follows. The flag is
    // static and stays true for later tests.
    TestAskingWindow::allowClose = true;
    QVERIFY(main->close());
    QVERIFY(!main->isVisible());
    QVERIFY(area->subWindowList().isEmpty());
    registry.unregisterWindowClass(QStringLiteral("TFListeContrats"));
    registry.unregisterWindowClass(QStringLiteral("TFListeTitres"));
}

void TestMainWindow::ribbonFits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("language");
    // Four widths in two languages give eight rows, named like "640 fr". Both languages are needed
    // because the length of the captions decides how much room a group takes.
    for (int width : {640, 1024, 1280, 1920}) {
        for (const char *language : {"fr", "en"})
            QTest::addRow("%d %s", width, language) << width << QString::fromLatin1(language);
    }
}

// At each width every tab's groups lie within the ribbon, no button is narrower than its
// caption needs, and every command is reachable: on its group, or in the panel of its collapsed
// group. Shrunk groups grow back when the window widens again.
void TestMainWindow::ribbonFits()
{
    QFETCH(int, width);
    QFETCH(QString, language);
    // Developer mode shows every command of the ribbon.
    QSettings(QStringLiteral("Qorv")).setValue(QStringLiteral("ChezDorvel"), QStringLiteral("OUI"));
    // The developer key is set before the start and removed straight after it, so the mode holds
    // for this program and not for the tests that follow.
    START_AS_SUPERUSER();
    QSettings(QStringLiteral("Qorv")).remove(QStringLiteral("ChezDorvel"));
    TFMain *main = program->mainWindow();
    main->FormShow();
    notifier.clear();
    if (language != QLatin1String("fr"))
        main->switchLanguage(language);
    QVERIFY2(notifier.texts(RecordingNotifier::Kind::Error).isEmpty(),
             qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
    QCOMPARE(ui::LanguageManager::instance().language(), language);
    main->resize(width, 800);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    ui::Ribbon *ribbon = main->ribbon();
    // A resize may take effect only when events are processed, so this check is repeated until the
    // width is right or the time is up.
    QTRY_COMPARE(ribbon->width(), width);
    QVERIFY(ribbon->applicationButton()->isVisible());
    QVERIFY(ribbon->applicationButton()->geometry().right() < width);
    QVERIFY(ribbon->quickAccessBar()->isVisible());
    QVERIFY(ribbon->quickAccessBar()->geometry().right() < width);
    const QString shots = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    for (int tab = 0; tab < ribbon->tabCount(); ++tab) {
        ribbon->setCurrentTab(tab);
        // Changing the tab lays the page out anew. Pending events are handled first, because
        // positions read before that could be those of the old layout.
        QCoreApplication::processEvents();
        QWidget *page = ribbon->tabPage(tab);
        for (ui::RibbonGroup *group : ribbon->groups(tab)) {
            const QString where = QStringLiteral("tab %1, group %2").arg(tab).arg(group->caption());
            QVERIFY2(group->isVisible(), qPrintable(where));
            // The last pixel of the group is taken over into the ribbon's coordinates. In a ribbon
            // 640 wide, a group 200 wide at 440 ends at pixel 639 and fits; at 441 it would end at
            // 640 and fail.
            QVERIFY2(group->mapTo(ribbon, QPoint(group->width() - 1, 0)).x() < width,
                     qPrintable(where));
            QVERIFY2(group->width() >= group->sizeHint().width(), qPrintable(where));
            const bool collapsed = group->size() == ui::RibbonGroup::Size::Collapsed;
            if (collapsed) {
                QVERIFY2(group->collapsedButton()->isVisible(), qPrintable(where));
                // The buttons of a collapsed group are out of sight until its panel is open, so
                // the panel is opened as a user would, before they are checked.
                group->collapsedButton()->click();
                QVERIFY2(group->collapsedPanel()->isVisible(), qPrintable(where));
            }
            for (QToolButton *button : group->buttons()) {
                QAction *action = button->defaultAction();
                // A command may be hidden even in developer mode, such as the one for the current
                // language. Its button takes no room and is passed over.
                if (!action->isVisible())
                    continue;
                const QString what = where + QStringLiteral(", ") + action->objectName();
                QVERIFY2(button->isVisible(), qPrintable(what));
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(what));
                QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(what));
                // The button must lie wholly within what is visible: the panel for a collapsed
                // group, the tab's page otherwise. Its position is taken over into that widget
                // before the comparison.
                QWidget *container = collapsed ? group->collapsedPanel() : page;
                QVERIFY2(container->rect().contains(
                             QRect(button->mapTo(container, QPoint(0, 0)), button->size())),
                         qPrintable(what));
            }
            // Pictures are written only when a folder is given in the environment, for a look by
            // eye; no check depends on them.
            if (!shots.isEmpty() && collapsed)
                group->collapsedPanel()->grab().save(QStringLiteral("%1/ribbon-%2-%3-tab%4-%5.png")
                                                         .arg(shots, language)
                                                         .arg(width)
                                                         .arg(tab)
                                                         .arg(group->objectName()));
            // Closed before the next group, so that one open panel is on the screen at a time.
            group->collapsedPanel()->hide();
        }
        if (!shots.isEmpty())
            main->grab().save(QStringLiteral("%1/ribbon-%2-%3-tab%4.png")
                                  .arg(shots, language)
                                  .arg(width)
                                  .arg(tab));
    }
    // Wide again: every group at its large size.
    main->resize(2400, 800);
    // The same window has been narrow, so this shows that groups come back to their large size and
    // do not stay shrunk.
    QTRY_COMPARE(ribbon->width(), 2400);
    for (int tab = 0; tab < ribbon->tabCount(); ++tab) {
        for (ui::RibbonGroup *group : ribbon->groups(tab))
            QVERIFY2(group->size() == ui::RibbonGroup::Size::Large, qPrintable(group->caption()));
    }
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
}

void TestMainWindow::commandStates_data()
{
    QTest::addColumn<int>("setup"); // 0 superuser, 1 role without rights, 2 developer mode
    QTest::newRow("superuser") << 0;
    QTest::newRow("role without rights") << 1;
    QTest::newRow("developer mode") << 2;
}

// Every command of the ribbon in each setup. E: shown and enabled; L: hidden, with no reason (the
// language command of the current language); V: shown, disabled, not in this version yet;
// v: hidden and not in this version; S, B: hidden for want of canDoSQL, canDoBackups;
// D: hidden outside developer mode.
void TestMainWindow::commandStates()
{
    // The position in the text is the setup number: "VSV" is V for the superuser, S for the role
    // without rights and V in developer mode. Where two reasons hold, the missing right is named
    // before the missing window, as the SQL console shows: S for the role although its window is
    // not there either.
    static const QList<QPair<const char *, const char *>> expected = {
        {"aListeBenef", "VVV"},
        {"aListeAnnuaire", "VVV"},
        {"aListeAD", "VVV"},
        {"AListeContrats", "VVV"},
        {"aListeTitres", "VVV"},
        {"aListeSupports", "VVV"},
        {"aListeProjets", "VVV"},
        {"aCampagnesPubs", "VVV"},
        {"aEditCorrespTitres", "VVV"},
        {"aEditCorrespSupports", "VVV"},
        {"aGestionCorrespondancesPays", "VVV"},
        {"aListeRules", "vvv"},
        {"aRechercheDoublonsVentes", "VVV"},
        {"aImportBenefTolvane", "VVV"},
        {"aImportTitres", "VVV"},
        {"aImportTitresBelieve", "VVV"},
        {"aImportTitresSPPF", "VVV"},
        {"aImportProvisions", "VVV"},
        {"aListeImports", "VVV"},
        {"aImportVentes", "VVV"},
        {"aListeVentes", "VVV"},
        {"aStatements", "VVV"},
        {"aVentesSPPF", "VVV"},
        {"aTaskScheduler", "VVV"},
        {"aConfiguration", "VVV"},
        {"aTest", "VVV"},
        {"aToggleTabbedMDI", "EEE"},
        {"aQuitter", "EEE"},
        {"aTileVertical", "EEE"},
        {"aArrange", "EEE"},
        {"aCascade", "EEE"},
        {"aTileHorizontal", "EEE"},
        {"aCheckRI", "VVV"},
        {"aConsoleSQL", "VSV"},
        {"aLang_FR", "LLL"},
        {"aLang_EN", "EEE"},
        {"aCleanupCodes", "ESE"},
        {"aDedoublonneTitreSupport", "ESE"},
        {"aAddMissingEANUPC", "ESE"},
        {"aAddMissingRefs", "ESE"},
        {"aFixSequences", "ESE"},
        {"aImportRefFromUPC", "VVV"},
        {"aBackup", "VBV"},
        {"aRestoreDB", "VBV"},
        {"aBulkImport", "DDE"},
        {"aCreateTranslations", "EEE"},
        {"aMantis", "VVV"},
        {"aImprimeComptes", "VVV"},
        {"aCheckTitleRatios", "VVV"},
        {"aCheckTotalSalesByRetailer", "VVV"},
        {"bSQLEditor", "VSV"},
        {"aCheckUpdate", "VVV"},
    };
    QStringList listed;
    for (const auto &row : expected)
        listed.append(QString::fromLatin1(row.first));
    QStringList all;
    for (const TFMain::Command &command : TFMain::commands())
        all.append(QString::fromLatin1(command.name));
    // Names and order must match the program's own list exactly. A command added there has to be
    // given its three states here.
    QCOMPARE(listed, all);

    QFETCH(int, setup);
    REQUIRE_SCHEMA();
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    TestRole role(database.name());
    QVERIFY2(role.error().isEmpty(), qPrintable(role.error()));
    // Makes the permissions table not empty. With an empty table the role would have both rights
    // and the second column could not come true.
    QCOMPARE(TestServer::exec(database.name(), "INSERT INTO mirvo.permissions (username, candosql) "
                                               "VALUES ('someone', true)"),
             QString());
    // Developer mode is read from the user settings at the start, so the key is set before and
    // removed right after the program has started.
    if (setup == 2)
        QSettings(QStringLiteral("Qorv"))
            .setValue(QStringLiteral("ChezDorvel"), QStringLiteral("OUI"));
    RecordingNotifier notifier;
    auto program = setup == 1 ? start(notifier, database.name(), role.name(), TestRole::password())
                              : start(notifier, database.name(), TestServer::passwordUser(),
                                      TestServer::password());
    QSettings(QStringLiteral("Qorv")).remove(QStringLiteral("ChezDorvel"));
    QVERIFY2(program, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
    TFMain *main = program->mainWindow();
    main->FormShow();

    const QString notYet = QStringLiteral("Pas encore disponible dans cette version");
    const QString noSql = QStringLiteral("Vous n'avez pas le droit canDoSQL (table permissions)");
    const QString noBackups =
        QStringLiteral("Vous n'avez pas le droit canDoBackups (table permissions)");
    const QString developer = QStringLiteral("Disponible en mode développeur seulement");
    for (const auto &row : expected) {
        const char state = row.second[setup];
        QAction *action = main->action(row.first);
        // Shown, disabled and without a reason is where each state begins; the cases change what
        // differs.
        bool visible = true;
        bool enabled = false;
        QString reason;
        switch (state) {
        case 'E':
            enabled = true;
            break;
        case 'L':
            visible = false;
            break; // a hidden action reports itself disabled
        case 'V':
            reason = notYet;
            break;
        case 'v':
            reason = notYet;
            visible = false;
            break;
        case 'S':
            reason = noSql;
            visible = false;
            break;
        case 'B':
            reason = noBackups;
            visible = false;
            break;
        case 'D':
            reason = developer;
            visible = false;
            break;
        }
        QVERIFY2(action->isVisible() == visible, row.first);
        QVERIFY2(action->isEnabled() == enabled, row.first);
        QCOMPARE(main->disabledReason(row.first), reason);
        // The reason is added at the end of the status text. A command without a reason shows its
        // tip there unchanged, so no old reason may stay behind.
        if (!reason.isEmpty())
            QVERIFY2(action->statusTip().endsWith(reason), row.first);
        else
            QVERIFY2(action->statusTip() == action->toolTip(), row.first);
    }
    // A sub-menu of which no command can run tells why.
    QAction *cleanups = main->findChild<QMenu *>("mnuNettoyages")->menuAction();
    // The sub-menu is disabled for the role without rights alone, and its status text then gives
    // the missing SQL right as the reason. The other two setups can run something in it.
    QCOMPARE(cleanups->isEnabled(), setup != 1);
    QCOMPARE(cleanups->statusTip().endsWith(noSql), setup == 1);

    // Pointing at a disabled button puts the reason into the status bar.
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QToolButton *titles = nullptr;
    // The button is looked up by its action in the second group of the first tab, since the
    // buttons carry no name that the test could ask for.
    for (QToolButton *button : main->ribbon()->groups(0).at(1)->buttons()) {
        if (button->defaultAction() == main->action("aListeTitres"))
            titles = button;
    }
    QVERIFY(titles);
    // The event is sent straight to the button, so the test does not depend on where the pointer
    // is. The button is disabled, and the reason must still reach the status bar.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(titles, &enter);
    QVERIFY2(main->statusBar()->currentMessage().endsWith(notYet),
             qPrintable(main->statusBar()->currentMessage()));

    // In English the reasons are English.
    main->switchLanguage(QStringLiteral("en"));
    // The reason is asked for again after the switch and comes in the new language, so it is not
    // kept as a finished text from the start.
    QCOMPARE(main->disabledReason("aListeTitres"),
             QStringLiteral("Not available in this version yet"));
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
}

namespace {

// Words and letters that only a French text holds.
bool looksFrench(const QString &text)
{
    // An accented letter anywhere or one of the listed words counts as French, in either case. The
    // words must stand alone: "Titles" ends in "les" and does not match, while "Fichier absent"
    // does. The pattern is static, so it is compiled once for the many texts.
    static const QRegularExpression french(
        QStringLiteral("[éèêàâîôûùçœÉÈÀÇ]|\\b(le|la|les|des|du|une|est|pas|vous|votre|"
                       "avec|pour|sur|dans|et|au|aux|sans|non|fichier|connexion)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return french.match(text).hasMatch();
}

} // namespace

void TestMainWindow::englishStart_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<bool>("emptyDatabase"); // the blank database is offered, and declined
    QTest::addColumn<bool>("started");
    // Each row leads the start through other messages: the plain start, a password prompt, a
    // failed connection and the offer for a database without the schema. The last one still starts
    // after the offer is declined.
    QTest::newRow("prepared database") << QString() << false << false << true;
    QTest::newRow("wrong password, then the right one") << "wrong" << false << false << true;
    QTest::newRow("server down") << QString() << true << false << false;
    QTest::newRow("empty database") << QString() << false << true << true;
}

// In English, nothing of the start reaches the user in French: progress lines, messages,
// questions and prompts, and the main window's captions, tips and status texts.
void TestMainWindow::englishStart()
{
    REQUIRE_SCHEMA();
    QFETCH(QString, password);
    QFETCH(bool, serverDown);
    QFETCH(bool, emptyDatabase);
    QFETCH(bool, started);
    // The language is stored before the program is made, while init has left the manager in
    // French. The start has to read it before it shows its first line.
    WriteUserConfigString(QStringLiteral("language"), QStringLiteral("en"));
    TestDatabase database = emptyDatabase
                                ? TestDatabase()
                                : TestDatabase(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    RecordingNotifier notifier;
    QStringList args = arguments(database.name(), TestServer::passwordUser(),
                                 password.isEmpty() ? TestServer::password() : password);
    // The first password is wrong, so the right one waits in the queue for the prompt.
    if (!password.isEmpty())
        notifier.queuePassword(TestServer::password());
    if (emptyDatabase)
        notifier.queueConfirm(ConfirmResult::No);
    if (serverDown) {
        // Just the entry that begins with port= is replaced, and the others stay as they are. The
        // question that follows the failed connection is answered with Cancel, which ends the
        // start.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^port=.*")),
                              QStringLiteral("port=1"));
        notifier.queueConfirm(ConfirmResult::Cancel);
    }
    MirvoProgram program(notifier, args, programFolder(), m_dir.path());
    QStringList shown;
    program.startup().setProgressReceiver([&shown](const QString &line) { shown.append(line); });
    const bool ran = program.start();
    // The stored language is overwritten before the checks, as one of them may leave the function.
    WriteUserConfigString(QStringLiteral("language"), QString());
    QCOMPARE(ran, started);
    // An answer left over would mean that a prompt of this row never came and its text was never
    // looked at.
    QVERIFY(notifier.answersUsed());
    for (const RecordingNotifier::Call &call : notifier.calls())
        shown << call.title << call.text;
    // A failed start has no main window, so the progress lines and messages are what there is to
    // check, and the test ends here.
    if (!started) {
        ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
        for (const QString &text : std::as_const(shown))
            QVERIFY2(!looksFrench(text), qPrintable(text));
        return;
    }
    TFMain *main = program.mainWindow();
    main->FormShow();
    for (const TFMain::Command &command : TFMain::commands()) {
        // The command back to French is French in every language.
        if (qstrcmp(command.name, "aLang_FR") == 0)
            continue;
        QAction *action = main->action(command.name);
        shown << action->text() << action->toolTip() << action->statusTip();
    }
    for (int tab = 0; tab < main->ribbon()->tabCount(); ++tab) {
        shown << main->ribbon()->tabCaption(tab);
        for (ui::RibbonGroup *group : main->ribbon()->groups(tab))
            shown << group->caption();
    }
    for (QMenu *menu : main->findChildren<QMenu *>())
        shown << menu->title();
    // The language can go back before the last check, because the texts have been copied into the
    // list by now.
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
    // French texts are gathered first and reported together, so one run shows each text still to
    // be translated.
    QStringList french;
    for (const QString &text : std::as_const(shown)) {
        if (looksFrench(text))
            french.append(text);
    }
    QVERIFY2(french.isEmpty(), qPrintable(french.join(QStringLiteral("\n"))));
}

// A dialog that stands for a modal window: it closes as soon as it shows.
class TestModalWindow : public QDialog
{
    Q_OBJECT

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        // The dialog is rejected from the event loop, once it has been shown completely. Without
        // this a modal call would wait for a user and the test would never go on.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
};

void TestMainWindow::commandContexts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QVariantMap>("values"); // the values the window must get, among others
    QTest::addColumn<bool>("callbacks");     // the record opener and the lookup query
    // The values shared by the three console rows. The rows below copy the map and insert
    // singleQuery again, which replaces the value under that key and leaves the original map as it
    // is.
    const QVariantMap console{{"prefix", "MIRVO_"}, {"singleQuery", ""}, {"storage", "Qorv/Mirvo"}};
    QTest::newRow("SQL console") << "aConsoleSQL"
                                 << "TFRequeteSQL" << console << true;
    QVariantMap ratios = console;
    ratios.insert("singleQuery", "MIRVO_check_titleratios");
    QTest::newRow("title ratios") << "aCheckTitleRatios"
                                  << "TFRequeteSQL" << ratios << true;
    QVariantMap sales = console;
    sales.insert("singleQuery", "MIRVO_TotalVentesParDistributeur");
    QTest::newRow("sales by retailer") << "aCheckTotalSalesByRetailer"
                                       << "TFRequeteSQL" << sales << true;
    QVariantMap editor{{"prefix", "MIRVO_"},      {"singleQuery", ""},
                       {"storage", "Qorv/Mirvo"}, {"queryFolder", programFolder() + "/Requetes/"},
                       {"extension", "sql"},      {"english", false}};
    QTest::newRow("query editor") << "bSQLEditor"
                                  << "TFqorvQueryEditor" << editor << false;
    // The overrides are compared as one map, so an entry too many or too few fails. Values of the
    // context that are not listed in a row are not looked at.
    QTest::newRow("tasks") << "aTaskScheduler"
                           << "TFTaskManager"
                           << QVariantMap{{"overrides", QVariantMap{{"smtphost", "mail.label.fr"},
                                                                    {"smtppassword", "pw-9"},
                                                                    {"smtpfrom", "me@label.fr"}}}}
                           << false;
    QTest::newRow("issue report") << "aMantis"
                                  << "TFMantis"
                                  << QVariantMap{{"token", "tok-42"},
                                                 {"endpoint", "/api/rest/issues"},
                                                 {"project", "Mirvo 8"}}
                                  << false;
    QTest::newRow("developer test")
        << "aTest"
        << "TFImportVentes" << QVariantMap{{"files", QStringList()}} << false;
    QTest::newRow("directory") << "aListeAnnuaire"
                               << "TFListeAnnuaire"
                               << QVariantMap{{"isBrondel", false},
                                              {"isMirvo", true},
                                              {"isPemtic", false}}
                               << false;
}

// Each command hands its registered window what that window needs.
void TestMainWindow::commandContexts()
{
    QFETCH(QString, command);
    QFETCH(QString, windowClass);
    QFETCH(QVariantMap, values);
    QFETCH(bool, callbacks);
    START_AS_SUPERUSER();
    TDM &dm = program->startup().dm();
    dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtphost"), "mail.label.fr");
    dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtplogin"), "");
    dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtpfrom"), "me@label.fr");
    // The secrets are kept sealed; the windows get them in the clear.
    const StoredSecret secret(program->startup().installationConfig().encipherPassphrase());
    dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtppassword"),
                  secret.seal(QStringLiteral("pw-9")));
    WriteUserConfigString(QStringLiteral("MantisToken"), secret.seal(QStringLiteral("tok-42")));
    TFMain *main = program->mainWindow();
    main->FormShow();
    QList<WindowContext> seen;
    const bool modal = command == QLatin1String("aMantis");
    WindowRegistry::instance().registerWindowClass(
        windowClass, &QWidget::staticMetaObject, [&seen, modal](const WindowContext &context) {
            seen.append(context);
            return modal ? new TestModalWindow : new QWidget;
        });
    QAction *action = main->action(command);
    QVERIFY(action->isEnabled());
    action->trigger();
    // The factory writes into a local list, so it is taken out right after the trigger. The token
    // is blanked here too, before a check can end the test.
    WindowRegistry::instance().unregisterWindowClass(windowClass);
    WriteUserConfigString(QStringLiteral("MantisToken"), QString());
    QCOMPARE(seen.size(), 1);
    const WindowContext &context = seen.first();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The endpoint is compared by its end, because the part before it comes from the
        // installation's configuration.
        if (it.key() == QLatin1String("endpoint"))
            QVERIFY(context.value(it.key()).toString().endsWith(it.value().toString()));
        else
            QVERIFY2(context.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    // The query editor is the special case: it gets the record opener but no lookup callback,
    // because its lookups come as a finished list among the values.
    QCOMPARE(bool(context.openRecord), callbacks || command == QLatin1String("bSQLEditor"));
    QCOMPARE(bool(context.lookupQuery), callbacks);
    // An unknown name is enough to show that the callback passes its question on to
    // GetLookupQuery: both must give the same answer.
    if (callbacks)
        QCOMPARE(context.lookupQuery(QStringLiteral("nosuchlookup")),
                 GetLookupQuery("nosuchlookup"));
    if (command == QLatin1String("bSQLEditor")) {
        const QVariantList lookups = context.value(QStringLiteral("lookups")).toList();
        QStringList types;
        for (const QVariant &lookup : lookups)
            types.append(lookup.toStringList().value(0));
        // The list has a fixed order and holds two lookups, lu_idprojet and lu_idtags, that were
        // not in the other table of queries. Each entry is a list of texts with the name first and
        // the query third.
        QCOMPARE(types, QStringList({"lu_idtitre", "lu_idsupport", "lu_idcontrat", "lu_idprojet",
                                     "lu_idtags"}));
        // Written for the editor with the column called name; GetLookupQuery calls it nom for the
        // same table.
        QCOMPARE(
            lookups.value(2).toStringList().value(2),
            QStringLiteral("SELECT idcontrat AS id,numero AS name FROM contrats ORDER BY numero"));
    }
}

// The task window's SMTP password and the issue report's token as an earlier version left them,
// in the clear, reach the windows as they stand.
void TestMainWindow::clearSecretsOfAnEarlierVersion()
{
    START_AS_SUPERUSER();
    TDM &dm = program->startup().dm();
    dm.SetSetting(QStringLiteral("taskscheduler.overloads.smtppassword"), "pw-clear");
    WriteUserConfigString(QStringLiteral("MantisToken"), QStringLiteral("tok-clear"));
    // The token lies in the user settings, so the guard blanks it on every way out, a failed check
    // included.
    auto forget = qScopeGuard([] { WriteUserConfigString(QStringLiteral("MantisToken"), {}); });
    TFMain *main = program->mainWindow();
    main->FormShow();
    QHash<QString, WindowContext> seen;
    for (const auto &[command, windowClass] :
         {std::pair<QString, QString>{"aTaskScheduler", "TFTaskManager"},
          std::pair<QString, QString>{"aMantis", "TFMantis"}}) {
        const bool modal = command == QLatin1String("aMantis");
        // Before C++20 a lambda cannot capture a structured binding, so the name is copied into an
        // ordinary variable first.
        const QString name = command;
        WindowRegistry::instance().registerWindowClass(
            windowClass, &QWidget::staticMetaObject,
            [&seen, modal, name](const WindowContext &context) {
                seen.insert(name, context);
                return modal ? new TestModalWindow : new QWidget;
            });
        main->action(command)->trigger();
        WindowRegistry::instance().unregisterWindowClass(windowClass);
    }
    // The text is no sealed value, and it must arrive unchanged and without an error instead of
    // being refused or emptied.
    QCOMPARE(seen.value("aTaskScheduler").value("overrides").toMap().value("smtppassword"),
             QVariant("pw-clear"));
    QCOMPARE(seen.value("aMantis").value("token"), QVariant("tok-clear"));
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
}

// A connection lost while a command runs is told in the program's words, the server's below.
void TestMainWindow::lostConnectionIsSaid()
{
    START_AS_SUPERUSER();
    TFMain *main = program->mainWindow();
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFListeTitres"), &QWidget::staticMetaObject,
        [](const WindowContext &) -> QWidget * {
            // The loss is simulated: the factory throws the error a broken connection would bring,
            // while the real connection stays intact. The return type is written out because the
            // body has no return statement to deduce it from.
            throw db::DbError(db::DbError::Kind::Connection,
                              QStringLiteral("server closed the connection unexpectedly"));
        });
    notifier.clear();
    main->action("aListeTitres")->trigger();
    WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFListeTitres"));
    // One message with two parts: the program's sentence, a blank line, then the server's text
    // unchanged.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
             QStringList{"La connexion au serveur est perdue ou refusée.\n\n"
                         "server closed the connection unexpectedly"});
}

// A connection that cannot come back marks the commands that need it; running one tries the
// connection again, and once it is back the commands run as before.
void TestMainWindow::noDatabaseUntilTheConnectionComesBack()
{
    REQUIRE_SCHEMA();
    TestDatabase database(qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE"));
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    TestRole role(database.name());
    QVERIFY2(role.error().isEmpty(), qPrintable(role.error()));
    RecordingNotifier notifier;
    auto program = start(notifier, database.name(), role.name(), TestRole::password());
    QVERIFY2(program, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
    TFMain *main = program->mainWindow();
    db::Connection &connection = program->startup().connection();
    int made = 0;
    WindowRegistry::instance().registerWindowClass(
        QStringLiteral("TFListeTitres"), &QWidget::staticMetaObject,
        [&connection, &made](const WindowContext &) -> QWidget * {
            // The query comes before the count, so a lost connection throws first and made counts
            // just the windows that could really be opened.
            connection.exec(QStringLiteral("SELECT 1"));
            ++made;
            return new QWidget;
        });
    // The factory refers to the connection and to the counter. The guard is declared after both
    // and therefore runs before they go, even when a check fails.
    const auto cleanup = qScopeGuard(
        [] { WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFListeTitres")); });
    // The role may not log in any more, and its session ends.
    const QString pid = connection.exec(QStringLiteral("SELECT pg_backend_pid()")).text(0, 0);
    // Runs on a connection of its own with the rights of the server's user. The login is taken
    // away before the session is ended; in the other order the program could log in again in
    // between.
    QCOMPARE(TestServer::exec(database.name(), "ALTER ROLE " + role.name() +
                                                   " NOLOGIN; "
                                                   "SELECT pg_terminate_backend(" +
                                                   pid + ")"),
             QString());
    notifier.clear();
    main->action("aListeTitres")->trigger();
    QCOMPARE(made, 0);
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Error)
                .value(0)
                .startsWith(QStringLiteral("La connexion au serveur est perdue ou refusée.")));
    // Once a command has met the lost connection, the commands that need the database carry this
    // reason. They stay enabled, because running one is how the connection is tried again. A
    // command such as aQuitter needs no database and gets no reason.
    QCOMPARE(main->disabledReason("aListeTitres"),
             QStringLiteral("Pas de connexion à la base de données"));
    QVERIFY(main->action("aListeTitres")->isEnabled()); // running it tries again
    QVERIFY(main->disabledReason("aQuitter").isEmpty());
    main->action("aListeTitres")->trigger(); // still refused
    QCOMPARE(made, 0);

    QCOMPARE(TestServer::exec(database.name(), "ALTER ROLE " + role.name() + " LOGIN"), QString());
    notifier.clear();
    // The role may log in again, and this one trigger both restores the connection and opens the
    // window. The reason has to be gone afterwards, without a new start.
    main->action("aListeTitres")->trigger();
    QCOMPARE(made, 1);
    QVERIFY(main->disabledReason("aListeTitres").isEmpty());
}

// The tests make widgets and change the style, so they need the QApplication that this macro
// creates.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
