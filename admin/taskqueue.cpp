/*
 * Works the table `tasks` through SQL statements and turns a task's attributes from JSON text into
 * an editable list and back. A task goes from claimNext(), which stamps started, through read() to
 * recordOutcome(), which stamps finished or clears started so that the task can be claimed again.
 * The progress of a task lives in the table's columns; the class itself keeps nothing but the
 * connection. parseAttributes() and buildAttributes() are the two directions of one conversion,
 * and maskedAttributes() prepares the same text for display.
 */
#include "admin/taskqueue.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// For the number 12 the array is written as [12], four bytes, and taking two bytes from offset 1
// leaves 12.
QString jsonText(const QJsonValue &value)
{
    // A one-element array written compactly holds the value's own JSON text.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Turns the edited text back into JSON according to its kind. Text that no longer fits the kind
// falls out of the switch and is stored as a string: with kind Number, " 12 " gives the number 12,
// while "12x" gives the string "12x".
QJsonValue valueOf(const TaskQueue::Attribute &attribute)
{
    using Kind = TaskQueue::Attribute::Kind;
    switch (attribute.kind) {
    case Kind::String:
        break;
    case Kind::Number: {
        bool ok = false;
        const double number = attribute.value.trimmed().toDouble(&ok);
        if (ok)
            return number;
        break;
    }
    case Kind::Boolean:
        if (attribute.value.trimmed() == QLatin1String("true"))
            return true;
        if (attribute.value.trimmed() == QLatin1String("false"))
            return false;
        break;
    case Kind::Null:
        if (attribute.value.trimmed() == QLatin1String("null"))
            return QJsonValue::Null;
        break;
    case Kind::Json: {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(attribute.value.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && !document.isNull())
            return document.isArray() ? QJsonValue(document.array())
                                      : QJsonValue(document.object());
        break;
    }
    }
    return attribute.value;
}

} // namespace

TaskQueue::TaskQueue(db::Connection &connection)
    : m_connection(connection)
{
}

QString TaskQueue::listSql()
{
    return QStringLiteral(
        "SELECT idtask, tasktype, created, creator, isactive, started, starter, timelasttry, "
        "finished, errormessage, attributes, attachment1filename, attachment2filename, "
        "attachment3filename FROM tasks ORDER BY timelasttry NULLS FIRST, created");
}

int TaskQueue::claimNext(const QStringList &types)
{
    // The row is locked as it is chosen, and rows that another session holds are passed
    // over, so that two sessions claiming at once never take the same task.
    db::Query claim(
        "WITH pre AS ( SELECT idtask FROM tasks WHERE isactive AND started IS NULL AND "
        "finished IS NULL AND tasktype = ANY(string_to_array(:types, chr(9))) "
        "ORDER BY timelasttry NULLS FIRST, created LIMIT 1 FOR UPDATE SKIP LOCKED ) "
        "UPDATE tasks t SET started=now(), starter=SESSION_USER, timelasttry=now(), "
        "errormessage=:message FROM pre p WHERE t.idtask = p.idtask RETURNING t.idtask");
    // The tab matches chr(9) in the statement, which splits the text again, so a type name must
    // not hold a tab itself.
    claim.bind(QStringLiteral("types"), types.join(QLatin1Char('\t')));
    claim.bind(QStringLiteral("message"), claimMessage());
    const db::Result result = m_connection.exec(claim);
    return result.rowCount() == 0 ? -1 : result.toInt(0, 0);
}

QueuedTask TaskQueue::read(int id)
{
    // The column order matters below: file name and content alternate from column 3, so slot 0
    // reads columns 3 and 4, and slot 2 reads 7 and 8.
    db::Query query("SELECT idtask, tasktype, attributes, attachment1filename, attachment1, "
                    "attachment2filename, attachment2, attachment3filename, attachment3 "
                    "FROM tasks WHERE idtask=:idtask");
    query.bind(QStringLiteral("idtask"), id);
    const db::Result result = m_connection.exec(query);
    QueuedTask task;
    // An unknown id gives a default QueuedTask; a row that is found adds three attachment entries,
    // empty slots included.
    if (result.rowCount() == 0)
        return task;
    task.id = result.toInt(0, 0);
    task.type = result.text(0, 1);
    task.attributes = result.text(0, 2);
    for (int slot = 0; slot < 3; ++slot) {
        QueuedTask::Attachment attachment;
        attachment.fileName = result.text(0, 3 + slot * 2);
        if (!result.isNull(0, 4 + slot * 2))
            attachment.content = result.toBytes(0, 4 + slot * 2);
        task.attachments.append(attachment);
    }
    return task;
}

void TaskQueue::recordOutcome(int id, const TaskOutcome &outcome)
{
    // On failure timelasttry keeps the time set by the claim, so the task queues behind those
    // never tried or tried earlier. The success statement has no :message, hence the conditional
    // bind below.
    db::Query query(
        outcome.finished
            ? "UPDATE tasks SET finished=now(), errormessage=NULL WHERE idtask=:idtask"
            : "UPDATE tasks SET started=NULL, errormessage=:message WHERE idtask=:idtask");
    query.bind(QStringLiteral("idtask"), id);
    if (!outcome.finished)
        query.bind(QStringLiteral("message"), outcome.error);
    m_connection.exec(query);
}

void TaskQueue::reschedule(int id)
{
    // Clearing timelasttry sorts the task to the front through NULLS FIRST, unlike a failed run.
    // isactive is left alone, so an inactive task is still not claimed.
    db::Query query("UPDATE tasks SET started=NULL, finished=NULL, timelasttry=NULL "
                    "WHERE idtask=:idtask");
    query.bind(QStringLiteral("idtask"), id);
    m_connection.exec(query);
}

void TaskQueue::setAttachmentFileName(int id, int slot, const QString &fileName)
{
    // A column name cannot be a bound parameter, so each slot has its own statement, picked by
    // slot - 1. A slot outside 1 to 3 changes nothing.
    static const char *statements[3] = {
        "UPDATE tasks SET attachment1filename=:name WHERE idtask=:idtask",
        "UPDATE tasks SET attachment2filename=:name WHERE idtask=:idtask",
        "UPDATE tasks SET attachment3filename=:name WHERE idtask=:idtask"};
    if (slot < 1 || slot > 3)
        return;
    db::Query query(statements[slot - 1]);
    query.bind(QStringLiteral("name"), fileName.isEmpty() ? db::Param() : db::Param(fileName));
    query.bind(QStringLiteral("idtask"), id);
    m_connection.exec(query);
}

QString TaskQueue::attributesText(int id)
{
    db::Query query("SELECT attributes FROM tasks WHERE idtask=:idtask");
    query.bind(QStringLiteral("idtask"), id);
    const db::Result result = m_connection.exec(query);
    return result.rowCount() == 0 ? QString() : result.text(0, 0);
}

void TaskQueue::saveAttributes(int id, const QList<Attribute> &attributes)
{
    db::Query query("UPDATE tasks SET attributes=:attr WHERE idtask=:id");
    query.bind(QStringLiteral("attr"), buildAttributes(attributes));
    query.bind(QStringLiteral("id"), id);
    m_connection.exec(query);
}

QList<TaskQueue::Attribute> TaskQueue::parseAttributes(const QString &text, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
    if (ok)
        *ok = isObject;
    QList<Attribute> attributes;
    if (!isObject)
        return attributes;
    const QJsonObject object = document.object();
    // QJsonObject keeps its keys sorted, so the list comes in key order and not in the order of
    // the text.
    for (auto it = object.begin(); it != object.end(); ++it) {
        Attribute attribute;
        attribute.name = it.key();
        const QJsonValue value = it.value();
        if (value.isString()) {
            attribute.value = value.toString();
        } else {
            attribute.value = jsonText(value);
            attribute.kind = value.isDouble() ? Attribute::Kind::Number
                             : value.isBool() ? Attribute::Kind::Boolean
                             : value.isNull() ? Attribute::Kind::Null
                                              : Attribute::Kind::Json;
        }
        attributes.append(attribute);
    }
    return attributes;
}

QString TaskQueue::buildAttributes(const QList<Attribute> &attributes)
{
    QJsonObject object;
    // insert() replaces an existing key, so of two attributes with the same name the later one
    // stays.
    for (const Attribute &attribute : attributes)
        object.insert(attribute.name, valueOf(attribute));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString TaskQueue::maskedAttributes(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Unreadable text could hold the password anywhere: none of it is shown.
        return text.contains(passwordAttribute()) ? QStringLiteral("********") : text;
    }
    QJsonObject object = document.object();
    // Without the password member the text is returned as it stands; with it the object is written
    // anew, compact and in key order.
    if (!object.contains(passwordAttribute()))
        return text;
    object.insert(passwordAttribute(), QStringLiteral("********"));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
