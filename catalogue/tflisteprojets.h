/*
 * Binds the general catalogue list to the Projects specification; behaviour comes from
 * TFCatalogueList, as the class adds only its constructor.
 */
#pragma once

#include "catalogue/tfcataloguelist.h"

// The list of projects.
class TFListeProjets : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeProjets(db::Connection &connection, Notifier *notifier = nullptr,
                QWidget *parent = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Projects), connection,
                          notifier, parent)
    {
    }
};
