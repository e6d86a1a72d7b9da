#pragma once

#include <QString>

// Names of the tokens of the `settings` table that the program builds from prefixes.
class SettingsKeys
{
public:
    // The machine identifier: the total size in bytes of the file system that holds the root
    // folder, written as 16 hexadecimal digits in capitals; all "F" when it cannot be read.
    static QString machineId();
    static QString machineIdFromSize(qint64 totalBytes);

    // Machine identifier, "." and the login role as it stood before the command line was read.
    static QString machineSettingsPrefix(const QString &machineId, const QString &loginRole);

    static QString userDir(const QString &machinePrefix);
    static QString skinName(const QString &machinePrefix);
    static QString skinPaletteName(const QString &machinePrefix);
    static QString platformEmail(const QString &loginRole);
    static QString platformPassword(const QString &loginRole);
    static QString auditActive();
};
