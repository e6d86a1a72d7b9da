#pragma once

#include <QStringList>

// Runs AFile with its arguments in the working folder ADirectory (the current folder when
// empty) and waits for its end; the program is started directly, never through a shell, so
// that no argument can change what runs. Returns the program's exit code; -1 after showing
// "Error starting " and the file when it cannot be started, and -1 when it crashed. While it
// waits, the program's windows do not repaint.
int ExecAndWait(const QString &AFile, const QString &ADirectory, const QStringList &AParams);
