/*
 * Builds a short and a long caption string for each field, and reads a text back by composing its
 * key anew and searching the resource strings.
 */
#include "catalogue/captionunit.h"

CaptionUnit::CaptionUnit(const char *unit, std::initializer_list<Caption> captions)
    : m_unit(QString::fromLatin1(unit))
{
    for (const Caption &caption : captions) {
        const QByteArray prefix = QByteArray("@") + unit + '.' + caption.field;
        // A deque leaves its elements in place as it grows, so a string's address stays valid.
        m_strings.emplace_back((prefix + "_short").constData(),
                               caption.shortText ? caption.shortText : caption.field);
        m_strings.emplace_back((prefix + "_long").constData(),
                               caption.longText ? caption.longText : caption.field);
    }
}

QString CaptionUnit::text(const QString &field, const char *suffix) const
{
    const ui::ResourceString *string = ui::ResourceString::find(
        QLatin1Char('@') + m_unit + QLatin1Char('.') + field + QLatin1String(suffix));
    return string ? string->text() : QString();
}
