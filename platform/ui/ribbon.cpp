#include "platform/ui/ribbon.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int LargeIconSize = 24;
constexpr int SmallIconSize = 16;
constexpr int SmallButtonsPerColumn = 3;

QWidget *verticalLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

RibbonGroup::RibbonGroup(const QString &caption, QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);
    m_items = new QHBoxLayout;
    m_items->setSpacing(2);
    m_items->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addLayout(m_items, 1);
    m_caption = new QLabel(caption, this);
    m_caption->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_caption);
}

QString RibbonGroup::caption() const
{
    return m_caption->text();
}

void RibbonGroup::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QToolButton *RibbonGroup::makeButton(QAction *action, bool large)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    const int size = large ? LargeIconSize : SmallIconSize;
    button->setIconSize(QSize(size, size));
    button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    if (large)
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A tool button follows its action in all but visibility: hidden commands vanish too.
    button->setVisible(action->isVisible());
    connect(action, &QAction::visibleChanged, button,
            [button, action] { button->setVisible(action->isVisible()); });
    m_actions.append(action);
    return button;
}

void RibbonGroup::startNewColumn()
{
    m_smallColumn = nullptr;
    m_smallRow = 0;
}

QToolButton *RibbonGroup::addLargeButton(QAction *action)
{
    startNewColumn();
    QToolButton *button = makeButton(action, true);
    m_items->addWidget(button);
    return button;
}

QToolButton *RibbonGroup::addSmallButton(QAction *action)
{
    if (!m_smallColumn || m_smallRow >= SmallButtonsPerColumn) {
        m_smallColumn = new QGridLayout;
        m_smallColumn->setSpacing(0);
        m_smallColumn->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_items->addLayout(m_smallColumn);
        m_smallRow = 0;
    }
    QToolButton *button = makeButton(action, false);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_smallColumn->addWidget(button, m_smallRow++, 0);
    return button;
}

QList<QToolButton *> RibbonGroup::addButtonGroup(const QList<QAction *> &actions)
{
    if (!m_smallColumn || m_smallRow >= SmallButtonsPerColumn) {
        startNewColumn();
        m_smallColumn = new QGridLayout;
        m_smallColumn->setSpacing(0);
        m_smallColumn->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_items->addLayout(m_smallColumn);
    }
    auto *row = new QFrame(this);
    row->setFrameShape(QFrame::StyledPanel);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    QList<QToolButton *> buttons;
    for (QAction *action : actions) {
        QToolButton *button = makeButton(action, false);
        button->setParent(row);
        rowLayout->addWidget(button);
        buttons.append(button);
    }
    m_smallColumn->addWidget(row, m_smallRow++, 0, Qt::AlignLeft);
    return buttons;
}

QToolButton *RibbonGroup::addMenuButton(QMenu *menu)
{
    startNewColumn();
    QToolButton *button = makeButton(menu->menuAction(), true);
    button->setPopupMode(QToolButton::InstantPopup);
    m_items->addWidget(button);
    return button;
}

void RibbonGroup::addSeparator()
{
    startNewColumn();
    m_items->addWidget(verticalLine(this));
}

void RibbonGroup::addWidget(QWidget *widget)
{
    startNewColumn();
    widget->setParent(this);
    m_items->addWidget(widget);
}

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

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    m_applicationButton = new QToolButton(this);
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
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_tabs);
}

int Ribbon::addTab(const QString &caption)
{
    auto *page = new QWidget(m_tabs);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->setSpacing(4);
    pageLayout->addStretch(1);
    return m_tabs->addTab(page, caption);
}

void Ribbon::setTabCaption(int tab, const QString &caption)
{
    m_tabs->setTabText(tab, caption);
}

RibbonGroup *Ribbon::addGroup(int tab, const QString &caption)
{
    QWidget *page = m_tabs->widget(tab);
    Q_ASSERT(page);
    auto *pageLayout = static_cast<QHBoxLayout *>(page->layout());
    auto *group = new RibbonGroup(caption, page);
    // Groups go before the trailing stretch.
    pageLayout->insertWidget(pageLayout->count() - 1, group);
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

} // namespace ui
