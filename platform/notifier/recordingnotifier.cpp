/*
 * Takes the place of real dialogs while it lives: each notification or question becomes a Call in
 * m_calls, and a question then takes the front answer of its own queue. Confirm and password
 * answers wait in separate queues, so their order relative to each other is not checked.
 */
#include "platform/notifier/recordingnotifier.h"

#include <stdexcept>

RecordingNotifier::RecordingNotifier()
    : m_previous(Notifier::setCurrent(this))
{
}

RecordingNotifier::~RecordingNotifier()
{
    // A notifier installed later and still current is left in place. With a null m_previous,
    // setCurrent goes back to the logging notifier.
    if (&Notifier::current() == this) {
        Notifier::setCurrent(m_previous);
    }
}

void RecordingNotifier::queueConfirm(ConfirmResult answer)
{
    m_confirms.push_back(answer);
}

void RecordingNotifier::queuePassword(std::optional<QString> answer)
{
    m_passwords.push_back(std::move(answer));
}

QStringList RecordingNotifier::texts(Kind kind) const
{
    QStringList out;
    for (const Call &call : m_calls) {
        if (call.kind == kind) {
            out.append(call.text);
        }
    }
    return out;
}

void RecordingNotifier::clear()
{
    // The object stays installed. Unused answers are dropped too, so answersUsed() is true
    // afterwards.
    m_calls.clear();
    m_failures.clear();
    m_confirms.clear();
    m_passwords.clear();
}

void RecordingNotifier::record(Kind kind, const QString &title, const QString &text)
{
    Call call;
    call.kind = kind;
    call.title = title;
    call.text = text;
    m_calls.append(call);
}

void RecordingNotifier::fail(const QString &failure)
{
    // Stored before the throw, so a test still finds it in failures() when the code under test
    // swallows the exception.
    m_failures.append(failure);
    throw std::logic_error(failure.toStdString());
}

void RecordingNotifier::showMessage(const QString &text, const QString &title)
{
    record(Kind::Message, title, text);
}

void RecordingNotifier::showWarning(const QString &text, const QString &title)
{
    record(Kind::Warning, title, text);
}

void RecordingNotifier::showError(const QString &text, const QString &title)
{
    record(Kind::Error, title, text);
}

ConfirmResult RecordingNotifier::confirm(const QString &text, ConfirmButtons buttons,
                                         ConfirmStyle style, const QString &title)
{
    // Recorded before the queue is looked at, so a question that fails still shows up in calls().
    record(Kind::Confirm, title, text);
    m_calls.back().buttons = buttons;
    m_calls.back().style = style;
    if (m_confirms.empty()) {
        fail(QStringLiteral("confirm without a queued answer: %1").arg(text));
    }
    // The answer leaves the queue before it is compared with the buttons: a queued Cancel for a
    // YesNo question is used up and then throws.
    const ConfirmResult answer = m_confirms.front();
    m_confirms.pop_front();
    const bool offered = answer == ConfirmResult::Yes ||
                         (answer == ConfirmResult::No && buttons != ConfirmButtons::YesCancel) ||
                         (answer == ConfirmResult::Cancel && buttons != ConfirmButtons::YesNo);
    if (!offered) {
        fail(QStringLiteral("confirm answered with a button it does not show: %1").arg(text));
    }
    return answer;
}

std::optional<QString> RecordingNotifier::askPassword(const QString &prompt, const QString &title)
{
    record(Kind::Password, title, prompt);
    if (m_passwords.empty()) {
        fail(QStringLiteral("password prompt without a queued answer: %1").arg(prompt));
    }
    // A queued nullopt is an answer in its own right and is returned as a cancel, unlike the empty
    // queue above.
    std::optional<QString> answer = std::move(m_passwords.front());
    m_passwords.pop_front();
    return answer;
}

void RecordingNotifier::alert(const QString &title, const QString &text, int durationMs)
{
    record(Kind::Alert, title, text);
    m_calls.back().durationMs = durationMs;
}
