#pragma once

#include <QWidget>

class CertificateRequest;
class QLineEdit;
class QPushButton;

namespace ui {
class ButtonEdit;
}

// Querlin's window: the fields of the request over a CertificateRequest, which holds their
// state and does the generation.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(CertificateRequest &request, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EDestPropertiesButtonClick();
    void EFullNameExit();
    void bGenerer2Click();
    void onGeneratingChanged(bool generating);
    // Copies the texts of the fields into the request, and back.
    void toRequest();
    void fromRequest();

    CertificateRequest &m_request;
    ui::ButtonEdit *EDest = nullptr;
    QLineEdit *ESociete = nullptr;
    QLineEdit *EFullName = nullptr;
    QLineEdit *EEmail = nullptr;
    ui::ButtonEdit *EMotDePasse = nullptr;
    QLineEdit *EFileName = nullptr;
    QPushButton *BTestData = nullptr;
    QPushButton *BGenerer = nullptr;
};
