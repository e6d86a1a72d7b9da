/*
 * Runs queued tasks one at a time from timer ticks. tick() decides whether to claim, and
 * RunNextTask() claims a task, reads it, hands it to its executor and writes the outcome back. An
 * invalid m_lastSendTime means that the next tick may claim; a valid one is the time of the last
 * run, from which the delay counts.
 */
#include "admin/taskscheduler.h"

#include "admin/taskqueue.h"

#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString NoMoreTasks("@TaskManager.Msg_NoMoreTasks",
                                     "No more tasks to run, stopping");
const ui::ResourceString Executing("@TaskManager.Msg_Executing", "Executing task #%1 (%2)");
const ui::ResourceString Finished("@TaskManager.Msg_Finished", "Task #%1 finished");
const ui::ResourceString Failed("@TaskManager.Msg_Failed",
                                "Task #%1 failed, back in the queue: %2");
const ui::ResourceString NoExecutor(
    "@TaskManager.Msg_NoExecutor",
    "Aucun exécuteur de tâches n'est installé dans ce programme : les tâches restent dans la "
    "file pour un envoi extérieur.");

} // namespace

TaskScheduler::TaskScheduler(TaskQueue &queue, const QMap<QString, QString> &overrides)
    : m_queue(queue)
    , m_overrides(overrides)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

QString TaskScheduler::noExecutorText()
{
    return NoExecutor;
}

void TaskScheduler::log(const QString &text)
{
    if (m_log)
        m_log(text);
}

void TaskScheduler::start()
{
    m_lastSendTime = QDateTime();
    m_running = canSend();
}

void TaskScheduler::stop()
{
    m_lastSendTime = QDateTime();
    m_running = false;
}

void TaskScheduler::tick()
{
    // m_sending turns away a tick that arrives while a task is still being run.
    if (!m_running || m_sending)
        return;
    if (!m_lastSendTime.isValid()) {
        RunNextTask();
        return;
    }
    // secsTo() counts whole seconds: with the default delay of 2, a difference of 2 still waits, 3
    // clears the time, and the tick after that claims.
    if (m_lastSendTime.secsTo(m_clock()) > m_delaySeconds)
        m_lastSendTime = QDateTime(); // the next tick claims
}

bool TaskScheduler::RunNextTask()
{
    if (!canSend())
        return false;
    m_sending = true;
    // Clears m_sending on each way out, an exception from the queue included; otherwise tick()
    // would do nothing from then on.
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release{m_sending};
    const int id = m_queue.claimNext(TaskExecutors::types());
    if (id < 0) {
        log(NoMoreTasks);
        m_running = false;
        if (m_stopped)
            m_stopped();
        return false;
    }
    m_activeTask = id;
    if (m_changed)
        m_changed();
    QueuedTask task = m_queue.read(id);
    task.overrides = m_overrides;
    const TaskExecutors::Executor executor = TaskExecutors::find(task.type);
    log(QString(Executing).arg(id).arg(task.type));
    TaskOutcome outcome;
    try {
        outcome = executor(task);
    } catch (const std::exception &e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    m_queue.recordOutcome(id, outcome);
    log(outcome.finished ? QString(Finished).arg(id) : QString(Failed).arg(id).arg(outcome.error));
    m_lastSendTime = m_clock();
    if (m_changed)
        m_changed();
    return true;
}
