/*
 * Runs a restore from a backup file chosen by the user and shows its status, progress and errors.
 * The constructor hooks three receivers into m_restore, through which the running restore updates
 * the label, the bar and the memo. The file field drives the button: each text change goes through
 * updateButton, and BRestoreClick checks the path before starting. The restore runs inside the
 * click handler, so m_running marks that span and closeEvent refuses to close the window during
 * it.
 */
#include "admin/tfrestore.h"

#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

const ui::ResourceString FileMissing("@Restore.Err_FileMissing", "%1 : fichier introuvable");
const ui::ResourceString Filter("@Restore.OD.Filter",
                                "Sauvegardes (*.backup *.zip);;Tous les fichiers (*)");
const ui::ResourceString NoFile("@Restore.BRestore.HintNoFile",
                                "Choisissez d'abord la sauvegarde à restaurer");

} // namespace

// m_restore is given the member m_tool, so m_tool has to be declared before it in the class:
// members are initialised in declaration order, whatever the order of this list.
TFRestore::TFRestore(db::Connection &connection, const PgClientTool &tool, GlobalTables *tables,
                     const QString &openFolder, Notifier &notifier, QWidget *parent)
    : QWidget(parent)
    , m_tool(tool)
    , m_restore(connection, m_tool, notifier)
    , m_openFolder(openFolder)
{
    setObjectName(QStringLiteral("FRestore"));
    m_restore.setGlobalTables(tables);

    auto *label = new QLabel(this);
    m_file = new ui::ButtonEdit(this);
    m_file->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    m_status = new QLabel(this);
    m_pb = new QProgressBar(this);
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    m_go = new QPushButton(this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_file, 0, 1);
    layout->addWidget(m_go, 0, 2);
    layout->addWidget(m_status, 1, 0);
    layout->addWidget(m_pb, 1, 1, 1, 2);
    layout->addWidget(m_memo, 2, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);

    auto *language = new ui::LanguageController(this);
    language->bind(this, "windowTitle", QStringLiteral("@Restore.Caption"),
                   QStringLiteral("Restaurer une sauvegarde"));
    language->bind(label, "text", QStringLiteral("@Restore.Label1.Caption"),
                   QStringLiteral("Sauvegarde à restaurer..."));
    language->bind(m_status, "text", QStringLiteral("@Restore.LStatus.Caption"),
                   QStringLiteral("État"));
    language->bind(m_go, "text", QStringLiteral("@Restore.BRestore.Caption"),
                   QStringLiteral("Restaurer"));
    language->bind(
        m_memo, "placeholderText", QStringLiteral("@Restore.m.Placeholder"),
        QStringLiteral("Les erreurs rencontrées pendant la restauration s'affichent ici."));
    language->bind(m_file, "placeholderText", QStringLiteral("@Restore.EBackupFile.Placeholder"),
                   QStringLiteral("Choisissez un fichier .backup ou .zip"));

    // Control does not return to the event loop between status changes, so repaint() draws the new
    // text at once instead of waiting for a later paint event.
    m_restore.setStatusReceiver([this](const QString &text) {
        m_status->setText(text);
        m_status->repaint();
    });
    // A negative percentage means the progress is unknown: the range 0 to 0 makes Qt show a busy
    // bar. The next ordinary value has to set the range back first; after -1, a report of 40
    // restores 0 to 100 and then shows 40.
    m_restore.setProgressReceiver([this](int percent) {
        if (percent < 0) {
            m_pb->setRange(0, 0); // busy
            return;
        }
        m_pb->setRange(0, 100);
        m_pb->setValue(percent);
        // Lets the window redraw during the restore while holding back mouse and key input, so the
        // user cannot edit the path or press buttons halfway through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    m_restore.setErrorReceiver([this](const QString &text) { m_memo->appendPlainText(text); });
    connect(m_file, &ui::ButtonEdit::buttonClicked, this, [this](int) { chooseFile(); });
    connect(m_file, &QLineEdit::textChanged, this, &TFRestore::updateButton);
    connect(m_go, &QPushButton::clicked, this, &TFRestore::BRestoreClick);
    // No textChanged signal has fired yet, so the initial disabled state and its hint are set by
    // hand.
    updateButton();
}

void TFRestore::updateButton()
{
    // A path made only of spaces counts as empty, matching the trimming in BRestoreClick.
    const bool named = !m_file->text().trimmed().isEmpty();
    m_go->setEnabled(named);
    m_go->setToolTip(named ? QString() : QString(NoFile));
}

void TFRestore::chooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, windowTitle(), m_openFolder, Filter);
    // A cancelled dialog returns an empty string, and the path already entered is then kept.
    if (!file.isEmpty())
        m_file->setText(file);
}

void TFRestore::BRestoreClick()
{
    const QString file = m_file->text().trimmed();
    if (file.isEmpty())
        return;
    // isFile() is false for a folder as well as for a missing path, so both end here with a line
    // in the memo and nothing started.
    if (!QFileInfo(file).isFile()) {
        m_memo->appendPlainText(QString(FileMissing).arg(file));
        return;
    }
    m_go->setEnabled(false);
    m_pb->setValue(0);
    m_running = true;
    m_restore.restore(file);
    m_running = false;
    // The last progress report may have left the bar in busy mode, so the range is put back before
    // the value is set.
    m_pb->setRange(0, 100);
    m_pb->setValue(100);
    updateButton();
}

// Ignoring the event keeps the window, and with it the widgets the receivers write to, open until
// restore() has returned.
void TFRestore::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
