/*
 * Prepares databases on a test server the way a program start does and checks what is left behind:
 * schema, owner, version stamp, messages, progress and temporary files. A server test creates a
 * PreparationTestDb and a RecordingNotifier whose queued answers stand for the user's, wires them
 * together in a Preparation, and then calls run() or single steps. Steps called one by one keep
 * the order of the start-up sequence, with checkRole() before the blank database or the
 * configuration. init() and cleanup() swap the program folder and TMPDIR around a test, so the
 * tests can demand empty folders at the end. The audit rows share one prepared database, kept in
 * m_audited.
 */
#include "core/blankdatabase.h"
#include "core/dbpreparation.h"
#include "core/startupsequence.h"
#include "core/startupstate.h"
#include "core/tdm.h"
#include "core/translations.h"
#include "tests/core/coretestdb.h"
#include "tests/core/preparationtestdb.h"

#include "platform/db/sqlfragment.h"
#include "platform/notifier/recordingnotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <memory>

namespace {

// MIRVO_SOURCE_DIR must be set in the environment of the test process. It is read at each call,
// and without it the path would start at the root of the file system.
QString sourceSqlFolder()
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/sql");
}

// A run stamps this value into mirvo.config.lastversiondbupdate. Tests that need to see whether
// the stamp was written first set it to 1.0.
const QString TestVersion = QStringLiteral("9.001t");

// The preparation as the program runs it, on a test database, with a program folder of the
// test's own.
struct Preparation
{
    // The usual case, where connection and login parameters both come from the test database.
    // ownerRoleRefused() uses the other constructor, because it logs in as a different role.
    Preparation(PreparationTestDb &database, Notifier &notifier, const QString &programFolder,
                const QString &sqlFolder = sourceSqlFolder())
        : Preparation(database.connection(), database.pgParams(), notifier, programFolder,
                      sqlFolder)
    {
    }

    // dm and prep are handed the members params and state, not the arguments, so those two must be
    // declared above them. The callbacks below capture this, so a Preparation has to stay where it
    // was built and must not be copied.
    Preparation(db::Connection &connection, const PgConnectParams &loginParams, Notifier &notifier,
                const QString &programFolder, const QString &sqlFolder = sourceSqlFolder())
        : params(loginParams)
        , dm(connection, notifier, params, QStringLiteral("test passphrase"))
        , prep(connection, notifier, dm, params, state)
    {
        // QTemporaryDir::path() ends without a separator, so the slash is added here.
        state.programFolder = programFolder + QLatin1Char('/');
        state.programVersion = TestVersion;
        // The scripts and the archive are named explicitly because the program folder of most
        // tests is an empty temporary one. inTheStartupSequence() does without these setters and
        // puts both into the program folder.
        prep.setSqlFolder(sqlFolder);
        prep.setBlankArchive(QStringLiteral(MIRVO_BLANK_ARCHIVE));
        prep.setProgressReceiver([this](const QString &line) { progress.append(line); });
        // The opening and the closing of the restore progress go into one list, so a comparison
        // also checks their order. Of the percentages just the last is kept, which is enough to
        // see that the restore reached 100.
        prep.setRestoreProgress(BlankDatabase::Progress{
            [this](const QString &line) { restore.append(QStringLiteral("open ") + line); },
            [this](int percent) { lastPercent = percent; },
            [this] { restore.append(QStringLiteral("close")); }});
    }

    // Members are initialised in the order of declaration, whatever the order in the constructor.
    // Moving params or state below dm or prep would pass on objects that are not yet built.
    PgConnectParams params;
    StartupState state;
    TDM dm;
    DbPreparation prep;
    QStringList progress;
    QStringList restore;
    // Stays at -1 when no percentage was reported, which tells a restore that did not run from one
    // that stopped at 0.
    int lastPercent = -1;
};

// What a start shows for the statement files that the folder lacks (none in the program's own
// sql folder).
QStringList missingStatementFiles(const QString &sqlFolder = sourceSqlFolder())
{
    QStringList texts;
    // The order counts, since the result is compared as a list with the messages shown. A folder
    // with neither file gives two texts, decomptes-1.0.sql first, and statementFiles() relies on
    // decomptes-new.sql being the last.
    for (const char *name : {"decomptes-1.0.sql", "decomptes-new.sql"}) {
        const QString path = sqlFolder + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo::exists(path))
            texts.append(QStringLiteral("Fichier non trouvé : %1").arg(path));
    }
    return texts;
}

// Compared as a whole list, so a step that is added, renamed or moved must be changed here too.
// The line for the blank database is not in it, because it appears just when the user answers Yes;
// the tests put it in front themselves.
const QStringList PreparationLines = {
    QStringLiteral("Définition des fonctions communes"),
    QStringLiteral("Définition des fonctions SQL 1/2"),
    QStringLiteral("Chargement du code de mise à jour"),
    QStringLiteral("Chargement du code de mise à jour de l'annuaire"),
    QStringLiteral("Mise à jour de la base de données"),
    QStringLiteral("Définition des fonctions SQL 2/2"),
    QStringLiteral("Ajout des traces de suivi"),
    QStringLiteral("Mise en place du code des décomptes"),
    QStringLiteral("Mise en place du code des décomptes nouveau"),
    QStringLiteral("Ouverture des tables globales"),
    QStringLiteral("Lecture des traductions"),
    QStringLiteral("Lecture des filtres d'import"),
};

// Objects, columns, functions, upgrade steps and first rows of the product: what a second
// start must leave as it found it.
QString schemaSnapshot(PreparationTestDb &database)
{
    // Each query yields one text, and two snapshots are compared as plain strings. Of mirvo.config
    // the number of rows is taken but not the content, so a changed version stamp does not alter
    // the snapshot and has to be checked separately.
    QStringList parts;
    // The order inside each aggregate is fixed, as the server may otherwise return the same rows
    // in another order. The function query is limited to prokind 'f' because pg_get_functiondef
    // raises an error on aggregates. Sorting by oid holds across a rerun of CREATE OR REPLACE,
    // which keeps the oid; a function dropped and created again gets a new one.
    for (const char *sql : {
             "SELECT string_agg(n.nspname || '.' || c.relname || ':' || c.relkind::text || ':' || "
             "pg_get_userbyid(c.relowner), ',' ORDER BY n.nspname, c.relname) FROM pg_class c "
             "JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE n.nspname IN ('mirvo', 'audit', 'public')",
             "SELECT count(*) FROM information_schema.columns "
             "WHERE table_schema IN ('mirvo', 'audit', 'public')",
             "SELECT md5(string_agg(pg_get_functiondef(p.oid), ',' ORDER BY p.oid)) "
             "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
             "WHERE n.nspname IN ('mirvo', 'audit') AND p.prokind = 'f'",
             "SELECT string_agg(step::text, ',' ORDER BY step) FROM mirvo.dbversion",
             "SELECT string_agg(step::text, ',' ORDER BY step) FROM public.annuaire_dbversion",
             "SELECT (SELECT count(*) FROM mirvo.config) || '/' || "
             "(SELECT count(*) FROM mirvo.pays) || '/' || "
             "(SELECT count(*) FROM mirvo.listtemplates) || '/' || "
             "(SELECT count(*) FROM mirvo.typesdistributeurs)",
             "SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal",
         })
        parts.append(database.value(QString::fromUtf8(sql)));
    return parts.join(QLatin1Char('|'));
}

// A first start of an empty database, answering No to the blank database.
bool prepareOnce(PreparationTestDb &database, const QString &programFolder)
{
    RecordingNotifier notifier;
    // The schema is empty, so the question will come and needs an answer. No leaves the making of
    // the schema to the upgrade scripts.
    notifier.queueConfirm(ConfirmResult::No);
    Preparation first(database, notifier, programFolder);
    // Both checks are needed: a failed product upgrade sets upgradeFailed() while run() still
    // returns true, as the first rows of failingUpgrade_data() show.
    return first.prep.run() && !first.prep.upgradeFailed();
}

// A copy of the scripts with SQL added at the end of one of them.
bool copyScripts(const QString &target, const QString &changedFile, const QString &appended)
{
    const QDir source(sourceSqlFolder());
    if (!QDir().mkpath(target))
        return false;
    // Takes the .sql files directly in the folder and leaves sub-folders out. A changedFile that
    // matches none of them gives an unchanged copy and still returns true.
    for (const QString &file : source.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        QFile in(source.filePath(file));
        QFile out(QDir(target).filePath(file));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        out.write(in.readAll());
        // Being last in the script, an appended CREATE OR REPLACE FUNCTION overrides the
        // definition further up. The line break in front keeps the addition apart from a last line
        // that has no line end of its own.
        if (file == changedFile)
            out.write("\n" + appended.toUtf8() + "\n");
    }
    return true;
}

// Replaces an existing file, and the folder must already be there. Empty content is a valid
// request: 0 bytes written equals size 0, so the result is true.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A zip archive holding the given entries.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE empties an archive that already exists at this path, so the result holds the
    // given entries and nothing older.
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, content] : entries) {
        // The final 0 tells libzip not to free the buffer. It does not copy the bytes either and
        // reads them when the archive is closed, so entries must stay unchanged until zip_close()
        // below; being the caller's list, it outlives this function.
        zip_source_t *source =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, 0) < 0) {
            // zip_file_add() takes over the source when it succeeds. After a failure it still
            // belongs to the caller and is released here; a null source is accepted. The archive
            // is then discarded, so nothing is written to disk.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // libzip writes the file at this point, so errors such as a full disk show up here and not
    // when the entries are added.
    return zip_close(archive) == 0;
}

} // namespace

// The database preparation at start-up against the throw-away server: the blank database
// offered to an empty schema, the scripts and upgrades in one transaction, a second start that
// changes nothing, upgrades that fail and keep nothing, the audit trail and its exclusions, the
// statement files, the blank-database archive and the sequences.
class TestDbPreparation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration and finds the data function by its name,
    // the test's name with _data added. init() and cleanup() run around each data row, so rows do
    // not share a program folder.
    void init();
    void cleanup();
    void isAcceptedScriptName_data();
    void isAcceptedScriptName();
    void statementsFileName_data();
    void statementsFileName();
    void blankOwnerLines_data();
    void blankOwnerLines();
    void emptyDatabase_data();
    void emptyDatabase();
    void notEmpty_data();
    void notEmpty();
    void secondStartChangesNothing();
    void failingUpgrade_data();
    void failingUpgrade();
    void auditExclusions_data();
    void auditExclusions();
    void statementFiles_data();
    void statementFiles();
    void restoreGoesOnAfterFailedStatements();
    void restoreFailures_data();
    void restoreFailures();
    void builtArchiveMakesTheSchema();
    void fixsequences();
    void configurationErrors_data();
    void configurationErrors();
    void userTranslationsComeFirst();
    void closeGlobalTablesReconnects();
    void ownerRoleRefused();
    void inTheStartupSequence();

private:
    // The program folder of a test, and the temporary folder the restore may use.
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_temp;
    // The TMPDIR found by init(), which cleanup() puts back.
    QByteArray m_oldTmpDir;
    // Filled by the first row of auditExclusions() that runs and used by the later ones. cleanup()
    // leaves it alone, so it lives until the test object is destroyed.
    std::unique_ptr<PreparationTestDb> m_audited;
};

// Both folders are made before TMPDIR is changed, so they lie in the usual temporary place and not
// inside one another. From then on, temporary files that Qt creates in this process land in
// m_temp, where a test can see whether something was left behind.
void TestDbPreparation::init()
{
    m_program = std::make_unique<QTemporaryDir>();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_program->isValid() && m_temp->isValid());
    m_oldTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_temp->path().toLocal8Bit());
}

// TMPDIR goes back before the folders are removed, so that nothing is directed to a folder that is
// gone. If it was unset before, it comes back empty, which QDir::tempPath() treats the same way.
void TestDbPreparation::cleanup()
{
    qputenv("TMPDIR", m_oldTmpDir);
    m_temp.reset();
    m_program.reset();
}

// A macro and not a function, because QSKIP returns from the function it stands in and must leave
// the test itself. It comes first in a test, before a database is created. The do/while wrapper
// makes it a single statement that takes a semicolon.
#define REQUIRE_SERVER()                                                                           \
    do {                                                                                           \
        if (!PreparationTestDb::schemaTemplateAvailable())                                         \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
    } while (false)

// Accepted is a plain file name with the ending .sql in small letters; hyphens, underscores and
// single dots may stand inside it. Two dots in a row are refused even where they name no parent
// folder, as in a..b.sql.
void TestDbPreparation::isAcceptedScriptName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the default") << "decomptes-1.0.sql" << true;
    QTest::newRow("another version") << "decomptes_2.1-b.sql" << true;
    QTest::newRow("parent folder") << "../decomptes.sql" << false;
    QTest::newRow("dots inside") << "a..b.sql" << false;
    QTest::newRow("absolute path") << "/tmp/decomptes.sql" << false;
    QTest::newRow("sub-folder") << "sub/decomptes.sql" << false;
    QTest::newRow("backslash") << "sub\\decomptes.sql" << false;
    QTest::newRow("hidden file") << ".decomptes.sql" << false;
    QTest::newRow("other ending") << "decomptes.sh" << false;
    QTest::newRow("capital ending") << "decomptes.SQL" << false;
    QTest::newRow("only the ending") << ".sql" << false;
    QTest::newRow("blank inside") << "decomptes 1.sql" << false;
    // Begins like a good name and ends in .sql, so a check of the two ends alone would let it
    // through. The name has to be matched as a whole.
    QTest::newRow("shell characters") << "x.sql;rm -rf x.sql" << false;
    // Catches a pattern whose end marker also matches at a line break: both lines, taken singly,
    // would be accepted names.
    QTest::newRow("line break") << "x.sql\ny.sql" << false;
}

void TestDbPreparation::isAcceptedScriptName()
{
    QFETCH(QString, name);
    // QTEST compares with the named column of the current row, so the expected value needs no
    // QFETCH.
    QTEST(DbPreparation::isAcceptedScriptName(name), "accepted");
}

// Blanks around the configured name do not count. If nothing else is left, the default applies:
// three blanks give decomptes-1.0.sql, while "  decomptes-2.0.sql " gives decomptes-2.0.sql.
void TestDbPreparation::statementsFileName_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("file");
    QTest::newRow("empty") << ""
                           << "decomptes-1.0.sql";
    QTest::newRow("blanks only") << "   "
                                 << "decomptes-1.0.sql";
    QTest::newRow("trimmed") << "  decomptes-2.0.sql "
                             << "decomptes-2.0.sql";
}

void TestDbPreparation::statementsFileName()
{
    QFETCH(QString, configured);
    QTEST(DbPreparation::statementsFileName(configured), "file");
}

// An ALTER ... OWNER TO line is emptied but its line break stays, so the other lines of the dump
// keep their numbers. Without these statements, the restored objects belong to the role that runs
// the restore, and the role named in the dump need not exist on the server.
void TestDbPreparation::blankOwnerLines_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QString>("restored");
    QTest::newRow("owner of a table")
        << "CREATE TABLE t (id int);\nALTER TABLE public.t OWNER TO someone;\nSELECT 1;\n"
        << "CREATE TABLE t (id int);\n\nSELECT 1;\n";
    QTest::newRow("any case") << "alter FUNCTION f() Owner To bob;\n"
                              << "\n";
    // The carriage return goes with the emptied statement, leaving a bare \n, while the untouched
    // second line keeps its \r\n.
    QTest::newRow("windows line ends") << "ALTER SCHEMA s OWNER TO x;\r\nSELECT 1;\r\n"
                                       << "\nSELECT 1;\r\n";
    // Each line has just half of the pattern: the first contains "owner to" but does not begin
    // with ALTER, the second begins with ALTER but has no OWNER TO. Both must survive, or the
    // restore would lose a comment and a column.
    QTest::newRow("owner as a word elsewhere")
        << "COMMENT ON TABLE t IS 'the owner to be';\nALTER TABLE t ADD owner text;\n"
        << "COMMENT ON TABLE t IS 'the owner to be';\nALTER TABLE t ADD owner text;\n";
    // Two blanks in front are enough to keep the line, since the pattern is tied to the start of a
    // line.
    QTest::newRow("not at the start of the line") << "  ALTER TABLE t OWNER TO x;\n"
                                                  << "  ALTER TABLE t OWNER TO x;\n";
    // OWNED BY ties a sequence to its column and has nothing to do with roles, so the line has to
    // stay.
    QTest::newRow("sequence owned by") << "ALTER SEQUENCE s OWNED BY t.id;\n"
                                       << "ALTER SEQUENCE s OWNED BY t.id;\n";
}

void TestDbPreparation::blankOwnerLines()
{
    QFETCH(QString, dump);
    QTEST(BlankDatabase::blankOwnerLines(dump), "restored");
}

void TestDbPreparation::emptyDatabase_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("Yes restores the blank database") << true;
    QTest::newRow("No leaves the schema to the upgrade") << false;
}

// Takes both answers through a full run and expects the same schema, stamp and session from
// either. The two differ in the progress lines and in whether the restore reported something.
void TestDbPreparation::emptyDatabase()
{
    REQUIRE_SERVER();
    QFETCH(bool, restore);
    PreparationTestDb database(PreparationTestDb::Template::Empty, true);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    RecordingNotifier notifier;
    notifier.queueConfirm(restore ? ConfirmResult::Yes : ConfirmResult::No);
    Preparation p(database, notifier, m_program->path());

    QVERIFY(p.prep.run());

    // Exactly one question is expected, and the check after it confirms that the queued answer was
    // taken.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
             QStringList{BlankDatabase::question()});
    QVERIFY(notifier.answersUsed());
    // Joined into one string, so that a failure prints the full set of messages and not just the
    // first difference.
    QCOMPARE(shownTexts(notifier).join(QLatin1String(" | ")),
             missingStatementFiles().join(QLatin1String(" | ")));
    QStringList lines = PreparationLines;
    // The blank database is made before the common functions are defined, hence the line at the
    // front.
    if (restore)
        lines.prepend(QStringLiteral("Création de la base vierge"));
    QCOMPARE(p.progress, lines);
    QCOMPARE(p.restore,
             restore ? QStringList({"open Import de la base vierge", "close"}) : QStringList());
    QCOMPARE(p.lastPercent, restore ? 100 : -1);
    QVERIFY(!p.prep.upgradeFailed());

    // The schema is there, made by the owner role; the session is back to the login role.
    QCOMPARE(
        database.value("SELECT string_agg(step::text, ',' ORDER BY step) FROM mirvo.dbversion"),
        QStringLiteral("1,2,3,4"));
    // The run logs in as one role and creates the tables as another. The owner of a table that the
    // scripts made shows that the change of role was in force while they ran.
    QCOMPARE(database.value("SELECT pg_get_userbyid(relowner) FROM pg_class "
                            "WHERE oid = 'mirvo.titres'::regclass"),
             database.owner());
    QCOMPARE(database.value("SELECT to_regclass('audit.logged_actions') IS NOT NULL AND "
                            "to_regclass('audit.tableslist') IS NOT NULL"),
             QStringLiteral("t"));
    QCOMPARE(database.value("SELECT current_user"), TestServer::passwordUser());
    // The search path must survive the changes of role, because later statements name tables such
    // as config and translations without their schema.
    QCOMPARE(database.value("SELECT current_setting('search_path')"),
             PreparationTestDb::schemaPath());
    QCOMPARE(database.value("SELECT lastversiondbupdate FROM mirvo.config"), TestVersion);
    QVERIFY(!p.state.connectionFailed);
    QVERIFY(p.state.isSuperUser);

    // The lookup tables are open, and the dump was removed with its temporary folder.
    QVERIFY(p.prep.globalTables().isOpen());
    // The open lookup table is compared with a fresh count on the server; value() returns text,
    // hence the conversion.
    QCOMPARE(QString::number(p.prep.globalTables().qPays().rowCount()),
             database.value("SELECT count(*) FROM mirvo.pays"));
    QCOMPARE(p.prep.globalTables().vtSCPPGenres().size(), 22);
    QVERIFY(p.dm.fCFG().hasRow());
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    // The program folder must stay untouched too: neither the dump nor another work file may be
    // put beside the program.
    QCOMPARE(QDir(m_program->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// One of the two tables is enough for the database to count as used. Checking for just one of them
// would offer the blank database over existing data in the other row.
void TestDbPreparation::notEmpty_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("castings without baseprix") << "castings";
    QTest::newRow("baseprix without castings") << "baseprix";
}

void TestDbPreparation::notEmpty()
{
    REQUIRE_SERVER();
    QFETCH(QString, table);
    PreparationTestDb database(PreparationTestDb::Template::Empty, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    QCOMPARE(database.exec("CREATE SCHEMA mirvo; CREATE TABLE mirvo." + table + " (id int)"),
             QString());
    RecordingNotifier notifier; // no answer queued: a question would fail the test
    Preparation p(database, notifier, m_program->path());
    // The steps are called singly, in the order the start-up sequence has them. A full run() would
    // go on to apply the upgrade scripts to a schema that holds a single dummy table.
    p.prep.checkRole();
    p.prep.setSession();
    p.prep.offerBlankDatabase();
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm), QStringList());
    QCOMPARE(notifier.failures(), QStringList());
}

void TestDbPreparation::secondStartChangesNothing()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Empty, true);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    QVERIFY(prepareOnce(database, m_program->path()));
    // Taken before the stamp is set back to 1.0. That does no harm to the later comparison, since
    // the snapshot counts the rows of mirvo.config without reading them.
    const QString before = schemaSnapshot(database);
    // The first start has already written TestVersion, so without this change the check at the end
    // could not tell whether the second start wrote it as well.
    QCOMPARE(database.exec("UPDATE mirvo.config SET lastversiondbupdate = '1.0'"), QString());

    RecordingNotifier notifier; // the schema is not empty: no question
    Preparation second(database, notifier, m_program->path());
    QVERIFY(second.prep.run());
    QCOMPARE(notifier.failures(), QStringList());
    QCOMPARE(shownTexts(notifier), missingStatementFiles());
    QVERIFY(!second.prep.upgradeFailed());
    QCOMPARE(schemaSnapshot(database), before);
    QCOMPARE(database.value("SELECT lastversiondbupdate FROM mirvo.config"), TestVersion);
    QCOMPARE(database.value("SELECT current_user"), TestServer::passwordUser());
}

// The added SQL creates a table called leftover before the error comes, so work that was kept by
// mistake is visible afterwards. startFails tells whether run() gives up: a failed product upgrade
// is reported and the start goes on, a failed directory upgrade ends it.
void TestDbPreparation::failingUpgrade_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("startFails");

    QTest::newRow("the product upgrade raises")
        << "upgradedb-mirvo.sql"
        << "CREATE OR REPLACE FUNCTION upgradedb() RETURNS integer LANGUAGE plpgsql AS $$ "
           "BEGIN CREATE TABLE leftover (id int); RAISE EXCEPTION 'step 4: no room'; END $$;"
        << "Exception : step 4: no room" << false;
    // The message names the script, with %1 standing for the folder of the copied scripts, and
    // then gives the server's own error.
    QTest::newRow("a script fails")
        << "sql-functions2.sql"
        << "CREATE TABLE leftover (id int);\nSELECT no_such_function();"
        << "Exception : Erreur à la lecture de %1/sql-functions2.sql\nfunction "
           "no_such_function() does not exist"
        << false;
    // The foreign key is deferred, so PostgreSQL checks it at COMMIT. The child row 1 has no
    // parent, yet the scripts run through without an error and the transaction fails at its very
    // last step.
    QTest::newRow("the commit fails")
        << "sql-functions2.sql"
        << "CREATE TABLE leftover (id int PRIMARY KEY);\n"
           "CREATE TABLE leftover_child (id int REFERENCES leftover DEFERRABLE INITIALLY "
           "DEFERRED);\nINSERT INTO leftover_child VALUES (1);"
        << "Exception : insert or update on table \"leftover_child\" violates foreign key "
           "constraint \"leftover_child_id_fkey\""
        << false;
    QTest::newRow("the directory upgrade raises")
        << "upgradedb-annuaire.sql"
        << "CREATE OR REPLACE FUNCTION public.upgradedb_annuaire() RETURNS integer LANGUAGE "
           "plpgsql AS $$ BEGIN CREATE TABLE mirvo.leftover (id int); "
           "RAISE EXCEPTION 'directory step 2: locked'; END $$;"
        << "Exception : directory step 2: locked" << true;
}

void TestDbPreparation::failingUpgrade()
{
    REQUIRE_SERVER();
    QFETCH(QString, file);
    QFETCH(QString, appended);
    QFETCH(QString, reason);
    QFETCH(bool, startFails);

    PreparationTestDb database(PreparationTestDb::Template::Empty, true);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    // A successful first start gives the failing one a complete schema to fall back on.
    QVERIFY(prepareOnce(database, m_program->path()));
    // A value that no successful run in this test writes, so finding it at the end proves that the
    // failed upgrade left the stamp alone.
    QCOMPARE(database.exec("UPDATE mirvo.config SET lastversiondbupdate = '1.0'"), QString());
    const QString before = schemaSnapshot(database);
    const QString scripts = m_program->filePath(QStringLiteral("failing"));
    QVERIFY(copyScripts(scripts, file, appended));

    RecordingNotifier notifier;
    Preparation second(database, notifier, m_program->path(), scripts);
    QCOMPARE(second.prep.run(), !startFails);

    QVERIFY(second.prep.upgradeFailed());
    QCOMPARE(second.state.connectionFailed, startFails);
    const QStringList shown = shownTexts(notifier);
    reason.replace(QLatin1String("%1"), scripts);
    // Searched for and not compared as the full list, because the messages about absent statement
    // files may be shown as well.
    QVERIFY2(shown.contains(reason), qPrintable(shown.join(QLatin1String(" | "))));
    // Nothing of the transaction is kept, the stamp is the old one, the login role is back.
    QCOMPARE(database.value("SELECT to_regclass('mirvo.leftover') IS NULL"), QStringLiteral("t"));
    QCOMPARE(schemaSnapshot(database), before);
    QCOMPARE(database.value("SELECT lastversiondbupdate FROM mirvo.config"), QStringLiteral("1.0"));
    QCOMPARE(database.value("SELECT current_user"), TestServer::passwordUser());
    // In the first row the script had replaced this function by one that raises. A result of 0
    // shows that the rollback brought the working definition back, not just that the leftover
    // table is gone.
    QCOMPARE(database.value("SELECT mirvo.upgradedb()"), QStringLiteral("0"));
    // A failed directory upgrade ends the start before the lookup tables.
    QCOMPARE(second.prep.globalTables().isOpen(), !startFails);
}

// titres and castings stand for the audited tables; the others are left out of the trail. Names
// beginning with tmp in small letters are excluded, but Tmpx is audited, so the comparison minds
// the case.
void TestDbPreparation::auditExclusions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("audited");
    QTest::newRow("titres") << "titres" << true;
    QTest::newRow("castings") << "castings" << true;
    QTest::newRow("debug") << "debug" << false;
    QTest::newRow("pays") << "pays" << false;
    QTest::newRow("dynconditions") << "dynconditions" << false;
    QTest::newRow("dyncondfields") << "dyncondfields" << false;
    QTest::newRow("sprd") << "sprd" << false;
    QTest::newRow("tmpven") << "tmpven" << false;
    QTest::newRow("tmpventes") << "tmpventes" << false;
    QTest::newRow("Tmpx, capital T") << "Tmpx" << true;
}

void TestDbPreparation::auditExclusions()
{
    REQUIRE_SERVER();
    QFETCH(QString, table);
    QFETCH(bool, audited);
    if (!m_audited) {
        // One database for all rows: prepared once, then started again with the audit trail
        // switched on and a few more tables.
        m_audited = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Empty, true);
        QVERIFY2(m_audited->isValid(), qPrintable(m_audited->error()));
        QVERIFY(prepareOnce(*m_audited, m_program->path()));
        const QString owner = db::quoteIdentifier(m_audited->owner());
        // The quotes in "Tmpx" are part of the SQL; without them PostgreSQL would fold the name to
        // tmpx and the last row would test something else. The tables are handed to the owner
        // role, to which the tables made by the scripts belong as well.
        for (const char *name : {"sprd", "dynconditions", "dyncondfields", "tmpventes", "\"Tmpx\""})
            QCOMPARE(m_audited->exec(QStringLiteral("CREATE TABLE mirvo.%1 (id int); "
                                                    "ALTER TABLE mirvo.%1 OWNER TO %2")
                                         .arg(QString::fromUtf8(name), owner)),
                     QString());
        QCOMPARE(m_audited->exec("INSERT INTO mirvo.settings (token, value) "
                                 "VALUES ('AUDIT_ACTIVE', 'Oui')"),
                 QString());
        RecordingNotifier notifier;
        Preparation second(*m_audited, notifier, m_program->path());
        QVERIFY(second.prep.run());
        QVERIFY(!second.prep.upgradeFailed());
        QCOMPARE(shownTexts(notifier), missingStatementFiles());
    }
    db::Query query("SELECT (SELECT count(*) FROM audit.tableslist WHERE auditedtable = :t) || "
                    "'/' || (SELECT count(*) FROM pg_trigger WHERE tgname = 'audit_trigger_row' "
                    "AND tgrelid = to_regclass(format('mirvo.%I', :t::text)))");
    query.bind(QStringLiteral("t"), table);
    const QString expected = audited ? QStringLiteral("1/1") : QStringLiteral("0/0");
    QCOMPARE(m_audited->connection().exec(query).text(0, 0), expected);
}

void TestDbPreparation::statementFiles_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("written"); // file written in the sql folder ("../" above it)
    QTest::addColumn<QString>("message"); // %1: the sql folder
    QTest::addColumn<bool>("loaded");
    QTest::newRow("blanks load the default") << "   "
                                             << "decomptes-1.0.sql"
                                             << "" << true;
    QTest::newRow("a file of the folder") << "decomptes-2.0.sql"
                                          << "decomptes-2.0.sql"
                                          << "" << true;
    // The configured file is not the one written, so the load finds nothing, and decomptes-2.0.sql
    // must not be taken in its place.
    QTest::newRow("a missing file") << "decomptes-9.sql"
                                    << "decomptes-2.0.sql"
                                    << "Fichier non trouvé : %1/decomptes-9.sql" << false;
    // The file does exist at that place, so the refusal comes from the form of the name and not
    // from a failed search.
    QTest::newRow("a file above the folder")
        << "../decomptes-2.0.sql"
        << "../decomptes-2.0.sql"
        << "Fichier des décomptes refusé : ../decomptes-2.0.sql" << false;
    // %2 is the program folder. Writing ../decomptes-2.0.sql from its sql sub-folder puts the file
    // exactly at %2/decomptes-2.0.sql, so this path also leads to a real file and is still
    // refused.
    QTest::newRow("an absolute path")
        << "%2/decomptes-2.0.sql"
        << "../decomptes-2.0.sql"
        << "Fichier des décomptes refusé : %2/decomptes-2.0.sql" << false;
}

void TestDbPreparation::statementFiles()
{
    REQUIRE_SERVER();
    QFETCH(QString, configured);
    QFETCH(QString, written);
    QFETCH(QString, message);
    QFETCH(bool, loaded);
    PreparationTestDb database(PreparationTestDb::Template::Schema, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    const QString scripts = m_program->filePath(QStringLiteral("sql"));
    QVERIFY(QDir().mkpath(scripts));
    // The function has no other purpose than to leave a trace: if mirvo.statement_probe exists
    // afterwards, the file was run.
    QVERIFY(writeFile(QDir(scripts).filePath(written),
                      "CREATE OR REPLACE FUNCTION statement_probe() RETURNS int "
                      "LANGUAGE sql AS $$ SELECT 1 $$;\n"));
    // The placeholder is filled in here because the temporary folder is not yet known to the data
    // function as a fixed text.
    configured.replace(QLatin1String("%2"), m_program->path());
    db::Query set("UPDATE config SET statementsversion = :v");
    set.bind(QStringLiteral("v"), configured);
    database.connection().exec(set);

    RecordingNotifier notifier;
    Preparation p(database, notifier, m_program->path(), scripts);
    p.prep.ReloadStatementsCode();

    QStringList expected;
    if (!message.isEmpty())
        expected.append(QString(message)
                            .replace(QLatin1String("%1"), scripts)
                            .replace(QLatin1String("%2"), m_program->path()));
    // None of the rows writes decomptes-new.sql, so its message is due each time and comes after
    // the one for the configured file. Taking the last entry drops decomptes-1.0.sql, which is not
    // looked for when another name is configured.
    expected.append(missingStatementFiles(scripts).last());
    QCOMPARE(shownTexts(notifier), expected);
    QCOMPARE(database.value("SELECT to_regproc('mirvo.statement_probe') IS NOT NULL"),
             loaded ? QStringLiteral("t") : QStringLiteral("f"));
    QCOMPARE(database.value("SELECT current_user"), TestServer::passwordUser());
}

void TestDbPreparation::restoreGoesOnAfterFailedStatements()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Empty, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    const QString archive = m_program->filePath(QStringLiteral("blank.zip"));
    // Of these statements just the INSERT may fail. The OWNER line names a role that does not
    // exist but is emptied before it reaches the server, and the table after the failed INSERT
    // must still be created. The accented default checks that the dump is read as UTF-8.
    QVERIFY(writeZip(archive, {{QStringLiteral("backup.sql"),
                                "CREATE SCHEMA mirvo;\n"
                                "CREATE TABLE mirvo.first (id int);\n"
                                "ALTER TABLE mirvo.first OWNER TO no_such_role_anywhere;\n"
                                "INSERT INTO mirvo.nowhere VALUES (1);\n"
                                "CREATE TABLE mirvo.second (name text DEFAULT 'é');\n"}}));
    RecordingNotifier notifier;
    BlankDatabase blank(database.connection(), notifier);
    // restore() returns the number of failed statements and does not throw for them. The message
    // shown for each holds the server's error and, on the next line, the statement itself.
    QCOMPARE(blank.restore(archive), 1);
    QCOMPARE(shownTexts(notifier), QStringList{"relation \"mirvo.nowhere\" does not exist\n"
                                               "INSERT INTO mirvo.nowhere VALUES (1)"});
    QCOMPARE(database.value("SELECT count(*) FROM pg_tables WHERE schemaname = 'mirvo'"),
             QStringLiteral("2"));
    // Reads the default back from the catalogue, where a wrongly decoded dump would show as
    // different characters.
    QCOMPARE(database.value("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef "
                            "WHERE adrelid = 'mirvo.second'::regclass"),
             QStringLiteral("'é'::text"));
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// The first two messages stop after the colon, since the reason that follows depends on the case;
// the test therefore compares the beginning. The third kind is a valid archive whose single entry
// has the wrong name.
void TestDbPreparation::restoreFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the archive
    QTest::newRow("no archive") << "missing"
                                << "Impossible d'ouvrir l'archive %1 : ";
    QTest::newRow("not a zip") << "text"
                               << "Impossible d'ouvrir l'archive %1 : ";
    QTest::newRow("no dump inside") << "other"
                                    << "L'archive %1 ne contient pas backup.sql";
}

void TestDbPreparation::restoreFailures()
{
    REQUIRE_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    PreparationTestDb database(PreparationTestDb::Template::Empty, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    const QString archive = m_program->filePath(BlankDatabase::archiveName());
    // Both files contain a working CREATE SCHEMA mirvo. If the restore ran the text file directly,
    // or took the first entry it found, the schema would exist at the end. For the kind "missing"
    // nothing is written.
    if (kind == QLatin1String("text"))
        QVERIFY(writeFile(archive, "CREATE SCHEMA mirvo;\n"));
    else if (kind == QLatin1String("other"))
        QVERIFY(writeZip(archive, {{QStringLiteral("dump.sql"), "CREATE SCHEMA mirvo;\n"}}));

    // Through the preparation: the error escapes the step, nothing after it runs.
    RecordingNotifier notifier;
    notifier.queueConfirm(ConfirmResult::Yes);
    Preparation p(database, notifier, m_program->path());
    p.prep.setBlankArchive(archive);
    p.prep.checkRole();
    p.prep.setSession();
    QString error;
    // If nothing is thrown, error stays empty and the comparison of its beginning fails, so a
    // restore that silently succeeds is noticed as well.
    try {
        p.prep.offerBlankDatabase();
    } catch (const BlankDatabaseError &e) {
        error = e.message();
    }
    QVERIFY2(error.startsWith(message.arg(archive)), qPrintable(error));
    QCOMPARE(database.value("SELECT to_regnamespace('mirvo') IS NULL"), QStringLiteral("t"));
}

// Compares two ways to the same schema: one database restored from the built archive, the other
// made from the schema template. Names and data types of the columns must agree in the three
// schemas.
void TestDbPreparation::builtArchiveMakesTheSchema()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Empty, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    PreparationTestDb reference(PreparationTestDb::Template::Schema, false);
    QVERIFY2(reference.isValid(), qPrintable(reference.error()));
    RecordingNotifier notifier;
    BlankDatabase blank(database.connection(), notifier);
    QCOMPARE(blank.restore(QStringLiteral(MIRVO_BLANK_ARCHIVE)), 0);
    QCOMPARE(shownTexts(notifier), QStringList());
    const QString tables = QStringLiteral(
        "SELECT string_agg(table_schema || '.' || table_name || '.' || column_name || ':' || "
        "data_type, ',' ORDER BY table_schema, table_name, column_name) "
        "FROM information_schema.columns WHERE table_schema IN ('mirvo', 'audit', 'public')");
    QCOMPARE(database.value(tables), reference.value(tables));
    // The archive already records the upgrade steps that emptyDatabase() finds after a full run. A
    // new step therefore has to reach the archive as well as the expected lists here.
    QCOMPARE(
        database.value("SELECT string_agg(step::text, ',' ORDER BY step) FROM mirvo.dbversion"),
        QStringLiteral("1,2,3,4"));
}

void TestDbPreparation::fixsequences()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Schema, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    // Rows with explicit ids do not move the sequences behind the columns, which is the state that
    // fixsequences() has to repair.
    QCOMPARE(database.exec("INSERT INTO mirvo.titres (idtitre, nom) VALUES (700, 'a');"
                           "INSERT INTO mirvo.codes (idcode, code) VALUES (900, 'x')"),
             QString());
    RecordingNotifier notifier;
    Preparation p(database, notifier, m_program->path());
    p.prep.fixsequences();
    // After the repair the next id follows the highest one in the table: 700 gives 701 here, and
    // 900 gives 901 for codes. Two tables are used to show that each sequence follows its own
    // table.
    QCOMPARE(database.value("INSERT INTO titres (nom) VALUES ('b') RETURNING idtitre"),
             QStringLiteral("701"));
    QCOMPARE(database.value("INSERT INTO codes (code) VALUES ('y') RETURNING idcode"),
             QStringLiteral("901"));
}

// A table that cannot be read stops the opening and leaves the lookup tables closed. A
// translations file with a bad format is reported, but the tables open all the same.
void TestDbPreparation::configurationErrors_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("tablesOpen");
    QTest::newRow("no configuration table")
        << "ALTER TABLE mirvo.config RENAME TO config_gone"
        << "Configuration: relation \"config\" does not exist" << false;
    QTest::newRow("no projects table")
        << "ALTER TABLE mirvo.projets RENAME TO projets_gone"
        << "Configuration: relation \"projets\" does not exist" << false;
    QTest::newRow("an empty translations file") << "" << Translations::formatMessage() << true;
}

void TestDbPreparation::configurationErrors()
{
    REQUIRE_SERVER();
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, tablesOpen);
    PreparationTestDb database(PreparationTestDb::Template::Schema, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    if (!change.isEmpty())
        QCOMPARE(database.exec(change), QString());
    // Written for each row, yet a single message is expected. In the first two rows the opening
    // has therefore failed before the bad file could be reported.
    QVERIFY(writeFile(m_program->filePath(Translations::fileName()), QByteArray()));
    RecordingNotifier notifier;
    Preparation p(database, notifier, m_program->path());
    p.prep.checkRole();
    p.prep.openConfiguration();
    QCOMPARE(shownTexts(notifier), QStringList{message});
    QCOMPARE(p.prep.globalTables().isOpen(), tablesOpen);
    QCOMPARE(p.prep.globalTables().qSocietes().isOpen(), tablesOpen);
    // The stamp is written before the lookup tables are opened.
    if (change.contains(QLatin1String("projets")))
        QCOMPARE(database.value("SELECT lastversiondbupdate FROM config"), TestVersion);
}

// The user's translations file (the one "Create translations" writes) is read before the
// program's: its rows win, the program's add what it lacks.
void TestDbPreparation::userTranslationsComeFirst()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Schema, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Sends the user's data folder into the temporary one. This must happen before userFolder() is
    // asked and before the configuration is opened, or the test would work on the real folder of
    // whoever runs it.
    qputenv("XDG_DATA_HOME", m_temp->filePath(QStringLiteral("data")).toLocal8Bit());
    // A failed QVERIFY returns from the function at once, so the variable is put back by a guard
    // and not by a last statement.
    const auto restore = qScopeGuard([&dataHome] { qputenv("XDG_DATA_HOME", dataHome); });
    const QString userFolder = Translations::userFolder();
    // Makes sure the redirection took effect before something is created or written there.
    QVERIFY(userFolder.startsWith(m_temp->path()));
    QVERIFY(QDir().mkpath(userFolder));
    const QByteArray header("language\tcontext\ttoken\ttranslation\r\n");
    // t1 stands in both files and t2 just in this one. The result must be the user's t1 together
    // with the program's t2.
    QVERIFY(writeFile(m_program->filePath(Translations::fileName()),
                      header + "en\tctx\tt1\tprogram\r\nen\tctx\tt2\tprogram two\r\n"));
    // A quoted field may contain a line break, so the reader cannot simply split the file into
    // lines. The \r\n inside the quotes has to arrive in the table unchanged.
    QVERIFY(writeFile(QDir(userFolder).filePath(Translations::fileName()),
                      header + "en\tctx\tt1\t\"mine\r\nover two lines\"\r\n"));
    RecordingNotifier notifier;
    Preparation p(database, notifier, m_program->path());
    p.prep.checkRole();
    p.prep.openConfiguration();
    QCOMPARE(shownTexts(notifier), QStringList());
    QCOMPARE(database.value("SELECT translation FROM translations WHERE token = 't1'"),
             QStringLiteral("mine\r\nover two lines"));
    QCOMPARE(database.value("SELECT translation FROM translations WHERE token = 't2'"),
             QStringLiteral("program two"));
}

void TestDbPreparation::closeGlobalTablesReconnects()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Schema, false);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    RecordingNotifier notifier;
    Preparation p(database, notifier, m_program->path());
    p.prep.checkRole();
    p.prep.openConfiguration();
    QVERIFY(p.prep.globalTables().isOpen());
    QVERIFY(p.prep.globalTables().qTranslations().isOpen());
    // The session number grows with a reconnect. Comparing it before and after tells a new session
    // from a connection that simply stayed open; isOpen() alone would be true in both cases.
    const int session = database.connection().session();
    p.prep.globalTables().CloseGlobalTables();
    QVERIFY(!p.prep.globalTables().isOpen());
    QVERIFY(!p.prep.globalTables().qPays().isOpen());
    // The configuration query belongs to dm and not to the lookup tables, but it is closed along
    // with them.
    QVERIFY(!p.dm.fCFG().isOpen());
    QVERIFY(database.connection().isOpen());
    QVERIFY(database.connection().session() > session);
}

void TestDbPreparation::ownerRoleRefused()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Empty, true);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    // The certificate role may create in the database but is no member of the owner role.
    const QString login = TestServer::certUser();
    QCOMPARE(TestServer::exec(
                 QStringLiteral("postgres"),
                 QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2")
                     .arg(db::quoteIdentifier(database.name()), db::quoteIdentifier(login))),
             QString());
    // A grant on a schema takes effect in the database it is run in, so it goes through the test
    // database, unlike the grant on the database itself.
    QCOMPARE(database.exec("GRANT CREATE ON SCHEMA public TO " + db::quoteIdentifier(login)),
             QString());
    // A second connection to the same database, logged in by client certificate. The password is
    // cleared so that the one of the other login is not carried over.
    db::ConnectionParams connectionParams = database.params();
    connectionParams.user = login;
    connectionParams.password.clear();
    connectionParams.sslCert = TestServer::clientCert();
    connectionParams.sslKey = TestServer::clientKey();
    db::Connection connection(connectionParams);
    connection.open();
    // The login parameters must name the same user as the connection, since the preparation is
    // given both.
    PgConnectParams params = database.pgParams();
    params.user = login;

    RecordingNotifier notifier;
    notifier.queueConfirm(ConfirmResult::No);
    Preparation p(connection, params, notifier, m_program->path());
    QVERIFY(p.prep.run());
    QVERIFY(!p.prep.upgradeFailed());
    QVERIFY(!p.state.isSuperUser);
    // The refusal is expected twice, ahead of the messages about statement files. Being refused
    // does not stop the run: it goes on under the login role.
    const QString refused =
        TDM::sqlErrorMessage("SET ROLE " + db::quoteIdentifier(database.owner()),
                             "permission denied to set role \"" + database.owner() + "\"");
    QCOMPARE(shownTexts(notifier), QStringList({refused, refused}) + missingStatementFiles());
    // The scripts ran as the login role, and the work was kept.
    QCOMPARE(connection
                 .exec("SELECT pg_get_userbyid(relowner) FROM pg_class "
                       "WHERE oid = 'mirvo.titres'::regclass")
                 .text(0, 0),
             login);
    QCOMPARE(connection.exec("SELECT lastversiondbupdate FROM config").text(0, 0), TestVersion);
    QCOMPARE(connection.exec("SELECT current_user").text(0, 0), login);
}

void TestDbPreparation::inTheStartupSequence()
{
    REQUIRE_SERVER();
    PreparationTestDb database(PreparationTestDb::Template::Empty, true);
    QVERIFY2(database.isValid(), qPrintable(database.error()));
    // The program's folder as the build makes it: the scripts and the archive beside it.
    QVERIFY(QFile::link(sourceSqlFolder(), m_program->filePath(QStringLiteral("sql"))));
    QVERIFY(QFile::copy(QStringLiteral(MIRVO_BLANK_ARCHIVE),
                        m_program->filePath(BlankDatabase::archiveName())));
    RecordingNotifier notifier;
    notifier.queueConfirm(ConfirmResult::Yes);
    StartupSequence startup(notifier,
                            {"srv=" + TestServer::host(),
                             QStringLiteral("port=%1").arg(TestServer::port()),
                             "db=" + database.name(), "user=" + TestServer::passwordUser(),
                             "pwd=" + TestServer::password(), "owner=" + database.owner(),
                             "root=" + TestServer::rootCert()},
                            m_program->path(), m_program->path());
    QStringList progress;
    startup.setProgressReceiver([&progress](const QString &line) { progress.append(line); });
    // Takes the connection, data module, parameters and state of the sequence itself, so the steps
    // it installs work on what the earlier steps have set up. It has to be installed before run().
    DbPreparation prep(startup.connection(), notifier, startup.dm(), startup.pgConnect().params(),
                       startup.state());
    prep.install(startup);
    // Compared from "connect" onwards: the order of the steps is part of the contract, as the role
    // and the session must be settled before the blank database is offered and the scripts run.
    QCOMPARE(startup.stepNames().mid(startup.stepNames().indexOf("connect")),
             QStringList({"connect", "rolecheck", "session", "blankdatabase", "commonfunctions",
                          "upgrade", "configuration"}));

    QVERIFY2(startup.run(), qPrintable(shownTexts(notifier).join(QLatin1String(" | "))));
    const QString programSql = m_program->filePath(QStringLiteral("sql"));
    QCOMPARE(shownTexts(notifier), missingStatementFiles(programSql));
    // Lines up to "Connexion établie" belong to the steps before the preparation and are cut off.
    // The answer Yes adds the line for the blank database in front.
    QCOMPARE(progress.mid(progress.indexOf(QStringLiteral("Connexion établie")) + 1),
             QStringList{"Création de la base vierge"} + PreparationLines);
    db::Connection &connection = startup.connection();
    QCOMPARE(connection.exec("SELECT current_user").text(0, 0), TestServer::passwordUser());
    QCOMPARE(connection.exec("SELECT lastversiondbupdate FROM config").text(0, 0),
             startup.state().programVersion);
    // The archive lies in the program folder here, but its dump must not be unpacked beside it.
    QVERIFY(!QFile::exists(m_program->filePath(BlankDatabase::dumpName())));
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDbPreparation)
#include "tst_dbpreparation.moc"
