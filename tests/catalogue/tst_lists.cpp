// The catalogue list windows on the sample catalogue, offscreen: deletes in one transaction
// (and a refused one undone), the directory's delete and copy, the stored template and its
// fallback, the context menu and its enabling, the dormant artists, the copies, and the
// sheets opened by key.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguelistcontroller.h"
#include "catalogue/cataloguesheets.h"
#include "catalogue/tflistead.h"
#include "catalogue/tflisteannuaire.h"
#include "catalogue/tflistecontrats.h"
#include "catalogue/tflistetitres.h"
#include "catalogue/tfrmsmartlist.h"

#include "core/userconfig.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Finds a record by its key with a linear scan of the source rows, so that tests do not depend on
// the order of the list. Returns -1 when the key is not loaded, which the dormant artists test
// uses to prove absence.
int rowOfKey(TfrmSmartList &frame, int key)
{
    grid::GridView &view = frame.GList()->view();
    const int column = view.columnIndex(frame.primarykey());
    for (int row = 0; row < view.sourceRowCount(); ++row) {
        if (view.value(row, column).toInt() == key)
            return row;
    }
    return -1;
}

// Replaces the selection with the given keys and focuses the first one. Both matter: a delete acts
// on the selected rows, while opening a sheet uses the focused key. Each key must be loaded in the
// grid, because a row of -1 is passed on unchecked. An empty list clears the selection and leaves
// the focus where it was.
void select(TfrmSmartList &frame, const QList<int> &keys)
{
    grid::GridView &view = frame.GList()->view();
    view.clearSelection();
    for (int key : keys)
        view.setRowSelected(rowOfKey(frame, key), true);
    if (!keys.isEmpty())
        frame.GList()->setFocusedRow(rowOfKey(frame, keys.first()));
}

// Compares the exact text and looks only at the menu's own actions, not inside submenus. Returns
// null when there is no match.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A stand-in for the main window's child-window area.
class Host : public ChildWindowHost
{
public:
    QList<QWidget *> childWindows() const override { return m_windows; }
    void bringToFront(QWidget *) override {}
    // Records the window without showing it or taking ownership, so the test that installs the
    // host deletes the windows itself.
    void showChild(QWidget *window) override { m_windows.append(window); }
    QList<QWidget *> m_windows;
};

} // namespace

// Most tests drive a list window through navigatorClicked or its actions and read the result from
// the database as well as from the grid, so a change that reaches only one of them is caught.
// Answers must be queued on the notifier before the click, since the question is asked during the
// call.
class TestLists : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the settings folder exists for all the tests and is
    // removed at the end.
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // Set before any list is created, so settings looked up under the XDG configuration folder
        // go to the temporary one and not to the user's own.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
        // The language files are read from the source tree, so MIRVO_SOURCE_DIR has to be set by
        // whoever runs the test.
        ui::LanguageManager::instance().setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                          QStringLiteral("/data/Langs"));
    }

    void threeTitlesDeletedInOneTransaction()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeTitres list(db.connection(), &notifier);
        list.aRefresh();
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 10);
        // Castings are rebuilt afterwards: a hand-made wrong row of contract 1 is mended.
        db.connection().exec(QStringLiteral(
            "UPDATE castings SET nbtitres = 9, proratan = 9 WHERE idcontrat = 1 AND idsupport = 1"));
        // Gives title 2 a code row, so the later count of zero in codes is known to cover a row
        // that really existed.
        db.connection().exec(QStringLiteral(
            "INSERT INTO codes (codetype, code, provider, idtitre) VALUES ('ISRC', 'X1', 'P', 2)"));
        select(*list.frmSmartList1(), {2, 3, 4});
        notifier.queueConfirm(ConfirmResult::Yes);
        // Out parameter of the navigator's handler: true afterwards means that the window dealt
        // with the click itself.
        bool done = false;
        list.navigatorClicked(grid::GridNavigator::Delete, done);
        QVERIFY(done);
        // A single call for three titles: one question for the whole selection, and no error after
        // it.
        QCOMPARE(notifier.calls().size(), 1);
        QCOMPARE(notifier.calls().first().style, ConfirmStyle::Warning);
        QCOMPARE(db.value("SELECT count(*) FROM titres WHERE idtitre IN (2,3,4)"), "0");
        // The rows in the link and code tables must go with the titles, or they would point at
        // keys that no longer exist.
        QCOMPARE(db.value("SELECT count(*) FROM titrecontrat WHERE idtitre IN (2,3,4)"), "0");
        QCOMPARE(db.value("SELECT count(*) FROM titresupport WHERE idtitre IN (2,3,4)"), "0");
        QCOMPARE(db.value("SELECT count(*) FROM codes WHERE idtitre IN (2,3,4)"), "0");
        QCOMPARE(db.value("SELECT count(*) FROM titres"), "7");
        // The count was set to 9 by hand. Subtracting the deleted titles from it could give no
        // less than 6, so a result of 1 shows that the casting is computed afresh from the
        // remaining links.
        QCOMPARE(db.value("SELECT nbtitres FROM castings WHERE idcontrat = 1 AND idsupport = 1"),
                 "1");
        // The grid reloads by itself after the delete: 10 rows less 3.
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 7);
    }

    void eachListDeletes_data()
    {
        // The kind travels as an int, which Qt Test can store without a metatype for the enum, and
        // is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        using K = CatalogueListSpec::Kind;
        QTest::newRow("supports") << int(K::Supports) << "supports" << "idsupport";
        QTest::newRow("artists") << int(K::Artists) << "artists" << "idad";
        QTest::newRow("projects") << int(K::Projects) << "projets" << "idprojet";
        QTest::newRow("contracts") << int(K::Contracts) << "contrats" << "idcontrat";
        QTest::newRow("beneficiaries") << int(K::Beneficiaries) << "beneficiaires"
                                       << "idbeneficiaire";
        QTest::newRow("sales") << int(K::Sales) << "ventes" << "idvente";
    }

    // Runs the same check for each kind of list: keys 3 and 4 must go and their neighbours 1 and 2
    // must stay. It works on the controller alone, without a window.
    void eachListDeletes()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(QString, key);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        CatalogueListController controller(
            CatalogueListSpec::of(CatalogueListSpec::Kind(kind)), db.connection(), notifier);
        // deleteKeys deletes without asking. The question belongs to confirmDelete, so the empty
        // notifier below proves that there was neither a prompt nor an error.
        QVERIFY(controller.deleteKeys({3, 4}));
        QVERIFY2(notifier.calls().isEmpty(),
                 qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IN (3, 4)")
                              .arg(table, key)),
                 "0");
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IN (1, 2)")
                              .arg(table, key)),
                 "2");
        // Only Yes deletes: No with Yes and No, Cancel with Yes and Cancel refuse.
        const bool yesCancel =
            CatalogueListSpec::of(CatalogueListSpec::Kind(kind)).deleteButtons ==
            ConfirmButtons::YesCancel;
        // The refusing answer depends on the buttons the list offers: Cancel for a Yes and Cancel
        // box, No otherwise.
        notifier.queueConfirm(yesCancel ? ConfirmResult::Cancel : ConfirmResult::No);
        QVERIFY(!controller.confirmDelete());
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(controller.confirmDelete());
    }

    void refusedDeleteRollsBack()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // A trigger is used because it makes the database itself refuse, in the middle of the
        // delete.
        db.connection().exec(QStringLiteral(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'title 3 is locked'; END$$"));
        // The condition limits the refusal to title 3. Title 2 could be deleted on its own, so
        // finding it again afterwards shows that the selection succeeds or fails as a whole.
        db.connection().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON titres FOR EACH ROW "
            "WHEN (OLD.idtitre = 3) EXECUTE FUNCTION refuse()"));
        RecordingNotifier notifier;
        TFListeTitres list(db.connection(), &notifier);
        list.aRefresh();
        select(*list.frmSmartList1(), {2, 3});
        notifier.queueConfirm(ConfirmResult::Yes);
        bool done = false;
        list.navigatorClicked(grid::GridNavigator::Delete, done);
        // The text raised by the database has to reach the user, not just a general failure
        // message.
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error)
                    .join(QString())
                    .contains(QStringLiteral("title 3 is locked")));
        // Both contract links are present after the failure, so nothing removed on the way to the
        // refused row stays removed.
        QCOMPARE(db.value("SELECT count(*) FROM titrecontrat WHERE idtitre IN (2,3)"), "2");
        QCOMPARE(db.value("SELECT count(*) FROM titres"), "10");
        // A transaction left open would make the later statements on this connection fail or stay
        // uncommitted.
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 10);

        // "No" deletes nothing; an empty selection asks nothing.
        notifier.clear();
        notifier.queueConfirm(ConfirmResult::No);
        list.navigatorClicked(grid::GridNavigator::Delete, done);
        QCOMPARE(db.value("SELECT count(*) FROM titres"), "10");
        // False for an empty list: there was nothing to delete, and no question is queued for it.
        QVERIFY(!list.controller().deleteKeys({}));
    }

    void directoryDeleteAndCopy()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeAnnuaire list(nullptr, false, true, false, db.connection(), &notifier);
        list.aRefresh();
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 5);

        // The directory's copy gets a new key from the directory's own sequence.
        select(*list.frmSmartList1(), {3});
        // The result is tested before it is dereferenced, because the copy may yield no key.
        const auto copy = list.controller().duplicateDirectoryEntry(3);
        QVERIFY(copy);
        // Only a lower bound is checked, so the test does not depend on the exact value the
        // sequence gives.
        QVERIFY(*copy > 100);
        QCOMPARE(db.value(QStringLiteral("SELECT fullname FROM public.annuaire WHERE idannuaire=%1")
                              .arg(*copy)),
                 "Cordes Sensibles SARL");

        // A refused delete leaves the links.
        db.connection().exec(QStringLiteral(
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'entry in use'; END$$"));
        // Refuses entry 2 only, so the delete of entry 1 further down still goes through with the
        // trigger in place.
        db.connection().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON public.annuaire FOR EACH ROW "
            "WHEN (OLD.idannuaire = 2) EXECUTE FUNCTION refuse()"));
        QVERIFY(!list.controller().deleteDirectoryEntry(2));
        // The entry's link is still there after the refusal, so an entry that stays in the
        // directory does not lose it.
        QCOMPARE(db.value("SELECT count(*) FROM public.liensbenefsannuaire WHERE idannuaire=2"),
                 "1");
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).join(QString()).contains("in use"));

        // Links go only from the link tables that exist.
        db.connection().exec(QStringLiteral("DROP TABLE IF EXISTS public.liensacteursannuaire"));
        select(*list.frmSmartList1(), {1});
        notifier.clear();
        notifier.queueConfirm(ConfirmResult::Yes);
        bool done = false;
        // One of the link tables has just been dropped. A delete that named it regardless would
        // fail in PostgreSQL and show up as an error here.
        list.navigatorClicked(grid::GridNavigator::Delete, done);
        QVERIFY2(notifier.texts(RecordingNotifier::Kind::Error).isEmpty(),
                 qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
        QCOMPARE(db.value("SELECT count(*) FROM public.annuaire WHERE idannuaire=1"), "0");
        QCOMPARE(db.value("SELECT count(*) FROM public.liensbenefsannuaire WHERE idannuaire=1"),
                 "0");
        // Five again, but not the same five: the copy added one and this delete took one away, 5 +
        // 1 - 1.
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 5);
    }

    void templateStoredAndFallback()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // Keeps the new template's key, which the menu entry must carry as its data.
        const int codes = db.addTemplate("titres", "codes", {"nom", "isrc"});
        {
            TFListeTitres list(db.connection(), &notifier);
            list.aRefresh();
            QCOMPARE(list.controller().templateName(), QStringLiteral("default"));
            std::unique_ptr<QMenu> menu(nullptr);
            select(*list.frmSmartList1(), {1});
            QMenu *context = list.makeContextMenu();
            // The submenu is found by its object name, so that name is part of what the tests rely
            // on.
            QMenu *templates = context->findChild<QMenu *>(QStringLiteral("barListTemplates"));
            QVERIFY(templates);
            QAction *choice = findAction(templates, QStringLiteral("codes"));
            QVERIFY(choice);
            QCOMPARE(choice->data().toInt(), codes);
            QVERIFY(findAction(templates, QStringLiteral("default"))->isChecked());
            // Choosing a template rebuilds the columns at once. This one names two fields and the
            // view ends up with three columns.
            choice->trigger();
            QCOMPARE(list.frmSmartList1()->GList()->view().columnCount(), 3);
            list.close();
        }
        {
            // A new list starts on "codes" although nothing selects it here, so the choice was
            // stored by the first window.
            TFListeTitres list(db.connection(), &notifier);
            list.aRefresh();
            QCOMPARE(list.controller().templateName(), QStringLiteral("codes"));
            QCOMPARE(list.frmSmartList1()->GList()->view().columnCount(), 3);
        }
        // Names a template that does not exist, as when a stored one has since been removed. The
        // list must fall back to "default" without an error.
        WriteUserConfigString(QStringLiteral("FListeTitres\\ActiveTemplate"),
                              QStringLiteral("gone"));
        TFListeTitres list(db.connection(), &notifier);
        list.aRefresh();
        QCOMPARE(list.controller().templateName(), QStringLiteral("default"));
        list.close();
        // After closing, the stored name is "default", so the unknown name does not come back the
        // next time.
        QCOMPARE(ReadUserConfigString(QStringLiteral("FListeTitres\\ActiveTemplate")),
                 QStringLiteral("default"));
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
    }

    void contextMenuEnabling_data()
    {
        // selected holds the keys to select. open and duplicate say whether the matching actions
        // must then be enabled.
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("one row") << QList<int>{1} << true << true;
        // Opening and duplicating act on one record, so a second selected row disables both.
        QTest::newRow("two rows") << QList<int>{1, 2} << false << false;
    }

    void contextMenuEnabling()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, open);
        QFETCH(bool, duplicate);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        Host host;
        WindowRegistry &registry = WindowRegistry::instance();
        // The registry is a singleton that outlives this test, while host and opened are locals.
        // The registration and the host must therefore be withdrawn before the end, or later tests
        // would reach destroyed objects.
        registry.setHost(&host);
        QList<int> opened;
        // Stands in for a real sheet: it notes the key it was asked for and returns a blank
        // widget.
        registry.registerRecordSheet(QStringLiteral("idtitre"), [&opened](int id) {
            opened.append(id);
            return new QWidget;
        });
        TFListeTitres list(db.connection(), &notifier);
        list.aRefresh();
        select(*list.frmSmartList1(), selected);
        QMenu *menu = list.makeContextMenu();
        QCOMPARE(list.action(QStringLiteral("aModifier"))->isEnabled(), open);
        // Enabling is settled by makeContextMenu, so the selection must be made before that call.
        QCOMPARE(list.action(QStringLiteral("aClone"))->isEnabled(), duplicate);
        // The menu offers merging for two rows or more.
        QCOMPARE(list.action(QStringLiteral("aMerge"))->isEnabled(), selected.size() >= 2);
        QVERIFY(menu->actions().contains(list.action(QStringLiteral("aModifier"))));
        // A right click on a data cell opens the window's menu, not the grid's.
        emit list.frmSmartList1()->GList()->cellContextMenuRequested(0, 1, QPoint(10, 10));
        // Restricted to the list's direct children, so a menu owned by the grid further down would
        // not be found in its place.
        QMenu *shown = list.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(shown && shown->isVisible());
        QVERIFY(shown->findChild<QMenu *>(QStringLiteral("barListTemplates")));
        shown->close();

        // Double-click and "Create" reach the registry's sheet: the focused key and -1.
        bool done = false;
        list.navigatorClicked(grid::GridNavigator::Edit, done);
        list.navigatorClicked(grid::GridNavigator::Insert, done);
        // Holds for both data rows: even with two rows selected, Edit opens the focused key, which
        // select puts on the first one. Insert passes -1, so the expected list is 1, -1.
        QCOMPARE(opened, (QList<int>{selected.first(), -1}));
        // The host only recorded the windows, so they are freed here.
        qDeleteAll(host.m_windows);
        registry.unregisterRecordSheet(QStringLiteral("idtitre"));
        registry.setHost(nullptr);

        // Without a sheet for the key, opening stays disabled.
        list.makeContextMenu();
        // The registration has been withdrawn, and building the menu again must notice it: both
        // opening and creating need a sheet for idtitre.
        QVERIFY(!list.action(QStringLiteral("aModifier"))->isEnabled());
        QVERIFY(!list.action(QStringLiteral("aAjouter"))->isEnabled());
    }

    void dormantArtistsHiddenUntilShown()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeAd list(db.connection(), &notifier);
        list.aRefresh();
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 4);
        // The count of 4 alone would not say which artist is missing. Looking up key 4 does.
        QCOMPARE(rowOfKey(*list.frmSmartList1(), 4), -1);
        // The test does not refresh the list after this, so the action has to reload it.
        list.action(QStringLiteral("aVoirEnSommeil"))->trigger();
        QCOMPARE(list.frmSmartList1()->GList()->view().sourceRowCount(), 5);
        QVERIFY(rowOfKey(*list.frmSmartList1(), 4) >= 0);
    }

    void copies()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeTitres titles(db.connection(), &notifier);
        titles.aRefresh();
        select(*titles.frmSmartList1(), {10});
        titles.action(QStringLiteral("aClone"))->trigger();
        QCOMPARE(db.value("SELECT count(*) FROM titres WHERE nom = 'Archet (copie)'"), "1");
        // The copy takes over the contract links of title 10, two of them, and not just the
        // title's own row.
        QCOMPARE(db.value("SELECT count(*) FROM titrecontrat tc JOIN titres t USING (idtitre) "
                          "WHERE t.nom = 'Archet (copie)'"),
                 "2");
        // Ten titles and the copy, shown without an explicit refresh.
        QCOMPARE(titles.frmSmartList1()->GList()->view().sourceRowCount(), 11);

        // Duplicating in an empty contract list does nothing.
        db.connection().exec(QStringLiteral("TRUNCATE contrats CASCADE"));
        TFListeContrats contracts(db.connection(), &notifier);
        contracts.aRefresh();
        QCOMPARE(contracts.frmSmartList1()->GList()->view().sourceRowCount(), 0);
        // With no rows there is no focused key to copy. The action must cope with that and create
        // no contract.
        contracts.action(QStringLiteral("aClone"))->trigger();
        QCOMPARE(db.value("SELECT count(*) FROM contrats"), "0");
        // Neither the title's copy nor the attempt on the empty list asks or reports anything.
        QVERIFY(notifier.calls().isEmpty());
    }
};

// As the class with Q_OBJECT is defined in this .cpp, its generated code is included after it.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
