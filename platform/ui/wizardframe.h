#pragma once

#include "platform/ui/wizardmodel.h"

#include <QHash>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {

// A wizard on screen: the current page's title and description at the top, its content in
// a stack, the info panel, and the button bar (custom buttons on the left, Back, Next,
// Cancel, Finish and Help on the right). It only shows its WizardModel and passes clicks to
// it; the model holds every rule.
class WizardFrame : public QWidget
{
    Q_OBJECT

public:
    explicit WizardFrame(WizardModel &model, QWidget *parent = nullptr);

    WizardModel &model() { return m_model; }
    // The content of a page, owned by the frame from then on.
    void setPageWidget(const QString &name, QWidget *content);
    QWidget *pageWidget(const QString &name) const { return m_contents.value(name); }

    // The buttons, named "bBack", "bNext", "bCancel", "bFinish", "bHelp" and, for a custom
    // one, its own name.
    QPushButton *buttonWidget(WizardButton which) const;
    QPushButton *customButtonWidget(const QString &name) const;

private:
    void refresh();
    void addMissingCustomButtons();

    WizardModel &m_model;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_info = nullptr;
    QHBoxLayout *m_customBar = nullptr;
    QHash<QString, QWidget *> m_contents;
    QHash<QString, QPushButton *> m_customButtons;
    QList<QPushButton *> m_buttons; // in the order of WizardButton
    QWidget *m_empty = nullptr;
};

} // namespace ui
