#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

// A modal prompt for one date: the caller sets the caption and the prompt, shows it, and on
// Accepted reads the date.
class TFAskDate : public QDialog
{
    Q_OBJECT

public:
    explicit TFAskDate(QWidget *parent = nullptr);

    QLabel *l1 = nullptr;
    QDateEdit *EDate = nullptr;
    QPushButton *bValidate = nullptr;
    QPushButton *bCancel = nullptr;
};
