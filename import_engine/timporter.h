#pragma once

#include "import_engine/eimporterexception.h"
#include "import_engine/qorvimporter.h"
#include "import_engine/timpfielddeflist.h"
#include "import_engine/timpglobalfieldlist.h"
#include "import_engine/timplevellist.h"
#include "import_engine/timplookuptableslist.h"
#include "import_engine/timpoptionlist.h"
#include "import_engine/timpsubzonelist.h"
#include "import_engine/timptablelist.h"
#include "import_engine/timptransformerlist.h"
#include "import_engine/timpzonelist.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Callbacks of a host. Sender is always the engine.
using TImporterLogCallback =
    std::function<void(TImporter *Sender, const QString &AMessage, bool IsDebug, int AIndent)>;
using TImporterProgressCallback = std::function<void(TImporter *Sender, impProgressEventType pet)>;
using TImporterPostCallback = std::function<void(TImporter *Sender, const TImpZone *AZone)>;
using TImporterReloadCallback =
    std::function<bool(TImporter *Sender, const TImpZone *AZone, int ASerial)>;
using TImporterResaveCallback = std::function<void(TImporter *Sender, const TImpZone *AZone)>;
using TImporterAddCodeCallback = std::function<void(TImporter *Sender, TImpScript *Script)>;

// The import engine as a host sees it: it owns the description of one filter (levels, field
// definitions, global values, zones, lookup tables, options ...), the input file names and the
// run-time state of an import.
class TImporter
{
public:
    TImporter();
    TImporter(const TImporter &) = delete;
    TImporter &operator=(const TImporter &) = delete;
    virtual ~TImporter();

    // Declarations of the host (before the filter is read). Each fails with EImporterException
    // on a duplicate name and then changes nothing.
    TImpLevel *AddLevel(TImpLevel *AParent, const QString &AName);
    TImpFieldDef *AddFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType,
                              void *ALink, int AMaxLength);
    TImpFieldDef *AddFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType,
                              const QString &AFieldName, int AMaxLength);
    // ALink is a Variant* when IsVariant, else a QString*, qint32*, double* (iftFloat and
    // iftDate) or bool*, as the type says. The variable is reset at once.
    TImpGlobalField *AddGlobalField(const QString &AName, impFieldType AType, void *ALink,
                                    bool IsVariant);

    void ResetFileNames();
    // Appends AFileName, neither tested for existence nor for repetition.
    void AddFileName(const QString &AFileName);

    // Takes ownership of a compiled script; zones, helpers and the file-level slots refer to
    // it for the engine's whole life (a zone and its clones may share one).
    TImpScript *AdoptScript(std::unique_ptr<TImpScript> AScript);

    // Logs through OnLog when the host gave one.
    void Log(const QString &AMessage, bool IsDebug = false, int AIndent = 0);

    // Kind of the value held in V, and its text form (dates "yyyy-mm-dd", floats in the user's
    // regional format, Booleans "true"/"false", Null empty).
    static impFieldType VariantFieldType(const Variant &V);
    static QString VariantToText(const Variant &V);

    // Description, owned.
    TImpFieldDefList FieldDefs;
    TImpLevelList Levels;
    TImpGlobalFieldList GlobalFields;
    TImpSubZoneList SubZones;
    TImpTransformerList Transformers;
    TImpTableList Tables;
    TImpZoneList Zones;
    TImpLookupTablesList LookupTables;
    TImpOptionList Options;

    // Filter-level settings.
    impFileType FileType = ftExcel;
    int MaxHeader = 20;
    impEngine Engine = eeFileRead;
    impEngine xlsEngine = eeCx;
    QString Encoding = QStringLiteral("UTF8");
    QChar csvDelim; // code 0: guess the delimiter
    QString PossibleDelim;
    QChar strsep; // quote of delimited text; code 0 or 255: none
    bool ReconcileLines = false;
    bool RemoveNulls = false;
    bool Unquote = false;
    bool FirstMatchingZoneOnly = false;
    TImpScript *OnBOFProg = nullptr;
    TImpScript *OnEOFProg = nullptr;

    // Input files.
    QStringList FFilenames;
    int currFilenumber = 0;

    // Run state.
    int MaxLigne = -100;
    qint32 currligne = -1;
    int FirstLineNumberAfterHeaders = -1;
    int zsr_lastlinenumber = -1;
    QString zsr_lastline;
    bool SomeheadersFound = false;
    QString status_action;
    QString status_tabname;
    impProcessResultStatus status_lastresult = prsOk;
    QString status_lasterror;
    bool UserAbort = false;
    bool FatalError = false;
    bool AbortFile = false; // stop reading the current file
    bool AbortTab = false;  // stop reading the current sheet
    int StartAtLine = 0;
    int SubSheetIndex = 0;
    TImpSubZone *CurrentSubZone = nullptr;
    bool SubZoneFoundStopProcessingLine = false;

    // The host's callbacks: OnAddCode before the filter is read, the others for one run.
    TImporterAddCodeCallback OnAddCode;
    TImporterLogCallback OnLog;
    TImporterProgressCallback OnProgress;
    TImporterPostCallback OnPost;
    TImporterReloadCallback OnReload;
    TImporterResaveCallback OnResave;

private:
    TImpFieldDef *addFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType);

    std::vector<std::unique_ptr<TImpScript>> m_scripts;
};
