#include "platform/ui/toast.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int ScreenMargin = 12;
constexpr int Spacing = 6;
constexpr int ToastWidth = 320;

QList<QPointer<Toast>> &liveToasts()
{
    static QList<QPointer<Toast>> toasts;
    return toasts;
}

} // namespace

Toast::Toast(const QString &title, const QString &text, int durationMs, QWidget *anchor)
    : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_anchor(anchor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setFixedWidth(ToastWidth);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(title, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer->start(durationMs);
}

QString Toast::title() const
{
    return m_title->text();
}

QString Toast::text() const
{
    return m_text->text();
}

Toast *Toast::showAlert(const QString &title, const QString &text, int durationMs, QWidget *anchor)
{
    auto *toast = new Toast(title, text, durationMs, anchor);
    liveToasts().append(toast);
    connect(toast, &QObject::destroyed, [] { QTimer::singleShot(0, &Toast::restack); });
    toast->adjustSize();
    toast->show();
    restack();
    return toast;
}

QList<Toast *> Toast::visibleToasts()
{
    QList<Toast *> result;
    for (const QPointer<Toast> &toast : liveToasts()) {
        if (toast && toast->isVisible())
            result.append(toast.data());
    }
    return result;
}

void Toast::mousePressEvent(QMouseEvent *)
{
    close();
}

void Toast::placeOnScreen()
{
    QScreen *screen = m_anchor ? m_anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int bottom = available.bottom() - ScreenMargin;
    for (const QPointer<Toast> &other : liveToasts()) {
        if (other == this)
            break;
        if (other && other->isVisible())
            bottom -= other->height() + Spacing;
    }
    move(available.left() + ScreenMargin, bottom - height());
}

void Toast::restack()
{
    liveToasts().removeIf([](const QPointer<Toast> &toast) { return toast.isNull(); });
    for (const QPointer<Toast> &toast : liveToasts())
        toast->placeOnScreen();
}

} // namespace ui
