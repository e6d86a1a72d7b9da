// Tests of the SQL script files of data/sql against a fresh database of the throw-away
// server: the preparation sequence, its idempotence, the shared functions, the audit trail,
// sequences, delete rules and the names the program's statements rely on.

#include "tests/support/testserver.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <memory>

namespace {

// Carries either an error text or the fetched rows of one run() call. An empty error means
// success, and rows may then still be empty, as after BEGIN. Cells are kept as text whatever their
// SQL type, which is why the tests compare counts and booleans as strings such as "4" and "t".
struct Result
{
    QString error;
    QList<QStringList> rows;
    // A position past the end gives a null QString instead of failing. A query without rows
    // therefore reads as empty text, while a NULL cell reads as <null>, so the two stay
    // distinguishable in a comparison.
    QString value(int row = 0, int col = 0) const
    {
        return row < rows.size() && col < rows[row].size() ? rows[row][col] : QString();
    }
};

// PQexec accepts several statements separated by semicolons and runs them as one transaction,
// unless the text holds transaction commands or a transaction is already open. The first error
// stops the remaining statements and is what comes back. On success the rows are those of the last
// statement, so a query whose value matters must stand last in its text.
Result run(PGconn *conn, const QString &sql)
{
    Result result;
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    // Blank text yields PGRES_EMPTY_QUERY and counts as success, just like a command without rows.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        result.error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        // The message can be empty, for instance when PQexec could not make a result at all and
        // returned null. Callers recognise a failure by a non-empty error, so some text has to be
        // put here or the failure would pass for success.
        if (result.error.isEmpty())
            result.error = QStringLiteral("statement failed");
    } else {
        for (int r = 0; r < PQntuples(res); ++r) {
            QStringList row;
            // PQgetvalue returns an empty string for NULL, so PQgetisnull has to be asked first.
            // The marker keeps NULL and '' apart, which the "null" and "empty" rows of
            // shortcode_data rely on.
            for (int c = 0; c < PQnfields(res); ++c)
                row << (PQgetisnull(res, r, c) ? QStringLiteral("<null>")
                                               : QString::fromUtf8(PQgetvalue(res, r, c)));
            result.rows << row;
        }
    }
    // The cells are copied into QStrings before this point, since PQgetvalue points into memory
    // that PQclear releases. PQclear accepts a null result, so the failure path needs no check of
    // its own.
    PQclear(res);
    return result;
}

QString sqlFolder()
{
    // With the variable unset the path becomes /data/sql/ at the root of the file system, not a
    // folder relative to the working directory. runFile() then names that path when it cannot read
    // the file.
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/sql/");
}

// Sends the whole file as one text through run(). Inside the transaction that prepare() opens, the
// file joins that transaction. Returns an empty string on success; otherwise the file name is put
// before the server's message, as in "sql-functions.sql: ERROR: ...", because the message alone
// does not tell which script failed.
QString runFile(PGconn *conn, const QString &name)
{
    QFile file(sqlFolder() + name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + file.fileName();
    const QString error = run(conn, QString::fromUtf8(file.readAll())).error;
    return error.isEmpty() ? QString() : name + QStringLiteral(": ") + error;
}

// The preparation sequence of the program at start-up: the session settings, the common
// functions outside a transaction, then the other scripts and upgrade functions in one
// transaction. Returns the first error (the transaction is then rolled back) and the values
// returned by upgradedb() and upgradedb_annuaire().
struct Preparation
{
    // Empty after a complete preparation. Check it before the two values below: each of them stays
    // null when the sequence stopped before its function was called.
    QString error;
    // The tests expect "4" on a fresh database and "0" on one that was already prepared.
    QString upgraded;
    // The tests expect "1" on a fresh database and "0" on one that was already prepared.
    QString upgradedDirectory;
};

// Stops at the first step that fails. Errors before BEGIN return directly because no transaction
// is open yet; those after it go through the fail lambda, which rolls back. The connection is left
// outside any transaction either way, so the caller can query it at once. The same connection may
// be prepared again, which secondPreparationChangesNothing does.
Preparation prepare(PGconn *conn, const QString &schemaSetting = QStringLiteral("mirvo,public"))
{
    Preparation p;
    // The false in each set_config call gives the value to the session instead of the current
    // transaction. It therefore outlives every later COMMIT or ROLLBACK, and the tests can write
    // unqualified table names afterwards. Both occurrences of %1 are filled by the one arg() call.
    // The setting lands between single quotes as it is, so it must not contain one; double quotes
    // around a schema name are fine.
    const QString session =
        QStringLiteral("SELECT set_config('myvars.owner', current_user, false), "
                       "set_config('myvars.schema', '%1', false), "
                       "set_config('search_path', '%1', false)")
            .arg(schemaSetting);
    if (!(p.error = run(conn, session).error).isEmpty())
        return p;
    // Completed before BEGIN, so what this script creates stays in the database even when a later
    // step is rolled back.
    if (!(p.error = runFile(conn, QStringLiteral("qorvCommonFunctions.sql"))).isEmpty())
        return p;
    run(conn, QStringLiteral("BEGIN"));
    // The ROLLBACK is needed because PostgreSQL refuses ordinary statements in a transaction that
    // has failed, and the caller's next query on this connection would fail too. Returning p from
    // the lambda lets each step leave prepare() with a single "return fail(...)".
    const auto fail = [&](const QString &error) {
        p.error = error;
        run(conn, QStringLiteral("ROLLBACK"));
        return p;
    };
    QString error;
    // The || stops at the first failing file, so the second script is not sent into a transaction
    // that is already broken, and error holds the message of the file that failed.
    if (!(error = runFile(conn, QStringLiteral("sql-functions.sql"))).isEmpty() ||
        !(error = runFile(conn, QStringLiteral("upgradedb-mirvo.sql"))).isEmpty())
        return fail(error);
    Result r = run(conn, QStringLiteral("SELECT upgradedb()"));
    if (!r.error.isEmpty())
        return fail(r.error);
    // Stored as soon as it is known. If a later step fails, p still carries this value although
    // the rollback has undone the upgrade it reports, which is one more reason to look at p.error
    // first.
    p.upgraded = r.value();
    if (!(error = runFile(conn, QStringLiteral("upgradedb-annuaire.sql"))).isEmpty())
        return fail(error);
    r = run(conn, QStringLiteral("SELECT upgradedb_annuaire()"));
    if (!r.error.isEmpty())
        return fail(r.error);
    p.upgradedDirectory = r.value();
    if (!(error = runFile(conn, QStringLiteral("sql-functions2.sql"))).isEmpty() ||
        !(error = runFile(conn, QStringLiteral("qorvaudittrail.sql"))).isEmpty())
        return fail(error);
    r = run(conn, QStringLiteral("SELECT addaudittrailsupport()"));
    if (!r.error.isEmpty())
        return fail(r.error);
    // COMMIT can itself fail, for example on a deferred constraint. The server has then already
    // ended the transaction, so this error is stored without going through fail and its ROLLBACK.
    r = run(conn, QStringLiteral("COMMIT"));
    if (!r.error.isEmpty())
        p.error = r.error;
    return p;
}

// What the scripts create, as comparable text: relations, columns with types, defaults and
// nullability, constraints, indexes, functions with their bodies, triggers and sequences.
QString catalogue(PGconn *conn)
{
    // These are the schema names of the default setting "mirvo,public" plus the audit schema. A
    // database prepared under another name, as in preparationInAnotherSchema, would not have its
    // own tables in this snapshot.
    const QString schemas = QStringLiteral("('mirvo','public','audit')");
    // Every query sorts its rows, so that two snapshots of an unchanged database can be compared
    // as plain text. Function bodies enter as md5 hashes, which keeps a row on one line and still
    // reveals a changed body. Internal triggers are left out because PostgreSQL makes them for
    // foreign keys, and those appear in the constraint query. The last_value of the sequences is
    // included so that a repeated preparation which draws keys shows up even when it adds no
    // object.
    const QStringList queries = {
        QStringLiteral("SELECT n.nspname, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n "
                       "ON n.oid=c.relnamespace WHERE n.nspname IN %1 ORDER BY 1,2"),
        QStringLiteral("SELECT table_schema, table_name, column_name, data_type, "
                       "character_maximum_length, column_default, is_nullable "
                       "FROM information_schema.columns WHERE table_schema IN %1 ORDER BY 1,2,3"),
        QStringLiteral("SELECT conrelid::regclass::text, conname, pg_get_constraintdef(oid) "
                       "FROM pg_constraint WHERE connamespace IN (SELECT oid FROM pg_namespace "
                       "WHERE nspname IN %1) ORDER BY 1,2"),
        QStringLiteral("SELECT schemaname, indexname, indexdef FROM pg_indexes "
                       "WHERE schemaname IN %1 ORDER BY 1,2"),
        QStringLiteral("SELECT n.nspname, p.proname, pg_get_function_identity_arguments(p.oid), "
                       "md5(p.prosrc) FROM pg_proc p JOIN pg_namespace n ON n.oid=p.pronamespace "
                       "WHERE n.nspname IN %1 ORDER BY 1,2,3"),
        QStringLiteral("SELECT t.tgrelid::regclass::text, t.tgname FROM pg_trigger t "
                       "JOIN pg_class c ON c.oid=t.tgrelid JOIN pg_namespace n ON "
                       "n.oid=c.relnamespace WHERE NOT t.tgisinternal AND n.nspname IN %1 "
                       "ORDER BY 1,2"),
        QStringLiteral("SELECT schemaname, sequencename, last_value FROM pg_sequences "
                       "WHERE schemaname IN %1 ORDER BY 1,2"),
    };
    QStringList text;
    for (const QString &q : queries) {
        const Result r = run(conn, q.arg(schemas));
        if (!r.error.isEmpty())
            return r.error;
        // One catalogue row becomes one line, for example mirvo|titres|r for an ordinary table
        // titres. firstDifference() counts on this layout when it compares two snapshots line by
        // line.
        for (const QStringList &row : r.rows)
            text << row.join(QLatin1Char('|'));
    }
    return text.join(QLatin1Char('\n'));
}

QString firstDifference(const QString &a, const QString &b)
{
    const QStringList la = a.split(QLatin1Char('\n'));
    const QStringList lb = b.split(QLatin1Char('\n'));
    for (int i = 0; i < qMax(la.size(), lb.size()); ++i) {
        const QString x = i < la.size() ? la[i] : QStringLiteral("<none>");
        const QString y = i < lb.size() ? lb[i] : QStringLiteral("<none>");
        if (x != y)
            return x + QStringLiteral("  <>  ") + y;
    }
    return QString();
}

} // namespace

// Most work happens on one database that initTestCase prepares and all tests share. Tests that
// change its rows do so between BEGIN and ROLLBACK, so that the next one finds the prepared state
// again. Tests that need a database before or without a successful preparation create a
// TestDatabase of their own. Qt Test calls each slot whose name ends in _data before the test it
// belongs to, and then runs that test once for each row.
class TstSchema : public QObject
{
    Q_OBJECT

private:
    // Declared before m_conn on purpose: members are destroyed in reverse order, so the connection
    // is released before the database object. PostgreSQL does not drop a database that still has
    // sessions unless it is forced to.
    std::unique_ptr<TestDatabase> m_db;
    TestServer::PgConnPtr m_conn;
    PGconn *conn() const { return m_conn.get(); }
    // Fetches the first cell of a statement. A failure comes back as "ERROR: " plus the message,
    // which does not match an expected value, so QCOMPARE prints the server's text instead of an
    // unexplained empty string.
    QString value(const QString &sql)
    {
        const Result r = run(conn(), sql);
        return r.error.isEmpty() ? r.value() : QStringLiteral("ERROR: ") + r.error;
    }

private slots:
    // A test that fails midway leaves no transaction or role behind for the next one.
    void cleanup()
    {
        // Qt Test calls cleanup after each test function and each data row, also when a check has
        // returned from the test early. ROLLBACK has to come first, since a failed transaction
        // would refuse RESET ROLE. After a test that already rolled back, it merely raises a
        // warning. The pointer is null until initTestCase has connected.
        if (m_conn)
            run(conn(), QStringLiteral("ROLLBACK; RESET ROLE"));
    }

    // Runs once before the other tests. When a check in here fails, or the test is skipped for
    // lack of a server, Qt Test does not run the remaining functions, so they may take a prepared
    // database and an open connection for granted.
    void initTestCase()
    {
        if (!TestServer::isAvailable())
            QSKIP("no test server (run through tools/with-server or test.sh)");
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        // The connection string is built from the name of the new database, hence the validity
        // check before it. PgConnPtr can hold a connection whose login failed, so the status is
        // compared separately on the next line.
        m_conn = TestServer::connect(TestServer::passwordConnInfo(m_db->name()));
        QCOMPARE(PQstatus(conn()), CONNECTION_OK);
        // By default libpq prints what the server reports besides errors to stderr. This processor
        // drops it, including the warning that cleanup() causes when it rolls back with no
        // transaction open.
        PQsetNoticeProcessor(
            conn(), [](void *, const char *) {}, nullptr);
        // Keeps the server from sending anything below a warning, such as the notices that IF NOT
        // EXISTS raises for objects already in place.
        run(conn(), QStringLiteral("SET client_min_messages = warning"));
        const Preparation p = prepare(conn());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // A fresh database takes all the steps. A new step in either upgrade script changes the
        // number expected here; for upgradedb() the list "1,2,3,4" in
        // unrecordedStepRunsAgainHarmlessly changes with it.
        QCOMPARE(p.upgraded, QStringLiteral("4"));
        QCOMPARE(p.upgradedDirectory, QStringLiteral("1"));
    }

    // A second start finds everything in place: no step runs and the catalogue is unchanged.
    void secondPreparationChangesNothing()
    {
        const QString before = catalogue(conn());
        // The catalogue describes definitions and does not look into the tables, so the rows that
        // the scripts insert are counted separately. The four counts are joined with slashes into
        // one text, which starts with "1/" because config holds a single row.
        const QString rowsBefore = value(QStringLiteral(
            "SELECT (SELECT count(*) FROM config)||'/'||(SELECT count(*) FROM pays)||'/'||"
            "(SELECT count(*) FROM listtemplates)||'/'||(SELECT count(*) FROM ltfields)"));
        // Runs on the shared connection and commits, unlike the tests that roll back. Later tests
        // depend on the outcome checked below, namely that a repeated preparation leaves
        // everything as it was.
        const Preparation p = prepare(conn());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.upgraded, QStringLiteral("0"));
        QCOMPARE(p.upgradedDirectory, QStringLiteral("0"));
        const QString after = catalogue(conn());
        // Compared with QVERIFY2 and firstDifference() because the two snapshots are long texts; a
        // failure then shows the one line that changed.
        QVERIFY2(before == after, qPrintable(firstDifference(before, after)));
        QCOMPARE(
            value(QStringLiteral(
                "SELECT (SELECT count(*) FROM config)||'/'||(SELECT count(*) FROM pays)||'/'"
                "||(SELECT count(*) FROM listtemplates)||'/'||(SELECT count(*) FROM ltfields)")),
            rowsBefore);
    }

    // A step that is not recorded runs again (as a newer file's steps do) and its statements
    // hold on a schema that already has what they add: no duplicate rows, no error.
    void unrecordedStepRunsAgainHarmlessly()
    {
        // The transaction makes it possible to erase the step records of the shared database and
        // run the upgrade again. The ROLLBACK at the end brings the original dbversion rows back.
        QCOMPARE(run(conn(), QStringLiteral("BEGIN")).error, QString());
        const QString counts = QStringLiteral(
            "SELECT (SELECT count(*) FROM config)||'/'||(SELECT count(*) FROM pays)||'/'||"
            "(SELECT count(*) FROM listtemplates)||'/'||(SELECT count(*) FROM ltfields)||'/'||"
            "(SELECT count(*) FROM typesdistributeurs)");
        const QString before = value(counts);
        // With dbversion empty, upgradedb() takes every step as still to be done although the
        // tables and rows exist. The result 4 shows that all the steps really ran again, and the
        // unchanged counts show that their inserts added nothing. Either check alone would miss a
        // step that was merely skipped or one that doubled its rows.
        QCOMPARE(run(conn(), QStringLiteral("DELETE FROM dbversion")).error, QString());
        QCOMPARE(value(QStringLiteral("SELECT upgradedb()")), QStringLiteral("4"));
        QCOMPARE(value(counts), before);
        // Each step has to record itself exactly once. A step written twice would show as
        // "1,1,2,3,4", and a step that ran without recording itself would leave a gap. Sorting by
        // step keeps the text independent of the order of insertion.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(step::text, ',' ORDER BY step) "
                                      "FROM dbversion")),
                 QStringLiteral("1,2,3,4"));
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // The template with the schema that the test command makes for later tests is what a
    // program start would leave: preparing a copy of it again applies no step.
    void schemaTemplateIsPrepared()
    {
        // The variable is set by the command that runs the tests. An unset variable and an empty
        // one both read as an empty string, and both skip the test.
        const QString name = qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE");
        if (name.isEmpty())
            QSKIP("the test command made no template with the schema");
        // The name goes to TestDatabase as the template to copy, so the preparation below works on
        // the copy and the template stays as it is for later tests.
        TestDatabase db(name);
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        TestServer::PgConnPtr other = TestServer::connect(TestServer::passwordConnInfo(db.name()));
        run(other.get(), QStringLiteral("SET client_min_messages = warning"));
        const QString tables = QStringLiteral(
            "SELECT count(*) FROM pg_tables WHERE schemaname IN ('mirvo','public','audit')");
        // The number of tables is used twice below. Compared with the copy after the preparation,
        // it shows that nothing was added; compared with the shared database, which was prepared
        // from nothing, it shows that the template was not made from a shorter schema.
        const QString before = run(other.get(), tables).value();
        const Preparation p = prepare(other.get());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.upgraded, QStringLiteral("0"));
        QCOMPARE(p.upgradedDirectory, QStringLiteral("0"));
        QCOMPARE(run(other.get(), tables).value(), before);
        QCOMPARE(before, value(tables));
    }

    // A step that fails raises: the preparation transaction keeps nothing of the upgrade and
    // says what failed.
    void failingStepKeepsNothing()
    {
        // Needs its own database because the table that stands in the way must exist before the
        // first preparation, and the shared one is already prepared.
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        TestServer::PgConnPtr other = TestServer::connect(TestServer::passwordConnInfo(db.name()));
        run(other.get(), QStringLiteral("SET client_min_messages = warning"));
        // A table of the same name but of another shape stands in the way of step 1.
        QCOMPARE(run(other.get(), QStringLiteral("CREATE SCHEMA mirvo; "
                                                 "CREATE TABLE mirvo.titres (x integer)"))
                     .error,
                 QString());
        // The conflicting schema and table were committed before this call, so the rollback inside
        // prepare() does not remove them. The checks below therefore look for other tables, which
        // could come only from the upgrade.
        const Preparation p = prepare(other.get());
        // The message has to name the relation. A check for any error would also pass if the
        // preparation stopped earlier for another reason, such as a script that cannot be read.
        QVERIFY2(p.error.contains(QLatin1String("relation \"titres\"")), qPrintable(p.error));
        // to_regclass returns NULL for a name that does not exist instead of raising an error, so
        // the three tests can be joined into one boolean. The answer "t" means that none of these
        // tables survived the rollback.
        QCOMPARE(run(other.get(), QStringLiteral("SELECT to_regclass('mirvo.dbversion') IS NULL "
                                                 "AND to_regclass('mirvo.supports') IS NULL AND "
                                                 "to_regclass('mirvo.config') IS NULL"))
                     .value(),
                 QStringLiteral("t"));
        // The session settings are made before BEGIN and with session scope, so the rollback of
        // the upgrade leaves them in force.
        QCOMPARE(run(other.get(), QStringLiteral("SHOW search_path")).value(),
                 QStringLiteral("mirvo,public"));
    }

    // Translation rows are unique per language, context and token, absent values included,
    // so that merging the translations file twice adds nothing.
    void translationsAreUnique()
    {
        run(conn(), QStringLiteral("BEGIN"));
        // The rows have the contexts 'statement', NULL and '', which count as three different
        // keys. The second run must conflict on all of them, including the NULL row, so the unique
        // key has to treat two NULLs as equal. PostgreSQL's default takes NULLs as distinct; the
        // second run would then add the NULL row again and the count would be 4 instead of 3.
        const QString insert = QStringLiteral(
            "INSERT INTO translations (language, context, token, translation) VALUES "
            "('en', 'statement', 'Solde', 'Balance'), ('en', NULL, 'x', 'y'), ('en', '', 'x', 'z') "
            "ON CONFLICT (language, context, token) DO NOTHING");
        QCOMPARE(run(conn(), insert).error, QString());
        QCOMPARE(run(conn(), insert).error, QString());
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM translations WHERE language='en'")),
                 QStringLiteral("3"));
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // The product's schema is the first entry of myvars.schema, folded like a search path.
    void productSchema_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("usual") << "mirvo,public"
                               << "mirvo";
        QTest::newRow("blanks") << "  mirvo , public"
                                << "mirvo";
        // Unquoted names fold to lower case, as PostgreSQL does with identifiers, while the quoted
        // row that follows keeps its capital letter and its inner blank. No schema called mirvo2
        // is created here: the function reads the name from the setting.
        QTest::newRow("folded") << "Mirvo2,public"
                                << "mirvo2";
        QTest::newRow("quoted") << "\"Mirvo 2\",public"
                                << "Mirvo 2";
        // Only myvars.schema is emptied. The search_path is still "mirvo,public" from the
        // preparation, so the current schema is mirvo.
        QTest::newRow("empty falls back to the current schema") << ""
                                                                << "mirvo";
    }
    void productSchema()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        run(conn(), QStringLiteral("BEGIN"));
        // The true limits the setting to this transaction, and the ROLLBACK below restores
        // "mirvo,public" for the following tests. Single quotes are doubled so that the value
        // stays one SQL literal; replace() changes the string it is called on, hence the copy.
        run(conn(), QStringLiteral("SELECT set_config('myvars.schema', '%1', true)")
                        .arg(QString(setting).replace(QLatin1Char('\''), QLatin1String("''"))));
        QCOMPARE(value(QStringLiteral("SELECT public.productschema()")), expected);
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // A schema named by the setting is created and filled on an empty database.
    void preparationInAnotherSchema()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        TestServer::PgConnPtr other = TestServer::connect(TestServer::passwordConnInfo(db.name()));
        run(other.get(), QStringLiteral("SET client_min_messages = warning"));
        // The name contains capitals and a blank, so it is valid in SQL only inside double quotes.
        // A script that pasted the schema name into a statement without quoting it would fail
        // here, while the usual name mirvo would not reveal that.
        const Preparation p = prepare(other.get(), QStringLiteral("\"Label B\",public"));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // The catalogue stores the bare name, so the double quotes of the setting are absent from
        // this comparison. All four tables must be there, which gives 4.
        QCOMPARE(run(other.get(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE "
                                                 "schemaname='Label B' AND tablename IN "
                                                 "('titres','castings','baseprix','config')"))
                     .value(),
                 QStringLiteral("4"));
        // A titres table in public would mean that the product's tables were created in the second
        // schema of the path instead of the first.
        QCOMPARE(run(other.get(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE "
                                                 "schemaname='public' AND tablename='titres'"))
                     .value(),
                 QStringLiteral("0"));
    }

    // The rows define the normal form of a code. Letters become upper case, and what is neither an
    // ASCII letter, a digit nor a plus sign is dropped. Leading zeros go from a part that consists
    // of digits alone, so "0012345678905" becomes "12345678905" while "00AB0" stays. A plus sign
    // separates parts that are normalised one by one. NULL stays NULL.
    void shortcode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // A null QString stands for SQL NULL and makes shortcode() send the bare word NULL. The
        // next row uses "", which is empty but not null and is sent as ''.
        QTest::newRow("null") << QString() << "<null>";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only separators") << " - . "
                                         << "";
        QTest::newRow("ean13") << "3760123456789"
                               << "3760123456789";
        // The same number written with 13 digits here and with 12 in the next row must give the
        // same result, 12345678905. That is what lets the two notations of one product match each
        // other.
        QTest::newRow("upc12 and its ean13") << "0012345678905"
                                             << "12345678905";
        QTest::newRow("upc12") << "012345678905"
                               << "12345678905";
        QTest::newRow("spaces and dashes") << " 3-760123 456789 "
                                           << "3760123456789";
        QTest::newRow("lower case reference") << "cd-001 b"
                                              << "CD001B";
        QTest::newRow("zeros kept in letters") << "00AB0"
                                               << "00AB0";
        // One zero is kept, so a code of zeros does not turn into the empty string, which is the
        // result for text without any usable character.
        QTest::newRow("zeros only") << "0000"
                                    << "0";
        QTest::newRow("isrc") << "fr-z03-12-00001"
                              << "FRZ031200001";
        QTest::newRow("accented letters dropped") << "Réf 12"
                                                  << "RF12";
        QTest::newRow("upc+isrc") << "0012345678905+fr-z03-12-00001"
                                  << "12345678905+FRZ031200001";
        QTest::newRow("empty parts kept") << "+12+"
                                          << "+12+";
        QTest::newRow("plus only") << "+"
                                   << "+";
    }
    void shortcode()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // The code is placed between single quotes without doubling, so a row added to the table
        // above must not contain a single quote, or must write it twice.
        const QString arg =
            code.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(code);
        QCOMPARE(value(QStringLiteral("SELECT public.shortcode(%1)").arg(arg)), expected);
        // Applying the function to its own result must change nothing. IS NOT DISTINCT FROM counts
        // two NULLs as equal; a plain = would give NULL for the null row and the comparison with
        // "t" would fail. The upper-case spelling reaches the same function, since unquoted names
        // are folded to lower case.
        QCOMPARE(value(QStringLiteral("SELECT public.SHORTCODE(public.SHORTCODE(%1)) "
                                      "IS NOT DISTINCT FROM public.SHORTCODE(%1)")
                           .arg(arg)),
                 QStringLiteral("t"));
    }

    // SHORTCODE(a||'+'||b) = SHORTCODE(a)||'+'||SHORTCODE(b) over every pair of sample codes.
    void shortcodeDistributesOverPlus()
    {
        // Eight samples are paired with each other and with themselves, which makes 64 pairs. Some
        // hold a plus sign already or normalise to nothing, because joined parts are most likely
        // to go wrong there.
        const QString samples = QStringLiteral(
            "VALUES (''), ('0012345678905'), ('fr-z03-12-00001'), (' 00 '), ('a+b'), ('+'), "
            "('x0y'), ('Réf 007')");
        // Counts the pairs that break the rule, so 0 is the wanted result. For ' 00 ' and 'x0y',
        // for example, both sides must give "0+X0Y": the zeros are judged within their own part
        // and not across the plus sign.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM (%1) a(c), (%1) b(c) WHERE "
                                      "public.shortcode(a.c||'+'||b.c) <> "
                                      "public.shortcode(a.c)||'+'||public.shortcode(b.c)")
                           .arg(samples)),
                 QStringLiteral("0"));
    }

    // The column "expected" is the result of onlyascii() alone and "normalised" that of unaccent,
    // onlyascii and LOWER together. Keeping both in one row shows how much the first step saves:
    // "Côte" alone loses its second letter and becomes "Cte", while the full chain gives "cote".
    void onlyascii_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("ascii") << "France"
                               << "France"
                               << "france";
        // The apostrophe is doubled in the input because the text is pasted into a single-quoted
        // SQL literal. The server sees one, and the expected values therefore contain one.
        QTest::newRow("accents") << "Côte d''Ivoire"
                                 << "Cte d'Ivoire"
                                 << "cote d'ivoire";
        // The ligature survives as "oe" only when unaccent comes first. The blank before the
        // dropped euro sign remains, so both expected texts end in a blank.
        QTest::newRow("ligature and symbols") << "Œuf €"
                                              << "uf "
                                              << "oeuf ";
        QTest::newRow("non-latin") << "Россия"
                                   << ""
                                   << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void onlyascii()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, normalised);
        QCOMPARE(value(QStringLiteral("SELECT onlyascii('%1')").arg(text)), expected);
        // The normal form of country texts that the matching compares.
        QCOMPARE(value(QStringLiteral("SELECT LOWER(onlyascii(unaccent('%1')))").arg(text)),
                 normalised);
        QCOMPARE(value(QStringLiteral("SELECT onlyascii(NULL) IS NULL")), QStringLiteral("t"));
    }

    // The rows describe rounding in two stages: to four decimals first, then to two, where an
    // exact tie goes to the even digit. So 0.125 becomes 0.12 and 0.135 becomes 0.14, and negative
    // values mirror this. Anything above the tie at four decimals goes up: 12.3451 gives 12.35.
    // The result keeps two decimals even for whole numbers, hence "7.00".
    void arrondis_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tie down to even") << "0.125"
                                          << "0.12";
        QTest::newRow("tie up to even") << "0.135"
                                        << "0.14";
        QTest::newRow("negative tie") << "-0.125"
                                      << "-0.12";
        QTest::newRow("negative tie up") << "-0.135"
                                         << "-0.14";
        QTest::newRow("plain") << "12.344"
                               << "12.34";
        QTest::newRow("above half") << "12.3451"
                                    << "12.35";
        QTest::newRow("four decimals first") << "0.12499999"
                                             << "0.12";
        QTest::newRow("fifth decimal rounds the fourth") << "0.12495"
                                                         << "0.12";
        // As a double, 2.675 lies slightly below the tie, so rounding it straight to two decimals
        // would give 2.67. Held with four decimals it is 2.6750, a true tie, and goes to the even
        // digit: 2.68.
        QTest::newRow("tie once held with four decimals") << "2.675"
                                                          << "2.68";
        QTest::newRow("integer") << "7"
                                 << "7.00";
        QTest::newRow("null is zero") << "NULL"
                                      << "0.00";
        // The fraction is a tie at four decimals and 0 is the even neighbour, so it goes down to
        // .00. The row also shows that nine digits before the point do not disturb the last
        // decimals.
        QTest::newRow("large") << "123456789.005"
                               << "123456789.00";
    }
    void arrondis()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(value(QStringLiteral("SELECT ARRONDIS(%1::double precision)").arg(input)),
                 expected);
    }

    // ARRONDIS takes the sums that the statements pass it (floats and numerics).
    void arrondisOverSums()
    {
        // The first value is typed as float8, which makes the whole column and its sum double
        // precision. The sum 0.3125 rounds to 0.31.
        QCOMPARE(value(QStringLiteral("SELECT ARRONDIS(sum(x)) FROM (VALUES (0.1::float8), "
                                      "(0.2), (0.0125)) v(x)")),
                 QStringLiteral("0.31"));
        // Here the sum is numeric and exactly 0.015, a tie between 0.01 and 0.02 that goes to the
        // even digit. With the case above it shows that both argument types are accepted without a
        // cast.
        QCOMPARE(value(QStringLiteral("SELECT ARRONDIS(sum(x)) FROM (VALUES (0.005::numeric), "
                                      "(0.01)) v(x)")),
                 QStringLiteral("0.02"));
    }

    // Changes are recorded unless myvars.skipaudit reads TRUE; a user without rights on the
    // log still writes it through the trigger.
    void auditTrail_data()
    {
        QTest::addColumn<QString>("skipaudit");
        QTest::addColumn<bool>("recorded");
        // A null text means that the setting is not made at all, while the row "empty" further
        // down sets it to ''. Both must leave the recording on: just the word TRUE, in either case
        // of letters, turns it off.
        QTest::newRow("unset") << QString() << true;
        QTest::newRow("TRUE") << "TRUE" << false;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("FALSE") << "FALSE" << true;
        QTest::newRow("empty") << "" << true;
    }
    void auditTrail()
    {
        QFETCH(QString, skipaudit);
        QFETCH(bool, recorded);
        QCOMPARE(run(conn(), QStringLiteral("BEGIN")).error, QString());
        // Puts titres under audit explicitly, so the test does not depend on what the preparation
        // attached. As this happens inside the transaction, the ROLLBACK at the end undoes it
        // together with the log entries.
        QCOMPARE(run(conn(), QStringLiteral("SELECT audit.audit_table('titres')")).error,
                 QString());
        if (!skipaudit.isNull())
            run(conn(),
                QStringLiteral("SELECT set_config('myvars.skipaudit', '%1', true)").arg(skipaudit));
        const QString logged =
            QStringLiteral("SELECT count(*) FROM audit.logged_actions WHERE table_name='titres'");
        // The log may already hold entries for titres, so the test measures the growth and not the
        // total.
        const int before = value(logged).toInt();
        QCOMPARE(run(conn(), QStringLiteral("INSERT INTO titres (idtitre, nom) VALUES "
                                            "(900001, 'Audited')"))
                     .error,
                 QString());
        QCOMPARE(run(conn(), QStringLiteral("UPDATE titres SET nom='Changed' WHERE idtitre=900001"))
                     .error,
                 QString());
        QCOMPARE(run(conn(), QStringLiteral("DELETE FROM titres WHERE idtitre=900001")).error,
                 QString());
        // One row is inserted, changed and deleted by three statements. That makes three entries
        // when recording is on and none when it is skipped.
        QCOMPARE(value(logged).toInt() - before, recorded ? 3 : 0);
        if (recorded) {
            // Sorting by event_id gives the entries in the order in which they were written, so
            // "IUD" stands for insert, update and delete in sequence. The filter on the row's key
            // works for the deletion as well, so its entry must carry the data of the row that is
            // gone.
            QCOMPARE(value(QStringLiteral("SELECT string_agg(action, '' ORDER BY event_id) FROM "
                                          "audit.logged_actions WHERE table_name='titres' AND "
                                          "row_data->'idtitre'='900001'")),
                     QStringLiteral("IUD"));
            // For an update, changed_fields must hold the new value, 'Changed', and not the former
            // 'Audited'.
            QCOMPARE(value(QStringLiteral("SELECT changed_fields->'nom' FROM audit.logged_actions "
                                          "WHERE action='U' AND row_data->'idtitre'='900001'")),
                     QStringLiteral("Changed"));
        }
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // Secrets and binary contents do not reach the log.
    void auditLeavesSecretsOut()
    {
        run(conn(), QStringLiteral("BEGIN"));
        QCOMPARE(run(conn(), QStringLiteral("SELECT audit.audit_table('societes'), "
                                            "audit.audit_table('tasks')"))
                     .error,
                 QString());
        // Three statements touch one row each, two in societes and one in tasks, which gives the
        // three entries expected below. The password occurs as a column of its own and also inside
        // the JSON text of attributes, so leaving out a column by name would not be enough. In SQL
        // the doubled backslash is a single one, giving one-byte binary values in hexadecimal
        // form.
        QCOMPARE(
            run(conn(),
                QStringLiteral(
                    "INSERT INTO societes (idsociete, nom, smtppassword, imgtop) VALUES "
                    "(800003, 'Soc', 'secret', '\\x00'); "
                    "UPDATE societes SET smtppassword='other', nom='Soc2' WHERE idsociete=800003; "
                    "INSERT INTO tasks (tasktype, attributes, attachment1) VALUES ('EMAIL', "
                    "'{\"smtp.password\":\"secret\"}', '\\x01')"))
                .error,
            QString());
        QCOMPARE(
            value(QStringLiteral("SELECT count(*) FROM audit.logged_actions WHERE table_name IN "
                                 "('societes','tasks')")),
            QStringLiteral("3"));
        // Counts the entries that contain the old or the new password, a binary column, or the
        // password among the changed fields. The count of 3 checked just before matters here:
        // without it, a result of 0 could simply mean that nothing had been logged.
        QCOMPARE(
            value(QStringLiteral("SELECT count(*) FROM audit.logged_actions WHERE table_name IN "
                                 "('societes','tasks') AND (row_data::text LIKE '%secret%' OR "
                                 "row_data::text LIKE '%other%' OR row_data ? 'imgtop' OR "
                                 "row_data ? 'attachment1' OR changed_fields ? 'smtppassword')")),
            QStringLiteral("0"));
        // The same update also changed an ordinary column, which must still be reported. Leaving
        // the password out must not drop the entry or its other changes.
        QCOMPARE(value(QStringLiteral("SELECT changed_fields->'nom' FROM audit.logged_actions "
                                      "WHERE table_name='societes' AND action='U'")),
                 QStringLiteral("Soc2"));
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    void auditTableIsRecordedOnceAndUnknownTablesFail()
    {
        run(conn(), QStringLiteral("BEGIN"));
        // Calls the function twice for one table in a single statement. The second call must
        // replace or keep what the first one made: the checks below expect two triggers and one
        // list entry, not four and two.
        QCOMPARE(run(conn(), QStringLiteral("SELECT audit.audit_table('codes'), "
                                            "audit.audit_table('codes')"))
                     .error,
                 QString());
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE "
                                      "tgrelid='mirvo.codes'::regclass AND tgname LIKE 'audit%'")),
                 QStringLiteral("2"));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM audit.tableslist WHERE "
                                      "auditedtable='codes'")),
                 QStringLiteral("1"));
        // The start-up query lists the tables that still lack the trail.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM (SELECT tablename FROM pg_tables "
                                      "WHERE schemaname='mirvo' EXCEPT SELECT auditedtable FROM "
                                      "audit.tableslist) t WHERE tablename='codes'")),
                 QStringLiteral("0"));
        run(conn(), QStringLiteral("ROLLBACK"));
        // Uses a new transaction, since the failing call below puts it into the failed state and
        // the checks above had to be finished by then.
        run(conn(), QStringLiteral("BEGIN"));
        // The error has to contain the table name, so that a caller who goes through many tables
        // can tell which one was refused.
        QVERIFY(run(conn(), QStringLiteral("SELECT audit.audit_table('nosuchtable')"))
                    .error.contains(QLatin1String("nosuchtable")));
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    void auditByUserWithoutRightsOnTheLog()
    {
        run(conn(), QStringLiteral("BEGIN"));
        QCOMPARE(run(conn(), QStringLiteral("SELECT audit.audit_table('tags')")).error, QString());
        // The role receives rights on tags and on its key sequence, and no grant on the audit
        // schema. PostgreSQL rolls back CREATE ROLE like other statements, so the role disappears
        // with the transaction although roles belong to the whole server.
        QCOMPARE(
            run(conn(), QStringLiteral("CREATE ROLE schema_test_clerk NOLOGIN; "
                                       "GRANT USAGE ON SCHEMA mirvo TO schema_test_clerk; "
                                       "GRANT INSERT, SELECT ON mirvo.tags TO schema_test_clerk; "
                                       "GRANT USAGE ON SEQUENCE mirvo.tags_idtag_seq "
                                       "TO schema_test_clerk"))
                .error,
            QString());
        // The insert runs with the clerk's rights. If the trigger wrote to the log with the same
        // rights, the insert would be refused; its success means that the trigger works with those
        // of another role. RESET ROLE then returns to the login, which may read the log.
        QCOMPARE(run(conn(), QStringLiteral("SET LOCAL ROLE schema_test_clerk; "
                                            "INSERT INTO mirvo.tags (name) VALUES ('clerk'); "
                                            "RESET ROLE"))
                     .error,
                 QString());
        // SET ROLE changes current_user but not session_user. The log must name the login that
        // opened the connection, and not the role that was active during the insert.
        QCOMPARE(value(QStringLiteral("SELECT session_user_name FROM audit.logged_actions WHERE "
                                      "table_name='tags' AND row_data->'name'='clerk'")),
                 TestServer::passwordUser());
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // fixsequence moves a table's sequences past the keys in use, also keys of the other
    // tables that draw from the same sequence, and restarts an unused one.
    void fixsequence_data()
    {
        // The args text is pasted between the parentheses of fixsequence(), so it carries its own
        // SQL quotes and may hold two arguments. The column "next" is what the following nextval
        // must return, that is the highest key in use plus one.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("next");
        // The keys 5 and 17 leave gaps on purpose: the answer is 18 because the highest key
        // counts, not the number of rows.
        QTest::newRow("keys given by hand")
            << "INSERT INTO artists (idad, nom) VALUES (5, 'a'), (17, 'b')"
            << "'artists'"
            << "ad_id_seq"
            << "18";
        // The first key drawn must be 1. A sequence set to 1 as already used would give 2, so the
        // function has to mark the value as not yet drawn.
        QTest::newRow("empty table restarts at 1") << "DELETE FROM cpubs"
                                                   << "'cpubs'"
                                                   << "cpubs_id_seq"
                                                   << "1";
        // The key 50000 exists in groupesdepays, while the function is called for pays. Both
        // tables draw from pays_idpays_seq, so looking at the keys of pays alone would let a new
        // country receive the number of a group. The next row makes the same check starting from
        // the other table.
        QTest::newRow("groups of countries share the countries' sequence")
            << "INSERT INTO groupesdepays (idgroupedepays, nom) VALUES (50000, 'Europe')"
            << "'pays'"
            << "pays_idpays_seq"
            << "50001";
        QTest::newRow("from the group's side")
            << "INSERT INTO groupesdepays (idgroupedepays, nom) VALUES (60000, 'Asie')"
            << "'groupesdepays'"
            << "pays_idpays_seq"
            << "60001";
        // The second argument names the schema. The sequence name is qualified as well, so the
        // test does not depend on the search_path.
        QTest::newRow("directory table in public")
            << "INSERT INTO public.annuaire (idannuaire, fullname) VALUES (42, 'x')"
            << "'annuaire', 'public'"
            << "public.annuaire_idannuaire_seq"
            << "43";
    }
    void fixsequence()
    {
        QFETCH(QString, setup);
        QFETCH(QString, args);
        QFETCH(QString, sequence);
        QFETCH(QString, next);
        run(conn(), QStringLiteral("BEGIN"));
        QCOMPARE(run(conn(), setup).error, QString());
        QCOMPARE(value(QStringLiteral("SELECT fixsequence(%1)").arg(args)), QStringLiteral("1"));
        // nextval is asked instead of reading last_value, because the value that the next insert
        // would get is what counts. The call draws the number, which the ROLLBACK does not give
        // back.
        QCOMPARE(value(QStringLiteral("SELECT nextval('%1')").arg(sequence)), next);
        run(conn(), QStringLiteral("ROLLBACK"));
        // Sequences are not transactional: put this one back in line with the table.
        run(conn(), QStringLiteral("SELECT fixsequence(%1)").arg(args));
    }

    void fixsequenceOverEveryTable()
    {
        const Result tables = run(
            conn(),
            QStringLiteral(
                "SELECT table_name FROM information_schema.tables WHERE table_schema='mirvo' AND "
                "table_type='BASE TABLE' ORDER BY table_name"));
        QVERIFY2(tables.error.isEmpty(), qPrintable(tables.error));
        // Guards the loop below: with an empty list it would check nothing and the test would
        // pass.
        QVERIFY(tables.rows.size() > 50);
        for (const QStringList &row : tables.rows) {
            const Result r = run(conn(), QStringLiteral("SELECT fixsequence('%1')").arg(row[0]));
            // The table name is put before the message, since the server's text alone need not
            // tell which of the many calls failed.
            QVERIFY2(r.error.isEmpty(), qPrintable(row[0] + QStringLiteral(": ") + r.error));
        }
        // A misspelt table name must raise an error instead of being passed over quietly.
        QVERIFY(!run(conn(), QStringLiteral("SELECT fixsequence('nosuchtable')")).error.isEmpty());
    }

    void setrole()
    {
        // Roles belong to the server and not to the database, so one left by an interrupted run
        // would make CREATE ROLE fail; hence the DROP before it. In SQL a double quote inside a
        // quoted name is written twice, so the role is really called schema test "owner", with a
        // blank and two quotes to test the quoting in setrole().
        QCOMPARE(run(conn(), QStringLiteral("DROP ROLE IF EXISTS \"schema test \"\"owner\"\"\"; "
                                            "CREATE ROLE \"schema test \"\"owner\"\"\" NOLOGIN"))
                     .error,
                 QString());
        // Remembered before the role changes, so the test works whatever the login of the test
        // server is called.
        const QString login = value(QStringLiteral("SELECT current_user"));
        // setrole() takes the plain name as a string, without SQL quoting around it, and returns
        // the name it switched to.
        QCOMPARE(value(QStringLiteral("SELECT setrole('schema test \"owner\"')")),
                 QStringLiteral("schema test \"owner\""));
        QCOMPARE(value(QStringLiteral("SELECT current_user")),
                 QStringLiteral("schema test \"owner\""));
        QCOMPARE(run(conn(), QStringLiteral("RESET ROLE")).error, QString());
        QCOMPARE(value(QStringLiteral("SELECT current_user")), login);
        // An unknown role (or one smuggling SQL) is refused and the role stays as it was.
        QVERIFY(!run(conn(), QStringLiteral("SELECT setrole('nobody; DROP TABLE titres')"))
                     .error.isEmpty());
        QVERIFY(!run(conn(), QStringLiteral("SELECT setrole('')")).error.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT current_user")), login);
        // The refused name contained a DROP TABLE statement. The table must still exist, which
        // shows that the text was not run as SQL.
        QCOMPARE(value(QStringLiteral("SELECT to_regclass('mirvo.titres') IS NOT NULL")),
                 QStringLiteral("t"));
        // Runs after the return to the login, because PostgreSQL does not drop the role that is
        // currently active. No transaction is open in this test, so the role has to be removed
        // explicitly.
        run(conn(), QStringLiteral("DROP ROLE \"schema test \"\"owner\"\"\""));
    }

    // The delete rules that the program's deletions, merges and un-imports rely on.
    void deleteRules_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        // One artist with a contract, a beneficiary and the rows that hang on them. All the keys
        // given by hand are 800001, so that the action and the check can address the rows
        // directly.
        const QString contract = QStringLiteral(
            "INSERT INTO artists (idad, nom) VALUES (800001, 'Artist'); "
            "INSERT INTO contrats (idcontrat, idad, numero) VALUES (800001, 800001, 'C1'); "
            "INSERT INTO beneficiaires (idbeneficiaire, idad, nom) VALUES (800001, 800001, 'B'); "
            "INSERT INTO liencontratbenef (idcontrat, idbeneficiaire) VALUES (800001, 800001); "
            "INSERT INTO paliers (idcontrat, isdefault, name) VALUES (800001, TRUE, 'Default'); "
            "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde) VALUES (800001, 800001, "
            "1); "
            "INSERT INTO mvtsfin (idbeneficiaire, idcontrat, montant) VALUES (800001, 800001, "
            "2); ");
        // One title on one support, with a code and a sale that both refer to the support and to
        // the import. The sale refers to all four other records, which makes it the row on which
        // most of the catalogue deletions are judged.
        const QString catalogue = QStringLiteral(
            "INSERT INTO titres (idtitre, nom) VALUES (800001, 'T'); "
            "INSERT INTO supports (idsupport, nom) VALUES (800001, 'S'); "
            "INSERT INTO titresupport (idtitre, idsupport) VALUES (800001, 800001); "
            "INSERT INTO imports (idimport, type) VALUES (800001, 'VENTES'); "
            "INSERT INTO codes (idcode, idsupport, idimport, codetype, code) "
            "VALUES (800001, 800001, 800001, 'UPC', '123'); "
            "INSERT INTO ventes (idvente, idsupport, idtitre, idimport, idcode, tors) "
            "VALUES (800001, 800001, 800001, 800001, 800001, 'S'); ");
        // Deleting the artist has to reach the contract and the beneficiary, and through them the
        // links, tiers, balances and movements. Each of the six counts must be 0; a table without
        // its delete rule would make the deletion fail or leave a 1 in its place.
        QTest::newRow("artist takes its contracts and beneficiaries")
            << contract << "DELETE FROM artists WHERE idad IN (800001)"
            << "SELECT (SELECT count(*) FROM contrats WHERE idcontrat=800001)||'/'||"
               "(SELECT count(*) FROM beneficiaires WHERE idbeneficiaire=800001)||'/'||"
               "(SELECT count(*) FROM liencontratbenef WHERE idcontrat=800001)||'/'||"
               "(SELECT count(*) FROM paliers WHERE idcontrat=800001)||'/'||"
               "(SELECT count(*) FROM benefcontrats WHERE idcontrat=800001)||'/'||"
               "(SELECT count(*) FROM mvtsfin WHERE idbeneficiaire=800001)"
            << "0/0/0/0/0/0";
        // count(*) counts rows and count(idcontrat) those with a contract. "1/0" therefore means
        // that the movement is still there and its reference to the deleted contract was set to
        // NULL.
        QTest::newRow("contract removal keeps the beneficiary's movements")
            << contract << "DELETE FROM contrats WHERE idcontrat IN (800001)"
            << "SELECT count(*)||'/'||count(idcontrat) FROM mvtsfin WHERE idbeneficiaire=800001"
            << "1/0";
        // The sale must survive with both references emptied, shown as "-" by COALESCE, while the
        // link between the title and the support goes away with the support.
        QTest::newRow("support removal leaves its sales unmatched")
            << catalogue
            << "DELETE FROM codes WHERE idsupport IN (800001); "
               "DELETE FROM supports WHERE idsupport IN (800001)"
            << "SELECT COALESCE(idsupport::text,'-')||'/'||COALESCE(idcode::text,'-')||'/'||"
               "(SELECT count(*) FROM titresupport WHERE idtitre=800001) FROM ventes "
               "WHERE idvente=800001"
            << "-/-/0";
        // Just the title is cleared from the sale. It keeps its support, so the expected text is
        // "-/800001" and a later matching can still start from there.
        QTest::newRow("title removal leaves its sales unmatched")
            << catalogue
            << "DELETE FROM Titrecontrat WHERE idtitre IN (800001); "
               "DELETE FROM TitreSupport WHERE idtitre IN (800001); "
               "DELETE FROM codes WHERE idtitre IN (800001); "
               "DELETE FROM titres WHERE idtitre IN (800001)"
            << "SELECT COALESCE(idtitre::text,'-')||'/'||idsupport FROM ventes WHERE idvente=800001"
            << "-/800001";
        // The number stays in codes.idimport although the row in imports is gone. A foreign key on
        // that column would clear it, delete the code or refuse the deletion. The sales are
        // deleted first, as they belong to the import.
        QTest::newRow("un-import keeps the batch number of its codes")
            << catalogue
            << "DELETE FROM ventes WHERE idimport=800001; DELETE FROM imports WHERE idimport=800001"
            << "SELECT idimport FROM codes WHERE idcode=800001"
            << "800001";
        QTest::newRow("project removal detaches titles and supports")
            << "INSERT INTO projets (idprojet, nom) VALUES (800001, 'P'); "
               "INSERT INTO titres (idtitre, nom, idprojet) VALUES (800001, 'T', 800001); "
               "INSERT INTO supports (idsupport, nom, idprojet) VALUES (800001, 'S', 800001)"
            << "DELETE FROM projets WHERE idprojet IN (800001)"
            << "SELECT COALESCE(t.idprojet::text,'-')||'/'||COALESCE(s.idprojet::text,'-') "
               "FROM titres t, supports s WHERE t.idtitre=800001 AND s.idsupport=800001"
            << "-/-";
        // The link row goes with the beneficiary, while the directory entry stays: "0/1". The
        // tables of the link lie in different schemas, so the rule has to work across them.
        QTest::newRow("beneficiary removal drops its directory links")
            << contract + QStringLiteral("INSERT INTO public.annuaire (idannuaire, fullname) "
                                         "VALUES (800001, 'Dir'); "
                                         "INSERT INTO public.liensbenefsannuaire (idannuaire, "
                                         "idbeneficiaire, ismain) VALUES (800001, 800001, TRUE)")
            << "DELETE FROM beneficiaires WHERE idbeneficiaire IN (800001)"
            << "SELECT (SELECT count(*) FROM public.liensbenefsannuaire WHERE "
               "idbeneficiaire=800001)||'/'||(SELECT count(*) FROM public.annuaire "
               "WHERE idannuaire=800001)"
            << "0/1";
        QTest::newRow("directory entry removal drops its links")
            << "INSERT INTO public.annuaire (idannuaire, fullname) VALUES (800001, 'Dir'); "
               "INSERT INTO public.liensacteursannuaire (idannuaire, idacteur) VALUES (800001, 1)"
            << "DELETE FROM annuaire WHERE idannuaire=800001"
            << "SELECT count(*) FROM public.liensacteursannuaire WHERE idannuaire=800001"
            << "0";
        // The opposite of the other rows: this deletion has to fail. The word "error" makes
        // deleteRules() look for a foreign key message, and the check stays empty because it is
        // not used.
        QTest::newRow("a distributor with sales cannot be removed")
            << "INSERT INTO distributeurs (iddistributeur, nom) VALUES (800001, 'D'); "
               "INSERT INTO ventes (idvente, iddistributeur) VALUES (800001, 800001)"
            << "DELETE FROM distributeurs WHERE iddistributeur=800001"
            << ""
            << "error";
    }
    void deleteRules()
    {
        QFETCH(QString, setup);
        QFETCH(QString, action);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        run(conn(), QStringLiteral("BEGIN"));
        // The setup is verified by itself. Otherwise a misspelt insert would abort the transaction
        // and be reported as a failure of the delete rule.
        QCOMPARE(run(conn(), setup).error, QString());
        const Result r = run(conn(), action);
        if (expected == QLatin1String("error")) {
            // Looking for "foreign key" in the message makes sure that the rule caused the refusal
            // and not some other error, such as a wrong table name.
            QVERIFY(r.error.contains(QLatin1String("foreign key")));
        } else {
            QCOMPARE(r.error, QString());
            QCOMPARE(value(check), expected);
        }
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // Copies of rows through hstore, as the contract and campaign duplications make them:
    // every key column has a sequence that pg_get_serial_sequence finds.
    void serialSequences_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // pg_get_serial_sequence finds a sequence only when it is owned by the column. A column
        // whose default merely calls nextval on a free-standing sequence gives NULL and fails the
        // test, even though plain inserts into the table would work.
        const char *const pairs[][2] = {
            {"contrats", "idcontrat"},
            {"equivalences", "idequivalence"},
            {"paliers", "idpalier"},
            {"canauxvente", "idcanalvente"},
            {"lienscontratscategories", "id"},
            {"liencontratbenef", "idliencontratbenef"},
            {"cpubs", "idcpub"},
            {"pubssupp", "idpubssupp"},
            {"pubstitles", "idpubstitles"},
            {"ventes", "idvente"},
            {"public.annuaire", "idannuaire"},
            {"titres", "idtitre"},
            {"supports", "idsupport"},
            {"codes", "idcode"},
            {"imports", "idimport"},
            {"translations", "idtrad"},
            {"listtemplates", "idlisttemplate"},
            {"typessupports", "idtypesupport"},
            {"societes", "idsociete"},
            {"distributeurs", "iddistributeur"},
            {"categoriesprix", "idcatprix"},
            {"permissions", "idpermission"},
            {"rules", "idrule"},
            {"artists", "idad"},
            {"projets", "idprojet"},
            {"beneficiaires", "idbeneficiaire"},
            {"castings", "idcasting"},
            {"lienssupportscategories", "idliencategoriesupport"},
            {"provisions", "idprov"},
            {"benefcontrats", "idsoldebenef"},
            {"ventesprojets", "idvp"},
            {"titrecontrat", "idtitrecontrat"},
            {"public.liensbenefsannuaire", "idlienbenefannuaire"},
            {"pays", "idpays"},
        };
        for (const auto &pair : pairs)
            QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
    }
    void serialSequences()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // Names without a schema are resolved through the search_path of the session; those in
        // public carry their prefix. The function returns NULL when it finds no sequence and
        // raises an error for an unknown column, and both fail the comparison.
        QCOMPARE(value(QStringLiteral("SELECT pg_get_serial_sequence('%1','%2') IS NOT NULL")
                           .arg(table, column)),
                 QStringLiteral("t"));
    }

    void cloneContractThroughHstore()
    {
        run(conn(), QStringLiteral("BEGIN"));
        // The contract has a tier and a sales channel that points to this tier. The interesting
        // part of the copy is that the new channel must end up with the new tier and not with that
        // of the original.
        QCOMPARE(
            run(conn(),
                QStringLiteral(
                    "INSERT INTO contrats (idcontrat, numero, notes) VALUES (800002, 'C', 'n'); "
                    "INSERT INTO paliers (idpalier, idcontrat, isdefault, name) "
                    "VALUES (800002, 800002, TRUE, 'Default'); "
                    "INSERT INTO canauxvente (idcontrat, idpalier) VALUES (800002, 800002)"))
                .error,
            QString());
        // The operator #= replaces named fields of the row t and leaves the others as they are, so
        // a column added to the table later is copied without a change here. hstore holds text,
        // hence the casts of the new key and the date. A NULL value empties its field, which is
        // how the copy loses its notes. The expression (subalias).* spreads the changed row into
        // columns again for the INSERT, and RETURNING hands the new key to the next statements.
        const QString newId = value(QStringLiteral(
            "INSERT INTO contrats SELECT (subalias).* FROM (   SELECT t #= hstore('idcontrat', "
            "nextval(pg_get_serial_sequence('contrats','idcontrat'))::TEXT)            #= "
            "hstore('date_saisie', CURRENT_TIMESTAMP::TEXT)            #= hstore('numero', numero "
            "|| '-DUP')            #= hstore('datedernierecloture', NULL)            #= "
            "hstore('notes', NULL)   AS subalias   FROM contrats t   WHERE idcontrat = 800002 ) "
            "sub "
            "RETURNING idcontrat "));
        // If the copy failed, value() returns a text beginning with "ERROR: ", toInt() makes 0 of
        // it, and the test stops here with the server's message instead of pasting that text into
        // the next statement.
        QVERIFY2(newId.toInt() > 0, qPrintable(newId));
        // The order matters. The tiers are copied first, each noting its origin in
        // idpalier_clonedfrom. The copied channel still holds the old tier 800002, and the final
        // UPDATE looks in the new contract for the tier cloned from 800002 and puts its key in
        // place. Without that note the old and new tiers could not be paired.
        QCOMPARE(
            run(conn(),
                QStringLiteral(
                    "INSERT INTO paliers SELECT (subalias).* FROM ( SELECT t #= "
                    "hstore('idpalier_clonedfrom', idpalier::TEXT) #= hstore('idpalier', "
                    "nextval(pg_get_serial_sequence('paliers','idpalier'))::TEXT) #= "
                    "hstore('idcontrat', '%1') AS subalias FROM paliers t WHERE idcontrat = "
                    "800002 ) sub; "
                    "INSERT INTO canauxvente SELECT (subalias).* FROM ( SELECT t #= "
                    "hstore('idcanalvente', nextval(pg_get_serial_sequence('canauxvente',"
                    "'idcanalvente'))::TEXT) #= hstore('idcontrat', '%1') AS subalias FROM "
                    "canauxvente t WHERE idcontrat = 800002 ) sub; "
                    "UPDATE canauxvente cv SET idpalier=(SELECT idpalier FROM paliers p WHERE "
                    "p.idcontrat=%1 AND cv.idpalier=p.idpalier_clonedfrom) WHERE cv.idpalier IS "
                    "NOT NULL AND idcontrat=%1")
                    .arg(newId))
                .error,
            QString());
        // Expects the changed number, the emptied notes and a channel that points to the tier of
        // its own contract. A boolean joined to text reads "true", whereas one returned as a cell
        // reads "t" in the other tests.
        QCOMPARE(value(QStringLiteral("SELECT c.numero||'/'||COALESCE(c.notes,'-')||'/'||"
                                      "(cv.idpalier=p.idpalier) FROM contrats c JOIN canauxvente "
                                      "cv USING (idcontrat) JOIN paliers p USING (idcontrat) "
                                      "WHERE c.idcontrat=%1")
                           .arg(newId)),
                 QStringLiteral("C-DUP/-/true"));
        run(conn(), QStringLiteral("ROLLBACK"));
    }

    // Every table and column that the program's statements and datasets name.
    void namesOfTheProgram_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        // The columns are one text separated by blanks, ending in a blank, which
        // namesOfTheProgram() splits. This keeps an entry readable although some tables have
        // dozens of names.
        struct Entry
        {
            const char *schema;
            const char *table;
            const char *columns;
        };
        // Names stand in lower case because PostgreSQL folds unquoted names that way and the
        // comparison is exact. An entry lists what must exist at least: further columns in the
        // database do not make the test fail. The names are looked up in
        // information_schema.columns, so an entry may stand for a view as well as a table.
        static const Entry entries[] = {
            {"mirvo", "ad", "idad nom "},
            {"public", "annuaire",
             "address assujettitvamaster bank_accountnumber bank_address bank_beneficiary "
             "bank_name bank_routingnumber bic birthyear deathyear disablenotifications "
             "dispenseprecompteagessa dispenseretenuetva email firstname fullname iban idad "
             "idannuaire idbeneficiaire idterritoire_nationalite idterritoire_residencefiscale "
             "intracommunityvatnumber iscompany isforeign lastname legaldescription notes "
             "postalrecipient socialsecuritynumber tel1 tel2 tel3 wantsenglish withholdingtax "
             "withholdingtaxmechperf withholdingtaxperf "},
            {"mirvo", "artists",
             "adr1 adr2 adr3 calccharges date_saisie datedernierecloture email ensommeil fax "
             "idad nom notes prenom tel "},
            {"mirvo", "baseprix", "idbaseprix libelle "},
            {"mirvo", "benefcontrats", "datecloture idbeneficiaire idcontrat idsoldebenef solde "},
            {"mirvo", "beneficiaires",
             "adr1 adr2 adr3 adr4 adr5 calcchargessociales calctva comment_short email "
             "enanglais idad idannuaire_main idbeneficiaire isetranger issociete nom "
             "numerocomptable numsecu numtvaintracomm objetdecompte periodicity "
             "prelevementsource proratad proratan pseudo "},
            {"mirvo", "bulkdata", "data idbulkdata idimport rownumber "},
            {"mirvo", "calculations",
             "idcalculation interrupt_username params reason started stopped username "},
            {"mirvo", "canauxvente",
             "baseredevance beneficierpaliers coeff coeffdenominateur franchirpaliers "
             "gerercpubs gererreserves gererstream gerersupports gerertitres idbaseprix "
             "idcanalvente idcontrat iddistributeur idpalier idpays idtypedistributeur libelle "
             "sdrmrate_forced_etr sdrmrate_forced_fr signedesquantites tauxppdmaxi tauxppdmini "},
            {"mirvo", "castings", "idcasting idcontrat idsupport nbtitres proratad proratan "},
            {"mirvo", "categoriesprix", "idcatprix nom prix "},
            {"mirvo", "categoriessupports", "id_categoriesupport libelle "},
            {"mirvo", "codes",
             "artist code codetype created creator idcode idimport idsupport idtitre provider "
             "title "},
            {"mirvo", "coffrets",
             "coeffcoffret idcoffret idcoffretserial idsupport idtypedistributeur "},
            {"mirvo", "config",
             "alreadymigratedtov6 checkautoupdate cotispatronalefretranger "
             "cotissalarialefretranger debug_decomptes_completelysilent "
             "debug_decomptes_noprogress debug_decomptes_onlyad decasscapsrsa "
             "decasscapssolidarite decasscsgi decasscsgni decassprelsoc decassrds deccapsrsa "
             "deccapssolidarite deccsgi deccsgni decprelsoc decpreluniquesolidarite decrds "
             "hidedateonstatement hidepprsummary idcategorieanalytique_stream "
             "idcategorieanalytique_synchro lastversiondbupdate listmultiinstances "
             "msgdecautres msgdecautres_en msgdecetrangers msgdecetrangers_en msgdecsocietes "
             "msgdecsocietes_en msgpolitesse msgpolitesse_en msgseuil msgseuil_en only2digits "
             "prefixbackup statementfilenametemplate statementsversion "
             "stmt_reverseorderforprojects tauxgsdrm tauxpdetail tauxtva voirnetimposable "},
            {"mirvo", "contrats",
             "abatcompil abatsupcourts abattementcategorie baseredevance categoriesupport "
             "cp1abatpct cp1maxabatpct cp1maxabatpt cp1maxqte cp1montantmax cp1montantmin "
             "cp2abatpct cp2maxabatpct cp2maxabatpt cp2maxqte cp2montantmax cp2montantmin "
             "cp3abatpct cp3maxabatpct cp3maxabatpt cp3maxqte cp3montantmax cp3montantmin "
             "cp4abatpct cp4maxabatpct cp4maxabatpt cp4maxqte cp4montantmax cp4montantmin "
             "date_saisie datedebut datedebutreversements datedernierecloture datefin "
             "datefinreversements equivstream equivtitre idad idcontrat idcontratparent "
             "idnaturecontrat idsociete isactive lettrage libelleprovisions memocontrat "
             "nbmoisreintegrationreserves nomexterne notes numero pctretours "
             "pctretourssupcourts qpsynchro qtereserve soldeanterieur tauxcotisationsdrmetr "
             "tauxcotisationsdrmfr tauxmini territoire "},
            {"mirvo", "corresppays", "id_corresppays idpays pays "},
            {"mirvo", "cpubs", "datedebut datefin idcpub libelle prixnet prixtarif "},
            {"mirvo", "currencyrates", "currency description idcurrencyrate rate "},
            {"mirvo", "debug", "dt ser t "},
            {"mirvo", "distributeurs",
             "filterfilename forcestream idcategorieanalytique iddistributeur "
             "idtypedistributeur isdigital isrcisunique modeleprovenance nom signature "
             "tauxagarder upcisuniversal "},
            {"mirvo", "equivalences", "coeff idcontrat idequivalence idtypesupport "},
            {"mirvo", "genresmusicaux", "idgenremusical libelle "},
            {"mirvo", "groupesdepays", "idgroupedepays nbpays nom "},
            {"mirvo", "imports",
             "dateimport datevente filename iddistributeur idimport lockeddate notes "
             "saved_amount saved_amount_original saved_status subtype tabname type "},
            {"public", "labels", "idlabel name scpp_labelid "},
            {"mirvo", "liencontratbenef",
             "idbeneficiaire idcontrat idliencontratbenef proratad proratan sortorder "},
            {"public", "liensacteursannuaire", "idacteur idannuaire idlienacteurannuaire ismain "},
            {"public", "liensbenefsannuaire",
             "idannuaire idbeneficiaire idlienbenefannuaire ismain "},
            {"mirvo", "lienscontratscategories",
             "abattement id idcategoriesupport idcontrat idtypedistributeur "},
            {"mirvo", "lienssupportscategories",
             "idcategoriesupport idliencategoriesupport idsupport "},
            {"mirvo", "listtemplates", "idlisttemplate maintable name virtualtablename "},
            {"mirvo", "ltfields", "fieldname idlisttemplate idltfield "},
            {"mirvo", "mvtsfin",
             "dateetat dateope hidectrnameonstatement idbeneficiaire idcontrat idmvtfin isnet "
             "libelle montant tva "},
            {"mirvo", "naturescontrats", "idnaturecontrat libelle "},
            {"mirvo", "paliers",
             "amountp1 amountp2 amountp3 amountp4 amountp5 amountp6 amountp7 amountp8 amountp9 "
             "assessonamounts idcontrat idpalier idpalier_clonedfrom isdefault name qpp1 qpp10 "
             "qpp2 qpp3 qpp4 qpp5 qpp6 qpp7 qpp8 qpp9 qtep1 qtep10 qtep2 qtep3 qtep4 qtep5 "
             "qtep6 qtep7 qtep8 qtep9 "},
            {"mirvo", "pays", "code2l code3l highlightweight idpays pays priorite "},
            {"mirvo", "paysingdp", "idgroupedepays idpays idpaysingdp "},
            {"mirvo", "permissions", "candobackups candosql canemptydb idpermission username "},
            {"mirvo", "projets",
             "anneeorigine created datesortie duree gererpaliers idgenremusical idlabel "
             "idprojet interprete label nom notes ref territoires totalventes "},
            {"mirvo", "provisions", "datecloture dateliberation idcontrat idprov montant "},
            {"mirvo", "pubssupp", "idcpub idpubssupp idsupport "},
            {"mirvo", "pubstitles", "idcpub idpubstitles idtitre "},
            {"public", "registrationtracking", "iddistributeur partner regtype regvalue seq "},
            {"mirvo", "rules",
             "iddistributeur idrule idtypedistributeur libelle salesfield targetid targettype "
             "valueint valuestr "},
            {"mirvo", "settings", "token value "},
            {"mirvo", "societes",
             "adr1 adr2 cp idbenefsolorealm idrealm idsociete imgbottom imgtop nom "
             "scpp_islicensed scpp_partyid scpp_partyname seuildereglementetranger "
             "seuildereglementlocal seuilsurbrut smtpattachmentfile smtpattachmentfileen "
             "smtpbccemailaddress smtpdebugemailaddress smtpfromemailaddress smtphost "
             "smtppassword smtpport smtptemplateen smtptemplatefr smtpusername ville "},
            {"mirvo", "supports",
             "categoriesupport codeean created declarsdrm declarsppf editeurcompil "
             "forcenbtitrescontrolled forcer_listetitres_decomptes idcatprix idimport idlabel "
             "idprojet idsupport idtypesupport interprete iscoffret iscompil label "
             "licencepctverse nbtitres nom ref releasedate uniquesppfid uniquesppfidgood "},
            {"audit", "tableslist", "auditedtable "},
            {"mirvo", "taglinks", "idsupport idtag idtaglink idtitre "},
            {"mirvo", "tags", "idtag name "},
            {"mirvo", "tasks",
             "attachment1 attachment1filename attachment2 attachment2filename attachment3 "
             "attachment3filename attributes created creator errormessage finished idtask "
             "isactive started starter tasktype timelasttry "},
            {"mirvo", "titrecontrat", "idcontrat idtitre idtitrecontrat ratio "},
            {"mirvo", "titres",
             "date_saisie declarsppf idimport idlabel idprojet idtitre interprete isrc label "
             "minutage nom notes projet releasedate scppgenrecode uniquesppfid upc version "},
            {"mirvo", "titresupport", "dealamont idsupport idtitre idtitresupport "},
            {"mirvo", "tmpbenef",
             "benefshare brut droits idartist idbeneficiaire idcontrat idsoc idtmpbenef lettrage "
             "mvts nombenef nsolde numctr partd partn res ret retenuesource sdrm solde "
             "soldepre "},
            {"mirvo", "tmpctr",
             "baseredevance brut datedebutdecompte datedernierecloture datefindecompte "
             "idcalculation idcontrat idprovision idprovisions idsociete idtmpctr lettrage "
             "memocontrat nom nouveausolde pctretours pctretourssupcourts ppr retours "
             "soldeanterieur tauxsdrmetr tauxsdrmetr_special tauxsdrmfr tauxsdrmfr_special "
             "totalsdrm "},
            {"mirvo", "tmperrors",
             "idcontrat iddistributeur idpays idsupport idtitre idtypedistributeur idvente "
             "montant msg qte typ "},
            {"mirvo", "tmplistebenefs", "brutn brutp idbeneficiaire isdone reserves soldectr "},
            {"mirvo", "tmpprojets", "idcontrat idprojet interprete nom titles totalventes "},
            {"mirvo", "tmpven",
             "ajustsup assiettesdrm_etr assiettesdrm_etr_special assiettesdrm_fr "
             "assiettesdrm_fr_special baseprix brut brutad capourventesanterieures coeff "
             "cumulventes dateorigin datevente debug drm equivalence id idcontrat "
             "iddistributeur idprojet idtmpven idtypedistributeur isstream issynchro "
             "libellecanal montant nomsupport numpalier pays poidspays prix prixu prorata "
             "proratad proratan provenance pubindicator qte qteaj qteeqtoadd qteinitiale "
             "qteiszero refsupport retours supportcourt taux titles typedistrib typesupport "
             "uniqueobjectid "},
            {"mirvo", "tmpw_ven", "idtmpven username "},
            {"mirvo", "tmpw_ctr", "idtmpctr username "},
            {"mirvo", "tmpw_benef", "idtmpbenef username "},
            {"mirvo", "tmpw_listebenefs", "idbeneficiaire username "},
            {"mirvo", "tmpw_projets", "idcontrat idprojet username "},
            {"mirvo", "tmpw_errors", "ser username "},
            {"mirvo", "tmpw_debug", "ser username "},
            {"mirvo", "translations", "context idtrad language token translation "},
            {"mirvo", "typesdistributeurs",
             "idcategorieanalytique idtypedistributeur ignorequantities isdigital isphysical "
             "libelle "},
            {"mirvo", "typessupports", "idtypesupport nom poids supportcourt "},
            {"mirvo", "ventes",
             "artists codeclient country_text created creator currency date_saisie dateorigin "
             "datevente drm idcode iddistributeur idimport idpays idsupport idtitre "
             "idtypedistributeur idvente ispub isrc isstream issynchro label linenumber "
             "montant offer_text originalamount originalppd originalsource platform_text ppd "
             "qte ratepaid rcode1 rcode1type rcode2 rcode2type rcode3 rcode3type ref "
             "releaseartists releasetitle source tcode1 tcode1type title tmpzoneid tors upc "},
            {"mirvo", "ventesprojets", "ca datecloture idcontrat idprojet idvp qte "},
            {"mirvo", "ventespayees", "datecloture idcalculation idcontrat idvente tardive "},
        };
        // The rows of the test are named after the table alone, so a failure shows the relation at
        // once; its schema is part of the data.
        for (const Entry &e : entries)
            QTest::newRow(e.table) << QString::fromLatin1(e.schema) << QString::fromLatin1(e.table)
                                   << QString::fromLatin1(e.columns);
    }
    void namesOfTheProgram()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QString, columns);
        const Result r = run(conn(), QStringLiteral("SELECT column_name FROM "
                                                    "information_schema.columns WHERE "
                                                    "table_schema='%1' AND table_name='%2'")
                                         .arg(schema, table));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QStringList present;
        for (const QStringList &row : r.rows)
            present << row[0];
        // The query above gives no rows for a relation that does not exist, and no error. The
        // empty list is therefore reported here with schema and table, instead of listing every
        // one of its columns as missing.
        QVERIFY2(!present.isEmpty(), qPrintable(schema + QLatin1Char('.') + table));
        QStringList missing;
        // Collects all the missing names before failing, so one run shows everything that a table
        // lacks. SkipEmptyParts removes the empty piece after the trailing blank: "idad nom "
        // gives just idad and nom.
        for (const QString &column : columns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!present.contains(column))
                missing << column;
        QVERIFY2(missing.isEmpty(), qPrintable(table + QStringLiteral(": ") + missing.join(' ')));
    }

    // Statements of the program, as they stand, run on the schema (parameters as literals).
    void statementsOfTheProgram_data()
    {
        QTest::addColumn<QString>("sql");
        // What counts is that each text runs without an error; the rows returned are not looked
        // at, so a key such as 1 need not exist. A table, column or function missing from the
        // schema makes the statement fail. The ON CONFLICT entry inserts the same link twice, so
        // it also covers the case in which there is something to skip.
        const char *const statements[] = {
            "SELECT tc.idtitrecontrat,tc.idtitre,tc.idcontrat,tc.ratio, s.nom as nomsociete, "
            "c.numero as nomcontrat, (a.nom||COALESCE(' '||a.prenom,''))::VARCHAR(200) as nomad, "
            "a.idad, c.isactive FROM titrecontrat tc JOIN titres t ON t.idtitre=tc.idtitre JOIN "
            "contrats c ON c.idcontrat=tc.idcontrat LEFT JOIN societes s ON "
            "c.idsociete=s.idsociete LEFT JOIN artists a ON a.idad=c.idad WHERE tc.idtitre=1",
            "SELECT laa.*, a.nom FROM liensacteursannuaire laa JOIN ad a ON a.idad=laa.idacteur "
            "WHERE idannuaire=1",
            "SELECT lba.*, b.nom FROM liensbenefsannuaire lba JOIN beneficiaires b ON "
            "b.idbeneficiaire=lba.idbeneficiaire WHERE idannuaire=1",
            "SELECT idpays, pays::VARCHAR(60), upper(pays) as sortorder FROM pays UNION SELECT "
            "idgroupedepays as idpays, CAST(nom||' (Groupe)' AS VARCHAR(60)) as pays, upper(nom) "
            "as sortorder FROM groupesdepays ORDER BY sortorder",
            "SELECT idpays, pays, code2l, highlightweight FROM pays ORDER BY priorite",
            "SELECT id_CategorieSupport,libelle FROM CategoriesSupports ORDER BY libelle",
            "SELECT * FROM public.labels",
            "SELECT statementsversion FROM config LIMIT 1",
            "SELECT * FROM translations ORDER BY language,context,token",
            "SELECT rolsuper FROM pg_roles WHERE rolname='postgres'",
            "SELECT tl.*, COALESCE(s.nom,t.nom) AS assetname, CASE WHEN tl.idsupport IS NULL "
            "THEN 'T' ELSE 'S' END AS assettype FROM taglinks tl LEFT JOIN supports s ON "
            "s.idsupport=tl.idsupport LEFT JOIN titres t ON t.idtitre=tl.idtitre WHERE idtag=1",
            "SELECT cp.id_corresppays, cp.pays AS cor_pays, p.pays FROM corresppays cp LEFT JOIN "
            "pays p ON p.idpays=cp.idpays ORDER BY id_corresppays DESC",
            "WITH tras AS ( SELECT idsupport,count(idtitre) AS cnt FROM titresupport GROUP BY "
            "idsupport ) insert into castings (idcontrat, idsupport, proratan, proratad, "
            "nbtitres) select idcontrat,idsupport,tot,100,cnt from ( select x.idcontrat, "
            "x.idsupport,x.tot,count(tc2.idtitre) as cnt from ( select "
            "s.idsupport,s.nbtitressup,tc.idcontrat,sum(tc.ratio)/nbtitressup as tot from ( "
            "select s2.idsupport ,case when coalesce(s2.ForceNbTitresControlled,0)>0 then "
            "s2.ForceNbTitresControlled else COALESCE(tras.cnt,0) end as nbtitressup from "
            "supports s2 LEFT JOIN tras USING(idsupport) ) as s join titresupport ts on "
            "ts.idsupport=s.idsupport join titrecontrat tc on tc.idtitre=ts.idtitre group by "
            "s.idsupport, tc.idcontrat, nbtitressup ) as x join titrecontrat tc2 on "
            "tc2.idcontrat=x.idcontrat join titresupport ts on ts.idtitre=tc2.idtitre where "
            "ts.idsupport=x.idsupport group by x.idcontrat, x.idsupport,tot ) as x2",
            "SELECT CASE WHEN codetype='UPC' THEN idsupport||'|'||codetype||'|'||code ELSE "
            "idsupport||'|'||codetype||'|'||code||'|'||provider END AS hash,idcode FROM codes "
            "WHERE idsupport IS NOT NULL AND codetype IS NOT NULL AND code IS NOT NULL AND "
            "(codetype='UPC' OR provider IS NOT NULL)",
            "WITH pre AS ( SELECT idtask FROM tasks WHERE isactive AND started IS NULL AND "
            "finished IS NULL ORDER BY timelasttry NULLS FIRST, created LIMIT 1 ) UPDATE tasks t "
            "SET started=now(), starter=SESSION_USER, timelasttry=now(), errormessage='x' FROM "
            "pre p WHERE t.idtask = p.idtask RETURNING t.idtask",
            "INSERT INTO tags (idtag, name) VALUES (700001, 't'); INSERT INTO supports (idsupport) "
            "VALUES (700001); INSERT INTO taglinks (idtag, idsupport) VALUES (700001, 700001) "
            "ON CONFLICT DO NOTHING; INSERT INTO taglinks (idtag, idsupport) VALUES (700001, "
            "700001) ON CONFLICT DO NOTHING",
            "select usename from pg_user join pg_auth_members on "
            "(pg_user.usesysid=pg_auth_members.member) join pg_roles on "
            "(pg_roles.oid=pg_auth_members.roleid) where pg_roles.rolname= 'postgres'",
            "SELECT a.nom as nomad, b.nom as nombenef,c.numero,bc.solde FROM BenefContrats bc "
            "left join contrats c on c.idcontrat=bc.idcontrat left join artists a on "
            "c.idad=a.idad left join beneficiaires b on b.idbeneficiaire=bc.idbeneficiaire order "
            "by nomad, nombenef",
            "SELECT * FROM Calculations ORDER BY idcalculation DESC LIMIT 1",
            "SELECT idlisttemplate FROM listtemplates WHERE name='default' AND "
            "maintable='titres' ",
            "SELECT COALESCE(SUM(originalamount),0) tot FROM ventes WHERE idimport=1",
            "CREATE TEMP TABLE tmpventes (LIKE ventes INCLUDING ALL); ALTER TABLE tmpventes DROP "
            "idvente; ALTER TABLE tmpventes ADD idvente SERIAL PRIMARY KEY",
            "SELECT * FROM debug ORDER BY ser",
        };
        // The first 60 bytes serve as the name of the test row, so texts that begin alike should
        // differ within that length. The temporary QByteArray lives until the end of the full
        // expression, so the pointer from constData() is valid while newRow() reads it.
        for (const char *statement : statements)
            QTest::newRow(QByteArray(statement).left(60).constData())
                << QString::fromUtf8(statement);
    }
    void statementsOfTheProgram()
    {
        QFETCH(QString, sql);
        // The list contains inserts, an update and a temporary table that is altered. In
        // PostgreSQL all of these can be rolled back, so the statements do not affect one another
        // or the tests that follow.
        run(conn(), QStringLiteral("BEGIN"));
        const Result r = run(conn(), sql);
        run(conn(), QStringLiteral("ROLLBACK"));
        // Checked after the ROLLBACK, since r keeps its own copy of the message. The transaction
        // is thus closed even when the statement failed.
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    }

    // The rows the program needs from the start.
    void seedRows()
    {
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM config")), QStringLiteral("1"));
        // config is meant to hold a single row, and the table itself has to enforce this: a second
        // row must be refused although its key 2 is not in use. As the insert fails, it leaves
        // nothing behind, so no transaction is needed.
        QVERIFY(!run(conn(), QStringLiteral("INSERT INTO config (idconfig) VALUES (2)"))
                     .error.isEmpty());
        // A default template is counted only if it has at least one field in ltfields, so a
        // template inserted without its fields would be missing from the list. Sorting makes the
        // text independent of the order of insertion.
        QCOMPARE(value(QStringLiteral(
                     "SELECT string_agg(maintable, ',' ORDER BY maintable) FROM listtemplates lt "
                     "WHERE name='default' AND EXISTS (SELECT 1 FROM ltfields f WHERE "
                     "f.idlisttemplate=lt.idlisttemplate)")),
                 QStringLiteral("artists,beneficiaires,contrats,projets,public.annuaire,supports,"
                                "titres,ventes"));
        // The directory's template names its table with the schema in maintable, while its virtual
        // name goes without.
        QCOMPARE(value(QStringLiteral("SELECT virtualtablename FROM listtemplates WHERE "
                                      "maintable='public.annuaire'")),
                 QStringLiteral("annuaire"));
        // The number of a country is fixed and not drawn from the sequence: key 250 has to be
        // France, with its two- and three-letter codes.
        QCOMPARE(value(QStringLiteral("SELECT pays||'/'||code2l||'/'||code3l FROM pays WHERE "
                                      "idpays=250")),
                 QStringLiteral("France/FR/FRA"));
        // count(DISTINCT code3l) ignores NULL and repeated codes. Equality with count(*) therefore
        // means that every country has a code and that no two share one: 250 rows with one code
        // missing would compare 250 with 249 and fail. The lower bound rules out a table that is
        // empty or partly filled.
        QCOMPARE(value(QStringLiteral("SELECT count(*) = count(DISTINCT code3l) AND count(*) > 240 "
                                      "FROM pays")),
                 QStringLiteral("t"));
    }
};

// Makes a main function with a QCoreApplication, so the tests need no display. The include that
// follows brings in the code moc generates, which is required because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
