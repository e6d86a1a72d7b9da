/*
 * Builds the common part of an import window and connects it to a running importer. The import
 * button only emits importRequested(); the run itself belongs to the receiver of that signal.
 * attach() points the importer's hooks at the widgets, and setBusy() switches the controls between
 * idle and running. The interrupt button and the event filter both reach the run through
 * m_progress, which is null until attach() is called. The file name and window size persist in
 * QSettings under the storage group.
 */
#include "importers/importpanel.h"

#include "importers/importprogress.h"

#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

ImportPanel::ImportPanel(const QString &storageGroup, QWidget *parent)
    : QWidget(parent)
    , m_storageGroup(storageGroup)
{
    m_language = new ui::LanguageController(this);
    // The filter is how the panel sees the window's Close and Hide events; without it the window
    // could close during a run and its size would not be saved.
    if (parent)
        parent->installEventFilter(this);

    m_fileLabel = new QLabel(this);
    m_file = new ui::ButtonEdit(this);
    m_file->setObjectName(QStringLiteral("eFileName"));
    m_file->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    m_fileLabel->setBuddy(m_file);
    connect(m_file, &ui::ButtonEdit::buttonClicked, this, [this](int) { browse(); });

    m_options = new QFormLayout;
    m_options->addRow(m_fileLabel, m_file);

    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("BImport"));
    m_import->setDefault(true);
    m_language->bind(m_import, "text", QStringLiteral("@ImportPanel.BImport.Caption"),
                     QStringLiteral("Importer"));
    connect(m_import, &QPushButton::clicked, this, &ImportPanel::importRequested);
    m_interrupt = new QPushButton(this);
    m_interrupt->setObjectName(QStringLiteral("bInterrupt"));
    // Enabled and visible are separate states: setBusy() drives the first and setInterruptible()
    // the second, so a window that never asks for interruption keeps the button hidden even during
    // a run.
    m_interrupt->setEnabled(false);
    m_interrupt->hide();
    m_language->bind(m_interrupt, "text", QStringLiteral("@ImportPanel.bInterrupt.Caption"),
                     QStringLiteral("Interrompre"));
    connect(m_interrupt, &QPushButton::clicked, this, [this] {
        if (m_progress)
            m_progress->interrupt();
    });

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("pb"));
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LCount"));
    m_count->setMinimumWidth(120);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_import);
    buttons->addWidget(m_interrupt);
    buttons->addWidget(m_progressBar, 1);
    buttons->addWidget(m_count);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("LResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("mLog"));
    m_log->setReadOnly(true);

    auto *logLabel = new QLabel(this);
    logLabel->setBuddy(m_log);
    m_language->bind(logLabel, "text", QStringLiteral("@ImportPanel.mLog.Caption"),
                     QStringLiteral("Journal"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_options);
    layout->addLayout(buttons);
    layout->addWidget(m_result);
    layout->addWidget(logLabel);
    layout->addWidget(m_log, 1);

    const QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    m_file->setText(settings.value(m_storageGroup + QStringLiteral("/eFileName")).toString());
    const QSize size = settings.value(m_storageGroup + QStringLiteral("/Size")).toSize();
    // toSize() gives an invalid size when nothing has been stored yet, and the window then keeps
    // its own size.
    if (parent && size.isValid())
        parent->resize(size);
}

void ImportPanel::setFileCaption(const QString &key, const QString &french)
{
    m_language->bind(m_fileLabel, "text", key, french);
}

void ImportPanel::setFileDialog(const QString &title, const QString &filters)
{
    m_dialogTitle = title;
    m_dialogFilters = filters;
}

void ImportPanel::setInterruptible(bool interruptible)
{
    m_interrupt->setVisible(interruptible);
}

void ImportPanel::addOption(QWidget *option, const QString &label)
{
    // Without a label the option spans both columns of the form.
    if (label.isEmpty())
        m_options->addRow(option);
    else
        m_options->addRow(label, option);
}

QString ImportPanel::fileName() const
{
    return m_file->text().trimmed();
}

void ImportPanel::setFileName(const QString &fileName)
{
    m_file->setText(fileName);
}

void ImportPanel::browse()
{
    const QString current = fileName();
    // The dialog opens in the folder of the current file, so "/in/a.xlsx" starts it in "/in".
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen =
        m_chooser ? m_chooser(this, current)
                  : QFileDialog::getOpenFileName(this, m_dialogTitle, folder, m_dialogFilters);
    // A cancelled dialog returns an empty string, which must not erase the name already entered.
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

void ImportPanel::attach(ImportProgress &progress)
{
    // Only the address is kept and the hooks capture this panel, so `progress` must stay alive
    // while the panel can interrupt it, and must not call its hooks once the panel is destroyed.
    m_progress = &progress;
    progress.onRange = [this](int maximum) {
        // QProgressBar shows an endless busy animation for a range of 0 to 0, so an import with no
        // rows gets 0 to 1 instead.
        m_progressBar->setRange(0, qMax(maximum, 1));
        m_progressBar->setValue(0);
    };
    progress.onPosition = [this](int position) { m_progressBar->setValue(position); };
    progress.onCount = [this](const QString &text) { m_count->setText(text); };
    progress.onLog = [this](const QString &line) { m_log->appendPlainText(line); };
    // Clicks and close requests are delivered here in the middle of a run. This is what makes
    // interrupting possible, and why setBusy() must disable the import button first.
    progress.onIdle = [] { QCoreApplication::processEvents(); };
}

void ImportPanel::setBusy(bool busy)
{
    m_busy = busy;
    m_import->setEnabled(!busy);
    m_interrupt->setEnabled(busy);
    m_file->setEnabled(!busy);
    if (busy) {
        m_log->clear();
        m_result->clear();
        m_count->clear();
        // Saved at the start, so the name is remembered even when the run fails.
        QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        settings.setValue(m_storageGroup + QStringLiteral("/eFileName"), m_file->text());
    } else {
        // The bar is filled however the run ended, interrupted or not.
        m_progressBar->setValue(m_progressBar->maximum());
    }
}

void ImportPanel::setResult(const QString &text)
{
    m_result->setText(text);
}

bool ImportPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_busy && event->type() == QEvent::Close) {
        if (m_progress)
            m_progress->interrupt();
        // Ignoring the event tells Qt that the close is refused, and returning true keeps it from
        // the window's own handler.
        event->ignore();
        return true;
    }
    // The comparison with parent() also guarantees that the cast below is given a widget.
    if (event->type() == QEvent::Hide && watched == parent()) {
        QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        settings.setValue(m_storageGroup + QStringLiteral("/Size"),
                          static_cast<QWidget *>(watched)->size());
    }
    return QWidget::eventFilter(watched, event);
}
