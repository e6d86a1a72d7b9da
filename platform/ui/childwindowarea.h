#pragma once

#include <QMdiArea>
#include <QPixmap>

class QMimeData;
class QTabBar;

namespace ui {

// A child window that takes drops handed on from the main window's tab strip.
class DropTarget
{
public:
    virtual ~DropTarget() = default;
    virtual bool acceptsDrop(const QMimeData *data, QObject *source) const = 0;
    virtual void handleDrop(const QMimeData *data, QObject *source) = 0;
};

// The main window's child-window area: overlapping windows or tabs, the arrangement
// commands, the program's logo centred on the empty background, and drags over a tab that
// bring its window to the front and hand the drop to it.
class ChildWindowArea : public QMdiArea
{
    Q_OBJECT

public:
    explicit ChildWindowArea(QWidget *parent = nullptr);

    void setLogo(const QPixmap &logo);
    QPixmap logo() const { return m_logo; }

    bool isTabbed() const;
    void setTabbed(bool tabbed);

    void tileVertically();
    void tileHorizontally();
    void cascade();
    // Lines minimised windows up along the bottom edge.
    void arrangeIcons();

    // The tab strip while tabbed, nullptr otherwise.
    QTabBar *tabBar() const;

    // Where the logo is drawn in the viewport for its current size.
    QPoint logoPosition() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchTabBar();
    bool handleTabBarDrag(QEvent *event);
    bool isOverTabButton(int tab, const QPoint &point) const;
    void tile(Qt::Orientation orientation);

    QPixmap m_logo;
    QTabBar *m_watchedTabBar = nullptr;
};

} // namespace ui
