#pragma once

#include "platform/notifier/notifier.h"

#include <QList>
#include <QStringList>

#include <deque>

// A notifier for tests: it records every call and answers questions from the answers the test
// queued, in order. A question with no answer queued, or answered with a button the question
// does not show, is recorded as a failure and throws std::logic_error, so that an unexpected
// question cannot pass unnoticed.
//
// The constructor installs it as the current notifier and the destructor puts back the one
// that was current before.
class RecordingNotifier : public Notifier
{
public:
    enum class Kind { Message, Warning, Error, Confirm, Password, Alert };

    struct Call
    {
        Kind kind = Kind::Message;
        QString title;
        QString text; // the message, question or prompt
        ConfirmButtons buttons = ConfirmButtons::YesNo;
        ConfirmStyle style = ConfirmStyle::Confirmation;
        int durationMs = 0;
    };

    RecordingNotifier();
    ~RecordingNotifier() override;

    void queueConfirm(ConfirmResult answer);
    // nullopt stands for the user cancelling the prompt.
    void queuePassword(std::optional<QString> answer);

    const QList<Call> &calls() const { return m_calls; }
    // The texts of the calls of one kind, in order.
    QStringList texts(Kind kind) const;
    // Questions asked without a queued answer.
    const QStringList &failures() const { return m_failures; }
    // True when every queued answer was used.
    bool answersUsed() const { return m_confirms.empty() && m_passwords.empty(); }
    void clear();

    void showMessage(const QString &text, const QString &title = QString()) override;
    void showWarning(const QString &text, const QString &title = QString()) override;
    void showError(const QString &text, const QString &title = QString()) override;
    ConfirmResult confirm(const QString &text, ConfirmButtons buttons = ConfirmButtons::YesNo,
                          ConfirmStyle style = ConfirmStyle::Confirmation,
                          const QString &title = QString()) override;
    std::optional<QString> askPassword(const QString &prompt,
                                       const QString &title = QString()) override;
    void alert(const QString &title, const QString &text, int durationMs = 5000) override;

private:
    void record(Kind kind, const QString &title, const QString &text);
    [[noreturn]] void fail(const QString &failure);

    Notifier *m_previous = nullptr;
    QList<Call> m_calls;
    QStringList m_failures;
    std::deque<ConfirmResult> m_confirms;
    std::deque<std::optional<QString>> m_passwords;
};
