/*
 * Has CatalogueReports build the summary of the beneficiary with the given id, passes the report
 * to the base preview dialog, then sets the object name and the translated title.
 */
#include "catalogue/tfimprimefichebenef.h"

#include "catalogue/cataloguereports.h"

#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString Caption("@CatalogueReports.Caption_FicheBenef", "Fiche de synthèse");

} // namespace

TFImprimeFicheBenef::TFImprimeFicheBenef(db::Connection &connection, int idbeneficiaire,
                                         QWidget *parent)
    : report::PreviewDialog(CatalogueReports::beneficiarySummary(connection, idbeneficiaire),
                            parent)
{
    setObjectName(QStringLiteral("FImprimeFicheBenef"));
    setWindowTitle(Caption);
}
