#pragma once

#include "platform/value/currency.h"
#include "platform/value/datetime.h"
#include "platform/value/variant.h"

#include <QByteArray>

namespace db {

// Conversions between PostgreSQL's text format and the program's values, exact for integers,
// numeric amounts (Currency) and moments. A DateTime counts days in a double, which holds the
// microsecond exactly from 1720 to 2079 (less than 65536 days from 1899-12-30); farther away
// the time of day is as exact as the double allows (about 10 microseconds in year 1).
namespace ValueCodec {

// Type OIDs the layer knows.
enum Oid : unsigned int {
    BoolOid = 16,
    ByteaOid = 17,
    CharOid = 18,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    Int4ArrayOid = 1007,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

VarType varTypeOf(unsigned int oid, bool currency);

// The value of one cell; texts that do not read as the column's type come back as Text.
Variant decode(const char *text, int length, unsigned int oid, bool currency);

bool parseInt64(const char *text, int length, qint64 &out);
bool parseDouble(const char *text, int length, double &out);
bool parseCurrency(const char *text, int length, Currency &out);
// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss[.ffffff][+zz[:zz]]" or "hh:mm:ss[.ffffff]".
bool parseDateTime(const char *text, int length, DateTime &out);

void appendInt64(QByteArray &out, qint64 value);
void appendDouble(QByteArray &out, double value);
void appendCurrency(QByteArray &out, Currency value);
// "yyyy-mm-dd hh:mm:ss.ffffff", or "yyyy-mm-dd" with dateOnly.
void appendDateTime(QByteArray &out, DateTime value, bool dateOnly);
// Any value in PostgreSQL's text format (booleans as true/false, texts in UTF-8 as they
// are); nothing for Null and Empty.
void appendValue(QByteArray &out, const Variant &value, bool dateOnly);

} // namespace ValueCodec
} // namespace db
