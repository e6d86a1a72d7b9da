#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ui {

// The password prompt: a caption above a hidden input whose button reveals the text, and the
// buttons "Annuler" and "Ok".
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget *parent = nullptr);

    void setPrompt(const QString &prompt);
    QString prompt() const;
    QString password() const;
    QLineEdit *passwordEdit() const { return m_edit; }

private:
    QLabel *m_prompt = nullptr;
    QLineEdit *m_edit = nullptr;
};

} // namespace ui
