#pragma once

#include <QString>

#include <functional>

class Notifier;

// The check for a newer version when the main window is made. The download of the version
// file belongs to the update client of the administration windows, which installs itself
// here; without it no check is made. The client is handed a time limit, so that an update
// location that does not answer cannot hold up the start for long.
class UpdateCheck
{
public:
    // Gives the first line of the version file under `base` ("version<TAB>installer"), or an
    // empty text after reporting a failure; it must give up after `timeoutMs`.
    using LatestVersionReader = std::function<QString(const QString &base, int timeoutMs)>;

    static constexpr int TimeoutMs = 5000;

    static void setLatestVersionReader(LatestVersionReader reader);
    static bool isAvailable();

    struct Outcome
    {
        QString latest;     // empty when unknown
        bool newer = false; // a newer version than the running one is available
        QString notice;     // "Version <latest> disponible" when newer
    };

    // With `checkAutoUpdate` false, or without an update client, the latest version is the
    // running one and nothing is downloaded. A newer version shows the alert "Nouvelle
    // version".
    static Outcome run(bool checkAutoUpdate, const QString &baseUrl, const QString &programVersion,
                       Notifier &notifier);
};
