#pragma once

#include "catalogue/tfcataloguelist.h"

// The list of contracts: duplicate (one selected) besides the common commands.
class TFListeContrats : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeContrats(db::Connection &connection, Notifier *notifier = nullptr,
                QWidget *parent = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Contracts), connection,
                          notifier, parent)
    {
    }
};
