/*
 * Declares the catalogue import window, which owns its CatalogueImporter and gives access to its
 * panel and option widgets, while BImportClick reads those widgets and starts the run.
 */
#pragma once

#include "importers/catalogueimporter.h"

#include <QWidget>

class ImportPanel;
class QCheckBox;
class QComboBox;

namespace db {
class Connection;
}

// "Import des Titres (Believe+IDOL+Universal)": the file, its format and "Mettre à jour"
// over CatalogueImporter.
class TFImportTitresBelieve : public QWidget
{
    Q_OBJECT

public:
    explicit TFImportTitresBelieve(db::Connection &connection, QWidget *parent = nullptr);

    CatalogueImporter &importer() { return m_importer; }
    ImportPanel *panel() const { return m_panel; }
    QComboBox *cbTypeImport() const { return m_format; }
    QCheckBox *ckUpdate() const { return m_update; }

    void BImportClick();

private:
    CatalogueImporter m_importer;
    ImportPanel *m_panel = nullptr;
    // The position of the current entry is what BImportClick casts to a format.
    QComboBox *m_format = nullptr;
    QCheckBox *m_update = nullptr;
};
