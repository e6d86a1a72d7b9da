#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace ui {

// The buttons of a wizard's bar, at its right end.
enum class WizardButton { Back, Next, Cancel, Finish, Help };

// The rules of a wizard without its widgets: the pages in order (hidden ones skipped by Back
// and Next), the current page, the state of every button, custom buttons at the left end of
// the bar, and an info panel above it. The owner decides what a click does through its hooks;
// a click the owner leaves unhandled gets the wizard's own behaviour: Next to the next visible
// page, Back to the previous one, Cancel and Finish ask for the window to close, Help nothing.
// WizardFrame shows it; tests drive it directly.
class WizardModel : public QObject
{
    Q_OBJECT

public:
    struct Page
    {
        QString name;
        QString title;
        QString description;
        bool visible = true;
    };

    struct ButtonState
    {
        QString caption;
        bool visible = true;
        bool enabled = true;
    };

    struct CustomButton
    {
        QString name;
        ButtonState state;
    };

    explicit WizardModel(QObject *parent = nullptr);

    // Pages. The first page added becomes the current one.
    int addPage(const QString &name, const QString &title, const QString &description = {});
    int pageCount() const { return int(m_pages.size()); }
    const Page &page(int index) const { return m_pages.at(index); }
    int indexOf(const QString &name) const;
    void setPageVisible(const QString &name, bool visible);
    void setPageTitle(const QString &name, const QString &title);
    void setPageDescription(const QString &name, const QString &description);
    bool isPageVisible(const QString &name) const;

    int currentIndex() const { return m_current; }
    QString currentPage() const;
    // Goes to the page, visible or not, unless the page-changing hook vetoes it; the
    // page-changed hook follows a change. True when the page is shown.
    bool setCurrentPage(const QString &name);
    // The next (previous) visible page after (before) the index, or -1.
    int nextVisible(int from) const;
    int previousVisible(int from) const;

    // Buttons of the bar. A caption left empty shows the button's own text ("&Suivant"...)
    // in the current language.
    const ButtonState &button(WizardButton which) const;
    QString buttonCaption(WizardButton which) const;
    void setButtonCaption(WizardButton which, const QString &caption);
    void setButtonVisible(WizardButton which, bool visible);
    void setButtonEnabled(WizardButton which, bool enabled);

    // Custom buttons, left of the standard ones, in the order added.
    void addCustomButton(const QString &name, const QString &caption);
    const QList<CustomButton> &customButtons() const { return m_custom; }
    const ButtonState &customButton(const QString &name) const;
    void setCustomButtonVisible(const QString &name, bool visible);
    void setCustomButtonEnabled(const QString &name, bool enabled);

    // The info panel: a line of text shown as a link above the buttons, hidden at first.
    void setInfoPanelText(const QString &text);
    QString infoPanelText() const { return m_infoText; }
    void setInfoPanelVisible(bool visible);
    bool isInfoPanelVisible() const { return m_infoVisible; }

    // What the user does.
    void click(WizardButton which);
    void clickCustomButton(const QString &name);
    void clickInfoPanel();

    // Every button, standard and custom, is disabled while one of these lives (the bar
    // during a long run); the states the owner sets meanwhile show once the last one ends.
    class ButtonsDisabled
    {
    public:
        explicit ButtonsDisabled(WizardModel &model);
        ~ButtonsDisabled();
        ButtonsDisabled(const ButtonsDisabled &) = delete;
        ButtonsDisabled &operator=(const ButtonsDisabled &) = delete;

    private:
        WizardModel &m_model;
    };
    // Whether the button can be clicked now: the owner's state, unless the bar is disabled.
    bool isButtonEnabled(WizardButton which) const;
    bool isCustomButtonEnabled(const QString &name) const;
    bool isBarDisabled() const { return m_barDisabled > 0; }

    // The owner's hooks. A click hook that sets `handled` replaces the wizard's own move; a
    // page-changing hook that clears `allow` keeps the current page.
    std::function<void(WizardButton which, bool &handled)> onButtonClick;
    std::function<void(const QString &newPage, bool &allow)> onPageChanging;
    std::function<void()> onPageChanged;
    std::function<void(const QString &name)> onCustomButtonClick;
    std::function<void(bool &handled)> onInfoPanelClick;

signals:
    // Something shown changed: pages, the current page, a button, the info panel.
    void changed();
    // Cancel or Finish left to the wizard: the window should close.
    void closeRequested();

private:
    ButtonState &buttonState(WizardButton which);
    CustomButton *findCustom(const QString &name);

    QList<Page> m_pages;
    int m_current = -1;
    std::array<ButtonState, 5> m_buttons;
    QList<CustomButton> m_custom;
    QString m_infoText;
    bool m_infoVisible = false;
    int m_barDisabled = 0;
};

} // namespace ui
