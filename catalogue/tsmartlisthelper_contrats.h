#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of contracts can show (main table contrats, alias c, key idcontrat, caption unit
// slh_contrats), and the expressions, joins and common table expressions of its computed fields.
class TSmartListHelper_Contrats
{
public:
    static QString MainTable() { return QStringLiteral("contrats"); }
    static QString Alias() { return QStringLiteral("c"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_contrats"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);
};
