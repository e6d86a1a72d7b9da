#pragma once

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// The shared layout of the one-value prompts: the prompt on a pale blue band, the editor, the
// default button "Validate" that accepts and "Annuler" that gives up. The editor is wide
// enough for the longest value it takes.
struct AskDialogLayout {
    QLabel *prompt = nullptr;
    QPushButton *validate = nullptr;
    QPushButton *cancel = nullptr;
};

AskDialogLayout buildAskDialogLayout(QDialog *dialog, QWidget *editor);
