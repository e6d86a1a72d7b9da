// The list-template editor on the sample catalogue, offscreen: a new template gets a
// provisional unique name and its key field, ticks written once, another entity's template,
// the fields sorted by their translated name, "default" kept, and the list windows' command.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/smartlistentity.h"
#include "catalogue/tflistetitres.h"
#include "catalogue/tflisttemplateseditor.h"

#include "platform/db/connection.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include <QCollator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Takes the caption and table texts from the SmartListEntity of mainTable. The pointer byMainTable
// returns is dereferenced straight away, so mainTable has to be one it knows. The tests declare db
// and notifier before the editor, so that the editor is destroyed first.
std::unique_ptr<TFListTemplatesEditor> editorOn(CatalogueTestDb &db, const QString &mainTable,
                                                int id, Notifier &notifier)
{
    const SmartListEntity &entity = *SmartListEntity::byMainTable(mainTable);
    return std::make_unique<TFListTemplatesEditor>(nullptr, db.connection(), mainTable,
                                                   QStringLiteral("Titres"), entity.name,
                                                   entity.captionUnit, entity.createTable, id,
                                                   true, &notifier);
}

// Finds a row by the field name kept under Qt::UserRole in column 0, not by the text the cell
// shows, so a translated name makes no difference. Gives -1 when no row has that field.
int rowOf(QTableWidget *fields, const QString &fieldname)
{
    for (int row = 0; row < fields->rowCount(); ++row) {
        if (fields->item(row, 0)->data(Qt::UserRole).toString() == fieldname)
            return row;
    }
    return -1;
}

} // namespace

// Each test slot opens its own CatalogueTestDb and RecordingNotifier, so the row counts and the
// notifications checked in one slot do not depend on what another slot did.
class TestTemplatesEditor : public QObject
{
    Q_OBJECT

private:
    // A member rather than a local of initTestCase, because the folder is removed with the object
    // and has to last through the slots that follow.
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // Set before the language manager is touched, so that a configuration folder looked up
        // through XDG from here on is the temporary one and not that of the person running the
        // tests.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
        ui::LanguageManager::instance().setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                          QStringLiteral("/data/Langs"));
    }

    void newTemplatesAndTicks()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        auto editor = editorOn(db, "titres", db.defaultTemplate("titres"), notifier);
        // The second click meets the name the first one took, which is what brings out the
        // numbered form, "Nouveau modèle 2".
        QTest::mouseClick(editor->bInsert(), Qt::LeftButton);
        QTest::mouseClick(editor->bInsert(), Qt::LeftButton);
        QCOMPARE(db.value("SELECT string_agg(name, ',' ORDER BY name) FROM listtemplates "
                          "WHERE maintable = 'titres' AND name LIKE 'Nouveau%'"),
                 "Nouveau modèle,Nouveau modèle 2");
        // The template current after the two insertions; the field checks below all go by this id.
        // A fresh one holds the key field and nothing else.
        const int id = editor->controller().currentTemplate();
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(fieldname, ',') FROM ltfields "
                                         "WHERE idlisttemplate = %1")
                              .arg(id)),
                 "idtitre");
        // Through the field grid: tick, untick, tick again leaves one row.
        QTableWidget *fields = editor->vFields();
        const int isrc = rowOf(fields, "isrc");
        QVERIFY(isrc >= 0);
        fields->item(isrc, 0)->setCheckState(Qt::Checked);
        // The row is looked up again before each change, so the test does not count on the grid
        // leaving its rows in place after a tick.
        fields->item(rowOf(fields, "isrc"), 0)->setCheckState(Qt::Unchecked);
        fields->item(rowOf(fields, "isrc"), 0)->setCheckState(Qt::Checked);
        QVERIFY(editor->controller().setPresent("isrc", true)); // already stored: nothing added
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM ltfields WHERE idlisttemplate = %1 "
                                         "AND fieldname = 'isrc'")
                              .arg(id)),
                 "1");
        // The key field's tick stays.
        QVERIFY(!editor->controller().setPresent("idtitre", false));
        QVERIFY(!(fields->item(rowOf(fields, "idtitre"), 0)->flags() & Qt::ItemIsUserCheckable));
        // Refusing to drop the key field is silent: the caller learns it from the false result,
        // with no message.
        QVERIFY(notifier.calls().isEmpty());
        editor->resize(900, 560);
        // The picture decides nothing here, since the result of save() is not looked at. Without
        // MIRVO_SCREENSHOT_DIR it goes to the temporary folder.
        editor->grab().save(QDir(qEnvironmentVariable("MIRVO_SCREENSHOT_DIR", QDir::tempPath()))
                                .filePath(QStringLiteral("list_templates_editor.png")));
    }

    void otherEntitysTemplateAndOrder()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // This id exists but belongs to "supports". An editor opened on "titres" with it has to
        // fall back to the first template in its own list.
        const int other = db.addTemplate("supports", "a", {"nom"});
        auto editor = editorOn(db, "titres", other, notifier);
        QCOMPARE(editor->controller().currentTemplate(),
                 editor->controller().templates().first().first);
        // Sorted by the translated name, not the field name.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto &fields = editor->controller().fields();
        // Stays true if the list also happens to be in field-name order, in which case the
        // collator check would prove nothing about translated names. A list of fewer than two
        // fields leaves it true as well and fails below.
        bool byFieldName = true;
        for (int i = 1; i < fields.size(); ++i) {
            QVERIFY(collator.compare(fields[i - 1].nicename, fields[i].nicename) <= 0);
            byFieldName = byFieldName && fields[i - 1].fieldname <= fields[i].fieldname;
        }
        QVERIFY(!byFieldName);
    }

    void defaultIsKept()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        const int id = db.defaultTemplate("titres");
        auto editor = editorOn(db, "titres", id, notifier);
        // Refused with a single warning, and no confirmation answer is queued beforehand. The
        // count of 1 shows that the row is still there.
        QVERIFY(!editor->controller().deleteTemplate(id));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Warning).size(), 1);
        QCOMPARE(db.value("SELECT count(*) FROM listtemplates WHERE maintable = 'titres'"), "1");
        const int mine = db.addTemplate("titres", "mine", {"nom"});
        // The answer is queued before the call that asks. The count goes from 1 to 2 with "mine",
        // stays there on Cancel and is back to 1 after Yes.
        notifier.queueConfirm(ConfirmResult::Cancel);
        QVERIFY(!editor->controller().deleteTemplate(mine));
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(editor->controller().deleteTemplate(mine));
        QCOMPARE(db.value("SELECT count(*) FROM listtemplates WHERE maintable = 'titres'"), "1");
    }

    void listOpensTheEditor()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeTitres list(db.connection(), &notifier);
        list.aRefresh();
        list.aEditListTemplates();
        QVERIFY(qobject_cast<TFListTemplatesEditor *>(list.templateEditor()));
        QCOMPARE(qobject_cast<TFListTemplatesEditor *>(list.templateEditor())
                     ->controller()
                     .currentTemplate(),
                 db.defaultTemplate("titres"));
        // Removes the first editor, so that the second command starts with no editor open.
        delete list.templateEditor();
        // A template that went away meanwhile.
        list.controller().setTemplateName(QStringLiteral("gone"));
        // The name no longer leads to a template, so the command ends in a message. The whole list
        // of messages is compared, which also shows that the first opening gave none.
        list.aEditListTemplates();
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{QStringLiteral("Template gone not found")});
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestTemplatesEditor)
#include "tst_templateseditor.moc"
