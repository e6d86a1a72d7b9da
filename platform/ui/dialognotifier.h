#pragma once

#include "platform/notifier/notifier.h"

#include <QPointer>
#include <QWidget>

namespace ui {

// The program's notifier: modal message boxes with translated buttons, the password prompt,
// and toasts for alerts.
class DialogNotifier : public Notifier
{
public:
    // `parent` is the window dialogs are centred on; nullptr centres them on the screen.
    explicit DialogNotifier(QWidget *parent = nullptr);

    void setParentWindow(QWidget *parent) { m_parent = parent; }
    // The caption of dialogs given no title: the program's name.
    void setDefaultTitle(const QString &title) { m_defaultTitle = title; }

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
    QString caption(const QString &title) const;

    QPointer<QWidget> m_parent;
    QString m_defaultTitle;
};

} // namespace ui
