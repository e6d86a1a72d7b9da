/*
 * Fills an empty dialog with a prompt, the caller's editor and two centred buttons, wired to
 * accept and reject. The caller sets the prompt's text through the returned pointers, which the
 * dialog owns.
 */
#include "core/askdialoglayout.h"

#include "core/tdmglyphs.h"

#include "platform/ui/languagemanager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const ui::ResourceString BtnCancel("@AskDialog.Btn_Cancel", "Annuler");
constexpr int MinimumWidth = 340;
} // namespace

AskDialogLayout buildAskDialogLayout(QDialog *dialog, QWidget *editor)
{
    AskDialogLayout parts;
    dialog->setMinimumWidth(MinimumWidth);
    auto *layout = new QVBoxLayout(dialog);
    parts.prompt = new QLabel(dialog);
    parts.prompt->setAlignment(Qt::AlignCenter);
    parts.prompt->setWordWrap(true);
    // A label does not paint its background by default, so without this the Window colour set
    // below would not show.
    parts.prompt->setAutoFillBackground(true);
    QPalette palette = parts.prompt->palette();
    palette.setColor(QPalette::Window, QColor(242, 248, 255));
    parts.prompt->setPalette(palette);
    layout->addWidget(parts.prompt);
    // Centred alignment stops the layout from stretching the editor, so its width is secured here:
    // a minimum of 80 with a hint of 120 gives 120, and a larger minimum is kept.
    editor->setMinimumWidth(qMax(editor->minimumWidth(), editor->sizeHint().width()));
    layout->addWidget(editor, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    parts.validate = new QPushButton(QStringLiteral("Validate"), dialog);
    parts.validate->setIcon(TDMGlyphs::instance().ilGeneral(TDMGlyphs::Validate));
    parts.validate->setDefault(true);
    QObject::connect(parts.validate, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(parts.validate);
    parts.cancel = new QPushButton(BtnCancel, dialog);
    QObject::connect(parts.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(parts.cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return parts;
}
