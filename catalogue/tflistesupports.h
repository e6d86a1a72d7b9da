#pragma once

#include "catalogue/tfcataloguelist.h"

// The list of supports: merge and castings recalculation besides the common commands.
class TFListeSupports : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeSupports(db::Connection &connection, Notifier *notifier = nullptr,
                QWidget *parent = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Supports), connection,
                          notifier, parent)
    {
    }
};
