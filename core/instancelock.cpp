/*
 * Tries once, without waiting, to take a lock file in the temporary folder; destroying the object
 * releases a lock it holds.
 */
#include "core/instancelock.h"

#include <QDir>

InstanceLock::InstanceLock()
    : m_lock(std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("Mirvo.lock"))))
{
    // Zero turns off expiry by age, so a long-running holder keeps its lock.
    m_lock->setStaleLockTime(0);
    m_lock->tryLock(0);
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::fileName() const
{
    return QDir::temp().filePath(QStringLiteral("Mirvo.lock"));
}

bool InstanceLock::isHeld() const
{
    return m_lock->isLocked();
}
