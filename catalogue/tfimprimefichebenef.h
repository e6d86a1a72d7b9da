#pragma once

#include "platform/report/previewdialog.h"

namespace db {
class Connection;
}

// The summary sheet of one beneficiary in the print preview ("Fiche de synthèse"), printed
// from the beneficiaries list. A server error while the rows are read reaches the caller and
// no preview is made.
class TFImprimeFicheBenef : public report::PreviewDialog
{
    Q_OBJECT

public:
    TFImprimeFicheBenef(db::Connection &connection, int idbeneficiaire,
                        QWidget *parent = nullptr);
};
