/*
 * Adds captioned buttons to an editor and routes their clicks to a single callback. A small child
 * object of the editor, found again by its name, stands for the current handler.
 */
#include "core/addeditbutton.h"

#include "core/tdmglyphs.h"

namespace {
const char *HandlerProperty = "mirvoEditButtonHandler";
}

int AddEditButton(ui::ButtonEdit *AProperties, ui::ButtonEdit::ButtonKind AKind, int AImageIndex,
                  const QString &ACaption, bool ADefault, std::function<void(int)> AOnClick)
{
    for (int i = 0; i < AProperties->buttonCount(); ++i) {
        // The caption is the button's identity. On a match the function returns before the handler
        // is replaced, so AOnClick is not used.
        if (AProperties->buttonCaption(i) == ACaption)
            return i;
    }
    const int index = AProperties->addButton(
        AKind, ACaption, TDMGlyphs::instance().ilGeneral(AImageIndex), ADefault);
    // One handler for all the editor's buttons: the last one given replaces the one before.
    if (auto *previous = AProperties->findChild<QObject *>(QString::fromLatin1(HandlerProperty),
                                                           Qt::FindDirectChildrenOnly))
        delete previous;
    // As the connection's context, this object ends the connection when it is deleted; as a child,
    // it goes with the editor.
    auto *handler = new QObject(AProperties);
    handler->setObjectName(QString::fromLatin1(HandlerProperty));
    QObject::connect(AProperties, &ui::ButtonEdit::buttonClicked, handler,
                     [onClick = std::move(AOnClick)](int i) {
                         if (onClick)
                             onClick(i);
                     });
    return index;
}
