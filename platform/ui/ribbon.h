#pragma once

#include <QFrame>
#include <QList>
#include <QWidget>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace ui {

// One captioned group of a ribbon tab. Buttons are QToolButtons over QActions, so a button
// follows its action's text, icon, tip, enabled state and visibility.
class RibbonGroup : public QFrame
{
    Q_OBJECT

public:
    explicit RibbonGroup(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);

    QToolButton *addLargeButton(QAction *action);
    // Small buttons stack three to a column, as on a ribbon.
    QToolButton *addSmallButton(QAction *action);
    // Small buttons side by side in one row, drawn as one block.
    QList<QToolButton *> addButtonGroup(const QList<QAction *> &actions);
    // A large button that drops down `menu`; the menu's title is the button's caption.
    QToolButton *addMenuButton(QMenu *menu);
    void addSeparator();
    void addWidget(QWidget *widget);

    // The actions reachable from this group, menus included, in order.
    QList<QAction *> actions() const;

private:
    QToolButton *makeButton(QAction *action, bool large);
    void startNewColumn();

    QLabel *m_caption = nullptr;
    QHBoxLayout *m_items = nullptr;
    QGridLayout *m_smallColumn = nullptr;
    int m_smallRow = 0;
    QList<QAction *> m_actions;
};

// The main window's ribbon: an application menu button, a quick-access toolbar and tabs of
// groups.
class Ribbon : public QWidget
{
    Q_OBJECT

public:
    explicit Ribbon(QWidget *parent = nullptr);

    int addTab(const QString &caption);
    void setTabCaption(int tab, const QString &caption);
    RibbonGroup *addGroup(int tab, const QString &caption);

    int tabCount() const;
    QString tabCaption(int tab) const;
    QList<RibbonGroup *> groups(int tab) const;
    int currentTab() const;
    void setCurrentTab(int tab);

    QMenu *applicationMenu() const { return m_applicationMenu; }
    QToolButton *applicationButton() const { return m_applicationButton; }
    QToolBar *quickAccessBar() const { return m_quickAccess; }

private:
    QTabWidget *m_tabs = nullptr;
    QToolButton *m_applicationButton = nullptr;
    QMenu *m_applicationMenu = nullptr;
    QToolBar *m_quickAccess = nullptr;
};

} // namespace ui
