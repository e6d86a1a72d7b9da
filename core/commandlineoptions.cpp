#include "core/commandlineoptions.h"

#include <limits>

namespace {

// The integer reading of the command line: leading blanks, an optional sign, then decimal
// digits or hexadecimal digits after "$", "x" or "0x"; 0 for anything else or an overflow.
int strToIntZero(const QString &text)
{
    QStringView s(text);
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (s.mid(i).startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    } else if (i < s.size()
               && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x')
                   || s[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    }
    const QStringView digits = s.mid(i);
    if (digits.isEmpty())
        return 0;
    qlonglong magnitude = 0;
    for (const QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : base == 16 && c.toLower() >= QLatin1Char('a')
                                  && c.toLower() <= QLatin1Char('f')
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            return 0;
        magnitude = magnitude * base + digit;
        if (magnitude > qlonglong(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    const qlonglong value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// Field `n` (from 1) of `text` split at `sep`; a backslash before the separator keeps it in
// the field, any other backslash pair is copied as it stands.
QString extractField(const QString &text, int n, QChar sep)
{
    QString field;
    int counter = 1;
    bool escape = false;
    for (const QChar c : text) {
        if (!escape && c == QLatin1Char('\\')) {
            escape = true;
        } else if (!escape && c == sep) {
            ++counter;
        } else if (escape && c == sep) {
            if (counter == n)
                field.append(c);
            escape = false;
        } else if (escape) {
            if (counter == n) {
                field.append(QLatin1Char('\\'));
                field.append(c);
            }
            escape = false;
        } else if (counter == n) {
            field.append(c);
        }
    }
    return field;
}

QString textAfterFirst(const QString &text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? QString() : text.mid(at + 1);
}

bool isUsageRequest(const QString &argument)
{
    return argument == QLatin1String("/?")
           || argument.toLower() == QLatin1String("/help");
}

} // namespace

QString CommandLineOptions::connectionUsageText()
{
    return QStringLiteral("db=<Database name>\n"
                          "srv=<Server name or address>\n"
                          "user=<User name>\n"
                          "schema=<Schema name>\n"
                          "owner=<Role name for DDL>\n"
                          "pwd=<Passwrd>\n"
                          "root=<root-ca.crt>\n"
                          "ssl=<prefix>\n"
                          "backup=<filename_%DATE%>\n"
                          "sslmode=VERIFYCA|REQUIRE|PREFER|ALLOW|VERIFYFULL\n"
                          "nocrl\n");
}

QString CommandLineOptions::programUsageText()
{
    return QStringLiteral("db=<Database name>\n"
                          "srv=<Server name or address>\n"
                          "user=<User name>\n"
                          "pwd=<Passwrd>\n"
                          "ssl=<prefix>\n"
                          "schema=<schema>\n"
                          "backup=xxx%DATE%\n");
}

QStringList CommandLineOptions::parseConnectionOptions(const QStringList &arguments,
                                                       PgConnectParams &params)
{
    QStringList messages;
    params.sslMode = PgSslMode::Require;
    params.sslModeGiven = false;
    params.noCrl = false;
    for (const QString &argument : arguments) {
        const QString lower = argument.toLower();
        const auto value = [&argument](const char *key) {
            return argument.mid(qsizetype(qstrlen(key)));
        };
        if (lower.startsWith(QLatin1String("db="))) {
            params.database = value("db=");
        } else if (lower.startsWith(QLatin1String("srv="))) {
            params.server = value("srv=");
        } else if (lower.startsWith(QLatin1String("user="))) {
            params.user = value("user=").remove(QLatin1Char('.'));
        } else if (lower.startsWith(QLatin1String("port="))) {
            params.port = strToIntZero(value("port="));
        } else if (lower.startsWith(QLatin1String("owner="))) {
            params.owner = value("owner=");
        } else if (lower.startsWith(QLatin1String("nocrl"))) {
            params.noCrl = true;
        } else if (lower.startsWith(QLatin1String("pwd="))) {
            params.password = value("pwd=");
        } else if (lower.startsWith(QLatin1String("schema="))) {
            params.schema = value("schema=");
        } else if (lower.startsWith(QLatin1String("ssl="))) {
            params.sslPrefix = value("ssl=");
        } else if (lower.startsWith(QLatin1String("sslmode="))) {
            const QString mode = value("sslmode=").toUpper();
            static const QList<std::pair<QString, PgSslMode>> modes = {
                {QStringLiteral("VERIFYCA"), PgSslMode::VerifyCa},
                {QStringLiteral("REQUIRE"), PgSslMode::Require},
                {QStringLiteral("PREFER"), PgSslMode::Prefer},
                {QStringLiteral("ALLOW"), PgSslMode::Allow},
                {QStringLiteral("VERIFYFULL"), PgSslMode::VerifyFull},
            };
            for (const auto &[word, sslMode] : modes) {
                if (mode == word) {
                    params.sslMode = sslMode;
                    params.sslModeGiven = true;
                }
            }
        } else if (lower.startsWith(QLatin1String("root="))) {
            params.rootCA = value("root=");
        } else if (isUsageRequest(argument)) {
            messages.append(connectionUsageText());
        }
    }
    return messages;
}

QStringList CommandLineOptions::parseProgramOptions(const QStringList &arguments,
                                                    const QDateTime &now,
                                                    ProgramOptions &options)
{
    QStringList messages;
    options.backupName.clear();
    const auto readEndPoint = [](const QString &endPoint, QString &host, int &port) {
        host = extractField(endPoint, 1, QLatin1Char(':'));
        port = strToIntZero(textAfterFirst(endPoint, QLatin1Char(':')));
    };
    for (const QString &argument : arguments) {
        const QString lower = argument.toLower();
        if (lower.left(4) == QLatin1String("api=")) {
            messages.append(
                QStringLiteral("api= is no longer valid. Use v0api= and/or v1api= instead"));
        } else if (lower.startsWith(QLatin1String("v0api="))) {
            readEndPoint(argument.mid(6), options.v0Api, options.v0Port);
        } else if (lower.startsWith(QLatin1String("v1api="))) {
            readEndPoint(argument.mid(6), options.v1Api, options.v1Port);
        } else if (lower.left(7) == QLatin1String("backup=")) {
            QString name = argument.mid(7);
            const qsizetype marker = name.indexOf(QLatin1String("%DATE%"));
            if (marker >= 0)
                name.replace(marker, 6, now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
            options.backupName = name;
        } else if (isUsageRequest(argument)) {
            messages.append(programUsageText());
        }
    }
    return messages;
}
