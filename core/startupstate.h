#pragma once

#include <QString>

// What every part of the program may read about the current start: the version of this build,
// the folders, and whether the start failed.
struct StartupState
{
    // A start that failed: no main window is made and the program ends.
    bool connectionFailed = false;
    // The step that failed, for the log; empty while nothing failed.
    QString failedStep;
    // The command line asked for the usage text (/? or /help): it was shown and the start
    // ended there, without connecting.
    bool usageShown = false;

    QString programVersion; // at most 10 characters
    QString programBuild;
    QString programVersionFull; // version, ".", build
    QString programBuildDate;   // yyyymmdd

    QString programFolder; // ends with "/"
    QString startFolder;   // ends with "/"
    bool developerFlag = false;
    bool isSuperUser = false;
    QString machineSettingsPrefix = QStringLiteral("NotUniqueYet");

    // Fills the version fields from this build's version; a version text longer than 10
    // characters is cut to its first 10.
    void readVersion(const QString &version, const QString &build, const QString &buildDate);
    void readBuildVersion();
    // The application name the server sees: "Mirvo " and the version, at most 16 characters.
    QString applicationName() const;
};
