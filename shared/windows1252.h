#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the "ANSI" code page of the files the program exchanges: Latin-1 except for the
// bytes 0x80 to 0x9F. Its five unassigned bytes stand for the control characters of the same
// code, so every byte survives a round trip.

QString DecodeWindows1252(const QByteArray &bytes);
// Characters the code page cannot hold become `replacement`.
QByteArray EncodeWindows1252(const QString &text, char replacement = '?');
// Whether the code point has a byte of its own in Windows-1252.
bool IsWindows1252Char(char32_t c);
