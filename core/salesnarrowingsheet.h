#pragma once

// A record sheet with a sales view that another window narrows to one sale (the sale in
// error a statement or a declaration points at), without linking the sheet's library: the
// caller opens the sheet through OpenRecordSheetByKey and casts the window it gets.
class SalesNarrowingSheet
{
public:
    virtual ~SalesNarrowingSheet() = default;
    // Clears the sales view's filter and keeps only the sale `idvente`, with the filter's
    // display text "Vente en erreur", the filter switched on.
    virtual void narrowSalesToSale(int idvente) = 0;
};
