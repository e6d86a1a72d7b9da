#pragma once

#include "core/taskexecutors.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// The queue of tasks in table `tasks`: claiming the next queued task, reading it for its
// executor, recording the executor's outcome, putting a task back in the queue, and reading and
// writing a task's JSON attributes.
class TaskQueue
{
public:
    // One member of a task's attributes as the attribute editor shows it.
    struct Attribute
    {
        enum class Kind { String, Number, Boolean, Null, Json };
        QString name;
        QString value; // a string's characters, or the member's JSON text
        Kind kind = Kind::String;
    };

    explicit TaskQueue(db::Connection &connection);
    db::Connection &connection() { return m_connection; }

    // The attribute whose value is never shown nor logged.
    static QString passwordAttribute() { return QStringLiteral("smtp.password"); }
    static QString claimMessage() { return QStringLiteral("Envoi en cours..."); }
    // The list of the queue, oldest try first, never-tried first.
    static QString listSql();

    // Claims the next queued task of one of `types` (an active task never started nor
    // finished, the oldest try first, then the oldest created), skipping a task another
    // session is claiming. The task's key, or -1 when none is queued.
    int claimNext(const QStringList &types);
    QueuedTask read(int id);
    // Finished: the task is done. Otherwise it goes back to the queue with the error.
    void recordOutcome(int id, const TaskOutcome &outcome);
    void reschedule(int id);
    // Sets one of the three attachment file names (1 to 3).
    void setAttachmentFileName(int id, int slot, const QString &fileName);

    QString attributesText(int id);
    void saveAttributes(int id, const QList<Attribute> &attributes);

    // The members of an attribute text; an empty list and `ok` false when it is no JSON object.
    static QList<Attribute> parseAttributes(const QString &text, bool *ok = nullptr);
    // The JSON object of the members; each keeps its kind when its text still fits it (a
    // number stays a number), and becomes a string otherwise.
    static QString buildAttributes(const QList<Attribute> &attributes);
    // The attribute text with the password member's value masked.
    static QString maskedAttributes(const QString &text);

private:
    db::Connection &m_connection;
};
