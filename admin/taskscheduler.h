#pragma once

#include "core/taskexecutors.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>

class TaskQueue;

// The sending rules of the task window: while started, each timer tick claims the next task
// (of a type that has an executor), hands it to its executor with the mail-server overrides and
// records the outcome; after a run it waits the delay before claiming again; an empty queue
// stops it.
class TaskScheduler
{
public:
    TaskScheduler(TaskQueue &queue, const QMap<QString, QString> &overrides);

    void setLogReceiver(std::function<void(const QString &)> receiver)
    {
        m_log = std::move(receiver);
    }
    // Told when the scheduler stops by itself (the queue is empty).
    void setStopReceiver(std::function<void()> receiver) { m_stopped = std::move(receiver); }
    // Told after each claim, for the list to be read again.
    void setChangeReceiver(std::function<void()> receiver) { m_changed = std::move(receiver); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setDelaySeconds(int seconds) { m_delaySeconds = seconds; }

    // Whether any task can be sent: without an executor nothing is claimed.
    static bool canSend() { return TaskExecutors::any(); }
    static QString noExecutorText();

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // One timer tick.
    void tick();
    // Claims and runs the next task; false when none was queued (the scheduler then stops).
    bool RunNextTask();

    int activeTask() const { return m_activeTask; }
    QDateTime lastSendTime() const { return m_lastSendTime; }
    const QMap<QString, QString> &overrides() const { return m_overrides; }

private:
    void log(const QString &text);

    TaskQueue &m_queue;
    QMap<QString, QString> m_overrides;
    std::function<void(const QString &)> m_log;
    std::function<void()> m_stopped;
    std::function<void()> m_changed;
    std::function<QDateTime()> m_clock;
    int m_delaySeconds = 2;
    int m_activeTask = -1;
    QDateTime m_lastSendTime;
    bool m_sending = false;
    bool m_running = false;
};
