#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace grid {

// The navigator under a grid: the standard buttons, the grid's own buttons and a counter.
// Buttons are numbered as the grid's callers know them: the standard ones by Button, the
// own button with index n (counted from 0 in the order they were added) as 16 + n.
class GridNavigator : public QWidget
{
    Q_OBJECT

public:
    enum Button {
        First = 0,
        PriorPage = 1,
        Prior = 2,
        Next = 3,
        NextPage = 4,
        Last = 5,
        Insert = 6,
        Append = 7,
        Delete = 8,
        Edit = 9,
        Post = 10,
        Cancel = 11,
        Refresh = 12,
        SaveBookmark = 13,
        GotoBookmark = 14,
        Filter = 15,
        StandardCount = 16,
    };

    explicit GridNavigator(QWidget *parent = nullptr);

    void setButtonVisible(int button, bool visible);
    bool isButtonVisible(int button) const;
    void setButtonEnabled(int button, bool enabled);
    bool isButtonEnabled(int button) const;
    void setButtonHint(int button, const QString &hint);
    QString buttonHint(int button) const;
    void setButtonIcon(int button, const QIcon &icon);
    // Shows only the listed standard buttons.
    void setVisibleButtons(const QList<int> &buttons);

    // The index of the own button with that hint; one is added when none has it.
    int addButton(const QString &hint, const QIcon &icon = QIcon());
    int ownButtonCount() const { return int(m_own.size()); }
    // The button widget of a number (standard or 16 + n); nullptr when there is none.
    QToolButton *button(int number) const;

    // The counter's text: "[RecordIndex]" and "[RecordCount]" are replaced.
    void setInfoFormat(const QString &format);
    QString infoFormat() const { return m_infoFormat; }
    void setPosition(int recordIndex, int recordCount);
    QString infoText() const;

    // Presses a button as a click does.
    void click(int number);

signals:
    void buttonClicked(int number);

private:
    QToolButton *makeButton(int number, const QString &hint, const QIcon &icon);
    void updateInfo();

    QHBoxLayout *m_layout = nullptr;
    QHBoxLayout *m_ownLayout = nullptr;
    QList<QToolButton *> m_standard;
    QList<QToolButton *> m_own;
    QLabel *m_info = nullptr;
    QString m_infoFormat = QStringLiteral("[RecordIndex] / [RecordCount]");
    int m_index = 0;
    int m_count = 0;
};

} // namespace grid
