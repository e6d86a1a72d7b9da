/*
 * Converts between Unicode text and Windows-1252 bytes, with the HighBytes table for 0x80 to 0x9F
 * and equal codes for the rest; encoding and the character test share byteOf.
 */
#include "shared/windows1252.h"

#include <QList>

namespace {

// The characters of the bytes 0x80 to 0x9F.
constexpr char16_t HighBytes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte of a code point, or -1 when it has none.
int byteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    // U+20AC matches at k = 0 and gives 0x80; U+0080 is not in the table and ends at -1.
    for (int k = 0; k < 32; ++k) {
        if (HighBytes[k] == c)
            return 0x80 + k;
    }
    return -1;
}

} // namespace

QString DecodeWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed, so byte 0x80 would compare as negative without this cast.
        const auto b = static_cast<unsigned char>(bytes.at(i));
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(HighBytes[b - 0x80]) : QChar(b);
    }
    return text;
}

QByteArray EncodeWindows1252(const QString &text, char replacement)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const int byte = byteOf(c);
        bytes += byte < 0 ? replacement : char(byte);
    }
    return bytes;
}

bool IsWindows1252Char(char32_t c)
{
    return byteOf(c) >= 0;
}
