/*
 * Keeps a growing log of events, numbered and stamped as they are added. The helpers for the
 * single severities go through addEvent, which builds the event and hands it to Add, the one place
 * that assigns idevent and timestamp. Stamps are differences between the injected clock and
 * m_startAt, which is read once on construction. Access by index passes checkIndex first.
 */
#include "shared/tdebugeventlist.h"

#include <QDateTime>

#include <stdexcept>

// Delegates with a lambda, so both constructors share the same start-up path.
TDebugEventList::TDebugEventList()
    : TDebugEventList([] { return DateTime::fromDateTime(QDateTime::currentDateTime()); })
{
}

// m_clock is declared before m_startAt, so it is filled first and can be called here; the
// parameter `clock` has already been moved from. An empty function would throw
// std::bad_function_call.
TDebugEventList::TDebugEventList(Clock clock)
    : m_clock(std::move(clock))
    , m_startAt(m_clock())
{
}

int TDebugEventList::Add(std::unique_ptr<TDebugEvent> AObject)
{
    if (!AObject) {
        throw std::invalid_argument("TDebugEventList::Add: no event");
    }
    // The index is taken before push_back, so the first event gets 0 and the second 1.
    const int index = Count();
    AObject->idevent = index;
    // With a start of 100.0 and a clock now at 100.25, the stamp is 0.25.
    AObject->timestamp = DateTime(m_clock().toDouble() - m_startAt.toDouble());
    m_events.push_back(std::move(AObject));
    return index;
}

int TDebugEventList::addEvent(TDebugSeverities severity, const QString &elementType, int idElement,
                              const QString &processName, const QString &message)
{
    auto event = std::make_unique<TDebugEvent>();
    event->Severity = severity;
    // The setters shorten both short texts; the message is stored whole.
    event->setElementType(elementType);
    event->IdElement = idElement;
    event->setProcessName(processName);
    event->message = message;
    return Add(std::move(event));
}

int TDebugEventList::AddFatal(const QString &AElementType, int AIdElement,
                              const QString &AProcessName, const QString &AMessage)
{
    return addEvent(TDebugSeverities::dbgFatal, AElementType, AIdElement, AProcessName, AMessage);
}

int TDebugEventList::AddError(const QString &AElementType, int AIdElement,
                              const QString &AProcessName, const QString &AMessage)
{
    return addEvent(TDebugSeverities::dbgError, AElementType, AIdElement, AProcessName, AMessage);
}

int TDebugEventList::AddWarn(const QString &AElementType, int AIdElement,
                             const QString &AProcessName, const QString &AMessage)
{
    return addEvent(TDebugSeverities::dbgWarn, AElementType, AIdElement, AProcessName, AMessage);
}

int TDebugEventList::AddInfo(const QString &AElementType, int AIdElement,
                             const QString &AProcessName, const QString &AMessage)
{
    return addEvent(TDebugSeverities::dbgInfo, AElementType, AIdElement, AProcessName, AMessage);
}

int TDebugEventList::AddDebug(const QString &AElementType, int AIdElement,
                              const QString &AProcessName, const QString &AMessage)
{
    return addEvent(TDebugSeverities::dbgDebug, AElementType, AIdElement, AProcessName, AMessage);
}

int TDebugEventList::CountErrors() const
{
    int count = 0;
    for (const auto &event : m_events) {
        if (event->Severity == TDebugSeverities::dbgFatal ||
            event->Severity == TDebugSeverities::dbgError) {
            ++count;
        }
    }
    return count;
}

void TDebugEventList::checkIndex(int index) const
{
    if (index < 0 || index >= Count()) {
        throw std::out_of_range(
            QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
    }
}

TDebugEvent &TDebugEventList::GetItem(int Index) const
{
    checkIndex(Index);
    // The cast follows the check, since a negative int would turn into a huge index.
    return *m_events[static_cast<std::size_t>(Index)];
}

// The new event keeps the idevent and timestamp it came with, as only Add assigns them.
void TDebugEventList::SetItem(int Index, std::unique_ptr<TDebugEvent> Value)
{
    checkIndex(Index);
    if (!Value) {
        throw std::invalid_argument("TDebugEventList::SetItem: no event");
    }
    m_events[static_cast<std::size_t>(Index)] = std::move(Value);
}
