#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

// The splash window of the start: the program's name and logo, its version and database,
// the product notice and one progress line per start-up step.
class TFInfo : public QWidget
{
    Q_OBJECT

public:
    explicit TFInfo(QWidget *parent = nullptr);

    // Adds a progress line and paints it at once, while the start goes on.
    void NewInfo(const QString &s);
    void UpdateInfo(const QString &s) { NewInfo(s); }
    void SetProgress(int n);
    // Loads the PNG resource of that name (":/<name>.png") into the logo.
    bool LoadLogoResource(const QString &name);

    void setVersionText(const QString &text);
    void setDatabaseName(const QString &text);
    void setNotice(const QString &text);
    void setGradientEnd(const QColor &colour);
    QProgressBar *progressBar() const { return m_progress; }

    QString LastInfo() const { return m_lastInfo; }
    QStringList lines() const;
    QString versionText() const;
    QString databaseName() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_logo = nullptr;
    QLabel *m_progName = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_dbName = nullptr;
    QLabel *m_notice = nullptr;
    QPlainTextEdit *m_lines = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_lastLine = nullptr;
    QString m_lastInfo;
    QColor m_gradientEnd = QColor(126, 233, 155);
};
