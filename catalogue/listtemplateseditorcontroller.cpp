/*
 * Manages the list templates of one list: reading, creating, renaming and deleting them, and
 * ticking the fields that each one shows. The main table and the virtual table name together say
 * which templates belong to the list. The fields come from the entity's table object, while their
 * ticks mirror the stored rows of the current template, so they are read again whenever the
 * selection changes. Changes are written at once, and a database error during a write is shown and
 * turned into a failure result.
 */
#include "catalogue/listtemplateseditorcontroller.h"

#include "catalogue/captiontext.h"
#include "catalogue/tsltable.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCollator>

#include <algorithm>
#include <memory>

namespace {

// EDITOR_STRING(rsNewTemplate, ...) declares a constant of that name under the key
// "@ListTemplatesEditor.rsNewTemplate".
#define EDITOR_STRING(item, french)                                                                \
    const ui::ResourceString item("@ListTemplatesEditor." #item, french)

EDITOR_STRING(rsNewTemplate, "Nouveau modèle");
EDITOR_STRING(rsDeleteQuestion, "Delete this list template ?");
EDITOR_STRING(rsDefaultKept,
              "Le modèle \"default\" ne peut pas être supprimé : les listes l'utilisent quand "
              "aucun autre modèle n'est choisi.");
EDITOR_STRING(rsNameEmpty, "Le nom du modèle ne peut pas être vide.");

#undef EDITOR_STRING

} // namespace

ListTemplatesEditorController::ListTemplatesEditorController(
    db::Connection &connection, Notifier &notifier, const QString &mainTable,
    const QString &virtualTableName, const QString &fieldNameResourcePrefix,
    std::function<TSLTable *()> createTable)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_mainTable(mainTable)
    , m_virtualTableName(virtualTableName)
    , m_prefix(fieldNameResourcePrefix)
    , m_createTable(std::move(createTable))
{
    // Calls the table factory at once, so it must be set. Nothing is read from the database yet;
    // the ticks come with selectTemplate().
    translate();
}

// Rebuilds the field list with captions in the current language, so it can run again after a
// language change without losing the ticks.
void ListTemplatesEditorController::translate()
{
    // The factory hands over ownership and the table is gone when this method ends, which is why
    // the fields are copied.
    std::unique_ptr<TSLTable> table(m_createTable());
    QList<Field> fields;
    for (int i = 0; i < table->Count(); ++i) {
        const TSLField *f = table->GetField(i);
        Field field;
        field.fieldname = f->fieldname;
        field.nicename =
            CaptionText(QLatin1Char('@') + m_prefix + QLatin1Char('.') + f->descr_long);
        // The same fallback as for the search rows: the entity's text, then the shared one, then
        // the field name.
        if (field.nicename.isEmpty())
            field.nicename = CaptionText(QStringLiteral("@GlobalResourceStrings.") + f->descr_long);
        if (field.nicename.isEmpty())
            field.nicename = f->fieldname;
        field.primarykey = f->primarykey;
        // Remembered for newTemplate(), which stores the key as the first field of a template.
        if (f->primarykey)
            m_primarykey = f->fieldname;
        // Carries the tick over by field name, as the position may change with the new captions.
        for (const Field &old : m_fields) {
            if (old.fieldname == field.fieldname)
                field.present = old.present;
        }
        fields.append(field);
    }
    // Compares captions by the rules of the language rather than by character codes, so that
    // accented letters are not pushed behind z. Equal captions keep the order of the table, thanks
    // to the stable sort.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(fields.begin(), fields.end(), [&collator](const Field &a, const Field &b) {
        return collator.compare(a.nicename, b.nicename) < 0;
    });
    m_fields = fields;
}

void ListTemplatesEditorController::report(const QString &text) const
{
    m_notifier.showError(text.trimmed());
}

// The order by name matters beyond display: selectTemplate() falls back to the first entry. Errors
// are not caught here.
QList<QPair<int, QString>> ListTemplatesEditorController::templates() const
{
    db::Query query("SELECT idlisttemplate,name FROM listtemplates WHERE maintable=:maintable "
                    "AND virtualtablename=:virtualtablename ORDER BY name");
    query.bind(QStringLiteral("maintable"), m_mainTable);
    query.bind(QStringLiteral("virtualtablename"), m_virtualTableName);
    const db::Result result = m_connection.exec(query);
    QList<QPair<int, QString>> list;
    for (int row = 0; row < result.rowCount(); ++row)
        list.append({result.toInt(row, 0), result.text(row, 1)});
    return list;
}

void ListTemplatesEditorController::selectTemplate(int idListTemplate)
{
    const QList<QPair<int, QString>> list = templates();
    // Starts from the first template, or -1 when there is none, and takes the wanted id only if it
    // belongs to this list. An unknown id such as -1 thus selects the first template.
    m_current = list.isEmpty() ? -1 : list.first().first;
    for (const auto &entry : list) {
        if (entry.first == idListTemplate)
            m_current = idListTemplate;
    }
    readTicks();
}

void ListTemplatesEditorController::readTicks()
{
    // Clears the ticks of the template shown before; the key stays ticked whatever the database
    // holds.
    for (Field &field : m_fields)
        field.present = field.primarykey;
    if (m_current < 0)
        return;
    db::Query query("SELECT fieldname FROM ltfields WHERE idlisttemplate=:id");
    query.bind(QStringLiteral("id"), m_current);
    const db::Result result = m_connection.exec(query);
    for (int row = 0; row < result.rowCount(); ++row) {
        const QString name = result.text(row, 0);
        for (Field &field : m_fields) {
            // Case is ignored, as stored names may be spelled differently from the entity's. A
            // stored name that fits no field is passed over.
            if (field.fieldname.compare(name, Qt::CaseInsensitive) == 0)
                field.present = true;
        }
    }
}

// Writes a single tick to the database. It is refused for an unknown field, without a current
// template, and when it would remove the key.
bool ListTemplatesEditorController::setPresent(const QString &fieldname, bool present)
{
    auto found = std::find_if(m_fields.begin(), m_fields.end(),
                              [&](const Field &f) { return f.fieldname == fieldname; });
    if (found == m_fields.end() || m_current < 0 || (found->primarykey && !present))
        return false;
    try {
        // ON CONFLICT DO NOTHING lets a field that is already stored be ticked again without an
        // error.
        db::Query query(present ? "INSERT INTO ltfields (idlisttemplate,fieldname) "
                                  "VALUES (:idlt,:fieldname) ON CONFLICT DO NOTHING"
                                : "DELETE FROM ltfields WHERE idlisttemplate=:idlt "
                                  "AND fieldname=:fieldname");
        query.bind(QStringLiteral("idlt"), m_current);
        query.bind(QStringLiteral("fieldname"), fieldname);
        m_connection.exec(query);
        // Changed only after the statement has succeeded, so that the tick shown still matches the
        // database after a failure.
        found->present = present;
        return true;
    } catch (const db::DbError &error) {
        report(error.serverText().isEmpty() ? error.message() : error.serverText());
        return false;
    }
}

int ListTemplatesEditorController::newTemplate()
{
    try {
        QStringList names;
        for (const auto &entry : templates())
            names.append(entry.second);
        QString name = rsNewTemplate.text();
        // Numbering starts at 2: if "Nouveau modèle" and "Nouveau modèle 2" exist, the new one is
        // "Nouveau modèle 3". Only the names of this list are compared.
        for (int n = 2; names.contains(name); ++n)
            name = rsNewTemplate.text() + QStringLiteral(" %1").arg(n);
        // The template and its key field are stored together: if the second insert throws,
        // commit() is not reached and no template is left without fields.
        db::Transaction transaction(m_connection);
        db::Query insert("INSERT INTO listtemplates (name,maintable,virtualtablename) "
                         "VALUES (:name,:maintable,:virtualtablename) RETURNING idlisttemplate");
        insert.bind(QStringLiteral("name"), name);
        insert.bind(QStringLiteral("maintable"), m_mainTable);
        insert.bind(QStringLiteral("virtualtablename"), m_virtualTableName);
        // RETURNING gives back the id that the server assigned, which the second insert needs.
        const int id = m_connection.exec(insert).toInt(0, 0);
        db::Query key("INSERT INTO ltfields (idlisttemplate,fieldname) VALUES (:idlt,:fieldname)");
        key.bind(QStringLiteral("idlt"), id);
        key.bind(QStringLiteral("fieldname"), m_primarykey);
        m_connection.exec(key);
        transaction.commit();
        // Follows the commit, so the new template is already stored when the list and its ticks
        // are read again.
        selectTemplate(id);
        return id;
    } catch (const db::DbError &error) {
        report(error.serverText().isEmpty() ? error.message() : error.serverText());
        return -1;
    }
}

// A blank name is refused before the database is asked, and spaces around the name are dropped.
// The caller must read templates() again to see the new name and its place in the order.
bool ListTemplatesEditorController::renameTemplate(int idListTemplate, const QString &name)
{
    if (name.trimmed().isEmpty()) {
        m_notifier.showWarning(rsNameEmpty);
        return false;
    }
    try {
        db::Query query("UPDATE listtemplates SET name=:name WHERE idlisttemplate=:id");
        query.bind(QStringLiteral("name"), name.trimmed());
        query.bind(QStringLiteral("id"), idListTemplate);
        m_connection.exec(query);
        return true;
    } catch (const db::DbError &error) {
        report(error.serverText().isEmpty() ? error.message() : error.serverText());
        return false;
    }
}

bool ListTemplatesEditorController::deleteTemplate(int idListTemplate)
{
    // The check comes before the question, so the user is not asked to confirm a deletion that
    // would be refused. The name is compared exactly, and only within this list.
    for (const auto &entry : templates()) {
        if (entry.first == idListTemplate && entry.second == QLatin1String("default")) {
            m_notifier.showWarning(rsDefaultKept);
            return false;
        }
    }
    if (m_notifier.confirm(rsDeleteQuestion, ConfirmButtons::YesCancel, ConfirmStyle::Warning) !=
        ConfirmResult::Yes)
        return false;
    try {
        db::Query query("DELETE FROM listtemplates WHERE idlisttemplate=:id");
        query.bind(QStringLiteral("id"), idListTemplate);
        m_connection.exec(query);
    } catch (const db::DbError &error) {
        report(error.serverText().isEmpty() ? error.message() : error.serverText());
        return false;
    }
    // The current template no longer exists: -1 matches no entry, so the first remaining one is
    // selected, or none. Deleting another template leaves the selection and its ticks untouched.
    if (idListTemplate == m_current)
        selectTemplate(-1);
    return true;
}
