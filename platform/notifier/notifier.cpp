/*
 * Keeps the program's current notifier in one atomic pointer and falls back to a notifier that
 * writes to the log while none is installed. The pointer does not own its target: whoever installs
 * a notifier keeps it alive, and its destructor takes it out again.
 */
#include "platform/notifier/notifier.h"

#include <QLoggingCategory>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcNotifier, "mirvo.notifier")

// What the user is told while no notifier is installed (tools, early start-up): the log.
class LogNotifier final : public Notifier
{
public:
    void showMessage(const QString &text, const QString &title) override
    {
        qCInfo(lcNotifier).noquote() << title << text;
    }
    void showWarning(const QString &text, const QString &title) override
    {
        qCWarning(lcNotifier).noquote() << title << text;
    }
    void showError(const QString &text, const QString &title) override
    {
        qCCritical(lcNotifier).noquote() << title << text;
    }
    ConfirmResult confirm(const QString &text, ConfirmButtons buttons, ConfirmStyle,
                          const QString &title) override
    {
        // Nobody can answer here, so the question is logged and the declining answer returned: No
        // for a yes/no question, Cancel for the others.
        qCWarning(lcNotifier).noquote() << "unanswered question:" << title << text;
        return buttons == ConfirmButtons::YesNo ? ConfirmResult::No : ConfirmResult::Cancel;
    }
    std::optional<QString> askPassword(const QString &prompt, const QString &title) override
    {
        qCWarning(lcNotifier).noquote() << "unanswered password prompt:" << title << prompt;
        return std::nullopt;
    }
    void alert(const QString &title, const QString &text, int) override
    {
        qCInfo(lcNotifier).noquote() << title << text;
    }
};

LogNotifier &logNotifier()
{
    static LogNotifier n;
    return n;
}

std::atomic<Notifier *> installed{nullptr};

} // namespace

Notifier::~Notifier()
{
    // Clears the pointer only if it still names this object, so destroying a replaced notifier
    // leaves its successor installed. The local copy is needed because a failed exchange
    // overwrites it.
    Notifier *self = this;
    installed.compare_exchange_strong(self, nullptr);
}

Notifier &Notifier::current()
{
    Notifier *n = installed.load();
    return n ? *n : logNotifier();
}

// Returns the previous notifier, null if there was none, so that a caller can restore it later.
Notifier *Notifier::setCurrent(Notifier *notifier)
{
    return installed.exchange(notifier);
}
