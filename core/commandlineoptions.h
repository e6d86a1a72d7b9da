#pragma once

#include "core/pgconnectparams.h"
#include "core/programoptions.h"

#include <QDateTime>
#include <QStringList>

// Reading of the program's command line. Each pass looks at every argument in order, a later
// one overriding an earlier one, and ignores what it does not know. The passes return the
// messages to show the user, in order, and leave the showing to the caller.
class CommandLineOptions
{
public:
    static QString connectionUsageText();
    // True when one of the arguments is "/?" or "/help" in any case.
    static bool asksForUsage(const QStringList &arguments);
    static QString programUsageText();

    // The connection options (db=, srv=, user=, ..., /? and /help). Sets the TLS mode back to
    // "require" and the revocation-list switch off before reading.
    static QStringList parseConnectionOptions(const QStringList &arguments,
                                              PgConnectParams &params);

    // The program options (v0api=, v1api=, backup=, the refused api=, /? and /help); `now`
    // fills the "%DATE%" marker of a backup name.
    static QStringList parseProgramOptions(const QStringList &arguments, const QDateTime &now,
                                           ProgramOptions &options);
};
