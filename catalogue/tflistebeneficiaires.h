#pragma once

#include "catalogue/tfcataloguelist.h"

// The list of beneficiaries: the summary print besides the common commands.
class TFListeBeneficiaires : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeBeneficiaires(db::Connection &connection, Notifier *notifier = nullptr,
                QWidget *parent = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Beneficiaries), connection,
                          notifier, parent)
    {
    }
};
