#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of titles can show (main table titres, alias t, key idtitre, caption unit
// slh_titres), and the expressions, joins and common table expressions of its computed fields.
class TSmartListHelper_Titres
{
public:
    static QString MainTable() { return QStringLiteral("titres"); }
    static QString Alias() { return QStringLiteral("t"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_titres"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);
};
