/*
 * Shows the running version beside the latest one and lets the user start the upgrade. The
 * constructor asks the client for the latest version before the window appears, and the button
 * then hands the whole download to the client. Success is recorded in a flag shared by the whole
 * process, which UpgradeApp() returns to its caller once the modal window has closed.
 */
#include "admin/tfupgradeapp.h"

#include "admin/updateclient.h"

#include "platform/ui/languagemanager.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A function-local static, created at its first use and never set back to false: after one
// successful start, each later UpgradeApp() call returns true, even if its window is just closed.
bool &startedFlag()
{
    static bool started = false;
    return started;
}

const ui::ResourceString Unknown("@UpgradeApp.Msg_Unknown", "Inconnue");

} // namespace

TFUpgradeApp::TFUpgradeApp(UpdateClient &client, const QString &currentVersion, QWidget *parent)
    : QDialog(parent)
    , m_client(client)
    , m_currentVersion(currentVersion)
{
    setObjectName(QStringLiteral("FUpgradeApp"));
    m_current = new QLabel(this);
    m_latest = new QLabel(this);
    m_info = new QPlainTextEdit(this);
    m_info->setReadOnly(true);
    m_upgrade = new QPushButton(this);
    auto *close = new QPushButton(this);

    auto *form = new QFormLayout;
    auto *currentCaption = new QLabel(this);
    auto *latestCaption = new QLabel(this);
    form->addRow(currentCaption, m_current);
    form->addRow(latestCaption, m_latest);
    auto *buttons = new QDialogButtonBox(this);
    // The role only places the button. The box's accepted signal is not connected, so a click
    // closes the window only if BUpgradeClick() decides so.
    buttons->addButton(m_upgrade, QDialogButtonBox::AcceptRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_info, 1);
    layout->addWidget(buttons);

    auto *language = new ui::LanguageController(this);
    language->bind(this, "windowTitle", QStringLiteral("@UpgradeApp.Caption"),
                   QStringLiteral("Mise à jour automatique"));
    language->bind(currentCaption, "text", QStringLiteral("@UpgradeApp.LCurrentCaption"),
                   QStringLiteral("Vous utilisez la version "));
    language->bind(latestCaption, "text", QStringLiteral("@UpgradeApp.LLatestCaption"),
                   QStringLiteral("Dernière version disponible"));
    language->bind(m_upgrade, "text", QStringLiteral("@UpgradeApp.BUpgrade.Caption"),
                   QStringLiteral("Mettre à jour"));
    language->bind(close, "text", QStringLiteral("@UpgradeApp.BClose.Caption"),
                   QStringLiteral("Fermer"));
    resize(560, 320);

    // The receiver captures this window while the client outlives it, so it has to be removed when
    // the window goes; UpgradeApp() does that.
    m_client.setLogReceiver([this](const QString &line) { m_info->appendPlainText(line); });
    connect(m_upgrade, &QPushButton::clicked, this, &TFUpgradeApp::BUpgradeClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the versions.
    m_current->setText(currentVersion);
    // Only the version field is used here; upgrade() reads the version file again and decides
    // itself whether it is newer. An empty version shows Unknown and hides the button.
    const QString latest = UpdateClient::parseLatest(m_client.GetLatestVersion()).version;
    m_latest->setText(latest.isEmpty() ? QString(Unknown) : latest);
    m_upgrade->setVisible(!latest.isEmpty());
}

void TFUpgradeApp::BUpgradeClick()
{
    // Disabled during the call, so a second click cannot start another download over the first.
    m_upgrade->setEnabled(false);
    const bool started = m_client.upgrade(m_currentVersion);
    m_upgrade->setEnabled(true);
    if (!started) {
        // An installer the desktop would not open: the window goes, the program stays.
        if (m_client.installerDownloaded())
            reject();
        return;
    }
    startedFlag() = true;
    accept();
}

bool TFUpgradeApp::installerStarted()
{
    return startedFlag();
}

bool UpgradeApp(const QString &currentVersion, UpdateClient &client, QWidget *parent)
{
    TFUpgradeApp window(client, currentVersion, parent);
    window.exec();
    // The window is still alive here but is destroyed on return; clearing the receiver keeps the
    // client from calling into it later.
    client.setLogReceiver({});
    return TFUpgradeApp::installerStarted();
}
