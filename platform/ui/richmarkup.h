#pragma once

#include <QString>

namespace ui {

// Turns the tagged text of rich messages into HTML for a QLabel: [B], [I], [U], [S],
// [COLOR=name or #rrggbb] and [URL=address]caption[/URL] (the caption shows as a link).
// The text itself is escaped first, so anything that is not one of these tags stays text;
// only http and https addresses become links.
QString richMarkupToHtml(const QString &markup);

// Whether a rich message may open this address.
bool isOpenableLink(const QString &address);

} // namespace ui
