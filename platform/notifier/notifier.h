#pragma once

#include <QString>

#include <optional>

// RetryQuit: "Réessayer" answers Yes, "Quitter" Cancel.
enum class ConfirmButtons { YesNo, YesCancel, YesNoCancel, RetryQuit };
// The icon and caption a question is shown with.
enum class ConfirmStyle { Confirmation, Warning };
enum class ConfirmResult { Yes, No, Cancel };

// The one way the program tells the user something or asks something. Windows and the logic
// behind them call Notifier::current(); the program installs the dialog-based notifier at
// start-up and tests install a RecordingNotifier. Calls come from the GUI thread.
//
// An empty title leaves the caption to the implementation (the program's name).
class Notifier
{
public:
    Notifier() = default;
    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;
    // A notifier destroyed while current stops being current.
    virtual ~Notifier();

    virtual void showMessage(const QString &text, const QString &title = QString()) = 0;
    virtual void showWarning(const QString &text, const QString &title = QString()) = 0;
    virtual void showError(const QString &text, const QString &title = QString()) = 0;
    // A closed dialog answers Cancel, or No when there is no Cancel button.
    virtual ConfirmResult confirm(const QString &text,
                                  ConfirmButtons buttons = ConfirmButtons::YesNo,
                                  ConfirmStyle style = ConfirmStyle::Confirmation,
                                  const QString &title = QString()) = 0;
    // The typed text (the input hides it), or nullopt when the user cancels.
    virtual std::optional<QString> askPassword(const QString &prompt,
                                               const QString &title = QString()) = 0;
    // A toast that goes away by itself after durationMs.
    virtual void alert(const QString &title, const QString &text, int durationMs = 5000) = 0;

    // The installed notifier; while none is installed, one that writes every message to the
    // log and declines every question (Cancel or No, no password), so that nothing waits for
    // an answer that cannot come.
    static Notifier &current();
    // Installs `notifier` (nullptr goes back to the logging one) and returns the one before.
    static Notifier *setCurrent(Notifier *notifier);
};
