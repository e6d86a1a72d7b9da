// The backup and the restore against the throw-away server, and what the dump and restore
// programs are given.
#include "tests/admin/admintestdb.h"

#include "admin/databasebackup.h"
#include "admin/databaserestore.h"
#include "admin/pgclienttool.h"
#include "admin/tfbackup.h"
#include "admin/tfrestore.h"

#include "platform/db/query.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <zip.h>

namespace {

// For the tests that run the real pg_dump and pg_restore. Tests that use a script in their place
// pass a folder under m_dir instead.
const QString ToolsFolder = QStringLiteral("/usr/lib/postgresql/15/bin");
// A fixed moment, so generated names can be compared whole: it gives the suffix 20250303140509.
const QDateTime Clock(QDate(2025, 3, 3), QTime(14, 5, 9));

// QSKIP returns from the function it stands in, so the macro has to be used directly in a test
// function; in a helper the test itself would carry on.
#define REQUIRE_SCHEMA()                                                                           \
    do {                                                                                           \
        if (!TestServer::isAvailable() || AdminTestDb::schemaTemplate().isEmpty())                 \
            QSKIP("no test server with the product's schema");                                     \
    } while (false)

// Per table of the program's schemas: the row count and the md5 of the ordered rows.
QMap<QString, QString> fingerprint(db::Connection &connection)
{
    QMap<QString, QString> prints;
    // quote_ident makes each name fit to be pasted into the second query as it is. Views are left
    // out by the table_type condition, so rows written through a view show up under the table
    // behind it.
    const db::Result tables = connection.exec(
        QStringLiteral("SELECT quote_ident(table_schema) || '.' || quote_ident(table_name) FROM "
                       "information_schema.tables WHERE table_schema IN ('mirvo', 'public') AND "
                       "table_type = 'BASE TABLE' ORDER BY 1"));
    for (int row = 0; row < tables.rowCount(); ++row) {
        const QString table = tables.text(row, 0);
        // Rows are hashed in the order of their text, so two copies with the same rows in a
        // different physical order give the same print. string_agg over no rows is null, and null
        // would swallow the whole concatenation; with coalesce an empty table gives "0:", and one
        // with two rows gives "2:" and the hash.
        const db::Result print = connection.exec(
            QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(r::text, '|' ORDER "
                           "BY r::text)), '') FROM %1 r")
                .arg(table));
        prints.insert(table, print.text(0, 0));
    }
    return prints;
}

QString writeZip(const QString &path, const QByteArray &script)
{
    // The function answers with an empty string on success and the name of the failed step
    // otherwise, so a caller compares the result with QString() and sees the step in the test
    // output.
    int error = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return QStringLiteral("zip_open failed");
    // The last argument 0 leaves the buffer with the caller. libzip reads it only at zip_close, so
    // `script` must stay alive and unchanged until then.
    zip_source_t *source = zip_source_buffer(archive, script.constData(), script.size(), 0);
    if (!source || zip_file_add(archive, "backup.sql", source, ZIP_FL_ENC_UTF_8) < 0) {
        // A successful zip_file_add hands the source over to the archive; after a failure it still
        // belongs to this function and has to be released here. zip_discard then drops the archive
        // without writing a file.
        zip_source_free(source);
        zip_discard(archive);
        return QStringLiteral("zip_file_add failed");
    }
    return zip_close(archive) == 0 ? QString() : QStringLiteral("zip_close failed");
}

// A stand-in for a client program: it writes its arguments, its environment and the secret
// files it was given to `report`, and creates the file named after -f.
void writeFakeTool(const QString &folder, const QString &name, const QString &report)
{
    QFile script(QDir(folder).filePath(name));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // `prev` holds the argument before the current one, so the file is created when "-f" has just
    // gone by. The secret files are copied into the report while the script runs, because they are
    // gone once the run is over. The line sent to stderr plays the part of the verbose output that
    // has to reach the log. QString::arg replaces only %1; %s and %a stay for the shell.
    script.write(QStringLiteral("#!/bin/sh\n"
                                "{\n"
                                "  prev=\n"
                                "  for a in \"$@\"; do printf 'ARG:%s\\n' \"$a\"; [ \"$prev\" = "
                                "\"-f\" ] && : > \"$a\"; "
                                "prev=$a; done\n"
                                "  env | sed 's/^/ENV:/'\n"
                                "  echo \"PASSMODE:$(stat -c %a \"$PGPASSFILE\")\"\n"
                                "  printf 'PASS:%s\\n' \"$(cat \"$PGPASSFILE\")\"\n"
                                "  [ -n \"$PGSERVICEFILE\" ] && echo \"SERVICEMODE:$(stat -c %a "
                                "\"$PGSERVICEFILE\")\" && sed 's/^/SERVICE:/' \"$PGSERVICEFILE\"\n"
                                "} > '%1'\n"
                                "echo 'pg_dump: dumping contents of table \"mirvo.titres\"' >&2\n"
                                "exit 0\n")
                     .arg(report)
                     .toUtf8());
    // Closed before anyone runs it: the text has to be on disk, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
}

QStringList linesWith(const QString &report, const QString &prefix)
{
    QFile file(report);
    // A report that can't be read gives an empty list, the same as a report without such lines. A
    // test that expects no lines therefore also needs a check that the report was written, such as
    // the comparison of the arguments.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The colon is part of the prefix and keeps similar ones apart: "PASS:" doesn't match
        // "PASSMODE:600", and "SERVICE:" doesn't match "SERVICEMODE:600".
        if (line.startsWith(prefix))
            lines.append(line.mid(prefix.size()));
    }
    return lines;
}

} // namespace

// One temporary folder serves the whole run, since m_dir lives as long as the object. Tests
// therefore use file names of their own, and the rows of a data-driven test write the same names
// again.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, and cleanup() after it, also
    // when the test failed. A backup without a given path lands in the current folder, so that
    // folder is moved into m_dir.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void cleanup() { QDir::setCurrent(m_previousFolder); }

    void backupNames_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("name");
        // A configured prefix is followed by two underscores; the fallback MIRVO in the next rows
        // by one.
        QTest::newRow("configured prefix") << "SAVE"
                                           << "prod"
                                           << "SAVE__prod_20250303140509";
        QTest::newRow("no prefix") << ""
                                   << "prod"
                                   << "MIRVO_prod_20250303140509";
        // A prefix of spaces only counts as none.
        QTest::newRow("blank prefix") << "  "
                                      << "prod"
                                      << "MIRVO_prod_20250303140509";
        // The slashes go, which leaves "....etcx", and the leading dots go too, so the name can't
        // lead out of its folder.
        QTest::newRow("separators") << "../../etc/x"
                                    << "prod"
                                    << "etcx__prod_20250303140509";
        // Backslashes are treated like slashes, and the database name is cleared of separators
        // too: "a/b" becomes "ab".
        QTest::newRow("backslashes") << "..\\..\\S"
                                     << "a/b"
                                     << "S__ab_20250303140509";
        // Inside the name a run of dots shrinks to one, so a version-like prefix stays readable.
        QTest::newRow("dots kept single") << "v1..2"
                                          << "prod"
                                          << "v1.2__prod_20250303140509";
    }
    void backupNames()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, database);
        // QTEST compares with the "name" column of the current row. The time is passed in, so no
        // server and no real clock are involved.
        QTEST(DatabaseBackup::buildName(prefix, database, Clock), "name");
    }

    void dumpAndRestoreIntoAFreshDatabase()
    {
        REQUIRE_SCHEMA();
        AdminTestDb source;
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        db::Connection &connection = source.connection();
        // An accent and double quotes, to show that encoding and quoting survive the round trip.
        connection.exec(QStringLiteral(
            "INSERT INTO settings (token, value) VALUES ('admin.test', 'é \"quoted\"')"));
        // Two rows, one of them with a NULL. The count is what the "2:" check below relies on.
        connection.exec(QStringLiteral("INSERT INTO tasks (tasktype, attributes) VALUES "
                                       "('EMAIL', '{\"a\": 1}'), ('EMAIL', NULL)"));
        // This row and the next go through views into the work tables. Without them those tables
        // would be empty from the start, and finding them empty after the restore would prove
        // nothing.
        connection.exec(QStringLiteral("INSERT INTO debug DEFAULT VALUES"));
        connection.exec(QStringLiteral("INSERT INTO tmperrors DEFAULT VALUES"));
        const QMap<QString, QString> original = fingerprint(connection);
        // Guards the comparison itself: it shows that fingerprint() sees this table and the rows
        // just inserted.
        QVERIFY(original.value(QStringLiteral("mirvo.tasks")).startsWith(QLatin1String("2:")));

        RecordingNotifier notifier;
        PgClientTool tool(ToolsFolder, source.params());
        DatabaseBackup backup(tool, notifier);
        backup.setDatabaseName(source.name());
        backup.setPrefixReader([] { return QStringLiteral("SAVE"); });
        backup.setClock([] { return Clock; });
        // The folder doesn't exist yet. The size check on logPath() further down holds only if the
        // backup creates it.
        backup.setLogFolder(m_dir.filePath(QStringLiteral("logs")));
        QStringList statuses;
        backup.setStatusReceiver([&statuses](const QString &text) { statuses.append(text); });
        // With an empty path the name is put together from the prefix, the database and the clock,
        // and the file goes into the current folder, which init() set to m_dir.
        const QString file = backup.DoBackup(QString());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
        QCOMPARE(file, m_dir.filePath("SAVE__" + source.name() + "_20250303140509.backup"));
        QVERIFY(QFileInfo(file).size() > 0);
        // The dump is written under the name with ".part" and gets its final name at the end, so a
        // finished backup leaves no ".part" file.
        QVERIFY(!QFile::exists(file + ".part"));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert), QStringList{file});
        QCOMPARE(statuses.first(), QStringLiteral("Sauvegarde en cours..."));
        QCOMPARE(statuses.last(), QStringLiteral("Sauvegarde effectuée"));
        QVERIFY(statuses.size() > 3); // the dump program's lines on the way
        QVERIFY(QFileInfo(backup.logPath()).size() > 0);

        // Into an empty database: what the dump holds is all there is.
        AdminTestDb target(QStringLiteral("template0"));
        QVERIFY2(target.isValid(), qPrintable(target.error()));
        // The connection parameters carry the database name, so the target needs a tool of its
        // own; `tool` would restore into the source.
        PgClientTool targetTool(ToolsFolder, target.params());
        DatabaseRestore restore(target.connection(), targetTool, notifier);
        notifier.clear();
        // The restore asks before it acts, so the answer has to be queued before the call.
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(restore.restore(file));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert),
                 QStringList{QStringLiteral("Restauration effectuée")});
        // The result is read in a new session, so nothing depends on what the session used during
        // the restore still holds.
        target.connection().close();
        target.connection().open();
        QMap<QString, QString> restored = fingerprint(target.connection());
        // The work tables (each user's rows, under the views debug and tmperrors) come back
        // defined and empty.
        for (const QString &work :
             {QStringLiteral("mirvo.tmpw_debug"), QStringLiteral("mirvo.tmpw_errors")}) {
            QVERIFY2(restored.contains(work), qPrintable(work));
            QCOMPARE(restored.value(work), QStringLiteral("0:"));
            // The source did have rows here, so the empty table comes from the dump leaving them
            // out.
            QVERIFY(original.value(work) != QLatin1String("0:"));
            restored.remove(work);
        }
        QMap<QString, QString> expected = original;
        expected.remove(QStringLiteral("mirvo.tmpw_debug"));
        expected.remove(QStringLiteral("mirvo.tmpw_errors"));
        // The table lists are compared first, because value() returns an empty string for a
        // missing key and would hide which side lacks the table. QMap keeps its keys sorted, so
        // the two lists line up.
        QCOMPARE(restored.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(restored.value(it.key()) == it.value(), qPrintable(it.key()));

        // Over the database it was made from, changed since: back as it was.
        connection.exec(QStringLiteral("DELETE FROM tasks"));
        // With the DELETE above and the CREATE below, this covers three kinds of change: rows
        // lost, values altered, and a table the dump knows nothing of.
        connection.exec(QStringLiteral("UPDATE settings SET value = 'changed'"));
        connection.exec(QStringLiteral("CREATE TABLE mirvo.added_later (id integer)"));
        notifier.clear();
        notifier.queueConfirm(ConfirmResult::Yes);
        DatabaseRestore over(connection, tool, notifier);
        // Kept in a variable so that the restore has finished before the message is built. Written
        // inside QVERIFY2, the error list could be read before the call had filled it.
        const bool overDone = over.restore(file);
        QVERIFY2(overDone, qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join("\n")));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
        QMap<QString, QString> again = fingerprint(connection);
        // The restore replaces what is in the dump and leaves other tables alone. A table that had
        // been dropped would give an empty string here, not "0:". take() also removes the entry,
        // so the rest can be compared with `expected`.
        QCOMPARE(again.take(QStringLiteral("mirvo.added_later")), QStringLiteral("0:"));
        again.remove(QStringLiteral("mirvo.tmpw_debug"));
        again.remove(QStringLiteral("mirvo.tmpw_errors"));
        QCOMPARE(again, expected);
    }

    void aGivenPathIsKept()
    {
        REQUIRE_SCHEMA();
        AdminTestDb source;
        QVERIFY2(source.isValid(), qPrintable(source.error()));
        RecordingNotifier notifier;
        PgClientTool tool(ToolsFolder, source.params());
        DatabaseBackup backup(tool, notifier);
        backup.setLogFolder(m_dir.path());
        bool prefixRead = false;
        // The reader only notes that it was asked: with a path given, no name is built and the
        // prefix isn't needed.
        backup.setPrefixReader([&prefixRead] {
            prefixRead = true;
            return QStringLiteral("SAVE");
        });
        // Spaces in the name and no extension: the path must reach the dump program as one
        // argument, and ".backup" is added to it, giving "base du soir.backup".
        const QString path = m_dir.filePath(QStringLiteral("nightly/base du soir"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("nightly"))));
        QCOMPARE(backup.DoBackup(path), path + ".backup");
        QVERIFY(!prefixRead);
        QVERIFY(QFileInfo(path + ".backup").size() > 0);
    }

    void failuresAreReportedAndChangeNothing_data()
    {
        QTest::addColumn<QString>("failure");
        // The first two rows spoil the connection of the client program and use a good file; the
        // third uses a good connection and spoils the file.
        QTest::newRow("wrong password") << "password";
        QTest::newRow("stopped server") << "server";
        QTest::newRow("truncated file") << "truncated";
    }
    void failuresAreReportedAndChangeNothing()
    {
        REQUIRE_SCHEMA();
        QFETCH(QString, failure);
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        // The dump holds 'before' and the database later holds 'after'. A restore that took effect
        // in spite of the failure would bring 'before' back and change the fingerprint.
        database.connection().exec(
            QStringLiteral("INSERT INTO settings (token, value) VALUES ('marker', 'before')"));
        RecordingNotifier notifier;

        // A good backup of the same database, altered afterwards, to restore from.
        PgClientTool good(ToolsFolder, database.params());
        DatabaseBackup backup(good, notifier);
        backup.setLogFolder(m_dir.path());
        const QString file = backup.DoBackup(m_dir.filePath(QStringLiteral("good")));
        QVERIFY(!file.isEmpty());
        database.connection().exec(
            QStringLiteral("UPDATE settings SET value = 'after' WHERE token = 'marker'"));
        // Taken after the update, since this is the state a failed restore has to leave untouched.
        const QMap<QString, QString> before = fingerprint(database.connection());

        db::ConnectionParams params = database.params();
        QString restored = file;
        if (failure == QLatin1String("password")) {
            // Only the client program gets the wrong value. database.connection() was opened with
            // the right ones and stays usable for the fingerprint afterwards.
            params.password = QStringLiteral("not the password");
        } else if (failure == QLatin1String("server")) {
            params.port = 1; // nothing listens there
        } else {
            QFile dump(file);
            QVERIFY(dump.open(QIODevice::ReadOnly));
            const QByteArray content = dump.readAll();
            dump.close();
            restored = m_dir.filePath(QStringLiteral("cut.backup"));
            QFile cut(restored);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            // Two thirds from the start, so a file of 9000 bytes is cut to 6000 and still begins
            // like a dump. `cut` is closed at the end of this block, so its bytes are on disk
            // before the restore reads it.
            cut.write(content.left(content.size() * 2 / 3));
        }
        PgClientTool tool(ToolsFolder, params);

        notifier.clear();
        notifier.queueConfirm(ConfirmResult::Yes);
        DatabaseRestore restore(database.connection(), tool, notifier);
        QStringList memo;
        restore.setErrorReceiver([&memo](const QString &text) { memo.append(text); });
        QVERIFY(!restore.restore(restored));
        // The user gets one message for the whole failure; the details go to the memo through the
        // error receiver.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Alert).isEmpty());
        QVERIFY(!memo.isEmpty());
        QCOMPARE(fingerprint(database.connection()), before);

        // In the truncated case the tool has valid parameters, so a backup with it would succeed
        // and there is no failure to check.
        if (failure != QLatin1String("truncated")) {
            // The backup fails the same way, and leaves no file behind.
            notifier.clear();
            DatabaseBackup failing(tool, notifier);
            failing.setLogFolder(m_dir.path());
            const QString target = m_dir.filePath(QStringLiteral("failed"));
            QCOMPARE(failing.DoBackup(target), QString());
            const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
            QCOMPARE(errors.size(), 1);
            // The message carries the exit code of pg_dump, here 1, and the path of the log where
            // its output can be read.
            QVERIFY2(errors.first().contains(QStringLiteral("résultat = 1")),
                     qPrintable(errors.first()));
            QVERIFY(errors.first().contains(QDir::toNativeSeparators(failing.logPath())));
            QVERIFY(!QFile::exists(target + ".backup"));
            // Neither the final file nor the partial one may remain, or a broken dump could be
            // taken for a good one.
            QVERIFY(!QFile::exists(target + ".backup.part"));
        }
    }

    void whatTheChildIsGiven_data()
    {
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("databaseArgument");
        // The database is passed as a connection string with the name in quotes, not as a bare
        // name.
        QTest::newRow("password only") << ""
                                       << "prod"
                                       << "dbname='prod'";
        QTest::newRow("encrypted key") << "key:pass"
                                       << "prod"
                                       << "dbname='prod'";
        QTest::newRow("name like options") << ""
                                           << "x host=evil' \\y"
                                           << "dbname='x host=evil\\' \\\\y'";
    }
    void whatTheChildIsGiven()
    {
        QFETCH(QString, keyPassword);
        QFETCH(QString, database);
        QFETCH(QString, databaseArgument);
        const QString tools = m_dir.filePath(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        const QString report = m_dir.filePath(QStringLiteral("report.txt"));
        // The script has to bear the name pg_dump, because the tool is given only a folder and
        // looks for the program there.
        writeFakeTool(tools, QStringLiteral("pg_dump"), report);

        db::ConnectionParams params;
        params.host = QStringLiteral("db.example");
        params.port = 5433;
        params.database = database;
        params.user = QStringLiteral("alice");
        // Contains a colon and a backslash, the two characters that must be escaped in a libpq
        // password file.
        params.password = QStringLiteral("se:cr\\et");
        params.sslMode = QStringLiteral("verify-full");
        params.sslRootCert = QStringLiteral("/certs/root.crt");
        params.sslCert = QStringLiteral("/certs/alice.crt");
        params.sslKey = QStringLiteral("/certs/alice.key");
        params.sslPassword = keyPassword;
        // Our own environment names another server and password: neither reaches the child,
        // and ours stays as it was.
        qputenv("PGPASSWORD", "ours");
        qputenv("PGHOST", "elsewhere");
        RecordingNotifier notifier;
        PgClientTool tool(tools, params);
        DatabaseBackup backup(tool, notifier);
        backup.setLogFolder(m_dir.path());
        const QString file = backup.DoBackup(m_dir.filePath(QStringLiteral("out")));
        // Read back before they are unset: the backup has to change the child's copy of the
        // environment, not the one of this process.
        QCOMPARE(qgetenv("PGPASSWORD"), QByteArray("ours"));
        QCOMPARE(qgetenv("PGHOST"), QByteArray("elsewhere"));
        // The environment belongs to the whole process, so later tests and the programs they start
        // would inherit these values.
        qunsetenv("PGPASSWORD");
        qunsetenv("PGHOST");
        QCOMPARE(file, m_dir.filePath(QStringLiteral("out.backup")));

        const QStringList arguments = linesWith(report, QStringLiteral("ARG:"));
        // The complete list in its order, so an extra argument fails the test as much as a missing
        // one. "-F c" selects the custom format and "-Z 9" the strongest compression. The two
        // exclusions keep the definitions and drop the rows: "*.tmp*" matches mirvo.tmpw_debug,
        // for example, in whatever schema it stands.
        QCOMPARE(arguments,
                 (QStringList{"-v", "-F", "c", "-Z", "9", "-f", file + ".part",
                              "--exclude-table-data=*.tmp*", "--exclude-table-data=*.debug",
                              "--host", "db.example", "--port", "5433", "--username", "alice",
                              "--dbname", databaseArgument}));
        const QStringList environment = linesWith(report, QStringLiteral("ENV:"));
        QVERIFY(!environment.contains(QStringLiteral("PGHOST=elsewhere")));
        // Anchored at the start of the line, so the text inside the value of some other variable
        // doesn't count. The password travels in the file named by PGPASSFILE instead.
        QVERIFY(environment.filter(QRegularExpression(QStringLiteral("^PGPASSWORD="))).isEmpty());
        QVERIFY(environment.contains(QStringLiteral("PGSSLMODE=verify-full")));
        QVERIFY(environment.contains(QStringLiteral("PGSSLROOTCERT=/certs/root.crt")));
        QVERIFY(environment.contains(QStringLiteral("PGSSLCERT=/certs/alice.crt")));
        QVERIFY(environment.contains(QStringLiteral("PGSSLKEY=/certs/alice.key")));
        // Arguments can be seen in the process list, so neither password may appear there or in
        // the environment.
        for (const QString &line : environment + arguments) {
            QVERIFY2(!line.contains(QLatin1String("se:cr")), qPrintable(line));
            // Each line contains the empty string, so without this condition the rows without a
            // key password would fail.
            if (!keyPassword.isEmpty())
                QVERIFY2(!line.contains(keyPassword), qPrintable(line));
        }
        // libpq ignores a password file that group or others can access, so any wider mode would
        // make the login fail.
        QCOMPARE(linesWith(report, QStringLiteral("PASSMODE:")), QStringList{"600"});
        // The four stars stand for host, port, database and user; the last field is the password.
        // In it se:cr\et is written as se\:cr\\et, since a bare colon would end the field.
        QCOMPARE(linesWith(report, QStringLiteral("PASS:")), QStringList{"*:*:*:*:se\\:cr\\\\et"});
        // libpq has no environment variable for the password of a client key, so it goes through a
        // service file. Without such a password no service file is made.
        if (keyPassword.isEmpty()) {
            QVERIFY(linesWith(report, QStringLiteral("SERVICEMODE:")).isEmpty());
        } else {
            QCOMPARE(linesWith(report, QStringLiteral("SERVICEMODE:")), QStringList{"600"});
            QVERIFY(linesWith(report, QStringLiteral("SERVICE:"))
                        .contains("sslpassword=" + keyPassword));
            QVERIFY(environment.contains(QStringLiteral("PGSERVICE=mirvo")));
        }
        // The secret files went with the run.
        const QString passfile = tool.lastEnvironment().value(QStringLiteral("PGPASSFILE"));
        // An empty path doesn't exist either, so without this check the next line would pass even
        // if no password file had been named.
        QVERIFY(!passfile.isEmpty());
        QVERIFY(!QFile::exists(passfile));
        // The folder that held the secret files has to go as well, not just the files.
        QVERIFY(!QFileInfo::exists(QFileInfo(passfile).absolutePath()));
        // The program's lines reached the log.
        QFile log(backup.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("dumping contents of table"));
    }

    void theBackupWindowCanBeStopped()
    {
        const QString tools = m_dir.filePath(QStringLiteral("slowtools"));
        QVERIFY(QDir().mkpath(tools));
        QFile script(QDir(tools).filePath(QStringLiteral("pg_dump")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // `exec` puts sleep in the place of the shell, so stopping the child stops the sleep
        // itself; otherwise it could live on and hold the output pipe open. The 30 seconds are
        // longer than the limit checked below, so a backup that merely waits fails the test.
        script.write("#!/bin/sh\necho 'pg_dump: reading schemas' >&2\nexec sleep 30\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
        RecordingNotifier notifier;
        // No server is needed: the script never connects, so empty parameters and an empty prefix
        // will do.
        TFBackup window(
            PgClientTool(tools, db::ConnectionParams{}), [] { return QString(); },
            QStringLiteral("prod"), notifier);
        window.backup().setLogFolder(m_dir.path());
        window.show();
        bool closeRefused = false;
        QString status;
        // DoBackup() doesn't return until the backup has ended, so the clicks are planned
        // beforehand and happen only because it keeps handling events while it waits. The 500 ms
        // give the script time to print its line. The variables captured by reference outlive the
        // call.
        QTimer::singleShot(500, &window, [&] {
            closeRefused = !window.close(); // refused while the dump runs
            // Read before the click on Cancel, which may put another text in the label.
            status = window.statusLabel()->text();
            QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
        });
        QElapsedTimer clock;
        clock.start();
        const QString target = m_dir.filePath(QStringLiteral("stopped"));
        QCOMPARE(window.DoBackup(target), QString());
        // Well under the 30 seconds of the script, so the child was stopped and not waited for.
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(closeRefused);
        QCOMPARE(status, QStringLiteral("pg_dump: reading schemas"));
        // Stopping is the user's own choice, so it is told as a warning and not as an error.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Warning),
                 QStringList{"Sauvegarde interrompue : aucun fichier n'a été écrit."});
        QVERIFY(!QFile::exists(target + ".backup"));
        QVERIFY(!QFile::exists(target + ".backup.part"));
        QVERIFY(!window.isVisible()); // the window goes once the backup ended
    }

    void aMissingDumpProgramIsReported()
    {
        RecordingNotifier notifier;
        // The folder is never created, so the program can't be found. Nothing gets as far as a
        // connection, and empty parameters are enough.
        PgClientTool tool(m_dir.filePath(QStringLiteral("nowhere")), db::ConnectionParams{});
        DatabaseBackup backup(tool, notifier);
        QCOMPARE(backup.DoBackup(m_dir.filePath(QStringLiteral("x"))), QString());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).first().contains("pg_dump absent"));
    }

    void aZipScriptRestoresOwnedByTheRestoringRole()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        // The role has to exist for the owner check below to mean something: a change of owner
        // that was run could then take effect and be seen.
        TestServer::exec(QStringLiteral("postgres"),
                         QStringLiteral("CREATE ROLE mirvo_admin_other"));
        const QString zip = m_dir.filePath(QStringLiteral("earlier.zip"));
        // The owner statement comes in both upper and lower case, as both spellings have to be
        // left out. The view stands after the failing CREATE, so its presence shows that the
        // script went on.
        QCOMPARE(writeZip(zip, "CREATE TABLE public.ziptest (id integer);\n"
                               "INSERT INTO public.ziptest VALUES (1), (2);\n"
                               "ALTER TABLE public.ziptest OWNER TO mirvo_admin_other;\n"
                               "alter table public.ziptest owner to mirvo_admin_other;\n"
                               "CREATE TABLE public.ziptest (id integer);\n"
                               "CREATE VIEW public.zipview AS SELECT id FROM public.ziptest;\n"),
                 QString());
        RecordingNotifier notifier;
        notifier.queueConfirm(ConfirmResult::Yes);
        PgClientTool tool(ToolsFolder, database.params());
        DatabaseRestore restore(database.connection(), tool, notifier);
        QStringList memo;
        restore.setErrorReceiver([&memo](const QString &text) { memo.append(text); });
        QVERIFY(restore.restore(zip));
        // The second CREATE fails and is passed over; the rest ran.
        QCOMPARE(memo.size(), 1);
        QVERIFY(memo.first().contains(QLatin1String("CREATE TABLE public.ziptest")));
        // Single failed statements don't make the restore fail; restore() returns true and the
        // message gives their number.
        QCOMPARE(
            notifier.texts(RecordingNotifier::Kind::Alert),
            QStringList{QStringLiteral("Restauration effectuée : 1 instruction(s) en erreur")});
        const db::Result owners = database.connection().exec(QStringLiteral(
            "SELECT (SELECT tableowner FROM pg_tables WHERE tablename = 'ziptest'), "
            "(SELECT viewowner FROM pg_views WHERE viewname = 'zipview'), current_user, "
            "(SELECT count(*) FROM public.ziptest)"));
        // Columns 0 and 1 are the owners of the table and the view, column 2 is the role of this
        // session, and all three must be the same.
        QCOMPARE(owners.text(0, 0), owners.text(0, 2));
        QCOMPARE(owners.text(0, 1), owners.text(0, 2));
        // Both rows are still there, so the failed second CREATE didn't undo the statements before
        // it.
        QCOMPARE(owners.toInt(0, 3), 2);
        // Nothing was extracted beside the program or in the current folder.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("backup.sql"))));
    }

    void anUpperCaseExtensionIsAZip()
    {
        REQUIRE_SCHEMA();
        AdminTestDb database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        // Only the extension of the file name counts, and its case matters. Dots in a folder name
        // play no part, neither in "/a/b.c" nor in "/a.backup".
        QVERIFY(DatabaseRestore::isDumpFile(QStringLiteral("/a/b.c/x.backup")));
        QVERIFY(!DatabaseRestore::isDumpFile(QStringLiteral("/a/x.BACKUP")));
        QVERIFY(!DatabaseRestore::isDumpFile(QStringLiteral("/a.backup/x")));
        const QString file = m_dir.filePath(QStringLiteral("NIGHT.BACKUP"));
        QFile dump(file);
        QVERIFY(dump.open(QIODevice::WriteOnly));
        // PGDMP is how a custom-format dump begins. A choice made by content would start
        // pg_restore; the choice is made by name, so the file is opened as a zip and refused.
        dump.write("PGDMP not a zip");
        dump.close();
        RecordingNotifier notifier;
        notifier.queueConfirm(ConfirmResult::Yes);
        PgClientTool tool(ToolsFolder, database.params());
        DatabaseRestore restore(database.connection(), tool, notifier);
        QVERIFY(!restore.restore(file));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).first().contains("archive"));
        QVERIFY(tool.lastArguments().isEmpty()); // pg_restore never ran
    }

    void cancelOnTheWarningChangesNothing()
    {
        RecordingNotifier notifier;
        notifier.queueConfirm(ConfirmResult::Cancel);
        // Never opened: after Cancel the restore has to return before it uses the connection, so
        // this test needs no server.
        db::Connection unused;
        PgClientTool tool(ToolsFolder, db::ConnectionParams{});
        DatabaseRestore restore(unused, tool, notifier);
        QStringList statuses;
        restore.setStatusReceiver([&statuses](const QString &text) { statuses.append(text); });
        // The test creates no such file. The question comes first here, while the restore window
        // checks for the file before it asks.
        QVERIFY(!restore.restore(m_dir.filePath(QStringLiteral("x.backup"))));
        // The question is the only call: a cancelled restore reports neither an error nor a
        // success.
        QCOMPARE(notifier.calls().size(), 1);
        QCOMPARE(notifier.calls().first().style, ConfirmStyle::Warning);
        QVERIFY(notifier.calls().first().text.startsWith(QLatin1String("ATTENTION\n")));
        QVERIFY(statuses.isEmpty());
        QVERIFY(tool.lastArguments().isEmpty());
    }

    void theRestoreWindowNeedsAFile()
    {
        RecordingNotifier notifier;
        db::Connection unused;
        TFRestore window(unused, PgClientTool(ToolsFolder, db::ConnectionParams{}), nullptr,
                         m_dir.path(), notifier);
        QVERIFY(!window.restoreButton()->isEnabled());
        // The disabled button says in its tooltip why it can't be used.
        QVERIFY(!window.restoreButton()->toolTip().isEmpty());
        window.fileEdit()->setText(m_dir.filePath(QStringLiteral("missing.backup")));
        // Any text enables the button; whether the file exists is checked only on the click.
        QVERIFY(window.restoreButton()->isEnabled());
        QTest::mouseClick(window.restoreButton(), Qt::LeftButton);
        QVERIFY(notifier.calls().isEmpty()); // no warning for a file that is not there
        // The missing file is named in the window's memo instead of in a message box.
        QVERIFY(window.memo()->toPlainText().contains(QLatin1String("missing.backup")));
    }

private:
    // Removed with its content when the test object is destroyed. cleanup() has left the folder by
    // then.
    QTemporaryDir m_dir;
    QString m_previousFolder;
};

// QTEST_MAIN sets up the application object that the window tests need and runs the private slots
// in the order of their declaration. The .moc file has to be included because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
