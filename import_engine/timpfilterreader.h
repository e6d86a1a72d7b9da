#pragma once

#include "import_engine/qorvimporter.h"

#include <QString>

namespace pugi {
class xml_node;
}

// Reads one import-filter file into an engine: lookup tables, sub-zones, options, transformers,
// the file-level settings, the zones with their fields, helpers, conditions and scripts, then
// the file scripts and the zones' tables. Every refusal raises EImporterException and ends the
// reading; what was read until then stays in the engine. The document is read without any
// document type declaration or external entity.
class TImpFilterReader
{
public:
    explicit TImpFilterReader(TImporter &AImporter);

    void Load(const QString &AFileName);

    // The value of a filter text for a declared type: Null for "null" in any case; integers by
    // the strict conversion (EConvertError when not a whole number); floats, Booleans and dates
    // by the converters (a date of a right form that is no date raises EConvertError).
    static Variant TypedValue(const QString &AText, impFieldType AType);

    // Decoded column references: start (negative values are codes) and length.
    struct ColumnRef
    {
        int start = 0;
        int length = 0;
    };
    // A field's `col`, and the `isactivecol` of a zone or field, past the refusals that the
    // reader makes with their names (see the reader).
    static ColumnRef DecodeFieldCol(const QString &AText);
    static ColumnRef DecodeZoneCol(const QString &AText);
    static ColumnRef DecodeIsActiveCol(const QString &AText);

private:
    void readLookups(const pugi::xml_node &root);
    void readSubZones(const pugi::xml_node &root);
    void readOptions(const pugi::xml_node &root);
    void readTransformers(const pugi::xml_node &root);
    void readFilter(const pugi::xml_node &filter);
    void readZone(const pugi::xml_node &node);
    void readZoneColumns(const pugi::xml_node &node, TImpZone *zone);
    void readField(const pugi::xml_node &node, TImpZone *zone);
    void readFieldAttributes(const pugi::xml_node &node, TImpZone *zone, TImpZoneField *field);
    void readHelper(const pugi::xml_node &node, TImpZone *zone, TImpZoneField *field);
    void readNewrec(const pugi::xml_node &node, TImpZone *zone);
    void readFileScripts(const pugi::xml_node &root);
    void finishZones();
    TImpScript *compile(const QString &AName, const QString &AText);

    TImporter &m_imp;
};
