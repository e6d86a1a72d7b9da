/*
 * Shows a dialog that gathers an issue report and sends it through an IssueReport. The constructor
 * builds the widgets, preselects severity and priority and wires the buttons, while fields() turns
 * the current widget contents into IssueReport::Fields. BCreateClick checks the input, fills in a
 * blank description, sends the issue and reports the outcome through the notifier. The dialog is
 * accepted once an issue has been created; a warning or an error leaves it open with the input
 * still in place.
 */
#include "admin/tfmantis.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const ui::ResourceString EmptySubject("@Mantis.Err_EmptySubject", "Le sujet ne peut pas être vide");
const ui::ResourceString Created("@Mantis.Msg_Created", "Ticket créé, merci !");
const ui::ResourceString AddAttachment("@Mantis.OD.Title", "Ajouter une pièce jointe");

// Stores each choice's id as item data, which is what fields() reads back, so neither the order
// nor the wording of the captions affects what is sent. If no id equals selected, the box keeps
// its first entry, because Qt makes the first item added to an empty box current.
void fill(QComboBox *box, const QList<IssueReport::Choice> &choices, int selected)
{
    for (const IssueReport::Choice &choice : choices) {
        box->addItem(QString::fromUtf8(choice.caption), choice.id);
        // The item was just appended, so its index is count() - 1.
        if (choice.id == selected)
            box->setCurrentIndex(box->count() - 1);
    }
}

} // namespace

// The notifier is kept by reference and must outlive the dialog.
TFMantis::TFMantis(const QString &url, const QString &token, const QString &project,
                   const QList<QSslCertificate> &authorities, Notifier &notifier, QWidget *parent)
    : QDialog(parent)
    , m_report(url, token, authorities)
    , m_project(project)
    , m_notifier(notifier)
{
    setObjectName(QStringLiteral("FMantis"));
    m_subject = new QLineEdit(this);
    m_subject->setMaxLength(128);
    m_description = new QPlainTextEdit(this);
    m_severity = new QComboBox(this);
    fill(m_severity, IssueReport::severities(), 50);
    m_priority = new QComboBox(this);
    fill(m_priority, IssueReport::priorities(), 30);
    m_attachment = new ui::ButtonEdit(this);
    m_attachment->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    m_private = new QCheckBox(this);
    m_create = new QPushButton(this);
    m_create->setDefault(true);
    auto *cancel = new QPushButton(this);

    // The index ties each label to its entry in the keys table below: 0 subject, 1 description, 2
    // severity, 3 priority, 4 attachment, 5 private. Reordering one side without the other puts
    // captions on the wrong rows.
    QLabel *captions[6];
    for (QLabel *&caption : captions)
        caption = new QLabel(this);
    auto *form = new QFormLayout;
    form->addRow(captions[0], m_subject);
    form->addRow(captions[1], m_description);
    // Severity and priority share one form row: captions[2] is the row's label, and captions[3]
    // sits between the two boxes.
    auto *choices = new QHBoxLayout;
    choices->addWidget(m_severity, 1);
    choices->addWidget(captions[3]);
    choices->addWidget(m_priority, 1);
    form->addRow(captions[2], choices);
    form->addRow(captions[4], m_attachment);
    form->addRow(captions[5], m_private);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_create);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    auto *language = new ui::LanguageController(this);
    const char *keys[6][2] = {{"@Mantis.LSujet.Caption", "Sujet"},
                              {"@Mantis.LDescriptif.Caption", "Descriptif"},
                              {"@Mantis.LSeverity.Caption", "Sévérité"},
                              {"@Mantis.LPriority.Caption", "Priorité"},
                              {"@Mantis.LPieceJointe.Caption", "Fichier joint"},
                              {"@Mantis.LPrivate.Caption", "Privé"}};
    // The keys are plain ASCII, but the fallback texts hold accented letters and so have to be
    // decoded as UTF-8.
    for (int i = 0; i < 6; ++i)
        language->bind(captions[i], "text", QString::fromLatin1(keys[i][0]),
                       QString::fromUtf8(keys[i][1]));
    language->bind(m_create, "text", QStringLiteral("@Mantis.BCreate.Caption"),
                   QStringLiteral("Créer le ticket"));
    language->bind(cancel, "text", QStringLiteral("@Mantis.BCancel.Caption"),
                   QStringLiteral("Annuler"));
    // The title is looked up once here instead of being bound like the other texts, since the
    // project name has to be appended to it.
    const QString caption = ui::LanguageManager::instance().langText(
        QStringLiteral("@Mantis.Caption"), QStringLiteral("Créer un ticket Mantis"));
    setWindowTitle(caption + QStringLiteral(" - ") + project);
    resize(640, 460);

    connect(m_attachment, &ui::ButtonEdit::buttonClicked, this,
            [this](int) { chooseAttachment(); });
    connect(m_create, &QPushButton::clicked, this, &TFMantis::BCreateClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFMantis::chooseAttachment()
{
    const QString file = QFileDialog::getOpenFileName(this, AddAttachment);
    if (!file.isEmpty())
        m_attachment->setText(file);
}

// Reads the widgets afresh on each call, so a result taken earlier does not follow later edits.
// The subject and description are returned as typed; only the attachment path is trimmed.
IssueReport::Fields TFMantis::fields() const
{
    IssueReport::Fields fields;
    fields.subject = m_subject->text();
    fields.description = m_description->toPlainText();
    fields.severity = m_severity->currentData().toInt();
    fields.priority = m_priority->currentData().toInt();
    fields.attachment = m_attachment->text().trimmed();
    fields.isPrivate = m_private->isChecked();
    return fields;
}

void TFMantis::BCreateClick()
{
    // The button stays disabled for the whole attempt, so each way out that leaves the dialog open
    // has to enable it again.
    m_create->setEnabled(false);
    const IssueReport::Fields issue = fields();
    if (issue.subject.trimmed().isEmpty()) {
        m_notifier.showWarning(EmptySubject);
        m_create->setEnabled(true);
        return;
    }
    // A blank description is replaced by the subject in the widget itself, not in the local copy.
    // That is why fields() is called again for send(): issue still holds the blank text.
    if (issue.description.trimmed().isEmpty())
        m_description->appendPlainText(issue.subject);
    const IssueReport::Result result = m_report.send(fields(), m_project);
    m_create->setEnabled(true);
    if (!result.created) {
        m_notifier.showError(result.error);
        return;
    }
    m_notifier.showMessage(Created);
    accept();
}
