/*
 * Shows the start-up state in a frameless window of fixed size and keeps it painted while the
 * start blocks the event loop. The constructor lays out two columns of labels, the setters fill
 * them, and NewInfo adds each step to the text area and lets pending paint events run. The
 * gradient behind the widgets is drawn in paintEvent, which is why the text area has a transparent
 * background.
 */
#include "core/tfinfo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

TFInfo::TFInfo(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // The inner width is 612 - 16 = 596 after the margins. The left column takes 165 and the
    // spacing 8, which leaves 423 for the right column and its 407 wide text area.
    setFixedSize(612, 428);
    // Left: the logo, and the notice at the bottom. Right: the program's name, the version,
    // the database and the progress lines below them, all inside the window.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    auto *left = new QVBoxLayout;
    m_logo = new QLabel(this);
    m_logo->setFixedSize(165, 140);
    m_logo->setScaledContents(true);
    left->addWidget(m_logo);
    left->addStretch(1);
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_notice->setFixedWidth(165);
    left->addWidget(m_notice);
    layout->addLayout(left);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    m_progName = new QLabel(QApplication::applicationName(), this);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(40);
    title.setBold(true);
    m_progName->setFont(title);
    right->addWidget(m_progName);
    m_version = new QLabel(this);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_version);
    m_dbName = new QLabel(this);
    m_dbName->setAlignment(Qt::AlignCenter);
    right->addWidget(m_dbName);

    m_lines = new QPlainTextEdit(this);
    m_lines->setReadOnly(true);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setFixedWidth(407);
    m_lines->setMinimumHeight(120);
    m_lines->setMaximumHeight(320);
    m_lines->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lines->setStyleSheet(QStringLiteral("background: transparent"));
    right->addWidget(m_lines, 1);

    m_progress = new QProgressBar(this);
    // Stays hidden until a caller shows it through progressBar().
    m_progress->hide();
    right->addWidget(m_progress);
    m_lastLine = new QLabel(this);
    m_lastLine->hide();
    right->addWidget(m_lastLine);
    layout->addLayout(right, 1);
}

void TFInfo::NewInfo(const QString &s)
{
    // Kept apart from the text area because LastInfo returns the whole string, even one with line
    // breaks, which lines() would split.
    m_lastInfo = s;
    m_lines->appendPlainText(s);
    // Scrolls to the end so that the newest line is in view.
    m_lines->verticalScrollBar()->setValue(m_lines->verticalScrollBar()->maximum());
    m_lastLine->setText(s);
    // Without this call the new line would wait for the event loop. User input is held back, so no
    // click or key is handled in the middle of a start-up step.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFInfo::SetProgress(int n)
{
    m_progress->setValue(n);
    // repaint draws at once, where update would wait for the event loop.
    m_progress->repaint();
}

bool TFInfo::LoadLogoResource(const QString &name)
{
    const QPixmap logo(QStringLiteral(":/%1.png").arg(name));
    // A name with no readable resource leaves the logo already shown.
    if (logo.isNull())
        return false;
    m_logo->setPixmap(logo);
    return true;
}

void TFInfo::setVersionText(const QString &text)
{
    m_version->setText(text);
}

void TFInfo::setDatabaseName(const QString &text)
{
    m_dbName->setText(text);
}

void TFInfo::setNotice(const QString &text)
{
    m_notice->setText(text);
}

void TFInfo::setGradientEnd(const QColor &colour)
{
    m_gradientEnd = colour;
    update();
}

QStringList TFInfo::lines() const
{
    const QString text = m_lines->toPlainText();
    // Splitting an empty text would give a list with one empty string, so no lines is answered
    // separately.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString TFInfo::versionText() const
{
    return m_version->text();
}

QString TFInfo::databaseName() const
{
    return m_dbName->text();
}

void TFInfo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Runs from white at the top edge to m_gradientEnd at the bottom.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, m_gradientEnd);
    painter.fillRect(rect(), gradient);
}

// Moves the window before the base class handles the event. On an available area of 1920 by 1040
// at the origin the centre is (959, 519) and that of the window (305, 213), so it goes to (654,
// 306).
void TFInfo::showEvent(QShowEvent *event)
{
    // Centred on the screen it shows on.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}
