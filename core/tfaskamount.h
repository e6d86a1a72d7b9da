#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

// A modal prompt for one amount: the caller sets the caption and the prompt, shows it, and on
// Accepted reads the amount.
class TFAskAmount : public QDialog
{
    Q_OBJECT

public:
    explicit TFAskAmount(QWidget *parent = nullptr);

    QLabel *l1 = nullptr;
    QDoubleSpinBox *EMontant = nullptr;
    QPushButton *bValidate = nullptr;
    QPushButton *bCancel = nullptr;
};
