#pragma once

#include "platform/value/datetime.h"

#include <QString>

// Version texts such as "8.013d": a major number, ".", a minor number, optionally "." and a
// build text, and optionally a suffix of non-digits.

// Splits a version text; false after showing "Bad version format : %s" when it is not one (the
// out values are then left as they were).
bool ParseVersion(const QString &AVersion, QString &AMajor, QString &AMinor, QString &ABuild,
                  QString &ASuffix);
// True when version A is newer than version B: major, minor and build compared as whole
// numbers (an empty or non-numeric part counts 0), then the suffixes as texts. False unless
// both parse.
bool IsNewerVersion(const QString &A, const QString &B);

// The date written "yyyymmdd", or the zero date for a text of any other length. A combination
// that is no date raises EConvertError, a negative part ERangeError.
DateTime DateFromYyyymmdd(const QString &S);
