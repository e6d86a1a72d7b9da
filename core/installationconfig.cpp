/*
 * Loads the installation's settings from one INI file in the constructor and copies each value
 * into a string member. The getters return those copies, so a change to the file on disk is seen
 * only by an object made afterwards. Both the path and the reading depend on fileName(), joined to
 * the program folder.
 */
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
    // Keys are written "group/name": "platform/v0url" is the entry v0url in the section
    // [platform].
    const QSettings settings(m_filePath, QSettings::IniFormat);
    m_defaultPassword = settings.value(QStringLiteral("connection/defaultpassword")).toString();
    m_encipherPassphrase = settings.value(QStringLiteral("cipher/encipherpassphrase")).toString();
    m_platformV0Url = settings.value(QStringLiteral("platform/v0url")).toString();
    m_platformV1Url = settings.value(QStringLiteral("platform/v1url")).toString();
    m_platformCaFile = settings.value(QStringLiteral("platform/cafile")).toString();
    m_updateBaseUrl = settings.value(QStringLiteral("update/baseurl")).toString();
    m_scppNamespaceUri = settings.value(QStringLiteral("scpp/namespaceuri")).toString();
    m_scppSchemaLocation = settings.value(QStringLiteral("scpp/schemalocation")).toString();
    m_updateCaFile = settings.value(QStringLiteral("update/cafile")).toString();
    m_trackerBaseUrl = settings.value(QStringLiteral("tracker/baseurl")).toString();
    m_trackerCaFile = settings.value(QStringLiteral("tracker/cafile")).toString();
    m_trackerTokenArticleUrl = settings.value(QStringLiteral("tracker/tokenarticle")).toString();
    // The only value with a fallback. It applies when the key is absent; a key that is present but
    // blank still gives an empty folder.
    m_pgToolsFolder = settings.value(QStringLiteral("tools/pgbin"),
                                     QStringLiteral("/usr/lib/postgresql/15/bin"))
                          .toString();
    m_sampleWorkbook = settings.value(QStringLiteral("developer/sampleworkbook")).toString();
    m_mailCaFile = settings.value(QStringLiteral("mail/cafile")).toString();
}
