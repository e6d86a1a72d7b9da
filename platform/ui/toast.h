#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QTimer;

namespace ui {

// A timed alert window at the bottom left of the screen, above any alerts already shown.
class Toast : public QFrame
{
    Q_OBJECT

public:
    Toast(const QString &title, const QString &text, int durationMs, QWidget *anchor = nullptr);

    QString title() const;
    QString text() const;

    // Shows a toast and returns it; it deletes itself when its time is up or it is clicked.
    static Toast *showAlert(const QString &title, const QString &text, int durationMs,
                            QWidget *anchor = nullptr);
    // The toasts on screen, oldest first.
    static QList<Toast *> visibleToasts();

    // The usual durations: a notice stays 15 seconds, a short confirmation 2.
    static constexpr int LongDurationMs = 15000;
    static constexpr int ShortDurationMs = 2000;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void placeOnScreen();
    static void restack();

    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QTimer *m_timer = nullptr;
    QPointer<QWidget> m_anchor;
};

} // namespace ui
