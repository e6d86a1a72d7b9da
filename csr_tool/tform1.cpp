/*
 * Builds the window's fields in code and moves their texts to and from a CertificateRequest, which
 * does the work. The request's state fills the fields at the start; a click on the generate button
 * copies all the fields into it, runs it and copies the result back. Leaving the full name field
 * makes a smaller round trip for the name and the file name alone. While the request runs, its
 * signal disables the button and sets the wait cursor.
 */
#include "csr_tool/tform1.h"

#include "csr_tool/certificaterequest.h"
#include "platform/ui/buttonedit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TForm1::TForm1(CertificateRequest &request, QWidget *parent)
    : QWidget(parent)
    , m_request(request)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Querlin 1.1"));

    EDest = new ui::ButtonEdit(this);
    EDest->setObjectName(QStringLiteral("EDest"));
    EDest->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    ESociete = new QLineEdit(this);
    ESociete->setObjectName(QStringLiteral("ESociete"));
    EFullName = new QLineEdit(this);
    EFullName->setObjectName(QStringLiteral("EFullName"));
    EEmail = new QLineEdit(this);
    EEmail->setObjectName(QStringLiteral("EEmail"));
    EMotDePasse = new ui::ButtonEdit(this);
    EMotDePasse->setObjectName(QStringLiteral("EMotDePasse"));
    EMotDePasse->setEchoMode(QLineEdit::Password);
    const int reveal =
        EMotDePasse->addButton(ui::ButtonEdit::ButtonKind::Glyph, QStringLiteral("Afficher"));
    QAction *revealAction = EMotDePasse->buttonAction(reveal);
    // Checkable, so the action itself remembers whether the password is shown and the handler
    // below needs no flag of its own.
    revealAction->setCheckable(true);
    revealAction->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    EFileName = new QLineEdit(this);
    EFileName->setObjectName(QStringLiteral("EFileName"));
    BTestData = new QPushButton(QStringLiteral("Test data"), this);
    BTestData->setObjectName(QStringLiteral("BTestData"));
    BGenerer = new QPushButton(QStringLiteral("Générer / Generate"), this);
    BGenerer->setObjectName(QStringLiteral("BGenerer"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Dossier de destination / Destination folder"), EDest);
    form->addRow(QStringLiteral("Société / Company"), ESociete);
    form->addRow(QStringLiteral("Prénom et nom / First and last name"), EFullName);
    form->addRow(QStringLiteral("Email"), EEmail);
    form->addRow(QStringLiteral("Mot de passe / Password"), EMotDePasse);
    form->addRow(QStringLiteral("Fichier généré / Generated file"), EFileName);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(BTestData);
    layout->addWidget(BGenerer);
    setMinimumWidth(520);

    connect(EDest, &ui::ButtonEdit::buttonClicked, this, [this] { EDestPropertiesButtonClick(); });
    connect(EMotDePasse, &ui::ButtonEdit::buttonClicked, this, [this, revealAction] {
        EMotDePasse->setEchoMode(revealAction->isChecked() ? QLineEdit::Normal
                                                           : QLineEdit::Password);
    });
    connect(BGenerer, &QPushButton::clicked, this, [this] { bGenerer2Click(); });
    connect(&m_request, &CertificateRequest::generatingChanged, this,
            [this](bool generating) { onGeneratingChanged(generating); });
    // Losing focus is an event of the field and not of this window, so the window must filter it
    // to see it.
    EFullName->installEventFilter(this);

    // FormCreate
    m_request.formCreate();
    fromRequest();
    BTestData->hide();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ESociete->setFocus();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Focus that goes to another window or a popup has not left the field.
    if (watched == EFullName && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Tab or a click on another field passes this test. Opening the field's context menu does
        // not, so the name is not rewritten in the middle of an edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EFullNameExit();
    }
    // The event goes on to the field, which still has to handle its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void TForm1::EDestPropertiesButtonClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), EDest->text());
    // A cancelled dialog returns an empty text, and the folder already entered stays.
    if (!folder.isEmpty())
        EDest->setText(folder);
}

// Copies back only the two texts concerned. Calling fromRequest here would overwrite what the user
// has typed in the other fields, since those have not reached the request yet.
void TForm1::EFullNameExit()
{
    m_request.setFullName(EFullName->text());
    m_request.fullNameExit();
    EFullName->setText(m_request.fullName());
    EFileName->setText(m_request.fileName());
}

void TForm1::bGenerer2Click()
{
    toRequest();
    const CertificateRequest::Outcome outcome = m_request.generate();
    // Done for every outcome, so the fields show the request's state even when the window stays
    // open for another try.
    fromRequest();
    if (outcome == CertificateRequest::Outcome::Done)
        close();
}

void TForm1::onGeneratingChanged(bool generating)
{
    BGenerer->setEnabled(!generating);
    // Qt keeps override cursors on a stack, so each true must be matched by one false: two in a
    // row followed by a single false would leave the wait cursor on.
    if (generating)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::toRequest()
{
    // The same six values as in fromRequest. One left out here would lose the user's text as soon
    // as fromRequest put the request's older value back.
    m_request.setDest(EDest->text());
    m_request.setSociete(ESociete->text());
    m_request.setFullName(EFullName->text());
    m_request.setEmail(EEmail->text());
    m_request.setMotDePasse(EMotDePasse->text());
    m_request.setFileName(EFileName->text());
}

void TForm1::fromRequest()
{
    EDest->setText(m_request.dest());
    ESociete->setText(m_request.societe());
    EFullName->setText(m_request.fullName());
    EEmail->setText(m_request.email());
    EMotDePasse->setText(m_request.motDePasse());
    EFileName->setText(m_request.fileName());
}
