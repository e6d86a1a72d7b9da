#pragma once

#include "queries/checklistwindow.h"

// "Pre flight checks": the checks of PreFlightChecks.xml run before royalty statements are
// calculated; a "list" action lists the offending rows.
class TFPreFlightChecks : public CheckListWindow
{
    Q_OBJECT

public:
    // Errors of the check list reach the caller.
    TFPreFlightChecks(db::Connection &connection, const QString &AFileName,
                      WindowContext::RecordOpener ADoubleClickFunc, QWidget *parent = nullptr);

    void QueryBotCte(const QString &param, const QString &sql) override;

protected:
    void rowOpened(const QList<QPair<QString, Variant>> &columns) override;

private:
    WindowContext::RecordOpener m_doubleClick;
};
