#pragma once

#include "core/installationconfig.h"
#include "core/instancelock.h"
#include "core/pgconnect.h"
#include "core/programoptions.h"
#include "core/startupstate.h"

#include "platform/db/connection.h"

#include <QStringList>

#include <functional>
#include <memory>

class Notifier;
class TDM;
class TDMQ;

// The start of the program without its windows: version, lock, settings prefix, language,
// connection parameters, command line, certificates and connection, then whatever the later
// steps of the start add (the database preparation, the shared lookup tables). Each step has a
// name, so that those steps plug in at their place; the splash window, when there is one,
// follows the progress lines.
//
// A failed connection, or an error that escapes a step, marks the start as failed and ends it:
// no later step runs and no main window may be made. When the connection was already open,
// an open transaction is rolled back and the session goes back to the login role.
class StartupSequence
{
public:
    // Names of the built-in steps, in their order.
    static constexpr const char *StepVersion = "version";
    static constexpr const char *StepInstanceLock = "instancelock";
    static constexpr const char *StepMachinePrefix = "machineprefix";
    static constexpr const char *StepLanguage = "language";
    static constexpr const char *StepConnectionDefaults = "connectiondefaults";
    static constexpr const char *StepConnectInit = "connectinit";
    static constexpr const char *StepConnectionOptions = "connectionoptions";
    static constexpr const char *StepProgramOptions = "programoptions";
    static constexpr const char *StepConnect = "connect";

    struct Step
    {
        QString name;
        std::function<void()> run;
    };

    // `arguments` without the program's own name.
    StartupSequence(Notifier &notifier, const QStringList &arguments, const QString &programFolder,
                    const QString &startFolder);
    ~StartupSequence();
    StartupSequence(const StartupSequence &) = delete;
    StartupSequence &operator=(const StartupSequence &) = delete;

    // Adds a step after the step of that name (at the end when there is none).
    void insertStepAfter(const QString &after, const QString &name, std::function<void()> run);
    void appendStep(const QString &name, std::function<void()> run);
    QStringList stepNames() const;

    // Receives each progress line ("Lecture des paramètres", ...).
    void setProgressReceiver(std::function<void(const QString &)> receiver);
    // Receive the splash window's version label ("Version " and the version) and its
    // database label (the database's name) when the start reaches them.
    void setVersionLabelReceiver(std::function<void(const QString &)> receiver);
    void setDatabaseLabelReceiver(std::function<void(const QString &)> receiver);
    // Switches the interface language when the user configuration names one.
    void setLanguageSwitcher(std::function<void(const QString &)> switcher);
    // The time that fills a backup name's "%DATE%" (the current time unless set).
    void setClock(std::function<QDateTime()> clock);

    // Runs the steps in order; true when the start succeeded.
    bool run();

    void progress(const QString &line);

    StartupState &state() { return m_state; }
    const StartupState &state() const { return m_state; }
    const InstallationConfig &installationConfig() const { return m_installation; }
    PgConnect &pgConnect() { return m_pgConnect; }
    const ProgramOptions &programOptions() const { return m_programOptions; }
    db::Connection &connection() { return m_connection; }
    TDM &dm() { return *m_dm; }
    TDMQ &dmq() { return *m_dmq; }

private:
    void addBuiltInSteps();
    void stepConnect();
    void failConnect(const QString &error);
    void failAfterError(const QString &step, const QString &message);

    Notifier &m_notifier;
    QStringList m_arguments;
    StartupState m_state;
    InstallationConfig m_installation;
    PgConnect m_pgConnect;
    ProgramOptions m_programOptions;
    db::Connection m_connection;
    std::unique_ptr<InstanceLock> m_lock;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TDMQ> m_dmq;
    QList<Step> m_steps;
    bool m_stopped = false;
    std::function<void(const QString &)> m_progress;
    std::function<void(const QString &)> m_versionLabel;
    std::function<void(const QString &)> m_databaseLabel;
    std::function<void(const QString &)> m_languageSwitcher;
    std::function<QDateTime()> m_clock;
};
