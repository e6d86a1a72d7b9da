/*
 * Derives the version texts of the start from the build's constants.
 */
#include "core/startupstate.h"

#include "core/programversion.h"

void StartupState::readVersion(const QString &version, const QString &build,
                               const QString &buildDate)
{
    programVersion = version.left(10);
    programBuild = build;
    // Built from the uncut version, so it can hold more than programVersion does.
    programVersionFull = version + QLatin1Char('.') + build;
    programBuildDate = buildDate;
}

void StartupState::readBuildVersion()
{
    readVersion(QString::fromLatin1(MirvoVersionText), QString::fromLatin1(MirvoBuildText),
                QString::fromLatin1(MirvoBuildDateText));
}

QString StartupState::applicationName() const
{
    // "Mirvo " takes 6 characters, which leaves room for a version of 10.
    return (QStringLiteral("Mirvo ") + programVersion).left(16);
}
