#pragma once

#include "admin/issuereport.h"

#include <QDialog>

class Notifier;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class ButtonEdit;
}

// The issue-report window "Créer un ticket Mantis - <project>": subject, description,
// severity, priority, an attached file and the privacy flag; "Créer le ticket" posts the
// issue and closes the window, or shows the error and keeps the window as it was.
class TFMantis : public QDialog
{
    Q_OBJECT

public:
    TFMantis(const QString &url, const QString &token, const QString &project,
             const QList<QSslCertificate> &authorities, Notifier &notifier,
             QWidget *parent = nullptr);

    void BCreateClick();
    IssueReport::Fields fields() const;
    IssueReport &report() { return m_report; }

    QLineEdit *subjectEdit() const { return m_subject; }
    QPlainTextEdit *descriptionEdit() const { return m_description; }
    QComboBox *severityBox() const { return m_severity; }
    QComboBox *priorityBox() const { return m_priority; }
    ui::ButtonEdit *attachmentEdit() const { return m_attachment; }
    QCheckBox *privateBox() const { return m_private; }
    QPushButton *createButton() const { return m_create; }

private:
    void chooseAttachment();

    IssueReport m_report;
    QString m_project;
    Notifier &m_notifier;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_severity = nullptr;
    QComboBox *m_priority = nullptr;
    ui::ButtonEdit *m_attachment = nullptr;
    QCheckBox *m_private = nullptr;
    QPushButton *m_create = nullptr;
};
