#include "import_engine/timporter.h"

#include "import_engine/timpscript.h"

#include "platform/value/datetext.h"
#include "platform/value/formatsettings.h"
#include "platform/value/numbertext.h"

TImporter::TImporter()
{
    AddGlobalField(QStringLiteral("currentlinenumber"), iftInteger, &currligne, false);
    currligne = -1; // the declaration reset it; no line is being read yet
    AddLevel(nullptr, QStringLiteral("none"));
}

TImporter::~TImporter()
{
    // Zones refer to tables, sub-zones, levels and scripts: they go first.
    Zones.Clear();
}

TImpLevel *TImporter::AddLevel(TImpLevel *AParent, const QString &AName)
{
    if (Levels.FindLevel(AName))
        throw EImporterException(QStringLiteral("Le niveau \"%1\" existe déjà").arg(AName));
    TImpLevel *level = Levels.AddNew();
    level->fname = AName;
    level->fParent = AParent;
    return level;
}

TImpFieldDef *TImporter::addFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType)
{
    const QString name = LowerAZ(AName);
    for (const TImpFieldDef *d : FieldDefs) {
        if (d->fname == name)
            throw EImporterException(QStringLiteral("Champ %1 dupliqué").arg(name));
    }
    TImpFieldDef *def = FieldDefs.AddNew();
    def->fname = name;
    def->ftype = AType;
    def->flevel = ALevel;
    return def;
}

TImpFieldDef *TImporter::AddFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType,
                                     void *ALink, int AMaxLength)
{
    TImpFieldDef *def = addFieldDef(ALevel, AName, AType);
    def->fFieldLink = ALink;
    def->fMaxLength = AMaxLength;
    return def;
}

TImpFieldDef *TImporter::AddFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType,
                                     const QString &AFieldName, int AMaxLength)
{
    TImpFieldDef *def = addFieldDef(ALevel, AName, AType);
    def->fFieldName = AFieldName;
    def->fMaxLength = AMaxLength;
    return def;
}

TImpGlobalField *TImporter::AddGlobalField(const QString &AName, impFieldType AType, void *ALink,
                                           bool IsVariant)
{
    const QString name = LowerAZ(AName);
    if (GlobalFields.findByName(name))
        throw EImporterException(QStringLiteral("Champ global %1 dupliqué").arg(name));
    TImpGlobalField *g = GlobalFields.AddNew();
    g->fname = name;
    g->ftype = AType;
    g->fValuePtr = ALink;
    g->IsVariant = IsVariant;
    g->ResetValue();
    return g;
}

void TImporter::ResetFileNames()
{
    FFilenames.clear();
}

void TImporter::AddFileName(const QString &AFileName)
{
    FFilenames.append(AFileName);
}

TImpScript *TImporter::AdoptScript(std::unique_ptr<TImpScript> AScript)
{
    m_scripts.push_back(std::move(AScript));
    return m_scripts.back().get();
}

void TImporter::Log(const QString &AMessage, bool IsDebug, int AIndent)
{
    if (OnLog)
        OnLog(this, AMessage, IsDebug, AIndent);
}

impFieldType TImporter::VariantFieldType(const Variant &V)
{
    switch (V.type()) {
    case VarType::Text:
        return iftString;
    case VarType::Int32:
    case VarType::Int64:
        return iftInteger;
    case VarType::Double:
    case VarType::Currency:
        return iftFloat;
    case VarType::DateTime:
        return iftDate;
    case VarType::Boolean:
        return iftBoolean;
    case VarType::Empty:
    case VarType::Null:
        break;
    }
    return iftNull;
}

QString TImporter::VariantToText(const Variant &V)
{
    switch (VariantFieldType(V)) {
    case iftDate:
        return FormatDateTime(QStringLiteral("yyyy-mm-dd"), V.toDateTime());
    case iftNull:
        return QString();
    case iftBoolean:
        return V.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case iftString:
        return V.toString();
    case iftInteger:
        return QString::number(V.toInt64());
    case iftFloat:
        return FloatToStr(V.toDouble(), FormatSettings::current());
    }
    return QString();
}
