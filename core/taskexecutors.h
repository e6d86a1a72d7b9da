#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// A claimed row of the task queue `tasks`, as its executor gets it.
struct QueuedTask
{
    struct Attachment
    {
        QString fileName; // empty when the slot holds nothing
        QByteArray content;
    };

    int id = -1;
    QString type;                  // "EMAIL", ...
    QString attributes;            // a JSON object
    QList<Attachment> attachments; // the three slots, in order
    // The mail-server settings that replace the task's own ("smtphost", "smtplogin",
    // "smtppassword", "smtpreplyto", "smtpfrom"), when set.
    QMap<QString, QString> overrides;
};

// What an executor made of a task: finished, or an error text (the task then goes back to the
// queue with that text).
struct TaskOutcome
{
    bool finished = false;
    QString error;
};

// The executors of queued tasks, by task type. The parts of the program that queue tasks
// install the executor of their type; the task window hands each claimed task to the executor
// of its type.
class TaskExecutors
{
public:
    using Executor = std::function<TaskOutcome(const QueuedTask &task)>;

    static void registerExecutor(const QString &taskType, Executor executor);
    static void unregisterExecutor(const QString &taskType);
    // Empty when the type has none.
    static Executor find(const QString &taskType);
    static bool any();
    static QStringList types();
};
