#include "core/tfinfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>

TFInfo::TFInfo(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(612, 428);
    auto *layout = new QGridLayout(this);
    m_logo = new QLabel(this);
    m_logo->setFixedSize(165, 140);
    m_logo->setScaledContents(true);
    layout->addWidget(m_logo, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);

    m_progName = new QLabel(QApplication::applicationName(), this);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(40);
    title.setBold(true);
    m_progName->setFont(title);
    layout->addWidget(m_progName, 0, 1);

    m_version = new QLabel(this);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_version, 1, 1);
    m_dbName = new QLabel(this);
    m_dbName->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_dbName, 2, 0, 1, 2);

    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_notice->setMaximumWidth(165);
    layout->addWidget(m_notice, 3, 0, Qt::AlignBottom);

    m_lines = new QPlainTextEdit(this);
    m_lines->setReadOnly(true);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setFixedSize(407, 320);
    m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lines->setStyleSheet(QStringLiteral("background: transparent"));
    layout->addWidget(m_lines, 3, 1);

    m_progress = new QProgressBar(this);
    m_progress->hide();
    layout->addWidget(m_progress, 4, 0, 1, 2);
    m_lastLine = new QLabel(this);
    m_lastLine->hide();
    layout->addWidget(m_lastLine, 5, 0, 1, 2);
}

void TFInfo::NewInfo(const QString &s)
{
    m_lastInfo = s;
    m_lines->appendPlainText(s);
    m_lines->verticalScrollBar()->setValue(m_lines->verticalScrollBar()->maximum());
    m_lastLine->setText(s);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFInfo::SetProgress(int n)
{
    m_progress->setValue(n);
    m_progress->repaint();
}

bool TFInfo::LoadLogoResource(const QString &name)
{
    const QPixmap logo(QStringLiteral(":/%1.png").arg(name));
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
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, m_gradientEnd);
    painter.fillRect(rect(), gradient);
}

void TFInfo::showEvent(QShowEvent *event)
{
    // Centred on the screen it shows on.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}
