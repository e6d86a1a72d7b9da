// Rows dragged out of a grid: what the payload holds (source window, lower-case field names,
// single-selection flag, typed rows in selection order) and how it reaches another window,
// dropped on its grid or handed on by the tab strip.
#include "platform/grid/datagrid.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/grid/rowspayload.h"
#include "platform/ui/childwindowarea.h"
#include "tests/platform/grid/gridfixture.h"

#include <QMdiSubWindow>
#include <QMimeData>
#include <QTabBar>
#include <QtTest>

using namespace grid;

namespace {

// A child window with a grid, taking rows dropped on its tab.
class RowsWindow : public QWidget, public ui::DropTarget
{
public:
    // Judges by the data alone and ignores the object passed with it.
    bool acceptsDrop(const QMimeData *data, QObject *) const override
    {
        return RowsPayload::canRead(data);
    }
    // Data that cannot be read adds nothing. The payload is copied into the list, so it can be
    // checked after the mime data is gone.
    void handleDrop(const QMimeData *data, QObject *) override
    {
        if (const auto payload = RowsPayload::fromMimeData(data))
            received.append(*payload);
    }
    QList<RowsPayload> received;
};

} // namespace

// Builds row payloads in two ways, directly from a GridView and through the model's mimeData, and
// follows them to a receiver: another grid's drop handler or a child window behind a tab. Drag
// events are constructed by hand and sent to the receiving widget, so no real drag has to run. The
// expected ids follow from the fixture's rows, where view row n holds idvente n + 1.
class TestPayload : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_fixture.start();
    }

    void payloadOfAView_data()
    {
        // Selected and focused are view rows, while ids are the idvente values expected in the
        // payload.
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<bool>("single");
        // Rows 4, 0, 2 give ids 5, 1, 3, in the order of selection and not of display. The focused
        // row 1 is left out because there is a selection.
        QTest::newRow("selection in its order") << QList<int>{4, 0, 2} << 1 << QList<int>{5, 1, 3} << false;
        // With nothing selected the focused row 3 stands in, giving id 4, and it counts as a
        // single selection.
        QTest::newRow("no selection: the focused row") << QList<int>{} << 3 << QList<int>{4} << true;
        QTest::newRow("one selected row") << QList<int>{5} << 0 << QList<int>{6} << true;
    }

    void payloadOfAView()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        QFETCH(QList<int>, ids);
        QFETCH(bool, single);
        // The quoted alias keeps its capitals in the result, so the test can show that the payload
        // lowers them. ORDER BY ties each view row to a known id.
        ResultRowSource source(m_fixture.connection->exec(
            QStringLiteral("SELECT idvente AS \"IdVente\", montant, datevente, note FROM lignes "
                           "ORDER BY idvente")));
        GridView view;
        view.setSource(&source);
        // Rows are selected one at a time, because the order of these calls is what the payload
        // must keep.
        for (int row : selected)
            view.setRowSelected(row, true);
        view.setFocusedRow(focused);
        QObject window;
        const RowsPayload payload = RowsPayload::fromView(view, &window);
        QCOMPARE(payload.sourceWindow.data(), &window);
        QCOMPARE(payload.columns, (QStringList{"idvente", "montant", "datevente", "note"}));
        QCOMPARE(payload.singleSelection, single);
        // Looks the field up in capitals although the column is stored as "idvente": the lookup
        // ignores case.
        QList<int> got;
        for (int r = 0; r < payload.rowCount(); ++r)
            got.append(payload.value(r, u"IDVENTE").toInt());
        QCOMPARE(got, ids);
        // An unknown field gives a null value and is not an error.
        QVERIFY(payload.value(0, u"nosuchfield").isNull());
    }

    void typedValues()
    {
        ResultRowSource source(m_fixture.rows());
        GridView view;
        view.setSource(&source);
        view.setFocusedRow(0);
        // No row is selected, so this takes the focused row; the source window may be null.
        const RowsPayload payload = RowsPayload::fromView(view, nullptr);
        QCOMPARE(payload.value(0, u"qte").type(), VarType::Int32);
        // Currency counts in ten-thousandths: 12.50 × 10000 = 125000.
        QCOMPARE(payload.value(0, u"montant").toCurrency(), Currency::fromRaw(125000));
        QCOMPARE(payload.value(0, u"datevente").type(), VarType::DateTime);
        QCOMPARE(payload.value(0, u"stream").toBool(), true);
        // A database NULL arrives as null, not as an empty string.
        QVERIFY(payload.value(0, u"note").isNull());
    }

    void dragFromOneGridDropOnAnother()
    {
        ResultRowSource left(m_fixture.rows());
        // No rows, but the same fields, so the drop lands on an empty grid.
        ResultRowSource right(m_fixture.rows(QStringLiteral("WHERE false")));
        QWidget leftWindow;
        // The grid is a child of leftWindow and also lives on the stack. It must be declared after
        // its parent so that it is destroyed first; otherwise the parent would try to delete it.
        DataGrid from(&leftWindow);
        from.setSource(&left);
        from.setRowDragEnabled(true);
        from.setMultiSelect(true);
        DataGrid to;
        to.setSource(&right);
        QList<QPair<QList<int>, bool>> drops;
        // Notes the ids and the copy flag of each drop; the last argument is not used here.
        to.setDropHandler([&](const RowsPayload &payload, bool copy, int) {
            QList<int> ids;
            for (int r = 0; r < payload.rowCount(); ++r)
                ids.append(payload.value(r, u"idvente").toInt());
            drops.append({ids, copy});
        });
        leftWindow.show();
        to.show();
        QVERIFY(QTest::qWaitForWindowExposed(&to));

        // Row 3 is selected before row 1, so the expected ids are 4, then 2.
        from.view().setRowSelected(3, true);
        from.view().setRowSelected(1, true);
        // Dragging a selected row takes the selection; the source window is the grid's.
        QTest::mousePress(from.treeView()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseRelease(from.treeView()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        const QModelIndex dragged = from.model()->indexOfRow(1);
        // One index is passed, but its row belongs to the selection, so the payload takes both
        // selected rows. mimeData returns a new object that the caller owns.
        std::unique_ptr<QMimeData> data(from.model()->mimeData({dragged}));
        const auto payload = RowsPayload::fromMimeData(data.get());
        QVERIFY(payload);
        QCOMPARE(payload->sourceWindow.data(), &leftWindow);
        // An unselected row alone.
        std::unique_ptr<QMimeData> single(from.model()->mimeData({from.model()->indexOfRow(5)}));
        // Row 5 is outside the selection, so it travels alone and the two selected rows stay
        // behind.
        QCOMPARE(RowsPayload::fromMimeData(single.get())->rowCount(), 1);

        // Item views receive their drag and drop events on the viewport, not on the view itself.
        QWidget *target = to.treeView()->viewport();
        // The first pass has no modifier and must report copy as false; the second holds Control
        // and must report true. Both actions are offered each time, so the modifier makes the
        // difference. The same data serves both drops, as the events do not own it.
        for (const auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(),
                                  Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(),
                            Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(target, &drop);
        }
        QCOMPARE(drops.size(), 2);
        QCOMPARE(drops[0].first, (QList<int>{4, 2}));
        QCOMPARE(drops[0].second, false);
        QCOMPARE(drops[1].second, true);

        // Other data is refused.
        QMimeData text;
        // Plain text, even if it looks like an id, is not a rows payload.
        text.setText(QStringLiteral("4"));
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &refused);
        QVERIFY(!refused.isAccepted());
    }

    void droppedOnATabOfTheStrip()
    {
        // Declared before the area, which owns the windows and through them the grid, so the rows
        // outlive the grid that reads them.
        ResultRowSource rows(m_fixture.rows());
        ui::ChildWindowArea area;
        area.resize(800, 600);
        auto *source = new QWidget;
        auto *grid = new DataGrid(source);
        grid->setSource(&rows);
        auto *target = new RowsWindow;
        area.addSubWindow(source)->show();
        area.addSubWindow(target)->show();
        area.setTabbed(true);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Makes the source window the active one, so the drop has to reach the target through its
        // tab and not because it is in front.
        area.setActiveSubWindow(area.subWindowList().at(0));
        grid->view().setRowSelected(2, true);
        // Names the child window as the source. A window inside an MDI area is not top-level, so
        // QWidget::window() would lead to the area instead.
        grid->model()->setDragSource(source);
        std::unique_ptr<QMimeData> data(grid->model()->mimeData({grid->model()->indexOfRow(2)}));

        QTabBar *bar = area.tabBar();
        // Tab 1 belongs to the target, the second window added.
        const QPoint overTarget = bar->tabRect(1).center();
        QDragEnterEvent enter(overTarget, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &enter);
        // The tab under the pointer decides who is asked, so acceptance is checked on the move,
        // with the pointer over the target's tab.
        QDragMoveEvent move(overTarget, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(overTarget), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(bar, &drop);
        QCOMPARE(target->received.size(), 1);
        QCOMPARE(target->received[0].sourceWindow.data(), source);
        // View row 2 holds idvente 3.
        QCOMPARE(target->received[0].value(0, u"idvente").toInt(), 3);
        QVERIFY(target->received[0].singleSelection);
    }
};

QTEST_MAIN(TestPayload)
#include "tst_payload.moc"
