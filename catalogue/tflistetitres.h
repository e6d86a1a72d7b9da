#pragma once

#include "catalogue/tfcataloguelist.h"

// The list of titles: merge (two or more) and duplicate (one) besides the common commands.
class TFListeTitres : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeTitres(db::Connection &connection, Notifier *notifier = nullptr,
                QWidget *parent = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Titles), connection,
                          notifier, parent)
    {
    }
};
