/*
 * Builds the list of named steps in the constructor and walks it in run(), leaving the outcome in
 * m_state. The steps pass data to each other only through members: the version step fills the
 * state that names the application, the connection steps fill the parameters held by m_pgConnect,
 * and stepConnect() uses them. A step ends the start either by throwing, which run() turns into a
 * failure through failAfterError(), or by setting m_stopped or connectionFailed, as failConnect()
 * does. Receivers, the clock and additional steps belong before run(), because the steps read them
 * while running.
 */
#include "core/startupsequence.h"

#include "core/commandlineoptions.h"
#include "core/coretexts.h"
#include "core/settingskeys.h"
#include "core/tdm.h"
#include "core/tdmq.h"
#include "core/userconfig.h"

#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"

namespace {

// An empty folder becomes "./" and not "/", which would name the root; "/opt/app" becomes
// "/opt/app/", and a folder that already ends with a slash is unchanged. Callers can then append a
// file name directly.
QString withSlash(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("./");
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Nothing connects here: the constructor fills the folders, creates the two data modules on the
// still closed connection and lists the steps.
StartupSequence::StartupSequence(Notifier &notifier, const QStringList &arguments,
                                 const QString &programFolder, const QString &startFolder)
    : m_notifier(notifier)
    , m_arguments(arguments)
    , m_installation(programFolder)
    , m_pgConnect(notifier)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_state.programFolder = withSlash(programFolder);
    m_state.startFolder = withSlash(startFolder);
    m_state.developerFlag = ReadDeveloperFlag();
    // Reads m_state.programFolder, so it has to follow the assignment that gives that folder its
    // closing slash.
    m_pgConnect.setCertFolder(PgConnect::defaultCertFolder(startFolder, m_state.programFolder));
    m_dm = std::make_unique<TDM>(m_connection, notifier, m_pgConnect.params(),
                                 m_installation.encipherPassphrase());
    m_dmq = std::make_unique<TDMQ>(m_connection, notifier);
    addBuiltInSteps();
}

StartupSequence::~StartupSequence() = default;

void StartupSequence::addBuiltInSteps()
{
    appendStep(QString::fromLatin1(StepVersion), [this] {
        m_state.readBuildVersion();
        if (m_versionLabel)
            m_versionLabel(QStringLiteral("Version ") + m_state.programVersion);
    });
    // Kept in a member so that the lock object outlives its step and lasts as long as this
    // sequence.
    appendStep(QString::fromLatin1(StepInstanceLock),
               [this] { m_lock = std::make_unique<InstanceLock>(); });
    // The login role enters the prefix as it stands before the command line is read, so that
    // the settings stored per machine keep their tokens.
    appendStep(QString::fromLatin1(StepMachinePrefix), [this] {
        m_state.machineSettingsPrefix = SettingsKeys::machineSettingsPrefix(
            SettingsKeys::machineId(), m_pgConnect.params().user);
    });
    appendStep(QString::fromLatin1(StepLanguage), [this] {
        // An empty answer means that no language is configured, and the interface then keeps the
        // one it has.
        const QString language = ReadUserConfigString(QStringLiteral("language"));
        if (!language.isEmpty() && m_languageSwitcher)
            m_languageSwitcher(language);
    });
    // Comes before the step that parses the connection options, so that the defaults are in place
    // first and cannot overwrite what the command line gave.
    appendStep(QString::fromLatin1(StepConnectionDefaults), [this] {
        m_pgConnect.params().copyStartupDefaults(m_installation.defaultPassword());
    });
    // Needs the version step to have run: applicationName() appends programVersion, and without it
    // the name would be just "Mirvo ".
    appendStep(QString::fromLatin1(StepConnectInit),
               [this] { m_pgConnect.init(m_connection, m_state.applicationName()); });
    appendStep(QString::fromLatin1(StepConnectionOptions), [this] {
        progress(CoreTexts::ReadingParameters);
        m_pgConnect.parseCommandLine(m_arguments);
    });
    appendStep(QString::fromLatin1(StepProgramOptions), [this] {
        // The clock is called when the step runs, so a clock set after construction but before
        // run() still counts.
        const QStringList messages =
            CommandLineOptions::parseProgramOptions(m_arguments, m_clock(), m_programOptions);
        const bool usage = CommandLineOptions::asksForUsage(m_arguments);
        for (const QString &message : messages) {
            // The connection options' usage text, shown already, is the one help.
            if (!usage || message != CommandLineOptions::programUsageText())
                m_notifier.showMessage(message);
        }
        // Asked for the usage, the user gets it and the program ends: nothing connects.
        if (usage) {
            // The stop leaves connectionFailed false: run() returns false here too, and usageShown
            // is what tells a caller that this was no failure.
            m_state.usageShown = true;
            m_stopped = true;
        }
    });
    appendStep(QString::fromLatin1(StepConnect), [this] { stepConnect(); });
}

// Tries to connect until it succeeds or the user gives up. In the switch, "continue" goes back to
// the loop condition and so makes a new attempt, while "break" leaves only the switch and falls
// through to failConnect().
void StartupSequence::stepConnect()
{
    progress(CoreTexts::ConnectingToServer);
    if (m_databaseLabel)
        m_databaseLabel(m_pgConnect.params().database);
    QString error;
    // Certificates are loaded once, before the loop; a failure here ends the start without
    // offering a retry.
    if (!m_pgConnect.loadCertificates(&error)) {
        failConnect(error);
        return;
    }
    // A reference, not a copy: the password typed below has to reach the parameters that the next
    // connect() uses.
    PgConnectParams &params = m_pgConnect.params();
    while (!m_pgConnect.connect(error)) {
        const QString server = QStringLiteral("%1:%2").arg(params.server).arg(params.port);
        switch (m_pgConnect.lastFailure()) {
        case PgConnect::Failure::Unreachable:
            // A server that is down may be up in a moment: the user retries or quits.
            if (m_notifier.confirm(QString(CoreTexts::ServerUnreachable).arg(server, error),
                                   ConfirmButtons::RetryQuit,
                                   ConfirmStyle::Warning) == ConfirmResult::Yes)
                continue;
            break;
        case PgConnect::Failure::LoginRefused: {
            // The password loop: said wrong, then asked again; giving up ends the start.
            m_notifier.showError(QString(CoreTexts::LoginRefused).arg(params.user, error));
            const std::optional<QString> password = m_notifier.askPassword(
                QString(CoreTexts::AskLoginPassword).arg(params.user, server),
                CoreTexts::TitleLogin);
            // A cancelled dialog gives no value and an empty entry gives an empty one; both count
            // as giving up.
            if (password && !password->isEmpty()) {
                params.password = *password;
                continue;
            }
            break;
        }
        case PgConnect::Failure::None:
        case PgConnect::Failure::Other:
            break;
        }
        failConnect(error);
        return;
    }
    progress(CoreTexts::ConnectedToServer);
}

// Reports through the flags and does not throw, so run() stops after this step without
// failAfterError() showing a second message.
void StartupSequence::failConnect(const QString &error)
{
    m_notifier.showError(QString(CoreTexts::ConnectionFailed).arg(error));
    m_state.connectionFailed = true;
    m_state.failedStep = QString::fromLatin1(StepConnect);
    m_stopped = true;
}

// Takes the first step of that name. Since the new step goes directly behind it, two insertions
// after the same step end up in reverse order: adding A and then B after "connect" gives connect,
// B, A. The list must not change while run() is walking it.
void StartupSequence::insertStepAfter(const QString &after, const QString &name,
                                      std::function<void()> run)
{
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].name == after) {
            m_steps.insert(i + 1, Step{name, std::move(run)});
            return;
        }
    }
    appendStep(name, std::move(run));
}

void StartupSequence::appendStep(const QString &name, std::function<void()> run)
{
    m_steps.append(Step{name, std::move(run)});
}

QStringList StartupSequence::stepNames() const
{
    QStringList names;
    for (const Step &step : m_steps)
        names.append(step.name);
    return names;
}

void StartupSequence::setProgressReceiver(std::function<void(const QString &)> receiver)
{
    m_progress = std::move(receiver);
}

void StartupSequence::setVersionLabelReceiver(std::function<void(const QString &)> receiver)
{
    m_versionLabel = std::move(receiver);
}

void StartupSequence::setDatabaseLabelReceiver(std::function<void(const QString &)> receiver)
{
    m_databaseLabel = std::move(receiver);
}

void StartupSequence::setLanguageSwitcher(std::function<void(const QString &)> switcher)
{
    m_languageSwitcher = std::move(switcher);
}

void StartupSequence::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void StartupSequence::progress(const QString &line)
{
    if (m_progress)
        m_progress(line);
}

// Clears only m_stopped. A connectionFailed left by an earlier run stays set and ends a new run
// after its first step.
bool StartupSequence::run()
{
    m_stopped = false;
    for (const Step &step : std::as_const(m_steps)) {
        try {
            // DbError is caught ahead of std::exception so that its own message() is shown instead
            // of what().
            step.run();
        } catch (const db::DbError &e) {
            failAfterError(step.name, e.message());
            return false;
        } catch (const std::exception &e) {
            failAfterError(step.name, QString::fromUtf8(e.what()));
            return false;
        }
        // Both flags are tested because a step added from outside has no access to m_stopped but
        // can set connectionFailed through state().
        if (m_stopped || m_state.connectionFailed)
            return false;
    }
    return true;
}

// Records the failure before it touches the connection, so the state is complete even when the
// cleanup below fails.
void StartupSequence::failAfterError(const QString &step, const QString &message)
{
    m_notifier.showError(message);
    m_state.connectionFailed = true;
    m_state.failedStep = step;
    m_stopped = true;
    if (!m_connection.isOpen())
        return;
    // Leave no half-done work and no borrowed role behind on the shared session.
    try {
        // The rollback has to come first: PostgreSQL refuses other commands in an aborted
        // transaction, so RESET ROLE would fail there.
        if (m_connection.inTransaction())
            m_connection.exec(QStringLiteral("ROLLBACK"));
        m_connection.exec(QStringLiteral("RESET ROLE"));
    } catch (const std::exception &) {
        // The connection is unusable; the start has failed already.
    }
}
