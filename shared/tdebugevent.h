#pragma once

#include "platform/value/datetime.h"

#include <QString>

enum class TDebugSeverities { dbgFatal, dbgError, dbgWarn, dbgInfo, dbgDebug, dbgTrace };

// One event of a TDebugEventList: which process logged it about which element, how severe it
// is and when, counted from the list's creation.
class TDebugEvent
{
public:
    static constexpr int ProcessNameLength = 40;
    static constexpr int ElementTypeLength = 5;

    int idevent = 0;
    // Time since the list was created (a span, not a calendar moment).
    DateTime timestamp;
    TDebugSeverities Severity = TDebugSeverities::dbgInfo;
    QString message;
    int IdElement = 0;

    QString ProcessName() const { return m_processName; }
    QString ElementType() const { return m_elementType; }
    // Both are kept as 8-bit text of the Windows-1252 code page: other characters become "?",
    // then the text is cut to 40 (process) or 5 (element type) characters.
    void setProcessName(const QString &name);
    void setElementType(const QString &type);

    // `text` reduced to Windows-1252 characters and cut to `length`.
    static QString shortAnsi(const QString &text, int length);

private:
    QString m_processName;
    QString m_elementType;
};
