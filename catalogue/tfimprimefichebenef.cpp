#include "catalogue/tfimprimefichebenef.h"

#include "catalogue/cataloguereports.h"

TFImprimeFicheBenef::TFImprimeFicheBenef(db::Connection &connection, int idbeneficiaire,
                                         QWidget *parent)
    : report::PreviewDialog(CatalogueReports::beneficiarySummary(connection, idbeneficiaire),
                            parent)
{
    setObjectName(QStringLiteral("FImprimeFicheBenef"));
}
