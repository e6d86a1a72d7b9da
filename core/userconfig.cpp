/*
 * Reads and writes per-user settings through short-lived QSettings objects, one for each call.
 */
#include "core/userconfig.h"

#include <QSettings>

namespace {

const QString Organisation = QStringLiteral("Qorv");
const QString Application = QStringLiteral("Mirvo");
const QString UserConfigGroup = QStringLiteral("userconfig");

} // namespace

QString RegistryPrefix()
{
    return QStringLiteral("Software\\Qorv\\Mirvo");
}

void WriteUserConfigString(const QString &name, const QString &value)
{
    QSettings settings(Organisation, Application);
    settings.beginGroup(UserConfigGroup);
    settings.setValue(name, value);
    settings.endGroup();
    // Writes the value out now, so a reader in another process can see it.
    settings.sync();
}

QString ReadUserConfigString(const QString &name)
{
    const QSettings settings(Organisation, Application);
    // The slash path reaches the entry written through beginGroup, which a const object cannot
    // call.
    const QVariant value = settings.value(UserConfigGroup + QLatin1Char('/') + name);
    return value.canConvert<QString>() ? value.toString() : QString();
}

bool ReadDeveloperFlag()
{
    const QSettings settings(Organisation);
    // A missing value reads as empty text, hence false; "oui" is false too.
    return settings.value(QStringLiteral("ChezDorvel")).toString() == QLatin1String("OUI");
}
