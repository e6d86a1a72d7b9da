#include "catalogue/tfimprimecomptes.h"

#include "catalogue/cataloguereports.h"

TFImprimeComptes::TFImprimeComptes(db::Connection &connection, QWidget *parent)
    : report::PreviewDialog(CatalogueReports::accountBalances(connection), parent)
{
    setObjectName(QStringLiteral("FImprimeComptes"));
}
