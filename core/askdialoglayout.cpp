#include "core/askdialoglayout.h"

#include "core/tdmglyphs.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AskDialogLayout buildAskDialogLayout(QDialog *dialog, QWidget *editor)
{
    AskDialogLayout parts;
    auto *layout = new QVBoxLayout(dialog);
    parts.prompt = new QLabel(dialog);
    parts.prompt->setAlignment(Qt::AlignCenter);
    parts.prompt->setWordWrap(true);
    parts.prompt->setAutoFillBackground(true);
    QPalette palette = parts.prompt->palette();
    palette.setColor(QPalette::Window, QColor(242, 248, 255));
    parts.prompt->setPalette(palette);
    layout->addWidget(parts.prompt);
    layout->addWidget(editor, 0, Qt::AlignHCenter);
    parts.validate = new QPushButton(QStringLiteral("Validate"), dialog);
    parts.validate->setIcon(TDMGlyphs::instance().ilGeneral(TDMGlyphs::Validate));
    parts.validate->setDefault(true);
    QObject::connect(parts.validate, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(parts.validate, 0, Qt::AlignHCenter);
    return parts;
}
