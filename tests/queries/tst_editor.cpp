/*
 * Qt Test calls init before each test function or data row and cleanup after it, so each run has
 * its own temporary folders, recorded notifications and, when the schema template exists, its own
 * database. Tests write small XML query files or use the program's own, drive a dialog, a
 * controller or a whole window over them, then check the files, the texts shown, the grid or what
 * the server received. Answers to the editor's questions are prepared beforehand, through
 * queueConfirm or a prompt callback, because they are consumed inside the call under test. Runs
 * are asynchronous: execute returns while the statement is still pending, so waitIdle must turn
 * the event loop before results are read.
 */
#include "queries/paramsdialog.h"
#include "queries/queriesmodule.h"
#include "queries/queryeditorcontroller.h"
#include "queries/queryfileerror.h"
#include "queries/sqleditor.h"
#include "queries/tfqorvqueryeditor.h"
#include "tests/core/preparationtestdb.h"

#include "platform/db/backgroundworker.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include "core/windowregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// The query editor over the test server: the query list, saving, the parameters dialog, and
// runs on the window's own connection (status lines, errors, interruption, closing).
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void englishTexts();
    void queryList_data();
    void queryList();
    void saveNamingAndModified();
    void parametersDialog();
    void dialogPerType_data();
    void dialogPerType();
    void defaultsAcrossEditsAndRuns();
    void runs_data();
    void runs();
    void interruptAndClose();
    void windowThroughRegistry();

private:
    QueryEditorController::Settings settings(const QString &prefix = QStringLiteral("MIRVO_"));
    void writeQuery(const QString &folder, const QString &file, const QByteArray &query);
    bool waitIdle(QueryEditorController &c);

    // Stays null when the schema template is not available. Windows, controllers and dialogs are
    // given its connection, so they must be gone before it is reset.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Goes first in each test that uses m_db, since the pointer may be null. englishTexts does without
// it because it reads only a language file.
#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())

// The notifier comes first so that it is in place before anything can report. Both query folders
// are created empty here, because writeQuery opens files in them without creating directories.
void TestEditor::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath(QStringLiteral("shipped"));
    QDir(m_dir->path()).mkpath(QStringLiteral("user"));
    if (PreparationTestDb::schemaTemplateAvailable())
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

// The tests keep their windows and controllers as locals or delete them themselves, so none is
// still using the connection when the database goes.
void TestEditor::cleanup()
{
    m_db.reset();
    m_dir.reset();
    m_notifier.reset();
}

// Points both folders into the temporary directory, so saving to the user's folder cannot touch
// real queries. Fields not set here, such as inEnglish, keep their defaults until a test changes
// them.
QueryEditorController::Settings TestEditor::settings(const QString &prefix)
{
    QueryEditorController::Settings s;
    s.officialPrefix = prefix;
    s.queriesPath = m_dir->filePath(QStringLiteral("shipped"));
    s.userPath = m_dir->filePath(QStringLiteral("user"));
    return s;
}

// The query argument is raw XML placed inside the root element: a query element and, when needed,
// param elements after it. Nothing is escaped, which lets queryList write a malformed file on
// purpose.
void TestEditor::writeQuery(const QString &folder, const QString &file, const QByteArray &query)
{
    QFile out(m_dir->filePath(folder + QLatin1Char('/') + file));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<queries version=\"1\">" + query + "</queries>");
}

// Turns the event loop until the run ends, and returns false after 20 seconds. The limit is
// shorter than the 30-second sleeps used below, so success there means that the statement was
// stopped, not that it finished.
bool TestEditor::waitIdle(QueryEditorController &c)
{
    return QTest::qWaitFor([&c] { return !c.isExecuting(); }, 20000);
}

// Checks that the English file has a text for each string this module declares. The keys are
// picked by prefix from the list of all resource strings linked into the program, so a new string
// under one of these prefixes is covered without changing the test.
void TestEditor::englishTexts()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(ui::LanguageManager::readLanguageFile(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                       QStringLiteral("/data/Langs/en.lng"),
                                                   &english, &error),
             qPrintable(error));
    int ours = 0;
    for (const ui::ResourceString *string : ui::ResourceString::all()) {
        const QString key = string->key();
        if (key.startsWith(QLatin1String("@qorvQueryEditor.")) ||
            key.startsWith(QLatin1String("@QueryBot.")) ||
            key.startsWith(QLatin1String("@CheckRI."))) {
            ++ours;
            QVERIFY2(english.contains(key), qPrintable(key));
        }
    }
    // Without a minimum count, a changed prefix or an empty string list would let the loop check
    // nothing and still pass.
    QVERIFY(ours > 50);
}

// Each expected row packs name, official flag and category. The rows are in the order of the
// displayed names rather than of the files: Mine comes from the user's folder yet stands between
// two shipped queries.
void TestEditor::queryList_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("rows"); // name|official|category
    QTest::newRow("French, prefix")
        << "MIRVO_" << false << QStringList{"Autre|0|Cat", "Mine|0|", "Officielle|1|Cat"};
    QTest::newRow("English, blank name_en")
        << "MIRVO_" << true << QStringList{"Autre|0|Cat", "Mine|0|", "Official|1|Cat"};
    // Every file name starts with an empty prefix, so even the user's own query counts as
    // official.
    QTest::newRow("empty prefix: all official")
        << "" << false << QStringList{"Autre|1|Cat", "Mine|1|", "Officielle|1|Cat"};
}

// Covers three rules on names: surrounding blanks are trimmed, the English name is used only when
// English is asked for, and a blank English name falls back to the main one, so b.sql is listed as
// Autre in both languages.
void TestEditor::queryList()
{
    REQUIRE_DB();
    QFETCH(QString, prefix);
    QFETCH(bool, english);
    QFETCH(QStringList, rows);
    writeQuery("shipped", "MIRVO_a.sql",
               "<query name=\" Officielle \" name_en=\"Official\" desc=\"d\" category=\"Cat\"/>");
    writeQuery("shipped", "b.sql", "<query name=\"Autre\" name_en=\"  \" category=\"Cat\"/>");
    // The tag is cut off, so the document cannot be parsed. This file must give exactly one error
    // and no row, while the other files are still listed.
    writeQuery("shipped", "broken.sql", "<query name=");
    writeQuery("user", "mine.sql", "<query name=\"Mine\"/>");
    QueryEditorController::Settings s = settings(prefix);
    s.inEnglish = english;
    QueryEditorController c(m_db->connection(), s);
    c.refreshList();
    QStringList got;
    for (const QueryEditorController::ListRow &row : c.list())
        got << QStringLiteral("%1|%2|%3").arg(row.name).arg(int(row.isOfficial)).arg(row.category);
    QCOMPARE(got, rows);
    const QStringList errors = m_notifier->texts(RecordingNotifier::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("Problème à la lecture de broken.sql (")),
             qPrintable(errors[0]));
}

// The Save button serves as the sign of the modified state: off for an untouched editor, on after
// an edit, and off again after a save or a load. The steps build on each other, so their order
// matters.
void TestEditor::saveNamingAndModified()
{
    REQUIRE_DB();
    writeQuery("shipped", "MIRVO_a.sql",
               "<query name=\"A\"><![CDATA[\nSELECT 1\n]]></query>"
               "<param name=\"n\" type=\"int\" label=\"N\"/>");
    TFqorvQueryEditor window(m_db->connection(), settings(), {});
    QueryEditorController &c = window.controller();
    QVERIFY(!window.bSave()->isEnabled());
    // A new query typed without folder or extension goes to the user's folder.
    window.EQuery()->setText(QStringLiteral("SELECT 2"));
    QVERIFY(window.bSave()->isEnabled());
    window.setNamePrompt([](const QString &) { return QStringLiteral("ventes"); });
    QVERIFY(window.bSaveClick());
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("user/ventes.sql"))));
    QVERIFY(!window.bSave()->isEnabled());

    // Choosing another query asks first; Cancel keeps the edits.
    window.EQuery()->setText(QStringLiteral("SELECT 3"));
    // The answer has to be queued before chooseQuery, which asks its question and reads the reply
    // before it returns. Cancel makes it return false; No, queued further down, drops the edits
    // and loads the other query.
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    QVERIFY(!c.chooseQuery(m_dir->filePath(QStringLiteral("shipped/MIRVO_a.sql")), {}));
    QCOMPARE(c.edit().sql, QStringLiteral("SELECT 3"));
    QCOMPARE(m_notifier->calls().last().title, QStringLiteral("Requête modifiée"));
    m_notifier->queueConfirm(ConfirmResult::No);
    QVERIFY(c.chooseQuery(m_dir->filePath(QStringLiteral("shipped/MIRVO_a.sql")), {}));
    // The file has a line break on each side of the statement inside its CDATA section; the editor
    // shows the SQL without them.
    QCOMPARE(window.EQuery()->text(), QStringLiteral("SELECT 1"));

    // Only a label changed: modified; saving a shipped file writes the user's copy.
    QVERIFY(!window.bSave()->isEnabled());
    // Column 2 of the parameter table holds the label. The edit is made through the cell, as a
    // user would make it, so this also checks that the table writes back to the model.
    window.VParams()->item(0, 2)->setText(QStringLiteral("Nombre"));
    QVERIFY(window.bSave()->isEnabled());
    // Read before saving, so that the comparison below is byte for byte against the original. The
    // name prompt set earlier would still answer ventes; the copy keeps the name MIRVO_a.sql
    // because this query already has a file.
    const QByteArray shipped = [this] {
        QFile f(m_dir->filePath(QStringLiteral("shipped/MIRVO_a.sql")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(window.bSaveClick());
    QFile shippedAfter(m_dir->filePath(QStringLiteral("shipped/MIRVO_a.sql")));
    QVERIFY(shippedAfter.open(QIODevice::ReadOnly));
    QCOMPARE(shippedAfter.readAll(), shipped);
    TqorvRequete copy;
    copy.LoadFromFile(m_dir->filePath(QStringLiteral("user/MIRVO_a.sql")));
    QCOMPARE(copy.FParams.value(0).libelle, QStringLiteral("Nombre"));

    // A name typed with a folder and an extension is written exactly there.
    c.newQuery({});
    window.EQuery()->setText(QStringLiteral("SELECT 4"));
    const QString exact = m_dir->filePath(QStringLiteral("elsewhere/mine.requete"));
    // The folder is created first because the test expects a file in it, not that saving creates
    // directories. The lambda captures the path by value, since the window keeps the callback.
    QVERIFY(QDir().mkpath(QFileInfo(exact).absolutePath()));
    window.setNamePrompt([exact](const QString &) { return exact; });
    QVERIFY(window.bSaveClick());
    QVERIFY(QFile::exists(exact));
    QVERIFY(!QFile::exists(exact + QStringLiteral(".sql")));
}

// Follows the values through two dialogs. bindTo both binds the query and writes the entered
// values back into params, so the second dialog starts from what the first one left.
void TestEditor::parametersDialog()
{
    REQUIRE_DB();
    // One parameter per case: a date without default, an integer with one, a known lookup, and a
    // lookup type that is not in the list. The last gives a warning and has no input, but it must
    // still be bound.
    QList<TSQLParam> params{{"d", "dat", "Date", {}},
                            {"n", "int", "N", Variant(QStringLiteral("7"))},
                            {"t", "lu_idtitre", "Titre", {}},
                            {"x", "lu_inconnu", "X", {}}};
    TLookupList lookups;
    lookups.add({QStringLiteral("Titres"), QStringLiteral("lu_idtitre"),
                 QStringLiteral("SELECT 5 AS id, 'Aube' AS name")});
    ParamsDialog dialog(params, lookups, m_db->connection());
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Warning),
             QStringList{"Lookup lu_inconnu not found"});
    QVERIFY(!dialog.editor(3));
    QCOMPARE(dialog.findChild<QSpinBox *>("n")->value(), 7);
    // A name must be recognised before a cast: in :d::date the parameter is d and the double colon
    // belongs to the server. Parameters without a value are bound as NULL rather than left out,
    // otherwise the statement could not run.
    db::Query query("SELECT :d::date IS NULL AS nodate, :n AS n, :t AS t, :x::int IS NULL AS nox");
    dialog.bindTo(params, query);
    const db::Result result = m_db->connection().exec(query);
    QCOMPARE(result.text(0, 0), QStringLiteral("t"));
    QCOMPARE(result.text(0, 1), QStringLiteral("7"));
    QVERIFY(result.isNull(0, 2));
    QCOMPARE(result.text(0, 3), QStringLiteral("t"));
    QVERIFY(params[0].defaultValue.isNull());
    QCOMPARE(params[1].defaultValue.toInt(), 7);
    // The next dialog proposes no date, and the date entered next.
    ParamsDialog next(params, lookups, m_db->connection());
    auto *date = next.findChild<QDateEdit *>("d");
    // The date input shows its minimum date to mean no date, which is why the first dialog bound
    // NULL. A real date equal to the minimum could not be told from no date.
    QCOMPARE(date->date(), date->minimumDate());
    date->setDate(QDate(2024, 2, 29));
    // Entry 0 stands for no choice, which the first dialog bound as NULL, so the single lookup row
    // is at index 1. What gets bound is its id, 5, not the name Aube.
    qobject_cast<QComboBox *>(next.editor(2))->setCurrentIndex(1);
    db::Query second("SELECT :d::date AS d, :n AS n, :t AS t, :x::int AS x");
    next.bindTo(params, second);
    const db::Result r2 = m_db->connection().exec(second);
    QCOMPARE(r2.text(0, 0), QStringLiteral("2024-02-29"));
    QCOMPARE(r2.text(0, 2), QStringLiteral("5"));
    QCOMPARE(params[2].defaultValue.toInt(), 5);
}

// Each row gives either a file default or an entered value, so both ways into the input are
// covered. An unchecked box has neither and must bind false, not NULL.
void TestEditor::dialogPerType_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QString>("defaultText"); // the file's default ("" for none)
    QTest::addColumn<QString>("entered");     // typed into the input ("" to keep it)
    QTest::addColumn<QString>("bound");       // what the server received, as text
    QTest::addColumn<QString>("serverType");
    QTest::newRow("str") << "str"
                         << "abc"
                         << ""
                         << "abc"
                         << "text";
    QTest::newRow("str typed") << "str"
                               << ""
                               << "l'été"
                               << "l'été"
                               << "text";
    QTest::newRow("int") << "int"
                         << "12"
                         << ""
                         << "12"
                         << "integer";
    QTest::newRow("int typed") << "int"
                               << ""
                               << "-3"
                               << "-3"
                               << "integer";
    QTest::newRow("dbl") << "dbl"
                         << "12.5"
                         << ""
                         << "12.5"
                         << "double precision";
    QTest::newRow("boo") << "boo"
                         << ""
                         << "1"
                         << "true"
                         << "boolean";
    QTest::newRow("boo unchecked") << "boo"
                                   << ""
                                   << ""
                                   << "false"
                                   << "boolean";
}

// Takes one parameter from the file's text through the input to the server and back. The file
// declares P while the SQL says :p, so the match must ignore case.
void TestEditor::dialogPerType()
{
    REQUIRE_DB();
    QFETCH(QString, typ);
    QFETCH(QString, defaultText);
    QFETCH(QString, entered);
    QFETCH(QString, bound);
    QFETCH(QString, serverType);
    // The default as a file gives it.
    const QString path = m_dir->filePath(QStringLiteral("p.sql"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray param = "<param name=\"P\" type=\"" + typ.toUtf8() + "\" label=\"Valeur\"";
        if (!defaultText.isEmpty())
            param += " default=\"" + defaultText.toUtf8() + "\"";
        file.write("<queries><query name=\"q\">SELECT 1</query>" + param + "/></queries>");
    }
    TqorvRequete q;
    q.LoadFromFile(path);
    ParamsDialog dialog(q.FParams, {}, m_db->connection());
    QWidget *input = dialog.editor(0);
    QVERIFY(input);
    // An empty entry leaves the input with what the default put there. For a check box the text
    // only says that it is to be ticked; its content is not read.
    if (!entered.isEmpty()) {
        if (auto *edit = qobject_cast<QLineEdit *>(input))
            edit->setText(entered);
        else if (auto *spin = qobject_cast<QSpinBox *>(input))
            spin->setValue(entered.toInt());
        else if (auto *check = qobject_cast<QCheckBox *>(input))
            check->setChecked(true);
    }
    // The second use of the parameter has no cast, so the server reports the type that came with
    // the value. Comparing the text alone would not tell the integer 12 from the string 12.
    db::Query query("SELECT :p::text, pg_typeof(:p)::text");
    dialog.bindTo(q.FParams, query);
    const db::Result result = m_db->connection().exec(query);
    QCOMPARE(result.text(0, 0), bound);
    QCOMPARE(result.text(0, 1), serverType);
    // The value entered is the next default.
    ParamsDialog next(q.FParams, {}, m_db->connection());
    db::Query again("SELECT :p::text");
    next.bindTo(q.FParams, again);
    QCOMPARE(m_db->connection().exec(again).text(0, 0), bound);
}

// A parameter already in the model keeps its default whatever its cell shows; a new one takes
// its cell's text; a run's values become the defaults proposed next.
void TestEditor::defaultsAcrossEditsAndRuns()
{
    REQUIRE_DB();
    writeQuery("shipped", "d.sql",
               "<query name=\"D\">SELECT :n AS n, :s AS s</query>"
               "<param name=\"n\" type=\"int\" default=\"4\"/>");
    QueryEditorController c(m_db->connection(), settings());
    c.LoadQuery(m_dir->filePath(QStringLiteral("shipped/d.sql")));
    QCOMPARE(c.edit().params.value(0).defaultText, QStringLiteral("4"));
    // Changed in the model behind the editor's back, to show that this text does not replace the
    // default already loaded: the first run must still propose 4, not 99.
    c.edit().params[0].defaultText = QStringLiteral("99");
    c.edit().params.append(
        {QStringLiteral("s"), QStringLiteral("str"), QStringLiteral("S"), QStringLiteral("abc")});
    c.markEditorsModified();
    QList<int> proposed;
    // Stands in for the dialog, and so does its two jobs: bind each parameter, and store the value
    // as the next default. Returning true lets the run go on. With a default of 4 it records 4 and
    // binds 5; the second run then records 5 and binds 6.
    c.setParamsPrompt([&proposed](QList<TSQLParam> &params, const TLookupList &, db::Query &query) {
        const int next = params[0].defaultValue.toInt() + 1;
        proposed << next - 1;
        query.bind(params[0].name, next);
        const Variant value(next);
        params[0].defaultValue = value;
        query.bind(params[1].name, params[1].defaultValue.toString());
        return true;
    });
    QVERIFY(c.execute());
    QVERIFY(waitIdle(c));
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("5"));
    QCOMPARE(c.results()->text(0, 1), QStringLiteral("abc"));
    QVERIFY(c.execute());
    QVERIFY(waitIdle(c));
    QCOMPARE(proposed, (QList<int>{4, 5}));
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("6"));
    // A parameter of the file that the SQL does not name: nothing runs.
    c.edit().sql = QStringLiteral("SELECT :n AS n");
    QVERIFY(!c.execute());
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error).size(), 1);
    QVERIFY(!c.isExecuting());
}

// The status is a fragment to look for, as the rest of the line may vary. No rows and no results
// differ: an empty SELECT still has a row source with 0 rows, while an UPDATE or a failed
// statement has none, written as -1.
void TestEditor::runs_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rows"); // -1: no results
    QTest::newRow("select") << "SELECT g FROM generate_series(1, 3) g"
                            << "3 résultat(s)" << 3;
    QTest::newRow("empty select") << "SELECT 1 WHERE false"
                                  << "" << 0;
    QTest::newRow("update") << "UPDATE titres SET nom = nom WHERE false"
                            << " (0 ligne(s) affectée(s))" << -1;
    QTest::newRow("error") << "SELECT * FROM no_such_table"
                           << "no_such_table" << -1;
}

void TestEditor::runs()
{
    REQUIRE_DB();
    QFETCH(QString, sql);
    QFETCH(QString, status);
    QFETCH(int, rows);
    TFqorvQueryEditor window(m_db->connection(), settings(), {});
    window.EQuery()->setText(sql);
    window.bExecuteClick();
    // The end of the run can only be noticed by the event loop, which has not turned since the
    // click, so the editor is still executing here.
    QVERIFY(window.controller().isExecuting());
    QVERIFY(waitIdle(window.controller()));
    // Any text contains an empty string, so the second condition is needed to make an empty
    // expected status mean an empty label.
    QVERIFY2(window.lStatus()->text().contains(status) &&
                 (status.isEmpty() == window.lStatus()->text().isEmpty()),
             qPrintable(window.lStatus()->text()));
    grid::ResultRowSource *results = window.controller().results();
    // The controller and the grid are checked apart, as the grid must be given the new source, or
    // none, after each run.
    QCOMPARE(results ? results->rowCount() : -1, rows);
    QCOMPARE(window.GSql()->source() ? window.GSql()->source()->rowCount() : -1, rows);
    QVERIFY(!window.bInterrupt()->isVisible());
}

void TestEditor::interruptAndClose()
{
    REQUIRE_DB();
    {
        TFqorvQueryEditor window(m_db->connection(), settings(), {});
        window.show();
        window.EQuery()->setText(QStringLiteral("SELECT 1 FROM pg_sleep(30)"));
        window.bExecuteClick();
        QVERIFY(window.controller().isExecuting());
        QVERIFY(window.bInterrupt()->isVisible());
        // Ctrl+E while running touches nothing.
        window.EQuery()->setText(QStringLiteral("SELECT 2"));
        // Key events and shortcuts depend on the active window and the focus, so both are set
        // before Ctrl+E is sent.
        QApplication::setActiveWindow(&window);
        window.EQuery()->setFocus();
        QTest::keyClick(window.EQuery(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(!window.controller().execute());
        QVERIFY(window.controller().isExecuting());
        // Gives the statement time to reach the server, so that the interruption meets a running
        // query and the status shows the server's own cancel message.
        QTest::qWait(200);
        QTest::mouseClick(window.bInterrupt(), Qt::LeftButton);
        QVERIFY(waitIdle(window.controller()));
        QCOMPARE(window.controller().finalResult(), 2);
        QVERIFY2(window.lStatus()->text().contains(QStringLiteral("cancel")),
                 qPrintable(window.lStatus()->text()));
        QVERIFY(!window.controller().results());
        QVERIFY(window.bExecute()->isVisible());
    }
    // Closing while running cancels and joins the thread at once.
    QElapsedTimer clock;
    {
        auto *window = new TFqorvQueryEditor(m_db->connection(), settings(), {});
        // Otherwise close could schedule the window's deletion itself, and the explicit delete
        // below would compete with it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->EQuery()->setText(QStringLiteral("SELECT pg_sleep(30)"));
        window->bExecuteClick();
        QVERIFY(window->controller().isExecuting());
        QTest::qWait(200);
        // The typed SQL was never saved, so closing asks about it. No lets the window close
        // without writing a file.
        m_notifier->queueConfirm(ConfirmResult::No);
        clock.start();
        QVERIFY(window->close());
        delete window;
    }
    // Well under the 30 seconds of the sleep: had close or the destructor waited for the statement
    // to finish, this would fail.
    QVERIFY(clock.elapsed() < 10000);
    // Asks the server itself, since a joined thread does not prove that the statement has stopped
    // there. The pattern is anchored at the start, so this query, which begins with SELECT count,
    // does not count itself.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                                        "'SELECT pg_sleep(30)%' AND state = 'active'")),
             QStringLiteral("0"));
}

// The editor as the main window's command makes it: the program's lookups, the shipped
// queries, a single query run at once, and a run's rows in the grid.
void TestEditor::windowThroughRegistry()
{
    REQUIRE_DB();
    // Forty sales, one a week from 8 January to 7 October 2024, alternate between the two
    // distributors. Nine months have both and October only one, which gives 9 * 2 + 1 = 19 pairs
    // of distributor and month. exec returns the error text, empty on success.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path TO mirvo, public;"
                 "INSERT INTO distributeurs (iddistributeur, nom) VALUES (1, 'Disques Martin'), "
                 "(2, 'Numérique SA');"
                 "INSERT INTO ventes (iddistributeur, qte, montant, datevente) "
                 "SELECT 1 + g % 2, g, g * 1.5, date '2024-01-01' + g * 7 "
                 "FROM generate_series(1, 40) g")),
             QString());
    const QString folder = qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/");
    registerQueryWindows(m_db->connection(), folder);
    WindowRegistry &registry = WindowRegistry::instance();
    WindowContext context;
    context.values.insert(QStringLiteral("singleQuery"), QStringLiteral("MIRVO_absent"));
    // create must throw while it builds the window, so the delete is reached only if a window was
    // wrongly returned. The message shows that the .sql extension is added to the name given in
    // the context.
    try {
        delete registry.create(QStringLiteral("TFqorvQueryEditor"), context);
        QFAIL("a missing single query was accepted");
    } catch (const QueryFileError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Erreur: la requête MIRVO_absent.sql n'existe pas"));
    }

    std::unique_ptr<QWidget> widget(registry.create(QStringLiteral("TFqorvQueryEditor")));
    auto *window = qobject_cast<TFqorvQueryEditor *>(widget.get());
    QVERIFY(window);
    QueryEditorController &c = window->controller();
    QStringList types;
    for (const QueryEditorController::TypeRow &type : c.types())
        types << type.typ;
    QCOMPARE(types, (QStringList{"int", "str", "dat", "dbl", "boo", "lu_idtitre", "lu_idsupport",
                                 "lu_idcontrat", "lu_idprojet", "lu_idtags"}));
    // The first declaration of a lookup type wins. A second one leaves the list as it was and is
    // reported as a message, not as an error.
    c.AddLookup(QStringLiteral("lu_idtitre"), QStringLiteral("Autre"), QStringLiteral("SELECT 1"));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message).last(),
             QStringLiteral("Lookup lu_idtitre redeclared, ignored"));
    QVERIFY(c.list().size() >= 14);
    int officials = 0;
    for (const QueryEditorController::ListRow &row : c.list())
        officials += row.isOfficial ? 1 : 0;
    QCOMPARE(officials, 2);

    // Every lookup query runs on our schema.
    for (int i = 0; i < c.lookups().count(); ++i)
        QVERIFY2(
            m_db->exec(QStringLiteral("SET search_path TO mirvo, public;") + c.lookups()[i].sql)
                .isEmpty(),
            qPrintable(c.lookups()[i].typ));

    // The query with two empty dates: no limit.
    QVERIFY(c.chooseQuery(folder + QStringLiteral("Requetes/MIRVO_TotalVentesParDistributeur.sql"),
                          {}));
    c.setParamsPrompt([](QList<TSQLParam> &params, const TLookupList &, db::Query &query) {
        for (TSQLParam &param : params) {
            // The NULL carries its type, so the server knows it as a date even where the statement
            // alone does not say so. The default is cleared too, as the real dialog does for an
            // empty date.
            query.bind(param.name, db::Param::null(db::Param::Type::Date));
            param.defaultValue = Variant::null();
        }
        return true;
    });
    window->resize(1280, 800);
    window->show();
    window->bExecuteClick();
    QVERIFY(waitIdle(c));
    // Counted directly from the sales rather than written as a number, so it holds if the inserted
    // rows change. It matches the query's result only because neither date limits it.
    const QString expected =
        m_db->value(QStringLiteral("SELECT count(DISTINCT (iddistributeur, to_char(datevente, "
                                   "'YYYY-MM'))) FROM mirvo.ventes"));
    QCOMPARE(window->lStatus()->text(), expected + QStringLiteral(" résultat(s)"));
    QCOMPARE(window->lgTab()->currentIndex(), 0);
    QCOMPARE(window->GSql()->source()->rowCount(), expected.toInt());
    // Pictures are saved only when this variable names a folder; without it the checks are the
    // same.
    const QString shot = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    if (!shot.isEmpty())
        QVERIFY(window->grab().save(QDir(shot).filePath(QStringLiteral("queryeditor.png"))));
    window->lgTab()->setCurrentIndex(1);
    window->BShowStructure()->setChecked(true);
    // Tables of the program's own schema are listed by bare name, those of another schema with the
    // schema in front, hence ventes but public.labels.
    QVERIFY(window->GTables()->topLevelItemCount() > 10);
    QVERIFY(!window->GTables()->findItems(QStringLiteral("ventes"), Qt::MatchExactly).isEmpty());
    QVERIFY(
        !window->GTables()->findItems(QStringLiteral("public.labels"), Qt::MatchExactly).isEmpty());
    if (!shot.isEmpty()) {
        window->lgEditBottom()->show();
        QTest::qWait(100);
        QVERIFY(window->grab().save(QDir(shot).filePath(QStringLiteral("queryeditor-design.png"))));
    }
    // The registry is one instance for the whole process and outlives this test, whereas the
    // connection given at registration ends with cleanup. The names are therefore taken out again.
    registry.unregisterWindowClass(QStringLiteral("TFCheckRI"));
    registry.unregisterWindowClass(QStringLiteral("TFPreFlightChecks"));
    registry.unregisterWindowClass(QStringLiteral("TFqorvQueryEditor"));
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
