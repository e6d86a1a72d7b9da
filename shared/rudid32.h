#pragma once

// Small text, number, path and debugging routines shared by both programs. Every routine is a
// free function without state; only AppendWithSep changes the text it is given. Texts are
// UTF-16, a character is one code unit and positions count from 1. Blanks are never trimmed
// unless a routine says so. Path routines work on Windows-style paths (backslashes, drive
// letters) as plain text; they never touch the file system, except DirExists.

#include "platform/value/currency.h"
#include "platform/value/datetime.h"
#include "platform/value/variant.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

// "False" and "True", indexed by a Boolean, for log lines.
inline constexpr QLatin1StringView BoolStrings[2] = {QLatin1StringView("False"),
                                                     QLatin1StringView("True")};

// Fields of a separated line.

// Field N (from 1) of S split at Sep. A backslash before Sep puts the separator into the field;
// any other backslash pair reaches the field unchanged; a final lone backslash is dropped.
// Empty when N < 1 or S has fewer than N fields.
QString ExtractField(const QString &S, int N, QChar Sep);
// As ExtractField with every character of Seps separating; a Seps of the form "$hh" (three
// characters, a hexadecimal code above 0) stands for the one character of that code.
QString ExtractFieldAny(const QString &S, int N, const QString &Seps);
// Field N (from 1) of a delimited line whose fields may be enclosed in Quote, two quotes
// standing for one. Throws EAssertionFailed "Erreur !!! icwq(S,N,Sep,Quote)" when the field
// read is the marker "§§ERROR§§".
QString icwq(const QString &S, int N, QChar Sep, QChar Quote);
// The text after the N-th occurrence of C (N from 0 to 255, else ERangeError); S itself for
// N = 0; empty when C occurs fewer than N times.
QString ExtractAfterNth(const QString &S, int N, QChar C);

// Text helpers.

bool StrStartsWith(const QString &S, const QString &Prefix);
QString RepeatChar(QChar C, int N);
// N (0 to 255, else ERangeError) with two digits at least; "++" from 100 on.
QString TwoDigits(int N);
// S cut to its first Len characters, then padded with C in front (PadLeft) or at the end
// (PadRight) to Len characters; empty when Len <= 0.
QString PadLeft(const QString &S, QChar C, int Len);
QString PadRight(const QString &S, QChar C, int Len);
void AppendWithSep(QString &S, const QString &Sep, const QString &Item);
QString IfStr(bool Cond, const QString &IfTrue, const QString &IfFalse);
// S without its enclosing double quotes, when it has them and is longer than one character.
QString RemoveQuotes(const QString &S);
// Accented Latin letters and ligatures replaced by plain letters (Œ gives OE); every other
// character (ß included) unchanged.
QString RemoveAccents(const QString &S);
// & < > ' " as entities.
QString XmlEscape(const QString &S);
// A text fit to stand between double quotes in JSON: \b \t \n \f \r, \" and \\, and every
// other control character below U+0020 as \u00XX; the slash is left alone.
QString JsonEscape(const QString &S);
// The spreadsheet column name of Index (from 0): A to Z, then AA to ZZ, AAA...; "?" below 0.
QString ColumnLetters(int Index);

// Numbers and variants.

// S read as a 32-bit integer as StrToInt reads it (leading blanks, sign, decimal or "$", x,
// 0x hexadecimal), or 0 when S is not wholly such a number.
int StrToIntZero(const QString &S);
// S read as a double after every comma is turned into a point, or 0 when it is not wholly a
// number.
double StrToFloatZero(const QString &S);
// 0 (false) for Null; else the variant's own conversion, which throws for what cannot
// convert.
double VarToFloatZero(const Variant &V);
bool VarToBoolFalse(const Variant &V);
// ADefault for Null and for a text that is blank once characters up to U+0020 are trimmed;
// else the variant's text, untrimmed.
QString VarToStrDefault(const Variant &V, const QString &ADefault);
// X with a point and exactly two decimals, half away from zero, whatever the settings.
QString FloatToStr2Dec(double X);
// Value rounded to cents, ties to even.
Currency RoundCurrency2(Currency Value);
// X rounded to eight decimals (ties to even), then to currency (ties to even).
Currency RoundToCurrency8(double X);
// Whole seconds from AStart to AEnd; EIntOverflow beyond the 32-bit range. An AEnd before
// AStart gives the negative of the span the other way round.
int ElapsedSeconds(DateTime AStart, DateTime AEnd);

// Paths.

// S without a final backslash, unless S is one character long or the backslash follows a
// colon (a drive root).
QString ExcludeBackslash(const QString &S);
// ".\" for an empty S; S + ".\" after a colon; S with a final backslash added when missing.
QString IncludeBackslash(const QString &S);
// Path up to its last backslash or colon, through ExcludeBackslash; empty when it has neither.
// ERangeError for a path longer than 255 characters.
QString ExtractDir(const QString &Path);
// True when, from the end, a point comes before any backslash. ERangeError for a path longer
// than 255 characters.
bool HasExtension(const QString &Path);
// The text after the last point, wherever it stands; empty without a point.
QString ExtractExtNoDot(const QString &Path);
// Control characters and " * / : < > ? \ | replaced by "_", then every "..." removed.
QString CleanFileName(const QString &S);
// True when Path is a folder that could be made the current folder (it exists and may be
// entered). The current folder is not changed.
bool DirExists(const QString &Path);

// Debugging output (logging category "mirvo.debug").

void DebugStr(const QString &S);
// AFormat filled with AArgs by Format ("%s", "%d", ...), then DebugStr.
void DebugFmt(const QString &AFormat, const QList<Variant> &AArgs);
