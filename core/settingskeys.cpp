/*
 * Builds the names under which settings are stored. Machine settings start with the prefix made of
 * machine id and login role, while the platform keys carry only the role and are therefore the
 * same on every machine.
 */
#include "core/settingskeys.h"

#include <QStorageInfo>

QString SettingsKeys::machineId()
{
    const QStorageInfo root = QStorageInfo::root();
    return machineIdFromSize(root.isValid() ? root.bytesTotal() : -1);
}

QString SettingsKeys::machineIdFromSize(qint64 totalBytes)
{
    // Sixteen upper-case hexadecimal digits, padded with zeros: 4096 gives "0000000000001000". The
    // -1 of an invalid root volume wraps to sixteen F.
    return QStringLiteral("%1").arg(quint64(totalBytes), 16, 16, QLatin1Char('0')).toUpper();
}

QString SettingsKeys::machineSettingsPrefix(const QString &machineId, const QString &loginRole)
{
    // For example "0000000000001000.postgres", to which userDir adds ".userdir".
    return machineId + QLatin1Char('.') + loginRole;
}

QString SettingsKeys::userDir(const QString &machinePrefix)
{
    return machinePrefix + QLatin1String(".userdir");
}

QString SettingsKeys::skinName(const QString &machinePrefix)
{
    return machinePrefix + QLatin1String(".skinname");
}

QString SettingsKeys::skinPaletteName(const QString &machinePrefix)
{
    return machinePrefix + QLatin1String(".skinpalettename");
}

QString SettingsKeys::platformEmail(const QString &loginRole)
{
    return QStringLiteral("%1.%2").arg(loginRole, QStringLiteral("ZandorelAPI")) +
           QLatin1String(".email");
}

QString SettingsKeys::platformPassword(const QString &loginRole)
{
    return QStringLiteral("%1.%2").arg(loginRole, QStringLiteral("ZandorelAPI")) +
           QLatin1String(".password");
}

QString SettingsKeys::auditActive()
{
    return QStringLiteral("AUDIT_ACTIVE");
}
