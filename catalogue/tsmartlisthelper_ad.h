#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of artists can show (main table artists, alias a, key idad, caption unit
// slh_ad), and the expressions, joins and common table expressions of its computed fields.
class TSmartListHelper_Ad
{
public:
    static QString MainTable() { return QStringLiteral("artists"); }
    static QString Alias() { return QStringLiteral("a"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_ad"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);
};
