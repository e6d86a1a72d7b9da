/*
 * Takes apart version and date texts and compares versions. IsNewerVersion relies on ParseVersion
 * for the four parts, then on StrToIntZero for the numeric ones.
 */
#include "core/versiontext.h"

#include "shared/rudid32.h"

#include "platform/notifier/notifier.h"
#include "platform/value/erangeerror.h"

#include <QRegularExpression>

bool ParseVersion(const QString &AVersion, QString &AMajor, QString &AMinor, QString &ABuild,
                  QString &ASuffix)
{
    // "8.013d" gives 8, 013, no build and d. The build is matched lazily so that trailing
    // non-digits go to the suffix: "8.1.25b" gives build 25 and suffix b.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(.*?))?(\\D*)?$"));
    const QRegularExpressionMatch match = pattern.match(AVersion);
    if (!match.hasMatch()) {
        Notifier::current().showError(QStringLiteral("Bad version format : %1").arg(AVersion));
        return false;
    }
    AMajor = match.captured(1);
    AMinor = match.captured(2);
    ABuild = match.captured(3);
    ASuffix = match.captured(4);
    return true;
}

bool IsNewerVersion(const QString &A, const QString &B)
{
    QString a1, a2, a3, a4, b1, b2, b3, b4;
    if (!ParseVersion(A, a1, a2, a3, a4) || !ParseVersion(B, b1, b2, b3, b4))
        return false;
    const int aParts[] = {StrToIntZero(a1), StrToIntZero(a2), StrToIntZero(a3)};
    const int bParts[] = {StrToIntZero(b1), StrToIntZero(b2), StrToIntZero(b3)};
    for (int i = 0; i < 3; ++i) {
        // The first differing part decides: 8.013 is newer than 8.12, as 13 exceeds 12. With equal
        // numbers "d" beats "c", and any suffix beats none.
        if (aParts[i] != bParts[i])
            return aParts[i] > bParts[i];
    }
    return QString::compare(a4, b4, Qt::CaseSensitive) > 0;
}

DateTime DateFromYyyymmdd(const QString &S)
{
    if (S.size() != 8)
        return DateTime();
    // "20240315" gives 2024, 3 and 15; "2024-315" has the right length but the month text "-3".
    const int year = StrToIntZero(S.mid(0, 4));
    const int month = StrToIntZero(S.mid(4, 2));
    const int day = StrToIntZero(S.mid(6, 2));
    // The parts are held as unsigned words: a negative one is out of their range.
    if (year < 0 || month < 0 || day < 0)
        throw ERangeError();
    return EncodeDate(year, month, day);
}
