// Pictures of the kit as a user sees it: a grid of sales lines grouped by distributor, with
// footer and group totals, the filter row and a filter, banded headers and the check
// column; and a property grid with every editor. With MIRVO_SCREENSHOT_DIR set (for example
// under xvfb-run) the pictures are saved there as PNG files.
#include "platform/grid/datagrid.h"
#include "platform/grid/gridfilterrow.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/propertygrid.h"
#include "platform/grid/resultrowsource.h"
#include "tests/platform/grid/gridfixture.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

using namespace grid;

// Both tests read the table that initTestCase() extends, build one widget, show it, wait for its
// window and end in save(). They add no rows themselves, so neither depends on the other having
// run.
class TestScreenshots : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;

    // The check macros return from save() alone, not from the test that called it, so save() is
    // the last statement of each test.
    void save(QWidget &widget, const QString &name)
    {
        const QPixmap picture = widget.grab();
        QVERIFY(!picture.isNull());
        // grab() gives device pixels while size() is in logical ones: at a ratio of 2, a 1280 x
        // 800 widget makes a 2560 x 1600 picture.
        QCOMPARE(picture.size(), widget.size() * widget.devicePixelRatio());
        const QString folder = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
        // Without a folder the test still proves that the widget can be drawn; it just writes
        // nothing to disk.
        if (folder.isEmpty())
            return;
        // Also creates missing parent folders and accepts one that already exists, so repeated
        // runs can share the folder.
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(name);
        QVERIFY(picture.save(file, "PNG"));
        QVERIFY(QFileInfo(file).size() > 0);
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_fixture.start();
        // SQL arrays count from 1, hence 1 + g % n. For g = 1: key 11, 'Été indien', 'Idol',
        // quantity 2, amount 0.1370, price 0.05, 1 January at 09:00, stream false, note NULL. Keys
        // run from 11 to 70, and the values follow the column order of the table because the
        // insert names no columns.
        m_fixture.connection->exec(QStringLiteral(
            "INSERT INTO lignes SELECT 10 + g, (ARRAY['Nuit blanche', 'Été indien', 'Aube', "
            "'Zénith', 'Les jours heureux', 'Marée basse'])[1 + g % 6], "
            "(ARRAY['Believe', 'Idol', 'Orchard', 'Deezer'])[1 + g % 4], 1 + g % 17, "
            "round((g % 97) * 0.137, 4), (g % 23) * 0.05, timestamp '2024-01-01' + g * "
            "interval '9 hours', g % 3 = 0, CASE WHEN g % 5 = 0 THEN 'promo' END "
            "FROM generate_series(1, 60) g"));
    }

    void groupedGridWithTotalsAndFilterRow()
    {
        // Declared before the grid, which gets a pointer to it: locals are destroyed in reverse
        // order, so the source outlives the grid and its style hook.
        ResultRowSource source(m_fixture.rows());
        DataGrid grid;
        grid.resize(1280, 800);
        grid.view().setKeyField(QStringLiteral("idvente"));
        // The source must be set before the loop below, which expects to find a column for each
        // field of the table.
        grid.setSource(&source);
        GridView &view = grid.view();
        const struct
        {
            // Field names are plain ASCII and read as Latin-1; the other texts hold characters
            // such as ° and €, so they are read as UTF-8. Neighbours with the same band text sit
            // under one band.
            const char *field, *caption, *band, *format;
            int width;
        } columns[] = {
            {"idvente", "N°", "Vente", "", 60},
            {"titre", "Titre", "Vente", "", 200},
            {"distributeur", "Distributeur", "Vente", "", 120},
            {"qte", "Quantité", "Montants", "#,##0", 90},
            {"montant", "Montant", "Montants", "#,##0.00 €", 110},
            {"prix", "Prix unitaire", "Montants", "0.000", 110},
            {"datevente", "Date de vente", "Période", "dd/mm/yyyy hh:nn", 140},
            {"stream", "Streaming", "Période", "", 90},
            {"note", "Note", "Période", "", 120},
        };
        for (const auto &c : columns) {
            const int index = view.columnIndex(QString::fromLatin1(c.field));
            QVERIFY(index >= 0);
            // The reference writes straight into the view's column. The view hears of it through
            // columnChanged(), called once after the last property is set.
            GridColumn &column = view.columnRef(index);
            column.caption = QString::fromUtf8(c.caption);
            column.band = QString::fromUtf8(c.band);
            column.displayFormat = QString::fromUtf8(c.format);
            column.width = c.width;
            column.checkBox = column.fieldName == QLatin1String("stream");
            column.nullText = column.fieldName == QLatin1String("note") ? QStringLiteral("-∞")
                                                                        : QString();
            view.columnChanged(index);
        }
        // The column argument is ignored, so a row has one style across all its cells. The note is
        // tested first: a promo line without a quantity would be highlighted, not grey.
        view.setStyleHook([&view, &source](int row, int) {
            // Field indexes belong to the source and column indexes to the view. They are separate
            // numberings, so each lookup goes to its own object.
            const int note = source.fieldIndex(u"note");
            if (!source.isNull(row, note) && source.text(row, note) == QLatin1String("promo"))
                return CellStyle(CellStyleFlag::Highlight);
            if (view.value(row, view.columnIndex(u"qte")).isNull())
                return CellStyle(CellStyleFlag::GreyItalic);
            return CellStyle();
        });
        grid.setMultiSelect(true);
        grid.setFilterRowVisible(true);
        grid.setFooterVisible(true);
        grid.setGroupByBoxVisible(true);
        grid.navigator()->setVisibleButtons({GridNavigator::First, GridNavigator::Prior,
                                             GridNavigator::Next, GridNavigator::Last,
                                             GridNavigator::Insert, GridNavigator::Delete,
                                             GridNavigator::Edit, GridNavigator::Refresh});
        grid.navigator()->setButtonHint(GridNavigator::Insert, QStringLiteral("Ajouter"));
        grid.navigator()->addButton(QStringLiteral("Enregistrer la configuration des colonnes"));
        view.setFooterTotal(view.columnIndex(u"montant"), TotalKind::Sum);
        view.setFooterTotal(view.columnIndex(u"qte"), TotalKind::Sum);
        // Counting the key column puts the number of lines in the footer, next to the sums of the
        // other two columns.
        view.setFooterTotal(view.columnIndex(u"idvente"), TotalKind::Count);
        view.setGroupFields({QStringLiteral("distributeur")});
        view.addGroupTotal(QStringLiteral("montant"), TotalKind::Sum);
        view.addGroupTotal(QStringLiteral("qte"), TotalKind::Count);
        // The grouping is by distributor, so this sort orders the lines inside each group, latest
        // sale first.
        view.setSort({SortSpec{QStringLiteral("datevente"), Qt::DescendingOrder}});
        grid.show();
        // Typing and grabbing need a window that is really on screen, so the test fails here if it
        // never gets exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QLineEdit *filter = grid.filterRow()->editor(view.columnIndex(u"titre"));
        // Real key events in the titre editor, so the filter takes the same path as a user's
        // typing. It comes before expandAll() because a filter rebuilds the groups.
        QTest::keyClicks(filter, QStringLiteral("e"));
        grid.expandAll();
        view.selectAll(false);
        // Selection works on source rows, so view rows 1 and 2 are translated first; with sorting
        // and a filter the two numberings differ.
        view.setRowSelected(view.sourceRow(1), true);
        view.setRowSelected(view.sourceRow(2), true);
        QVERIFY(grid.isFilterBoxShown());
        // The title filter must leave at least one line to each of the four distributors, or a
        // group would be missing here.
        QCOMPARE(int(view.topGroups().size()), 4);
        // Runs the event loop for a moment so that pending layout and paint events are handled
        // before the picture is taken.
        QTest::qWait(50);
        save(grid, QStringLiteral("grid-grouped.png"));
    }

    void propertyGridWithEveryEditor()
    {
        // Declared before the property grid because the lookup row keeps a pointer to it. The
        // query must return the key and both fields that the lookup names.
        ResultRowSource titles(m_fixture.connection->exec(QStringLiteral(
            "SELECT idvente, titre, distributeur FROM lignes ORDER BY titre")));
        PropertyGrid grid;
        grid.resize(1280, 800);
        // Returns a reference into a growing vector, valid only until the next call, which may
        // move the elements. Each use below copies the row at once, either into the outer list or
        // into a local.
        auto add = [&](const char *name, const char *caption, const char *category,
                       EditorKind editor, const QString &format = QString()) -> PropertyRow & {
            static std::vector<PropertyRow> rows;
            PropertyRow row;
            row.name = QString::fromLatin1(name);
            row.caption = QString::fromUtf8(caption);
            row.category = QString::fromUtf8(category);
            row.editor = editor;
            row.format = format;
            rows.push_back(row);
            return rows.back();
        };
        std::vector<PropertyRow> rows;
        rows.push_back(add("nom", "Nom", "Identité", EditorKind::Text));
        rows.push_back(add("isrc", "ISRC", "Identité", EditorKind::Mask, QStringLiteral(">AA-AAA-99-99999;_")));
        rows.push_back(add("qte", "Quantité", "Identité", EditorKind::Integer));
        // A copy, because the choices have to be filled in before the row goes into the list; the
        // lookup and the first date are handled the same way.
        PropertyRow kind = add("type", "Type de support", "Identité", EditorKind::Choice);
        kind.choices = {PropertyChoice{QStringLiteral("Physique"), Variant(1)},
                        PropertyChoice{QStringLiteral("Numérique"), Variant(2)}};
        rows.push_back(kind);
        PropertyRow lookup = add("idvente", "Titre lié", "Identité", EditorKind::Lookup);
        lookup.lookupSource = &titles;
        lookup.lookupKey = QStringLiteral("idvente");
        lookup.lookupFields = {QStringLiteral("titre"), QStringLiteral("distributeur")};
        rows.push_back(lookup);
        rows.push_back(add("prix", "Prix", "Montants", EditorKind::Float, QStringLiteral("0.000")));
        rows.push_back(add("montant", "Montant", "Montants", EditorKind::Money));
        rows.push_back(add("taux", "Taux", "Montants", EditorKind::Percent));
        PropertyRow from = add("debut", "Du", "Période", EditorKind::Date, QStringLiteral("dd/mm/yyyy"));
        // The link is by row name and is set on the first date only. The row it names follows
        // directly, so the captions read "Du ... au ...".
        from.pairedWith = QStringLiteral("fin");
        rows.push_back(from);
        rows.push_back(add("fin", "au", "Période", EditorKind::Date, QStringLiteral("dd/mm/yyyy")));
        rows.push_back(add("duree", "Durée", "Période", EditorKind::Time));
        rows.push_back(add("actif", "Actif", "Période", EditorKind::CheckBox));
        // Rows go in before any value is set, since setValue() finds its row by name.
        for (const PropertyRow &row : rows)
            grid.addRow(row);
        grid.setValue(QStringLiteral("nom"), Variant(QStringLiteral("Les jours heureux")));
        grid.setValue(QStringLiteral("isrc"), Variant(QStringLiteral("FR-ABC-24-00001")));
        grid.setValue(QStringLiteral("qte"), Variant(1234));
        // The value of a choice, not its position or text: 2 selects "Numérique". The lookup below
        // likewise takes the key, 3, not a title.
        grid.setValue(QStringLiteral("type"), Variant(2));
        grid.setValue(QStringLiteral("idvente"), Variant(3));
        grid.setValue(QStringLiteral("prix"), Variant(0.125));
        // The raw number counts ten-thousandths: 12345678 is 1234.5678, which the money editor
        // must show rounded to two decimals, as checked below.
        grid.setValue(QStringLiteral("montant"), Variant(Currency::fromRaw(12345678)));
        grid.setValue(QStringLiteral("taux"), Variant(12.5));
        grid.setValue(QStringLiteral("debut"), Variant(DateTime::fromDate(QDate(2024, 1, 1))));
        grid.setValue(QStringLiteral("fin"), Variant(DateTime::fromDate(QDate(2024, 6, 30))));
        grid.setValue(QStringLiteral("duree"), Variant(0.00275));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The two paired dates still count as two rows, which makes twelve.
        QCOMPARE(grid.rowCount(), 12);
        QCOMPARE(qobject_cast<QLineEdit *>(grid.editor(QStringLiteral("montant")))->text(),
                 QStringLiteral("1 234,57 €"));
        QTest::qWait(50);
        save(grid, QStringLiteral("property-grid.png"));
    }
};

// Creates the application object that widgets need, then runs initTestCase() and the other private
// slots in the order of their declaration.
QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
