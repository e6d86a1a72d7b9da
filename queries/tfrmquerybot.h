#pragma once

#include "queries/querybot.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

// The check-query runner as a frame: one row per check (its name with its hint, its state
// icon, its defects, its action buttons), the message line and "Recharger" / "Tester".
class TfrmQueryBot : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmQueryBot(QWidget *parent = nullptr);

    QueryBot &bot() { return m_bot; }
    // As QueryBot::Setup; errors of the list reach the caller.
    void Setup(db::Connection &APgCnx, const QString &ARuleFilesName, const QString &AKeyFieldName,
               int AKeyValue, QueryBot::CteCallback ExecCallBack);

    QTableWidget *table() const { return m_table; }
    QLabel *lErrors() const { return m_errors; }
    QPushButton *bReload() const { return m_reload; }
    QPushButton *bTester() const { return m_test; }

private:
    void refresh();
    void reload();

    QueryBot m_bot;
    QTableWidget *m_table;
    QLabel *m_errors;
    QPushButton *m_reload;
    QPushButton *m_test;
};
