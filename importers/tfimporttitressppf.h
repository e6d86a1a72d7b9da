#pragma once

#include "importers/sppftitleimport.h"

#include <QWidget>

class ImportPanel;
class QCheckBox;

namespace db {
class Connection;
}

// "Import des Titres - SPPF": the society's title workbook and "Mettre à jour" over
// SppfTitleImport.
class TFImportTitresSppf : public QWidget
{
    Q_OBJECT

public:
    explicit TFImportTitresSppf(db::Connection &connection, QWidget *parent = nullptr);

    SppfTitleImport &importer() { return m_importer; }
    ImportPanel *panel() const { return m_panel; }
    QCheckBox *ckUpdate2() const { return m_update; }

    void cxButton1Click();

private:
    SppfTitleImport m_importer;
    ImportPanel *m_panel = nullptr;
    QCheckBox *m_update = nullptr;
};
