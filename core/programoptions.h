#pragma once

#include <QString>

// The program options of the command line: the online platform's two end points and a backup
// to run before the program closes.
struct ProgramOptions
{
    QString v0Api;
    int v0Port = 0;
    QString v1Api;
    int v1Port = 0;
    // Path of the backup asked for, "%DATE%" already replaced; empty when none.
    QString backupName;
};
