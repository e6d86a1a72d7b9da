#pragma once

#include "queries/checklistwindow.h"

// "Test de l'intégrité référentielle": the checks of CheckRI.xml (orphans of each foreign key
// the program relies on, their repair, and the constraint added back).
class TFCheckRI : public CheckListWindow
{
    Q_OBJECT

public:
    // The checks of `checkListFile`; a double-click opens sheets through `opener` (each
    // column whose value is not Null). Errors of the list reach the caller.
    TFCheckRI(db::Connection &connection, const QString &checkListFile,
              WindowContext::RecordOpener opener, QWidget *parent = nullptr);

    void QueryBotCte(const QString &param, const QString &sql) override;

protected:
    void rowOpened(const QList<QPair<QString, Variant>> &columns) override;

private:
    WindowContext::RecordOpener m_opener;
};
