/*
 * Checks how settings are read and written through TDM, how the configuration row behaves with and
 * without data, how setting tokens are built, and what the installation's file provides. The token
 * and file tests need no server; the others begin with openDatabase() and skip when it returns
 * false. They put rows in with plain SQL, call TDM, then compare its answer or the table's
 * content. Several expect the exact content of the whole table, so they count on a settings table
 * that starts empty.
 */
#include "core/configrow.h"
#include "core/installationconfig.h"
#include "core/settingskeys.h"
#include "core/storedtextcipher.h"
#include "core/tdm.h"
#include "tests/core/coretestdb.h"

#include "platform/db/dberror.h"
#include "platform/db/transaction.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QThread>

#include <exception>
#include <thread>

// The settings table, the configuration row, the settings tokens and the installation's
// configuration file.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void machineId_data();
    void machineId();
    void tokens();
    void installationConfig();
    void installationConfigMissing();

    void getSettingBool_data();
    void getSettingBool();
    void getSetting_data();
    void getSetting();
    void setSetting_data();
    void setSetting();
    void setSettingConcurrently();
    void settingErrorsReachTheCaller();
    void configRow();

private:
    bool openDatabase();

    std::unique_ptr<CoreTestDb> m_db;
    // One notifier serves all the tests, so the check in settingErrorsReachTheCaller() that
    // nothing was shown also covers the tests run before it on this object.
    RecordingNotifier m_notifier;
    PgConnectParams m_params;
    // Declared after the database, the notifier and the parameters it is built from, so it is
    // destroyed before them.
    std::unique_ptr<TDM> m_dm;
};

// Called once per data row, it builds a new CoreTestDb and a new TDM each time. False means there
// is no server or no valid database, and the caller has to skip.
bool TestSettings::openDatabase()
{
    if (!TestServer::isAvailable())
        return false;
    m_db = std::make_unique<CoreTestDb>();
    if (!m_db->isValid())
        return false;
    m_params.schema = QStringLiteral("coretest,public");
    m_dm = std::make_unique<TDM>(m_db->connection(), m_notifier, m_params, QString());
    return true;
}

// The id is the size in hexadecimal, in capitals, padded with zeros to 16 digits: 500107862016 is
// 7470C06000, which gets six zeros in front. A size of -1 gives sixteen F, its 64-bit two's
// complement form.
void TestSettings::machineId_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("id");
    QTest::newRow("zero") << qint64(0) << "0000000000000000";
    QTest::newRow("a 500 GB disk") << qint64(500107862016) << "0000007470C06000";
    QTest::newRow("unreadable") << qint64(-1) << "FFFFFFFFFFFFFFFF";
}

void TestSettings::machineId()
{
    QFETCH(qint64, bytes);
    QTEST(SettingsKeys::machineIdFromSize(bytes), "id");
    // The real id depends on the machine that runs the test, so only its length can be checked.
    QCOMPARE(SettingsKeys::machineId().size(), 16);
}

void TestSettings::tokens()
{
    // The two parts are joined by a dot, and the machine's tokens add their own suffix to that
    // prefix. The platform tokens further down start from a name instead.
    const QString prefix = SettingsKeys::machineSettingsPrefix(QStringLiteral("0000007470C06000"),
                                                               QStringLiteral("postgres"));
    QCOMPARE(prefix, QStringLiteral("0000007470C06000.postgres"));
    QCOMPARE(SettingsKeys::userDir(prefix), QStringLiteral("0000007470C06000.postgres.userdir"));
    QCOMPARE(SettingsKeys::skinName(prefix), prefix + QStringLiteral(".skinname"));
    QCOMPARE(SettingsKeys::skinPaletteName(prefix), prefix + QStringLiteral(".skinpalettename"));
    QCOMPARE(SettingsKeys::platformEmail(QStringLiteral("jean")),
             QStringLiteral("jean.ZandorelAPI.email"));
    QCOMPARE(SettingsKeys::platformPassword(QStringLiteral("jean")),
             QStringLiteral("jean.ZandorelAPI.password"));
}

void TestSettings::installationConfig()
{
    // The shipped file keeps the values that earlier installations relied on: a password
    // stored enciphered before still deciphers.
    const InstallationConfig config(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                    QStringLiteral("/data"));
    // Checks only that there is a password, so that its value does not have to be repeated here.
    QCOMPARE(config.defaultPassword().isEmpty(), false);
    // A fixed enciphered text is used on purpose: enciphering and deciphering within the test
    // would still pass after a change of passphrase or method, while texts already stored would
    // become unreadable.
    QCOMPARE(StoredTextCipher(config.encipherPassphrase())
                 .decipher(QStringLiteral("BEEIppLeYNGwlo6hbNLm5vWxXYVnwIwK4EHHUHPEkKY=")),
             QStringLiteral("Mot2pass"));
    // The deployment's addresses: web addresses the clients can take as they stand.
    QVERIFY(config.platformV0Url().startsWith(QStringLiteral("https://")));
    QVERIFY(config.platformV1Url().startsWith(QStringLiteral("https://")));
    // The V0 address must not end with a slash and the update address must, so paths cannot be
    // appended to both in the same way.
    QVERIFY(!config.platformV0Url().endsWith(QLatin1Char('/')));
    QVERIFY(config.updateBaseUrl().startsWith(QStringLiteral("https://")));
    QVERIFY(config.updateBaseUrl().endsWith(QLatin1Char('/')));
    // The collecting society's declaration: its namespace and its schema on its web host.
    QCOMPARE(QUrl(config.scppNamespaceUri()).path(), QStringLiteral("/DoSRM"));
    QCOMPARE(QUrl(config.scppSchemaLocation()).path(),
             QStringLiteral("/SCPP/Shemas/XML_PHONOS/V02.4-20150414/"
                            "DeclarationOfSoundRecording.xsd"));
    // The host is compared between the two addresses rather than with a fixed name.
    QCOMPARE(QUrl(config.scppSchemaLocation()).host(), QUrl(config.scppNamespaceUri()).host());
}

// An empty directory stands for an installation without its file. Reading gives empty texts
// instead of an error, and filePath() still names the place where mirvo.conf was expected.
void TestSettings::installationConfigMissing()
{
    QTemporaryDir dir;
    const InstallationConfig config(dir.path());
    QCOMPARE(config.defaultPassword(), QString());
    QCOMPARE(config.encipherPassphrase(), QString());
    QCOMPARE(config.filePath(), dir.filePath(QStringLiteral("mirvo.conf")));
}

// Only oui, yes, true and 1 count as true, whatever their capitals. The whole text must match: "
// 1" with its blank and the short "Y" are both false, as are NULL and a missing row.
void TestSettings::getSettingBool_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: no row; "null": a NULL value
    QTest::addColumn<bool>("expected");
    QTest::newRow("oui") << QVariant("oui") << true;
    QTest::newRow("Yes") << QVariant("Yes") << true;
    QTest::newRow("true") << QVariant("true") << true;
    QTest::newRow("1") << QVariant("1") << true;
    QTest::newRow("OUI") << QVariant("OUI") << true;
    QTest::newRow("1 with a leading blank") << QVariant(" 1") << false;
    QTest::newRow("0") << QVariant("0") << false;
    QTest::newRow("NON") << QVariant("NON") << false;
    QTest::newRow("Y") << QVariant("Y") << false;
    QTest::newRow("empty") << QVariant("") << false;
    QTest::newRow("NULL") << QVariant("null") << false;
    QTest::newRow("no row") << QVariant() << false;
}

void TestSettings::getSettingBool()
{
    if (!openDatabase())
        QSKIP("no test server (run through ./test.sh)");
    QFETCH(QVariant, stored);
    if (stored.isValid()) {
        // The marker "null" becomes the SQL word without quotes. Other values are put between
        // quotes as they are, so a test value must not contain a quote itself.
        const QString value = stored.toString() == QLatin1String("null")
                                  ? QStringLiteral("NULL")
                                  : QStringLiteral("'%1'").arg(stored.toString());
        // The row is stored as Audit_Active and read as AUDIT_ACTIVE, so every row with a value
        // also checks that capitals in the token do not matter. exec() returns an empty text on
        // success.
        QCOMPARE(m_db->exec({QStringLiteral("INSERT INTO coretest.settings VALUES "
                                            "('Audit_Active', %1)")
                                 .arg(value)}),
                 QString());
    }
    QTEST(m_dm->GetSettingBool(QStringLiteral("AUDIT_ACTIVE")), "expected");
}

void TestSettings::getSetting_data()
{
    QTest::addColumn<QString>("rows"); // VALUES list
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exists");
    QTest::newRow("exact") << "('a.userdir', '/home/x')"
                           << "a.userdir"
                           << "/home/x" << true;
    QTest::newRow("any case") << "('A.UserDir', '/home/x')"
                              << "a.userdir"
                              << "/home/x" << true;
    QTest::newRow("missing") << "('other', 'v')"
                             << "a.userdir"
                             << "" << false;
    // GetSetting() gives an empty text both for NULL and for a missing row; only SettingExists()
    // tells them apart.
    QTest::newRow("NULL reads as empty") << "('a.userdir', NULL)"
                                         << "a.userdir"
                                         << "" << true;
    // With a LIKE comparison "a%" would find "abc". Ignoring capitals must not bring in such
    // patterns.
    QTest::newRow("a pattern is not a wildcard") << "('abc', 'v')"
                                                 << "a%"
                                                 << "" << false;
    QTest::newRow("blanks kept") << "('t', '  v  ')"
                                 << "T"
                                 << "  v  " << true;
}

void TestSettings::getSetting()
{
    if (!openDatabase())
        QSKIP("no test server (run through ./test.sh)");
    QFETCH(QString, rows);
    QFETCH(QString, token);
    QCOMPARE(m_db->exec({QStringLiteral("INSERT INTO coretest.settings VALUES ") + rows}),
             QString());
    QTEST(m_dm->GetSetting(token), "value");
    QTEST(m_dm->SettingExists(token), "exists");
    // Reading a setting must leave qAlter() without a valid query.
    QVERIFY(!m_dm->qAlter().isValid());
}

void TestSettings::setSetting_data()
{
    QTest::addColumn<QString>("rows"); // VALUES list, or empty
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // token=value pairs, by token

    QTest::newRow("new token as given") << ""
                                        << "MyToken"
                                        << "v"
                                        << "MyToken=v";
    // The token is found whatever its capitals and only its value changes: writing Audit_Active
    // leaves the row named AUDIT_ACTIVE, with no second row.
    QTest::newRow("an existing token keeps its capitals") << "('AUDIT_ACTIVE', 'false')"
                                                          << "Audit_Active"
                                                          << "TRUE"
                                                          << "AUDIT_ACTIVE=TRUE";
    QTest::newRow("other tokens untouched") << "('a', '1'), ('b', '2')"
                                            << "B"
                                            << "3"
                                            << "a=1;b=3";
    QTest::newRow("a NULL value is replaced") << "('x', NULL)"
                                              << "x"
                                              << "y"
                                              << "x=y";
    // The result "x=" proves that an empty text was stored and not NULL: joining NULL gives NULL,
    // which string_agg leaves out.
    QTest::newRow("an empty value") << "('x', 'y')"
                                    << "x"
                                    << ""
                                    << "x=";
}

void TestSettings::setSetting()
{
    if (!openDatabase())
        QSKIP("no test server (run through ./test.sh)");
    QFETCH(QString, rows);
    QFETCH(QString, token);
    QFETCH(QString, value);
    // An empty list stands for an empty table; VALUES with nothing after it would be a syntax
    // error.
    if (!rows.isEmpty())
        QCOMPARE(m_db->exec({QStringLiteral("INSERT INTO coretest.settings VALUES ") + rows}),
                 QString());
    m_dm->SetSetting(token, value);
    // Gathers the whole table in one text, sorted by token, so an extra or altered row shows as
    // well as a wrong value.
    const db::Result result = m_db->connection().exec(QStringLiteral(
        "SELECT string_agg(token || '=' || value, ';' ORDER BY token) FROM coretest.settings"));
    QTEST(result.text(0, 0), "expected");
    QCOMPARE(m_dm->GetSetting(token), value);
}

// Two users write the same new token at the same moment (the second while the first one's
// transaction is still open): one row remains, with the last value.
void TestSettings::setSettingConcurrently()
{
    if (!openDatabase())
        QSKIP("no test server (run through ./test.sh)");
    // The second user needs a connection of its own: on the shared one both writes would belong to
    // the same transaction. It also gets its own notifier, so the two threads do not share one.
    db::Connection other(m_db->params());
    other.open();
    RecordingNotifier otherNotifier;
    TDM otherDm(other, otherNotifier, m_params, QString());

    // Opened before the first write, so the new row stays uncommitted and invisible to the other
    // connection until commit().
    db::Transaction transaction(m_db->connection());
    m_dm->SetSetting(QStringLiteral("NewToken"), QStringLiteral("first"));
    // An exception that leaves a std::thread's function ends the program, so it is caught there
    // and carried back to be checked after the join.
    std::exception_ptr otherError;
    std::thread writer([&] {
        try {
            otherDm.SetSetting(QStringLiteral("NEWTOKEN"), QStringLiteral("second"));
        } catch (...) {
            otherError = std::current_exception();
        }
    });
    // Gives the writer time to reach its SetSetting() while the first transaction is still open.
    QThread::msleep(300);
    // Commit comes before join: the writer may be waiting for this transaction to end, and joining
    // first would then block for good.
    transaction.commit();
    writer.join();
    QVERIFY(!otherError);
    const db::Result result = m_db->connection().exec(QStringLiteral(
        "SELECT string_agg(token || '=' || value, ';' ORDER BY token) FROM coretest.settings"));
    // The first writer's capitals remain with the second writer's value, as for any token that
    // already exists.
    QCOMPARE(result.text(0, 0), QStringLiteral("NewToken=second"));
}

void TestSettings::settingErrorsReachTheCaller()
{
    if (!openDatabase())
        QSKIP("no test server (run through ./test.sh)");
    // Without its table each of the three calls fails in the database. The error must arrive as a
    // DbError and not also be shown to the user.
    QCOMPARE(m_db->exec({QStringLiteral("DROP TABLE coretest.settings")}), QString());
    QVERIFY_THROWS_EXCEPTION(db::DbError, m_dm->GetSetting(QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(db::DbError, m_dm->SetSetting(QStringLiteral("x"), {}));
    QVERIFY_THROWS_EXCEPTION(db::DbError, m_dm->SettingExists(QStringLiteral("x")));
    QVERIFY(shownTexts(m_notifier).isEmpty());
}

void TestSettings::configRow()
{
    if (!openDatabase())
        QSKIP("no test server (run through ./test.sh)");
    ConfigRow &row = m_dm->fCFG();
    row.open();
    QVERIFY(row.isOpen());
    // An open row over an empty table is a normal state: values read as null and texts as empty,
    // without an exception.
    QVERIFY(!row.hasRow());
    QVERIFY(row.value(QStringLiteral("checkautoupdate")).isNull());
    QCOMPARE(row.statementsVersion(), QString());

    QCOMPARE(m_db->exec({QStringLiteral(
                 "INSERT INTO coretest.config (checkautoupdate, lastversiondbupdate, "
                 "listmultiinstances, statementsversion, tauxtva) "
                 "VALUES (true, '1.0.0', NULL, 'decomptes-2.0.sql', 20.5)")}),
             QString());
    // Opened again without a close() in between, to read the row that has just been inserted.
    row.open();
    QVERIFY(row.hasRow());
    QCOMPARE(row.checkAutoUpdate(), true);
    // The column was inserted as NULL, which reads as false.
    QCOMPARE(row.listMultiInstances(), false);
    QCOMPARE(row.lastVersionDbUpdate(), QStringLiteral("1.0.0"));
    QCOMPARE(row.statementsVersion(), QStringLiteral("decomptes-2.0.sql"));
    // Column names are found whatever their capitals: TauxTVA reads tauxtva.
    QCOMPARE(row.value(QStringLiteral("TauxTVA")).toDouble(), 20.5);
    QCOMPARE(row.prefixBackup(), QString());
    // An unknown column is an error even though a row is present, so a misspelt name is not taken
    // for an empty value.
    QVERIFY_THROWS_EXCEPTION(db::DbError, row.value(QStringLiteral("nosuchcolumn")));
    row.close();
    // Once closed, reading throws, unlike the open row without data at the start of this test.
    QVERIFY_THROWS_EXCEPTION(db::DbError, row.checkAutoUpdate());
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
