/*
 * Reduces the short texts of an event to Windows-1252 and a fixed length before they are stored.
 */
#include "shared/tdebugevent.h"

#include "shared/windows1252.h"


QString TDebugEvent::shortAnsi(const QString &text, int length)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (out.size() >= length) {
            break;
        }
        if (IsWindows1252Char(c)) {
            out.append(QChar(static_cast<char16_t>(c)));
        } else {
            // toUcs4 joins a surrogate pair into one code point, so an emoji costs one "?", not
            // two.
            out.append(u'?');
        }
    }
    return out;
}

void TDebugEvent::setProcessName(const QString &name)
{
    m_processName = shortAnsi(name, ProcessNameLength);
}

void TDebugEvent::setElementType(const QString &type)
{
    m_elementType = shortAnsi(type, ElementTypeLength);
}
