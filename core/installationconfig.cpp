#include "core/installationconfig.h"

#include <QDir>
#include <QSettings>

QString InstallationConfig::fileName()
{
    return QStringLiteral("mirvo.conf");
}

InstallationConfig::InstallationConfig(const QString &programFolder)
    : m_filePath(QDir(programFolder).filePath(fileName()))
{
    const QSettings settings(m_filePath, QSettings::IniFormat);
    m_defaultPassword = settings.value(QStringLiteral("connection/defaultpassword")).toString();
    m_encipherPassphrase = settings.value(QStringLiteral("cipher/encipherpassphrase")).toString();
}
