#pragma once

#include <QFrame>
#include <QList>
#include <QToolButton>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace ui {

// A ribbon button: a large one writes a caption of several words on two lines under its icon.
class RibbonButton : public QToolButton
{
    Q_OBJECT

public:
    explicit RibbonButton(QWidget *parent = nullptr);

    // The property of an action that tells why the action cannot run (or, enabled, what it
    // lacks); the button's tip adds it to the action's own tip.
    static constexpr const char *DisabledReasonProperty = "disabledReason";

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The caption as a large button shows it: split at the blank that gives the shortest
    // longer line.
    static QString twoLines(const QString &text);
    // Draws the drop-down mark of a button that opens something under it.
    void setDropDown(bool dropDown) { m_dropDown = dropDown; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool wraps() const;

    bool m_dropDown = false;
};

// One captioned group of a ribbon tab. Buttons are tool buttons over QActions, so a button
// follows its action's text, icon, tip, enabled state and visibility.
//
// A group has four sizes, from the widest: large buttons; small buttons with captions, three
// to a column; small buttons without captions; collapsed into one drop-down button that shows
// the whole group, at its large size, under it.
class RibbonGroup : public QFrame
{
    Q_OBJECT

public:
    enum class Size { Large, Medium, Small, Collapsed };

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
    // Every button of the group, wherever it currently stands.
    QList<QToolButton *> buttons() const;

    Size size() const { return m_size; }
    void setSize(Size size);
    // The width the group takes at that size.
    int widthAt(Size size);

    // The drop-down button of the collapsed group, and the panel it opens.
    QToolButton *collapsedButton() const { return m_collapsedButton; }
    QFrame *collapsedPanel() const { return m_panel; }

signals:
    // A caption, a visibility or a text changed: the width of the sizes is to be measured again.
    void contentChanged();

private:
    enum class Kind { Large, Small, Row, Separator, Widget };
    struct Entry
    {
        Kind kind;
        QList<QToolButton *> buttons; // one, or the buttons of a row
        QWidget *widget = nullptr;    // the row, the separator or the added widget
    };

    RibbonButton *makeButton(QAction *action);
    void styleButton(QToolButton *button, bool large, bool captioned) const;
    void layOut();
    void showPanel();

    QVBoxLayout *m_outer = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_caption = nullptr;
    RibbonButton *m_collapsedButton = nullptr;
    QFrame *m_panel = nullptr;
    QList<Entry> m_entries;
    QList<QAction *> m_actions;
    Size m_size = Size::Large;
    int m_widths[4] = {-1, -1, -1, -1}; // measured widths per size; -1: to measure
};

// The main window's ribbon: an application menu button, a quick-access toolbar and tabs of
// groups. The groups of a tab that is wider than the ribbon shrink step by step, the rightmost
// first, and grow back when there is room again; the application button, the quick-access bar
// and the tab bar always stay in view.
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
    QWidget *tabPage(int tab) const;

    QMenu *applicationMenu() const { return m_applicationMenu; }
    QToolButton *applicationButton() const { return m_applicationButton; }
    QToolBar *quickAccessBar() const { return m_quickAccess; }
    QToolButton *addQuickAccessAction(QAction *action);

    // Sizes the groups of every tab for the ribbon's current width.
    void fit();
    // Measures the groups again (after texts changed), then fits them.
    void remeasure();
    // The sizes of the groups of a tab that fit within `width` pixels.
    QList<RibbonGroup::Size> sizesFor(int tab, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleFit();

    QTabWidget *m_tabs = nullptr;
    QToolButton *m_applicationButton = nullptr;
    QMenu *m_applicationMenu = nullptr;
    QToolBar *m_quickAccess = nullptr;
    bool m_fitPending = false;
};

} // namespace ui
