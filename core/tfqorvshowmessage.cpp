/*
 * Shows a message with clickable links and an Ok button, and blocks the caller until it closes.
 * ShowRichMessage looks up the main window, builds the dialog on the stack, passes it the markup
 * and runs exec(). The markup becomes HTML in setMarkup, and an activated link comes back through
 * the lambda connected in the constructor.
 */
#include "core/tfqorvshowmessage.h"

#include "core/tdmglyphs.h"

#include "platform/ui/richmarkup.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TFQorvShowMessage::TFQorvShowMessage(QWidget *parent)
    : QDialog(parent)
{
    resize(496, 156);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::RichText);
    Label1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this off the label emits linkActivated instead of opening the link itself, so
    // isOpenableLink decides first.
    Label1->setOpenExternalLinks(false);
    connect(Label1, &QLabel::linkActivated, this, [](const QString &link) {
        if (ui::isOpenableLink(link))
            QDesktopServices::openUrl(QUrl(link));
    });
    layout->addWidget(Label1, 1);
    BOk = new QPushButton(QStringLiteral("Ok"), this);
    BOk->setIcon(TDMGlyphs::instance().ilGeneral(TDMGlyphs::Validate));
    BOk->setDefault(true);
    connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(BOk, 0, Qt::AlignHCenter);
}

void TFQorvShowMessage::setMarkup(const QString &markup)
{
    Label1->setText(ui::richMarkupToHtml(markup));
}

void ShowRichMessage(const QString &markup)
{
    // Stays null when no top-level widget is named FMain; the message then has no parent and no
    // title is set.
    QWidget *main = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("FMain"))
            main = window;
    }
    TFQorvShowMessage message(main);
    if (main)
        message.setWindowTitle(main->windowTitle());
    message.setMarkup(markup);
    message.exec();
}
