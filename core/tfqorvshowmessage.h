#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A modal message whose text may hold bold, colour and link tags; links open in the browser
// when they are web addresses.
class TFQorvShowMessage : public QDialog
{
    Q_OBJECT

public:
    explicit TFQorvShowMessage(QWidget *parent = nullptr);

    void setMarkup(const QString &markup);

    QLabel *Label1 = nullptr;
    QPushButton *BOk = nullptr;
};

// Shows `markup` in a TFQorvShowMessage captioned like the main window.
void ShowRichMessage(const QString &markup);
