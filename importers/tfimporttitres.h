/*
 * Declares the title import window, which owns its TitleImport and shows an ImportPanel whose
 * importRequested signal leads to BimportClick, where the run takes place.
 */
#pragma once

#include "importers/titleimport.h"

#include <QWidget>

class ImportPanel;

namespace db {
class Connection;
}

// "Import de titres": the title workbook over TitleImport.
class TFImportTitres : public QWidget
{
    Q_OBJECT

public:
    explicit TFImportTitres(db::Connection &connection, QWidget *parent = nullptr);

    TitleImport &importer() { return m_importer; }
    ImportPanel *panel() const { return m_panel; }

    void BimportClick();

private:
    TitleImport m_importer;
    ImportPanel *m_panel = nullptr;
};
