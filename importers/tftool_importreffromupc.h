#pragma once

#include "importers/reffromupcimport.h"

#include <QDialog>

class ImportPanel;

namespace db {
class Connection;
}

// "Importer des références depuis des UPC": the two-column workbook over RefFromUpcImport,
// shown modally.
class TFTool_ImportRefFromUPC : public QDialog
{
    Q_OBJECT

public:
    explicit TFTool_ImportRefFromUPC(db::Connection &connection, QWidget *parent = nullptr);

    RefFromUpcImport &importer() { return m_importer; }
    ImportPanel *panel() const { return m_panel; }

    void bGoClick();
    // Not while a run goes on.
    void reject() override;

private:
    RefFromUpcImport m_importer;
    ImportPanel *m_panel = nullptr;
};
