/*
 * Puts the notifier's requests on screen as modal message boxes, a password dialog or a toast.
 * Button labels and fallback captions are resource strings, read when a box is built, so a box
 * opens in the language current at that moment. Dialogs share one parent, held in a QPointer: if
 * that window is destroyed the pointer turns null and later dialogs open without a parent.
 */
#include "platform/ui/dialognotifier.h"

#include "platform/ui/languagemanager.h"
#include "platform/ui/passworddialog.h"
#include "platform/ui/toast.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
// The ampersand marks the keyboard mnemonic, here Alt+O; a translation has to bring its own.
const ResourceString Btn_Yes("@Dialogs.Btn_Yes", "&Oui");
const ResourceString Btn_No("@Dialogs.Btn_No", "&Non");
const ResourceString Btn_Cancel("@Dialogs.Btn_Cancel", "Annuler");
const ResourceString Btn_Retry("@Dialogs.Btn_Retry", "Réessayer");
const ResourceString Btn_Quit("@Dialogs.Btn_Quit", "Quitter");
const ResourceString Btn_Ok("@Dialogs.Btn_Ok", "OK");
const ResourceString Cap_Information("@Dialogs.Cap_Information", "Information");
const ResourceString Cap_Warning("@Dialogs.Cap_Warning", "Avertissement");
const ResourceString Cap_Error("@Dialogs.Cap_Error", "Erreur");
const ResourceString Cap_Confirmation("@Dialogs.Cap_Confirmation", "Confirmation");

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    // Plain text shows markup characters literally, so a message containing "<b>" is displayed as
    // written.
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(Btn_Ok, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

DialogNotifier::DialogNotifier(QWidget *parent)
    : m_parent(parent)
{
}

QString DialogNotifier::caption(const QString &title) const
{
    return title.isEmpty() ? m_defaultTitle : title;
}

void DialogNotifier::showMessage(const QString &text, const QString &title)
{
    // The caption is the given title, else the default title, else the word "Information".
    // Warnings, errors and confirmations skip the default title and go straight to their own word.
    showBox(m_parent, QMessageBox::Information,
            title.isEmpty() && m_defaultTitle.isEmpty() ? QString(Cap_Information) : caption(title),
            text);
}

void DialogNotifier::showWarning(const QString &text, const QString &title)
{
    showBox(m_parent, QMessageBox::Warning, title.isEmpty() ? QString(Cap_Warning) : title, text);
}

void DialogNotifier::showError(const QString &text, const QString &title)
{
    showBox(m_parent, QMessageBox::Critical, title.isEmpty() ? QString(Cap_Error) : title, text);
}

// Modal: returns once a button is chosen or the box is closed. Depending on `buttons`, the No or
// the Cancel button is left out, and the escape button and the result follow from which ones
// exist.
ConfirmResult DialogNotifier::confirm(const QString &text, ConfirmButtons buttons,
                                      ConfirmStyle style, const QString &title)
{
    const QMessageBox::Icon icon =
        style == ConfirmStyle::Warning ? QMessageBox::Warning : QMessageBox::Question;
    QMessageBox box(icon, title.isEmpty() ? QString(Cap_Confirmation) : title, text,
                    QMessageBox::NoButton, m_parent);
    box.setTextFormat(Qt::PlainText);
    if (buttons == ConfirmButtons::RetryQuit) {
        QPushButton *retry = box.addButton(Btn_Retry, QMessageBox::AcceptRole);
        QPushButton *quit = box.addButton(Btn_Quit, QMessageBox::RejectRole);
        box.setDefaultButton(retry);
        box.setEscapeButton(quit);
        box.exec();
        // Retry is reported as Yes; Quit, Escape and closing the box are reported as Cancel.
        return box.clickedButton() == retry ? ConfirmResult::Yes : ConfirmResult::Cancel;
    }
    QPushButton *yes = box.addButton(Btn_Yes, QMessageBox::YesRole);
    QPushButton *no = buttons == ConfirmButtons::YesCancel ? nullptr
                                                           : box.addButton(Btn_No, QMessageBox::NoRole);
    QPushButton *cancel = buttons == ConfirmButtons::YesNo
                              ? nullptr
                              : box.addButton(Btn_Cancel, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    // Escape prefers Cancel. With YesNo there is no Cancel button, so Escape means No.
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == yes)
        return ConfirmResult::Yes;
    // The null check matters for YesCancel, where `no` does not exist and must not be compared
    // with the clicked button.
    if (no && box.clickedButton() == no)
        return ConfirmResult::No;
    // Closing the box counts as its escape button.
    return cancel ? ConfirmResult::Cancel : ConfirmResult::No;
}

std::optional<QString> DialogNotifier::askPassword(const QString &prompt, const QString &title)
{
    PasswordDialog dialog(m_parent);
    dialog.setWindowTitle(caption(title));
    dialog.setPrompt(prompt);
    // An empty optional means the prompt was dismissed, which callers can tell apart from an
    // accepted but empty password.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

// The title comes first here, unlike in the show methods, where the text does.
void DialogNotifier::alert(const QString &title, const QString &text, int durationMs)
{
    Toast::showAlert(title, text, durationMs, m_parent);
}

} // namespace ui
