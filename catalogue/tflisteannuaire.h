#pragma once

#include "catalogue/tfcataloguelist.h"

// The directory: made with the program's three flags and a connection, both handed to every
// directory sheet it opens; its delete removes one entry with its links.
class TFListeAnnuaire : public TFCatalogueList
{
    Q_OBJECT

public:
    TFListeAnnuaire(QWidget *owner, bool AIsBrondel, bool AIsMirvo, bool AIsPemtic,
                    db::Connection &APgConnection, Notifier *notifier = nullptr)
        : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Directory),
                          APgConnection, notifier, owner)
    {
        setDirectoryFlags(AIsBrondel, AIsMirvo, AIsPemtic);
    }
};
