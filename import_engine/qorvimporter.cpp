/*
 * Text rules shared by the filter reader, the run and the script routines: ASCII case folding,
 * trimming, splitting names, decoding column references and turning texts into Variant values. The
 * converters test for the null word first and then parse, so a caller cannot tell an explicit null
 * from an unreadable number. StrToBoolOrNull differs, as it gives false for a word it does not
 * know. Nothing here touches the importer; FindFieldInZoneTree alone reads the zone model,
 * climbing from a zone through its parents.
 */
#include "import_engine/qorvimporter.h"

#include "import_engine/timpfielddef.h"
#include "import_engine/timpzone.h"

#include "platform/value/datetime.h"
#include "platform/value/numbertext.h"

#include "shared/rudid32.h"

namespace {

bool isNullWord(QStringView AText)
{
    // The exact length rules out a null word with blanks around it and keeps at(i) below in range.
    if (AText.size() != 4)
        return false;
    for (qsizetype i = 0; i < 4; ++i) {
        char16_t c = AText.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != u"null"[i])
            return false;
    }
    return true;
}

} // namespace

QStringView TrimmedControls(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString TrimControls(const QString &s)
{
    const QStringView trimmed = TrimmedControls(s);
    // When nothing was cut, s itself is returned, which shares its data instead of copying it.
    return trimmed.size() == s.size() ? s : trimmed.toString();
}

QString FieldTypeName(impFieldType AType)
{
    switch (AType) {
    case iftString:
        return QStringLiteral("String");
    case iftInteger:
        return QStringLiteral("Integer");
    case iftFloat:
        return QStringLiteral("Float");
    case iftBoolean:
        return QStringLiteral("Boolean");
    case iftDate:
        return QStringLiteral("Date");
    case iftNull:
        return QStringLiteral("Null");
    }
    return QString();
}

QString LowerAZ(const QString &AText)
{
    QString r = AText;
    for (QChar &c : r) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return r;
}

QString UpperAZ(const QString &AText)
{
    QString r = AText;
    for (QChar &c : r) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    }
    return r;
}

TImpZoneField *FindFieldInZoneTree(const TImpZone *AZone, const QString &AName)
{
    // A filter may make a zone its own parent; a chain is never deeper than a filter's zones,
    // so a loop of models built otherwise ends at the cap.
    constexpr int kMaxDepth = 10000;
    int depth = 0;
    for (const TImpZone *z = AZone; z && depth < kMaxDepth; ++depth) {
        for (TImpZoneField *f : z->fFields) {
            if (f->fFieldDef && f->fFieldDef->fname == AName)
                return f;
        }
        // A zone that is its own parent counts as the top, so its fields are searched once and not
        // until the cap.
        z = z->fParent == z ? nullptr : z->fParent;
    }
    return nullptr;
}

void SplitZoneFieldName(const QString &AName, QString &ABefore, QString &AAfter)
{
    const qsizetype dot = AName.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        ABefore = AName;
        AAfter.clear();
        return;
    }
    // Later dots stay in the second part: "a.b.c" gives "a" and "b.c".
    ABefore = AName.left(dot);
    AAfter = AName.mid(dot + 1);
}

int ColumnRefToIndex(const QString &AText)
{
    const QString up = UpperAZ(AText);
    auto letter = [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; };
    if (up.size() == 1 && letter(up.at(0)))
        return up.at(0).unicode() - 'A' + 1;
    // The first letter counts 26s: "AB" is 1 * 26 + 2 = 28. Three letters or more fall through to
    // the number conversion and give 0.
    if (up.size() == 2 && letter(up.at(0)) && letter(up.at(1)))
        return (up.at(0).unicode() - 'A' + 1) * 26 + (up.at(1).unicode() - 'A' + 1);
    return StrToIntZero(AText);
}

Variant StrToFloatOrNull(const QString &AText)
{
    if (isNullWord(AText))
        return Variant::null();
    QString s = AText;
    // Both decimal signs are accepted: "1,5" and "1.5" give the same value.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    s = TrimControls(s);
    // Blanks inside the number stop the conversion.
    double value = 0.0;
    if (s.isEmpty() || s.contains(QLatin1Char(' ')) ||
        !TryStrToFloat(s, value, FormatSettings::invariant()))
        return Variant::null();
    return Variant(value);
}

Variant StrToIntOrNull(QStringView AText)
{
    if (isNullWord(AText))
        return Variant::null();
    qint32 v = 0;
    if (!TryStrToInt(AText, v))
        return Variant::null();
    return Variant(v);
}

namespace {

// The value of ACount characters from AFrom when they are all ASCII digits.
bool asciiDigits(QStringView s, qsizetype AFrom, qsizetype ACount, int &AValue)
{
    int v = 0;
    for (qsizetype i = AFrom; i < AFrom + ACount; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + int(c - u'0');
    }
    // Written only when all characters passed. A date that fails at the month has already set the
    // year, but each later branch assigns all three parts anew.
    AValue = v;
    return true;
}

} // namespace

Variant StrToDateOrNull(QStringView AText)
{
    if (isNullWord(AText))
        return Variant::null();
    const QStringView s = AText;
    int year = 0;
    int month = 0;
    int day = 0;
    // The usual yyyy-mm-dd of plain digits needs no conversion of its parts.
    if (s.size() == 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-') &&
        asciiDigits(s, 0, 4, year) && asciiDigits(s, 5, 2, month) && asciiDigits(s, 8, 2, day))
        return Variant(EncodeDate(year, month, day));
    // "20240315" is read as 2024, 3 and 15. Eight characters that do not begin with "20", such as
    // "19991231", end as Null.
    if (s.size() == 8 && s.startsWith(QLatin1String("20"))) {
        year = StrToIntZero(s.mid(0, 4).toString());
        month = StrToIntZero(s.mid(4, 2).toString());
        day = StrToIntZero(s.mid(6, 2).toString());
    } else if (s.size() == 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
        // Reached when a part is not plain digits; an unreadable part becomes 0 and is left for
        // EncodeDate to judge.
        year = StrToIntZero(s.mid(0, 4).toString());
        month = StrToIntZero(s.mid(5, 2).toString());
        day = StrToIntZero(s.mid(8, 2).toString());
    } else if (s.size() == 10 && s.at(2) == QLatin1Char('/') && s.at(5) == QLatin1Char('/')) {
        day = StrToIntZero(s.mid(0, 2).toString());
        month = StrToIntZero(s.mid(3, 2).toString());
        year = StrToIntZero(s.mid(6, 4).toString());
    } else {
        return Variant::null();
    }
    return Variant(EncodeDate(year, month, day));
}

Variant StrToBoolOrNull(const QString &AText)
{
    if (isNullWord(AText))
        return Variant::null();
    const QString s = TrimControls(LowerAZ(AText));
    static const QStringList yes = {
        QStringLiteral("x"),   QStringLiteral("y"),   QStringLiteral("o"), QStringLiteral("true"),
        QStringLiteral("oui"), QStringLiteral("yes"), QStringLiteral("1"), QStringLiteral("t")};
    // A text outside the list, the empty one included, gives false and not Null.
    return Variant(yes.contains(s));
}

double IntPower(double Base, qint64 Exponent)
{
    // Negating as unsigned also works for the smallest qint64, whose magnitude does not fit the
    // signed type.
    quint64 n = Exponent < 0 ? quint64(0) - quint64(Exponent) : quint64(Exponent);
    double result = 1.0;
    double x = Base;
    // The bits of n pick the squares to multiply: for 2 to the power 5 (binary 101), result takes
    // 2, skips 4 and takes 16, giving 32.
    while (n) {
        if (n & 1)
            result *= x;
        x *= x;
        n >>= 1;
    }
    return Exponent < 0 ? 1.0 / result : result;
}
