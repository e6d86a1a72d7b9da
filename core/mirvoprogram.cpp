/*
 * Builds the start-up sequence and the database preparation in the constructor, then runs them in
 * start() and makes the main window last. The pieces share the connection, data module and state
 * owned by the start-up sequence, so that object must outlive the others. During the run, progress
 * goes to the splash window through callbacks, which are removed before start() returns.
 */
#include "core/mirvoprogram.h"

#include "core/dbpreparation.h"
#include "core/installationconfig.h"
#include "core/startupsequence.h"
#include "core/tdmtesmaro.h"
#include "core/tfinfo.h"
#include "core/tfmain.h"
#include "core/zandorel.h"
#include "core/zandorelmirvo.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QUrl>

MirvoProgram::MirvoProgram(Notifier &notifier, const QStringList &arguments,
                           const QString &programFolder, const QString &startFolder)
    : m_notifier(notifier)
{
    ui::LanguageManager::instance().setLanguageFolder(
        QDir(programFolder).filePath(QStringLiteral("Langs")));
    m_startup = std::make_unique<StartupSequence>(notifier, arguments, programFolder, startFolder);
    // The preparation is given objects that belong to m_startup. It is declared after m_startup in
    // the class, so it is also destroyed first.
    m_preparation =
        std::make_unique<DbPreparation>(m_startup->connection(), notifier, m_startup->dm(),
                                        m_startup->pgConnect().params(), m_startup->state());
    m_preparation->install(*m_startup);
    // Only the first two characters select the language: "fr_FR" loads "fr".
    m_startup->setLanguageSwitcher([this](const QString &language) {
        QString error;
        if (!ui::LanguageManager::instance().setLanguage(language.left(2), &error))
            m_notifier.showError(error);
    });
}

MirvoProgram::~MirvoProgram()
{
    // The main window goes first: its child windows may still use the connection.
    m_main.reset();
    // The client is reached through a static instance() and is not owned here, so its provider is
    // cleared before the members of this object are destroyed.
    Zandorel::instance().BearerProvider = nullptr;
}

QString MirvoProgram::productNotice(const QString &programFolder)
{
    const InstallationConfig config(programFolder);
    // An address under the reserved domain "invalid" is no platform: the notice names none.
    const QString host = QUrl(config.platformV1Url()).host();
    // The host is empty when the address is missing or has no scheme. The dot in ".invalid"
    // matters: "x.invalid" is left out, but "notinvalid" is shown.
    const bool configured = !host.isEmpty() && host != QLatin1String("invalid") &&
                            !host.endsWith(QLatin1String(".invalid"));
    return QStringLiteral("2004-2026\nQorv") + (configured ? QLatin1Char('\n') + host : QString());
}

bool MirvoProgram::start(TFInfo *splash)
{
    if (splash) {
        m_startup->setProgressReceiver([splash](const QString &line) { splash->NewInfo(line); });
        m_startup->setVersionLabelReceiver(
            [splash](const QString &text) { splash->setVersionText(text); });
        m_startup->setDatabaseLabelReceiver(
            [splash](const QString &text) { splash->setDatabaseName(text); });
    }
    const bool started = m_startup->run();
    // The platform client logs in with the user's stored credentials once connected; the
    // platform module is made whatever the start gave.
    if (started && !m_startup->state().connectionFailed) {
        Zandorel &client = Zandorel::instance();
        ZandorelMirvo::configure(client, m_startup->installationConfig(),
                                 m_startup->programOptions());
        m_platformProvider = std::make_unique<ZandorelMirvo>(
            m_startup->dm(), m_startup->pgConnect().params().user, m_startup->programOptions());
        m_platformProvider->install(client);
    }
    m_tesmaro = std::make_unique<TDMTesmaro>();
    // The callbacks hold the bare splash pointer, and the caller may destroy the splash right
    // after start(), while m_startup lives on.
    if (splash) {
        m_startup->setProgressReceiver({});
        m_startup->setVersionLabelReceiver({});
        m_startup->setDatabaseLabelReceiver({});
    }
    // A run that returned true can still carry connectionFailed, so both are checked before a main
    // window is made.
    if (!started || m_startup->state().connectionFailed)
        return false;
    m_main = std::make_unique<TFMain>(*m_startup, m_preparation.get(), m_notifier);
    return true;
}
