#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What an importer tells the window while it runs, and the interrupt the window sets: the
// progress range and position, the count shown beside it, the log lines, and a moment to
// process pending events between rows. Every hook is optional, so that an importer runs
// headless; the log lines are kept as well.
class ImportProgress
{
public:
    std::function<void(int maximum)> onRange;
    std::function<void(int position)> onPosition;
    std::function<void(const QString &text)> onCount;
    std::function<void(const QString &line)> onLog;
    std::function<void()> onIdle;

    void setRange(int maximum);
    void setPosition(int position);
    void setCount(const QString &text);
    void log(const QString &line);
    // Lets the window process its pending events (and the user press "Interrompre").
    void idle();

    void interrupt() { m_interrupted = true; }
    bool interrupted() const { return m_interrupted; }
    // Called when a run starts: the interrupt is cleared and the log emptied.
    void reset();
    const QStringList &logLines() const { return m_lines; }

private:
    bool m_interrupted = false;
    QStringList m_lines;
};
