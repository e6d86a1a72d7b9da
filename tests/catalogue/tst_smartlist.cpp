// The list frame on the sample catalogue, offscreen: refreshes keep the focused key and the
// grid filter, each template keeps its own layout, style columns never show and inactive
// contracts are struck out, totals by group, the typed export of the filtered rows, opening
// errors, language switches, the selection, and a picture of the sales list.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/smartlistentity.h"
#include "catalogue/tfrmsmartlist.h"
#include "catalogue/tsltable.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/workbook/workbook.h"

#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A frame over one entity's list, as a list window sets it up.
struct ListUnderTest
{
    // The table is made from the entity, so the members must keep their declared order.
    // Destruction runs the other way: the frame goes first, while the table it was given still
    // exists. mainTable must name a known entity, because the result of the lookup is dereferenced
    // at once.
    ListUnderTest(CatalogueTestDb &db, const QString &mainTable, RecordingNotifier &notifier)
        : entity(*SmartListEntity::byMainTable(mainTable))
        , table(entity.createTable())
        , frame(nullptr, &db.connection(), &notifier)
    {
        frame.resize(1280, 760);
    }

    // Opens the template with the entity's usual settings and returns whether the list could open.
    // It may be called repeatedly on the same frame, which is how the tests switch templates. The
    // layout path depends on the entity alone, so layouts of different templates must be told
    // apart by the frame.
    bool setup(int idListTemplate, TAddFilterCallback filter = {})
    {
        return frame.SetupList(idListTemplate, table.get(), entity.mainTable, entity.alias,
                               QStringLiteral("Test\\") + entity.name, entity.addField,
                               std::move(filter), {}, {}, {}, entity.captionUnit, {}, false);
    }

    grid::GridView &view() { return frame.GList()->view(); }
    int column(const QString &field) { return view().columnIndex(field); }
    // Searches the source rows, not the displayed ones, so a row hidden by a grid filter is still
    // found and the result does not depend on sorting. Returns -1 when the key is absent. The key
    // column must be in the view, even if the template does not name it.
    int rowOfKey(int key)
    {
        for (int row = 0; row < view().sourceRowCount(); ++row) {
            if (view().value(row, column(entity.key)).toInt() == key)
                return row;
        }
        return -1;
    }
    QString caption(const QString &field) { return view().column(column(field)).caption; }

    const SmartListEntity &entity;
    std::unique_ptr<TSLTable> table;
    TfrmSmartList frame;
};

// Looks only at the menu's own entries, not inside submenus, and needs the exact displayed text,
// so it depends on the current language. Returns null when there is no such entry.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Each test builds its own database, notifier and frame, but the settings folder and the language
// manager are shared by the whole run.
class TestSmartList : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // Layouts go to a settings folder of the test's own.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
        // The language files are read from the source tree, so MIRVO_SOURCE_DIR must be set for
        // the English captions to be found.
        ui::LanguageManager::instance().setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                          QStringLiteral("/data/Langs"));
    }

    // Runs after each test function and each data row, even a failed one. Without it, a failure
    // halfway through the language test would leave English captions, and later tests look up menu
    // entries by their French text.
    void cleanup() { ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French); }

    // Changes a row behind the list's back and refreshes. The focus must follow the key, the
    // column filter must stay on, and the new value must show.
    void refreshKeepsFocusedKeyAndGridFilter()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QVERIFY(list.setup(db.defaultTemplate("titres")));
        QVERIFY(list.frame.isListShown());
        QCOMPARE(list.view().viewCount(), 10);
        list.view().setColumnFilter("interprete", grid::FilterOperator::Contains, "lune");
        QCOMPARE(list.view().viewCount(), 4);
        // Key 3 is one of the four rows the filter lets through, so its row can hold the focus
        // both before and after the refresh.
        list.frame.GList()->setFocusedRow(list.rowOfKey(3));
        QCOMPARE(list.frame.GetSelectedPrimaryKey(), 3);
        // Another user renames a title meanwhile.
        db.connection().exec(QStringLiteral("UPDATE titres SET nom = 'Fourvière (live)' "
                                            "WHERE idtitre = 3"));
        QVERIFY(list.frame.Refresh());
        QCOMPARE(list.frame.GetSelectedPrimaryKey(), 3);
        QCOMPARE(list.view().viewCount(), 4);
        QVERIFY(list.view().columnFilter("interprete"));
        // Reading the new name through the focused row proves that the data was really reloaded,
        // and not merely that the old rows were kept.
        QCOMPARE(list.view().value(list.view().focusedRow(), list.column("nom")).toString(),
                 QStringLiteral("Fourvière (live)"));
        QVERIFY(notifier.calls().isEmpty());
    }

    // Gives two templates of one entity different layouts, saves both, and then switches back and
    // forth. Each must come back with its own hidden columns, sort and filter box mode.
    void eachTemplateRestoresItsLayout()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        const int first = db.defaultTemplate("titres");
        const int second = db.addTemplate("titres", "codes", {"nom", "isrc", "upc"});
        QVERIFY(list.setup(first));
        {
            // The menu has no parent, so the caller owns it. Its first entry opens the submenu for
            // the clicked column, headed by that column's caption.
            std::unique_ptr<QMenu> menu(list.frame.makeColumnMenu(list.column("isrc"), nullptr));
            QMenu *thisColumn = menu->actions().first()->menu();
            QVERIFY(thisColumn);
            QCOMPARE(thisColumn->actions().first()->text(), QStringLiteral("isrc"));
            findAction(thisColumn, "Retirer cette colonne")->trigger();
        }
        QVERIFY(!list.view().column(list.column("isrc")).visible);
        list.view().setSort({{QStringLiteral("nom"), Qt::DescendingOrder}});
        list.frame.GList()->setFilterBoxMode(grid::DataGrid::FilterBoxMode::Never);
        // StandardCount is the index just after the grid's built-in navigator buttons, hence the
        // first button added by the frame.
        list.frame.GList()->clickNavigator(grid::GridNavigator::StandardCount); // save layout
        QVERIFY(list.setup(second));
        // The second template has no saved layout yet, so the hidden isrc column and the sort of
        // the first must not carry over.
        QVERIFY(list.view().column(list.column("isrc")).visible);
        QVERIFY(list.view().sort().isEmpty());
        QCOMPARE(list.view().columnCount(), 4); // nom, isrc, upc and the key
        // Stores a different mode for the second template, so that the switches below can tell
        // which of the two layouts was restored.
        list.frame.GList()->setFilterBoxMode(grid::DataGrid::FilterBoxMode::WhenFiltered);
        list.frame.GList()->clickNavigator(grid::GridNavigator::StandardCount);
        QVERIFY(list.setup(first));
        QCOMPARE(list.frame.GList()->filterBoxMode(), grid::DataGrid::FilterBoxMode::Never);
        QVERIFY(list.setup(second));
        QCOMPARE(list.frame.GList()->filterBoxMode(), grid::DataGrid::FilterBoxMode::WhenFiltered);
        QVERIFY(list.setup(first));
        QVERIFY(!list.view().column(list.column("isrc")).visible);
        QCOMPARE(list.view().sort().size(), 1);
        QCOMPARE(list.frame.GList()->filterBoxMode(), grid::DataGrid::FilterBoxMode::Never);
        // View row 0 is mapped to its source row before reading. With names in descending order
        // "Traboules" comes first, so the sort was not only stored but applied again.
        QCOMPARE(list.view().value(list.view().sourceRow(0), list.column("nom")).toString(),
                 QStringLiteral("Traboules"));
    }

    void styleColumnsHiddenAndInactiveContractsStruckOut_data()
    {
        QTest::addColumn<QStringList>("fields"); // empty: the default template
        QTest::newRow("default") << QStringList{};
        // Neither the key nor the activity flag is in this template. The list still has to fetch
        // what it needs for striking out, and the test needs the key to find its rows.
        QTest::newRow("without the key or isactive") << QStringList{"numero", "nomad"};
    }

    // The flag column must exist in the view, because the styling reads it, yet must not be
    // displayed.
    void styleColumnsHiddenAndInactiveContractsStruckOut()
    {
        QFETCH(QStringList, fields);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "contrats", notifier);
        QVERIFY(list.setup(fields.isEmpty() ? db.defaultTemplate("contrats")
                                            : db.addTemplate("contrats", "court", fields)));
        const int disabled = list.column("idcontrat_isdisabled");
        QVERIFY(disabled >= 0);
        QVERIFY(!list.view().visibleColumns().contains(disabled));
        // The column chooser cannot bring it back either.
        QVERIFY(list.view().column(disabled).neverShown);
        // Only contract 4 is inactive in the sample. Testing the single flag, rather than the
        // whole style, leaves room for other styles on the same cell.
        for (int key = 1; key <= 5; ++key) {
            const grid::CellStyle style = list.view().cellStyle(list.rowOfKey(key), 0);
            QCOMPARE(style.testFlag(grid::CellStyleFlag::StruckOut), key == 4);
        }
    }

    // Works through the aggregates menu as a user would. Counting adds to the totals already
    // there, while summing replaces them.
    void groupTotals()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "ventes", notifier);
        QVERIFY(list.setup(db.defaultTemplate("ventes")));
        list.view().setGroupFields({"nomdistributeur"});
        QCOMPARE(list.view().topGroups().size(), size_t(3));
        // Builds a new menu for each choice, since its entries depend on the column and on the
        // totals of the moment. It acts on the first top-level group and requires the entry to be
        // enabled before triggering it.
        auto choose = [&](const QString &field, const QString &entry) {
            std::unique_ptr<QMenu> menu(list.frame.makeAggregatesMenu(
                list.column(field), list.view().topGroups()[0], nullptr));
            QAction *action = findAction(menu.get(), entry);
            QVERIFY(action && action->isEnabled());
            action->trigger();
        };
        choose("qte", "Compter");
        choose("montant", "Compter");
        QCOMPARE(list.view().groupTotals().size(), 2); // counting keeps the others
        // Two counts exist at this point, on qte and montant. After the sum only one total is
        // left, so the count on qte has gone as well.
        choose("montant", "Additionner");
        QCOMPARE(list.view().groupTotals(),
                 QList<grid::GroupTotal>({{QStringLiteral("montant"), grid::TotalKind::Sum}}));
        // Summing is offered for numbers only.
        std::unique_ptr<QMenu> menu(
            list.frame.makeAggregatesMenu(list.column("nomtitre"), -1, nullptr));
        // nomtitre holds text, so the entry is present but disabled. The -1 passed when the menu
        // was built means no particular group.
        QVERIFY(!findAction(menu.get(), "Additionner")->isEnabled());
        choose("montant", "Retirer le total");
        QVERIFY(list.view().groupTotals().isEmpty());
    }

    // Exports the filtered sales and reads the workbook back, checking that the cells keep their
    // types instead of holding the displayed text.
    void typedExportHoldsTheFilteredRows()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "ventes", notifier);
        QVERIFY(list.setup(db.defaultTemplate("ventes")));
        list.view().setColumnFilter("nomdistributeur", grid::FilterOperator::Equal,
                                    "Disquaires Réunis");
        const int shown = list.view().viewCount();
        QCOMPARE(shown, 18);
        QTemporaryDir dir;
        const QString file = dir.filePath("ventes.xlsx");
        // Supplies the file name directly, so that the export does not wait for a file dialog
        // nobody would answer.
        list.frame.setSaveFileNameProvider([file] { return file; });
        std::unique_ptr<QMenu> menu(list.frame.makeColumnMenu(0, nullptr));
        findAction(menu.get(), "Export Excel (nouveau)")->trigger();

        wb::Workbook workbook = wb::Workbook::open(file);
        const wb::Sheet &sheet = workbook.sheet(0);
        // The sheet holds one header row and the filtered rows only: 18 sales give 19 rows.
        QCOMPARE(sheet.lastRow() - sheet.firstRow() + 1, shown + 1);
        // Columns are found by header text, not by position, so the test does not depend on their
        // order. A value of -1 means not found. isstream has no caption of its own and appears
        // under its field name.
        int distributor = -1, quantity = -1, date = -1, stream = -1;
        for (int c = sheet.firstColumn(); c <= sheet.lastColumn(); ++c) {
            const QString header = sheet.cellAt(sheet.firstRow(), c).text();
            if (header == QStringLiteral("Distributeur"))
                distributor = c;
            else if (header == QStringLiteral("Qté"))
                quantity = c;
            else if (header == QStringLiteral("Date vente"))
                date = c;
            else if (header == QStringLiteral("isstream"))
                stream = c;
        }
        QStringList headers;
        for (int c = sheet.firstColumn(); c <= sheet.lastColumn(); ++c)
            headers.append(sheet.cellAt(sheet.firstRow(), c).text());
        // All headers go into the failure message, since a missing column is usually a changed
        // caption.
        QVERIFY2(distributor >= 0 && quantity >= 0 && date >= 0 && stream >= 0,
                 qPrintable(headers.join('|')));
        for (int r = sheet.firstRow() + 1; r <= sheet.lastRow(); ++r) {
            QCOMPARE(sheet.cellAt(r, distributor).text(), QStringLiteral("Disquaires Réunis"));
            QCOMPARE(sheet.cellAt(r, quantity).valueKind(), wb::CellKind::Number);
            QVERIFY(sheet.cellAt(r, date).isDate());
            QCOMPARE(sheet.cellAt(r, stream).valueKind(), wb::CellKind::Boolean);
        }
        QVERIFY(notifier.calls().isEmpty());
    }

    // The filter callback puts an unknown column into the query, so opening fails in the database.
    // The frame must return false and report one error that names the column.
    void openingErrorsReachTheNotifier()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QVERIFY(!list.setup(db.defaultTemplate("titres"), [](ListQueryBuilder &sender) {
            sender.AddWhere("t.nosuchcolumn = 1");
        }));
        QVERIFY(!list.frame.isListShown());
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("t.nosuchcolumn"), qPrintable(errors[0]));
        // Without an open list there is no focused row, and -1 stands for no key.
        QCOMPARE(list.frame.GetSelectedPrimaryKey(), -1);
    }

    // Both failures are noticed before the query runs, so unlike a query that fails, they leave
    // the previous list on screen with its 10 rows.
    void unknownAndEmptyTemplates()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QVERIFY(list.setup(db.defaultTemplate("titres")));
        QVERIFY(!list.setup(987654));
        QVERIFY(!list.setup(db.addTemplate("titres", "vide", {})));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList({"Modèle de liste inconnu : 987654",
                              "Aucun champ associé à ce modèle de liste"}));
        // The list stays as it was.
        QVERIFY(list.frame.isListShown());
        QCOMPARE(list.view().viewCount(), 10);
    }

    // Switches to English and back twice, because a caption overwritten by its translation would
    // show only on the way back or in the second round.
    void languageSwitchesKeepHeaders()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QVERIFY(list.setup(db.defaultTemplate("titres")));
        // The last two fields have an English caption but none in French, where the field name is
        // shown. Going back to French must therefore bring the field name back instead of leaving
        // the English text.
        const QStringList fields{"hasventes", "nomprojet", "nbcontrats", "idtitre"};
        const QStringList french{"Ventes?", "Nom projet", "nbcontrats", "idtitre"};
        const QStringList english{"Sales?", "Project name", "Contracts", "Title ID"};
        auto captions = [&] {
            QStringList list_;
            for (const QString &field : fields)
                list_.append(list.caption(field));
            return list_;
        };
        QCOMPARE(captions(), french);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(ui::LanguageManager::instance().setLanguage("en"));
            QCOMPARE(captions(), english);
            QVERIFY(ui::LanguageManager::instance().setLanguage("fr"));
            QCOMPARE(captions(), french);
        }
        // The hint is kept apart from the caption: it has a space before the question mark, which
        // the header lacks.
        QCOMPARE(list.view().column(list.column("hasventes")).hint, QStringLiteral("Ventes ?"));
    }

    // Keys are selected as 7, 2, 9, which is neither ascending nor descending, so any sorting of
    // the selection would be caught.
    void selectionInSelectionOrder()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QVERIFY(list.setup(db.defaultTemplate("titres")));
        QCOMPARE(list.frame.GetSelectionAsString(), QString());
        for (int key : {7, 2, 9})
            list.view().setRowSelected(list.rowOfKey(key), true);
        QCOMPARE(list.frame.GetSelectionAsString(), QStringLiteral("7,2,9"));
        QCOMPARE(list.frame.selectedKeys(), QList<int>({7, 2, 9}));
        QCOMPARE(list.frame.GetPrimaryKeyindex(), list.column("idtitre"));
        list.frame.GList()->setFocusedRow(-1);
        // The selected key follows the focus, not the selection: three rows are still selected,
        // but with the focus removed the answer is -1.
        QCOMPARE(list.frame.GetSelectedPrimaryKey(), -1);
    }

    // Checks that clicks go to the window's callback first, and that the callback can stop the
    // grid from acting on them.
    void navigatorClicksReachTheWindow()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QList<int> clicks;
        // Installed before setup, which passes an empty navigator callback of its own. The clicks
        // recorded below show that an empty callback does not replace one already set.
        list.frame.SetCBNavButtons([&clicks](TfrmSmartList &, int button, bool &done) {
            clicks.append(button);
            // Setting done tells the grid that the click has been dealt with. Otherwise Insert and
            // Delete would go on to act on the rows.
            done = true;
        });
        QVERIFY(list.setup(db.defaultTemplate("titres")));
        const int own = list.frame.AddNavButton("Dupliquer", 2);
        // Adding the same button again returns the existing index, so a window can repeat its
        // setup without doubling its buttons.
        QCOMPARE(list.frame.AddNavButton("Dupliquer", 2), own);
        for (int button :
             {int(grid::GridNavigator::Insert), int(grid::GridNavigator::Delete),
              int(grid::GridNavigator::Edit), grid::GridNavigator::StandardCount + own})
            list.frame.GList()->clickNavigator(button);
        // Insert is 6, Delete 8 and Edit 9. The window's own buttons are numbered after the 16
        // standard ones, so their index is added to 16.
        QCOMPARE(clicks, QList<int>({6, 8, 9, 16 + own}));
        QCOMPARE(list.view().viewCount(), 10); // the grid ran none of its own actions
    }

    void buttonsDoubleClickAndCreate()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        QList<int> navigator, rowButtons;
        QList<int> keys;
        // Calls SetupList directly, because the helper passes no callbacks and no row buttons.
        const bool opened = list.frame.SetupList(
            db.defaultTemplate("titres"), list.table.get(), "titres", "t", "Test\\titres",
            list.entity.addField, {},
            [&](TfrmSmartList &, int button, bool &done) {
                navigator.append(button);
                done = true;
            },
            {},
            [&](TfrmSmartList &sender, int button) {
                rowButtons.append(button);
                // The key is read inside the callback, so the row whose button was clicked must
                // already be the selected one when the callback runs.
                keys.append(sender.GetSelectedPrimaryKey());
            },
            "slh_titres",
            {TButtonDescription::Create(3, "Ouvrir"), TButtonDescription::Create(46, "Dupliquer")},
            false);
        QVERIFY(opened);
        // The row buttons share one extra column with a reserved field name, and each description
        // passed to setup becomes one button in it.
        const int buttons = list.view().columnIndex(SmartListController::rowButtonsField());
        QVERIFY(buttons >= 0);
        QCOMPARE(list.view().column(buttons).buttons.size(), 2);
        QCOMPARE(list.view().column(buttons).buttons[1].hint, QStringLiteral("Dupliquer"));
        QVERIFY(list.view().column(list.column("nom")).readOnly);
        // The signals are emitted by hand with a source row and, for buttons, a position starting
        // at 0, so 1 means the second button.
        emit list.frame.GList()->rowButtonClicked(list.rowOfKey(5), 1);
        QCOMPARE(rowButtons, QList<int>{1});
        QCOMPARE(keys, QList<int>{5});
        emit list.frame.GList()->rowDoubleClicked(list.rowOfKey(5));
        // A double click has no callback of its own here: it arrives as the navigator's Edit
        // button, 9.
        QCOMPARE(navigator, QList<int>{9});
        // A list that could not open shows its "Create" button, which inserts.
        QVERIFY(!list.frame.SetupList(
            db.defaultTemplate("titres"), list.table.get(), "titres", "t", "Test\\titres",
            list.entity.addField, [](ListQueryBuilder &sender) { sender.AddWhere("1/0 = 1"); }, {},
            {}, {}, "slh_titres", {}, false));
        // The division by zero passes the parser and fails only when the query runs. Although a
        // list was open before, the frame now shows none.
        QVERIFY(!list.frame.isListShown());
        QCOMPARE(list.frame.bCreate()->text(), QStringLiteral("Créer"));
        list.frame.bCreate()->click();
        // This second setup passed an empty navigator callback, yet the button still reaches the
        // first one, as Insert (6) after the earlier Edit (9).
        QCOMPARE(navigator, QList<int>({9, 6}));
    }

    // The first four rows set a style property on the field nom. The last one uses no property: a
    // query column with the reserved name List_Highlight1 is enough.
    void cellStyles_data()
    {
        QTest::addColumn<QString>("style"); // which style column of nom is set
        QTest::addColumn<int>("expected");
        QTest::newRow("highlight line") << "highlight" << int(grid::CellStyleFlag::Highlight);
        QTest::newRow("grey out") << "greyout" << int(grid::CellStyleFlag::GreyItalic);
        QTest::newRow("error") << "error" << int(grid::CellStyleFlag::BoldRed);
        QTest::newRow("hard error") << "harderror" << int(grid::CellStyleFlag::RedBackground);
        QTest::newRow("List_Highlight1") << "list" << int(grid::CellStyleFlag::Highlight);
    }

    void cellStyles()
    {
        QFETCH(QString, style);
        QFETCH(int, expected);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "titres", notifier);
        // The name's column styled by a Boolean column: titles of project 1.
        const QString flag = QStringLiteral("t.idprojet = 1 AS isfirst");
        // The table was created for this test alone, so changing its field does not affect other
        // tests. It must happen before SetupList, which reads these properties.
        TSLField *nom = list.table->FindField("nom");
        if (style == QLatin1String("highlight"))
            nom->highlightline_fieldname = "isfirst";
        else if (style == QLatin1String("greyout"))
            nom->greyoutitem_fieldname = "isfirst";
        else if (style == QLatin1String("error"))
            nom->erroritem_fieldname = "isfirst";
        else if (style == QLatin1String("harderror"))
            nom->harderroritem_fieldname = "isfirst";
        const bool opened = list.frame.SetupList(
            db.defaultTemplate("titres"), list.table.get(), "titres", "t", "Test\\titres",
            [&](ListQueryBuilder &sender, QString &name) {
                // The frame asks for each field by name, and the callback may replace the name
                // with a full SQL expression. Names other than the two style columns go on to the
                // entity's own callback, so the rest of the list is built as usual.
                if (name == QLatin1String("isfirst"))
                    name = flag;
                else if (name == QLatin1String("List_Highlight1") && style == QLatin1String("list"))
                    name = QStringLiteral("t.idprojet = 1 AS List_Highlight1");
                else
                    list.entity.addField(sender, name);
            },
            {}, {}, {}, {}, "slh_titres", {}, false);
        QVERIFY(opened);
        for (const QString &hidden :
             {QStringLiteral("isfirst"), QStringLiteral("list_highlight1")}) {
            // A style column may be missing from the view when the row under test does not use it;
            // if present, it must not be visible. The second name is in lower case because
            // PostgreSQL folds unquoted aliases.
            const int column = list.column(hidden);
            QVERIFY(column < 0 || !list.view().visibleColumns().contains(column));
        }
        // Highlighting covers the whole row, while the other three styles mark only the cell of
        // the field that asked for them.
        const bool wholeRow = style == QLatin1String("highlight") || style == QLatin1String("list");
        // Title 1 belongs to project 1 and title 5 does not. With "error", title 1 has BoldRed on
        // nom and 0 on isrc; with "highlight" both cells are marked; title 5 has no style in
        // either case.
        for (int key : {1, 5}) {
            const int row = list.rowOfKey(key);
            const int onName = int(list.view().cellStyle(row, list.column("nom")));
            const int onIsrc = int(list.view().cellStyle(row, list.column("isrc")));
            QCOMPARE(onName, key == 1 ? expected : 0);
            QCOMPARE(onIsrc, key == 1 && wholeRow ? expected : 0);
        }
    }

    // The counterpart of the typed export: this one writes what the grid displays, so hidden style
    // columns are left out and values become text.
    void shownExportHoldsTheDisplayedTexts()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "contrats", notifier);
        QVERIFY(list.setup(db.defaultTemplate("contrats")));
        list.view().setColumnFilter("numero", grid::FilterOperator::BeginsWith, "C20");
        QTemporaryDir dir;
        const QString file = dir.filePath("contrats.xlsx");
        list.frame.setSaveFileNameProvider([file] { return file; });
        std::unique_ptr<QMenu> menu(list.frame.makeColumnMenu(0, nullptr));
        findAction(menu.get(), "Exporter en Excel (XLS)")->trigger();
        wb::Workbook workbook = wb::Workbook::open(file);
        const wb::Sheet &sheet = workbook.sheet(0);
        // The difference between the last and first row leaves out the header, so 4 means four
        // contracts whose number begins with C20.
        QCOMPARE(sheet.lastRow() - sheet.firstRow(), 4);
        QStringList headers;
        for (int c = sheet.firstColumn(); c <= sheet.lastColumn(); ++c)
            headers.append(sheet.cellAt(sheet.firstRow(), c).text());
        QVERIFY(!headers.contains("idcontrat_isdisabled"));
        QVERIFY(headers.contains(QStringLiteral("Nom artiste")));
        QCOMPARE(sheet.cellAt(sheet.firstRow() + 1, sheet.firstColumn()).valueKind(),
                 wb::CellKind::Text);
    }

    // Draws a grouped, filtered list with footer and group totals and saves it for a person to
    // look at. The test fails only if the window does not appear or the file cannot be written.
    void pictureOfTheSalesList()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListUnderTest list(db, "ventes", notifier);
        SetupSmartListFrame(list.frame);
        QVERIFY(list.setup(db.defaultTemplate("ventes")));
        list.view().setGroupFields({"nomdistributeur"});
        list.frame.GList()->setGroupByBoxVisible(true);
        list.frame.GList()->setFooterVisible(true);
        list.view().setFooterTotal(list.column("montant"), grid::TotalKind::Sum);
        list.view().setFooterTotal(list.column("qte"), grid::TotalKind::Sum);
        // The group total goes through the frame's grid and needs an existing group, so grouping
        // has to be set before this call.
        list.frame.GList()->applyTotal(list.column("montant"), list.view().topGroups()[0],
                                       grid::TotalKind::Sum);
        list.view().setColumnFilter("nompays", grid::FilterOperator::Contains, "an");
        // Expanded last, after grouping and filtering have settled which groups exist, so that the
        // rows inside them are in the picture.
        list.frame.GList()->expandAll();
        list.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.frame));
        // Leaves time for pending layout and paint events before the picture is taken.
        QTest::qWait(50);
        const QString file = QDir::current().filePath("catalogue_smartlist_sales.png");
        QVERIFY(list.frame.grab().save(file, "PNG"));
        qInfo("picture of the sales list: %s", qPrintable(file));
    }
};

QTEST_MAIN(TestSmartList)
#include "tst_smartlist.moc"
