#include "platform/ui/wizardmodel.h"

#include "platform/ui/languagemanager.h"

#include <algorithm>

namespace ui {

namespace {

ResourceString BackCaption("@Wizard.Back", "&Précédent");
ResourceString NextCaption("@Wizard.Next", "&Suivant");
ResourceString CancelCaption("@Wizard.Cancel", "Annuler");
ResourceString FinishCaption("@Wizard.Finish", "Terminer");
ResourceString HelpCaption("@Wizard.Help", "Aide");

const WizardModel::ButtonState NoButton;

} // namespace

WizardModel::WizardModel(QObject *parent)
    : QObject(parent)
{
    connect(&LanguageManager::instance(), &LanguageManager::languageChanged, this,
            [this] { emit changed(); });
}

QString WizardModel::buttonCaption(WizardButton which) const
{
    const QString &caption = button(which).caption;
    if (!caption.isEmpty())
        return caption;
    switch (which) {
    case WizardButton::Back:
        return BackCaption;
    case WizardButton::Next:
        return NextCaption;
    case WizardButton::Cancel:
        return CancelCaption;
    case WizardButton::Finish:
        return FinishCaption;
    case WizardButton::Help:
        break;
    }
    return HelpCaption;
}

int WizardModel::addPage(const QString &name, const QString &title, const QString &description)
{
    m_pages.append({name, title, description, true});
    if (m_current < 0)
        m_current = 0;
    emit changed();
    return int(m_pages.size()) - 1;
}

int WizardModel::indexOf(const QString &name) const
{
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).name == name)
            return i;
    }
    return -1;
}

void WizardModel::setPageVisible(const QString &name, bool visible)
{
    const int index = indexOf(name);
    if (index < 0 || m_pages[index].visible == visible)
        return;
    m_pages[index].visible = visible;
    emit changed();
}

void WizardModel::setPageTitle(const QString &name, const QString &title)
{
    const int index = indexOf(name);
    if (index < 0)
        return;
    m_pages[index].title = title;
    emit changed();
}

void WizardModel::setPageDescription(const QString &name, const QString &description)
{
    const int index = indexOf(name);
    if (index < 0)
        return;
    m_pages[index].description = description;
    emit changed();
}

bool WizardModel::isPageVisible(const QString &name) const
{
    const int index = indexOf(name);
    return index >= 0 && m_pages.at(index).visible;
}

QString WizardModel::currentPage() const
{
    return m_current >= 0 ? m_pages.at(m_current).name : QString();
}

bool WizardModel::setCurrentPage(const QString &name)
{
    const int index = indexOf(name);
    if (index < 0)
        return false;
    if (index == m_current)
        return true;
    bool allow = true;
    if (onPageChanging)
        onPageChanging(name, allow);
    if (!allow)
        return false;
    m_current = index;
    if (onPageChanged)
        onPageChanged();
    emit changed();
    return true;
}

int WizardModel::nextVisible(int from) const
{
    for (int i = from + 1; i < m_pages.size(); ++i) {
        if (m_pages.at(i).visible)
            return i;
    }
    return -1;
}

int WizardModel::previousVisible(int from) const
{
    for (int i = std::min(from, int(m_pages.size())) - 1; i >= 0; --i) {
        if (m_pages.at(i).visible)
            return i;
    }
    return -1;
}

WizardModel::ButtonState &WizardModel::buttonState(WizardButton which)
{
    return m_buttons[std::size_t(which)];
}

const WizardModel::ButtonState &WizardModel::button(WizardButton which) const
{
    return m_buttons[std::size_t(which)];
}

void WizardModel::setButtonCaption(WizardButton which, const QString &caption)
{
    buttonState(which).caption = caption;
    emit changed();
}

void WizardModel::setButtonVisible(WizardButton which, bool visible)
{
    if (buttonState(which).visible == visible)
        return;
    buttonState(which).visible = visible;
    emit changed();
}

void WizardModel::setButtonEnabled(WizardButton which, bool enabled)
{
    if (buttonState(which).enabled == enabled)
        return;
    buttonState(which).enabled = enabled;
    emit changed();
}

WizardModel::CustomButton *WizardModel::findCustom(const QString &name)
{
    for (CustomButton &custom : m_custom) {
        if (custom.name == name)
            return &custom;
    }
    return nullptr;
}

void WizardModel::addCustomButton(const QString &name, const QString &caption)
{
    if (findCustom(name))
        return;
    m_custom.append({name, ButtonState{caption, true, true}});
    emit changed();
}

const WizardModel::ButtonState &WizardModel::customButton(const QString &name) const
{
    for (const CustomButton &custom : m_custom) {
        if (custom.name == name)
            return custom.state;
    }
    return NoButton;
}

void WizardModel::setCustomButtonVisible(const QString &name, bool visible)
{
    CustomButton *custom = findCustom(name);
    if (!custom || custom->state.visible == visible)
        return;
    custom->state.visible = visible;
    emit changed();
}

void WizardModel::setCustomButtonEnabled(const QString &name, bool enabled)
{
    CustomButton *custom = findCustom(name);
    if (!custom || custom->state.enabled == enabled)
        return;
    custom->state.enabled = enabled;
    emit changed();
}

void WizardModel::setInfoPanelText(const QString &text)
{
    m_infoText = text;
    emit changed();
}

void WizardModel::setInfoPanelVisible(bool visible)
{
    if (m_infoVisible == visible)
        return;
    m_infoVisible = visible;
    emit changed();
}

void WizardModel::click(WizardButton which)
{
    if (!button(which).visible || !isButtonEnabled(which))
        return;
    bool handled = false;
    if (onButtonClick)
        onButtonClick(which, handled);
    if (handled)
        return;
    int target = -1;
    switch (which) {
    case WizardButton::Next:
        target = nextVisible(m_current);
        break;
    case WizardButton::Back:
        target = previousVisible(m_current);
        break;
    case WizardButton::Cancel:
    case WizardButton::Finish:
        emit closeRequested();
        return;
    case WizardButton::Help:
        return;
    }
    if (target >= 0)
        setCurrentPage(m_pages.at(target).name);
}

void WizardModel::clickCustomButton(const QString &name)
{
    const CustomButton *custom = findCustom(name);
    if (!custom || !custom->state.visible || !isCustomButtonEnabled(name))
        return;
    if (onCustomButtonClick)
        onCustomButtonClick(name);
}

void WizardModel::clickInfoPanel()
{
    if (!m_infoVisible || m_barDisabled > 0)
        return;
    bool handled = false;
    if (onInfoPanelClick)
        onInfoPanelClick(handled);
}

WizardModel::ButtonsDisabled::ButtonsDisabled(WizardModel &model)
    : m_model(model)
{
    if (m_model.m_barDisabled++ == 0)
        emit m_model.changed();
}

WizardModel::ButtonsDisabled::~ButtonsDisabled()
{
    if (--m_model.m_barDisabled == 0)
        emit m_model.changed();
}

bool WizardModel::isButtonEnabled(WizardButton which) const
{
    return m_barDisabled == 0 && button(which).enabled;
}

bool WizardModel::isCustomButtonEnabled(const QString &name) const
{
    return m_barDisabled == 0 && customButton(name).enabled;
}

} // namespace ui
