#include "platform/ui/wizardframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

const char *const ButtonNames[] = {"bBack", "bNext", "bCancel", "bFinish", "bHelp"};

} // namespace

WizardFrame::WizardFrame(WizardModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("wizardHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto *headerLayout = new QVBoxLayout(header);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("wizardTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_title->setFont(titleFont);
    m_description = new QLabel(header);
    m_description->setObjectName(QStringLiteral("wizardDescription"));
    m_description->setWordWrap(true);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_description);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("wizardPages"));
    m_empty = new QWidget(m_stack);
    m_stack->addWidget(m_empty);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("wizardInfoPanel"));
    m_info->setTextFormat(Qt::RichText);
    m_info->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_info, &QLabel::linkActivated, this, [this] { m_model.clickInfoPanel(); });

    auto *bar = new QHBoxLayout;
    m_customBar = new QHBoxLayout;
    bar->addLayout(m_customBar);
    bar->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(ButtonNames[i]));
        button->setAutoDefault(false);
        const auto which = WizardButton(i);
        connect(button, &QPushButton::clicked, this, [this, which] { m_model.click(which); });
        bar->addWidget(button);
        m_buttons.append(button);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(header);
    layout->addWidget(line);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(9, 6, 9, 0);
    body->addWidget(m_stack, 1);
    body->addWidget(m_info);
    body->addLayout(bar);
    layout->addLayout(body, 1);

    connect(&m_model, &WizardModel::changed, this, &WizardFrame::refresh);
    refresh();
}

void WizardFrame::setPageWidget(const QString &name, QWidget *content)
{
    if (QWidget *previous = m_contents.take(name)) {
        m_stack->removeWidget(previous);
        previous->deleteLater();
    }
    m_contents.insert(name, content);
    m_stack->addWidget(content);
    refresh();
}

QPushButton *WizardFrame::buttonWidget(WizardButton which) const
{
    return m_buttons.at(int(which));
}

QPushButton *WizardFrame::customButtonWidget(const QString &name) const
{
    return m_customButtons.value(name);
}

void WizardFrame::addMissingCustomButtons()
{
    for (const WizardModel::CustomButton &custom : m_model.customButtons()) {
        if (m_customButtons.contains(custom.name))
            continue;
        auto *button = new QPushButton(this);
        button->setObjectName(custom.name);
        button->setAutoDefault(false);
        const QString name = custom.name;
        connect(button, &QPushButton::clicked, this,
                [this, name] { m_model.clickCustomButton(name); });
        m_customBar->addWidget(button);
        m_customButtons.insert(custom.name, button);
    }
}

void WizardFrame::refresh()
{
    const int current = m_model.currentIndex();
    if (current >= 0) {
        const WizardModel::Page &page = m_model.page(current);
        m_title->setText(page.title);
        m_description->setText(page.description);
        m_description->setVisible(!page.description.isEmpty());
        m_stack->setCurrentWidget(m_contents.value(page.name, m_empty));
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        const auto which = WizardButton(i);
        const WizardModel::ButtonState &state = m_model.button(which);
        m_buttons[i]->setText(m_model.buttonCaption(which));
        m_buttons[i]->setVisible(state.visible);
        m_buttons[i]->setEnabled(m_model.isButtonEnabled(which));
    }
    addMissingCustomButtons();
    for (const WizardModel::CustomButton &custom : m_model.customButtons()) {
        QPushButton *button = m_customButtons.value(custom.name);
        button->setText(custom.state.caption);
        button->setVisible(custom.state.visible);
        button->setEnabled(m_model.isCustomButtonEnabled(custom.name));
    }
    m_info->setText(QStringLiteral("<a href=\"info\" style=\"color:#c00000; font-weight:bold\">") +
                    m_model.infoPanelText().toHtmlEscaped() + QStringLiteral("</a>"));
    m_info->setVisible(m_model.isInfoPanelVisible());
}

} // namespace ui
