/*
 * Holds the importer and its panel together in one window, with accessors through which other code
 * can reach both.
 */
#pragma once

#include "importers/beneficiaryimport.h"

#include <QWidget>

class ImportPanel;
class QCheckBox;

namespace db {
class Connection;
}

// "Import de bénéficiaires/artistes/contrats": the workbook and the separate-contracts
// option over BeneficiaryImport.
class TFImportBeneficiaires : public QWidget
{
    Q_OBJECT

public:
    explicit TFImportBeneficiaires(db::Connection &connection, QWidget *parent = nullptr);

    BeneficiaryImport &importer() { return m_importer; }
    ImportPanel *panel() const { return m_panel; }
    QCheckBox *ckSeparerContrats() const { return m_separate; }

    void cxButton1Click();

private:
    // Held by value: it lives exactly as long as the window, and importer() must not be used
    // afterwards.
    BeneficiaryImport m_importer;
    ImportPanel *m_panel = nullptr;
    QCheckBox *m_separate = nullptr;
};
