/*
 * Feeds argument lists to the two command line readers and compares the fields and messages they
 * produce, without a server or files. Both readers go through the same list, take the arguments
 * they know, pass over the rest and return messages for the user instead of stopping. Some tests
 * put leftover values into the structures beforehand, so the rows also prove that a reading resets
 * those fields. The usage texts are compared word for word in a test of their own.
 */
#include "core/commandlineoptions.h"

#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void connectionOptions_data();
    void connectionOptions();
    void sslModes_data();
    void sslModes();
    void usageRequests_data();
    void usageRequests();
    void programOptions_data();
    void programOptions();
    void usageTexts();
};

// Lets the test table store the enum as a column; it has to stand at file level before the first
// addColumn or QFETCH with that type.
Q_DECLARE_METATYPE(PgSslMode)

// Each row: the arguments, then the fields the connection options must end with.
void TestCommandLine::connectionOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("sslPrefix");
    QTest::addColumn<QString>("rootCA");
    QTest::addColumn<bool>("noCrl");

    // The start-up defaults, so that each row spells out only what its arguments change. The
    // password is the one that connectionOptions passes to copyStartupDefaults.
    const QString db = QStringLiteral("mirvo"), srv = QStringLiteral("localhost"),
                  pg = QStringLiteral("postgres"), pwd = QStringLiteral("defaultpw"),
                  schema = QStringLiteral("mirvo,public"), root = QStringLiteral("rootca.crt");

    QTest::newRow("no arguments keeps the start-up defaults")
        << QStringList() << db << srv << pg << 5432 << pg << pwd << schema << QString() << root
        << false;
    // Only the first equals sign separates key and value: pwd=S3cr=t gives S3cr=t.
    QTest::newRow("every option, values keep their case")
        << QStringList{"db=Ventes",   "srv=Db.Example", "user=Jean",         "port=6543",
                       "owner=Prop",  "pwd=S3cr=t",     "schema=lab,public", "ssl=/certs/me",
                       "root=My.crt", "nocrl"}
        << "Ventes"
        << "Db.Example"
        << "Jean" << 6543 << "Prop"
        << "S3cr=t"
        << "lab,public"
        << "/certs/me"
        << "My.crt" << true;
    QTest::newRow("keys in any case")
        << QStringList{"DB=Base", "SRV=host", "User=x", "PORT=1", "NoCrl"} << "Base"
        << "host"
        << "x" << 1 << pg << pwd << schema << QString() << root << true;
    // Only the user name loses its points; the row above keeps the one in srv=Db.Example.
    QTest::newRow("points are removed from the user")
        << QStringList{"user=jean.dupont"} << db << srv << "jeandupont" << 5432 << pg << pwd
        << schema << QString() << root << false;
    // A port that cannot be read becomes 0 and does not fall back to the default 5432. The
    // trailing blank and the oversized number below end the same way.
    QTest::newRow("a non-numeric port is 0") << QStringList{"port=abc"} << db << srv << pg << 0
                                             << pg << pwd << schema << QString() << root << false;
    QTest::newRow("a port with a trailing blank is 0")
        << QStringList{"port=5433 "} << db << srv << pg << 0 << pg << pwd << schema << QString()
        << root << false;
    // A leading $ marks base 16: 1538 is 4096 + 1280 + 48 + 8 = 5432.
    QTest::newRow("a hexadecimal port") << QStringList{"port=$1538"} << db << srv << pg << 0x1538
                                        << pg << pwd << schema << QString() << root << false;
    // The largest signed 32-bit number is 2147483647; a larger value is treated as unreadable and
    // is not wrapped around.
    QTest::newRow("a port beyond 32 bits is 0")
        << QStringList{"port=99999999999"} << db << srv << pg << 0 << pg << pwd << schema
        << QString() << root << false;
    QTest::newRow("a later argument wins")
        << QStringList{"db=first", "db=second"} << "second" << srv << pg << 5432 << pg << pwd
        << schema << QString() << root << false;
    // nocrl is recognised by its beginning, whereas /help in usageRequests must match as a whole.
    QTest::newRow("nocrl followed by anything")
        << QStringList{"nocrlxyz"} << db << srv << pg << 5432 << pg << pwd << schema << QString()
        << root << true;
    // Keys must match exactly, so database= is not taken for db=. v0api= belongs to the other
    // reader and gives no message here.
    QTest::newRow("unknown arguments are ignored")
        << QStringList{"--verbose", "database=x", "v0api=h:1"} << db << srv << pg << 5432 << pg
        << pwd << schema << QString() << root << false;
    // An empty value replaces the default password; it does not count as a missing argument.
    QTest::newRow("an empty value is taken") << QStringList{"pwd="} << db << srv << pg << 5432 << pg
                                             << QString() << schema << QString() << root << false;
}

void TestCommandLine::connectionOptions()
{
    QFETCH(QStringList, arguments);
    PgConnectParams params;
    // The defaults must be in place before the parsing, which overwrites only the fields that the
    // arguments name, apart from those it resets itself.
    params.copyStartupDefaults(QStringLiteral("defaultpw"));
    params.noCrl = true; // reset by every reading
    const QStringList messages = CommandLineOptions::parseConnectionOptions(arguments, params);
    // Only a request for help yields messages from this reader, and none of the rows contains one.
    QVERIFY(messages.isEmpty());
    QTEST(params.database, "database");
    QTEST(params.server, "server");
    QTEST(params.user, "user");
    QTEST(params.port, "port");
    QTEST(params.owner, "owner");
    QTEST(params.password, "password");
    QTEST(params.schema, "schema");
    QTEST(params.sslPrefix, "sslPrefix");
    QTEST(params.rootCA, "rootCA");
    QTEST(params.noCrl, "noCrl");
}

void TestCommandLine::sslModes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<PgSslMode>("mode");
    QTest::addColumn<bool>("given");

    // An explicit sslmode=require gives the same mode as no argument; only the given flag tells
    // the two apart.
    QTest::newRow("none") << QStringList() << PgSslMode::Require << false;
    QTest::newRow("verifyca") << QStringList{"sslmode=verifyca"} << PgSslMode::VerifyCa << true;
    QTest::newRow("VERIFYFULL") << QStringList{"SSLMODE=VERIFYFULL"} << PgSslMode::VerifyFull
                                << true;
    QTest::newRow("prefer") << QStringList{"sslmode=Prefer"} << PgSslMode::Prefer << true;
    QTest::newRow("allow") << QStringList{"sslmode=allow"} << PgSslMode::Allow << true;
    QTest::newRow("require") << QStringList{"sslmode=require"} << PgSslMode::Require << true;
    // An unknown word is skipped without a message and does not count as a given mode.
    QTest::newRow("libpq's spelling is not a mode")
        << QStringList{"sslmode=verify-full"} << PgSslMode::Require << false;
    // The unknown word undoes neither the mode nor the flag set by the earlier argument.
    QTest::newRow("an unknown word keeps the earlier mode")
        << QStringList{"sslmode=allow", "sslmode=never"} << PgSslMode::Allow << true;
}

void TestCommandLine::sslModes()
{
    QFETCH(QStringList, arguments);
    PgConnectParams params;
    params.sslMode = PgSslMode::VerifyCa; // set back to require by every reading
    params.sslModeGiven = true;
    CommandLineOptions::parseConnectionOptions(arguments, params);
    QTEST(params.sslMode, "mode");
    QTEST(params.sslModeGiven, "given");
}

void TestCommandLine::usageRequests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("connectionUsages");
    QTest::addColumn<int>("programUsages");

    // Both readers see the same arguments and each answers with its own text, hence one message
    // from each.
    QTest::newRow("/?") << QStringList{"/?"} << 1 << 1;
    QTest::newRow("/help") << QStringList{"/help"} << 1 << 1;
    QTest::newRow("/HELP") << QStringList{"/HELP"} << 1 << 1;
    QTest::newRow("/help with more") << QStringList{"/helpme"} << 0 << 0;
    // Each request adds a text, so /? and /Help make two; db=x between them adds none.
    QTest::newRow("twice") << QStringList{"/?", "db=x", "/Help"} << 2 << 2;
    QTest::newRow("none") << QStringList{"db=x"} << 0 << 0;
}

void TestCommandLine::usageRequests()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, connectionUsages);
    QFETCH(int, programUsages);
    PgConnectParams params;
    const QStringList connection = CommandLineOptions::parseConnectionOptions(arguments, params);
    // The count is checked first, because the loop below would pass on an empty list.
    QCOMPARE(connection.size(), connectionUsages);
    for (const QString &message : connection)
        QCOMPARE(message, CommandLineOptions::connectionUsageText());
    ProgramOptions options;
    // The time serves only the %DATE% marker, which no row uses here, so the current time cannot
    // affect the result.
    const QStringList program =
        CommandLineOptions::parseProgramOptions(arguments, QDateTime::currentDateTime(), options);
    QCOMPARE(program.size(), programUsages);
    for (const QString &message : program)
        QCOMPARE(message, CommandLineOptions::programUsageText());
}

void TestCommandLine::programOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("v0Api");
    QTest::addColumn<int>("v0Port");
    QTest::addColumn<QString>("v1Api");
    QTest::addColumn<int>("v1Port");
    QTest::addColumn<QString>("backupName");
    QTest::addColumn<QStringList>("messages");

    // The exact text returned for the old api= argument, whatever its value and case.
    const QString refused =
        QStringLiteral("api= is no longer valid. Use v0api= and/or v1api= instead");

    QTest::newRow("nothing") << QStringList() << QString() << 0 << QString() << 0 << QString()
                             << QStringList();
    QTest::newRow("host and port") << QStringList{"v0api=myhost:8443"} << "myhost" << 8443
                                   << QString() << 0 << QString() << QStringList();
    // Without a port the field stays 0, and the key is accepted in capitals.
    QTest::newRow("host alone") << QStringList{"V1API=myhost"} << QString() << 0 << "myhost" << 0
                                << QString() << QStringList();
    QTest::newRow("escaped colon in the host") << QStringList{"v0api=a\\:b:80"} << "a:b" << 0
                                               << QString() << 0 << QString() << QStringList();
    // The port is split off after the last colon, and the scheme stays part of the stored host.
    QTest::newRow("whole address")
        << QStringList{"v0api=https://127.0.0.1:18443"} << "https://127.0.0.1" << 18443 << QString()
        << 0 << QString() << QStringList();
    // A whole address is normalised: scheme and host become lower case and the final slash is
    // dropped.
    QTest::newRow("whole address without a port")
        << QStringList{"V1API=HTTPS://Auth.Example/"} << QString() << 0 << "https://auth.example"
        << 0 << QString() << QStringList();
    // %1 receives the whole argument as typed, including its key.
    const QString refusedAddress = QStringLiteral(
        "%1 : adresse refusée (seule une adresse https:// sans chemin, ou hôte:port, est admise)");
    // A refused address leaves both host and port unset, so nothing of it is used.
    QTest::newRow("plain http is refused")
        << QStringList{"v0api=http://h:80"} << QString() << 0 << QString() << 0 << QString()
        << QStringList{refusedAddress.arg("v0api=http://h:80")};
    QTest::newRow("a path is refused")
        << QStringList{"v1api=https://h:8443/base"} << QString() << 0 << QString() << 0 << QString()
        << QStringList{refusedAddress.arg("v1api=https://h:8443/base")};
    // Only the port is lost: the host is kept, the port becomes 0 and no message is given.
    QTest::newRow("non-numeric port")
        << QStringList{"v1api=h:xx"} << QString() << 0 << "h" << 0 << QString() << QStringList();
    // The refusal does not end the reading; the v0api= that follows is still taken, with host h
    // and port 2.
    QTest::newRow("api= is refused, the start goes on")
        << QStringList{"api=old:1", "v0api=h:2"} << "h" << 2 << QString() << 0 << QString()
        << QStringList{refused};
    QTest::newRow("API= in capitals") << QStringList{"API=x"} << QString() << 0 << QString() << 0
                                      << QString() << QStringList{refused};
    // The marker becomes date and time with leading zeros: 12 April 2025, 9:30:05 gives
    // 20250412-093005.
    QTest::newRow("backup with the marker")
        << QStringList{"backup=/save/db_%DATE%.backup"} << QString() << 0 << QString() << 0
        << "/save/db_20250412-093005.backup" << QStringList();
    QTest::newRow("backup that is only the marker")
        << QStringList{"BACKUP=%DATE%"} << QString() << 0 << QString() << 0 << "20250412-093005"
        << QStringList();
    QTest::newRow("only the first marker is replaced")
        << QStringList{"backup=%DATE%_%DATE%"} << QString() << 0 << QString() << 0
        << "20250412-093005_%DATE%" << QStringList();
    // The key backup= may be in any case, but the marker must be written in capitals.
    QTest::newRow("the marker in another case stays")
        << QStringList{"backup=x_%date%"} << QString() << 0 << QString() << 0 << "x_%date%"
        << QStringList();
}

void TestCommandLine::programOptions()
{
    QFETCH(QStringList, arguments);
    ProgramOptions options;
    // Must be gone after the reading: rows without a backup argument expect an empty name.
    options.backupName = QStringLiteral("left over");
    // The caller supplies the time, so a fixed moment makes the expected file names reproducible.
    const QDateTime now(QDate(2025, 4, 12), QTime(9, 30, 5));
    const QStringList messages = CommandLineOptions::parseProgramOptions(arguments, now, options);
    QTEST(options.v0Api, "v0Api");
    QTEST(options.v0Port, "v0Port");
    QTEST(options.v1Api, "v1Api");
    QTEST(options.v1Port, "v1Port");
    QTEST(options.backupName, "backupName");
    QTEST(messages, "messages");
}

void TestCommandLine::usageTexts()
{
    // usageRequests compares the messages with these same functions, so the wording itself is
    // pinned down only here, down to the final line break.
    QCOMPARE(CommandLineOptions::connectionUsageText(),
             QStringLiteral("db=<Database name>\nsrv=<Server name or address>\nuser=<User name>\n"
                            "schema=<Schema name>\nowner=<Role name for DDL>\npwd=<Passwrd>\n"
                            "root=<root-ca.crt>\nssl=<prefix>\nbackup=<filename_%DATE%>\n"
                            "sslmode=VERIFYCA|REQUIRE|PREFER|ALLOW|VERIFYFULL\nnocrl\n"));
    QCOMPARE(CommandLineOptions::programUsageText(),
             QStringLiteral("db=<Database name>\nsrv=<Server name or address>\nuser=<User name>\n"
                            "pwd=<Passwrd>\nssl=<prefix>\nschema=<schema>\nbackup=xxx%DATE%\n"));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
