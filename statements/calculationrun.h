#pragma once

#include "platform/db/connectionparams.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Notifier;
class QTimer;

namespace db {
class BackgroundWorker;
class Connection;
struct JobOutcome;
} // namespace db

// One calculation of royalty statements: the run recorded in `calculations`, the session and
// the input tables prepared on a connection of the run's own, and the server's statement
// function run on a background thread while the server's notices drive the progress labels
// and bars. Without widgets: the statements wizard shows progress() and reacts to the
// signals; tests drive it directly.
//
// Every run that got its `calculations` row ends with `stopped` and a reason written: "Ok",
// the error's text (at most 200 characters), or the server's cancel text after an interrupt
// or a close during the run.
class CalculationRun : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString owner;     // myvars.owner of the run's session
        QString schema;    // myvars.schema
        // Recomputes the castings on the shared connection before the run.
        std::function<void()> recalculCastings;
    };

    // What the welcome page chose.
    struct Choice
    {
        bool recalculate = false; // "Calculer un décompte sur une période quelconque"
        QDate dateMin;
        QDate dateMax;
        bool newModule = true;
        QList<int> beneficiaries; // the checked rows, or the focused one
    };

    struct Bar
    {
        int maximum = 0;
        int position = 0;
        QString text;
    };

    // The progress page's labels and bars.
    struct Progress
    {
        QString LAd;
        QString LCtr;
        QString LStatus;
        QString lSubStatus;
        QString LTime;
        Bar ProgBar;
        Bar pbCtr;
        Bar pbPrj;
        Bar pbVentes;
        int gaugeMaximum = 0;
        int gaugeTicks = 0;
        int gaugeValue = 0;
    };

    enum FinalResults { Running = 0, Failed = 1, Interrupted = 2 };

    // `params` and `sessionSetup` make the run's own connection (the shared connection's
    // parameters and session: search path, role).
    CalculationRun(db::Connection &shared, Notifier &notifier, db::ConnectionParams params,
                   std::function<void(db::Connection &)> sessionSetup, Settings settings,
                   QObject *parent = nullptr);
    ~CalculationRun() override;

    // The login role (session_user) is the user that calculations.username records.
    // Step 1: when the login role's newest run has not stopped, asks whether to calculate all
    // the same; Yes records the current user as its interrupter. False: do not start.
    bool confirmStart();
    // Starts a run; false when it could not (the error was shown and LStatus holds it; a
    // `calculations` row already made is stopped with the error as its reason).
    bool start(const Choice &choice);
    bool isRunning() const { return m_running; }
    // "Interrompre": cancels the server's statement; the run ends as a failure with the
    // server's cancel text.
    void interrupt();
    // Closing the window: cancels a running statement, waits for the thread, and writes
    // `stopped` with the server's text. Nothing happens when no run is going.
    void stopAndWait();

    const Progress &progress() const { return m_progress; }
    int finalResult() const { return m_final; }
    QString calculationError() const { return m_error; }
    int idCalculation() const { return m_idCalculation; }

    // The texts the run builds, for the tests.
    static QString paramsText(const Choice &choice);
    // "{1,2,3}".
    static QString arrayLiteral(const QList<int> &keys);
    static QDate effectiveDateMin(const Choice &choice);
    // Applies one server notice to the progress (unknown prefixes are ignored).
    static void applyNotice(Progress &progress, const QString &text);
    // At most 200 characters of an error, as calculations.reason keeps it.
    static QString reasonOf(const QString &error);

signals:
    // Labels or bars changed.
    void progressChanged();
    // The run ended: true when it succeeded (the work tables hold its results).
    void finished(bool succeeded);

private:
    void onMessage(int id, const QString &text);
    void onFinished(const std::shared_ptr<db::JobOutcome> &outcome);
    void writeStopped(const QString &reason);
    void fail(const QString &error);
    void setStatus(const QString &text);
    void tick();

    db::Connection &m_shared;
    Notifier &m_notifier;
    db::ConnectionParams m_params;
    std::function<void(db::Connection &)> m_sessionSetup;
    Settings m_settings;
    std::unique_ptr<db::BackgroundWorker> m_worker;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_started;
    Progress m_progress;
    QString m_error;
    int m_final = Running;
    int m_idCalculation = 0;
    bool m_running = false;
    // How the job ended, written on the worker's thread before it returns, read after the
    // thread is joined (a close during a run gets no queued outcome).
    struct JobEnd
    {
        bool ended = false;
        QString error; // empty when the statement committed
    };
    std::shared_ptr<JobEnd> m_jobEnd;
};
