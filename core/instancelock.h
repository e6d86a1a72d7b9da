#pragma once

#include <QLockFile>

#include <memory>

// The program-wide "Mirvo" lock, taken at start and kept until the process ends. Whether
// another instance already holds it is not looked at: a second instance starts like the first.
class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    QString fileName() const;
    // Whether this instance holds the lock (informative only).
    bool isHeld() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};
