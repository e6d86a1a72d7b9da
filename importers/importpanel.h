#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ImportProgress;
class QCheckBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace ui {
class ButtonEdit;
class LanguageController;
} // namespace ui

// The part that every import window shows: the file to import with its open-file button, the
// window's options, "Importer" (and "Interrompre" where a run can be interrupted), the
// progress, the count, the log and the result of the last run. It shows an importer's
// ImportProgress; the window runs the importer when "Importer" is clicked.
class ImportPanel : public QWidget
{
    Q_OBJECT

public:
    using FileChooser = std::function<QString(QWidget *parent, const QString &current)>;

    // `storageGroup` names where the file name and the window's size are kept between
    // sessions; `parent` is the window.
    ImportPanel(const QString &storageGroup, QWidget *parent = nullptr);

    ui::LanguageController &language() { return *m_language; }
    // The file's caption, bound to a key of the window.
    void setFileCaption(const QString &key, const QString &french);
    // The dialog's title and filters; the default one has no filter.
    void setFileDialog(const QString &title, const QString &filters);
    // Tests replace the file dialog.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void setInterruptible(bool interruptible);
    // A row of the options under the file.
    void addOption(QWidget *option, const QString &label = QString());

    QString fileName() const;
    void setFileName(const QString &fileName);

    // Shows the progress, count and log lines of `progress` while it runs; the interrupt
    // button interrupts it.
    void attach(ImportProgress &progress);
    // A run starts (the import button disabled, the log emptied) or ends (enabled again).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setResult(const QString &text);

    ui::ButtonEdit *fileEdit() const { return m_file; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *interruptButton() const { return m_interrupt; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *countLabel() const { return m_count; }
    QLabel *resultLabel() const { return m_result; }
    QPlainTextEdit *log() const { return m_log; }

signals:
    void importRequested();

protected:
    // The window that holds the panel does not close during a run: closing it interrupts
    // the run instead.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void browse();

    QString m_storageGroup;
    ui::LanguageController *m_language = nullptr;
    QLabel *m_fileLabel = nullptr;
    ui::ButtonEdit *m_file = nullptr;
    QFormLayout *m_options = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_interrupt = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_result = nullptr;
    QPlainTextEdit *m_log = nullptr;
    ImportProgress *m_progress = nullptr;
    bool m_busy = false;
    QString m_dialogTitle;
    QString m_dialogFilters;
    FileChooser m_chooser;
};
