#pragma once

#include "importers/provisionsimport.h"

#include <QDialog>

class ImportPanel;

namespace db {
class Connection;
}

// "Import de provisions pour retours": the workbook over ProvisionsImport, shown modally.
class TFImportProvisions : public QDialog
{
    Q_OBJECT

public:
    explicit TFImportProvisions(db::Connection &connection, QWidget *parent = nullptr);

    ProvisionsImport &importer() { return m_importer; }
    ImportPanel *panel() const { return m_panel; }

    void BImportClick();
    // Not while a run goes on.
    void reject() override;

private:
    ProvisionsImport m_importer;
    ImportPanel *m_panel = nullptr;
};
