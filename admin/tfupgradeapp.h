#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class UpdateClient;

// The update window "Mise à jour automatique": the running and the latest version, a log,
// and "Mettre à jour", shown only when the latest version is known.
class TFUpgradeApp : public QDialog
{
    Q_OBJECT

public:
    TFUpgradeApp(UpdateClient &client, const QString &currentVersion, QWidget *parent = nullptr);

    void BUpgradeClick();
    // True once an installer was handed to the desktop, by any window of the program.
    static bool installerStarted();

    QLabel *currentLabel() const { return m_current; }
    QLabel *latestLabel() const { return m_latest; }
    QPlainTextEdit *log() const { return m_info; }
    QPushButton *upgradeButton() const { return m_upgrade; }

private:
    UpdateClient &m_client;
    QString m_currentVersion;
    QLabel *m_current = nullptr;
    QLabel *m_latest = nullptr;
    QPlainTextEdit *m_info = nullptr;
    QPushButton *m_upgrade = nullptr;
};

// Shows the update window modally over the update location; true when the installer was
// started, and the caller then ends the program.
bool UpgradeApp(const QString &currentVersion, UpdateClient &client, QWidget *parent = nullptr);
