/*
 * Keeps one process-wide map from task type to executor, which the static methods share without
 * any locking of their own.
 */
#include "core/taskexecutors.h"

#include <QMap>
#include <QStringList>

namespace {

QMap<QString, TaskExecutors::Executor> &executors()
{
    // Created at the first call, so registration works even during static initialisation.
    static QMap<QString, TaskExecutors::Executor> map;
    return map;
}

} // namespace

void TaskExecutors::registerExecutor(const QString &taskType, Executor executor)
{
    // A second registration for a type replaces the first.
    executors().insert(taskType, std::move(executor));
}

void TaskExecutors::unregisterExecutor(const QString &taskType)
{
    executors().remove(taskType);
}

TaskExecutors::Executor TaskExecutors::find(const QString &taskType)
{
    // An unknown type gives an empty function, to be tested before calling.
    return executors().value(taskType);
}

bool TaskExecutors::any()
{
    return !executors().isEmpty();
}

QStringList TaskExecutors::types()
{
    return executors().keys();
}
