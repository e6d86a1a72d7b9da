/*
 * Arranges captioned groups of commands on tabs and shrinks or widens the groups to suit the width
 * available. A group keeps an ordered list of entries and rebuilds its layout from it when an
 * entry is added, a command is shown or hidden, or its size changes. Widths per size are measured
 * on demand and cached; a caption or action change drops the cache and emits contentChanged, which
 * the ribbon answers with one deferred fit. That fit asks sizesFor for each tab's sizes, then
 * applies them with setSize. Collapsing a group moves its content widget into a popup panel.
 */
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int LargeIconSize = 24;
constexpr int SmallIconSize = 16;
constexpr int SmallButtonsPerColumn = 3;
// The page layout and the arithmetic of sizesFor both use this margin and the spacing below, so
// the computed total matches what the layout really takes.
constexpr int PageMargin = 2;
constexpr int GroupSpacing = 4;

QWidget *verticalLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The order of the enum is the index into m_widths, and sizesFor subtracts one to reach the next
// larger size: the values must stay contiguous, widest first.
int sizeIndex(RibbonGroup::Size size)
{
    return static_cast<int>(size);
}

} // namespace

RibbonButton::RibbonButton(QWidget *parent)
    : QToolButton(parent)
{
}

// Tries each blank and keeps the one whose longer side is shortest; on a tie the leftmost wins.
// "Voir le total" has 13 characters and blanks at 4 and 7, whose longer sides are 8 and 7, so it
// becomes "Voir le" over "total". A single word comes back unsplit.
QString RibbonButton::twoLines(const QString &text)
{
    const QString plain = text.simplified();
    int best = -1;
    int bestLength = int(plain.size());
    for (int i = 0; i < plain.size(); ++i) {
        if (plain.at(i) != QLatin1Char(' '))
            continue;
        const int longer = qMax(i, int(plain.size()) - i - 1);
        if (longer < bestLength) {
            bestLength = longer;
            best = i;
        }
    }
    if (best < 0)
        return plain;
    return plain.left(best) + QLatin1Char('\n') + plain.mid(best + 1);
}

// The reason is read from the action when the tip is asked for, so a change to the property needs
// no signal. Returning true keeps QToolButton from showing its own tip over this one.
bool RibbonButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && defaultAction()) {
        const QString reason = defaultAction()->property(DisabledReasonProperty).toString();
        if (!reason.isEmpty()) {
            const QString tip =
                toolTip().isEmpty() ? reason : toolTip() + QLatin1Char('\n') + reason;
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
            return true;
        }
    }
    return QToolButton::event(event);
}

// sizeHint and paintEvent both rely on this test; if they disagreed, a two-line caption would be
// drawn in a space measured for one line, or the reverse.
bool RibbonButton::wraps() const
{
    return toolButtonStyle() == Qt::ToolButtonTextUnderIcon && text().contains(QLatin1Char(' '));
}

QSize RibbonButton::sizeHint() const
{
    if (!wraps())
        return QToolButton::sizeHint();
    // As QToolButton measures itself, with the caption on two lines.
    ensurePolished();
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    QSize text = metrics.size(Qt::TextShowMnemonic, twoLines(option.text));
    text.rwidth() += metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    int width = qMax(option.iconSize.width(), text.width());
    const int height = option.iconSize.height() + 4 + text.height();
    // Only a split button has a separate arrow section that needs width of its own.
    if (popupMode() == QToolButton::MenuButtonPopup)
        width += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(width, height), this);
}

// The line break is put in the style option alone, so text() keeps the caption on one line and
// still follows the action.
void RibbonButton::paintEvent(QPaintEvent *event)
{
    if (!wraps() && !m_dropDown) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (wraps())
        option.text = twoLines(option.text);
    // The collapsed group button has no QMenu, its panel being opened by a click, so the style has
    // to be told to draw the menu mark.
    if (m_dropDown)
        option.features |= QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// Content, collapsed button and caption share one vertical layout, of which setSize shows either
// the button or the other two. The panel is a child of the group, which therefore owns it, but the
// Popup flag makes it a window of its own that closes on a click outside.
RibbonGroup::RibbonGroup(const QString &caption, QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(4, 2, 4, 2);
    m_outer->setSpacing(2);
    m_content = new QWidget(this);
    m_outer->addWidget(m_content, 1);
    m_collapsedButton = new RibbonButton(this);
    m_collapsedButton->setObjectName(QStringLiteral("collapsedGroupButton"));
    m_collapsedButton->setText(caption);
    m_collapsedButton->setIconSize(QSize(LargeIconSize, LargeIconSize));
    m_collapsedButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_collapsedButton->setAutoRaise(true);
    m_collapsedButton->setDropDown(true);
    m_collapsedButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_collapsedButton->hide();
    connect(m_collapsedButton, &QToolButton::clicked, this, &RibbonGroup::showPanel);
    m_outer->addWidget(m_collapsedButton, 1);
    m_caption = new QLabel(caption, this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_outer->addWidget(m_caption);
    m_panel = new QFrame(this, Qt::Popup);
    m_panel->setObjectName(QStringLiteral("collapsedGroupPanel"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    // Gives the still empty content its first layout.
    layOut();
}

QString RibbonGroup::caption() const
{
    return m_caption->text();
}

void RibbonGroup::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_collapsedButton->setText(caption);
    // The collapsed button carries the caption too, so the width of each size may have changed.
    std::fill(std::begin(m_widths), std::end(m_widths), -1);
    emit contentChanged();
}

// Shared by the functions that add buttons. It creates and connects the button but places nothing:
// the caller must append an entry and then call layOut.
RibbonButton *RibbonGroup::makeButton(QAction *action)
{
    auto *button = new RibbonButton(m_content);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // A tool button follows its action in all but visibility: hidden commands vanish too.
    button->setVisible(action->isVisible());
    connect(action, &QAction::visibleChanged, button, [this, button, action] {
        button->setVisible(action->isVisible());
        // Hidden buttons do not count towards a full column, so the stacking has to be worked out
        // again, not just the visibility.
        layOut();
        std::fill(std::begin(m_widths), std::end(m_widths), -1);
        emit contentChanged();
    });
    // QAction emits this for changes of text and icon but also of enabled state, so one command
    // may send it often; the deferred fit of the ribbon gathers these bursts.
    connect(action, &QAction::changed, this, [this] {
        std::fill(std::begin(m_widths), std::end(m_widths), -1);
        emit contentChanged();
    });
    // A command run from the panel of a collapsed group closes the panel.
    connect(action, &QAction::triggered, m_panel, &QWidget::hide);
    m_actions.append(action);
    return button;
}

// Large buttons stretch to the height of the group, while small ones keep their own height so that
// they can stack.
void RibbonGroup::styleButton(QToolButton *button, bool large, bool captioned) const
{
    const int icon = large ? LargeIconSize : SmallIconSize;
    button->setIconSize(QSize(icon, icon));
    if (!captioned)
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon
                                         : Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Preferred,
                          large ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

QToolButton *RibbonGroup::addLargeButton(QAction *action)
{
    RibbonButton *button = makeButton(action);
    m_entries.append({Kind::Large, {button}, nullptr});
    layOut();
    return button;
}

QToolButton *RibbonGroup::addSmallButton(QAction *action)
{
    RibbonButton *button = makeButton(action);
    m_entries.append({Kind::Small, {button}, nullptr});
    layOut();
    return button;
}

QList<QToolButton *> RibbonGroup::addButtonGroup(const QList<QAction *> &actions)
{
    auto *row = new QFrame(m_content);
    row->setFrameShape(QFrame::StyledPanel);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    QList<QToolButton *> buttons;
    for (QAction *action : actions) {
        RibbonButton *button = makeButton(action);
        // Reparenting hides a widget, so the visibility of the action has to be applied again
        // after the button moves into the row.
        button->setParent(row);
        button->setVisible(action->isVisible());
        rowLayout->addWidget(button);
        buttons.append(button);
    }
    // The row is one entry and is stacked as one widget, so it takes a single place in a column
    // however many buttons it holds.
    m_entries.append({Kind::Row, buttons, row});
    layOut();
    return buttons;
}

QToolButton *RibbonGroup::addMenuButton(QMenu *menu)
{
    RibbonButton *button = makeButton(menu->menuAction());
    button->setPopupMode(QToolButton::InstantPopup);
    // Choosing an item triggers that item's action, not the menu's own action connected in
    // makeButton, so the panel needs this second connection to close.
    connect(menu, &QMenu::triggered, m_panel, &QWidget::hide);
    m_entries.append({Kind::Large, {button}, nullptr});
    layOut();
    return button;
}

void RibbonGroup::addSeparator()
{
    m_entries.append({Kind::Separator, {}, verticalLine(m_content)});
    layOut();
}

// The widget becomes a child of the content and moves with it into the panel. It looks the same at
// the three uncollapsed sizes, so only collapsing can make it narrower.
void RibbonGroup::addWidget(QWidget *widget)
{
    widget->setParent(m_content);
    widget->show();
    m_entries.append({Kind::Widget, {}, widget});
    layOut();
}

// A menu's own action comes before its items. Only one level is opened: a submenu is listed, its
// items are not.
QList<QAction *> RibbonGroup::actions() const
{
    QList<QAction *> all;
    for (QAction *action : m_actions) {
        all.append(action);
        if (QMenu *menu = action->menu()) {
            for (QAction *item : menu->actions()) {
                if (!item->isSeparator())
                    all.append(item);
            }
        }
    }
    return all;
}

QList<QToolButton *> RibbonGroup::buttons() const
{
    QList<QToolButton *> all;
    for (const Entry &entry : m_entries)
        all.append(entry.buttons);
    return all;
}

// Rebuilds the arrangement from m_entries, whose order is the order on screen. It must run after
// each change to the entries or to m_size.
void RibbonGroup::layOut()
{
    // The content keeps its large arrangement inside the panel of a collapsed group.
    const Size size = m_size == Size::Collapsed ? Size::Large : m_size;
    // Deleting the layout also deletes its nested columns but not the widgets, which belong to the
    // content or to a row. The old layout has to go first, since a widget accepts only one.
    delete m_content->layout();
    auto *items = new QHBoxLayout(m_content);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(2);
    items->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QVBoxLayout *column = nullptr;
    int inColumn = 0;
    // Puts a widget in the current column, or opens a new one when there is none or it is full:
    // five visible small buttons give a column of three and one of two.
    const auto stack = [&](QWidget *widget) {
        if (!column || inColumn >= SmallButtonsPerColumn) {
            column = new QVBoxLayout;
            column->setSpacing(0);
            column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            items->addLayout(column);
            inColumn = 0;
        }
        column->addWidget(widget, 0, Qt::AlignLeft);
        // A hidden command takes no place in its column.
        if (!widget->isHidden())
            ++inColumn;
    };
    // Makes the next stacked widget start a new column, so that nothing slips back to the left of
    // a large button, separator or added widget.
    const auto endColumn = [&] {
        column = nullptr;
        inColumn = 0;
    };

    for (const Entry &entry : std::as_const(m_entries)) {
        switch (entry.kind) {
        case Kind::Large:
            if (size == Size::Large) {
                endColumn();
                styleButton(entry.buttons.first(), true, true);
                items->addWidget(entry.buttons.first());
            } else {
                // Below the large size this button stacks with its small neighbours, keeping its
                // caption at Medium only.
                styleButton(entry.buttons.first(), false, size == Size::Medium);
                stack(entry.buttons.first());
            }
            break;
        case Kind::Small:
            // Small buttons look the same at Large and Medium, so a group made of them alone gains
            // nothing from the Medium step.
            styleButton(entry.buttons.first(), false, size != Size::Small);
            stack(entry.buttons.first());
            break;
        case Kind::Row:
            for (QToolButton *button : entry.buttons)
                styleButton(button, false, size != Size::Small);
            stack(entry.widget);
            break;
        case Kind::Separator:
            endColumn();
            items->addWidget(entry.widget);
            break;
        case Kind::Widget:
            endColumn();
            items->addWidget(entry.widget);
            break;
        }
    }
    // The collapsed button shows the icon of the group's first command.
    for (const Entry &entry : std::as_const(m_entries)) {
        // Separators and added widgets have no buttons and are passed over; a group without
        // buttons leaves the icon unset.
        if (!entry.buttons.isEmpty()) {
            m_collapsedButton->setIcon(entry.buttons.first()->icon());
            break;
        }
    }
    // Applies the new layout at once, because widthAt reads the size hint straight after a change
    // of size.
    items->activate();
}

void RibbonGroup::setSize(Size size)
{
    if (size == m_size)
        return;
    const bool wasCollapsed = m_size == Size::Collapsed;
    const bool collapsed = size == Size::Collapsed;
    m_size = size;
    // The content moves only when the collapsed state changes. Reparenting hides it, hence the
    // show() in both branches.
    if (collapsed && !wasCollapsed) {
        m_outer->removeWidget(m_content);
        m_content->setParent(m_panel);
        m_panel->layout()->addWidget(m_content);
        m_content->show();
    } else if (!collapsed && wasCollapsed) {
        m_panel->hide();
        m_panel->layout()->removeWidget(m_content);
        m_content->setParent(this);
        // Position 0 puts the content back above the collapsed button and the caption.
        m_outer->insertWidget(0, m_content, 1);
        m_content->show();
    }
    m_collapsedButton->setVisible(collapsed);
    m_caption->setVisible(!collapsed);
    layOut();
    // Drops the cached hints of the outer layout; without this, widthAt could record the width of
    // the previous size.
    m_outer->invalidate();
    m_outer->activate();
}

// Measures by really taking the size, reading the hint and going back, then keeps the result until
// a change resets it to -1. The group ends at the size it had.
int RibbonGroup::widthAt(Size size)
{
    int &width = m_widths[sizeIndex(size)];
    if (width < 0) {
        const Size current = m_size;
        setSize(size);
        width = sizeHint().width();
        setSize(current);
    }
    return width;
}

void RibbonGroup::showPanel()
{
    // The panel takes its final size first, because its width is needed to keep it on the screen.
    m_panel->adjustSize();
    QPoint at = m_collapsedButton->mapToGlobal(QPoint(0, m_collapsedButton->height()));
    if (const QScreen *screen = m_collapsedButton->screen()) {
        const QRect available = screen->availableGeometry();
        // Shifts the panel left when it would pass the right edge: with right() at 1919, a panel
        // 300 wide under a button at 1800 opens at 1619. If it is wider than the screen, the left
        // edge wins.
        at.setX(qMax(available.left(), qMin(at.x(), available.right() - m_panel->width())));
    }
    m_panel->move(at);
    m_panel->show();
}

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    // The ignored horizontal policy lets the window be narrower than the ribbon's hint, which is
    // what gives fit something to do.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    // The ribbon may be narrower than its widest tab: the groups shrink instead.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    m_applicationButton = new QToolButton(this);
    m_applicationButton->setObjectName(QStringLiteral("applicationButton"));
    m_applicationButton->setPopupMode(QToolButton::InstantPopup);
    m_applicationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_applicationMenu = new QMenu(this);
    m_applicationButton->setMenu(m_applicationMenu);
    top->addWidget(m_applicationButton);
    m_quickAccess = new QToolBar(this);
    m_quickAccess->setIconSize(QSize(SmallIconSize, SmallIconSize));
    m_quickAccess->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    top->addWidget(m_quickAccess);
    top->addStretch(1);
    layout->addLayout(top);

    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(m_tabs);
}

QToolButton *Ribbon::addQuickAccessAction(QAction *action)
{
    auto *button = new RibbonButton(m_quickAccess);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(SmallIconSize, SmallIconSize));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A widget in a toolbar is shown or hidden through the action that addWidget returns, not
    // through the widget itself, so that action follows the command's visibility.
    QAction *item = m_quickAccess->addWidget(button);
    item->setVisible(action->isVisible());
    connect(action, &QAction::visibleChanged, item,
            [item, action] { item->setVisible(action->isVisible()); });
    return button;
}

int Ribbon::addTab(const QString &caption)
{
    auto *page = new QWidget(m_tabs);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setSizeConstraint(QLayout::SetNoConstraint);
    pageLayout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    pageLayout->setSpacing(GroupSpacing);
    // The stretch keeps the groups to the left, and addGroup counts on it being the last item.
    pageLayout->addStretch(1);
    return m_tabs->addTab(page, caption);
}

void Ribbon::setTabCaption(int tab, const QString &caption)
{
    m_tabs->setTabText(tab, caption);
}

// The tab must be one returned by addTab, whose page has the horizontal layout the cast expects.
RibbonGroup *Ribbon::addGroup(int tab, const QString &caption)
{
    QWidget *page = m_tabs->widget(tab);
    Q_ASSERT(page);
    auto *pageLayout = static_cast<QHBoxLayout *>(page->layout());
    auto *group = new RibbonGroup(caption, page);
    // Groups go before the trailing stretch.
    pageLayout->insertWidget(pageLayout->count() - 1, group);
    connect(group, &RibbonGroup::contentChanged, this, &Ribbon::scheduleFit);
    scheduleFit();
    return group;
}

int Ribbon::tabCount() const
{
    return m_tabs->count();
}

QString Ribbon::tabCaption(int tab) const
{
    return m_tabs->tabText(tab);
}

QList<RibbonGroup *> Ribbon::groups(int tab) const
{
    QList<RibbonGroup *> result;
    QWidget *page = m_tabs->widget(tab);
    if (!page)
        return result;
    QLayout *pageLayout = page->layout();
    for (int i = 0; i < pageLayout->count(); ++i) {
        // The trailing stretch has no widget, so the cast gives null and skips it.
        if (auto *group = qobject_cast<RibbonGroup *>(pageLayout->itemAt(i)->widget()))
            result.append(group);
    }
    return result;
}

int Ribbon::currentTab() const
{
    return m_tabs->currentIndex();
}

void Ribbon::setCurrentTab(int tab)
{
    m_tabs->setCurrentIndex(tab);
}

QWidget *Ribbon::tabPage(int tab) const
{
    return m_tabs->widget(tab);
}

// Computes sizes without applying them, although measuring may switch a group's size for a moment.
// If even the last step is too wide, the narrowest sizes reached are returned.
QList<RibbonGroup::Size> Ribbon::sizesFor(int tab, int width)
{
    const QList<RibbonGroup *> all = groups(tab);
    QList<RibbonGroup::Size> sizes(all.size(), RibbonGroup::Size::Large);
    const int available = width - 2 * PageMargin;
    const auto total = [&] {
        int sum = GroupSpacing * int(qMax<qsizetype>(0, all.size() - 1));
        for (qsizetype i = 0; i < all.size(); ++i)
            sum += all[i]->widthAt(sizes[i]);
        return sum;
    };
    // One step at a time, from the rightmost group leftwards, then the next step.
    bool fits = total() <= available;
    for (RibbonGroup::Size step :
         {RibbonGroup::Size::Medium, RibbonGroup::Size::Small, RibbonGroup::Size::Collapsed}) {
        for (qsizetype i = all.size() - 1; i >= 0 && !fits; --i) {
            // A step that gains nothing (a group of widgets) is not taken.
            if (all[i]->widthAt(step) < all[i]->widthAt(sizes[i]))
                sizes[i] = step;
            fits = total() <= available;
        }
    }
    // The room the last step left over goes back to the groups it still fits, leftmost first.
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Take widths of 300 large and 100 medium for the first group, 200 and 150 for the second,
        // and a ribbon of 404, so 400 available. Shrinking goes from 504 to 454, then 254. The
        // first group cannot grow back, as that makes 454, but the second can, at 304.
        while (sizes[i] != RibbonGroup::Size::Large) {
            const auto larger = static_cast<RibbonGroup::Size>(static_cast<int>(sizes[i]) - 1);
            const int grown = total() - all[i]->widthAt(sizes[i]) + all[i]->widthAt(larger);
            if (grown > available)
                break;
            sizes[i] = larger;
        }
    }
    return sizes;
}

// Handles hidden tabs too, since sizeHint takes the tallest page of all. Clearing the flag first
// turns a fit still queued by scheduleFit into a no-op.
void Ribbon::fit()
{
    m_fitPending = false;
    const int width = this->width();
    for (int tab = 0; tab < tabCount(); ++tab) {
        const QList<RibbonGroup *> all = groups(tab);
        const QList<RibbonGroup::Size> sizes = sizesFor(tab, width);
        for (qsizetype i = 0; i < all.size(); ++i)
            all[i]->setSize(sizes[i]);
        tabPage(tab)->layout()->invalidate();
    }
    updateGeometry();
}

void Ribbon::remeasure()
{
    for (int tab = 0; tab < tabCount(); ++tab) {
        for (RibbonGroup *group : groups(tab))
            group->setCaption(group->caption()); // forgets the measured widths
    }
    // Each setCaption above has asked for a deferred fit; this direct call replaces it.
    fit();
}

// Waits for the event loop, so that a run of changes, such as filling a tab with groups, costs a
// single fit.
void Ribbon::scheduleFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_fitPending)
            fit();
    });
}

// The height comes from the tallest page, so the ribbon does not change height when another tab is
// chosen.
QSize Ribbon::sizeHint() const
{
    int pages = 0;
    for (int tab = 0; tab < m_tabs->count(); ++tab)
        pages = qMax(pages, m_tabs->widget(tab)->sizeHint().height());
    const int top =
        qMax(m_applicationButton->sizeHint().height(), m_quickAccess->sizeHint().height()) + 2;
    return QSize(200, top + m_tabs->tabBar()->sizeHint().height() + pages + 2);
}

QSize Ribbon::minimumSizeHint() const
{
    return sizeHint();
}

void Ribbon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A fit can change the height and so cause another resize; testing the width alone avoids
    // fitting again for that.
    if (event->oldSize().width() != event->size().width())
        fit();
}

} // namespace ui
