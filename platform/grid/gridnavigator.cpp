/*
 * Builds a row of tool buttons and a record counter, and reports clicks as numbers through
 * buttonClicked. The numbers tie everything together: standard buttons use their place in
 * m_standard, added buttons their place in m_own plus StandardCount, and button() turns a number
 * back into a widget for the setters and getters. Acting on a click is left to whoever receives
 * the signal, and the counter shows what setPosition was last given.
 */
#include "platform/grid/gridnavigator.h"

#include "platform/ui/languagemanager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace grid {

namespace {

const ui::ResourceString HintFirst("@Grid.NavFirst", "Premier");
const ui::ResourceString HintPriorPage("@Grid.NavPriorPage", "Page précédente");
const ui::ResourceString HintPrior("@Grid.NavPrior", "Précédent");
const ui::ResourceString HintNext("@Grid.NavNext", "Suivant");
const ui::ResourceString HintNextPage("@Grid.NavNextPage", "Page suivante");
const ui::ResourceString HintLast("@Grid.NavLast", "Dernier");
const ui::ResourceString HintInsert("@Grid.NavInsert", "Insérer");
const ui::ResourceString HintAppend("@Grid.NavAppend", "Ajouter à la fin");
const ui::ResourceString HintDelete("@Grid.NavDelete", "Supprimer");
const ui::ResourceString HintEdit("@Grid.NavEdit", "Modifier");
const ui::ResourceString HintPost("@Grid.NavPost", "Enregistrer");
const ui::ResourceString HintCancel("@Grid.NavCancel", "Annuler");
const ui::ResourceString HintRefresh("@Grid.NavRefresh", "Actualiser");
const ui::ResourceString HintSaveBookmark("@Grid.NavSaveBookmark", "Poser un signet");
const ui::ResourceString HintGotoBookmark("@Grid.NavGotoBookmark", "Aller au signet");
const ui::ResourceString HintFilter("@Grid.NavFilter", "Filtrer");

} // namespace

GridNavigator::GridNavigator(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    struct Standard
    {
        const ui::ResourceString *hint;
        QStyle::StandardPixmap pixmap;
        const char *glyph;
    };
    // The order must follow the Button enum, because the place in this table becomes the button's
    // number. SP_CustomBase marks an entry that has no standard icon and shows its glyph as text.
    const Standard standard[StandardCount] = {
        {&HintFirst, QStyle::SP_MediaSkipBackward, nullptr},
        {&HintPriorPage, QStyle::SP_MediaSeekBackward, nullptr},
        {&HintPrior, QStyle::SP_ArrowLeft, nullptr},
        {&HintNext, QStyle::SP_ArrowRight, nullptr},
        {&HintNextPage, QStyle::SP_MediaSeekForward, nullptr},
        {&HintLast, QStyle::SP_MediaSkipForward, nullptr},
        {&HintInsert, QStyle::SP_CustomBase, "+"},
        {&HintAppend, QStyle::SP_CustomBase, "++"},
        {&HintDelete, QStyle::SP_CustomBase, "\u2212"},
        {&HintEdit, QStyle::SP_CustomBase, "\u270e"},
        {&HintPost, QStyle::SP_DialogApplyButton, nullptr},
        {&HintCancel, QStyle::SP_DialogCancelButton, nullptr},
        {&HintRefresh, QStyle::SP_BrowserReload, nullptr},
        {&HintSaveBookmark, QStyle::SP_CustomBase, "\u2691"},
        {&HintGotoBookmark, QStyle::SP_CustomBase, "\u21b7"},
        {&HintFilter, QStyle::SP_CustomBase, "\u29e9"},
    };
    for (int b = 0; b < StandardCount; ++b) {
        const Standard &s = standard[b];
        QToolButton *button =
            makeButton(b, *s.hint,
                       s.pixmap == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(s.pixmap));
        if (s.glyph)
            button->setText(QString::fromUtf8(s.glyph));
        m_standard.append(button);
        m_layout->addWidget(button);
    }
    // Bookmarks and the filter button are rarely wanted.
    for (int b : {PriorPage, NextPage, Append, SaveBookmark, GotoBookmark, Filter})
        m_standard[b]->setVisible(false);
    // Buttons added later go into this inner layout, which keeps them between the standard buttons
    // and the counter.
    m_ownLayout = new QHBoxLayout;
    m_ownLayout->setSpacing(1);
    m_layout->addLayout(m_ownLayout);
    m_info = new QLabel(this);
    m_info->setContentsMargins(6, 0, 6, 0);
    m_layout->addWidget(m_info);
    m_layout->addStretch(1);
    updateInfo();
}

QToolButton *GridNavigator::makeButton(int number, const QString &hint, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setProperty("navigatorNumber", number);
    // The number is captured by value and fixed for the button's life, so the order of m_own must
    // not change afterwards.
    connect(button, &QToolButton::clicked, this, [this, number] { emit buttonClicked(number); });
    return button;
}

QToolButton *GridNavigator::button(int number) const
{
    if (number >= 0 && number < StandardCount)
        return m_standard[number];
    // Number 18 is the own button with index 2 (18 - 16). An unknown number gives nullptr, which
    // the setters take as nothing to do.
    const int own = number - StandardCount;
    return own >= 0 && own < m_own.size() ? m_own[own] : nullptr;
}

void GridNavigator::setButtonVisible(int number, bool visible)
{
    if (QToolButton *b = button(number))
        b->setVisible(visible);
}

bool GridNavigator::isButtonVisible(int number) const
{
    const QToolButton *b = button(number);
    // isHidden reflects the button's own setting, so the answer holds even while the navigator is
    // not on screen.
    return b && !b->isHidden();
}

void GridNavigator::setButtonEnabled(int number, bool enabled)
{
    if (QToolButton *b = button(number))
        b->setEnabled(enabled);
}

bool GridNavigator::isButtonEnabled(int number) const
{
    const QToolButton *b = button(number);
    return b && b->isEnabled();
}

void GridNavigator::setButtonHint(int number, const QString &hint)
{
    if (QToolButton *b = button(number))
        b->setToolTip(hint);
}

QString GridNavigator::buttonHint(int number) const
{
    const QToolButton *b = button(number);
    return b ? b->toolTip() : QString();
}

void GridNavigator::setButtonIcon(int number, const QIcon &icon)
{
    if (QToolButton *b = button(number)) {
        b->setIcon(icon);
        // A real icon replaces the glyph or letter; a null icon leaves the text, so the button
        // does not end up blank.
        if (!icon.isNull())
            b->setText(QString());
    }
}

void GridNavigator::setVisibleButtons(const QList<int> &buttons)
{
    for (int b = 0; b < StandardCount; ++b)
        m_standard[b]->setVisible(buttons.contains(b));
}

// The hint serves as the key: a second call with the same hint returns the existing button and
// leaves its icon alone. The result counts from 0 among the own buttons, so the third one added
// returns 2 but reports its clicks as 18. Changing a hint through setButtonHint also changes what
// later calls match.
int GridNavigator::addButton(const QString &hint, const QIcon &icon)
{
    for (int i = 0; i < m_own.size(); ++i) {
        if (m_own[i]->toolTip() == hint)
            return i;
    }
    const int index = int(m_own.size());
    QToolButton *b = makeButton(StandardCount + index, hint, icon);
    if (icon.isNull())
        b->setText(hint.left(1));
    m_own.append(b);
    m_ownLayout->addWidget(b);
    return index;
}

void GridNavigator::setInfoFormat(const QString &format)
{
    m_infoFormat = format;
    updateInfo();
}

void GridNavigator::setPosition(int recordIndex, int recordCount)
{
    m_index = recordIndex;
    m_count = recordCount;
    updateInfo();
}

// Both numbers are inserted as given, without an offset: index 3 and count 20 turn the default
// format into "3 / 20".
QString GridNavigator::infoText() const
{
    QString text = m_infoFormat;
    text.replace(QLatin1String("[RecordIndex]"), QString::number(m_index));
    text.replace(QLatin1String("[RecordCount]"), QString::number(m_count));
    return text;
}

void GridNavigator::updateInfo()
{
    m_info->setText(infoText());
    // An empty format removes the counter from the row altogether.
    m_info->setVisible(!m_infoFormat.isEmpty());
}

void GridNavigator::click(int number)
{
    // A disabled button stays silent, as with the mouse, but a hidden one still reports, since
    // visibility is not tested.
    if (QToolButton *b = button(number); b && b->isEnabled())
        emit buttonClicked(number);
}

} // namespace grid
