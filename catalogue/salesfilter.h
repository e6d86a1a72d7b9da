#pragma once

#include "platform/value/variant.h"

#include <QString>

class ListQueryBuilder;

// The values of the sales search form, as the sales list's filter turns them into the
// conditions, joins and parameters of the list's statement. A key of 0 or less (or a Null
// date, an empty text) sets no condition.
struct SalesFilter
{
    enum class Kinds { TitlesAndSupports, SupportsOnly, TitlesOnly };
    enum class Flag { All, Only, Not };

    Variant dateMin; // a date, or Null
    Variant dateMax;
    int idimport = 0;
    int idprojet = 0;
    int idtypedistributeur = 0;
    int iddistributeur = 0;
    // A country, or a country group when paysIsGroup (told by the row it was picked from).
    int idpays = 0;
    bool paysIsGroup = false;
    QString interprete;
    // "ab": names starting with ab whatever the case; "*ab": the regular expression ab.
    QString titre;
    QString support;
    int idtag = 0;
    Kinds kinds = Kinds::TitlesAndSupports;
    Flag stream = Flag::All;
    Flag sync = Flag::All;

    // The form after "Reset search": no dates, no import, distributor, country, project,
    // distributor type or performer; title, support, tag and the radio buttons stay.
    void reset();
    // Adds the filter to a sales list's statement being built.
    void apply(ListQueryBuilder &builder) const;
};
