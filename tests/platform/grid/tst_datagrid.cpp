// The grid widget driven as a user drives it: the filter row (at once or after a pause),
// header clicks, the check column, the navigator and its handler, row buttons, the
// focused row after a refresh, and the footer and group menus.
#include "platform/grid/datagrid.h"
#include "platform/grid/gridcolumnchooser.h"
#include "platform/grid/gridfilterrow.h"
#include "platform/grid/gridfooter.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/resultrowsource.h"
#include "tests/platform/grid/gridfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace grid;

// The table is filled once for the class, while each test, and each data row of a test, gets a new
// source and grid. Filters, sorting or selection set by one therefore don't reach the next.
class TestDataGrid : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;
    // Declared before the grid, which works on it through a plain pointer, so the source is also
    // the last of the two to be destroyed.
    std::unique_ptr<ResultRowSource> m_source;
    std::unique_ptr<DataGrid> m_grid;

    // Goes from the row as displayed to the source row, then to the model index, and returns the
    // cell's place in the viewport, ready for a mouse click. The column is a model column, which
    // can differ from the view's column number. A cell scrolled out of sight gives a point outside
    // the viewport, so scroll to it first.
    QRect cellRect(int viewRow, int modelColumn)
    {
        GridModel *model = m_grid->model();
        const QModelIndex index = model->indexOfRow(m_grid->view().sourceRow(viewRow));
        return m_grid->treeView()->visualRect(index.siblingAtColumn(modelColumn));
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_fixture.start();
    }

    void init()
    {
        m_source = std::make_unique<ResultRowSource>(m_fixture.rows());
        m_grid = std::make_unique<DataGrid>();
        // The key field lets a refresh find the focused record again by its idvente when its row
        // number has changed.
        m_grid->view().setKeyField(QStringLiteral("idvente"));
        m_grid->setSource(m_source.get());
        m_grid->resize(1000, 400);
        m_grid->show();
        // Clicks and cell rectangles need a window that is really shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    }

    void cleanup()
    {
        // The grid goes first because it still points to the source.
        m_grid.reset();
        m_source.reset();
    }

    void makesOneColumnPerField()
    {
        QCOMPARE(m_grid->view().columnCount(), 9);
        QCOMPARE(m_grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("titre"));
        QCOMPARE(m_grid->model()->rowCount(), 6);
        // The first row has the focus as soon as a source is set.
        QCOMPARE(m_grid->navigator()->infoText(), QStringLiteral("1 / 6"));
    }

    void filterRowAppliesAtOnceOrAfterThePause_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("at once") << 0;
        QTest::newRow("after 300 ms") << 300;
    }

    void filterRowAppliesAtOnceOrAfterThePause()
    {
        QFETCH(int, delay);
        m_grid->setFilterDelay(delay);
        m_grid->setFilterRowVisible(true);
        QLineEdit *edit = m_grid->filterRow()->editor(m_grid->view().columnIndex(u"titre"));
        QVERIFY(edit);
        QVERIFY(edit->isVisible());
        // Matches "Nuit blanche" and "nuit noire", so the comparison ignores case and two rows of
        // six remain.
        QTest::keyClicks(edit, QStringLiteral("nuit"));
        if (delay > 0) {
            // With a delay nothing may change right after the typing; the filter then applies by
            // itself, without another key. The 2000 ms limit leaves a slow machine ample time
            // beyond the 300 ms.
            QCOMPARE(m_grid->view().viewCount(), 6);
            QTRY_COMPARE_WITH_TIMEOUT(m_grid->view().viewCount(), 2, 2000);
        } else {
            QCOMPARE(m_grid->view().viewCount(), 2);
        }
        // The default text operator is "contains"; the filter box shows the filter.
        QVERIFY(m_grid->isFilterBoxShown());
        QCOMPARE(m_grid->navigator()->infoText(), QStringLiteral("1 / 2"));
        // Another operator from the button's menu.
        QToolButton *op = m_grid->filterRow()->operatorButton(m_grid->view().columnIndex(u"qte"));
        QVERIFY(op && op->menu());
        QAction *greater = nullptr;
        // Looks for the strict "greater than" by its caption and passes over entries that also
        // mention equality.
        for (QAction *a : op->menu()->actions()) {
            if (a->text().contains(QStringLiteral("supérieur à")) && !a->text().contains(u"égal"))
                greater = a;
        }
        QVERIFY(greater);
        greater->trigger();
        QLineEdit *qte = m_grid->filterRow()->editor(m_grid->view().columnIndex(u"qte"));
        // The conditions of the two columns add up: of the two "nuit" rows, with qte 10 and 3,
        // only the first is above 5.
        QTest::keyClicks(qte, QStringLiteral("5"));
        // Applies what was typed at once, so the delayed case needs no second wait.
        m_grid->applyPendingFilter();
        QCOMPARE(m_grid->view().viewCount(), 1);
        // A refresh keeps the filter and what the row shows.
        m_source->setResult(m_fixture.rows());
        QCOMPARE(m_grid->view().viewCount(), 1);
        QCOMPARE(m_grid->filterRow()->editor(m_grid->view().columnIndex(u"titre"))->text(),
                 QStringLiteral("nuit"));
    }

    void barsFollowSidewaysScrolling()
    {
        m_grid->setFilterRowVisible(true);
        // Narrower than the columns together, so that there is something to scroll.
        m_grid->resize(400, 300);
        QTest::qWait(20);
        QToolButton *note = m_grid->filterRow()->operatorButton(m_grid->view().columnIndex(u"note"));
        QHeaderView *header = m_grid->treeView()->header();
        const int section = m_grid->model()->modelColumn(m_grid->view().columnIndex(u"note"));
        m_grid->treeView()->horizontalScrollBar()->setValue(
            m_grid->treeView()->horizontalScrollBar()->maximum());
        // Shows that the scrolling took place. Without it the comparison below could pass with
        // button and header both still at their starting places.
        QVERIFY(header->sectionViewportPosition(section) < 300);
        // Polls because the button may be moved later than the header, once events are processed.
        QTRY_COMPARE(note->geometry().left(), header->sectionViewportPosition(section));
    }

    void headerClickSortsAndTogglesTheOrder()
    {
        QHeaderView *header = m_grid->treeView()->header();
        const int section = m_grid->model()->modelColumn(m_grid->view().columnIndex(u"qte"));
        // The position within the viewport already accounts for scrolling; five pixels in falls
        // inside the section.
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_grid->view().sort().first().order, Qt::AscendingOrder);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_grid->view().sort().first().order, Qt::DescendingOrder);
        // The largest qte is 20, on idvente 5. The row with a NULL qte must not come first in
        // descending order.
        QCOMPARE(m_grid->view().value(m_grid->view().sourceRow(0), m_grid->view().columnIndex(u"qte")).toInt(), 20);
    }

    void checkColumnSelectsRowsAndAll()
    {
        m_grid->setMultiSelect(true);
        GridTreeView *tree = m_grid->treeView();
        // In multi-select the check column is model column 0, and the data columns move one to the
        // right.
        const QRect third = cellRect(2, 0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, third.center());
        const QRect first = cellRect(0, 0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, first.center());
        // Clicks in the check column add up without Ctrl, and the selection keeps the order of the
        // clicks, not that of the rows: third row, then first.
        QCOMPARE(m_grid->view().selectedRows(), (std::vector<int>{2, 0}));
        // Ctrl+click on a data cell adds to the selection.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, cellRect(4, 2).center());
        QCOMPARE(m_grid->view().selectedRows(), (std::vector<int>{2, 0, 4}));
        // The header's check: every row; again: none.
        QHeaderView *header = tree->header();
        // Five pixels from the left edge falls in the check column's header. With three of six
        // rows selected the first click completes the selection; the second, with all selected,
        // empties it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
        QCOMPARE(m_grid->view().selectedCount(), 6);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
        QCOMPARE(m_grid->view().selectedCount(), 0);
    }

    void navigatorHandlerMayMarkAClickDone_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("expectedFocus"); // view row after "Next"
        QTest::newRow("handled by the window") << true << 0;
        QTest::newRow("left to the grid") << false << 1;
    }

    void navigatorHandlerMayMarkAClickDone()
    {
        QFETCH(bool, done);
        QFETCH(int, expectedFocus);
        QList<int> clicks;
        // The handler learns which button was clicked and may set handled to keep the grid from
        // acting. It captures locals by reference, so it must not be called once this function has
        // returned.
        m_grid->setNavigatorHandler([&](int button, bool &handled) {
            clicks.append(button);
            handled = done;
        });
        const int own = m_grid->navigator()->addButton(QStringLiteral("Dupliquer"));
        // Adding a caption that already exists returns the number of the existing button.
        QCOMPARE(m_grid->navigator()->addButton(QStringLiteral("Dupliquer")), own);
        m_grid->navigator()->button(GridNavigator::Next)->click();
        // Added buttons are numbered after the standard ones, so the first has the id
        // StandardCount + 0, which is 16.
        m_grid->navigator()->button(GridNavigator::StandardCount + own)->click();
        QCOMPARE(clicks, (QList<int>{GridNavigator::Next, 16 + own}));
        // The handler hears of both clicks either way. Next moves the focus from row 0 to row 1
        // only if left to the grid, and the added button moves nothing.
        QCOMPARE(m_grid->view().focusedViewRow(), expectedFocus);
    }

    void refreshKeepsTheFocusedRowInTheTree()
    {
        m_grid->setFocusedRow(3);
        QCOMPARE(m_grid->model()->sourceRowOf(m_grid->treeView()->currentIndex()), 3);
        // Source row 3 is idvente 4. In descending order that record is at source row 2, so
        // keeping the row number would land on idvente 3.
        m_source->setResult(m_fixture.connection->exec(
            QStringLiteral("SELECT * FROM lignes ORDER BY idvente DESC")));
        QCOMPARE(m_grid->view().focusedValue(u"idvente").toInt(), 4);
        // The view's focus and the tree's current index are kept separately and must still name
        // the same row after the refresh.
        QCOMPARE(m_grid->model()->sourceRowOf(m_grid->treeView()->currentIndex()),
                 m_grid->view().focusedRow());
    }

    void rowButtonsAndDoubleClick()
    {
        GridColumn buttons;
        buttons.kind = ColumnKind::Buttons;
        buttons.buttons = {RowButton{QIcon(), QStringLiteral("Ouvrir")},
                           RowButton{QIcon(), QStringLiteral("Copier")}};
        buttons.width = 80;
        m_grid->view().addColumn(buttons);
        QSignalSpy clicked(m_grid.get(), &DataGrid::rowButtonClicked);
        // The column was added last, so it is the model's last one.
        const int section = m_grid->model()->columnCount() - 1;
        // The nine data columns may push it out of sight, and a click there would miss.
        m_grid->treeView()->scrollTo(m_grid->model()->index(1, section));
        const QRect cell = cellRect(1, section);
        // The two buttons share the cell's width, so five pixels from the right edge hits the
        // second, "Copier", which is button 1.
        QTest::mouseClick(m_grid->treeView()->viewport(), Qt::LeftButton, {},
                          QPoint(cell.right() - 5, cell.center().y()));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).toInt(), 1);
        QCOMPARE(clicked.first().at(1).toInt(), 1);
        QSignalSpy doubled(m_grid.get(), &DataGrid::rowDoubleClicked);
        // Brings the left columns back into view after the scroll to the buttons.
        m_grid->treeView()->scrollTo(m_grid->model()->index(3, 1));
        const QPoint at = cellRect(3, 1).center();
        QTest::mouseClick(m_grid->treeView()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_grid->treeView()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().at(0).toInt(), 3);
    }

    void typingSearchesTheFocusedColumn()
    {
        GridTreeView *tree = m_grid->treeView();
        const int titre = m_grid->model()->modelColumn(m_grid->view().columnIndex(u"titre"));
        // The search runs in the column of the current cell, so that cell has to be in titre.
        tree->setCurrentIndex(m_grid->model()->indexOfRow(0).siblingAtColumn(titre));
        tree->setFocus();
        // Finds "Zénith", so the search ignores both case and accents.
        QTest::keyClicks(tree, QStringLiteral("zen"));
        QCOMPARE(m_grid->view().focusedValue(u"idvente").toInt(), 5);
        m_grid->setIncrementalSearch(false);
        // Keys typed within the keyboard interval continue the same search text. Waiting past it
        // makes "aube" a new search, which would find a row if the search were still on; the focus
        // staying on idvente 5 then proves it is off.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(tree, QStringLiteral("aube"));
        QCOMPARE(m_grid->view().focusedValue(u"idvente").toInt(), 5);
    }

    void columnChooserAndFilterBox()
    {
        GridView &view = m_grid->view();
        m_grid->showColumnChooser();
        auto *chooser = m_grid->findChild<GridColumnChooser *>();
        QVERIFY(chooser);
        QListWidgetItem *note = nullptr;
        // Items are recognised by the field name in their user data, not by the caption shown.
        for (int i = 0; i < chooser->list()->count(); ++i) {
            if (chooser->list()->item(i)->data(Qt::UserRole).toString() == QLatin1String("note"))
                note = chooser->list()->item(i);
        }
        QVERIFY(note);
        const int before = m_grid->model()->columnCount();
        // Unchecking takes effect at once, without closing the chooser: the column stays in the
        // view but is marked hidden, and the model drops it.
        note->setCheckState(Qt::Unchecked);
        QVERIFY(!view.column(view.columnIndex(u"note")).visible);
        QCOMPARE(m_grid->model()->columnCount(), before - 1);
        chooser->close();

        // The filter box: shown while a filter is set; its switch and its clear button.
        QVERIFY(!m_grid->isFilterBoxShown());
        view.setCodeFilter({FilterCondition{QStringLiteral("distributeur"), FilterOperator::Equal,
                                            QStringLiteral("Idol")}},
                           QStringLiteral("Distributeur Idol"));
        QVERIFY(m_grid->isFilterBoxShown());
        auto *active = m_grid->findChild<QCheckBox *>();
        QVERIFY(active && active->isChecked());
        // The check box suspends the filter without forgetting it: first all 6 rows, then again
        // the 2 of Idol.
        active->click();
        QCOMPARE(view.viewCount(), 6);
        active->click();
        QCOMPARE(view.viewCount(), 2);
        QLabel *text = nullptr;
        for (QLabel *label : m_grid->findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("Distributeur Idol"))
                text = label;
        }
        QVERIFY(text);
        QToolButton *clear = nullptr;
        for (QToolButton *button : m_grid->findChildren<QToolButton *>()) {
            if (button->toolTip() == QLatin1String("Effacer le filtre"))
                clear = button;
        }
        QVERIFY(clear);
        // Unlike the check box, this removes the filter itself, and the box hides with it.
        clear->click();
        QVERIFY(!view.hasFilter());
        QVERIFY(!m_grid->isFilterBoxShown());
        // In this mode the box stays even though no filter is set.
        m_grid->setFilterBoxMode(DataGrid::FilterBoxMode::Always);
        QVERIFY(m_grid->isFilterBoxShown());
    }

    void styleHook_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("strikeOut");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("foreground"); // colour name, empty: none
        QTest::addColumn<QString>("background");
        QTest::newRow("none") << int(CellStyleFlag::None) << false << false << false << "" << "";
        QTest::newRow("struck out") << int(CellStyleFlag::StruckOut) << true << false << false << "" << "";
        QTest::newRow("highlight") << int(CellStyleFlag::Highlight) << false << false << false << "" << "#c8c870";
        QTest::newRow("grey italic") << int(CellStyleFlag::GreyItalic) << false << true << false << "#808080" << "";
        QTest::newRow("bold red") << int(CellStyleFlag::BoldRed) << false << false << true << "#c00000" << "";
        QTest::newRow("red background") << int(CellStyleFlag::RedBackground) << false << false << false << "#ffffff" << "#d02020";
    }

    void styleHook()
    {
        QFETCH(int, style);
        QFETCH(bool, strikeOut);
        QFETCH(bool, italic);
        QFETCH(bool, bold);
        QFETCH(QString, foreground);
        QFETCH(QString, background);
        // The hook styles the third row only.
        m_grid->view().setStyleHook([style](int row, int) {
            return row == 2 ? CellStyle(CellStyleFlag(style)) : CellStyle();
        });
        GridModel *model = m_grid->model();
        const QModelIndex styled = model->indexOfRow(2).siblingAtColumn(1);
        const QModelIndex plain = model->indexOfRow(1).siblingAtColumn(1);
        // If no font is given, as may be for the style "none", this yields a default QFont, whose
        // three flags are all false as that row expects.
        const QFont font = model->data(styled, Qt::FontRole).value<QFont>();
        QCOMPARE(font.strikeOut(), strikeOut);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(font.bold(), bold);
        const QVariant fg = model->data(styled, Qt::ForegroundRole);
        // No brush at all is compared as an empty name, so it can't be mistaken for black.
        QCOMPARE(fg.isValid() ? fg.value<QBrush>().color().name() : QString(), foreground);
        const QVariant bg = model->data(styled, Qt::BackgroundRole);
        QCOMPARE(bg.isValid() ? bg.value<QBrush>().color().name() : QString(), background);
        // An unstyled cell must return no data rather than a default font, leaving the tree to use
        // its own.
        QVERIFY(!model->data(plain, Qt::FontRole).isValid());
        QVERIFY(!model->data(plain, Qt::BackgroundRole).isValid());
    }

    void groupsAlwaysExpanded()
    {
        m_grid->setGroupsAlwaysExpanded(true);
        m_grid->view().setGroupFields({QStringLiteral("distributeur")});
        GridModel *model = m_grid->model();
        // One top row per distributor: Believe, Idol and Orchard.
        QCOMPARE(model->rowCount(), 3);
        for (int g = 0; g < model->rowCount(); ++g)
            QVERIFY(m_grid->treeView()->isExpanded(model->index(g, 0)));
        // The user can't fold a group, and collapseAll() below must have no effect either.
        QVERIFY(!m_grid->treeView()->itemsExpandable());
        m_grid->collapseAll();
        QVERIFY(m_grid->treeView()->isExpanded(model->index(0, 0)));
        // The focused row inside a group is shown.
        m_grid->setFocusedRow(5);
        QCOMPARE(model->sourceRowOf(m_grid->treeView()->currentIndex()), 5);
    }

    // The remaining column is the number of group totals left after a sum on qte and then the
    // row's command on montant.
    void totalsCommands_data()
    {
        // On a group row: count replaces the column's group totals, sum replaces all.
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("remaining");
        QTest::newRow("count keeps the others") << "montant" << int(TotalKind::Count) << 2;
        QTest::newRow("sum clears the others") << "montant" << int(TotalKind::Sum) << 1;
        QTest::newRow("remove clears all") << "montant" << int(TotalKind::None) << 0;
    }

    void totalsCommands()
    {
        QFETCH(QString, second);
        QFETCH(int, kind);
        QFETCH(int, remaining);
        GridView &view = m_grid->view();
        view.setGroupFields({QStringLiteral("distributeur")});
        const int qte = view.columnIndex(u"qte");
        // Leaves one group total, the sum of qte. The second command then makes it 2 with count, 1
        // with a sum that replaces it, or 0 with None.
        m_grid->applyTotal(qte, view.topGroups()[0], TotalKind::Sum);
        m_grid->applyTotal(view.columnIndex(second), view.topGroups()[0], TotalKind(kind));
        QCOMPARE(view.groupTotals().size(), remaining);
        // The footer's commands touch only the column's footer total.
        m_grid->applyTotal(qte, -1, TotalKind::Count);
        QCOMPARE(view.footerTotal(qte), TotalKind::Count);
        // Count skips NULL: six rows, one without a qte, give 5.
        QCOMPARE(view.footerText(qte), QStringLiteral("5"));
        // The group totals must be as they were before the footer command.
        QCOMPARE(view.groupTotals().size(), remaining);
    }
};

// Widgets need a full QApplication, unlike the value tests.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
