#include "platform/ui/passworddialog.h"

#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

namespace {
const ResourceString Caption_Password("@AskPassword.Caption_Password", "Mot de passe");
const ResourceString Btn_Cancel("@AskPassword.Btn_Cancel", "Annuler");
const ResourceString Btn_Ok("@AskPassword.Btn_Ok", "Ok");
const ResourceString Hint_Reveal("@AskPassword.Hint_Reveal", "Afficher le mot de passe");
} // namespace

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
{
    resize(458, 116);
    auto *layout = new QVBoxLayout(this);
    m_prompt = new QLabel(Caption_Password, this);
    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    QAction *reveal = m_edit->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                        QLineEdit::TrailingPosition);
    reveal->setToolTip(Hint_Reveal);
    reveal->setCheckable(true);
    connect(reveal, &QAction::toggled, this, [this](bool shown) {
        m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    m_prompt->setBuddy(m_edit);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(Btn_Cancel, QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(Btn_Ok, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void PasswordDialog::setPrompt(const QString &prompt)
{
    m_prompt->setText(prompt);
}

QString PasswordDialog::prompt() const
{
    return m_prompt->text();
}

QString PasswordDialog::password() const
{
    return m_edit->text();
}

} // namespace ui
