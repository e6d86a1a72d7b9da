#pragma once

#include "catalogue/tfcataloguelist.h"

// The list of artists: dormant artists stay hidden until "Voir en sommeil" is checked.
class TFListeAd : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeAd(db::Connection &connection, Notifier *notifier = nullptr,
                QWidget *parent = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Artists), connection,
                          notifier, parent)
    {
    }
};
