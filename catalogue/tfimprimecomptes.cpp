/*
 * Has CatalogueReports build the account balances from the connection, passes the report to the
 * base preview dialog, then sets the object name and the translated title.
 */
#include "catalogue/tfimprimecomptes.h"

#include "catalogue/cataloguereports.h"

#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString Caption("@CatalogueReports.Caption_Comptes",
                                 "Impression des comptes bénéficiaires");

} // namespace

TFImprimeComptes::TFImprimeComptes(db::Connection &connection, QWidget *parent)
    : report::PreviewDialog(CatalogueReports::accountBalances(connection), parent)
{
    setObjectName(QStringLiteral("FImprimeComptes"));
    setWindowTitle(Caption);
}
