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

#include "import_engine/timpmemorymaptext.h"
#include "import_engine/timpregexcache.h"
#include "import_engine/timptextreader.h"

#include "platform/workbook/readprofile.h"
#include "platform/workbook/workbook.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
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
    // Whether debug messages are worth making: the host gave OnLog and keeps them.
    bool debugLog() const { return OnLog && LogDebugMessages; }

    // Kind of the value held in V, and its text form (dates "yyyy-mm-dd", floats in the user's
    // regional format, Booleans "true"/"false", Null empty).
    static impFieldType VariantFieldType(const Variant &V);
    static QString VariantToText(const Variant &V);

    // Reads the filter file into the engine (see TImpFilterReader). A file that cannot be read
    // or parsed is shown through the notifier as "Erreur à la lecture de <file> : <error>" and
    // the error is raised again.
    void LoadFilter(const QString &AFileName);

    // --- Input files, sheets and raw lines ---

    // Opens one input file: chooses the reader from the filter and the file's extension, opens
    // it and, for delimited text whose filter asks for it, guesses the delimiter. Every file
    // starts again from the filter's reader and delimiter (the first call records them), so
    // that a choice made for one file never carries over to the next. A workbook that cannot be
    // read sets status_lastresult / status_lasterror and raises.
    void OpenInputFile(const QString &AFileName);
    // Makes sheet ASheetIndex current (a text file has the one sheet 0): MaxLigne,
    // status_tabname and the global value "tabname" when it is declared.
    void SelectSheet(int ASheetIndex);
    // Releases the memory-mapped text (the run does so at the end of each file).
    void ReleaseMemoryMap();
    // Line i of the current text file, untransformed; empty past the last line.
    QString RawLine(int i);
    // The line after the filter's transformers; sets TransformerAction.
    QString ApplyTransformers(const QString &ALine);
    // The candidate occurring most often in ALine (the earlier one on a tie), code 0 when none
    // occurs. Empty candidates: comma, semicolon, tab, colon, vertical bar.
    static QChar GuessDelimiter(const QString &ALine, const QString &ACandidates);
    static void RemoveNulChars(QString &S);
    // Line breaks inside quoted parts become the character of code 1.
    static QString MarkQuotedLineBreaks(const QString &S);
    // Lines shorter than the longest one are joined to the next with one space.
    static QString JoinShortLines(const QString &S);

    // The current workbook sheet and the rules of the current workbook reader; nullptr for
    // text files or before a sheet is selected.
    const wb::Sheet *CurrentSheet() const { return m_sheet; }
    const wb::ReadProfile &CurrentProfile() const { return m_profile; }
    // Number of lines of the current text file (all readers), -1 before one is open. The
    // stream reader counts by reading the file through and starts again at its first line.
    int TextLineCount();
    // Whether the stream reader has no line after the last one read.
    bool StreamAtEnd();

    // --- Field extraction and typed reads ---

    // Text of the piece of line currligne + ARowDelta at AStart (column or character position
    // from 1) and ALength (characters of fixed-width text); Null when there is none.
    Variant GetStringAtPos(int AStart, int ALength, int ARowDelta, bool AKeepCrLf);
    QString UnquoteCell(const QString &AText) const;
    // Typed values of the piece of line currligne. AValue is what a read that leaves the value
    // unchanged gives back (the field's default for ValueForZoneField).
    Variant ReadFloatAt(int AStart, int ALength, const Variant &AValue = Variant::null());
    Variant ReadIntegerAt(int AStart, int ALength, const Variant &AValue = Variant::null());
    Variant ReadDateAt(int AStart, int ALength, const Variant &AValue = Variant::null());
    Variant ReadBooleanAt(int AStart, int ALength, const Variant &AValue = Variant::null());
    // The field's raw value of the current line: forced value, text or typed read, default.
    Variant ValueForZoneField(const TImpZoneField *AField);
    // Whether ARegex ("!" negates, "/i/" ignores case) is found in the trimmed text at the
    // position once the helpers of phase AWhen have transformed it.
    bool MatchAt(TImpZone *AZone, const QString &ARegex, int AStart, int ALength, int ARowDelta,
                 impHelpersWhen AWhen = hwNone, const TImpHelperList *AHelpers = nullptr);

    // --- Field helpers at run time ---

    // The helpers of AHelpers whose phase is AWhen applied in order to AValue.
    Variant ApplyHelpers(TImpZone *AZone, impHelpersWhen AWhen, const TImpHelperList *AHelpers,
                         Variant AValue);

    // --- Line services ---

    // Line ALineNumber of the stream reader, read forward only.
    QString StreamGetLine(int ALineNumber);
    // Updates CurrentSubZone and SubZoneFoundStopProcessingLine from the current line.
    void DetectSubZone();
    // Sets AZone's ZoneIsActive for the current line.
    void CheckZoneActive(TImpZone *AZone);

    // --- Header search and zone recognition ---

    // Back to the filter's positions at a new file or sheet; at a new sheet the header state
    // is computed at once, so a filter without header expressions starts with its headers
    // complete.
    void ResetRunTimeData(impResetEvent ire);
    // Zone validity and AllGlobalHeadersFound for the current line.
    void UpdateHeaderState();
    // Makes AZone and its child zones invalid; their fields read nothing any more.
    void DisableZone(TImpZone *AZone);
    // Looks for the zones' and fields' headers on the current line.
    void SearchHeaders();
    // Once the headers are complete: clears the values read during the search.
    void AfterHeadersFound();
    // Number of cells (workbook, delimited text) or characters (fixed width) of line ALine.
    int ColumnCount(int ALine);
    // 1 + the delimiters outside quoted parts; 1 for an empty line.
    int CountDelimitedFields(const QString &ALine) const;

    // --- Record completion and posting ---

    // Analyses the current line for AZone and its child zones.
    void AnalyzeLine(TImpZone *AZone);
    // Reads, checks and stores AZone's fields from the current line.
    void FillZoneWithData(TImpZone *AZone, bool DuringHeaderSearch);
    // Closes the records of ALevel, of the levels below it and of the level "none".
    void CloseAllLevels(TImpLevel *ALevel);
    void CloseLevel(TImpLevel *ALevel, int ADepth);
    // Whether AZone and every zone above it hold an open record.
    bool ZoneChainIsOpen(const TImpZone *AZone) const;

    // --- The run ---

    // Runs the import over FFilenames and returns its result. An engine may run several
    // times: each run starts from a clean run-time state. Files that cannot be opened are
    // skipped and logged; the result then says that a file failed.
    impProcessResultStatus DoImport(bool CheckOnly, int AMaxLigne, TImporterLogCallback AOnLog,
                                    TImporterProgressCallback AOnProgress,
                                    TImporterPostCallback AOnPost,
                                    TImporterReloadCallback AOnReload = {},
                                    TImporterResaveCallback AOnResave = {});
    // The line loop of the current sheet, from StartAtLine + 1.
    void ProcessFile(bool CheckOnly);
    // Writes the state of every zone to the log.
    void DumpZones();

    // Compiled regular expressions of the filter.
    TImpRegexCache Regexes;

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
    std::optional<QChar> strsep; // quote of delimited text; none: no quote character
    bool ReconcileLines = false;
    bool RemoveNulls = false;
    bool Unquote = false;
    bool FirstMatchingZoneOnly = false;
    TImpScript *OnBOFProg = nullptr;
    TImpScript *OnEOFProg = nullptr;

    // Input files.
    QStringList FFilenames;
    int currFilenumber = 0;

    // Input state.
    impFileType RealFileType = ftExcel; // the kind of the file being read
    int MaxSheetIndex = 0;
    int SheetIndex = 0;
    impTransformerActions TransformerAction = itaNone;
    bool AllGlobalHeadersFound = false;
    QStringList sl; // reader eeFileRead: the whole file, one entry per line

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
    bool SomeDataPosted = false;       // some record of the current sheet reached the post step
    bool SheetSwitchTriggered = false; // a sheet-switch zone met its conditions on this line
    // Errors of the run that did not stop it: onopen/onpost scripts that failed (their
    // records are not handed over) and input files that could not be opened (skipped).
    int ScriptErrorCount = 0;
    int FileLoadErrorCount = 0;
    QString LastFileLoadError;
    // Sheets (or text files) read through without finding their headers, each as
    // "file" or "file [sheet]".
    QStringList SkippedSheets;

    // The host's callbacks: OnAddCode before the filter is read, the others for one run.
    TImporterAddCodeCallback OnAddCode;
    TImporterLogCallback OnLog;
    // False when the host drops debug messages: the per-line traces are then not even made.
    bool LogDebugMessages = true;
    TImporterProgressCallback OnProgress;
    TImporterPostCallback OnPost;
    TImporterReloadCallback OnReload;
    TImporterResaveCallback OnResave;

private:
    TImpFieldDef *addFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType);
    void openWorkbook(const QString &AFileName);
    void openText(const QString &AFileName);
    void setTabName(const QString &AName);
    QString delimitedCell(const QString &ALine, int AColumn) const;
    void splitCells(const QString &ALine);
    wb::Cell cellAt(int ARow, int AStart) const;
    Variant readText(int AStart, int ALength);
    void emitProgress(impProgressEventType pet);
    void resetRunState();
    void logScriptFailure(const QString &AWhat, const TImpScript *AScript, int ALine,
                          const QString &AText, int ARow, int ACol);
    bool evaluateCondition(TImpZone *AZone, const TImpNewrecCondition *C);
    bool fieldIsActive(TImpZone *AZone, TImpZoneField *F);
    // The fail action of F; returns whether a value is still collected (in V).
    bool applyFailAction(TImpZone *AZone, TImpZoneField *F, Variant &V, bool DuringHeaderSearch,
                         const QString &ACheckText);
    void storeValue(TImpZone *AZone, TImpZoneField *F, Variant V, bool DuringHeaderSearch);
    void cutToMaxLength(TImpZone *AZone) const;
    QString validZoneNames() const;

    bool m_anyFieldHeader = false; // some field of some zone has a header expression
    int m_sheetScriptErrors = 0;
    bool m_sheetIsEmpty = false;   // the selected sheet or text file has no line at all
    std::vector<int> m_zoneStarts; // each zone's column as the filter gave it
    Variant m_filenameValue;       // the global values "filename" and "tabname"
    Variant m_tabnameValue;

    // The filter's reader and delimiter, recorded by the first OpenInputFile.
    bool m_inputSettingsRecorded = false;
    impEngine m_filterEngine = eeFileRead;
    QChar m_filterDelim;

    std::optional<wb::Workbook> m_workbook;
    const wb::Sheet *m_sheet = nullptr;
    wb::ReadProfile m_profile{wb::ReadProfile::Kind::Cx};
    TImpMemoryMapText m_mmt;
    TImpTextReader m_zsr;

    std::vector<std::unique_ptr<TImpScript>> m_scripts;

    // The cells of delimited line m_cellsRow, split once for all the fields of the line: a
    // cell without quotes is a slice of the line, made a text of its own only when asked for.
    struct SplitCell
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool made = false; // text holds the cell
        QString text;
    };
    int m_cellsRow = -1;
    bool m_cellsHeaders = false; // AllGlobalHeadersFound when the line was split
    QString m_cellsLine;
    std::vector<SplitCell> m_cells;
    // The cells of line ARow of a delimited text, through the transformers, split if needed.
    void splitRow(int ARow);
    // Line ARow of a text file through the transformers of the current section (NULs removed
    // first when ARemoveNuls), kept for the other reads of the same line: a wide line is
    // transformed once, not once per cell. TransformerAction is left as it was.
    const QString &transformedLine(int ARow, bool ARemoveNuls);
    int m_lineRow = -1;
    bool m_lineHeaders = false;
    bool m_lineNoNuls = false;
    QString m_line;
    const QString &cellText(std::size_t AIndex);
    // Cell AStart of the current line as a slice, when a read of it as text would give exactly
    // those characters (no transformer, unquoting, line-break marks or reader error).
    bool plainCell(int AStart, QStringView &ACell);
    // GetStringAtPos without the control characters and blanks around it (Null stays Null).
    Variant trimmedTextAt(int AStart, int ALength, int ARowDelta, bool AKeepCrLf);
};
