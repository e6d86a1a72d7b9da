#pragma once

#include <QString>

// The field and number readings the command line and the table-name helpers share.
namespace textfields {

// The text read as a 32-bit integer: leading blanks, an optional sign, then decimal digits, or
// hexadecimal digits after "$", "x" or "0x"; 0 for anything else, trailing blanks or an
// overflow.
int strToIntZero(const QString &text);

// Field n (from 1) of text split at sep; a backslash before the separator keeps it inside the
// field, any other backslash pair is copied as it stands, a final backslash is dropped.
QString extractField(const QString &text, int n, QChar sep);

// The text after the n-th occurrence of c; empty when there are fewer.
QString extractAfterNth(const QString &text, int n, QChar c);

} // namespace textfields
