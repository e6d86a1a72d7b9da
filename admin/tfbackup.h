#pragma once

#include "admin/databasebackup.h"
#include "admin/pgclienttool.h"

#include <QWidget>

class Notifier;
class QLabel;
class QProgressBar;
class QPushButton;

// The backup window "Sauvegarde": one button starts the backup, a status line follows the
// dump program's progress, and "Interrompre" stops it. The window closes once the backup
// ended, whichever way.
class TFBackup : public QWidget
{
    Q_OBJECT

public:
    TFBackup(const PgClientTool &tool, std::function<QString()> prefixReader,
             const QString &database, Notifier &notifier, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(560, 240); }

    // Makes one backup (see DatabaseBackup::DoBackup); the file written, empty on failure.
    QString DoBackup(const QString &path);

    DatabaseBackup &backup() { return m_backup; }
    PgClientTool &tool() { return m_tool; }
    QPushButton *startButton() const { return m_go; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *statusLabel() const { return m_lab; }

protected:
    // Refused while the backup or restore runs: the window waits for its child program.
    void closeEvent(QCloseEvent *event) override;

private:
    void BGoClick();

    PgClientTool m_tool;
    DatabaseBackup m_backup;
    QLabel *m_lab = nullptr;
    QProgressBar *m_pb = nullptr;
    QPushButton *m_go = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_running = false;
};
