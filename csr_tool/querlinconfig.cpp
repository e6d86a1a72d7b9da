/*
 * Reads the deployment's values from one group of an ini file and tells which of the needed ones
 * are blank. Reading and checking share the same key constants, so a key reported as missing is
 * spelled exactly as it is looked up.
 */
#include "csr_tool/querlinconfig.h"

#include <QSettings>

namespace {
const char *const RegionKey = "Region";
const char *const TownKey = "Town";
const char *const OrganisationKey = "Organisation";
const char *const SupportEmailKey = "SupportEmail";
const char *const FallbackPassPhraseKey = "FallbackPassPhrase";

// A value with a comma comes back from QSettings as a list; it is one text here.
QString text(const QSettings &ini, const char *key)
{
    const QVariant value = ini.value(key);
    // Town=A,B is read as a list of two texts and becomes "A, B".
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).trimmed();
    return value.toString().trimmed();
}
} // namespace

QuerlinConfig QuerlinConfig::load(const QString &fileName)
{
    QSettings ini(fileName, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Querlin"));
    QuerlinConfig config;
    config.region = text(ini, RegionKey);
    config.town = text(ini, TownKey);
    config.organisation = text(ini, OrganisationKey);
    config.supportEmail = text(ini, SupportEmailKey);
    config.fallbackPassPhrase = text(ini, FallbackPassPhraseKey);
    return config;
}

QString QuerlinConfig::fileName()
{
    return QStringLiteral("Querlin.ini");
}

// The values were trimmed on loading, so one of blanks alone counts as missing. fallbackPassPhrase
// is not among those tested.
QStringList QuerlinConfig::missingRequestKeys() const
{
    QStringList missing;
    if (region.isEmpty())
        missing << RegionKey;
    if (town.isEmpty())
        missing << TownKey;
    if (organisation.isEmpty())
        missing << OrganisationKey;
    if (supportEmail.isEmpty())
        missing << SupportEmailKey;
    return missing;
}
