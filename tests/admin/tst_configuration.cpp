// The configuration window's rules on the server: pages, saving order, closing questions,
// secrets, versions, distributors, price categories, tag drops and the permissions link.
#include "tests/admin/admintestdb.h"

#include "admin/configurationeditor.h"

#include "core/globaltables.h"
#include "core/pgconnectparams.h"
#include "core/settingskeys.h"
#include "core/storedsecret.h"
#include "core/storedtextcipher.h"
#include "core/tdm.h"
#include "core/tdmtesmaro.h"
#include "core/userconfig.h"

#include "platform/db/query.h"
#include "platform/grid/rowspayload.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/workbook/workbook.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The check is a macro because QSKIP returns from the function it is written in; inside a helper
// it would leave only the helper and the test would run on. The do/while makes it one statement
// that takes a semicolon. It has to stand before the Fixture, which needs the server and the
// schema template.
#define REQUIRE_SCHEMA()                                                                           \
    do {                                                                                           \
        if (!TestServer::isAvailable() || AdminTestDb::schemaTemplate().isEmpty())                 \
            QSKIP("no test server with the product's schema");                                     \
    } while (false)

// The same passphrase goes to the data module and to the editor, and the secrets test uses it to
// open what they stored.
const QString Passphrase = QStringLiteral("configuration test passphrase");
const QString Login = QStringLiteral("alice");
// Prefix for settings kept per machine; SettingsKeys::userDir(Machine) gives the key under which
// the tests look for the user folder.
const QString Machine = QStringLiteral("0000000000ABCDEF.alice");

// A database, the data module over it and the window's rules, opened.
struct Fixture
{
    // Builds the editor but does not open it, so a test can still add or change rows with exec()
    // and have open() read them. The optional folder is where the statement version files are
    // looked for.
    explicit Fixture(const QString &sqlFolder = QString())
        : dm(database.connection(), notifier, params, Passphrase)
    {
        ConfigurationEditor::Environment environment;
        environment.loginRole = Login;
        // The role the test server signs in with stands as the owner role, while the login role is
        // the made-up "alice".
        environment.ownerRole = TestServer::passwordUser();
        environment.machinePrefix = Machine;
        environment.sqlFolder = sqlFolder;
        environment.passphrase = Passphrase;
        editor = std::make_unique<ConfigurationEditor>(dm, notifier, environment);
    }
    void open() { editor->open(); }
    db::Connection &connection() { return database.connection(); }
    // Gives the first column of the first row, so the SQL must return at least one value.
    QString text(const QString &sql) { return connection().exec(sql).text(0, 0); }
    // Reads one integer from the first row. Besides count(*), the tests use it with INSERT ...
    // RETURNING to get the id of a new row.
    int count(const QString &sql) { return connection().exec(sql).toInt(0, 0); }
    void exec(const QString &sql) { connection().exec(sql); }

    // The order of these members matters. dm is built from database, notifier and params, so they
    // must be declared before it, and editor comes last because it works on dm. Destruction runs
    // the other way: the editor goes first and the database last.
    AdminTestDb database;
    RecordingNotifier notifier;
    PgConnectParams params;
    TDM dm;
    std::unique_ptr<ConfigurationEditor> editor;
};

// Rows of titles as a grid drags them.
grid::RowsPayload titlesPayload(const QList<int> &ids)
{
    // Each id becomes one row with a made-up name: 11 gives {11, "T11"}. The values stand in the
    // order of the columns list.
    grid::RowsPayload payload;
    payload.columns = {QStringLiteral("idtitre"), QStringLiteral("nom")};
    for (int id : ids)
        payload.rows.append({Variant(id), Variant(QStringLiteral("T%1").arg(id))});
    return payload;
}

// Writes an .xlsx through Python's openpyxl. rowsPython is pasted into the script as a Python list
// of rows, so None there gives an empty cell. The path is passed as an argument, not pasted, and
// needs no quoting: after "-c" it is sys.argv[1]. The result is false when Python does not start,
// runs over 30 seconds or exits with an error.
bool makeWorkbook(const QString &path, const QString &rowsPython)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "wb = openpyxl.Workbook()\n"
                                 "ws = wb.active\n"
                                 "for row in %1:\n"
                                 "    ws.append(row)\n"
                                 "wb.save(sys.argv[1])\n")
                      .arg(rowsPython),
                  path});
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and init. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row and fetches
// its columns with QFETCH. Each test makes its own Fixture, so edits left pending in one editor do
// not reach the next.
class TestConfiguration : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and holds the redirected settings as well as the workbooks
    // and pictures that the tests write.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Sends the user's settings into the temporary folder so that a run does not touch the
        // real ones. setPath acts only on QSettings objects made afterwards, so it has to come
        // before the first of them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }
    // Runs before each test and before each data row, so a value stored by one run is not found by
    // the next.
    void init() { QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).clear(); }

    void everyPageOpens()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.open();
        QVERIFY(f.editor->config().isOpen());
        // The configuration is a single row; the later tests rely on it when they read or update
        // config without a WHERE.
        QCOMPARE(f.editor->config().rowCount(), 1);
        // links() pairs a caption with a page. The caption serves as the failure message, so a
        // page that does not open is named.
        for (const auto &[caption, page] : ConfigurationEditor::links()) {
            f.editor->openPage(page);
            QVERIFY2(f.editor->isPageOpen(page), qPrintable(caption));
        }
        QCOMPARE(ConfigurationEditor::links().size(), 17);
        // The index counts from zero, so this is the tenth link; it pins the order of the list as
        // well as its length.
        QCOMPARE(ConfigurationEditor::links().at(9).first, QStringLiteral("Labels"));
        // Checked after the loop because the pages have to be opened first: by then each dataset
        // that a save goes through must be open.
        for (db::Dataset *dataset : f.editor->saveOrder())
            QVERIFY(dataset->isOpen());
        QVERIFY(f.editor->permissionUsers().isOpen());
        QVERIFY(f.notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
    }

    // "Valider" saves every pending dataset in order, reads the configuration row again and
    // stores the values kept outside the database; a failure keeps the later edits pending.
    void validateSavesInOrder()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.open();
        f.editor->openPage(ConfigurationEditor::CategoriesPrix);
        // The three edits below belong to datasets at different places in the saving order: the
        // configuration row before the failing category, the label after it.
        f.editor->config().edit();
        f.editor->config().setValue(u"prefixbackup", Variant(QStringLiteral("LBL")));
        f.editor->categoriesPrix().insert(); // nom and prix are required: the save fails here
        f.editor->labels().insert();
        f.editor->labels().setValue(u"name", Variant(QStringLiteral("Label A")));
        // This value is not a column of the configuration row; the end of the test looks for it
        // among the settings.
        f.editor->setUserDir(QStringLiteral("/home/alice/mirvo"));

        QVERIFY(!f.editor->validate());
        // One message for the whole attempt: the save stops at the category and does not go on to
        // report the label.
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        // The configuration row was saved before the failure and stays saved, so the attempt is
        // not one transaction that is undone as a whole.
        QCOMPARE(f.text("SELECT prefixbackup FROM config"), QStringLiteral("LBL"));
        // The data module's own copy already shows the new prefix, so the row was read again even
        // though validate() returned false.
        QCOMPARE(f.dm.fCFG().prefixBackup(), QStringLiteral("LBL"));
        // Both records are still in Insert state, with the user's input intact, and the label has
        // not reached the table.
        QCOMPARE(f.editor->categoriesPrix().state(), db::Dataset::State::Insert);
        QCOMPARE(f.editor->labels().state(), db::Dataset::State::Insert);
        QCOMPARE(f.count("SELECT count(*) FROM public.labels"), 0);
        // A failed save must not leave a transaction open, or the statements that follow would run
        // inside it.
        QVERIFY(!f.connection().inTransaction());

        // Fills in the same pending record instead of inserting another; the second validate()
        // then goes past it and reaches the label.
        f.editor->categoriesPrix().setValue(u"nom", Variant(QStringLiteral("Budget")));
        f.editor->categoriesPrix().setValue(u"prix", Variant(7.5));
        QVERIFY(f.editor->validate());
        QCOMPARE(f.count("SELECT count(*) FROM categoriesprix WHERE nom = 'Budget'"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM public.labels WHERE name = 'Label A'"), 1);
        QCOMPARE(f.dm.GetSetting(SettingsKeys::userDir(Machine)), QStringLiteral("/home/alice/mirvo"));
        // With nothing left pending, the close is allowed without a question.
        QVERIFY(f.editor->closeQuery());
        QVERIFY(f.notifier.texts(RecordingNotifier::Kind::Confirm).isEmpty());
    }

    void levyBases_data()
    {
        // The rows test both edges of the accepted range: 1 and 100 are saved, 0 and 101 are
        // refused.
        QTest::addColumn<double>("base");
        QTest::addColumn<bool>("saved");
        QTest::newRow("whole") << 100.0 << true;
        QTest::newRow("lowest") << 1.0 << true;
        QTest::newRow("above") << 101.0 << false;
        QTest::newRow("zero") << 0.0 << false;
    }

    void levyBases()
    {
        QFETCH(double, base);
        QFETCH(bool, saved);
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.open();
        f.editor->config().edit();
        f.editor->config().setValue(u"decassrds", Variant(base));
        QCOMPARE(f.editor->validate(), saved);
        // A refused value must not reach the table. The count is 0 then because the column is NULL
        // until a save succeeds.
        QCOMPARE(f.count("SELECT count(*) FROM config WHERE decassrds IS NOT NULL"), saved ? 1 : 0);
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Error).size(), saved ? 0 : 1);
        // After a refusal the row stays in edit, so the user can correct the number without typing
        // the rest again.
        if (!saved)
            QCOMPARE(f.editor->config().state(), db::Dataset::State::Edit);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<QList<int>>("answers"); // ConfirmResult, in order
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("mayClose");
        QTest::addColumn<int>("labels");      // saved afterwards
        QTest::addColumn<int>("distributors"); // named "Delta" afterwards
        const QString distributor = QStringLiteral("Voulez-vous enregistrer ce distributeur ?");
        const QString label = QStringLiteral("Voulez-vous enregistrer le label ?");
        // Cancel on the distributor forbids the close but does not end the questions: the label is
        // still asked about, and Yes saves it. Hence one label, no "Delta" and mayClose false.
        QTest::newRow("cancel then yes")
            << false << QList<int>{int(ConfirmResult::Cancel), int(ConfirmResult::Yes)}
            << QStringList{distributor, label} << false << 1 << 0;
        // No drops the label and still lets the window close; only Yes writes, so one "Delta" and
        // no label are found.
        QTest::newRow("yes then no")
            << false << QList<int>{int(ConfirmResult::Yes), int(ConfirmResult::No)}
            << QStringList{distributor, label} << true << 0 << 1;
        // Annuler has already dropped both inserts, so there is nothing to ask, nothing is saved
        // and the window may close.
        QTest::newRow("after Annuler") << true << QList<int>{} << QStringList{} << true << 0 << 0;
    }

    void closing()
    {
        QFETCH(bool, cancelFirst);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, mayClose);
        QFETCH(int, labels);
        QFETCH(int, distributors);
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.open();
        f.editor->config().cancel(); // the row is not being edited here
        QList<int> pages;
        // Records the pages the editor asks the window to show, to be compared with the questions
        // further down.
        connect(f.editor.get(), &ConfigurationEditor::pageRequested, this,
                [&pages](int page) { pages.append(page); });
        f.editor->distributeurs().insert();
        f.editor->distributeurs().setValue(u"nom", Variant(QStringLiteral("Delta")));
        f.editor->labels().insert();
        f.editor->labels().setValue(u"name", Variant(QStringLiteral("Label B")));
        // Answers must be queued before closeQuery(), which uses them up in the order of its
        // questions.
        for (int answer : answers)
            f.notifier.queueConfirm(ConfirmResult(answer));
        if (cancelFirst)
            f.editor->cancel();
        QCOMPARE(f.editor->closeQuery(), mayClose);
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Confirm), questions);
        // Fails if an answer is left over, which would mean that fewer questions were asked than
        // the row expects.
        QVERIFY(f.notifier.answersUsed());
        // Each question brings up its own page, so the user sees the record it is about. The
        // parentheses around the list keep its comma from splitting the macro's arguments.
        if (!questions.isEmpty())
            QCOMPARE(pages, (QList<int>{ConfigurationEditor::Distributeurs,
                                        ConfigurationEditor::Labels}));
        QCOMPARE(f.count("SELECT count(*) FROM public.labels"), labels);
        QCOMPARE(f.count("SELECT count(*) FROM distributeurs WHERE nom = 'Delta'"), distributors);
    }

    // "Annuler" leaves the tag list's edit to the closing question.
    void annulerAsksAboutAPendingTag()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.open();
        f.editor->openPage(ConfigurationEditor::Tags);
        f.editor->tags().insert();
        f.editor->tags().setValue(u"name", Variant(QStringLiteral("Été")));
        // A second pending insert, on another list, shows the difference: cancel() puts this one
        // back to Browse, while the tag stays pending.
        f.editor->typesSupports().insert();
        f.editor->cancel();
        QCOMPARE(f.editor->typesSupports().state(), db::Dataset::State::Browse);
        f.notifier.queueConfirm(ConfirmResult::Yes);
        // The Yes answer saves the tag during the close, without a call to validate().
        QVERIFY(f.editor->closeQuery());
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList{"Voulez-vous enregistrer les modification apportées à ce tag ?"});
        QCOMPARE(f.count("SELECT count(*) FROM tags WHERE name = 'Été'"), 1);
    }

    void versions()
    {
        REQUIRE_SCHEMA();
        QTemporaryDir folder;
        // Of these names only the ones that start with "decomptes-" and end in ".sql" count: the
        // .bak file and the one with a prefix are left out. They are created out of order so that
        // the expected list shows a sorted result.
        for (const char *name : {"decomptes-1.1.sql", "decomptes-1.0.sql", "decomptes-1.0.sql.bak",
                                 "old-decomptes-1.2.sql", "decomptes-1.10.sql"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A folder whose name fits the pattern must not be listed as a version.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("decomptes-1.3.sql")));
        const QStringList expected = {"decomptes-1.0.sql", "decomptes-1.1.sql",
                                      "decomptes-1.10.sql"};
        QCOMPARE(ConfigurationEditor::versionFiles(folder.path()), expected);

        Fixture f(folder.path());
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("UPDATE config SET statementsversion = NULL");
        f.open();
        QCOMPARE(f.editor->statementVersions(), expected);
        // With no version stored, the first file of the list is selected.
        QCOMPARE(f.editor->selectedVersion(), 0);
        // The selection is an index into statementVersions(): 2 is the third entry,
        // decomptes-1.10.sql, and the save stores that file name, not the index.
        f.editor->setSelectedVersion(2);
        QVERIFY(f.editor->validate());
        QCOMPARE(f.text("SELECT statementsversion FROM config"), QStringLiteral("decomptes-1.10.sql"));

        Fixture again(folder.path());
        again.exec("UPDATE config SET statementsversion = 'decomptes-1.1.sql'");
        again.open();
        // The stored name is looked up in the list: decomptes-1.1.sql is the second entry, so the
        // index is 1.
        QCOMPARE(again.editor->selectedVersion(), 1);
        Fixture unknown(folder.path());
        unknown.exec("UPDATE config SET statementsversion = 'decomptes-9.sql'");
        unknown.open();
        // A stored name that is not in the folder gives -1, which differs from the 0 given when
        // nothing is stored.
        QCOMPARE(unknown.editor->selectedVersion(), -1);
    }

    void distributors()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        // Alpha has values that differ from a new distributor's defaults (80 against 100, false
        // against true), so the checks can tell a copied value from a default. The second name is
        // 40 letters long.
        f.exec("INSERT INTO distributeurs (nom, filterfilename, signature, upcisuniversal, "
               "isdigital, tauxagarder) VALUES ('Alpha', 'alpha.mirvosalesfilter', 'ALP', false, "
               "true, 80), (repeat('L', 40), NULL, NULL, true, false, 100)");
        f.open();
        // copyDistributor() works on the focused row, so the right one must be located first.
        QVERIFY(f.editor->distributeurs().locate({"nom"}, {Variant(QStringLiteral("Alpha"))}));
        const int copy = f.editor->copyDistributor();
        QVERIFY(copy > 0);
        const db::Result row = f.connection().exec(
            db::Query(QStringLiteral("SELECT nom, filterfilename, upcisuniversal, isdigital, "
                                     "tauxagarder, signature FROM distributeurs WHERE "
                                     "iddistributeur = %1").arg(copy)));
        QCOMPARE(row.text(0, 0), QStringLiteral("Alpha (copie)"));
        // The copy does not take over the filter file name; it stays NULL although Alpha has one.
        QVERIFY(row.isNull(0, 1));
        // Universal UPC comes out true although Alpha has false, so this field is not copied
        // either, while the digital flag, the rate and the signature are.
        QCOMPARE(row.toBool(0, 2), true);
        QCOMPARE(row.toBool(0, 3), true);
        QCOMPARE(row.toDouble(0, 4), 80.0);
        QCOMPARE(row.text(0, 5), QStringLiteral("ALP"));
        // After the copy the focus is on the new row, ready to be renamed.
        QCOMPARE(f.editor->distributeurs().value(u"iddistributeur").toInt(), copy);
        // A name at its full length still gives a copy within the column's size.
        QVERIFY(f.editor->distributeurs().locate({"nom"}, {Variant(QString(40, u'L'))}));
        QVERIFY(f.editor->copyDistributor() > 0);
        // " (copie)" adds 8 characters, so 40 letters would grow to 48. Only the ending is
        // checked, which leaves room for the name to be shortened: one copy is Alpha's, the other
        // that of the long name.
        QCOMPARE(f.count("SELECT count(*) FROM distributeurs WHERE nom LIKE '%(copie)'"), 2);

        // A new distributor starts with "*" and 100.
        f.editor->distributeurs().insert();
        // The defaults are already in the record right after insert(), before anything is posted.
        QCOMPARE(f.editor->distributeurs().value(u"modeleprovenance").toString(), QStringLiteral("*"));
        QCOMPARE(f.editor->distributeurs().value(u"tauxagarder").toDouble(), 100.0);
        f.editor->distributeurs().setValue(u"nom", Variant(QStringLiteral("Beta")));
        // The type is added directly in the database after the window was opened, so its name can
        // appear in the distributor list only through a lookup made later.
        const int type = f.count("INSERT INTO typesdistributeurs (libelle) VALUES ('Streaming') "
                                 "RETURNING idtypedistributeur");
        f.editor->distributeurs().setValue(u"idtypedistributeur", Variant(type));
        f.editor->distributeurs().post();
        // The type's name shown in the list is read again after the save.
        QTRY_VERIFY(f.editor->distributeurs().value(u"lu_typedistributeur")
                    == Variant(QStringLiteral("Streaming")));
        // Reading the list again must not move the focus away from the row just saved.
        QCOMPARE(f.editor->distributeurs().value(u"nom").toString(), QStringLiteral("Beta"));
        QCOMPARE(f.text("SELECT modeleprovenance || '/' || tauxagarder || '/' || upcisuniversal "
                        "FROM distributeurs WHERE nom = 'Beta'"),
                 QStringLiteral("*/100/true"));

        // Deleting asks; Cancel keeps the row.
        const int before = f.count("SELECT count(*) FROM distributeurs");
        // The answer has to be queued before the call, since deleteDistributor() asks its question
        // while it runs.
        f.notifier.queueConfirm(ConfirmResult::Cancel);
        f.editor->deleteDistributor();
        QCOMPARE(f.count("SELECT count(*) FROM distributeurs"), before);
        f.notifier.queueConfirm(ConfirmResult::Yes);
        // The focus has not moved since Beta was saved, so the same row is asked about twice and
        // removed only the second time.
        f.editor->deleteDistributor();
        QCOMPARE(f.count("SELECT count(*) FROM distributeurs"), before - 1);
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList(2, QStringLiteral("Supprimer ce distributeur?")));
    }

    void priceCategoriesExport()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        // The ids are set by hand, with a gap, so that the exported first column can be compared
        // with known numbers.
        f.exec("INSERT INTO categoriesprix (idcatprix, nom, prix) VALUES (3, 'Budget', 4.99), "
               "(7, 'Prestige', 12.5)");
        f.open();
        f.editor->openPage(ConfigurationEditor::CategoriesPrix);
        const QString path = m_dir.filePath(QStringLiteral("prix.xlsx"));
        f.editor->exportPriceCategories(path);
        // A successful export tells the user once.
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Alert).size(), 1);
        wb::Workbook workbook = wb::Workbook::open(path);
        const wb::Sheet &sheet = workbook.sheet(0);
        // The headings are the file's own names: "name" and "price" stand for the columns nom and
        // prix, while idcatprix keeps its name. The import expects the same three.
        QCOMPARE(sheet.cellAt(0, 0).text(), QStringLiteral("idcatprix"));
        QCOMPARE(sheet.cellAt(0, 1).text(), QStringLiteral("name"));
        QCOMPARE(sheet.cellAt(0, 2).text(), QStringLiteral("price"));
        // Rows count from zero: row 0 holds the headings and rows 1 and 2 the two categories.
        QCOMPARE(sheet.lastRow(), 2);
        // The id must be a number cell, not text that looks like one.
        QCOMPARE(sheet.cellAt(1, 0).valueKind(), wb::CellKind::Number);
        QCOMPARE(sheet.cellAt(1, 0).number(), 3.0);
        QCOMPARE(sheet.cellAt(1, 1).text(), QStringLiteral("Budget"));
        QCOMPARE(sheet.cellAt(1, 2).number(), 4.99);
        QCOMPARE(sheet.cellAt(2, 0).number(), 7.0);
        QCOMPARE(sheet.cellAt(2, 2).number(), 12.5);
    }

    void priceCategoriesImport_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("error"); // part of the message, empty for none
        // Three data rows give two categories: the middle one has a price but no name and is
        // passed over without an error. "Top" has no id and is still added.
        QTest::newRow("two rows, one blank name skipped")
            << "[['idcatprix','name','price'],[99,'Mid',6.5],[None,None,1],[None,'Top',15]]" << 2
            << "";
        // The second heading is "nom" instead of "name", so the message points at cell B1 and no
        // row is read in.
        QTest::newRow("wrong header")
            << "[['idcatprix','nom','price'],[1,'Mid',6.5]]" << 0 << "B1";
        QTest::newRow("price that is no number")
            << "[['idcatprix','name','price'],[1,'Mid',6.5],[2,'Top','douze']]" << 0 << "ligne 3";
    }

    void priceCategoriesImport()
    {
        QFETCH(QString, rows);
        QFETCH(int, added);
        QFETCH(QString, error);
        REQUIRE_SCHEMA();
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("/usr/bin/python3 is not installed");
        const QString path = m_dir.filePath(QStringLiteral("import.xlsx"));
        // The data rows share one file name, so the workbook of the row before is removed first
        // and cannot be imported by mistake.
        QFile::remove(path);
        QVERIFY2(makeWorkbook(path, rows), "python3-openpyxl could not write the workbook");
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        // One category exists beforehand, which is why the totals below are 1 + added; an import
        // adds to the table and does not replace it.
        f.exec("INSERT INTO categoriesprix (nom, prix) VALUES ('Budget', 4.99)");
        f.open();
        f.editor->openPage(ConfigurationEditor::CategoriesPrix);
        QCOMPARE(f.editor->importPriceCategories(path), added);
        QCOMPARE(f.count("SELECT count(*) FROM categoriesprix"), 1 + added);
        // The list on the page must show the imported rows at once, without being opened again.
        QCOMPARE(f.editor->categoriesPrix().rowCount(), 1 + added);
        const QStringList errors = f.notifier.texts(RecordingNotifier::Kind::Error);
        if (error.isEmpty()) {
            QVERIFY(errors.isEmpty());
            // Ordering by id also checks that the rows were inserted in the order of the sheet,
            // Mid before Top.
            QCOMPARE(f.text("SELECT string_agg(nom || '=' || prix, ',' ORDER BY idcatprix) FROM "
                            "categoriesprix WHERE nom <> 'Budget'"),
                     QStringLiteral("Mid=6.5,Top=15"));
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
        }
        // The closing message comes after a failed import too, then with a count of 0.
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Alert),
                 QStringList{QStringLiteral("%1 catégorie(s) importée(s)").arg(added)});
    }

    // Secrets are stored sealed (the platform password in the stored-text cipher), only when
    // they changed, never after "Annuler"; unreadable ones stay as they were.
    void secrets()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        const QString passwordToken = SettingsKeys::platformPassword(Login);
        // A value the cipher cannot read, to check that opening and closing the window does not
        // overwrite it.
        f.dm.SetSetting(passwordToken, QStringLiteral("not enciphered at all"));
        // The two companies cover both starting points: a password stored in clear text and none
        // at all.
        f.exec("INSERT INTO societes (nom, smtppassword) VALUES ('Old', 'clear-old'), "
               "('New', NULL)");
        // With the audit trail on the tables written here, when the schema has it.
        const bool audited =
            !f.connection().exec(QStringLiteral("SELECT to_regproc('audit.audit_table')")).isNull(0, 0);
        // to_regproc gives NULL when the function does not exist, so a schema without the audit
        // trail skips these steps instead of failing.
        if (audited) {
            f.exec("SELECT addaudittrailsupport()");
            f.exec("SELECT audit.audit_table('societes')");
            f.exec("SELECT audit.audit_table('settings')");
        }
        f.open();
        // An unreadable password is shown as empty. It must not be mistaken for one the user has
        // emptied, which the close would store.
        QCOMPARE(f.editor->platformPassword(), QString());
        // Opened and closed: the unreadable password is kept.
        QVERIFY(f.editor->closeQuery());
        QCOMPARE(f.dm.GetSetting(passwordToken), QStringLiteral("not enciphered at all"));

        f.editor->openPage(ConfigurationEditor::Societes);
        QVERIFY(f.editor->societes().locate({"nom"}, {Variant(QStringLiteral("Old"))}));
        // A password that is not sealed is shown as it stands.
        QCOMPARE(f.editor->companyPassword(), QStringLiteral("clear-old"));
        QVERIFY(f.editor->societes().locate({"nom"}, {Variant(QStringLiteral("New"))}));
        // A long key (as mail services hand out) still fits once sealed.
        const QString longKey = QStringLiteral("smtp-typed-1.") + QString(68, u'k');
        // 13 characters plus 68 make 81. Each secret typed here contains the word "typed", which
        // the searches further down look for.
        f.editor->setCompanyPassword(longKey);
        f.editor->setPlatformEmail(QStringLiteral("alice@label.fr"));
        f.editor->setPlatformPassword(QStringLiteral("platform-typed-2"));
        f.editor->setMantisToken(QStringLiteral("token-typed-3"));
        // Overrides are stored in the settings under "taskscheduler.overloads." followed by the
        // name given here. The password is sealed, the host is kept as plain text.
        f.editor->setOverride(QStringLiteral("smtppassword"), QStringLiteral("override-typed-4"));
        f.editor->setOverride(QStringLiteral("smtphost"), QStringLiteral("mail.label.fr"));
        QVERIFY(f.editor->validate());

        const StoredSecret secret(Passphrase);
        const QString company = f.text("SELECT smtppassword FROM societes WHERE nom = 'New'");
        QVERIFY(StoredSecret::isSealed(company));
        QCOMPARE(secret.open(company), longKey);
        // The clear password of an earlier version is sealed at the save.
        const QString old = f.text("SELECT smtppassword FROM societes WHERE nom = 'Old'");
        QVERIFY(StoredSecret::isSealed(old));
        QCOMPARE(secret.open(old), QStringLiteral("clear-old"));
        // The platform password is read with StoredTextCipher, the other secrets with
        // StoredSecret; the two forms must not be mixed up.
        QCOMPARE(StoredTextCipher(Passphrase).decipher(f.dm.GetSetting(passwordToken)),
                 QStringLiteral("platform-typed-2"));
        QCOMPARE(f.dm.GetSetting(SettingsKeys::platformEmail(Login)), QStringLiteral("alice@label.fr"));
        // The token is read from the user's own configuration, not from the settings table in the
        // database.
        const QString token = ReadUserConfigString(QStringLiteral("MantisToken"));
        QVERIFY(StoredSecret::isSealed(token));
        QCOMPARE(secret.open(token), QStringLiteral("token-typed-3"));
        const QString override = f.dm.GetSetting(QStringLiteral("taskscheduler.overloads.smtppassword"));
        QCOMPARE(secret.open(override), QStringLiteral("override-typed-4"));
        QCOMPARE(f.dm.GetSetting(QStringLiteral("taskscheduler.overloads.smtphost")),
                 QStringLiteral("mail.label.fr"));

        // Nothing shown holds a typed secret, nor does any stored row in the clear.
        for (const RecordingNotifier::Call &call : f.notifier.calls()) {
            for (const char *typed : {"smtp-typed-1", "platform-typed-2", "token-typed-3",
                                      "override-typed-4"})
                QVERIFY(!call.text.contains(QLatin1String(typed)) && !call.title.contains(QLatin1String(typed)));
        }
        // Searches all the settings at once for the marker word, whatever key a value was stored
        // under.
        QCOMPARE(f.count("SELECT count(*) FROM settings WHERE value LIKE '%typed%'"), 0);
        if (audited) {
            // Makes sure the audit trail did log something; without rows, the count of 0 below
            // would prove nothing.
            QVERIFY(f.count("SELECT count(*) FROM audit.logged_actions") > 0);
            // COALESCE is needed because joining text with NULL gives NULL, and such a row would
            // never match the LIKE.
            QCOMPARE(f.count("SELECT count(*) FROM audit.logged_actions WHERE "
                             "COALESCE(row_data::text, '') || COALESCE(changed_fields::text, '') "
                             "LIKE '%typed%'"),
                     0);
        }

        // A fresh window reads them back; "Annuler" drops a new token, the close stores nothing.
        ConfigurationEditor::Environment environment;
        environment.loginRole = Login;
        environment.machinePrefix = Machine;
        environment.passphrase = Passphrase;
        // A second editor over the same data module starts without the first one's typed values,
        // so what it shows was read from storage.
        ConfigurationEditor again(f.dm, f.notifier, environment);
        again.open();
        QCOMPARE(again.platformPassword(), QStringLiteral("platform-typed-2"));
        QCOMPARE(again.mantisToken(), QStringLiteral("token-typed-3"));
        QCOMPARE(again.override(QStringLiteral("smtppassword")), QStringLiteral("override-typed-4"));
        QCOMPARE(again.override(QStringLiteral("smtphost")), QStringLiteral("mail.label.fr"));
        again.setMantisToken(QStringLiteral("dropped"));
        again.setUserDir(QStringLiteral("/dropped"));
        again.cancel();
        // closeQuery() also stores changed values, so the checks below show that cancel() really
        // forgot the token and the folder.
        QVERIFY(again.closeQuery());
        QCOMPARE(secret.open(ReadUserConfigString(QStringLiteral("MantisToken"))),
                 QStringLiteral("token-typed-3"));
        QVERIFY(f.dm.GetSetting(SettingsKeys::userDir(Machine)).isEmpty());
        // Closing without "Annuler" stores a changed token; an emptied platform password is
        // stored as the cipher of the empty text.
        again.setMantisToken(QStringLiteral("token-5"));
        // Here the user did empty the field, unlike the unreadable password earlier, so the close
        // must write something.
        again.setPlatformPassword(QString());
        QVERIFY(again.closeQuery());
        QCOMPARE(secret.open(ReadUserConfigString(QStringLiteral("MantisToken"))),
                 QStringLiteral("token-5"));
        const QString emptied = f.dm.GetSetting(passwordToken);
        // The stored text is not empty even though the password is: it is a cipher text that
        // deciphers to nothing.
        QVERIFY(!emptied.isEmpty());
        QCOMPARE(StoredTextCipher(Passphrase).decipher(emptied), QString());
    }

    // The data module's lists follow what the window saves and deletes.
    void dataModuleListsFollow()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        // The shared lists are opened before the editor and handed to it by pointer. They are
        // declared first, so they outlive the editor that uses them.
        GlobalTables globals(f.connection(), f.notifier, f.dm.fCFG());
        globals.OpenGlobalTables();
        ConfigurationEditor::Environment environment;
        environment.passphrase = Passphrase;
        // Without this pointer the editor would not know which lists to keep up to date; the
        // Fixture's own editor has none.
        environment.globals = &globals;
        ConfigurationEditor editor(f.dm, f.notifier, environment);
        editor.open();
        const int before = globals.qDistributeurs().rowCount();
        editor.distributeurs().insert();
        editor.distributeurs().setValue(u"nom", Variant(QStringLiteral("Gamma")));
        editor.distributeurs().post();
        // Posting the record is enough for the shared list to follow; validate() is not called.
        QCOMPARE(globals.qDistributeurs().rowCount(), before + 1);
        f.notifier.queueConfirm(ConfirmResult::Yes);
        editor.deleteDistributor();
        QCOMPARE(globals.qDistributeurs().rowCount(), before);

        editor.typesSupports().insert();
        editor.typesSupports().setValue(u"nom", Variant(QStringLiteral("Vinyle 25 cm")));
        editor.typesSupports().post();
        QVERIFY(globals.qTypesSupports().locate({"nom"}, {Variant(QStringLiteral("Vinyle 25 cm"))}));

        f.exec("INSERT INTO translations (language, context, token, translation) VALUES "
               "('en', 'Statement', 'Total', 'Total')");
        // The translation was inserted by plain SQL, which the open dataset does not notice, so it
        // has to be read again before the row can be located.
        editor.translations().refresh();
        QVERIFY(editor.translations().locate({"token"}, {Variant(QStringLiteral("Total"))}));
        editor.translations().edit();
        editor.translations().setValue(u"translation", Variant(QStringLiteral("Grand total")));
        editor.translations().post();
        QString translation;
        // A translation is found by language, context and token together.
        QVERIFY(globals.qTranslations().locate("en", "Statement", "Total", &translation));
        QCOMPARE(translation, QStringLiteral("Grand total"));
    }

    // A country added to a group belongs to the group being shown, with its name read back.
    void countryGroups()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        const int country = f.count("INSERT INTO pays (pays, code2l) VALUES ('Islande', 'IS') "
                                    "RETURNING idpays");
        f.open();
        f.editor->openPage(ConfigurationEditor::GroupesDePays);
        f.editor->groupesDePays().insert();
        f.editor->groupesDePays().setValue(u"nom", Variant(QStringLiteral("Nord")));
        // The group is posted before a country is added, so that it exists in the table when the
        // country's row refers to it.
        f.editor->groupesDePays().post();
        f.editor->paysInGroupe().insert();
        // Only the country is set here; the group's id is filled in by the editor, as the join
        // below confirms.
        f.editor->paysInGroupe().setValue(u"idpays", Variant(country));
        QVERIFY(f.editor->validate());
        QCOMPARE(f.count("SELECT count(*) FROM paysingdp p JOIN groupesdepays g USING "
                         "(idgroupedepays) WHERE g.nom = 'Nord'"),
                 1);
        // The name comes from the country table and may arrive a little after the save, so the
        // check is repeated until it holds or times out.
        QTRY_VERIFY(f.editor->paysInGroupe().rowCount() == 1
                    && f.editor->paysInGroupe().value(u"pays") == Variant(QStringLiteral("Islande")));
    }

    void tagDrops()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO titres (idtitre, nom) VALUES (11, 'Un'), (12, 'Deux'), (13, 'Trois')");
        f.open();
        f.editor->openPage(ConfigurationEditor::Tags);
        const grid::RowsPayload payload = titlesPayload({11, 12, 13});
        // acceptsDrop() looks at the payload alone; whether a tag can receive the titles is
        // decided at the drop.
        QVERIFY(ConfigurationEditor::acceptsDrop(payload));
        // With no tag at all, nothing is linked and the user is told to create one.
        QCOMPARE(f.editor->dropOnTagLinks(payload), 0);
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{"Vous devriez d'abord créer un tag..."});

        f.editor->tags().insert();
        f.editor->tags().setValue(u"name", Variant(QStringLiteral("Compilation")));
        // A tag still being inserted cannot take links either, and the message differs: this one
        // asks for it to be saved.
        QCOMPARE(f.editor->dropOnTagLinks(payload), 0);
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Message).last(),
                 QStringLiteral("Vous devez d'abord enregistrer le tag"));
        f.editor->tags().post();
        // After the post the focused tag has an id, which the links refer to.
        QVERIFY(f.editor->focusedTag() > 0);

        QCOMPARE(f.editor->dropOnTagLinks(payload), 3);
        QCOMPARE(f.editor->tagLinks().rowCount(), 3);
        // Each link made from a dropped title carries the asset type "T".
        for (int row = 0; row < 3; ++row)
            QCOMPARE(f.editor->tagLinks().value(row, f.editor->tagLinks().fieldIndex(u"assettype"))
                         .toString(),
                     QStringLiteral("T"));
        // Dropping the same titles again adds nothing: the result counts new links, not rows
        // dropped.
        QCOMPARE(f.editor->dropOnTagLinks(payload), 0);
        QCOMPARE(f.count("SELECT count(*) FROM taglinks"), 3);

        // A payload without the idtitre column is refused, since there would be no title to link.
        grid::RowsPayload other;
        other.columns = {QStringLiteral("nom")};
        other.rows.append({Variant(QStringLiteral("x"))});
        QVERIFY(!ConfigurationEditor::acceptsDrop(other));
    }

    void companiesWithoutThePlatform()
    {
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        f.exec("INSERT INTO societes (nom, idrealm) VALUES ('Solo', 4)");
        f.open();
        f.editor->openPage(ConfigurationEditor::Societes);
        // The company has a realm number, but the editor was given no platform connection, so both
        // realm rows stay hidden and the beneficiaries are not opened.
        QVERIFY(!f.editor->realmRowsVisible());
        QVERIFY(!f.editor->soloRealmRowVisible());
        QVERIFY(!f.editor->beneficiaires().isOpen());

        // Pictures keep the file's own bytes.
        QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDRrest", 24);
        const QString path = m_dir.filePath(QStringLiteral("top.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        // loadPicture() puts the file in the named field of the company in focus; the post that
        // follows writes it to the table.
        QVERIFY(f.editor->loadPicture(QStringLiteral("imgtop"), path));
        f.editor->societes().post();
        QCOMPARE(f.connection().exec(QStringLiteral("SELECT imgtop FROM societes")).toBytes(0, 0),
                 png);

        // Deleting asks; Cancel keeps the company.
        f.notifier.queueConfirm(ConfirmResult::Cancel);
        // The Cancel queued above leaves the company in place; the Yes queued next removes it.
        f.editor->deleteCompany();
        QCOMPARE(f.count("SELECT count(*) FROM societes"), 1);
        f.notifier.queueConfirm(ConfirmResult::Yes);
        f.editor->deleteCompany();
        QCOMPARE(f.count("SELECT count(*) FROM societes"), 0);
        QCOMPARE(f.notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList(2, QStringLiteral("Supprimer cette société ?")));
    }

    void soloRealms_data()
    {
        QTest::addColumn<QVariant>("idrealm");
        QTest::addColumn<bool>("visible");
        QTest::newRow("solo") << QVariant(7) << true;
        QTest::newRow("not solo") << QVariant(3) << false;
        QTest::newRow("unknown") << QVariant(99) << false;
        // An invalid QVariant stands for a company without a realm and is turned into a null
        // Variant in the test.
        QTest::newRow("none") << QVariant() << false;
    }

    void soloRealms()
    {
        QFETCH(QVariant, idrealm);
        QFETCH(bool, visible);
        // The last member of each realm says whether it is solo: 7 is, 3 is not. 99 is not in the
        // list and counts as not solo.
        const QList<TDMTesmaro::Realm> realms = {{3, QStringLiteral("Alpha"), false},
                                                 {7, QStringLiteral("Zèbre"), true}};
        QCOMPARE(ConfigurationEditor::isSoloRealm(
                     realms, idrealm.isValid() ? Variant(idrealm.toInt()) : Variant::null()),
                 visible);
    }

    void permissionsLink_data()
    {
        QTest::addColumn<QString>("grants"); // empty: a superuser
        QTest::addColumn<bool>("visible");
        QTest::newRow("superuser") << QString() << true;
        // %1 is replaced by the role's name. Reading alone does not show the link; the role with
        // read and write rights does see it.
        QTest::newRow("granted") << "GRANT SELECT, INSERT, UPDATE, DELETE ON permissions TO %1"
                                 << true;
        QTest::newRow("plain") << "GRANT SELECT ON permissions TO %1" << false;
    }

    void permissionsLink()
    {
        QFETCH(QString, grants);
        QFETCH(bool, visible);
        REQUIRE_SCHEMA();
        Fixture f;
        QVERIFY2(f.database.isValid(), qPrintable(f.database.error()));
        // Roles belong to the whole server, not to one database, so the name is built from the
        // database's own. The end of that name is put in lower case and other characters become
        // "_", which makes it usable in SQL without quotes.
        const QString role = QStringLiteral("cfg_%1").arg(f.database.name().right(12).toLower().replace(QRegularExpression("[^a-z0-9]"), "_"));
        if (!grants.isEmpty()) {
            f.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
            // Rights on the table are of no use without access to the schema that holds it.
            f.exec(QStringLiteral("GRANT USAGE ON SCHEMA mirvo TO %1").arg(role));
            f.exec(grants.arg(role));
            // From here on the connection has only this role's rights. SET ROLE works although the
            // role cannot log in. The superuser row skips this and keeps the rights of the test
            // login.
            f.exec(QStringLiteral("SET ROLE %1").arg(role));
        }
        QCOMPARE(ConfigurationEditor::mayEditPermissions(f.connection()), visible);
        if (!grants.isEmpty()) {
            // The order of these steps matters. The connection must first take back its own role,
            // which may drop others; DROP OWNED then removes the grants, because PostgreSQL
            // refuses to drop a role that still has privileges.
            f.exec(QStringLiteral("RESET ROLE"));
            f.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
            f.exec(QStringLiteral("DROP ROLE %1").arg(role));
        }
    }
};

// Supplies main() and the application object. The .moc file is included below because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
