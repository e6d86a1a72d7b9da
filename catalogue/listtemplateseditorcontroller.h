#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class Notifier;
class TSLTable;

namespace db {
class Connection;
}

// The state and rules of the list-template editor, without widgets: the templates of one
// entity, the fields of the current one (ticked when the template lists them, the key always),
// and the writes of a tick, a new template, a rename and a delete, each at once.
class ListTemplatesEditorController
{
public:
    struct Field
    {
        QString fieldname;
        QString nicename;
        bool present = false;
        bool primarykey = false;
    };

    ListTemplatesEditorController(db::Connection &connection, Notifier &notifier,
                                  const QString &mainTable, const QString &virtualTableName,
                                  const QString &fieldNameResourcePrefix,
                                  std::function<TSLTable *()> createTable);

    // The entity's fields, sorted by their name in the current language.
    const QList<Field> &fields() const { return m_fields; }
    QString primarykey() const { return m_primarykey; }
    // Recomputes the names in the current language (and sorts again).
    void translate();

    // The entity's templates (key, name), by name.
    QList<QPair<int, QString>> templates() const;
    // Makes the template current, or the entity's first when it is not one of the entity's;
    // reads its ticks.
    void selectTemplate(int idListTemplate);
    int currentTemplate() const { return m_current; }

    // Ticks or unticks a field of the current template; the key field cannot be unticked.
    bool setPresent(const QString &fieldname, bool present);
    // A new template with a provisional unique name ("Nouveau modèle", "Nouveau modèle 2"...)
    // and the key field, made current; its key, or -1 on an error (the user told).
    int newTemplate();
    bool renameTemplate(int idListTemplate, const QString &name);
    // Asks first; "default" is refused with a message.
    bool deleteTemplate(int idListTemplate);

private:
    void readTicks();
    void report(const QString &text) const;

    db::Connection &m_connection;
    Notifier &m_notifier;
    QString m_mainTable;
    QString m_virtualTableName;
    QString m_prefix;
    std::function<TSLTable *()> m_createTable;
    QList<Field> m_fields;
    QString m_primarykey;
    int m_current = -1;
};
