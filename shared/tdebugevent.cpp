#include "shared/tdebugevent.h"

namespace {

// Whether the code point has a place in Windows-1252.
bool inWindows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return true;
    }
    switch (c) {
    case 0x20AC: // €
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
        return true;
    default:
        return false;
    }
}

} // namespace

QString TDebugEvent::shortAnsi(const QString &text, int length)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (out.size() >= length) {
            break;
        }
        if (inWindows1252(c)) {
            out.append(QChar(static_cast<char16_t>(c)));
        } else {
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
