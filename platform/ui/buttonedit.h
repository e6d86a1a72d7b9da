#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QList>

class QAction;

namespace ui {

// A line editor with buttons at its right end. One signal serves every button, which the
// receiver tells apart by index, as the editors of the record sheets expect.
class ButtonEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class ButtonKind { Ellipsis, Glyph, Clear, Down };

    explicit ButtonEdit(QWidget *parent = nullptr);

    // Adds a button unless one with the same caption exists; returns the button's index.
    int addButton(ButtonKind kind, const QString &caption, const QIcon &icon = QIcon(),
                  bool isDefault = false);
    int buttonCount() const;
    QString buttonCaption(int index) const;
    QAction *buttonAction(int index) const;
    // The index of the button marked as the editor's default one, or -1.
    int defaultButton() const { return m_defaultButton; }

signals:
    void buttonClicked(int index);

private:
    QList<QAction *> m_buttons;
    int m_defaultButton = -1;
};

} // namespace ui
