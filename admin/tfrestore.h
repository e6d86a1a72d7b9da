#pragma once

#include "admin/databaserestore.h"
#include "admin/pgclienttool.h"

#include <QWidget>

class GlobalTables;
class Notifier;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace db {
class Connection;
}
namespace ui {
class ButtonEdit;
}

// The restore window "Restaurer une sauvegarde": the backup file to restore, a status line, a
// progress bar, "Restaurer", and the memo of the errors met. It stays open after a restore.
class TFRestore : public QWidget
{
    Q_OBJECT

public:
    TFRestore(db::Connection &connection, const PgClientTool &tool, GlobalTables *tables,
              const QString &openFolder, Notifier &notifier, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(820, 460); }

    void BRestoreClick();

    DatabaseRestore &restore() { return m_restore; }
    PgClientTool &tool() { return m_tool; }
    ui::ButtonEdit *fileEdit() const { return m_file; }
    QPushButton *restoreButton() const { return m_go; }
    QLabel *statusLabel() const { return m_status; }
    QPlainTextEdit *memo() const { return m_memo; }

protected:
    // Refused while the backup or restore runs: the window waits for its child program.
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseFile();
    void updateButton();

    PgClientTool m_tool;
    DatabaseRestore m_restore;
    QString m_openFolder;
    ui::ButtonEdit *m_file = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_pb = nullptr;
    QPushButton *m_go = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    bool m_running = false;
};
