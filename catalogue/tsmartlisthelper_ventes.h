#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of sales lines can show (main table ventes, alias v, key idvente, caption unit
// slh_ventes), and the expressions, joins and common table expressions of its computed fields.
class TSmartListHelper_Ventes
{
public:
    static QString MainTable() { return QStringLiteral("ventes"); }
    static QString Alias() { return QStringLiteral("v"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_ventes"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);

    // Every build starts without these joins; kept for the windows that call it first.
    static void Reset(ListQueryBuilder &Sender);
    // The joins to titles, releases and projects, each once per build; with AddToWith inside
    // `myselect` too (for a window filter that needs them there).
    static void AddTitres(ListQueryBuilder &Sender, bool AddToWith);
    static void AddSupports(ListQueryBuilder &Sender, bool AddToWith);
    static void AddProjets(ListQueryBuilder &Sender, bool AddToWith);
};
