/*
 * Extends Qt's MDI area with tiling, a logo painted behind the windows, and drops forwarded from
 * the tab strip. Switching to tabs installs an event filter on the strip. From then on a drag over
 * a tab activates that tab's window, and the drop goes to whichever window is active at release.
 * The drag handlers share the watched strip pointer, which is set when tabbed mode is turned on.
 */
#include "platform/ui/childwindowarea.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTabBar>

namespace ui {

ChildWindowArea::ChildWindowArea(QWidget *parent)
    : QMdiArea(parent)
{
    setTabsClosable(true);
    setTabsMovable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ChildWindowArea::setLogo(const QPixmap &logo)
{
    m_logo = logo;
    // The logo is painted on the viewport, so the repaint is requested there and not on the area
    // itself.
    viewport()->update();
}

bool ChildWindowArea::isTabbed() const
{
    return viewMode() == QMdiArea::TabbedView;
}

void ChildWindowArea::setTabbed(bool tabbed)
{
    // The mode has to change first: QMdiArea creates its strip on entering tabbed view, and
    // tabBar() returns nullptr outside it.
    setViewMode(tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    if (tabbed)
        watchTabBar();
}

QTabBar *ChildWindowArea::tabBar() const
{
    // Searching direct children keeps a tab bar inside some child window's content from being
    // taken for the strip.
    return isTabbed() ? findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ChildWindowArea::watchTabBar()
{
    QTabBar *bar = tabBar();
    if (!bar || bar == m_watchedTabBar)
        return;
    m_watchedTabBar = bar;
    // Without this the strip would get no drag events for the filter to see.
    bar->setAcceptDrops(true);
    bar->installEventFilter(this);
}

// Qt::Vertical gives side-by-side columns, Qt::Horizontal stacked rows. Hidden and minimised
// windows keep their place.
void ChildWindowArea::tile(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : subWindowList()) {
        if (window->isVisible() && !window->isMinimized())
            windows.append(window);
    }
    if (windows.isEmpty())
        return;
    const QRect area = viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows.at(i);
        // A maximised window must return to its normal state before it can take a tile's geometry.
        window->showNormal();
        if (orientation == Qt::Vertical) {
            // Integer division: 1000 pixels over 3 windows gives 333 each, with the last pixel
            // left uncovered.
            const int width = area.width() / count;
            window->setGeometry(i * width, 0, width, area.height());
        } else {
            const int height = area.height() / count;
            window->setGeometry(0, i * height, area.width(), height);
        }
    }
}

void ChildWindowArea::tileVertically()
{
    tile(Qt::Vertical);
}

void ChildWindowArea::tileHorizontally()
{
    tile(Qt::Horizontal);
}

void ChildWindowArea::cascade()
{
    cascadeSubWindows();
}

void ChildWindowArea::arrangeIcons()
{
    int x = 0;
    const int bottom = viewport()->height();
    for (QMdiSubWindow *window : subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // Icons sit on the bottom edge from left to right, each starting where the previous one
        // ended; the row does not wrap.
        window->move(x, bottom - size.height());
        x += size.width();
    }
}

QPoint ChildWindowArea::logoPosition() const
{
    const QRect area = viewport()->rect();
    return QPoint(area.width() / 2 - m_logo.width() / 2, area.height() / 2 - m_logo.height() / 2);
}

void ChildWindowArea::paintEvent(QPaintEvent *event)
{
    // The base class paints the background, so it has to run before the logo is drawn over it.
    QMdiArea::paintEvent(event);
    if (m_logo.isNull())
        return;
    QPainter painter(viewport());
    painter.drawPixmap(logoPosition(), m_logo);
}

bool ChildWindowArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedTabBar && handleTabBarDrag(event))
        return true;
    return QMdiArea::eventFilter(watched, event);
}

bool ChildWindowArea::isOverTabButton(int tab, const QPoint &point) const
{
    // A tab may have a button on either side or none, hence the null check.
    for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide}) {
        const QWidget *button = m_watchedTabBar->tabButton(tab, side);
        if (button && button->isVisible() && button->geometry().contains(point))
            return true;
    }
    return false;
}

bool ChildWindowArea::handleTabBarDrag(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const QPoint point = drag->position().toPoint();
        const int tab = m_watchedTabBar->tabAt(point);
        if (tab < 0 || isOverTabButton(tab, point)) {
            drag->ignore();
            return true;
        }
        // Tabs can be reordered: let the tab strip pick its own window.
        m_watchedTabBar->setCurrentIndex(tab);
        QMdiSubWindow *window = activeSubWindow();
        if (!window) {
            drag->ignore();
            return true;
        }
        // DropTarget is not a QWidget, so this cross-cast yields nullptr for content that does not
        // implement it, and the drag is refused.
        auto *target = dynamic_cast<DropTarget *>(window->widget());
        if (target && target->acceptsDrop(drag->mimeData(), drag->source()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // No position is looked up here: the last drag move already activated the window under the
        // pointer. The target is asked again before it receives the data.
        QMdiSubWindow *window = activeSubWindow();
        auto *target = window ? dynamic_cast<DropTarget *>(window->widget()) : nullptr;
        if (target && target->acceptsDrop(drop->mimeData(), drop->source())) {
            target->handleDrop(drop->mimeData(), drop->source());
            drop->acceptProposedAction();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace ui
