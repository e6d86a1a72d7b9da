/*
 * Forwards an importer's reports to the hooks that are set. Each hook is tested first because
 * calling an empty std::function throws std::bad_function_call, which would end the import.
 */
#include "importers/importprogress.h"

void ImportProgress::setRange(int maximum)
{
    if (onRange)
        onRange(maximum);
}

void ImportProgress::setPosition(int position)
{
    if (onPosition)
        onPosition(position);
}

void ImportProgress::setCount(const QString &text)
{
    if (onCount)
        onCount(text);
}

void ImportProgress::log(const QString &line)
{
    m_lines.append(line);
    if (onLog)
        onLog(line);
}

void ImportProgress::idle()
{
    if (onIdle)
        onIdle();
}

void ImportProgress::reset()
{
    m_interrupted = false;
    m_lines.clear();
}
