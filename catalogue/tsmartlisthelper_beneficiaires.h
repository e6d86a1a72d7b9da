#pragma once

#include <QString>

class ListQueryBuilder;
class TSLTable;

// What the list of beneficiaries can show (main table beneficiaires, alias b, key idbeneficiaire,
// caption unit slh_beneficiaires), and the expressions, joins and common table expressions of its
// computed fields.
class TSmartListHelper_Beneficiaires
{
public:
    static QString MainTable() { return QStringLiteral("beneficiaires"); }
    static QString Alias() { return QStringLiteral("b"); }
    static QString CaptionUnitName() { return QStringLiteral("slh_beneficiaires"); }

    // A new table of the entity's fields; the caller owns it.
    static TSLTable *CreateSLTable();
    // The field callback: a listed field becomes its expression; others stay as they are.
    static void AddFieldCallback(ListQueryBuilder &Sender, QString &fieldname);

    // Every build starts without the directory join; kept for the windows that call it first.
    static void Reset(ListQueryBuilder &Sender);
    // The join to the beneficiary's main directory entry, once per build.
    static void AddAnnuaire(ListQueryBuilder &Sender, bool AddToWith);
};
