#pragma once

#include "platform/ui/buttonedit.h"

#include <functional>

// Adds one button to an editor with buttons, with the image of that index of the small image
// list, unless a button with that caption is there already. Every button of the editor calls
// the one click handler, with its index; the handler given last is the one called. Returns
// the button's index. The buttons of a line editor take the width of their image, so there is
// no width to give.
int AddEditButton(ui::ButtonEdit *AProperties, ui::ButtonEdit::ButtonKind AKind, int AImageIndex,
                  const QString &ACaption, bool ADefault, std::function<void(int)> AOnClick);
