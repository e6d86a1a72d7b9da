/*
 * Runs the version parser and comparison, the compact date reader and the program runner over data
 * tables. Where messages matter, a RecordingNotifier is created before the call and its record is
 * compared with the row, so both a missing and a surplus message fail. The dates have three
 * outcomes, spread over two tests: a real date, the zero date for text of the wrong length, and an
 * exception for eight characters that make no date. The programs run in a temporary folder made
 * anew for each row.
 */
#include "core/execandwait.h"
#include "core/versiontext.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/value/econverterror.h"
#include "platform/value/erangeerror.h"

#include <QTemporaryDir>
#include <QTest>

// Version texts, compact dates and external programs.
class TestVersions : public QObject
{
    Q_OBJECT

private slots:
    void parseVersion_data();
    void parseVersion();
    void isNewerVersion_data();
    void isNewerVersion();
    void dateFromYyyymmdd_data();
    void dateFromYyyymmdd();
    void dateFromYyyymmddErrors_data();
    void dateFromYyyymmddErrors();
    void execAndWait_data();
    void execAndWait();
};

void TestVersions::parseVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("parts"); // major|minor|build|suffix, or empty when refused
    // The parts stay text: the minor keeps its leading zero as "013", and the missing build leaves
    // an empty field between two bars.
    QTest::newRow("with a suffix") << "8.013d"
                                   << "8|013||d";
    QTest::newRow("with a build") << "1.0.0"
                                  << "1|0|0|";
    QTest::newRow("build and suffix") << "8.013.655beta"
                                      << "8|013|655|beta";
    QTest::newRow("two numbers") << "9.0"
                                 << "9|0||";
    QTest::newRow("letters") << "abc"
                             << "";
    QTest::newRow("one number") << "8"
                                << "";
    // A suffix can only come last, so a further number after it makes the whole text refused.
    QTest::newRow("a suffix before the build") << "8.013d.655"
                                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestVersions::parseVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, parts);
    RecordingNotifier notifier;
    // Marker values that no row expects as a result: if they are still there after a refusal,
    // ParseVersion has left its outputs alone.
    QString major = "m", minor = "n", build = "b", suffix = "s";
    // An accepted row has at least its three bars, so empty parts can only mean a refusal.
    QCOMPARE(ParseVersion(version, major, minor, build, suffix), !parts.isEmpty());
    if (parts.isEmpty()) {
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{"Bad version format : " + version});
        QCOMPARE(QStringList({major, minor, build, suffix}), QStringList({"m", "n", "b", "s"}));
    } else {
        QCOMPARE(QStringList({major, minor, build, suffix}).join(QLatin1Char('|')), parts);
        QVERIFY(notifier.calls().isEmpty());
    }
}

void TestVersions::isNewerVersion_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<int>("messages");
    QTest::newRow("later suffix") << "8.013e"
                                  << "8.013d" << true << 0;
    QTest::newRow("earlier suffix") << "8.013d"
                                    << "8.013e" << false << 0;
    QTest::newRow("itself") << "8.013d"
                            << "8.013d" << false << 0;
    // A missing suffix does not rank above "d": the plain version is the earlier one or equal, not
    // newer.
    QTest::newRow("no suffix against a suffix") << "8.013"
                                                << "8.013d" << false << 0;
    // The minor 013 counts as 13, so 14 is later.
    QTest::newRow("minor as a number") << "8.14"
                                       << "8.013" << true << 0;
    QTest::newRow("major wins") << "9.0"
                                << "8.99" << true << 0;
    QTest::newRow("lower major") << "8.99"
                                 << "9.0" << false << 0;
    // 10 is above 9 as a number, while a comparison of texts would put "10" before "9".
    QTest::newRow("build") << "8.1.10"
                           << "8.1.9" << true << 0;
    QTest::newRow("no build counts 0") << "8.1.1"
                                       << "8.1" << true << 0;
    // The minor decides first: 2 is above 1, and the builds 1 and 9 are no longer looked at.
    QTest::newRow("higher minor, lower build") << "8.2.1"
                                               << "8.1.9" << true << 0;
    // "a" has code 97 and "B" 66, so the lower case letter is later; an alphabetical order that
    // ignores case would give the opposite.
    QTest::newRow("suffix is compared by code") << "8.1a"
                                                << "8.1B" << true << 0;
    // A text that cannot be parsed on either side makes the answer false, with exactly one
    // message.
    QTest::newRow("bad first") << "abc"
                               << "8.0" << false << 1;
    QTest::newRow("bad second") << "8.0"
                                << "x" << false << 1;
}

void TestVersions::isNewerVersion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    RecordingNotifier notifier;
    QTEST(IsNewerVersion(a, b), "newer");
    QTEST(int(notifier.calls().size()), "messages");
}

void TestVersions::dateFromYyyymmdd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid for the zero date
    QTest::newRow("a date") << "20250412" << QDate(2025, 4, 12);
    QTest::newRow("a leap day") << "20240229" << QDate(2024, 2, 29);
    // Ten, seven and no characters: none has the eight of a compact date, and the answer is the
    // zero date without an exception.
    QTest::newRow("with dashes") << "2025-04-12" << QDate();
    QTest::newRow("too short") << "2025041" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestVersions::dateFromYyyymmdd()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const DateTime value = DateFromYyyymmdd(text);
    if (date.isValid())
        QCOMPARE(value.date(), date);
    else
        QCOMPARE(value, DateTime());
}

void TestVersions::dateFromYyyymmddErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("range");
    QTest::newRow("no such day") << "20250230" << false;
    QTest::newRow("month 13") << "20251301" << false;
    // The month "ab" counts as 0, which no calendar has, so the text ends as a conversion error.
    QTest::newRow("letters read as 0") << "2025ab12" << false;
    // Eight characters, so the length passes, but the first four, "-123", give a negative year: a
    // range error and not a conversion error.
    QTest::newRow("a negative part") << "-1230412" << true;
}

void TestVersions::dateFromYyyymmddErrors()
{
    QFETCH(QString, text);
    QFETCH(bool, range);
    // The macro needs the exception type at compile time, so the row can only choose between two
    // calls.
    if (range)
        QVERIFY_THROWS_EXCEPTION(ERangeError, DateFromYyyymmdd(text));
    else
        QVERIFY_THROWS_EXCEPTION(EConvertError, DateFromYyyymmdd(text));
}

void TestVersions::execAndWait_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << "true" << QStringList() << 0 << "";
    QTest::newRow("failure") << "false" << QStringList() << 1 << "";
    // Each argument reaches the program as it stands: no shell splits or expands it.
    QTest::newRow("arguments as given")
        << "test" << QStringList({"a b;$(touch x)*", "=", "a b;$(touch x)*"}) << 0 << "";
    // The name is relative, so the program finds the file only if it was started in the folder
    // passed.
    QTest::newRow("working folder") << "test" << QStringList({"-f", "marker"}) << 0 << "";
    // A program that cannot start and one that crashes both give -1; only the first also leaves a
    // message.
    QTest::newRow("cannot start") << "/nonexistent/program" << QStringList() << -1
                                  << "Error starting /nonexistent/program";
    // $$ is the shell's own process number, so the shell itself dies by the signal and has no exit
    // code to hand on.
    QTest::newRow("crash") << "sh" << QStringList({"-c", "kill -SEGV $$"}) << -1 << "";
}

void TestVersions::execAndWait()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile marker(folder.filePath(QStringLiteral("marker")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    RecordingNotifier notifier;
    QTEST(ExecAndWait(program, folder.path(), arguments), "code");
    // A list with one empty text is not equal to an empty list, so the row without a message needs
    // its own case.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
             message.isEmpty() ? QStringList() : QStringList{message});
    // A shell would have run the $(touch x) of the argument row and left this file in the working
    // folder.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("x"))));
}

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
