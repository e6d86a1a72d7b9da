/*
 * Checks how the debug event list numbers, times, counts and shortens the events put into it. Each
 * test builds its own list, fills it through the calls for the separate severities or with
 * ready-made events, and reads the result back by index, so no state passes from one test to the
 * next. Event times count from the list's start.
 */
#include "shared/tdebugeventlist.h"

#include <QTest>

#include <stdexcept>

class TestEventLog : public QObject
{
    Q_OBJECT

private slots:
    void indexesAndTimes();
    void countErrors();
    void severities();
    void shortTexts_data();
    void shortTexts();
    void items();
};

namespace {

// A clock the test moves by hand.
struct ManualClock
{
    double now = 45000.5;
    TDebugEventList::Clock clock()
    {
        // The lambda holds a pointer to this object and reads now at each call, so the clock must
        // outlive the list that uses it.
        return [this] { return DateTime(now); };
    }
};

} // namespace

void TestEventLog::indexesAndTimes()
{
    ManualClock c;
    TDebugEventList list(c.clock());
    QCOMPARE(list.StartAt().toDouble(), 45000.5);
    QCOMPARE(list.AddInfo(QStringLiteral("TIT"), 1, QStringLiteral("p"), QStringLiteral("a")), 0);
    // The clock moves only after the first event, so event 0 stays at 0.0 and the next one falls a
    // minute later.
    c.now += 1.0 / 1440;
    QCOMPARE(list.AddInfo(QStringLiteral("TIT"), 2, QStringLiteral("p"), QStringLiteral("b")), 1);
    QCOMPARE(list.AddInfo(QStringLiteral("TIT"), 3, QStringLiteral("p"), QStringLiteral("c")), 2);
    QCOMPARE(list.GetItem(0).idevent, 0);
    QCOMPARE(list.GetItem(2).idevent, 2);
    QCOMPARE(list.GetItem(0).timestamp.toDouble(), 0.0);
    // One minute after the start: 1/1440 of a day.
    QCOMPARE(list.GetItem(1).timestamp.time(), QTime(0, 1));
    // Adding 1/1440 to 45000.5 rounds in a double, so the difference gets a margin of 1e-9 day,
    // about 0.09 ms.
    QVERIFY(qAbs(list.GetItem(1).timestamp.toDouble() - 1.0 / 1440) < 1e-9);

    auto event = std::make_unique<TDebugEvent>();
    // The list replaces the event's own id with its position, so 99 becomes 3. The move hands the
    // event over and leaves this pointer null.
    event->idevent = 99;
    QCOMPARE(list.Add(std::move(event)), 3);
    QCOMPARE(list.GetItem(3).idevent, 3);
    QCOMPARE(list.Count(), 4);
}

void TestEventLog::countErrors()
{
    TDebugEventList list;
    const QString p = QStringLiteral("decl");
    list.AddFatal(QStringLiteral("T"), 1, p, QStringLiteral("fatal"));
    list.AddError(QStringLiteral("T"), 2, p, QStringLiteral("e1"));
    list.AddError(QStringLiteral("T"), 3, p, QStringLiteral("e2"));
    for (int i = 0; i < 3; ++i) {
        list.AddWarn(QStringLiteral("T"), 4 + i, p, QStringLiteral("w"));
    }
    list.AddInfo(QStringLiteral("T"), 8, p, QStringLiteral("i"));
    list.AddDebug(QStringLiteral("T"), 9, p, QStringLiteral("d"));
    // One fatal and two errors make 3; the three warnings, the info and the debug event add
    // nothing.
    QCOMPARE(list.CountErrors(), 3);
}

void TestEventLog::severities()
{
    TDebugEventList list;
    const QString t = QStringLiteral("SUP");
    const QString p = QStringLiteral("proc");
    list.AddFatal(t, 1, p, QStringLiteral("m1"));
    list.AddError(t, 2, p, QStringLiteral("m2"));
    list.AddWarn(t, 3, p, QStringLiteral("m3"));
    list.AddInfo(t, 4, p, QStringLiteral("m4"));
    list.AddDebug(t, 5, p, QStringLiteral("m5"));
    const QList<TDebugSeverities> expected{TDebugSeverities::dbgFatal, TDebugSeverities::dbgError,
                                           TDebugSeverities::dbgWarn, TDebugSeverities::dbgInfo,
                                           TDebugSeverities::dbgDebug};
    for (int i = 0; i < expected.size(); ++i) {
        const TDebugEvent &e = list.GetItem(i);
        QCOMPARE(e.Severity, expected[i]);
        QCOMPARE(e.IdElement, i + 1);
        QCOMPARE(e.message, QStringLiteral("m%1").arg(i + 1));
        QCOMPARE(e.ElementType(), t);
        QCOMPARE(e.ProcessName(), p);
    }
}

void TestEventLog::shortTexts_data()
{
    QTest::addColumn<QString>("process");
    QTest::addColumn<QString>("elementType");
    QTest::addColumn<QString>("storedProcess");
    QTest::addColumn<QString>("storedType");
    QTest::newRow("fits") << "Déclaration"
                          << "TITRE"
                          << "Déclaration"
                          << "TITRE";
    // The process keeps 40 characters, the element type 5.
    QTest::newRow("50 characters cut to 40")
        << QString(50, u'p') << "TITRES" << QString(40, u'p') << "TITRE";
    // Ł and ź have no place in Windows-1252 and become a question mark each, while ó, € and œ
    // stay. The type is cut as well: six Ł leave five marks.
    QTest::newRow("outside Windows-1252") << "Łódź € œ"
                                          << "ŁŁŁŁŁŁ"
                                          << "?ód? € œ"
                                          << "?????";
    // U+1F600 takes two UTF-16 units but yields one question mark. \U reads exactly eight digits,
    // so the b after it stays a letter.
    QTest::newRow("surrogate pair is one character") << QStringLiteral("a\U0001F600b") << "x"
                                                     << "a?b"
                                                     << "x";
}

void TestEventLog::shortTexts()
{
    QFETCH(QString, process);
    QFETCH(QString, elementType);
    QFETCH(QString, storedProcess);
    QFETCH(QString, storedType);
    TDebugEventList list;
    list.AddWarn(elementType, 1, process, QStringLiteral("m"));
    QCOMPARE(list.GetItem(0).ProcessName(), storedProcess);
    QCOMPARE(list.GetItem(0).ElementType(), storedType);
}

void TestEventLog::items()
{
    TDebugEventList list;
    list.AddInfo(QStringLiteral("T"), 1, QStringLiteral("p"), QStringLiteral("old"));
    auto replacement = std::make_unique<TDebugEvent>();
    replacement->message = QStringLiteral("new");
    list.SetItem(0, std::move(replacement));
    QCOMPARE(list.GetItem(0).message, QStringLiteral("new"));
    // With one item in the list, 1 is the first index past the end. SetItem has the same bounds
    // and does not grow the list.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetItem(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetItem(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.SetItem(5, std::make_unique<TDebugEvent>()));
    try {
        list.GetItem(7);
    } catch (const std::out_of_range &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (7)"));
    }
}

// The macro defines main without a GUI application. The moc file is included because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
