/*
 * Builds a page with a read-only log, a status line, a progress bar and an interrupt button, and
 * offers it to long operations as sets of callbacks. receivers and uploadReceivers return lambdas
 * that write to these widgets, so the page must outlive whoever holds them. The page stops nothing
 * itself: a click is only passed on as interruptRequested.
 */
#include "statements/actionslogpage.h"

#include "platform/ui/languagemanager.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ActionsLogPage::ActionsLogPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pgProgress2"));
    m_language = new ui::LanguageController(this);
    mLog2 = new QPlainTextEdit(this);
    mLog2->setObjectName(QStringLiteral("mLog2"));
    mLog2->setReadOnly(true);
    mLog2->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pb2 = new QProgressBar(this);
    pb2->setObjectName(QStringLiteral("pb2"));
    // Shows an empty bar; a range of 0 to 0 would start Qt's busy animation instead.
    pb2->setRange(0, 1);
    pb2->setValue(0);
    BInterruptExports = new QPushButton(this);
    BInterruptExports->setObjectName(QStringLiteral("BInterruptExports"));
    m_language->bind(BInterruptExports, "text", QStringLiteral("@Decomptes.BInterruptExports"),
                     QStringLiteral("Interrompre"));
    // The button stays off until setRunning(true).
    BInterruptExports->setEnabled(false);
    connect(BInterruptExports, &QPushButton::clicked, this, &ActionsLogPage::interruptRequested);
    LSendStatus = new QLabel(this);
    LSendStatus->setObjectName(QStringLiteral("LSendStatus"));
    LSendStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *bar = new QHBoxLayout;
    bar->addWidget(pb2, 1);
    bar->addWidget(BInterruptExports);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mLog2, 1);
    layout->addWidget(LSendStatus);
    layout->addLayout(bar);
}

void ActionsLogPage::appendLog(const QString &line)
{
    mLog2->appendPlainText(line);
}

void ActionsLogPage::clearLog()
{
    mLog2->clear();
    LSendStatus->clear();
}

// Ending a run also clears the status line, while the log stays for reading.
void ActionsLogPage::setRunning(bool running)
{
    BInterruptExports->setEnabled(running);
    if (!running)
        LSendStatus->clear();
}

StatementActions::Receivers ActionsLogPage::receivers()
{
    StatementActions::Receivers receivers;
    receivers.log = [this](const QString &line) { appendLog(line); };
    receivers.clearLog = [this] { clearLog(); };
    receivers.progressMaximum = [this](int maximum) {
        // With nothing to do, a maximum of 0 gives the range 0 to 1, which keeps the bar out of
        // busy mode.
        pb2->setRange(0, qMax(1, maximum));
        pb2->setValue(0);
    };
    // QProgressBar ignores a value beyond its range, so position 7 of 5 is passed as 5 and the bar
    // still fills.
    receivers.progress = [this](int position) { pb2->setValue(qMin(position, pb2->maximum())); };
    // Lets the window repaint and the interrupt click arrive while an operation holds the GUI
    // thread; other slots may run here too.
    receivers.processEvents = [] { QApplication::processEvents(); };
    return receivers;
}

TesmaroUpload::Receivers ActionsLogPage::uploadReceivers(std::function<bool()> interrupted)
{
    TesmaroUpload::Receivers receivers;
    receivers.log = [this](const QString &line) { appendLog(line); };
    receivers.status = [this](const QString &text) { LSendStatus->setText(text); };
    receivers.processEvents = [] { QApplication::processEvents(); };
    receivers.interrupted = std::move(interrupted);
    return receivers;
}
