/*
 * Turns command-line arguments of the form name=value into connection parameters and program
 * options. Two independent passes run over the argument list, each matching the lower-cased
 * argument against known prefixes while taking the value from the argument as typed. Neither pass
 * shows anything: usage texts, refused addresses and the notice for api= are gathered as messages
 * for the caller. A /? or /help is answered by both passes, each with its own usage text.
 */
#include "core/commandlineoptions.h"

#include "shared/rudid32.h"

#include "platform/ui/languagemanager.h"

#include <QUrl>

#include <algorithm>

namespace {

const ui::ResourceString InvalidEndPoint(
    "@DataModule.Err_InvalidEndPoint",
    "%1%2 : adresse refusée (seule une adresse https:// sans chemin, ou hôte:port, est admise)");

bool isUsageRequest(const QString &argument)
{
    return argument == QLatin1String("/?") || argument.toLower() == QLatin1String("/help");
}

} // namespace

bool CommandLineOptions::asksForUsage(const QStringList &arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), isUsageRequest);
}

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
    // Set before the loop so that these three do not carry over from an earlier use of params; the
    // other fields keep their incoming value unless an argument sets them.
    params.sslMode = PgSslMode::Require;
    params.sslModeGiven = false;
    params.noCrl = false;
    for (const QString &argument : arguments) {
        const QString lower = argument.toLower();
        // Cuts the prefix off the original text, so "DB=Label" gives "Label" with its capital
        // kept.
        const auto value = [&argument](const char *key) {
            return argument.mid(qsizetype(qstrlen(key)));
        };
        if (lower.startsWith(QLatin1String("db="))) {
            params.database = value("db=");
        } else if (lower.startsWith(QLatin1String("srv="))) {
            params.server = value("srv=");
        } else if (lower.startsWith(QLatin1String("user="))) {
            // Dots are dropped from the user name: "a.b" becomes "ab".
            params.user = value("user=").remove(QLatin1Char('.'));
        } else if (lower.startsWith(QLatin1String("port="))) {
            params.port = StrToIntZero(value("port="));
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
            // Only a whole word counts: "verifyca" is raised to "VERIFYCA" and gives VerifyCa,
            // while an unknown word leaves both the mode and sslModeGiven as they were. The flag
            // tells a typed REQUIRE from the default.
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
                                                    const QDateTime &now, ProgramOptions &options)
{
    QStringList messages;
    // The API hosts and ports are not cleared, so without v0api= or v1api= they keep the values
    // the caller put in.
    options.backupName.clear();
    const auto readEndPoint = [&messages](const QString &option, const QString &endPoint,
                                          QString &host, int &port) {
        // A whole address: its scheme and host, and its port when it names one.
        if (endPoint.contains(QLatin1String("://"))) {
            // StrictMode rejects a malformed address instead of repairing it.
            const QUrl url(endPoint, QUrl::StrictMode);
            const QString path = url.path();
            // Only scheme, host and port are kept further down, so an address that carries a real
            // path, a query, a fragment or user details is refused rather than silently shortened.
            // The return then leaves host and port as they were.
            if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") ||
                url.host().isEmpty() || !(path.isEmpty() || path == QLatin1String("/")) ||
                url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
                messages.append(QString(InvalidEndPoint).arg(option, endPoint));
                return;
            }
            // The port is taken out of the host text and handed over on its own; 0 stands for an
            // address that names none.
            host = url.adjusted(QUrl::RemovePort | QUrl::RemovePath).toString();
            port = url.port(0);
            return;
        }
        // host:port alone: the platform speaks https (see ZandorelMirvo::applyCommandLine).
        host = ExtractField(endPoint, 1, QLatin1Char(':'));
        // For "host:8443" the first field is "host" and the text after the first colon gives 8443.
        port = StrToIntZero(ExtractAfterNth(endPoint, 1, QLatin1Char(':')));
    };
    for (const QString &argument : arguments) {
        const QString lower = argument.toLower();
        // v0api= and v1api= do not begin with api=, so they pass this test by; api= itself only
        // adds a message and changes no option.
        if (lower.left(4) == QLatin1String("api=")) {
            messages.append(
                QStringLiteral("api= is no longer valid. Use v0api= and/or v1api= instead"));
        } else if (lower.startsWith(QLatin1String("v0api="))) {
            readEndPoint(QStringLiteral("v0api="), argument.mid(6), options.v0Api, options.v0Port);
        } else if (lower.startsWith(QLatin1String("v1api="))) {
            readEndPoint(QStringLiteral("v1api="), argument.mid(6), options.v1Api, options.v1Port);
        } else if (lower.left(7) == QLatin1String("backup=")) {
            QString name = argument.mid(7);
            // The marker must be written in capitals, and only its first occurrence is replaced:
            // its 6 characters give way to a 15-character stamp of date and time. A name without
            // the marker is kept as typed.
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
