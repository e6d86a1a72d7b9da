// Layouts in the settings: what is kept (order, widths, visibility, sort, groups, totals,
// filter box), what never is (the filter), and stored columns the rows no longer have.
#include "platform/grid/datagrid.h"
#include "platform/grid/layoutstore.h"
#include "platform/grid/resultrowsource.h"
#include "tests/platform/grid/gridfixture.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace grid;

// Saves layouts through LayoutStore into an ini file in a temporary directory, restores them into
// another view or grid, and compares the result. All tests write to the same file and are kept
// apart by their keys. What a restore gives depends on the stored layout and on the columns the
// target already has, so a source is set before each restore.
class TestLayout : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;
    // Holds the ini file shared by the tests, and is removed together with the test object.
    QTemporaryDir m_dir;

    // Opens the same file at each call and hands ownership to the caller. Destroying a QSettings
    // writes its pending changes, so a save in an inner block is on disk once the block ends. The
    // ini format keeps the test out of the user's own settings.
    std::unique_ptr<QSettings> settings()
    {
        return std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("layout.ini")),
                                           QSettings::IniFormat);
    }

    // Field names of the visible columns in display order, so one comparison checks both order and
    // visibility.
    QStringList shownFields(const GridView &view)
    {
        QStringList out;
        for (int c : view.visibleColumns())
            out.append(view.column(c).fieldName);
        return out;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        // Without a usable directory the settings would have nowhere to be written.
        QVERIFY(m_dir.isValid());
        m_fixture.start();
    }

    void roundTrip()
    {
        const QString key = QStringLiteral("Listes\\ListeVentes\\vlist|default");
        // Declared outside the block because both grids read from it.
        ResultRowSource source(m_fixture.rows());
        {
            DataGrid grid;
            grid.setSource(&source);
            GridView &view = grid.view();
            // Moving a column shifts the indexes of others, so each call below looks its column up
            // again by name.
            view.moveColumn(view.columnIndex(u"qte"), 0);
            view.setColumnWidth(view.columnIndex(u"titre"), 240);
            view.setColumnVisible(view.columnIndex(u"note"), false);
            view.setSort({SortSpec{QStringLiteral("montant"), Qt::DescendingOrder}});
            view.setGroupFields({QStringLiteral("distributeur")});
            view.setFooterTotal(view.columnIndex(u"montant"), TotalKind::Sum);
            view.addGroupTotal(QStringLiteral("qte"), TotalKind::Count);
            // Set just to show that it is not stored: "Zénith" does not contain "nuit", so a
            // restored filter would hide rows.
            view.setColumnFilter(QStringLiteral("titre"), FilterOperator::Contains, QStringLiteral("nuit"));
            grid.setFilterBoxMode(DataGrid::FilterBoxMode::Never);
            auto s = settings();
            // Saves the grid and not just its view, because the filter box mode belongs to the
            // grid.
            LayoutStore::save(grid, *s, key);
        }
        // A fresh grid, so the settings checked below can come from nowhere but the store.
        DataGrid grid;
        grid.setSource(&source);
        auto s = settings();
        QVERIFY(LayoutStore::restore(grid, *s, key));
        const GridView &view = grid.view();
        QCOMPARE(view.column(0).fieldName, QStringLiteral("qte"));
        QCOMPARE(view.column(view.columnIndex(u"titre")).width, 240);
        QVERIFY(!shownFields(view).contains(QStringLiteral("note")));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(view.sort(), (QList<SortSpec>{SortSpec{QStringLiteral("montant"), Qt::DescendingOrder}}));
        QCOMPARE(view.groupFields(), QStringList{QStringLiteral("distributeur")});
        QCOMPARE(view.footerTotal(view.columnIndex(u"montant")), TotalKind::Sum);
        QCOMPARE(view.groupTotals(), (QList<GroupTotal>{GroupTotal{QStringLiteral("qte"), TotalKind::Count}}));
        QCOMPARE(grid.filterBoxMode(), DataGrid::FilterBoxMode::Never);
        // Never the filter.
        QVERIFY(!view.hasFilter());
        QCOMPARE(view.viewCount(), 6);
    }

    void restoreFollowsTheRows_data()
    {
        // "sql" gives the rows at restore time, "missing" the stored fields those rows lack,
        // "shown" the expected column order.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("same fields")
            << "SELECT idvente, titre, qte FROM lignes"
            << QStringList{} << QStringList{"qte", "idvente", "titre"};
        QTest::newRow("a stored field is gone")
            << "SELECT idvente, qte FROM lignes"
            << QStringList{"titre"} << QStringList{"qte", "idvente"};
        // note comes first in the SELECT but is unknown to the stored layout, so it ends up last.
        QTest::newRow("a new field comes after the stored ones")
            << "SELECT note, idvente, titre, qte FROM lignes"
            << QStringList{} << QStringList{"qte", "idvente", "titre", "note"};
    }

    void restoreFollowsTheRows()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, shown);
        // The data tag makes the key differ for each case, for example "rows/same fields", so no
        // case restores another's layout.
        const QString key = QStringLiteral("rows/%1").arg(QTest::currentDataTag());
        {
            ResultRowSource source(m_fixture.connection->exec(
                QStringLiteral("SELECT idvente, titre, qte FROM lignes")));
            GridView view;
            view.setSource(&source);
            view.createColumnsFromSource();
            // Column 2 is qte, so the stored order becomes qte, idvente, titre.
            view.moveColumn(2, 0);
            view.setSort({SortSpec{QStringLiteral("titre"), Qt::AscendingOrder}});
            auto s = settings();
            LayoutStore::save(view, *s, key);
        }
        ResultRowSource source(m_fixture.connection->exec(sql));
        GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        auto s = settings();
        QStringList left;
        // A field that is gone does not make the restore fail; it is listed in left and the rest
        // is applied.
        QVERIFY(LayoutStore::restore(view, *s, key, &left));
        QCOMPARE(left, missing);
        QCOMPARE(shownFields(view), shown);
        // The stored sort is on titre, so it has to go exactly when titre is missing: empty in the
        // second case, kept in the other two.
        QCOMPARE(view.sort().isEmpty(), missing.contains(QStringLiteral("titre")));
    }

    void missingValuesLeaveTheGridAsItIs()
    {
        ResultRowSource source(m_fixture.rows());
        DataGrid grid;
        grid.setSource(&source);
        grid.setFilterBoxMode(DataGrid::FilterBoxMode::Always);
        auto s = settings();
        // With nothing stored under the key, restore returns false and leaves the mode alone.
        QVERIFY(!LayoutStore::restore(grid, *s, QStringLiteral("nothing/here")));
        QCOMPARE(grid.filterBoxMode(), DataGrid::FilterBoxMode::Always);
        // A layout without "ViewFilterBox" (written by another program) keeps the mode.
        LayoutStore::save(grid.view(), *s, QStringLiteral("nobox"));
        // Saving the view alone writes no filter box mode, yet the restore still succeeds.
        QVERIFY(LayoutStore::restore(grid, *s, QStringLiteral("nobox")));
        QCOMPARE(grid.filterBoxMode(), DataGrid::FilterBoxMode::Always);
    }

    void styleColumnsStayHidden()
    {
        ResultRowSource source(m_fixture.rows());
        GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        auto s = settings();
        LayoutStore::save(view, *s, QStringLiteral("style")); // every column shown
        // Flagged after the save, so the stored layout still says the column is shown; the flag
        // must win over it.
        view.columnRef(view.columnIndex(u"stream")).neverShown = true;
        view.setColumnVisible(view.columnIndex(u"stream"), false);
        QVERIFY(LayoutStore::restore(view, *s, QStringLiteral("style")));
        QVERIFY(!shownFields(view).contains(QStringLiteral("stream")));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
