/*
 * Asks for a password in a hidden input with an eye button that toggles its visibility. The
 * constructor builds and wires everything; the caller may then replace the prompt, run the dialog
 * and read the password. Labels are copied from the resource strings at construction, so an open
 * dialog keeps the language it was created in.
 */
#include "platform/ui/passworddialog.h"

#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {
const ResourceString Caption_Password("@AskPassword.Caption_Password", "Mot de passe");
const ResourceString Btn_Cancel("@AskPassword.Btn_Cancel", "Annuler");
const ResourceString Btn_Ok("@AskPassword.Btn_Ok", "Ok");
const ResourceString Hint_Reveal("@AskPassword.Hint_Reveal", "Afficher le mot de passe");
const ResourceString Hint_Hide("@AskPassword.Hint_Hide", "Masquer le mot de passe");

// An eye; crossed out while the password shows, to say that a click hides it again.
QIcon eyeIcon(const QColor &colour, bool crossed)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.5);
    painter.setPen(pen);
    QPainterPath eye;
    eye.moveTo(3, 16);
    // Two curves between the corners (3,16) and (29,16). A quadratic curve reaches halfway to its
    // control point, so the lids peak at y = 9.5 and 22.5.
    eye.quadTo(16, 3, 29, 16);
    eye.quadTo(16, 29, 3, 16);
    painter.drawPath(eye);
    // The brush is set after the outline is drawn, so that the pupil is filled and the eye is not.
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    if (crossed)
        painter.drawLine(QPointF(6, 27), QPointF(26, 5));
    return QIcon(pixmap);
}
} // namespace

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
{
    resize(458, 116);
    auto *layout = new QVBoxLayout(this);
    m_prompt = new QLabel(Caption_Password, this);
    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    const QColor ink = palette().color(QPalette::WindowText);
    QAction *reveal = m_edit->addAction(eyeIcon(ink, false), QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("revealPassword"));
    reveal->setToolTip(Hint_Reveal);
    reveal->setCheckable(true);
    // The echo mode, icon and tooltip change together. The icon shows what the next click does,
    // and the ink colour is the one read at construction.
    connect(reveal, &QAction::toggled, this, [this, reveal, ink](bool shown) {
        m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(eyeIcon(ink, shown));
        reveal->setToolTip(shown ? QString(Hint_Hide) : QString(Hint_Reveal));
    });
    // With a buddy set, a single "&" in the prompt marks a shortcut letter that moves the focus to
    // the input; "&&" displays an ampersand.
    m_prompt->setBuddy(m_edit);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(Btn_Cancel, QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(Btn_Ok, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // A dialog's push buttons are auto-default and would take over Enter when focused; turning
    // that off for Cancel leaves Enter to Ok.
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
    // Returns the typed text whatever the echo mode, even after a cancel, so the dialog's result
    // has to be checked first.
    return m_edit->text();
}

} // namespace ui
