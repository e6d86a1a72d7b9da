/*
 * Checks that RecordingNotifier logs the calls made to it, answers questions from queued replies
 * and treats an unexpected question as an error. Constructing one makes it the notifier returned
 * by Notifier::current(), and destroying it brings back the previous one. That current notifier is
 * shared by the whole process, so the tests keep their recorders local and leave nothing installed
 * for the next test. Answers have to be queued before the question is asked.
 */
#include "platform/notifier/recordingnotifier.h"

#include <QTest>

#include <stdexcept>

using Kind = RecordingNotifier::Kind;

// The table columns carry these enums through Qt's metatype system. The declarations must stand at
// global scope, ahead of the first addColumn or QFETCH that uses the types.
Q_DECLARE_METATYPE(ConfirmButtons)
Q_DECLARE_METATYPE(ConfirmResult)

class TestRecordingNotifier : public QObject
{
    Q_OBJECT

private slots:
    void recordsEveryKind();
    void answersInOrder();
    void unansweredQuestions();
    void buttonsOffered_data();
    void buttonsOffered();
    void installation();
};

void TestRecordingNotifier::recordsEveryKind()
{
    RecordingNotifier n;
    // Fetched after n is constructed, so the calls below go through the shared access point and
    // still land in n.
    Notifier &current = Notifier::current();
    n.queueConfirm(ConfirmResult::Yes);
    n.queuePassword(QStringLiteral("secret"));
    current.showMessage(QStringLiteral("info"), QStringLiteral("t1"));
    current.showWarning(QStringLiteral("careful"));
    current.showError(QStringLiteral("broken"));
    current.confirm(QStringLiteral("sure?"), ConfirmButtons::YesNoCancel, ConfirmStyle::Warning);
    current.askPassword(QStringLiteral("key password"), QStringLiteral("Key"));
    current.alert(QStringLiteral("Import"), QStringLiteral("done"), 3000);

    const QList<RecordingNotifier::Call> &calls = n.calls();
    QCOMPARE(calls.size(), 6);
    const QList<Kind> kinds{Kind::Message, Kind::Warning,  Kind::Error,
                            Kind::Confirm, Kind::Password, Kind::Alert};
    // The size check above ends the test on a mismatch, so indexes 0 to 5 exist here. Order
    // matters: calls are logged in the order they were made, whatever their kind.
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(calls[i].kind, kinds[i]);
    }
    QCOMPARE(calls[0].title, QStringLiteral("t1"));
    QCOMPARE(calls[3].buttons, ConfirmButtons::YesNoCancel);
    QCOMPARE(calls[3].style, ConfirmStyle::Warning);
    QCOMPARE(calls[4].text, QStringLiteral("key password"));
    QCOMPARE(calls[5].durationMs, 3000);
    QCOMPARE(n.texts(Kind::Error), QStringList{QStringLiteral("broken")});
    QVERIFY(n.answersUsed());
    QVERIFY(n.failures().isEmpty());
}

void TestRecordingNotifier::answersInOrder()
{
    RecordingNotifier n;
    n.queueConfirm(ConfirmResult::No);
    n.queueConfirm(ConfirmResult::Yes);
    // An empty optional is a real queued answer, meaning the prompt was cancelled. It differs from
    // having nothing queued, which throws.
    n.queuePassword(std::nullopt);
    n.queuePassword(QStringLiteral("pw"));
    QCOMPARE(n.confirm(QStringLiteral("a")), ConfirmResult::No);
    // One confirm answer and two passwords are still waiting, so answersUsed() must be false until
    // both queues are empty.
    QVERIFY(!n.answersUsed());
    QCOMPARE(n.confirm(QStringLiteral("b")), ConfirmResult::Yes);
    QCOMPARE(n.askPassword(QStringLiteral("p1")), std::optional<QString>());
    QCOMPARE(n.askPassword(QStringLiteral("p2")), std::optional<QString>(QStringLiteral("pw")));
    QVERIFY(n.answersUsed());
}

void TestRecordingNotifier::unansweredQuestions()
{
    RecordingNotifier n;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, n.confirm(QStringLiteral("delete?")));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, n.askPassword(QStringLiteral("password")));
    // The exception may be swallowed by the code under test, so the failure is also kept as text:
    // a fixed prefix followed by the question asked.
    QCOMPARE(n.failures(),
             QStringList({QStringLiteral("confirm without a queued answer: delete?"),
                          QStringLiteral("password prompt without a queued answer: password")}));
    // A question is logged as a call even when it throws for lack of an answer.
    QCOMPARE(n.calls().size(), 2);
    n.clear();
    QVERIFY(n.failures().isEmpty() && n.calls().isEmpty());
}

void TestRecordingNotifier::buttonsOffered_data()
{
    QTest::addColumn<ConfirmButtons>("buttons");
    QTest::addColumn<ConfirmResult>("answer");
    QTest::addColumn<bool>("offered");
    QTest::newRow("yes/no, yes") << ConfirmButtons::YesNo << ConfirmResult::Yes << true;
    QTest::newRow("yes/no, no") << ConfirmButtons::YesNo << ConfirmResult::No << true;
    // Cancel is not among the buttons of YesNo, so a test queuing it would simulate a click the
    // user could not make.
    QTest::newRow("yes/no, cancel") << ConfirmButtons::YesNo << ConfirmResult::Cancel << false;
    QTest::newRow("yes/cancel, no") << ConfirmButtons::YesCancel << ConfirmResult::No << false;
    QTest::newRow("yes/cancel, cancel")
        << ConfirmButtons::YesCancel << ConfirmResult::Cancel << true;
    QTest::newRow("yes/no/cancel, cancel")
        << ConfirmButtons::YesNoCancel << ConfirmResult::Cancel << true;
}

void TestRecordingNotifier::buttonsOffered()
{
    QFETCH(ConfirmButtons, buttons);
    QFETCH(ConfirmResult, answer);
    QFETCH(bool, offered);
    RecordingNotifier n;
    n.queueConfirm(answer);
    if (offered) {
        QCOMPARE(n.confirm(QStringLiteral("q"), buttons), answer);
    } else {
        // An answer is queued, so the exception comes from its mismatch with the buttons, not from
        // an empty queue.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, n.confirm(QStringLiteral("q"), buttons));
        QCOMPARE(n.failures().size(), 1);
    }
}

void TestRecordingNotifier::installation()
{
    // Taken before any recorder exists, this is the default notifier. Its address is compared
    // again at the end to show that it was restored.
    Notifier &fallback = Notifier::current();
    // Without an installed notifier questions are declined, never left waiting.
    QCOMPARE(fallback.confirm(QStringLiteral("q"), ConfirmButtons::YesNo), ConfirmResult::No);
    // The refusal depends on the buttons: No when there is no Cancel, Cancel when both are
    // offered.
    QCOMPARE(fallback.confirm(QStringLiteral("q"), ConfirmButtons::YesNoCancel),
             ConfirmResult::Cancel);
    QCOMPARE(fallback.askPassword(QStringLiteral("p")), std::optional<QString>());
    {
        RecordingNotifier outer;
        {
            RecordingNotifier inner;
            // Addresses are compared because identity is what counts: the newest recorder is
            // current, and leaving its scope must uncover outer, not the default.
            QCOMPARE(&Notifier::current(), &inner);
        }
        QCOMPARE(&Notifier::current(), &outer);
        // Creating and deleting on the heap repeats the check with an explicit lifetime. Deletion
        // has to follow the reverse order of construction, as it does here.
        auto *other = new RecordingNotifier;
        delete other;
        QCOMPARE(&Notifier::current(), &outer);
    }
    QCOMPARE(&Notifier::current(), &fallback);
}

QTEST_GUILESS_MAIN(TestRecordingNotifier)
#include "tst_recordingnotifier.moc"
