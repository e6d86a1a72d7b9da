/*
 * Opens an import source, text or workbook, and turns positions in its rows into typed values.
 * OpenInputFile chooses the reader and loads the file, SelectSheet then sets the row range, and
 * the reads work on the row held in currligne. Text rows pass through RawLine, the transformers
 * and a cell split that is kept for one row, so the remembered row numbers have to be reset
 * whenever the source changes. Zone tests run the field helpers on a cell's value before matching
 * it, and helpers take each other's results in list order.
 */
#include "import_engine/timporter.h"

#include "import_engine/essexception.h"
#include "import_engine/timpfilterreader.h"
#include "import_engine/timphelper.h"
#include "import_engine/timpscript.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"
#include "import_engine/tssexpressionevaluator.h"

#ifdef MIRVO_HAVE_PASCALSCRIPT
#include "import_engine/impscriptbridge.h"
#endif

#include "platform/notifier/notifier.h"
#include "platform/workbook/workbookerror.h"

#include "platform/value/datetext.h"
#include "platform/value/formatsettings.h"
#include "platform/value/numbertext.h"

#include "shared/rudid32.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

TImporter::TImporter()
{
    // The global field holds the address of currligne, so it follows the zero-based row without
    // being updated on each line.
    AddGlobalField(QStringLiteral("currentlinenumber"), iftInteger, &currligne, false);
    currligne = -1; // the declaration reset it; no line is being read yet
    // A root level without a parent exists before any filter is loaded, so adding another level
    // that FindLevel takes for the same name raises.
    AddLevel(nullptr, QStringLiteral("none"));
}

TImporter::~TImporter()
{
    // Zones refer to tables, sub-zones, levels and scripts: they go first.
    Zones.Clear();
}

// The duplicate test comes before AddNew, so a refused name leaves the list unchanged. The name is
// kept as given, unlike field names, which are lowered.
TImpLevel *TImporter::AddLevel(TImpLevel *AParent, const QString &AName)
{
    if (Levels.FindLevel(AName))
        throw EImporterException(QStringLiteral("Le niveau \"%1\" existe déjà").arg(AName));
    TImpLevel *level = Levels.AddNew();
    level->fname = AName;
    level->fParent = AParent;
    return level;
}

// Names are unique over all levels, not per level, and letter case does not tell them apart: "Qty"
// and "QTY" both become "qty", so the second one raises. The check runs before AddNew, which keeps
// a half-filled definition out of the list.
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

// Binds the field to a variable in memory. Only the address is stored, so the variable has to stay
// alive for as long as the link is used, and its real type has to suit AType.
TImpFieldDef *TImporter::AddFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType,
                                     void *ALink, int AMaxLength)
{
    TImpFieldDef *def = addFieldDef(ALevel, AName, AType);
    def->fFieldLink = ALink;
    def->fMaxLength = AMaxLength;
    return def;
}

// Binds the field to a named target instead of an address; fFieldLink is not set on this path.
TImpFieldDef *TImporter::AddFieldDef(TImpLevel *ALevel, const QString &AName, impFieldType AType,
                                     const QString &AFieldName, int AMaxLength)
{
    TImpFieldDef *def = addFieldDef(ALevel, AName, AType);
    def->fFieldName = AFieldName;
    def->fMaxLength = AMaxLength;
    return def;
}

// ALink is untyped, so the other arguments must describe it truthfully: setTabName, for one,
// writes through it as a Variant when IsVariant is set and as a QString when the type is
// iftString. ResetValue runs last because it needs the link and the type, and it overwrites
// whatever the linked variable held.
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

// Takes over the script. The returned pointer stays good when m_scripts grows, because growing
// moves the owning pointers and not the scripts themselves.
TImpScript *TImporter::AdoptScript(std::unique_ptr<TImpScript> AScript)
{
    m_scripts.push_back(std::move(AScript));
    return m_scripts.back().get();
}

// Does nothing without a handler. Callers with costly messages test OnLog or debugLog()
// themselves, so that the text is not built for nobody.
void TImporter::Log(const QString &AMessage, bool IsDebug, int AIndent)
{
    if (OnLog)
        OnLog(this, AMessage, IsDebug, AIndent);
}

// Groups the storage kinds into field types: both integer widths count as iftInteger, Currency
// counts as iftFloat, and Empty and Null both end as iftNull.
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

// The text form that zone regexes, lookup keys and concatenation work on. A date loses its time of
// day, so 5 March 2024 14:30 gives "2024-03-05". Decimals follow the current format settings, so a
// pattern that expects a point depends on them. Null and Empty give empty text.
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

// ---------------------------------------------------------------------------------------------
// Filter file

void TImporter::LoadFilter(const QString &AFileName)
{
    TImpFilterReader(*this).Load(AFileName);
}

// ---------------------------------------------------------------------------------------------
// Input files, sheets and raw lines

void TImporter::OpenInputFile(const QString &AFileName)
{
    // Opening a file changes Engine and csvDelim, for example to xlsEngine for an .xlsx file or to
    // a guessed ";". The filter's own values are therefore copied once, before the first file;
    // without the copies the second file would inherit what was found for the first. A change made
    // to either member after that first call is undone by the next one.
    if (!m_inputSettingsRecorded) {
        m_inputSettingsRecorded = true;
        m_filterEngine = Engine;
        m_filterDelim = csvDelim;
    }
    // Each file is judged on its own: the reader and the delimiter start from the filter's.
    Engine = m_filterEngine;
    csvDelim = m_filterDelim;

    // Drops all that belongs to the previous file. m_sheet points into the workbook, so it is
    // cleared before the workbook goes. Setting both row numbers to -1 keeps row 0 of the new file
    // from being answered with the cached row 0 of the old one.
    m_sheet = nullptr;
    m_cellsRow = -1;
    m_lineRow = -1;
    m_workbook.reset();
    m_mmt.Close();
    m_zsr.Close();
    sl.clear();
    zsr_lastlinenumber = -1;
    zsr_lastline.clear();

    // Both kinds of slash are cut off before the dot is searched, so a dot in a folder name is not
    // taken for an extension: "C:\a.b\data" gives "data" and no extension. The dot stays in ext,
    // as in ".XLSX".
    const QString name = AFileName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : UpperAZ(name.mid(dot));

    RealFileType = FileType;
    // A workbook extension overrides a text filter for this file only: RealFileType changes while
    // FileType keeps what the filter said. A filter that already asks for Excel keeps its own
    // Engine, whatever the extension.
    if ((ext == QLatin1String(".XLSX") || ext == QLatin1String(".XLS") ||
         ext == QLatin1String(".XLTX") || ext == QLatin1String(".XLSM")) &&
        RealFileType != ftExcel) {
        RealFileType = ftExcel;
        Engine = xlsEngine;
    } else if (ext == QLatin1String(".ODS") && RealFileType != ftExcel) {
        RealFileType = ftExcel;
        Engine = eeCx;
    }

    if (RealFileType == ftExcel)
        openWorkbook(AFileName);
    else
        openText(AFileName);
}

// The engine does not alter how the workbook is opened, only the profile that interprets its
// cells. With eeAuto the Cx profile is tried first and XlsRw second, and Engine ends up naming the
// one that worked, since the later reads depend on it. With a fixed engine there is a single try.
void TImporter::openWorkbook(const QString &AFileName)
{
    // Only fills the status fields; each caller still has to raise. MaxSheetIndex becomes 0 so
    // that no value from an earlier file remains.
    auto fail = [&](const QString &message) {
        status_lastresult = prsFileLoadError;
        status_lasterror = message;
        MaxSheetIndex = 0;
    };
    // The workbook is opened before the profile and sheet count are set, so an exception here
    // leaves both as they were.
    auto open = [&](impEngine e) {
        m_workbook.emplace(wb::Workbook::open(AFileName));
        m_profile = wb::ReadProfile(e == eeXlsRW ? wb::ReadProfile::Kind::XlsRw
                                                 : wb::ReadProfile::Kind::Cx);
        MaxSheetIndex = m_workbook->sheetCount() - 1;
    };
    if (Engine == eeAuto) {
        // Kept outside the try block because the final message quotes both failures, and the first
        // exception is gone by then.
        QString cxError;
        try {
            open(eeCx);
            Engine = eeCx;
            return;
        } catch (const wb::WorkbookError &e) {
            cxError = e.message();
        }
        try {
            open(eeXlsRW);
            Engine = eeXlsRW;
        } catch (const wb::WorkbookError &e) {
            fail(e.message());
            throw EImporterException(
                QStringLiteral("XLS readfile : no filter suitable : cx=%1, xlsrw=%2. \\nTry "
                               "opening the file in Excel and save it from there")
                    .arg(cxError, e.message()));
        }
        // Zero sheets give 0 - 1 = -1. The index has to be tested before fail is called, as fail
        // sets it to 0.
        if (MaxSheetIndex == -1) {
            fail(QStringLiteral("File looks empty"));
            throw EImporterException(QStringLiteral("File looks empty"));
        }
        return;
    }
    if (Engine != eeXlsRW)
        Engine = eeCx; // a workbook filter with a text reader reads with the default one
    try {
        open(Engine);
    } catch (const wb::WorkbookError &e) {
        fail(e.message());
        // Passes the WorkbookError on unchanged, whereas the automatic path raises
        // EImporterException; a caller has to expect either.
        throw;
    }
}

void TImporter::openText(const QString &AFileName)
{
    // A file meant as UTF-8 that is not is read as Windows-1252, and the log says so.
    auto fellBack = [&](bool AFellBack) {
        if (AFellBack)
            Log(QStringLiteral("%1 : UTF-8 invalide, fichier lu en Windows-1252")
                    .arg(AFileName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1)));
    };
    // The memory map and the stream reader keep the file open and deliver lines on demand. The
    // default branch loads all lines into sl, which is what makes the second decoding attempt and
    // the line reconciliation possible.
    switch (Engine) {
    case eeMemoryMap:
        m_mmt.Open(AFileName);
        fellBack(m_mmt.FellBack());
        break;
    case eeStreamReader:
        m_zsr.Open(AFileName, Encoding, true);
        fellBack(m_zsr.FellBack());
        break;
    default: {
        // Any other engine value, eeAuto included, settles on eeFileRead, because RawLine and
        // TextLineCount choose their source by Engine.
        Engine = eeFileRead;
        TImpTextReader reader;
        reader.Open(AFileName, Encoding, true);
        fellBack(reader.FellBack());
        QString line;
        QStringList lines;
        // NULs are removed here only if the filter asks for it; lines from the memory map have
        // theirs removed when the row is split.
        while (reader.ReadLine(line)) {
            if (RemoveNulls)
                RemoveNulChars(line);
            lines.append(line);
        }
        reader.Close();
        if (lines.isEmpty()) {
            // Nothing read: once more, letting a byte-order mark choose the encoding.
            QFile file(AFileName);
            // Failures in this second attempt are recorded in the status fields without an
            // exception, and sl is left empty, so a caller has to look at status_lastresult.
            if (!file.open(QIODevice::ReadOnly)) {
                status_lastresult = prsFileLoadError;
                status_lasterror = file.errorString();
            } else {
                const QByteArray data = file.readAll();
                const auto enc = QStringConverter::encodingForData(data);
                QStringDecoder decoder(enc.value_or(QStringConverter::Utf8));
                const QString text = decoder(data);
                // The decoder reports an error only after it has run, so the check comes before
                // the text is used.
                if (decoder.hasError()) {
                    status_lastresult = prsFileLoadError;
                    status_lasterror = QStringLiteral("Cannot decode %1").arg(AFileName);
                } else if (!text.isEmpty()) {
                    // CRLF stands first in the pattern so that it counts as one break. A final
                    // break leaves an empty last piece, which is dropped: "a", CRLF, "b", CRLF
                    // gives three pieces and two lines.
                    lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
                    if (lines.last().isEmpty())
                        lines.removeLast();
                }
            }
        }
        // One record may be spread over several lines, so the lines are put back into one text,
        // repaired, and split again. CSV is repaired by its quotes, other text by line length. The
        // closing CRLF gives the last line the same ending as the others, and the empty piece it
        // may cause is removed after the split.
        if (ReconcileLines && !lines.isEmpty()) {
            QString text = lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
            text = FileType == ftCSV ? MarkQuotedLineBreaks(text) : JoinShortLines(text);
            lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
        }
        sl = std::move(lines);
        break;
    }
    }

    // A delimiter of character 0 means that it has to be guessed. Rows 0 to 5 are tried in turn
    // and the first one holding a candidate decides, so title lines without any delimiter are
    // passed over. If none of the six helps, csvDelim stays 0.
    if (FileType == ftCSV && csvDelim.unicode() == 0) {
        for (int i = 0; i <= 5; ++i) {
            QString line;
            if (Engine == eeFileRead)
                line = i < sl.size() ? sl.at(i) : QString();
            else if (Engine == eeMemoryMap)
                line = m_mmt.Line(i);
            else if (!m_zsr.ReadLine(line))
                line.clear();
            csvDelim = GuessDelimiter(line, PossibleDelim);
            if (csvDelim.unicode() != 0)
                break;
        }
        if (Engine == eeStreamReader)
            m_zsr.Rewind(); // the guess must not eat the first lines of the run
        if (csvDelim.unicode() != 0)
            Log(QStringLiteral("Delim=auto => Delim sélectionné = %1").arg(csvDelim), true, 0);
    }
    // Text has a single sheet, number 0.
    MaxSheetIndex = 0;
}

// Copies the name into the global field "tabname" if the filter declared one and it has a link.
// Links of other types are left alone, because the cast is only right for a Variant or a QString.
void TImporter::setTabName(const QString &AName)
{
    status_tabname = AName;
    if (TImpGlobalField *g = GlobalFields.findByName(QStringLiteral("tabname"))) {
        if (!g->fValuePtr)
            return;
        if (g->IsVariant)
            *static_cast<Variant *>(g->fValuePtr) = Variant(AName);
        else if (g->ftype == iftString)
            *static_cast<QString *>(g->fValuePtr) = AName;
    }
}

// Has to follow OpenInputFile and come before rows are read: it sets MaxLigne, the zero-based last
// row, and forgets the cached rows, since row numbers start again on each sheet.
void TImporter::SelectSheet(int ASheetIndex)
{
    SheetIndex = ASheetIndex;
    m_cellsRow = -1;
    m_lineRow = -1;
    if (RealFileType == ftExcel) {
        // Cleared first so that an exception below does not leave the previous sheet selected.
        m_sheet = nullptr;
        if (!m_workbook)
            throw EImporterException(QStringLiteral("No workbook is open"));
        m_sheet = &m_workbook->sheet(ASheetIndex);
        MaxLigne = m_profile.lastRow(*m_sheet);
        m_sheetIsEmpty = MaxLigne < 0;
        setTabName(m_workbook->sheetName(ASheetIndex));
        return;
    }
    // Three lines give a last row of 2 and no line gives -1. A stream reader that is not open
    // counts -1 lines, which makes -2 here and is still taken as empty.
    MaxLigne = TextLineCount() - 1;
    m_sheetIsEmpty = MaxLigne < 0;
    // Row -1 stands for nothing read yet, which lets StreamGetLine accept row 0 as the next line
    // in sequence.
    if (Engine == eeStreamReader) {
        m_zsr.Rewind();
        zsr_lastlinenumber = -1;
        zsr_lastline.clear();
    }
    setTabName(QString());
}

// Gives -1 when there is no text source to count, as opposed to 0 for a source without lines.
int TImporter::TextLineCount()
{
    switch (Engine) {
    case eeFileRead:
        return int(sl.size());
    case eeMemoryMap:
        return m_mmt.Count();
    case eeStreamReader: {
        if (!m_zsr.IsOpen())
            return -1;
        // The stream has no stored count, so the whole file is read once and then rewound. The
        // reading position is lost, which is why this belongs before a run and not in the middle
        // of one.
        m_zsr.Rewind();
        int count = 0;
        QString line;
        while (m_zsr.ReadLine(line))
            ++count;
        m_zsr.Rewind();
        zsr_lastlinenumber = -1;
        zsr_lastline.clear();
        return count;
    }
    default:
        return -1;
    }
}

bool TImporter::StreamAtEnd()
{
    return m_zsr.AtEnd();
}

void TImporter::ReleaseMemoryMap()
{
    m_mmt.Close();
}

// The line before transformers and before NUL removal at split time. File-read rows outside the
// list give empty text; with the stream reader, rows have to be asked for in order, as
// StreamGetLine explains.
QString TImporter::RawLine(int i)
{
    switch (Engine) {
    case eeFileRead:
        return i >= 0 && i < sl.size() ? sl.at(i) : QString();
    case eeMemoryMap:
        return m_mmt.Line(i);
    case eeStreamReader:
        return StreamGetLine(i);
    default:
        return QString();
    }
}

// Each transformer works on the output of the ones before it, so their list order matters. Besides
// the returned line it sets TransformerAction, starting from itaNone on every call.
QString TImporter::ApplyTransformers(const QString &ALine)
{
    TransformerAction = itaNone;
    if (Transformers.Count() == 0)
        return ALine;
    QString line = ALine;
    for (const TImpTransformer *t : Transformers) {
        // The found state of the global headers decides the section: header rules apply until all
        // are found, body rules afterwards, and istHeadersOrBody rules in both. The same raw line
        // can therefore give two results, and the caches below remember the state for that reason.
        const bool applies = AllGlobalHeadersFound
                                 ? (t->ASection == istBody || t->ASection == istHeadersOrBody)
                                 : (t->ASection == istHeaders || t->ASection == istHeadersOrBody);
        if (!applies || t->AFind.isEmpty())
            continue;
        if (!Regexes.Matches(t->AFind, line))
            continue;
        // A rule with an action leaves the text as it is and lets the later rules run, so when
        // several such rules match, the last one sets the action.
        if (t->Action != itaNone) {
            TransformerAction = t->Action;
            continue;
        }
        // AReplaceAll swaps the whole line and counts only if AReplace is empty. If both are
        // empty, the rule changes nothing.
        if (t->AReplace.isEmpty() && !t->AReplaceAll.isEmpty()) {
            line = t->AReplaceAll;
        } else if (!t->AReplace.isEmpty()) {
            // The prefix "/i/" asks for a match without regard to case, and its three characters
            // are cut off before compiling: "/i/total" compiles as "total". Patterns without it
            // are compiled so that a dot also matches line breaks.
            const bool ci = t->AFind.startsWith(QLatin1String("/i/"));
            const QRegularExpression &re =
                ci ? Regexes.Get(t->AFind.mid(3), QRegularExpression::CaseInsensitiveOption)
                   : Regexes.Get(t->AFind, QRegularExpression::DotMatchesEverythingOption);
            line = TImpRegexCache::Replace(line, re, t->AReplace);
        }
    }
    return line;
}

// Picks the candidate that occurs most often in the line, or character 0 if none occurs.
// Delimiters inside quotes are counted like the others.
QChar TImporter::GuessDelimiter(const QString &ALine, const QString &ACandidates)
{
    QString candidates = ACandidates.isEmpty() ? QStringLiteral(",;\t:|") : ACandidates;
    // The words "tab" and "$09" are turned into a real tab first; otherwise their letters and
    // digits would be counted as candidates.
    candidates.replace(QLatin1String("tab"), QLatin1String("\t"), Qt::CaseInsensitive);
    candidates.replace(QLatin1String("$09"), QLatin1String("\t"));
    candidates.truncate(50);
    QChar best(0);
    qsizetype bestCount = 0;
    for (const QChar c : candidates) {
        const qsizetype n = ALine.count(c);
        // Strictly greater, so a tie goes to the earlier candidate. With the default list,
        // "a;b;c,d" has one comma and two semicolons and gives ";", while "a;b,c" gives the comma.
        if (n > bestCount) {
            best = c;
            bestCount = n;
        }
    }
    return best;
}

void TImporter::RemoveNulChars(QString &S)
{
    S.remove(QChar(0));
}

// Replaces each line break inside quotes by character 1, so that the later split into lines keeps
// the record whole; GetStringAtPos turns the mark back into a break or a space. Quotes themselves
// are kept. A quote that is not closed makes every later break a mark, up to the next quote.
QString TImporter::MarkQuotedLineBreaks(const QString &S)
{
    QString out;
    out.reserve(S.size());
    bool quoted = false;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (!quoted) {
            out += c;
            if (c == QLatin1Char('"'))
                quoted = true;
        } else if (c == QLatin1Char('"')) {
            // A doubled quote is a literal one and does not end the quoted part, so both
            // characters are copied and the second is skipped.
            if (i + 1 < n && S.at(i + 1) == QLatin1Char('"')) {
                out += c;
                out += c;
                ++i;
            } else {
                out += c;
                quoted = false;
            }
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out += QChar(1);
            // A pair of different break characters is one break and gives one mark. Two equal
            // ones, such as LF LF, are two breaks and give two marks.
            if (i + 1 < n) {
                const QChar d = S.at(i + 1);
                if ((d == QLatin1Char('\r') || d == QLatin1Char('\n')) && d != c)
                    ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Takes the longest line as the full width and joins any shorter line to the one after it with a
// space. With lines "abcd", "ab" and "cd" the width is 4, and the result is "abcd" and "ab cd".
QString TImporter::JoinShortLines(const QString &S)
{
    auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype full = 0;
    qsizetype run = 0;
    for (const QChar c : S) {
        if (isBreak(c)) {
            run = 0;
        } else {
            ++run;
            full = std::max(full, run);
        }
    }
    QString out;
    out.reserve(S.size());
    run = 0;
    bool inJoin = false; // the break sequence being dropped after a joining space
    for (const QChar c : S) {
        if (!isBreak(c)) {
            out += c;
            ++run;
            inJoin = false;
            continue;
        }
        if (inJoin)
            continue;
        // run is 0 at an empty line and also at the LF of a CRLF whose CR was just kept; in both
        // cases the break is copied.
        if (run == 0 || run >= full) {
            out += c;
            run = 0;
        } else {
            out += QLatin1Char(' ');
            // The joining space counts towards the width: at width 4, "ab" plus a space plus "c"
            // makes 4, so the break after "c" is kept.
            ++run;
            inJoin = true;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Field extraction and typed reads

QString TImporter::UnquoteCell(const QString &AText) const
{
    // The length test keeps a cell holding a single quote character from being taken as a pair.
    // Only the outer pair goes; doubled quotes inside stay doubled.
    if (Unquote && AText.size() > 1 && AText.startsWith(QLatin1Char('"')) &&
        AText.endsWith(QLatin1Char('"')))
        return AText.mid(1, AText.size() - 2);
    return AText;
}

// Reads one cell directly from a line, without the cached split. Columns count from 1, and a
// column below 1 or beyond the last cell gives empty text.
QString TImporter::delimitedCell(const QString &ALine, int AColumn) const
{
    if (AColumn < 1)
        return QString();
    if (ALine.size() <= 1) {
        // A line of one character is that one cell (or two empty ones when it is the
        // delimiter).
        return AColumn == 1 && ALine != QString(csvDelim) ? ALine : QString();
    }
    if (strsep)
        return icwq(ALine, AColumn, csvDelim, *strsep);
    // No quote character: plain cells between delimiters.
    int field = 1;
    qsizetype begin = 0;
    // The loop runs one step past the last character so that the end of the line closes the last
    // cell as a delimiter would.
    for (qsizetype i = 0; i <= ALine.size(); ++i) {
        if (i == ALine.size() || ALine.at(i) == csvDelim) {
            if (field == AColumn)
                return ALine.mid(begin, i - begin);
            ++field;
            begin = i + 1;
        }
    }
    return QString();
}

// Cells are stored as slices, a start and a length within m_cellsLine, and cellText makes their
// text when it is asked for. Cells from the first quoted one onwards cannot be slices, since
// quotes are dropped from them, and are stored as finished text with made set. The slices are only
// meaningful while m_cellsLine stays unchanged.
void TImporter::splitCells(const QString &ALine)
{
    m_cellsLine = ALine;
    m_cells.clear();
    const qsizetype n = ALine.size();
    if (n <= 1) {
        // A line of one character is that one cell (or an empty cell when it is the delimiter).
        m_cells.push_back({0, n == 1 && ALine.at(0) != csvDelim ? n : 0, false, QString()});
        return;
    }
    const QStringView line(ALine);
    // Without a quote character each delimiter separates. "a;b" gives the slices 0 with length 1
    // and 2 with length 1, and "a;" gives a second slice of length 0.
    if (!strsep) {
        qsizetype start = 0;
        for (;;) {
            qsizetype end = ALine.indexOf(csvDelim, start);
            if (end < 0)
                end = n;
            m_cells.push_back({start, end - start, false, QString()});
            if (end == n)
                return;
            start = end + 1;
        }
    }
    // The same reading as icwq, for every cell in one pass. Cells without any quote are
    // slices; from the first cell that holds one, character by character.
    const QChar quote = *strsep;
    const bool anyQuote = ALine.contains(quote); // most lines have none: one scan for all
    qsizetype start = 0;
    for (;;) {
        qsizetype end = ALine.indexOf(csvDelim, start);
        if (end < 0)
            end = n;
        // start still points at the beginning of this cell, so the slower loop below takes over
        // there with clean quote state, and the slices already stored remain valid.
        if (anyQuote && line.mid(start, end - start).contains(quote))
            break;
        m_cells.push_back({start, end - start, false, QString()});
        if (end == n)
            return;
        start = end + 1;
        // A delimiter at the very end means one more, empty cell.
        if (start == n) {
            m_cells.push_back({});
            return;
        }
    }
    m_cells.push_back({0, 0, true, QString()});
    bool quoted = false;
    // Counts the characters copied into the current cell. It tells an opening quote, which has
    // nothing before it, from a quote in the middle of text.
    int count = 0;
    bool skip = false;
    for (qsizetype i = start; i < n; ++i) {
        if (skip) {
            skip = false;
            continue;
        }
        const QChar c = ALine.at(i);
        const bool nextIsQuote = i + 1 < n && ALine.at(i + 1) == quote;
        auto copy = [&](QChar ch) {
            m_cells.back().text.append(ch);
            ++count;
        };
        // With the double quote as quote character, "a""b";c runs as follows: the first quote
        // opens, a is copied, the doubled quote gives one quote, b is copied, the next quote
        // closes, and the delimiter starts the cell c. The first cell is a"b.
        if (c == quote && !quoted && count == 0) {
            quoted = true;
        } else if (c == quote && !quoted) {
            // A quote after other text is ordinary text and does not open a quoted part. If it is
            // doubled, one is copied and the other skipped.
            copy(c);
            skip = nextIsQuote;
        } else if (c == quote) {
            if (nextIsQuote) {
                copy(quote);
                skip = true;
            } else {
                quoted = false;
            }
        } else if (c == csvDelim && !quoted) {
            // Reached only outside quotes; within them the delimiter is copied as text, and a
            // quote left open takes in the rest of the line.
            m_cells.push_back({0, 0, true, QString()});
            count = 0;
        } else {
            copy(c);
        }
    }
}

// Makes m_cells hold the cells of ARow and returns at once if they already do. Only one row is
// kept, so reading a neighbouring row through a row delta replaces the split of the current one.
void TImporter::splitRow(int ARow)
{
    const bool transformed = Transformers.Count() > 0;
    // With transformers the same row can read differently before and after the headers are found,
    // so the header state has to match as well. Without them the row number is enough.
    if (ARow == m_cellsRow && (!transformed || m_cellsHeaders == AllGlobalHeadersFound))
        return;
    if (transformed) {
        splitCells(transformedLine(ARow, Engine == eeMemoryMap));
    } else {
        QString raw = RawLine(ARow);
        if (Engine == eeMemoryMap)
            RemoveNulChars(raw);
        splitCells(raw);
    }
    m_cellsRow = ARow;
    m_cellsHeaders = AllGlobalHeadersFound;
}

// Keeps the last transformed line, keyed by row, header state and NUL removal, because a
// fixed-width row is read once per field and the regexes should run only once. The reference is
// good until the next call that needs another line.
const QString &TImporter::transformedLine(int ARow, bool ARemoveNuls)
{
    if (ARow != m_lineRow || m_lineHeaders != AllGlobalHeadersFound ||
        m_lineNoNuls != ARemoveNuls) {
        QString raw = RawLine(ARow);
        if (ARemoveNuls)
            RemoveNulChars(raw);
        // ApplyTransformers overwrites TransformerAction. It is put back so that reading a field,
        // perhaps from a neighbouring row, does not alter the action recorded for the line being
        // processed.
        const impTransformerActions action = TransformerAction;
        m_line = ApplyTransformers(raw);
        TransformerAction = action;
        m_lineRow = ARow;
        m_lineHeaders = AllGlobalHeadersFound;
        m_lineNoNuls = ARemoveNuls;
    }
    return m_line;
}

// Turns a slice into text on first use and keeps it for later reads. AIndex counts from 0 and is
// not checked here, so callers compare with m_cells.size() first. The reference lasts until the
// next split.
const QString &TImporter::cellText(std::size_t AIndex)
{
    SplitCell &c = m_cells[AIndex];
    if (!c.made) {
        // A cell that spans the whole line shares the line's string data instead of copying it.
        c.text = c.start == 0 && c.length == m_cellsLine.size()
                     ? m_cellsLine
                     : QStringView(m_cellsLine).mid(c.start, c.length).toString();
        c.made = true;
    }
    return c.text;
}

// Short path for CSV: true means that ACell views the finished cell, false sends the caller to
// GetStringAtPos. Anything that would change or log the text rules it out: transformers, Unquote,
// debug logging, or break marks from ReconcileLines. A column outside the row is true with an
// empty view. The view points into the cached split and must not be kept beyond the next row.
bool TImporter::plainCell(int AStart, QStringView &ACell)
{
    if (RealFileType != ftCSV || Transformers.Count() != 0 || currligne < 0 || Unquote ||
        (Engine == eeFileRead && (debugLog() || ReconcileLines)))
        return false;
    splitRow(currligne);
    ACell = QStringView();
    if (AStart < 1 || AStart > qsizetype(m_cells.size()))
        return true;
    const SplitCell &c = m_cells[std::size_t(AStart - 1)];
    ACell = c.made ? QStringView(c.text) : QStringView(m_cellsLine).mid(c.start, c.length);
    // The error marker is refused here so that the slower path handles it.
    return ACell != QStringLiteral("§§ERROR§§");
}

// Trimmed text of a cell for text fields and regex tests. A null from GetStringAtPos stays null,
// which lets callers tell a missing cell from an empty one.
Variant TImporter::trimmedTextAt(int AStart, int ALength, int ARowDelta, bool AKeepCrLf)
{
    QStringView cell;
    if (ARowDelta != 0 || !plainCell(AStart, cell)) {
        const Variant v = GetStringAtPos(AStart, ALength, ARowDelta, AKeepCrLf);
        return v.isNull() ? v : Variant(TrimControls(v.toString()));
    }
    const QStringView trimmed = TrimmedControls(cell);
    // Equal sizes mean that trimming removed nothing, so the cached cell text can be shared
    // instead of building a new string.
    if (trimmed.size() == cell.size() && AStart >= 1 && AStart <= qsizetype(m_cells.size()))
        return Variant(cellText(std::size_t(AStart - 1))); // kept for the other reads of it
    return Variant(trimmed.toString());
}

// Columns count from 1 in the filter and from 0 in the sheet. Without a sheet, or outside the
// lower bounds, an empty cell comes back, which the typed reads handle like a blank one.
wb::Cell TImporter::cellAt(int ARow, int AStart) const
{
    if (!m_sheet || ARow < 0 || AStart < 1)
        return wb::Cell();
    return m_sheet->cellAt(ARow, AStart - 1);
}

// AStart is a column for workbooks and CSV but a character position for fixed-width text, both
// from 1, and ALength matters only for the latter. Null means no such row or no workbook value; a
// CSV column or a position beyond the line gives empty text instead.
Variant TImporter::GetStringAtPos(int AStart, int ALength, int ARowDelta, bool AKeepCrLf)
{
    const int r = currligne + ARowDelta;
    // A negative row delta on the first lines points above row 0.
    if (r < 0)
        return Variant::null();
    if (RealFileType == ftExcel) {
        if (!m_sheet || AStart < 1)
            return Variant::null();
        try {
            const std::optional<QString> text = m_profile.text(*m_sheet, r, AStart - 1);
            if (!text)
                return Variant::null();
            return Variant(UnquoteCell(*text));
        } catch (const std::exception &e) {
            // The two profiles differ on errors: XlsRw passes the exception on, while Cx logs it
            // and reads the cell as empty text, so the run continues.
            if (m_profile.kind() == wb::ReadProfile::Kind::XlsRw)
                throw;
            Log(QStringLiteral("Exception GetStringAtPos: currligne+rowdelta=%1 Start-1=%2 : %3")
                    .arg(r)
                    .arg(AStart - 1)
                    .arg(QString::fromUtf8(e.what())));
            return Variant(QString());
        }
    }
    if (RealFileType == ftCSV) {
        // A line reads the same for every field: it is transformed and split once.
        QString result;
        splitRow(r);
        if (AStart >= 1 && AStart <= qsizetype(m_cells.size()))
            result = cellText(std::size_t(AStart - 1));
        if (AStart >= 1 && result == QStringLiteral("§§ERROR§§"))
            result = delimitedCell(m_cellsLine, AStart); // raises as the reader does
        result = UnquoteCell(result);
        if (Engine == eeFileRead) {
            if (debugLog())
                Log(QStringLiteral("GetStringAtPos Start=%1 Length=%2 RowDelta=%3 : %4")
                        .arg(AStart)
                        .arg(ALength)
                        .arg(ARowDelta)
                        .arg(result),
                    true);
            // Puts back the breaks that MarkQuotedLineBreaks had replaced by character 1, as CRLF
            // if the field keeps them and as a space otherwise.
            if (ReconcileLines)
                result.replace(QChar(1), AKeepCrLf ? QStringLiteral("\r\n") : QStringLiteral(" "));
        }
        return Variant(result);
    }
    const QString &line = transformedLine(r, false);
    if (AStart < 1 || AStart > line.size())
        return Variant(UnquoteCell(QString()));
    // On "ABCDEFGH", start 3 and length 4 give "CDEF". A negative length is raised to 0, because
    // mid would take it as the rest of the line.
    return Variant(UnquoteCell(line.mid(AStart - 1, std::max(ALength, 0))));
}

// Missing becomes empty text here, so the conversions that follow work on a string in either case.
Variant TImporter::readText(int AStart, int ALength)
{
    const Variant v = GetStringAtPos(AStart, ALength, 0, false);
    return v.isNull() ? Variant(QString()) : v;
}

// Text sources are converted from their text, workbook cells by the kind of the cell. AValue, the
// field's default, is returned only for Cx cell kinds without a rule here; a blank cell gives
// null, not the default.
Variant TImporter::ReadFloatAt(int AStart, int ALength, const Variant &AValue)
{
    if (RealFileType != ftExcel)
        return StrToFloatOrNull(readText(AStart, ALength).toString());
    const wb::Cell c = cellAt(currligne, AStart);
    // A percent cell stores the fraction, so 0.25 shown as 25% is returned as 25.
    const auto percent = [&](double x) { return m_profile.isPercent(c) ? x * 100 : x; };
    if (m_profile.kind() == wb::ReadProfile::Kind::XlsRw) {
        using T = wb::ReadProfile::XlsRwType;
        switch (wb::ReadProfile::xlsRwType(c)) {
        case T::Text:
        case T::TextFormula:
            return StrToFloatOrNull(c.text());
        case T::Number:
        case T::NumberFormula:
            return Variant(percent(c.number()));
        default:
            return Variant::null();
        }
    }
    using C = wb::ReadProfile::CxType;
    switch (wb::ReadProfile::cxType(c)) {
    case C::None:
        return Variant::null();
    case C::Float:
        return Variant(percent(c.number()));
    case C::Text:
        return StrToFloatOrNull(c.text());
    case C::Formula:
        // A formula counts through its computed value. One that is not a number is logged and read
        // as 0 rather than null.
        if (c.valueKind() == wb::CellKind::Number)
            return Variant(percent(c.number()));
        Log(QStringLiteral("cdtFormula currligne=%1 Start-1=%2 : %3")
                .arg(currligne)
                .arg(AStart - 1)
                .arg(QStringLiteral("the formula's value is not a number")));
        return Variant(qint32(0));
    default:
        return AValue;
    }
}

// Same layout as ReadFloatAt, with the short CSV path first. Percent cells are not scaled here.
Variant TImporter::ReadIntegerAt(int AStart, int ALength, const Variant &AValue)
{
    if (QStringView cell; plainCell(AStart, cell))
        return StrToIntOrNull(cell);
    if (RealFileType != ftExcel)
        return StrToIntOrNull(readText(AStart, ALength).toString());
    const wb::Cell c = cellAt(currligne, AStart);
    if (m_profile.kind() == wb::ReadProfile::Kind::XlsRw) {
        using T = wb::ReadProfile::XlsRwType;
        switch (wb::ReadProfile::xlsRwType(c)) {
        case T::Text:
        case T::TextFormula:
            return StrToFloatOrNull(c.text());
        case T::Number:
        case T::NumberFormula:
            // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The result remains a double,
            // while the Cx branch below gives a 64-bit integer.
            return Variant(std::trunc(c.number()));
        default:
            return Variant::null();
        }
    }
    using C = wb::ReadProfile::CxType;
    switch (wb::ReadProfile::cxType(c)) {
    case C::None:
        return Variant::null();
    case C::Float: {
        const double t = std::trunc(c.number());
        // Converting a double outside the 64-bit range is undefined in C++, so the bound lies just
        // inside it and larger values, or NaN, give null.
        if (t >= -9.2e18 && t <= 9.2e18)
            return Variant(qint64(t));
        return Variant::null();
    }
    case C::Text:
        return StrToIntOrNull(c.text());
    case C::Formula:
        // A formula's value is passed on in its own kind and is not truncated, so callers may
        // receive a double, text or a Boolean.
        switch (c.valueKind()) {
        case wb::CellKind::Number:
            return Variant(c.number());
        case wb::CellKind::Text:
            return Variant(c.text());
        case wb::CellKind::Boolean:
            return Variant(c.boolean());
        default:
            return AValue;
        }
    default:
        return AValue;
    }
}

// Text is parsed as a date, but the result for a numeric cell depends on its kind, so callers
// cannot count on a DateTime.
Variant TImporter::ReadDateAt(int AStart, int ALength, const Variant &AValue)
{
    if (QStringView cell; plainCell(AStart, cell))
        return StrToDateOrNull(cell);
    if (RealFileType != ftExcel)
        return StrToDateOrNull(readText(AStart, ALength).toString());
    const wb::Cell c = cellAt(currligne, AStart);
    if (m_profile.kind() == wb::ReadProfile::Kind::XlsRw) {
        using T = wb::ReadProfile::XlsRwType;
        switch (wb::ReadProfile::xlsRwType(c)) {
        case T::Text:
        case T::TextFormula:
            return StrToDateOrNull(c.text());
        case T::Number:
        case T::NumberFormula:
            // The number is handed on as a plain number. VariantToText would then print it as a
            // number and not as yyyy-mm-dd. The same holds for Cx Float cells; only Cx DateTime
            // cells come back as DateTime.
            return Variant(c.number());
        default:
            return Variant::null();
        }
    }
    using C = wb::ReadProfile::CxType;
    switch (wb::ReadProfile::cxType(c)) {
    case C::None:
        return Variant::null();
    case C::Float:
        return Variant(c.number());
    case C::DateTime:
        return Variant(DateTime(c.number()));
    case C::Text:
        return StrToDateOrNull(c.text());
    default:
        return AValue;
    }
}

// Unlike the other typed reads, a blank workbook cell gives false and not null. For the remaining
// cell kinds XlsRw also gives false, while Cx gives the default.
Variant TImporter::ReadBooleanAt(int AStart, int ALength, const Variant &AValue)
{
    if (RealFileType != ftExcel)
        return StrToBoolOrNull(readText(AStart, ALength).toString());
    const wb::Cell c = cellAt(currligne, AStart);
    if (m_profile.kind() == wb::ReadProfile::Kind::XlsRw) {
        using T = wb::ReadProfile::XlsRwType;
        switch (wb::ReadProfile::xlsRwType(c)) {
        case T::Text:
        case T::TextFormula:
            return StrToBoolOrNull(c.text());
        case T::Boolean:
        case T::BooleanFormula:
            return Variant(c.boolean());
        default:
            return Variant(false);
        }
    }
    using C = wb::ReadProfile::CxType;
    switch (wb::ReadProfile::cxType(c)) {
    case C::None:
        return Variant(false);
    case C::Boolean:
        return Variant(c.boolean());
    case C::Text:
        return StrToBoolOrNull(c.text());
    default:
        return AValue;
    }
}

// A forced value wins and the source is not read at all. ReadAsString comes before the type, so
// such a field is read as text even if it is declared as a number. The default only goes to the
// typed reads, which return it for cell kinds they do not handle. A field without a definition
// counts as iftNull and raises, unless one of the first two rules applied.
Variant TImporter::ValueForZoneField(const TImpZoneField *AField)
{
    Variant result = AField->defaultvalue;
    if (!AField->forcedvalue.isNull())
        return AField->forcedvalue;
    auto text = [&]() {
        return trimmedTextAt(AField->fStart, AField->fLength, 0, AField->keepcrlf);
    };
    if (AField->ReadAsString)
        return text();
    const impFieldType type = AField->fFieldDef ? AField->fFieldDef->ftype : iftNull;
    switch (type) {
    case iftString:
        return text();
    case iftInteger:
        return ReadIntegerAt(AField->fStart, AField->fLength, result);
    case iftFloat:
        return ReadFloatAt(AField->fStart, AField->fLength, result);
    case iftBoolean:
        return ReadBooleanAt(AField->fStart, AField->fLength, result);
    case iftDate:
        return ReadDateAt(AField->fStart, AField->fLength, result);
    case iftNull:
        break;
    }
    throw EImporterException(QStringLiteral("ValueForZoneField: Type de champ %1 non géré %2.%3")
                                 .arg(FieldTypeName(type),
                                      AField->fZone ? AField->fZone->fname : QString(),
                                      AField->fFieldDef ? AField->fFieldDef->fname : QString()));
}

// Tests one cell against a regex after running the helpers of stage AWhen on it, so the pattern
// sees the helped value and not the raw cell.
bool TImporter::MatchAt(TImpZone *AZone, const QString &ARegex, int AStart, int ALength,
                        int ARowDelta, impHelpersWhen AWhen, const TImpHelperList *AHelpers)
{
    const TImpRegexCache::Test test = Regexes.Prefixed(ARegex);
    Variant cell = trimmedTextAt(AStart, ALength, ARowDelta, false);
    // A missing cell is tested as empty text, so a pattern that accepts an empty string also
    // accepts a row that is not there.
    if (cell.isNull())
        cell = Variant(QString());
    const Variant value = ApplyHelpers(AZone, AWhen, AHelpers, std::move(cell));
    // With negate set the answer is turned round: a match gives false and no match gives true.
    return test.re->HasMatch(VariantToText(value)) != test.negate;
}

// ---------------------------------------------------------------------------------------------
// Field helpers at run time

namespace {

bool isText(const Variant &v)
{
    return v.type() == VarType::Text;
}

// The helpers' text form of a number or Boolean (regex and eval kinds).
Variant helperText(const Variant &v)
{
    // Int64 and DateTime pass through unchanged, so the regex kinds, which need text, leave such
    // values alone.
    switch (v.type()) {
    case VarType::Double:
    case VarType::Currency:
        return Variant(FloatToStr(v.toDouble(), FormatSettings::current()));
    case VarType::Int32:
        return Variant(QString::number(v.toInt()));
    case VarType::Boolean:
        return Variant(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    default:
        return v;
    }
}

// The kind code that log lines give for a value of another kind.
int varTypeCode(VarType t)
{
    switch (t) {
    case VarType::Empty:
        return 0;
    case VarType::Null:
        return 1;
    case VarType::Int32:
        return 3;
    case VarType::Double:
        return 5;
    case VarType::Currency:
        return 6;
    case VarType::DateTime:
        return 7;
    case VarType::Boolean:
        return 11;
    case VarType::Int64:
        return 20;
    case VarType::Text:
        return 258;
    }
    return 0;
}

} // namespace

// Runs the helpers of one stage in list order, each on the result of the one before, and finally
// brings the value back towards the kind it came in with. If the stage has no helper, the value
// returns untouched, without that conversion.
Variant TImporter::ApplyHelpers(TImpZone *AZone, impHelpersWhen AWhen,
                                const TImpHelperList *AHelpers, Variant AValue)
{
    Variant v = std::move(AValue);
    if (AWhen == hwNone || !AHelpers ||
        !AHelpers->FindFirst([AWhen](const TImpHelper &h) { return h.fWhen == AWhen; }))
        return v;
    // Noted before any helper runs; the conversion at the end compares with it.
    const VarType entry = v.type();
    static const QString none;
    const QString &zoneName = AZone ? AZone->fname : none;
    const QString &group = AZone ? AZone->fActiveZoneGroupIdentifier : none;
    // Fills the zone's active group identifier into a helper setting: with group "12", "x%zg%"
    // becomes "x12". Without a zone the placeholder becomes empty.
    auto zg = [&](const QString &s) {
        return s.contains(QLatin1Char('%')) ? QString(s).replace(QLatin1String("%zg%"), group) : s;
    };

    for (const TImpHelper *h : *AHelpers) {
        if (h->fWhen != AWhen)
            continue;
        const QString &fieldName = h->fParentZoneField && h->fParentZoneField->fFieldDef
                                       ? h->fParentZoneField->fFieldDef->fname
                                       : none;
        // The text form stays even if the pattern then fails to match: a Double 1.5 goes on to the
        // next helper as "1.5" and becomes a number again only after the loop. A later htRound2
        // would therefore skip it.
        if (h->fType == htRegex || h->fType == htEval || h->fType == htRegexEval ||
            h->fType == htRegexElse)
            v = helperText(v);
        // Evaluation errors are raised again as EImporterException with the expression, zone and
        // field in the message. The regexeval form also gives the line, counted from 1.
        auto evaluate = [&](const QString &expression, bool regexEval) {
            TssExpressionEvaluator ev;
            ev.SetExpression(expression);
            try {
                return Variant(ev.Value());
            } catch (const EssException &e) {
                if (regexEval)
                    throw EImporterException(
                        QStringLiteral("%1: Helper.regexeval: %2 - %3 - %4.%5")
                            .arg(currligne + 1)
                            .arg(e.message(), expression, zoneName, fieldName));
                throw EImporterException(QStringLiteral("Helper.eval: %1 - %2 - %3.%4")
                                             .arg(e.message(), expression, zoneName, fieldName));
            }
        };
        switch (h->fType) {
        case htRegex:
        case htRegexEval: {
            // Null is treated as empty text, so a pattern that matches an empty string can supply
            // a value for a missing cell.
            if (v.isNull())
                v = Variant(QString());
            if (!isText(v))
                break;
            const TImpRegexCache::Compiled &re =
                Regexes.Compile(h->fFind, QRegularExpression::DotMatchesEverythingOption);
            const QString s = v.toString();
            // Without a match the text stays as it is, and for htRegexEval nothing is evaluated
            // either.
            if (!re.HasMatch(s))
                break;
            // This replacement is a command and not a template: the whole text is read as a day
            // number and written as yyyy-mm-dd.
            if (h->fReplace == QLatin1String("windows_date"))
                v = Variant(FormatDateTime(QStringLiteral("yyyy-mm-dd"),
                                           DateTime(double(StrToIntZero(s)))));
            else
                v = Variant(TImpRegexCache::Replace(s, re, zg(h->fReplace)));
            if (h->fType == htRegexEval && !v.isNull() && !v.toString().isEmpty())
                v = evaluate(v.toString(), true);
            break;
        }
        case htRegexElse: {
            if (v.isNull())
                v = Variant(QString());
            if (!isText(v))
                break;
            const TImpRegexCache::Compiled &re =
                Regexes.Compile(h->fFind, QRegularExpression::DotMatchesEverythingOption);
            const QString s = v.toString();
            if (re.HasMatch(s)) {
                v = Variant(TImpRegexCache::Replace(s, re, zg(h->fReplace)));
            } else {
                // Without a "$" the else text becomes the entire value, so an empty fReplaceElse
                // blanks whatever did not match.
                const QString other = zg(h->fReplaceElse);
                if (other.contains(QLatin1Char('$')))
                    v = Variant(TImpRegexCache::Replace(s, re, other));
                else
                    v = Variant(other);
            }
            break;
        }
        case htLower:
            if (isText(v))
                v = Variant(LowerAZ(v.toString()));
            break;
        case htUpper:
            if (isText(v))
                v = Variant(UpperAZ(v.toString()));
            break;
        case htTrim:
            if (isText(v))
                v = Variant(TrimControls(v.toString()));
            break;
        case htRound2:
            // Only a Double is rounded. Text that looks like a number passes unchanged, since no
            // conversion is made for this kind.
            if (v.type() == VarType::Double)
                v = Variant(RoundCurrency2(Currency::fromDouble(v.toDouble())));
            break;
        case htRound8:
            if (v.type() == VarType::Double)
                v = Variant(RoundToCurrency8(v.toDouble()));
            break;
        case htEval:
            // Null and empty text are skipped, because there is no expression to evaluate.
            if (!v.isNull() && !(isText(v) && v.toString().isEmpty()))
                v = evaluate(VariantToText(v), false);
            break;
        case htUserDefined:
            break;
        case htLookup: {
            const QString key = VariantToText(v);
            // A key that is not found, or a helper without a lookup, gives null, so the old value
            // is lost unless fKeepIfLookupFail is set.
            v = h->fLookup ? h->fLookup->GetValue(key) : Variant::null();
            if (v.isNull()) {
                if (OnLog)
                    Log(QStringLiteral("%1: Zone %2 : correspondance non trouvée dans \"%3\" pour "
                                       "la valeur \"%4\"")
                            .arg(currligne)
                            .arg(zoneName, h->fLookup ? h->fLookup->FName : QString(), key));
                // The key comes back as text. For a value that entered as Int32 5 it is "5" here
                // and 5 again after the final conversion.
                if (h->fKeepIfLookupFail)
                    v = Variant(key);
            }
            break;
        }
        case htSplit: {
            if (!isText(v) || v.toString().isEmpty())
                break;
            const QString s = v.toString();
            // The placeholder is filled in before the number is read, so the zone group can choose
            // which part is taken.
            const int n = StrToIntZero(zg(h->fSplitCount));
            QString part = TrimControls(ExtractFieldAny(s, n, h->fSplitChars));
            // An empty part falls back to part 1 if the helper asks for it; otherwise the value
            // becomes empty text.
            if (part.isEmpty() && h->fSplitDefaultTo1)
                part = TrimControls(ExtractFieldAny(s, 1, h->fSplitChars));
            v = Variant(part);
            break;
        }
        case htLeftPad:
            if (isText(v))
                v = Variant(PadLeft(v.toString(), h->fPadChar, h->fPadLength));
            break;
        case htRightPad:
            if (isText(v))
                v = Variant(PadRight(v.toString(), h->fPadChar, h->fPadLength));
            break;
        case htConcat: {
            // Takes what the second field holds at this moment, so that field has to be read
            // before this helper runs.
            const Variant other =
                h->fSecondZoneField ? h->fSecondZoneField->Value : Variant::null();
            const QString otherText = VariantToText(other);
            // The separator in fReplace appears only between two filled sides: "A" and "B" with
            // "-" give "A-B". If the first side is empty, the second is taken over with its own
            // kind; if the second is empty, nothing changes.
            if (VariantToText(v).isEmpty())
                v = other;
            else if (!otherText.isEmpty())
                v = Variant(VariantToText(v) + h->fReplace + otherText);
            break;
        }
        case htCode:
#ifdef MIRVO_HAVE_PASCALSCRIPT
            // The script leaves its result in HelperValue, which is taken over whether or not the
            // run reported an error. In a build without MIRVO_HAVE_PASCALSCRIPT the value passes
            // unchanged.
            if (h->OnHlpProg) {
                const TImpScriptRun run = ExecuteCodeHelper(const_cast<TImpHelper *>(h), v);
                if (!run.ok && OnLog)
                    Log(QStringLiteral("%1 at %2.%3").arg(run.errorText).arg(run.row).arg(run.col));
                v = HelperValue;
            }
#endif
            break;
        case htLog:
            // Writes the value and passes it on unchanged.
            if (OnLog) {
                QString text;
                switch (v.type()) {
                case VarType::Text:
                    text = v.toString();
                    break;
                case VarType::Int32:
                    text = QString::number(v.toInt());
                    break;
                case VarType::Boolean:
                    text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                    break;
                case VarType::Double:
                case VarType::Currency:
                    text = FloatToStr(v.toDouble(), FormatSettings::current());
                    break;
                default:
                    // Null, Int64 and DateTime have no text form in this helper and are logged by
                    // their kind code.
                    text = QStringLiteral(" UNKNOWN vartype %1").arg(varTypeCode(v.type()));
                    break;
                }
                Log(QStringLiteral("LogHelper: %1%2.%3: ").arg(zoneName, h->fLogPrefix, fieldName) +
                    text);
            }
            break;
        case htTableLookup: {
            TImpTable *table =
                Tables.FindFirst([&](const TImpTable &t) { return t.fname == h->fTable; });
            bool found = false;
            if (table) {
                // Columns are named with the lowered table name in front: table "Rates" with key
                // field "code" looks for "rates.code".
                const QString prefix = LowerAZ(h->fTable) + QLatin1Char('.');
                const int key = table->vt.ColumnIndex(prefix + h->fKeyField);
                const int value = table->vt.ColumnIndex(prefix + h->fValueField);
                const int row = key >= 0 ? table->vt.Locate(key, v) : -1;
                // A missing table, column or row all count as not found. The value then stays as
                // it was, whereas htLookup would make it null.
                if (row >= 0 && value >= 0) {
                    v = table->vt.GetValue(row, value);
                    found = true;
                }
            }
            if (!found && OnLog)
                Log(QStringLiteral("%1: Zone %2 : correspondance non trouvée dans \"%3\" pour la "
                                   "valeur \"%4\"")
                        .arg(currligne)
                        .arg(zoneName, h->fTable, VariantToText(v)));
            break;
        }
        }
    }

    // Helpers may leave text where a number came in, so Double, Currency, Int32 and Boolean
    // entries are converted back: 12.5 turned into "12.5" by a regex helper is a number again. A
    // null result becomes 0 for the numeric kinds and empty text for a Boolean. Values that
    // entered as text, dates, Int64 or null keep whatever kind the helpers gave them.
    if (v.type() != entry) {
        switch (entry) {
        case VarType::Double:
        case VarType::Currency:
            v = v.isNull() ? Variant(qint32(0)) : StrToFloatOrNull(VariantToText(v));
            break;
        case VarType::Int32:
            v = v.isNull() ? Variant(qint32(0)) : StrToIntOrNull(VariantToText(v));
            break;
        case VarType::Boolean:
            v = v.isNull() ? Variant(QString()) : StrToBoolOrNull(VariantToText(v));
            break;
        default:
            break;
        }
    }
    return v;
}

// ---------------------------------------------------------------------------------------------
// Line services

QString TImporter::StreamGetLine(int ALineNumber)
{
    // The stream only moves forward, so just two rows can be served: the last one, from memory,
    // and the one after it, by reading. Asking for the same row repeatedly is fine, as each field
    // does.
    if (ALineNumber == zsr_lastlinenumber)
        return zsr_lastline;
    if (ALineNumber == zsr_lastlinenumber + 1) {
        // Past the end the line is empty, but the row number still advances, so the sequence
        // holds.
        if (!m_zsr.ReadLine(zsr_lastline))
            zsr_lastline.clear();
        zsr_lastlinenumber = ALineNumber;
        return zsr_lastline;
    }
    // Any other row is reported to the user and answered with the last line read; the position
    // does not move.
    Notifier::current().showMessage(
        QStringLiteral("StreamGetLine problem: zsr_lastlinenumber=%1, ALineNumber=%2")
            .arg(zsr_lastlinenumber)
            .arg(ALineNumber));
    return zsr_lastline;
}

// The first matching sub-zone in list order wins. Without a match CurrentSubZone and the skip flag
// keep their values, so a sub-zone lasts over the following lines until another one begins.
void TImporter::DetectSubZone()
{
    for (TImpSubZone *s : SubZones) {
        if (MatchAt(nullptr, s->fRegex, s->fCol, 0, 0, hwNone, nullptr)) {
            CurrentSubZone = s;
            SubZoneFoundStopProcessingLine = s->fSkipLine;
            return;
        }
    }
}

void TImporter::CheckZoneActive(TImpZone *AZone)
{
    // Runs before the comparison below, which needs the sub-zone that applies to the current line.
    // A zone belonging to that sub-zone is active without its regex being tested, and an empty
    // regex also means active.
    DetectSubZone();
    if (AZone->fSubZone && AZone->fSubZone == CurrentSubZone)
        AZone->ZoneIsActive = true;
    else if (AZone->fIsActiveRegex.isEmpty())
        AZone->ZoneIsActive = true;
    else
        AZone->ZoneIsActive = MatchAt(AZone, AZone->fIsActiveRegex, AZone->fIsActiveStart,
                                      AZone->fIsActiveLength, AZone->fIsActiveRowDelta);
}
