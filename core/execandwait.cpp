/*
 * Runs a program as a child process and waits for it in half-second slices, so that the wait can
 * end early when the application itself is shutting down.
 */
#include "core/execandwait.h"

#include "platform/notifier/notifier.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// The code of a process that is still running, returned when the program ends first.
constexpr int StillActive = 259;

} // namespace

int ExecAndWait(const QString &AFile, const QString &ADirectory, const QStringList &AParams)
{
    QProcess process;
    process.setProgram(AFile);
    process.setArguments(AParams);
    if (!ADirectory.isEmpty())
        process.setWorkingDirectory(ADirectory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QIODevice::NotOpen);
    if (!process.waitForStarted(-1)) {
        Notifier::current().showError(QStringLiteral("Error starting ") + AFile);
        return -1;
    }
    // False means either that the slice ran out or that the process had already ended; the state
    // test tells them apart.
    while (!process.waitForFinished(500)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (QCoreApplication::closingDown())
            return StillActive;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
