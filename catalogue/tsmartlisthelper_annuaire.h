#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of directory entries can show (main table public.annuaire, alias ann, key
// idannuaire, caption unit dbAnnuaire), and the expressions, joins and common table expressions of
// its computed fields.
class TSmartListHelper_Annuaire
{
public:
    static QString MainTable() { return QStringLiteral("public.annuaire"); }
    static QString Alias() { return QStringLiteral("ann"); }
    static QString CaptionUnitName() { return QStringLiteral("dbAnnuaire"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);
};
