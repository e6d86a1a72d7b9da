#pragma once

#include "statements/statementactions.h"
#include "statements/tesmaroupload.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
namespace ui {
class LanguageController;
}

// The second progress page of the statements wizard: the log of the actions, their progress,
// the file being sent and "Interrompre".
class ActionsLogPage : public QWidget
{
    Q_OBJECT

public:
    explicit ActionsLogPage(QWidget *parent = nullptr);

    // What the action runner and the upload write to.
    StatementActions::Receivers receivers();
    TesmaroUpload::Receivers uploadReceivers(std::function<bool()> interrupted);

    void appendLog(const QString &line);
    void clearLog();
    void setRunning(bool running);

    QPlainTextEdit *mLog2 = nullptr;
    QProgressBar *pb2 = nullptr;
    QPushButton *BInterruptExports = nullptr;
    QLabel *LSendStatus = nullptr;

signals:
    void interruptRequested();

private:
    ui::LanguageController *m_language = nullptr;
};
