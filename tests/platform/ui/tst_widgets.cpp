/*
 * Drives the ribbon, the child window area, toasts and the button edit through their public calls
 * and through simulated mouse and drag events. Each test builds its own widgets, shows them where
 * visibility or real geometry matters, then reads the result back from accessors, signal spies or
 * geometry. The ribbon and drag tests wait for the window to be exposed before they click or
 * measure, since isVisible() and layout positions mean little earlier. Toasts are the exception to
 * this isolation: their list is static and shared by the process, so that test removes both of its
 * toasts before it ends.
 */
#include "platform/ui/buttonedit.h"
#include "platform/ui/childwindowarea.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/toast.h"
#include <QStyle>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// A child window that records the drops handed to it.
class DropChild : public QLabel, public ui::DropTarget
{
public:
    using QLabel::QLabel;
    // Decides on the format alone, so the payload is not read until the drop itself.
    bool acceptsDrop(const QMimeData *data, QObject *) const override
    {
        return data->hasFormat(QStringLiteral("application/x-mirvo-idtitre"));
    }
    void handleDrop(const QMimeData *data, QObject *) override
    {
        // Appending rather than overwriting makes a second delivery show up as a longer list;
        // comparing with a one-element list later proves exactly one drop.
        dropped.append(QString::fromUtf8(data->data(QStringLiteral("application/x-mirvo-idtitre"))));
    }
    QStringList dropped;
};

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void ribbonHoldsTabsGroupsAndActions()
    {
        ui::Ribbon ribbon;
        const int main = ribbon.addTab(QStringLiteral("Fonctions principales"));
        const int tools = ribbon.addTab(QStringLiteral("Utilitaires"));
        // These actions and the menu are declared after the ribbon, so they are destroyed before
        // it. The ribbon has to cope with actions that vanish while it still exists.
        QAction titles(QStringLiteral("Titres"));
        QAction supports(QStringLiteral("Supports"));
        QAction countries(QStringLiteral("Pays"));
        QAction import(QStringLiteral("Import de titres"));
        QMenu imports(QStringLiteral("Imports"));
        imports.addAction(&import);
        // The separator is there to show that it is left out of the group's action list below.
        imports.addSeparator();

        ui::RibbonGroup *base = ribbon.addGroup(main, QStringLiteral("Base de données"));
        base->addLargeButton(&titles);
        ui::RibbonGroup *mapping = ribbon.addGroup(main, QStringLiteral("Correspondances"));
        // The same action already has a large button in the first group; one action may be shown
        // by several buttons.
        mapping->addButtonGroup({&titles, &supports});
        mapping->addLargeButton(&countries);
        ui::RibbonGroup *menus = ribbon.addGroup(tools, QStringLiteral("Imports"));
        QToolButton *menuButton = menus->addMenuButton(&imports);

        QCOMPARE(ribbon.tabCount(), 2);
        QCOMPARE(ribbon.tabCaption(tools), QStringLiteral("Utilitaires"));
        QCOMPARE(ribbon.groups(main).size(), 2);
        QCOMPARE(ribbon.groups(main).at(1)->caption(), QStringLiteral("Correspondances"));
        QCOMPARE(mapping->actions(), (QList<QAction *>{&titles, &supports, &countries}));
        // A menu button reports the menu's own action first and then the entries inside the menu,
        // so code walking actions() reaches the commands hidden behind the button as well.
        QCOMPARE(menus->actions(), (QList<QAction *>{imports.menuAction(), &import}));
        QCOMPARE(menuButton->text(), QStringLiteral("Imports"));

        // Renaming keeps the index returned by addTab valid, so callers can hold on to it when
        // captions change.
        ribbon.setTabCaption(main, QStringLiteral("Main functions"));
        QCOMPARE(ribbon.tabCaption(main), QStringLiteral("Main functions"));
    }

    void ribbonButtonsFollowTheirActions()
    {
        ui::Ribbon ribbon;
        const int tab = ribbon.addTab(QStringLiteral("Fonctions principales"));
        QAction console(QStringLiteral("Console SQL"));
        QToolButton *button = ribbon.addGroup(tab, QStringLiteral("Général"))->addLargeButton(&console);
        ribbon.show();
        // isVisible() is true only once the parents are shown too, so the checks on the button
        // need the ribbon on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
        QVERIFY(button->isVisible());
        console.setVisible(false);
        QVERIFY(!button->isVisible());
        console.setText(QStringLiteral("SQL console"));
        QCOMPARE(button->text(), QStringLiteral("SQL console"));
        QSignalSpy triggered(&console, &QAction::triggered);
        // The button must be back on screen before the click, which is sent to the widget and not
        // to the action.
        console.setVisible(true);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
    }

    void ribbonGroupsShrinkRightmostFirstAndGrowBack()
    {
        using Size = ui::RibbonGroup::Size;
        ui::Ribbon ribbon;
        const int tab = ribbon.addTab(QStringLiteral("Fonctions principales"));
        QList<QAction *> actions;
        QList<ui::RibbonGroup *> groups;
        for (int g = 0; g < 3; ++g) {
            groups.append(ribbon.addGroup(tab, QStringLiteral("G%1").arg(g)));
            for (int b = 0; b < 6; ++b) {
                // The actions belong to the ribbon, which deletes them. They carry an icon because
                // a group at the small size drops its captions and would have nothing else to
                // show.
                actions.append(new QAction(ribbon.style()->standardIcon(QStyle::SP_DirIcon),
                                           QStringLiteral("Commande numéro %1").arg(b), &ribbon));
                groups.last()->addLargeButton(actions.last());
            }
        }
        const auto total = [&](const QList<Size> &sizes) {
            // This repeats the ribbon's own layout sums: 4 for the two margins plus 8 for the two
            // gaps between three groups, 12 in all. If the ribbon's margins or spacing change, the
            // one-pixel boundaries below move and this must follow.
            int sum = 2 * 2 + 4 * 2; // page margins and the spacing between groups
            for (int g = 0; g < 3; ++g)
                sum += groups[g]->widthAt(sizes[g]);
            return sum;
        };
        const QList<Size> large = {Size::Large, Size::Large, Size::Large};
        QVERIFY(groups[0]->widthAt(Size::Medium) < groups[0]->widthAt(Size::Large));
        QVERIFY(groups[0]->widthAt(Size::Small) < groups[0]->widthAt(Size::Medium));
        QCOMPARE(ribbon.sizesFor(tab, total(large)), large);
        // One pixel short of the exact fit costs a single step on a single group, the rightmost.
        QCOMPARE(ribbon.sizesFor(tab, total(large) - 1),
                 (QList<Size>{Size::Large, Size::Large, Size::Medium}));
        const QList<Size> medium = {Size::Medium, Size::Medium, Size::Medium};
        QCOMPARE(ribbon.sizesFor(tab, total(medium)), medium);
        // Narrower than all at the medium size: the rightmost loses its captions, and the
        // room left goes back to the leftmost groups while it lasts; no group could be larger.
        const QList<Size> narrow = ribbon.sizesFor(tab, total(medium) - 1);
        QCOMPARE(narrow[2], Size::Small);
        // Size counts upwards as groups get smaller, so "less or equal" means the left group is at
        // least as large as its neighbour.
        QVERIFY(narrow[0] <= narrow[1]);
        QVERIFY(total(narrow) <= total(medium) - 1);
        // Checks that no width is wasted: for each group below Large, going one step up, which is
        // one less in the enum, must overflow the same width of total(medium) - 1.
        for (int g = 0; g < 3; ++g) {
            if (narrow[g] == Size::Large)
                continue;
            QList<Size> larger = narrow;
            larger[g] = Size(int(narrow[g]) - 1);
            QVERIFY(total(larger) > total(medium) - 1);
        }
        // Ten pixels cannot even hold the 12 of margins and gaps. The answer is still the smallest
        // size for each group, not an empty list.
        QCOMPARE(ribbon.sizesFor(tab, 10),
                 (QList<Size>{Size::Collapsed, Size::Collapsed, Size::Collapsed}));

        // Applied on resizing: a collapsed group opens its whole content under its button, and
        // grows back when there is room again.
        ribbon.resize(10, 200);
        ribbon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ribbon));
        QCOMPARE(groups[2]->size(), Size::Collapsed);
        QVERIFY(groups[2]->collapsedButton()->isVisible());
        // The same button is followed through all three states: hidden in the collapsed group,
        // visible in the opened panel, and back in the ribbon. Its pointer must stay valid, so
        // collapsing may not recreate the buttons.
        QToolButton *button = groups[2]->buttons().first();
        QVERIFY(!button->isVisible());
        QTest::mouseClick(groups[2]->collapsedButton(), Qt::LeftButton);
        QVERIFY(groups[2]->collapsedPanel()->isVisible());
        QVERIFY(button->isVisible());
        QSignalSpy triggered(button->defaultAction(), &QAction::triggered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
        QVERIFY(!groups[2]->collapsedPanel()->isVisible()); // running a command closes it
        // total() counts only groups, gaps and page margins, so 50 more pixels leave slack for
        // anything around the page. The sizes are read right after the resize, so the new layout
        // must already be applied by then.
        ribbon.resize(total(large) + 50, 200);
        for (ui::RibbonGroup *group : groups)
            QCOMPARE(group->size(), Size::Large);
        QVERIFY(button->isVisible());
        // Growing back must also restore the caption under the icon, not just the button's
        // visibility.
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!groups[2]->collapsedButton()->isVisible());
    }

    void childAreaSwitchesBetweenTabsAndWindows()
    {
        ui::ChildWindowArea area;
        area.resize(800, 600);
        area.show();
        area.addSubWindow(new QLabel(QStringLiteral("a")))->show();
        area.addSubWindow(new QLabel(QStringLiteral("b")))->show();
        QVERIFY(!area.isTabbed());
        // There is no tab bar in window mode, so callers have to test the pointer before using it.
        QVERIFY(!area.tabBar());
        area.setTabbed(true);
        QVERIFY(area.isTabbed());
        QVERIFY(area.tabBar());
        QCOMPARE(area.tabBar()->count(), 2);
        area.setTabbed(false);
        area.tileVertically();
        const QList<QMdiSubWindow *> windows = area.subWindowList();
        QCOMPARE(windows.at(0)->geometry().top(), windows.at(1)->geometry().top());
        // QRect::right() is the last pixel inside, so windows that touch still pass: one covering
        // 0 to 399 has right 399 and its neighbour starts at 400.
        QVERIFY(windows.at(0)->geometry().right() < windows.at(1)->geometry().left());
        area.tileHorizontally();
        QCOMPARE(windows.at(0)->geometry().left(), windows.at(1)->geometry().left());
        QVERIFY(windows.at(0)->geometry().bottom() < windows.at(1)->geometry().top());
    }

    void dragOverATabActivatesItAndHandsOnTheDrop()
    {
        ui::ChildWindowArea area;
        area.resize(800, 600);
        area.show();
        auto *first = new DropChild(QStringLiteral("first"));
        auto *second = new DropChild(QStringLiteral("second"));
        area.addSubWindow(first)->show();
        area.addSubWindow(second)->show();
        area.setTabbed(true);
        QTabBar *bar = area.tabBar();
        QVERIFY(bar);
        // Starts from the second tab, so that a drag over the first one has an activation to
        // cause.
        area.setActiveSubWindow(area.subWindowList().at(1));

        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QMimeData data;
        data.setData(QStringLiteral("application/x-mirvo-idtitre"), "42");
        const QPoint overFirst = bar->tabRect(0).center();
        QDragEnterEvent enter(overFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The events go straight to the tab bar and are handled before sendEvent returns. No real
        // drag runs, and the child gets its drop only if the area passes it on.
        QCoreApplication::sendEvent(bar, &enter);
        QDragMoveEvent move(overFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(area.activeSubWindow()->widget(), first);

        QDropEvent drop(QPointF(overFirst), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &drop);
        QCOMPARE(first->dropped, QStringList{QStringLiteral("42")});
        QVERIFY(second->dropped.isEmpty());

        QMimeData other;
        other.setText(QStringLiteral("nothing for us"));
        // Data the child refuses still activates the tab: activation depends on the position,
        // acceptance on the child's answer.
        QDragEnterEvent refused(bar->tabRect(1).center(), Qt::CopyAction, &other, Qt::LeftButton,
                                Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &refused);
        QVERIFY(!refused.isAccepted());
        QCOMPARE(area.activeSubWindow()->widget(), second);

        // Over a tab's close button nothing is accepted and the active tab stays.
        QWidget *closeButton = bar->tabButton(0, QTabBar::RightSide);
        // Guards the next lines: tabButton returns null when the style puts the close button on
        // the other side.
        QVERIFY(closeButton);
        // Carries the data accepted earlier, so a refusal here can only come from the position.
        // The button is a child of the bar, so its geometry is already in the bar's coordinates.
        QDragEnterEvent overButton(closeButton->geometry().center(), Qt::CopyAction, &data,
                                   Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &overButton);
        QVERIFY(!overButton.isAccepted());
        QCOMPARE(area.activeSubWindow()->widget(), second);
    }

    void logoStaysCentred()
    {
        ui::ChildWindowArea area;
        QPixmap logo(100, 60);
        logo.fill(Qt::red);
        area.setLogo(logo);
        area.resize(500, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QRect viewport = area.viewport()->rect();
        // Half of the 100 by 60 logo is 50 by 30, so a 500 by 400 viewport would put its corner at
        // (200, 170). The viewport is measured instead of assumed because a frame may take part of
        // the area.
        QCOMPARE(area.logoPosition(),
                 QPoint(viewport.width() / 2 - 50, viewport.height() / 2 - 30));
        area.resize(60, 40);
        // A window's resize may arrive late, hence the retry. A viewport 60 wide then gives 60 / 2
        // - 50 = -20.
        QTRY_COMPARE(area.viewport()->width() < 100, true);
        viewport = area.viewport()->rect();
        // A smaller area shows the middle of the picture: the corner goes off to the top left.
        QCOMPARE(area.logoPosition(),
                 QPoint(viewport.width() / 2 - 50, viewport.height() / 2 - 30));
        QVERIFY(area.logoPosition().x() < 0);
    }

    void toastsStackAtTheBottomLeftAndExpire()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // QPointer turns null when a toast is deleted, which is how expiry is observed. The first
        // lasts 60 seconds to outlive the test, the second 50 milliseconds to expire during it.
        QPointer<ui::Toast> first =
            ui::Toast::showAlert(QStringLiteral("Nouvelle version"), QStringLiteral("Version 2"), 60000);
        QPointer<ui::Toast> second =
            ui::Toast::showAlert(QStringLiteral("Ajout"), QStringLiteral("Ajout effectué"), 50);
        QCOMPARE(ui::Toast::visibleToasts().size(), 2);
        QVERIFY(first->geometry().left() - screen.left() < 50);
        QVERIFY(screen.bottom() - first->geometry().bottom() < 50);
        // The newer toast goes above the older one, which keeps its place at the bottom.
        QVERIFY(second->geometry().bottom() < first->geometry().top());
        QTRY_VERIFY(second.isNull());
        QCOMPARE(ui::Toast::visibleToasts().size(), 1);
        first->close();
        // Closing by hand has to delete the toast as well; the retry allows for deletion from the
        // event loop.
        QTRY_VERIFY(first.isNull());
    }

    void buttonEditAddsEachCaptionOnce()
    {
        ui::ButtonEdit edit;
        const int lookup = edit.addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
        const int clear = edit.addButton(ui::ButtonEdit::ButtonKind::Clear, QStringLiteral("X"), {}, true);
        // The caption identifies a button: adding "..." again returns the first index, although
        // the kind differs, and the count stays at 2.
        QCOMPARE(edit.addButton(ui::ButtonEdit::ButtonKind::Glyph, QStringLiteral("...")), lookup);
        QCOMPARE(edit.buttonCount(), 2);
        QCOMPARE(edit.defaultButton(), clear);
        QSignalSpy clicked(&edit, &ui::ButtonEdit::buttonClicked);
        // Triggered in the reverse of the order they were added, so the reported indexes must come
        // from the button and not from a running count.
        edit.buttonAction(clear)->trigger();
        edit.buttonAction(lookup)->trigger();
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(0).at(0).toInt(), clear);
        QCOMPARE(clicked.at(1).at(0).toInt(), lookup);
    }
};

// Widgets need the QApplication that this macro creates. The moc output is included after it
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
