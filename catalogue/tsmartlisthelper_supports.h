#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of releases can show (main table supports, alias s, key idsupport, caption unit
// slh_supports), and the expressions, joins and common table expressions of its computed fields.
class TSmartListHelper_Supports
{
public:
    static QString MainTable() { return QStringLiteral("supports"); }
    static QString Alias() { return QStringLiteral("s"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_supports"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);
};
