#pragma once

#include "shared/tdebugevent.h"

#include <functional>
#include <memory>
#include <vector>

// An in-memory log of the events of a long operation over many elements, shown to the user
// when it ends. The list owns its events. Index errors throw std::out_of_range
// "List index out of bounds (<index>)".
class TDebugEventList
{
public:
    using Clock = std::function<DateTime()>;

    // StartAt is the current local date and time; `clock` replaces the clock (for tests).
    TDebugEventList();
    explicit TDebugEventList(Clock clock);

    DateTime StartAt() const { return m_startAt; }

    // Appends the event, sets its idevent to its index and its timestamp to the time since
    // StartAt, and returns the index.
    int Add(std::unique_ptr<TDebugEvent> AObject);
    int AddFatal(const QString &AElementType, int AIdElement, const QString &AProcessName,
                 const QString &AMessage);
    int AddError(const QString &AElementType, int AIdElement, const QString &AProcessName,
                 const QString &AMessage);
    int AddWarn(const QString &AElementType, int AIdElement, const QString &AProcessName,
                const QString &AMessage);
    int AddInfo(const QString &AElementType, int AIdElement, const QString &AProcessName,
                const QString &AMessage);
    int AddDebug(const QString &AElementType, int AIdElement, const QString &AProcessName,
                 const QString &AMessage);

    // Events of severity dbgFatal or dbgError.
    int CountErrors() const;
    int Count() const { return static_cast<int>(m_events.size()); }

    TDebugEvent &GetItem(int Index) const;
    // Replaces (and frees) the event at Index.
    void SetItem(int Index, std::unique_ptr<TDebugEvent> Value);

private:
    int addEvent(TDebugSeverities severity, const QString &elementType, int idElement,
                 const QString &processName, const QString &message);
    void checkIndex(int index) const;

    Clock m_clock;
    DateTime m_startAt;
    std::vector<std::unique_ptr<TDebugEvent>> m_events;
};
