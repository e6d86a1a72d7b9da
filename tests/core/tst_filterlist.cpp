/*
 * Writes small XML filter files below two temporary folders, refreshes a FilterList from them and
 * compares the rows it holds. A fresh pair of folders is made before each test run, data rows
 * included, so a test sees just the files it wrote itself. The rows are checked field by field or
 * flattened into one text, which makes order and content one comparison. A RecordingNotifier
 * stands in for the user interface and keeps what the list reports, so silence can be checked as
 * well as an error.
 */
#include "core/filterlist.h"

#include "platform/notifier/recordingnotifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The list of import filters read from the program's folder and the user's folder.
class TestFilterList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void istemplate_data();
    void istemplate();
    void listsBothFolders();
    void unreadableFileIsPassedOver_data();
    void unreadableFileIsPassedOver();
    void missingUserFolder();

private:
    void write(const QString &folder, const QString &name, const QByteArray &content);
    static QString describe(const FilterList &list);

    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_user;
};

void TestFilterList::init()
{
    // Assigning a new QTemporaryDir destroys the one before it, which by default removes its
    // folder, so files of an earlier data row cannot show up in the next.
    m_program = std::make_unique<QTemporaryDir>();
    m_user = std::make_unique<QTemporaryDir>();
    QVERIFY(m_program->isValid() && m_user->isValid());
}

void TestFilterList::write(const QString &folder, const QString &name, const QByteArray &content)
{
    // A refresh is given the parent folder and reads the Filters folder below it, so that level is
    // added here. mkpath creates missing parents and also succeeds when the folder exists, which
    // lets a test write several files one after another.
    const QString filters = QDir(folder).filePath(QStringLiteral("Filters"));
    QVERIFY(QDir().mkpath(filters));
    QFile file(QDir(filters).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// One line per row: canonical name, name, type, comment, overloaded flag, and the folder.
QString TestFilterList::describe(const FilterList &list)
{
    QStringList rows;
    // The folder is printed only when the last part of Filename equals the canonical name.
    // Otherwise a question mark takes its place, so a row whose path and name disagree fails the
    // comparison.
    for (const FilterList::Filter &row : list.vtFiltres())
        rows.append(QStringList{row.canonicalname, row.Name, row.Type, row.comment,
                                row.overloaded ? "user" : "program",
                                QFileInfo(row.Filename).fileName() == row.canonicalname
                                    ? QFileInfo(row.Filename).absolutePath()
                                    : QStringLiteral("?")}
                        .join(QLatin1Char('|')));
    return rows.join(QLatin1Char('\n'));
}

void TestFilterList::istemplate_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("listed");
    // Just the values 1 and 2 hide a filter. Zero, a negative number, text that is no number and a
    // missing attribute all leave it listed.
    QTest::newRow("1") << "istemplate=\"1\"" << false;
    QTest::newRow("2") << "istemplate=\"2\"" << false;
    QTest::newRow("0") << "istemplate=\"0\"" << true;
    QTest::newRow("abc") << "istemplate=\"abc\"" << true;
    QTest::newRow("-1") << "istemplate=\"-1\"" << true;
    QTest::newRow("absent") << "" << true;
}

void TestFilterList::istemplate()
{
    QFETCH(QString, attribute);
    write(m_program->path(), "a.mirvosalesfilter",
          "<root><filter name=\"A\" " + attribute.toUtf8() + "/></root>");
    RecordingNotifier notifier;
    FilterList list(notifier);
    list.RefreshFilterList(m_program->path(), QString());
    QTEST(list.vtFiltres().size() == 1, "listed");
}

void TestFilterList::listsBothFolders()
{
    write(m_program->path(), "a.mirvosalesfilter",
          "<x><filter name=\"Zeta\" type=\"XLS\" comment=\"first\"/></x>");
    write(m_program->path(), "b.mirvosalesfilter.old",
          "<x><filter name=\"beta\" type=\"CSV\"/></x>");
    // Two filter elements in one file make one row: the later name Two and its comment win, while
    // the type TXT of the first stays because the second gives none.
    write(m_program->path(), "c.mirvosalesfilter",
          "<x><filter name=\"one\" type=\"TXT\"/><filter name=\"Two\" comment=\"second\"/>"
          "<other name=\"no\"/></x>");
    write(m_program->path(), "d.xml", "<x><filter name=\"not a filter file\"/></x>");
    write(m_program->path(), "e.MIRVOSALESFILTER", "<x><filter name=\"Eta\"/></x>");
    // A filter element without a name gives no row, so f is missing from the expected list, as is
    // d.xml for its extension.
    write(m_program->path(), "f.mirvosalesfilter", "<x><filter type=\"XLS\"/></x>");
    // The same file name in both folders makes one row. Name and type come from the user's file,
    // and the comment "first" stays from the program's file because the user's has none.
    write(m_user->path(), "a.mirvosalesfilter", "<x><filter name=\"Alpha\" type=\"ODS\"/></x>");
    // A long folder is kept whole: a path cut short would name no file.
    const QString deep = m_user->path() + QStringLiteral("/") + QString(120, QLatin1Char('d'));
    write(deep, "g.mirvosalesfilter", "<x><filter name=\"Gamma\"/></x>");

    RecordingNotifier notifier;
    FilterList list(notifier);
    list.RefreshFilterList(m_program->path(), m_user->path());
    const QString program = m_program->path() + QStringLiteral("/Filters");
    const QString user = m_user->path() + QStringLiteral("/Filters");
    // Rows are ordered by name without regard to case: Alpha, beta, Eta, Two. An order by
    // character code would put beta last. The endings .old and .MIRVOSALESFILTER are both
    // accepted.
    QCOMPARE(describe(list), QStringList({"a.mirvosalesfilter|Alpha|ODS|first|user|" + user,
                                          "b.mirvosalesfilter.old|beta|CSV||program|" + program,
                                          "e.MIRVOSALESFILTER|Eta|||program|" + program,
                                          "c.mirvosalesfilter|Two|TXT|second|program|" + program})
                                 .join(QLatin1Char('\n')));
    QVERIFY(notifier.calls().isEmpty());

    FilterList deepList(notifier);
    deepList.RefreshFilterList(m_program->path(), deep);
    const FilterList::Filter *gamma = deepList.findCanonical("g.mirvosalesfilter");
    QVERIFY(gamma);
    QCOMPARE(gamma->Filename, deep + QStringLiteral("/Filters/g.mirvosalesfilter"));
    QVERIFY(QFile::exists(gamma->Filename));
    QVERIFY(gamma->overloaded);
}

void TestFilterList::unreadableFileIsPassedOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("reason");
    QTest::newRow("malformed") << QByteArray("<x><filter name=\"B\"></x>") << true << QString();
    QTest::newRow("no read permission")
        << QByteArray("<x><filter name=\"B\"/></x>") << false << QStringLiteral("denied");
}

void TestFilterList::unreadableFileIsPassedOver()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(QString, reason);
    write(m_program->path(), "a.mirvosalesfilter", "<x><filter name=\"A\"/></x>");
    write(m_program->path(), "b.mirvosalesfilter", content);
    const QString bad = m_program->path() + "/Filters/b.mirvosalesfilter";
    if (!readable) {
        QVERIFY(QFile::setPermissions(bad, QFileDevice::WriteOwner));
        QFile probe(bad);
        // Some users, such as root, can open the file in spite of its permissions. The row then
        // has nothing to show, so it is skipped.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user reads files whatever their permissions");
    }
    RecordingNotifier notifier;
    FilterList list(notifier);
    list.RefreshFilterList(m_program->path(), QString());
    // A bad file costs its own row and one error that starts with its full path; the good file
    // beside it is still listed.
    QCOMPARE(list.vtFiltres().size(), 1);
    QCOMPARE(list.vtFiltres().first().Name, QStringLiteral("A"));
    const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(bad + ": "), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(reason, Qt::CaseInsensitive), qPrintable(errors.first()));
}

void TestFilterList::missingUserFolder()
{
    write(m_program->path(), "a.mirvosalesfilter", "<x><filter name=\"A\"/></x>");
    RecordingNotifier notifier;
    FilterList list(notifier);
    list.RefreshFilterList(m_program->path(), m_user->path() + QStringLiteral("/gone"));
    QCOMPARE(list.vtFiltres().size(), 1);
    QVERIFY(!list.vtFiltres().first().overloaded);
    QVERIFY(notifier.calls().isEmpty());
    // A second refresh starts again from nothing.
    list.RefreshFilterList(m_user->path(), QString());
    // Nothing was written below the user's folder in this test, so a row left here could only come
    // from the first refresh.
    QCOMPARE(list.vtFiltres().size(), 0);
}

QTEST_GUILESS_MAIN(TestFilterList)
#include "tst_filterlist.moc"
