/*
 * Feeds the platform client from the installation, the command line and the stored settings.
 * configure() sets the addresses and the authority and lets the command line override the
 * addresses; install() gives the client a callback that logs in when called. That callback reads
 * the role's e-mail and password through TDM and passes them to GetBearer(). The TDM and the
 * options are held by reference and must outlive this object.
 */
#include "core/zandorelmirvo.h"

#include "core/installationconfig.h"
#include "core/programoptions.h"
#include "core/tdm.h"
#include "core/zandorel.h"
#include "platform/notifier/notifier.h"

#include <QFile>

ZandorelMirvo::ZandorelMirvo(TDM &dm, const QString &loginRole, const ProgramOptions &options)
    : m_dm(dm)
    , m_loginRole(loginRole)
    , m_options(options)
{
}

QString ZandorelMirvo::settingsPrefix(const QString &loginRole)
{
    return QStringLiteral("%1.%2").arg(loginRole, QStringLiteral("ZandorelAPI"));
}

void ZandorelMirvo::configure(Zandorel &client, const InstallationConfig &installation,
                              const ProgramOptions &options)
{
    client.ApiV0Url = installation.platformV0Url();
    client.ApiV1Url = installation.platformV1Url();
    if (!installation.platformCaFile().isEmpty()) {
        QFile file(installation.platformCaFile());
        if (file.open(QIODevice::ReadOnly))
            client.CaCertificates = QSslCertificate::fromData(file.readAll());
    }
    applyCommandLine(client, options);
}

namespace {

// A host given without a scheme is reached over https.
QString withScheme(const QString &base)
{
    return base.contains(QLatin1String("://")) ? base : QStringLiteral("https://") + base;
}

} // namespace

// Empty text or a port of 0 or less counts as not given and leaves the client's value alone.
void ZandorelMirvo::applyCommandLine(Zandorel &client, const ProgramOptions &options)
{
    if (!options.v0Api.isEmpty())
        client.ApiV0Url = withScheme(options.v0Api);
    if (options.v0Port > 0)
        client.ApiV0Port = options.v0Port;
    if (!options.v1Api.isEmpty())
        client.ApiV1Url = withScheme(options.v1Api);
    if (options.v1Port > 0)
        client.ApiV1Port = options.v1Port;
}

void ZandorelMirvo::install(Zandorel &client)
{
    // The callback captures the client by reference too, so it must not be called from a copy kept
    // after the client is gone.
    client.BearerProvider = [this, &client](bool reportErrors) {
        return SetPlatformBearerFromSettings(client, reportErrors);
    };
}

bool ZandorelMirvo::SetPlatformBearerFromSettings(Zandorel &client, bool reportErrors)
{
    // Applied again at each log-in, so the command line also wins over addresses set since
    // configure().
    applyCommandLine(client, m_options);
    const QString prefix = settingsPrefix(m_loginRole);
    try {
        const QString email = m_dm.GetSetting(prefix + QStringLiteral(".email"));
        const QString stored = m_dm.GetSetting(prefix + QStringLiteral(".password"));
        // An absent password is not deciphered; GetBearer() refuses the empty one without sending
        // a request.
        const QString password = stored.isEmpty() ? QString() : m_dm.DecryptStoredText(stored);
        if (client.GetBearer(email, password))
            return true;
        if (reportErrors)
            Notifier::current().showMessage(
                QStringLiteral("Définition du bearer Tesmaro impossible: %1").arg(client.ApiLastError));
        return false;
    } catch (const std::exception &error) {
        // Exceptions from the settings, the deciphering or the request end here as a plain false,
        // shown only on demand.
        if (reportErrors)
            Notifier::current().showMessage(
                QString::fromUtf8(error.what()) + QLatin1Char('\n')
                + QStringLiteral("Avez-vous défini votre email + mot de passe dans la configuration / APIs ?"));
        return false;
    }
}
