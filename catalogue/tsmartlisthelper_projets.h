#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of projects can show (main table projets, alias p, key idprojet, caption unit
// slh_projets), and the expressions, joins and common table expressions of its computed fields.
class TSmartListHelper_Projets
{
public:
    static QString MainTable() { return QStringLiteral("projets"); }
    static QString Alias() { return QStringLiteral("p"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_projets"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);
};
