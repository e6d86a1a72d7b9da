/*
 * Shows one backup run: DoBackup() switches the buttons and the busy bar, calls the backup, which
 * returns when the run is over, then puts them back and closes the window. BGoClick() starts it
 * without a path, and the cancel button acts on the tool that the backup uses. m_running ties
 * these together: it turns away a second start and makes closeEvent() refuse while the run lasts.
 */
#include "admin/tfbackup.h"

#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const ui::ResourceString Ready("@Backup.Msg_Ready",
                               "La base %1 sera sauvegardée dans le dossier %2.");

} // namespace

// The tool is copied into m_tool, and m_backup is built on that member, so cancelling m_tool
// reaches the run in progress. m_tool must stay declared before m_backup, as members are built in
// that order.
TFBackup::TFBackup(const PgClientTool &tool, std::function<QString()> prefixReader,
                   const QString &database, Notifier &notifier, QWidget *parent)
    : QWidget(parent)
    , m_tool(tool)
    , m_backup(m_tool, notifier)
{
    setObjectName(QStringLiteral("FBackup"));
    m_backup.setPrefixReader(std::move(prefixReader));
    m_backup.setDatabaseName(database);

    m_lab = new QLabel(this);
    m_lab->setAlignment(Qt::AlignCenter);
    m_lab->setWordWrap(true);
    m_lab->setMinimumHeight(40);
    m_pb = new QProgressBar(this);
    m_pb->setRange(0, 0); // the dump program tells its objects, not how far it is
    m_pb->setTextVisible(false);
    m_pb->hide();
    m_go = new QPushButton(this);
    m_go->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_go);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_lab);
    layout->addWidget(m_pb);
    layout->addLayout(buttons);
    layout->addStretch();

    auto *language = new ui::LanguageController(this);
    language->bind(this, "windowTitle", QStringLiteral("@Backup.Caption"),
                   QStringLiteral("Sauvegarde"));
    language->bind(m_go, "text", QStringLiteral("@Backup.BGo.Caption"),
                   QStringLiteral("Démarrer la sauvegarde"));
    language->bind(m_cancel, "text", QStringLiteral("@Backup.BCancel.Caption"),
                   QStringLiteral("Interrompre"));
    language->bind(m_cancel, "toolTip", QStringLiteral("@Backup.BCancel.Hint"),
                   QStringLiteral("Arrête la sauvegarde en cours ; aucun fichier n'est écrit"));
    m_go->setMinimumWidth(m_go->sizeHint().width() + 24);

    // The two-argument arg() fills both markers in one pass, so a %2 within the database name is
    // left as text.
    m_lab->setText(QString(Ready).arg(database, QDir::toNativeSeparators(QDir::currentPath())));
    m_backup.setStatusReceiver([this](const QString &text) {
        m_lab->setText(text);
        // Paints at once instead of waiting for the event loop.
        m_lab->repaint();
    });
    connect(m_go, &QPushButton::clicked, this, &TFBackup::BGoClick);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_tool.cancel(); });
}

void TFBackup::BGoClick()
{
    DoBackup(QString());
}

QString TFBackup::DoBackup(const QString &path)
{
    if (m_running)
        return QString();
    m_running = true;
    m_go->setEnabled(false);
    m_cancel->setEnabled(true);
    m_pb->show();
    const QString written = m_backup.DoBackup(path);
    m_pb->hide();
    m_cancel->setEnabled(false);
    m_go->setEnabled(true);
    // Must be cleared before the close below, which closeEvent() would refuse otherwise.
    m_running = false;
    // The window goes, and its child-window frame with it.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
    return written;
}

void TFBackup::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
