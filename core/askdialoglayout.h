#pragma once

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// The shared layout of the one-value prompts: the prompt on a pale blue band, the editor, and
// the default button "Validate" that accepts.
struct AskDialogLayout {
    QLabel *prompt = nullptr;
    QPushButton *validate = nullptr;
};

AskDialogLayout buildAskDialogLayout(QDialog *dialog, QWidget *editor);
