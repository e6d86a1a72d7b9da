/*
 * Builds the description of one list field from plain arguments, turning a short text code into
 * the field's kind. create fills in fixed choices and calls createFull, which is where the objects
 * are made.
 */
#include "catalogue/tslfield.h"

#include <QStringList>

#include <stdexcept>

TSlFieldType TSLField::typeFromCode(const QString &code, const QString &fieldname)
{
    // slftLookup has no code here, so no text code can produce it.
    static const struct
    {
        const char *code;
        TSlFieldType type;
    } codes[] = {
        {"str", TSlFieldType::slftString},  {"dat", TSlFieldType::slftDate},
        {"boo", TSlFieldType::slftBoolean}, {"int", TSlFieldType::slftInteger},
        {"flt", TSlFieldType::slftFloat},
    };
    for (const auto &entry : codes) {
        if (code == QLatin1String(entry.code))
            return entry.type;
    }
    throw std::invalid_argument(
        QStringLiteral("Unknown fieldtype %1 (fieldname=%2)").arg(code, fieldname).toStdString());
}

TSLField *
TSLField::createFull(const QString &Afieldname, const QString &AFieldType, const QString &AShort,
                     const QString &ALong, const QString &ADisableLine_Fieldname,
                     const QString &AHighlightLine_Fieldname, const QString &Agreyoutitem_fieldname,
                     const QString &Aerroritem_fieldname, const QString &Aharderroritem_fieldname,
                     bool IsPrimaryKey, bool IsAlwaysIncluded, bool ACanBeACondition,
                     bool AIsHidden, const QString &Agrs_helptopic)
{
    // Resolved before the allocation, so an unknown code throws with no object left behind. The
    // caller receives a raw pointer and has to see to its deletion.
    const TSlFieldType type = typeFromCode(AFieldType, Afieldname);
    auto *field = new TSLField;
    field->fieldname = Afieldname;
    field->fieldtype = type;
    field->descr_short = AShort;
    field->descr_long = ALong;
    field->primarykey = IsPrimaryKey;
    field->alwaysincluded = IsAlwaysIncluded;
    field->canbeacondition = ACanBeACondition;
    field->ishidden = AIsHidden;
    field->disableline_fieldname = ADisableLine_Fieldname;
    field->highlightline_fieldname = AHighlightLine_Fieldname;
    field->greyoutitem_fieldname = Agreyoutitem_fieldname;
    field->erroritem_fieldname = Aerroritem_fieldname;
    field->harderroritem_fieldname = Aharderroritem_fieldname;
    field->grs_helptopic = Agrs_helptopic;
    // Starts as a copy of the long description, so it holds text before any translation replaces
    // it.
    field->descr_long_translated = ALong;
    return field;
}

TSLField *TSLField::create(const QString &Afieldname, const QString &AShort, const QString &ALong,
                           bool IsPrimaryKey)
{
    // The five empty strings are the style columns; after IsPrimaryKey come always included, can
    // be a condition and hidden.
    return createFull(Afieldname, QStringLiteral("str"), AShort, ALong, QString(), QString(),
                      QString(), QString(), QString(), IsPrimaryKey, false, true, false, QString());
}

QStringList TSLField::styleFieldNames() const
{
    // Empty names keep their place, so a position identifies the style: the error column is at
    // index 3 even when the first three are empty.
    return {disableline_fieldname, highlightline_fieldname, greyoutitem_fieldname,
            erroritem_fieldname, harderroritem_fieldname};
}
