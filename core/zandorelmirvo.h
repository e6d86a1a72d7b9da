#pragma once

#include <QString>

class InstallationConfig;
class TDM;
class Zandorel;
struct ProgramOptions;

// The platform client's bearer provider for this program: it logs in with the current user's
// platform credentials kept in the settings, the password enciphered.
class ZandorelMirvo
{
public:
    ZandorelMirvo(TDM &dm, const QString &loginRole, const ProgramOptions &options);

    // The deployment's addresses and authority, then the command line's end points over them.
    static void configure(Zandorel &client, const InstallationConfig &installation,
                          const ProgramOptions &options);
    // The command line's end points, where it gives them, over the client's.
    static void applyCommandLine(Zandorel &client, const ProgramOptions &options);
    // Makes this provider the client's bearer provider; the provider must outlive the client's
    // use of it.
    void install(Zandorel &client);

    bool SetPlatformBearerFromSettings(Zandorel &client, bool reportErrors);

    // "<role>.ZandorelAPI", the start of the user's platform settings.
    static QString settingsPrefix(const QString &loginRole);

private:
    TDM &m_dm;
    QString m_loginRole;
    const ProgramOptions &m_options;
};
