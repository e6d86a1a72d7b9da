#pragma once

#include "platform/report/previewdialog.h"

namespace db {
class Connection;
}

// "Impression des comptes bénéficiaires": the account balances in the print preview, from
// which they are printed or written to PDF. Made by the main window's modal command; a
// server error while the rows are read reaches the caller and no preview is made.
class TFImprimeComptes : public report::PreviewDialog
{
    Q_OBJECT

public:
    explicit TFImprimeComptes(db::Connection &connection, QWidget *parent = nullptr);
};
