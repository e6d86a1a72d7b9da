#pragma once

#include <QString>

// The kind of a list field: decides whether a search value becomes a condition and whether
// the search row is a check box.
enum class TSlFieldType { slftString, slftBoolean, slftInteger, slftFloat, slftDate, slftLookup };

// One field that an entity's list may show: its name as the list query yields it, its kind,
// caption keys, key flags and the Boolean result columns that style its row or cell.
class TSLField
{
public:
    // Every member from its argument; the kind from the type code ("str", "dat", "boo", "int",
    // "flt", compared exactly). Any other code throws std::invalid_argument with the message
    // "Unknown fieldtype %s (fieldname=%s)".
    static TSLField *
    createFull(const QString &Afieldname, const QString &AFieldType, const QString &AShort,
               const QString &ALong, const QString &ADisableLine_Fieldname,
               const QString &AHighlightLine_Fieldname, const QString &Agreyoutitem_fieldname,
               const QString &Aerroritem_fieldname, const QString &Aharderroritem_fieldname,
               bool IsPrimaryKey, bool IsAlwaysIncluded, bool ACanBeACondition, bool AIsHidden,
               const QString &Agrs_helptopic);
    // A text field that can be a condition, neither always included nor hidden, unstyled.
    static TSLField *create(const QString &Afieldname, const QString &AShort, const QString &ALong,
                            bool IsPrimaryKey);

    // The kind of a type code; throws as createFull does.
    static TSlFieldType typeFromCode(const QString &code, const QString &fieldname);

    QString fieldname;
    TSlFieldType fieldtype = TSlFieldType::slftString;
    QString descr_short;
    QString descr_long;
    bool primarykey = false;
    bool alwaysincluded = false;
    bool canbeacondition = true;
    bool ishidden = false;
    QString disableline_fieldname;
    QString highlightline_fieldname;
    QString greyoutitem_fieldname;
    QString erroritem_fieldname;
    QString harderroritem_fieldname;
    QString grs_helptopic;
    QString descr_long_translated;

    // The five style column names in the order disable-line, highlight-line, grey-out, error,
    // hard-error (empty names included).
    QStringList styleFieldNames() const;

private:
    TSLField() = default;
};
