// The run of TImporter: header search and zone recognition, record completion and posting, and
// the driver over files, sheets and parts of sheets.

#include "import_engine/timporter.h"

#include "import_engine/impscriptroutines.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timpglobalfield.h"
#include "import_engine/timphelper.h"
#include "import_engine/timplevel.h"
#include "import_engine/timpscript.h"
#include "import_engine/timptable.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#ifdef MIRVO_HAVE_PASCALSCRIPT
#include "import_engine/impscriptbridge.h"
#endif

#include "shared/rudid32.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>

namespace {

// Number of column tests between two chances for the host to stop a header search. SearchHeaders
// counts the tests of a line over its zones and fields together, so ten fields scanning 1000
// columns each reach the check twice, at tests 4096 and 8192.
constexpr int kColumnsBetweenStopChecks = 4096;

// Treats Null and zero-length text alike. Two rules rest on this: FillZoneWithData puts the
// default value in place of such a result, and storeValue ignores it, so a blank cell does not
// wipe out what an earlier line of the same record gave.
bool isEmptyValue(const Variant &v)
{
    const QString *text = v.textIf();
    return v.isNullOrEmpty() || (text && text->isEmpty());
}

// A field without a definition counts as iftNull. It can then never satisfy a "not empty"
// condition, and FillZoneWithData converts nothing for it, so callers need no null test of their
// own.
impFieldType defType(const TImpZoneField *f)
{
    return f->fFieldDef ? f->fFieldDef->ftype : iftNull;
}

// The empty name of a field without a definition cannot be the target of a "name+n" column,
// because namePlusN refuses a reference whose name part is empty.
QString defName(const TImpZoneField *f)
{
    return f->fFieldDef ? f->fFieldDef->fname : QString();
}

// Engine exceptions carry their message as a QString, which is taken unchanged. For other
// exceptions the bytes of what() are read as UTF-8.
QString errorText(const std::exception &e)
{
    if (const auto *ie = dynamic_cast<const EImporterException *>(&e))
        return ie->message();
    return QString::fromUtf8(e.what());
}

// "a-b": two whole numbers joined by "-".
bool columnRange(const QString &ACol, int &AFrom, int &ATo)
{
    // The split is at the first dash, and a dash at either end is refused: "3-7" gives 3 and 7,
    // while "-5" and "5-" are no ranges. The output values may already be changed when the result
    // is false ("3-x" sets AFrom to 3), so use them only after true.
    const qsizetype dash = ACol.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash == ACol.size() - 1)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    AFrom = ACol.left(dash).toInt(&ok1);
    ATo = ACol.mid(dash + 1).toInt(&ok2);
    return ok1 && ok2;
}

// The columns of a list "9|2|5~7", ascending, limited to the span from the first item to the
// last one.
std::vector<int> listColumns(const QString &ACol)
{
    // Inclusive bounds of one part of the list. A single number has lo equal to hi, and a "~" part
    // is put in order, so "7~5" and "5~7" mean the same columns.
    struct Item
    {
        int lo, hi;
    };
    std::vector<Item> items;
    for (const QString &part : ACol.split(QLatin1Char('|'))) {
        const qsizetype tilde = part.indexOf(QLatin1Char('~'));
        if (tilde >= 0) {
            const int a = StrToIntZero(part.left(tilde));
            const int b = StrToIntZero(part.mid(tilde + 1));
            items.push_back({std::min(a, b), std::max(a, b)});
        } else {
            const int n = StrToIntZero(part);
            items.push_back({n, n});
        }
    }
    std::vector<int> result;
    if (items.empty())
        return result;
    // The span runs from the first item's low end to the last item's high end, not from the
    // smallest to the largest column. "2|5~7" spans 2 to 7 and gives 2, 5, 6, 7. "9|2|5~7" has the
    // ends 9 and 7, swapped to 7 and 9, and gives 7 and 9.
    int from = items.front().lo;
    int to = items.back().hi;
    if (from > to)
        std::swap(from, to);
    // Columns are numbered from 1, so parts that convert to 0 or less add nothing. Walking the
    // columns rather than the items makes the result ascending, and the inner break keeps a column
    // covered by two items from being listed twice.
    for (int c = std::max(from, 1); c <= to; ++c) {
        for (const Item &i : items) {
            if (c >= i.lo && c <= i.hi) {
                result.push_back(c);
                break;
            }
        }
    }
    return result;
}

// "name+n": the name and n.
bool namePlusN(const QString &ACol, QString &AName, int &AOffset)
{
    // A plus sign in first place is refused because "+n" is the form relative to the zone's own
    // column, which SearchHeaders handles separately. "amount+2" gives the name "amount" and the
    // offset 2.
    const qsizetype plus = ACol.indexOf(QLatin1Char('+'));
    if (plus <= 0)
        return false;
    AName = ACol.left(plus);
    AOffset = StrToIntZero(ACol.mid(plus + 1));
    return true;
}

} // namespace

// The test matters because calling an empty std::function throws. A host may set UserAbort or
// FatalError from inside the callback, so loops that report progress look at these flags
// afterwards.
void TImporter::emitProgress(impProgressEventType pet)
{
    if (OnProgress)
        OnProgress(this, pet);
}

// ---------------------------------------------------------------------------------------------
// Header search and zone recognition

void TImporter::ResetRunTimeData(impResetEvent ire)
{
    SheetSwitchTriggered = false;
    for (TImpZone *z : Zones)
        z->ResetRunTimeData(); // resets its fields too
    for (TImpLevel *l : Levels)
        l->ResetRunTimeData(ire);
    CurrentSubZone = nullptr;
    SubZoneFoundStopProcessingLine = false;
    zsr_lastlinenumber = -1;
    FirstLineNumberAfterHeaders = -1;
    // currligne must already hold the starting line of the sheet or part, because
    // UpdateHeaderState behaves differently at -1. ProcessFile therefore assigns it before calling
    // this method. AfterHeadersFound does nothing unless the headers turn out to be complete.
    if (ire == ireNewTab) {
        UpdateHeaderState();
        AfterHeadersFound();
    }
}

void TImporter::UpdateHeaderState()
{
    // Whether any field has a header expression depends on the filter alone, so it is worked out
    // once before the first line and kept in m_anyFieldHeader instead of being recomputed for each
    // line.
    if (currligne == -1) {
        m_anyFieldHeader = false;
        for (const TImpZone *z : Zones) {
            for (const TImpZoneField *f : z->fFields)
                m_anyFieldHeader = m_anyFieldHeader || !f->fghregex.isEmpty();
        }
    }
    for (TImpZone *z : Zones) {
        z->CheckValidity();
        if (z->isvalid && z->fLevel)
            z->fLevel->AtLeastOneZoneOk = true;
    }
    // Before the first line, one field header expression anywhere is enough to call the headers
    // incomplete, whatever the levels say. In the other cases each level that has zones needs a
    // valid one; a level without zones holds nothing up.
    if (currligne == -1 && m_anyFieldHeader) {
        AllGlobalHeadersFound = false;
    } else {
        AllGlobalHeadersFound = true;
        for (const TImpLevel *l : Levels) {
            if (l->AtLeastOneZoneForThisLevel && !l->AtLeastOneZoneOk) {
                AllGlobalHeadersFound = false;
                break;
            }
        }
    }
    if (!AllGlobalHeadersFound)
        return;
    // The order of Zones decides: if the first zone is invalid and the second and third are valid,
    // the second stays and the third is made invalid. This comes before the disabling loop so that
    // the losers lose their columns as well.
    if (FirstMatchingZoneOnly) {
        bool first = true;
        for (TImpZone *z : Zones) {
            if (!z->isvalid)
                continue;
            if (!first)
                z->isvalid = false;
            first = false;
        }
    }
    // Columns are taken away only once a line is being processed. At -1 the positions given by the
    // filter are left alone even for invalid zones.
    if (currligne >= 0) {
        for (int i = Zones.Count() - 1; i >= 0; --i) {
            TImpZone *z = Zones.GetItem(i);
            if (!z->isvalid)
                DisableZone(z);
        }
    }
    // An optional field whose header was not found gets column 0, which makes FillZoneWithData use
    // its forced or default value. This must wait until the headers are complete, because
    // SearchHeaders passes over fields at column 0 and would stop looking for them.
    for (TImpZone *z : Zones) {
        for (TImpZoneField *f : z->fFields) {
            if (!f->Optional || f->ghfound)
                f->IsPostable = true;
            else
                f->fStart = 0;
        }
    }
}

void TImporter::DisableZone(TImpZone *AZone)
{
    AZone->isvalid = false;
    // Column 0 has a double effect: SearchHeaders no longer tries the field and FillZoneWithData
    // no longer reads a cell for it. fWasDisabled remembers that the field had a position or a
    // search code before.
    for (int i = AZone->fFields.Count() - 1; i >= 0; --i) {
        TImpZoneField *f = AZone->fFields.GetItem(i);
        if (f->fStart != 0)
            f->fWasDisabled = true;
        f->fStart = 0;
    }
    if (OnLog)
        Log(QStringLiteral("removing zone %1").arg(AZone->fname), true);
    // Child zones go with their parent, at any depth, because the method calls itself for each of
    // them. The second test is needed for a zone that names itself as parent, which would
    // otherwise recurse without end.
    for (TImpZone *z : Zones) {
        if (z->fParent == AZone && z != AZone)
            DisableZone(z);
    }
}

int TImporter::CountDelimitedFields(const QString &ALine) const
{
    if (ALine.isEmpty())
        return 1;
    // Without a quote character the comparison uses U+FFFF, which Unicode reserves as a
    // noncharacter, so ordinary text does not match it and every delimiter counts.
    const QChar quote = strsep.value_or(QChar(0xFFFF));
    int count = 1;
    bool quoted = false;
    const qsizetype n = ALine.size();
    // With ";" as delimiter and the double quote as quote, a;"b;c";d gives 3: the first ";" makes
    // 2, the one between quotes is passed over, and the last makes 3.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = ALine.at(i);
        if (quoted) {
            // Inside a quoted part a quote closes it only at the end of the line or right before a
            // delimiter. Any other single quote is taken as content, so the delimiters after it
            // still belong to the cell.
            if (c == quote) {
                if (i + 1 == n || ALine.at(i + 1) == csvDelim)
                    quoted = false;
                else if (ALine.at(i + 1) == quote)
                    ++i; // a doubled quote stands for one
            }
        } else if (c == quote) {
            quoted = true;
        } else if (c == csvDelim) {
            ++count;
        }
    }
    return count;
}

int TImporter::ColumnCount(int ALine)
{
    if (RealFileType == ftExcel) {
        if (!m_sheet)
            return 0;
        // lastColumn counts from 0, hence the 1. The limit of 1000 bounds the header search on
        // sheets whose used area reaches very far to the right; headers beyond column 1000 are not
        // found by a search over the whole line.
        return std::min(m_profile.lastColumn(*m_sheet) + 1, 1000);
    }
    // The reference points at the text transformedLine keeps for the current line, so it must be
    // used before another line is asked for. The second argument has NUL characters removed for
    // delimited text under the memory-map reader only.
    const QString &line = transformedLine(ALine, RealFileType == ftCSV && Engine == eeMemoryMap);
    if (RealFileType == ftCSV)
        return CountDelimitedFields(line);
    return int(line.size());
}

void TImporter::SearchHeaders()
{
    if (OnLog)
        Log(QStringLiteral("SearchHeaders"), true);
    status_action = QStringLiteral("Recherche des en-têtes");
    emitProgress(petNewline);

    // The column count is computed on first need and then kept for this line. Filters with fixed
    // columns never pay for it, and the others pay once rather than once per field.
    int columns = -1;
    auto columnCount = [&]() {
        if (columns < 0)
            columns = ColumnCount(currligne);
        return columns;
    };
    // A wide line is searched for a long time: every so many columns tried the host hears
    // of the run and may stop it there.
    int tried = 0;
    auto stopped = [&]() {
        if (++tried % kColumnsBetweenStopChecks != 0)
            return false;
        emitProgress(petStatusupdate);
        return UserAbort || FatalError;
    };

    // Zones come before fields because both the relative columns and the "%zg%" text of the field
    // expressions depend on the zone found. Start 0 means no search, a positive start tests that
    // column alone, and a negative one tries the whole line.
    for (TImpZone *z : Zones) {
        if (z->fghregex.isEmpty() || z->fStart == 0)
            continue;
        const int from = z->fStart > 0 ? z->fStart : 1;
        const int to = z->fStart > 0 ? z->fStart : columnCount();
        for (int c = from; c <= to; ++c) {
            if (stopped())
                return;
            if (MatchAt(z, z->fghregex, c, 0, 0, hwAfterHeaderRead, nullptr)) {
                if (OnLog)
                    Log(QStringLiteral("  ghregex found, zone %1 (%2)").arg(z->fname).arg(c), true);
                z->ghfound = true;
                // The found column replaces the search code, so later lines of the search test the
                // zone at this column only. resetRunState puts the filter's value back for the
                // next run.
                z->fStart = c;
                z->fActiveZoneGroupIdentifier = z->fZoneGroupIdentifier;
                break;
            }
        }
    }

    for (TImpZone *z : Zones) {
        for (TImpZoneField *f : z->fFields) {
            // With the zone at column 5, "+2" gives 7 and "-2" gives 3. This is done on each line
            // searched, before the test for an already found header, so that the field follows the
            // zone when its column becomes known.
            if (z->fStart > 0) {
                if (f->fCol.startsWith(QLatin1Char('+'))) {
                    f->fStart = z->fStart + StrToIntZero(f->fCol.mid(1));
                } else if (f->fCol.startsWith(QLatin1Char('-')) && f->fStart != -3) {
                    f->fStart = z->fStart - StrToIntZero(f->fCol.mid(1));
                    // A negative result cannot be left in fStart, because negative values there
                    // are search codes: "-7" in a zone at column 5 would give -2, which means
                    // "relative to another field". The field is set to 0 instead and drops out of
                    // the search.
                    if (f->fStart < 0) {
                        Log(QStringLiteral("  field %1.%2 : invalid negative column reference %3")
                                .arg(z->fname, defName(f), f->fCol));
                        f->fStart = 0;
                    }
                }
            }
            if (f->fStart == 0 || f->ghfound)
                continue;
            // The start decides what is tried: a positive one gives that single column, -1 the
            // zone's "a-b" range or else the whole line, and -3 the field's own list. A start of
            // -2 yields no candidate here and is resolved after the loop.
            std::vector<int> candidates;
            if (f->fStart > 0) {
                candidates.push_back(f->fStart);
            } else if (f->fStart == -1) {
                int a = 0;
                int b = 0;
                if (columnRange(z->fCol, a, b)) {
                    for (int c = a; c <= b; ++c)
                        candidates.push_back(c);
                } else {
                    for (int c = 1; c <= columnCount(); ++c)
                        candidates.push_back(c);
                }
            } else if (f->fStart == -3) {
                candidates = listColumns(f->fCol);
            }
            if (candidates.empty())
                continue;
            // The replacement works on a copy, since the filter's expression is needed again with
            // its placeholder for other lines and for a zone group that may differ.
            QString expression = f->fghregex;
            expression.replace(QLatin1String("%zg%"), z->fActiveZoneGroupIdentifier);
            for (const int c : candidates) {
                if (stopped())
                    return;
                if (MatchAt(z, expression, c, f->fLength, 0, hwAfterHeaderRead, &f->fHelpers)) {
                    // The first matching candidate wins and becomes the field's fixed column. From
                    // then on the test on ghfound above keeps the field from being searched again
                    // on later lines.
                    f->ghfound = true;
                    f->fStart = c;
                    if (OnLog)
                        Log(QStringLiteral("  field %1.%2 header found @col %3")
                                .arg(z->fname, defName(f))
                                .arg(c),
                            true);
                    break;
                }
                if (OnLog)
                    Log(QStringLiteral("  field %1.%2 header NOT found @%3 : expecting \"%4\", "
                                       "found \"%5\"")
                            .arg(z->fname, defName(f))
                            .arg(c)
                            .arg(expression,
                                 VariantToText(GetStringAtPos(c, f->fLength, 0, false))),
                        true);
            }
        }
        // Columns relative to another field of the zone, once that one is found.
        auto relative = [&](const QString &ACol, int &AStart) {
            // For "amount+2" with "amount" at column 4 the result is 6. If that field has no
            // positive column yet, AStart is left untouched, so its code of -2 stays and the
            // reference is tried again on the next line. The first field of that name decides.
            QString name;
            int offset = 0;
            if (!namePlusN(ACol, name, offset))
                return;
            for (const TImpZoneField *other : z->fFields) {
                if (defName(other) == name) {
                    if (other->fStart > 0)
                        AStart = other->fStart + offset;
                    return;
                }
            }
        };
        // Runs after all the fields of the zone were searched, so references to headers found on
        // this very line resolve at once. Fields are taken in list order: one that refers to a
        // relative field further down has to wait for the next line.
        for (TImpZoneField *f : z->fFields) {
            if (f->fStart == -2)
                relative(f->fCol, f->fStart);
            if (f->fIsActiveStart == -2)
                relative(f->fIsActiveCol, f->fIsActiveStart);
        }
    }

    for (TImpZone *z : Zones) {
        // A zone that an earlier line of the search has put aside is not read.
        if (z->ZoneIsActive)
            FillZoneWithData(z, true);
        // These fields take values from lines above the data, for instance a date in a title. A
        // sticky field that found nothing keeps its previous value, and this must happen before
        // OldValue is overwritten below.
        for (TImpZoneField *f : z->fFields) {
            if (!f->FillBeforeHeadersFound)
                continue;
            if (f->fIsSticky && f->Value.isNull())
                f->Value = f->OldValue;
            else if (f->Value.type() == VarType::Text &&
                     f->Value.toString() == QLatin1String("*NULL*"))
                f->Value = Variant(QString());
            f->OldValue = f->Value;
            // LastNonEmptyValue moves only when there is something to remember, so Null and, for
            // string fields, empty text leave the earlier value in place.
            if (!f->Value.isNull() && !(defType(f) == iftString && isEmptyValue(f->Value)))
                f->LastNonEmptyValue = f->Value;
        }
    }
    if (OnLog)
        Log(QStringLiteral("Exit SearchHeaders"), true);
}

void TImporter::AfterHeadersFound()
{
    if (!AllGlobalHeadersFound)
        return;
    status_action = QStringLiteral("Lecture des données");
    emitProgress(petHeadersFound);
    for (TImpZone *z : Zones) {
        // Whatever the search put in ordinary fields is dropped, including OldValue, so that
        // neither a sticky field nor a change check carries header text into the first record.
        // Fields with FillBeforeHeadersFound keep their values, since the search was their time to
        // be read.
        if (!z->isvalid)
            continue;
        for (TImpZoneField *f : z->fFields) {
            if (f->fStart > 0)
                f->WasOnceValid = true;
            if (!f->FillBeforeHeadersFound) {
                f->Value = Variant::null();
                f->OldValue = Variant::null();
            }
        }
    }
}

QString TImporter::validZoneNames() const
{
    QStringList names;
    for (const TImpZone *z : Zones) {
        if (z->isvalid && !z->ZoneIsExcluded)
            names << z->fname;
    }
    return names.join(QLatin1String(", "));
}

// ---------------------------------------------------------------------------------------------
// Record completion and posting

bool TImporter::ZoneChainIsOpen(const TImpZone *AZone) const
{
    // Bounded by the number of zones, so that a loop of parents cannot hang the run.
    int guard = Zones.Count() + 1;
    // A zone that is its own parent ends the chain like one without a parent. A null AZone gives
    // true, since there is nothing that could be closed. CloseLevel uses the result to hold back a
    // detail record whose parent record is not open.
    for (const TImpZone *z = AZone; z; z = z->fParent == z ? nullptr : z->fParent) {
        if (!z->isopen)
            return false;
        if (--guard < 0)
            break;
    }
    return true;
}

bool TImporter::fieldIsActive(TImpZone *AZone, TImpZoneField *F)
{
    if (F->fIsActiveRegex.isEmpty())
        return true;
    // The cell tested may be another one than the field's own, even on another row, through
    // fIsActiveRowDelta. A field without such an expression is active on every line.
    return MatchAt(AZone, F->fIsActiveRegex, F->fIsActiveStart, F->fIsActiveLength,
                   F->fIsActiveRowDelta, hwBeforeCheckActive, &F->fHelpers);
}

bool TImporter::evaluateCondition(TImpZone *AZone, const TImpNewrecCondition *C)
{
    TImpZoneField *F = C->fField;
    switch (C->fType) {
    case nrctAlways:
        return true;
    case nrctNever:
        return false;
    case nrctEveryNthLine: {
        // A period of 0 never closes a record; a negative one counts as its absolute value.
        const int period = std::abs(C->NthLineModulo);
        return period > 0 && FirstLineNumberAfterHeaders >= 0 &&
               (currligne - FirstLineNumberAfterHeaders) % period == 0;
    }
    case nrctNotEmpty: {
        if (!F)
            return false;
        // Looks at the value already held, not at the current line: AnalyzeLine tests the
        // conditions before it reads the line's data. A sticky field without a value is judged by
        // its previous one.
        Variant v = F->Value;
        if (F->fIsSticky && v.isNull())
            v = F->OldValue;
        switch (defType(F)) {
        case iftString:
            return !VariantToText(v).isEmpty();
        case iftInteger:
        case iftFloat:
            // The number 0 counts as empty here, whereas for Booleans and dates any value other
            // than Null is enough, so false passes.
            return !v.isNull() && v.toDouble() != 0;
        case iftBoolean:
        case iftDate:
            return !v.isNull();
        case iftNull:
            return false;
        }
        return false;
    }
    case nrctRegex:
    case nrctEmpty:
        if (!F || !fieldIsActive(AZone, F))
            return false;
        // Unlike "not empty", these two conditions read the current line. Empty is tested as the
        // expression ^$ on the text after the hwAfterRead helpers, so a helper that strips a text
        // to nothing makes the condition true.
        return MatchAt(AZone, C->fType == nrctEmpty ? QStringLiteral("^$") : C->fregex, F->fStart,
                       F->fLength, 0, hwAfterRead, &F->fHelpers);
    case nrctChange: {
        if (!F || !fieldIsActive(AZone, F))
            return false;
        Variant v = Variant::null();
        try {
            // The current line's value goes through both helper phases because the held F->Value
            // went through them too in FillZoneWithData. Without the second phase a helper that
            // reformats the value would make each line look like a change.
            v = ValueForZoneField(F);
            v = ApplyHelpers(AZone, hwAfterRead, &F->fHelpers, std::move(v));
            v = ApplyHelpers(AZone, hwBeforePost, &F->fHelpers, std::move(v));
        } catch (const ERegexError &) {
            // An error in an expression belongs to the filter and not to the data, so it is passed
            // on and ends the run, while other errors are logged and the line is judged without
            // stopping.
            throw;
        } catch (const std::exception &e) {
            Log(QStringLiteral("Exception: zone %1, condition field %2, error %3")
                    .arg(AZone->fname, defName(F), errorText(e)));
        }
        // A blank cell is no change, so lines that leave the key empty continue the current
        // record. With "A12" held, "A12" gives false and "A13" true; with nothing held, any value
        // counts as a change.
        if (defType(F) == iftString && v.type() == VarType::Text && v.toString().isEmpty())
            return false;
        if (v.isNull())
            return false;
        if (F->Value.isNull())
            return true;
        return !(v == F->Value);
    }
    }
    return false;
}

void TImporter::AnalyzeLine(TImpZone *AZone)
{
    if (!AZone->isvalid)
        return;
    if (debugLog())
        Log(QStringLiteral("AnalyzeLine(%1)").arg(AZone->fname), true, 5);
    CheckZoneActive(AZone);
    // The flag is consumed here, so it does not reach the next zone. Returning at this point skips
    // this zone's conditions and data and also its child zones for the line.
    if (SubZoneFoundStopProcessingLine) {
        SubZoneFoundStopProcessingLine = false;
        return;
    }
    if (AZone->ZoneIsActive) {
        // With the "and" operator and no conditions at all the result stays true, so the zone
        // closes its record on each line where it is active. With "or" and no conditions it is
        // never met this way.
        bool met = AZone->fNewrecOperator == nroAnd;
        for (const TImpNewrecCondition *c : AZone->fNewrecConditions) {
            const bool outcome = evaluateCondition(AZone, c);
            if (AZone->fNewrecOperator == nroAnd && !outcome) {
                met = false;
                break;
            }
            if (AZone->fNewrecOperator == nroOr && outcome) {
                met = true;
                break;
            }
        }
        if (met) {
            if (debugLog())
                Log(QStringLiteral("All conditions met in zone %1, closing...").arg(AZone->fname),
                    true);
            // Closing comes before reading: the held values belong to the previous record and have
            // to be posted before this line overwrites them. IgnoreCurrentRec is cleared
            // afterwards, since CloseLevel still needs it to tell whether the old record is
            // dropped.
            CloseAllLevels(AZone->fLevel);
            AZone->IgnoreCurrentRec = false;
            if (AZone->fLevel && AZone->fLevel->fname == QLatin1String("none") &&
                AZone->fZoneType == ztSheetSwitch) {
                SheetSwitchTriggered = true;
                Log(QStringLiteral("  SheetSwitch triggered on zone %1").arg(AZone->fname));
            }
        }
        // Zones of the level "none" are read only when they fill a table or have no particular
        // type. The stop flags are tested again because a host callback called while closing may
        // have set them.
        const bool levelNone = AZone->fLevel && AZone->fLevel->fname == QLatin1String("none");
        if ((!levelNone || AZone->fZoneType == ztTable || AZone->fZoneType == ztNone) &&
            !UserAbort && !FatalError)
            FillZoneWithData(AZone, false);
    }
    // Children follow their parent so that the parent's record is already open when theirs is
    // checked. They are visited even when the parent is inactive on this line.
    for (TImpZone *z : Zones) {
        if (z->fParent == AZone && z != AZone)
            AnalyzeLine(z);
    }
    if (OnLog)
        Log(QStringLiteral("Exit AnalyzeLine(%1)").arg(AZone->fname), true, -5);
}

bool TImporter::applyFailAction(TImpZone *AZone, TImpZoneField *F, Variant &V,
                                bool DuringHeaderSearch, const QString &ACheckText)
{
    // Stays false for the actions that drop a zone, a record, a sheet or a file. FillZoneWithData
    // collects a failed field only for faNull and faEmpty, which both put a replacement in V.
    bool collected = false;
    switch (F->fOnFail) {
    case faNull:
        V = Variant::null();
        collected = true;
        break;
    case faEmpty:
        V = defType(F) == iftString ? Variant(QString()) : Variant::null();
        collected = true;
        break;
    case faIgnoreZone:
        // The test on isvalid makes the exclusion happen and be logged once, even if further
        // fields of the zone fail on the same line. Clearing isvalid also stops FillZoneWithData
        // from storing what it has collected.
        if (AZone->isvalid) {
            Log(QStringLiteral("Ligne %1: faIgnoreZone pour %2.%3 - Valeur = %4")
                    .arg(currligne + 1)
                    .arg(AZone->fname, defName(F), VariantToText(V)));
            AZone->CloseZone(true);
            AZone->isvalid = false;
            AZone->ZoneIsExcluded = true;
            AZone->ZoneIsActive = false;
        }
        break;
    case faIgnoreRec:
    case faIgnoreTab: {
        // While headers are searched no record is open, so there is nothing to drop. The field's
        // message below is still written.
        if (DuringHeaderSearch)
            break;
        TImpLevel *level = AZone->fLevel;
        if (AZone->isopen) {
            AZone->isopen = false;
            if (debugLog())
                Log(QStringLiteral("Ligne %1: CheckFail/IgnoreRec sur le champ %2 : Valeur=\"%3\" "
                                   "Regex=%4")
                        .arg(currligne + 1)
                        .arg(defName(F), VariantToText(V), ACheckText),
                    true);
            // Gives back the number taken when the record was opened: with 7 posted last, the
            // dropped record had 8, and the next one gets 8 again. It has to come before
            // IgnoreCurrentRec is set, because that flag means no number was taken.
            if (!AZone->IgnoreCurrentRec && AZone->fHasStorableFields && level)
                level->Serial = level->LastSerialPosted;
        }
        if (F->fOnFail == faIgnoreTab && !AZone->IgnoreCurrentRec && AZone->isvalid) {
            AZone->isvalid = false;
            AbortTab = true;
            Log(QStringLiteral("Ligne %1: faIgnoreTab pour %2.%3 - Valeur = %4")
                    .arg(currligne + 1)
                    .arg(AZone->fname, defName(F), VariantToText(V)));
        }
        if (debugLog())
            Log(QStringLiteral("CurrZ.IgnoreCurrentRec:=true; (faIgnoreRec sur %1.%2)")
                    .arg(AZone->fname, defName(F)),
                true);
        // Stays set until the record is closed, so later lines of the same record are ignored too,
        // and repeated failures neither change the serial nor abort the sheet or file.
        AZone->IgnoreCurrentRec = true;
        break;
    }
    case faAbortFile:
        if (!AZone->IgnoreCurrentRec)
            AbortFile = true;
        break;
    case faFatalError:
        // A record already being ignored cannot stop the run. AbortFile is set along with
        // FatalError because the field loops test AbortFile and would otherwise go on with the
        // remaining fields.
        if (!AZone->IgnoreCurrentRec) {
            FatalError = true;
            AbortFile = true;
        }
        break;
    }
    if (!F->fOnFailMessage.isEmpty() && OnLog) {
        QString msg = F->fOnFailMessage;
        // Only the first "%s" of the message is filled with the value; any later one is left as
        // written.
        const qsizetype at = msg.indexOf(QLatin1String("%s"));
        if (at >= 0)
            msg.replace(at, 2, VariantToText(V));
        Log(QStringLiteral("Ligne %1: Échec sur le champ %2 : %3")
                .arg(currligne + 1)
                .arg(defName(F), msg));
        status_lasterror = msg;
    }
    return collected;
}

void TImporter::logScriptFailure(const QString &AWhat, const TImpScript *AScript, int ALine,
                                 const QString &AText, int ARow, int ACol)
{
    // Two counts are kept because they are reset at different times: the one of the run decides
    // the result of DoImport, and the one of the sheet decides status_lastresult at the end of
    // ProcessFile.
    ++ScriptErrorCount;
    ++m_sheetScriptErrors;
    const QString text = QStringLiteral("Ligne %1: %2 : échec du script %3, enregistrement non "
                                        "transmis : %4 at %5.%6")
                             .arg(ALine + 1)
                             .arg(AWhat, AScript ? AScript->fname : QString(), AText)
                             .arg(ARow)
                             .arg(ACol);
    status_lasterror = text;
    Log(text);
}

void TImporter::storeValue(TImpZone *AZone, TImpZoneField *F, Variant V, bool DuringHeaderSearch)
{
    // Because of this return a record spread over several lines keeps what its earlier lines gave,
    // and a line with nothing but blank cells does not open a record.
    if (isEmptyValue(V))
        return;
    if (debugLog())
        Log(QStringLiteral("%1.%2 : %3").arg(AZone->fname, defName(F), VariantToText(V)), true);
    const int maxLength = F->fFieldDef ? F->fFieldDef->fMaxLength : 0;
    if (const QString *text = V.textIf(); text && maxLength > 0 && text->size() > maxLength)
        V = Variant(text->left(maxLength));
    F->Value = std::move(V);
    // The first value stored outside the header search opens the record; later values find it open
    // and stop here. The value is assigned before this point, so the onopen script already has it
    // in place.
    if (DuringHeaderSearch || AZone->isopen)
        return;
    TImpLevel *level = AZone->fLevel;
    // A number is taken only for a record that can be handed over, which excludes ignored ones and
    // zones without storable fields. Serial starts at 0 for a run, so the first record gets 1.
    if (!AZone->IgnoreCurrentRec && AZone->fHasStorableFields && level) {
        ++level->Serial;
        if (debugLog())
            Log(QStringLiteral("Serial++ %1.%2").arg(level->fname).arg(level->Serial), true);
    }
    AZone->isopen = true;
    AZone->fOpenLine = currligne;
    if (!AZone->OnOpenProg)
        return;
#ifdef MIRVO_HAVE_PASCALSCRIPT
    const TImpScriptRun run = ExecuteZoneOnOpen(AZone);
    if (!run.ok) {
        // The record is dropped: a half-prepared record is not handed over.
        logScriptFailure(QStringLiteral("onopen"), AZone->OnOpenProg, AZone->fOpenLine,
                         run.errorText, run.row, run.col);
        // The number taken a few lines above is returned so that the next record can use it. The
        // old state of IgnoreCurrentRec is needed for that, which is why the flag is set last.
        if (!AZone->IgnoreCurrentRec && AZone->fHasStorableFields && level)
            level->Serial = level->LastSerialPosted;
        AZone->IgnoreCurrentRec = true;
    }
#endif
}

void TImporter::FillZoneWithData(TImpZone *AZone, bool DuringHeaderSearch)
{
    // A value that passed the first loop and waits to be stored. Reading and storing are separate
    // so that a field failing late in the list can still drop the record or the sheet before any
    // of this line's values reach the zone.
    struct Collected
    {
        TImpZoneField *field;
        Variant value;
    };
    QVarLengthArray<Collected, 32> collected; // on the stack for the usual zones

    for (TImpZoneField *F : AZone->fFields) {
        if (AbortTab || AbortFile)
            break;
        if (F->fStart > 0) {
            if (DuringHeaderSearch && !F->FillBeforeHeadersFound)
                continue;
            // Being in its own subzone is enough to make a field active, and its activity
            // expression is then not tested. Outside the subzone the expression, if there is one,
            // decides.
            if (F->fSubZone && F->fSubZone == CurrentSubZone) {
                if (debugLog())
                    Log(QStringLiteral("Field %1.%2 : SubZone ok").arg(AZone->fname, defName(F)),
                        true);
            } else if (!F->fIsActiveRegex.isEmpty()) {
                const bool active = fieldIsActive(AZone, F);
                if (debugLog())
                    Log(QStringLiteral("Field %1.%2 : %3, regex=%4, content=%5")
                            .arg(AZone->fname, defName(F),
                                 active ? QStringLiteral("ActiveTestOk")
                                        : QStringLiteral("ActiveTestFailed"),
                                 F->fIsActiveRegex,
                                 VariantToText(GetStringAtPos(F->fIsActiveStart, F->fIsActiveLength,
                                                              F->fIsActiveRowDelta, false))),
                        true);
                if (!active)
                    continue;
            }
            Variant v = Variant::null();
            bool failed = false;
            QString checkText;
            QStringView checkExpression;
            bool checkStarted = false;
            try {
                v = ValueForZoneField(F);
                v = ApplyHelpers(AZone, hwAfterRead, &F->fHelpers, std::move(v));
                // The default comes in after the hwAfterRead helpers and before the check, so it
                // also replaces a value that a helper emptied, and it has to pass the field's
                // check like a value from the file.
                if (isEmptyValue(v) && !F->defaultvalue.isNull())
                    v = F->defaultvalue;
                if (F->fCheckType == ctRegex) {
                    QStringView expression(F->fCheckRegex);
                    bool reverse = false;
                    // The negation comes first and "/i/" after it, as in "!/i/^total". A lone "!"
                    // is not a negation but the expression itself, which is why the length is
                    // tested.
                    if (expression.size() > 1 && expression.startsWith(QLatin1Char('!'))) {
                        expression = expression.mid(1);
                        reverse = true;
                    }
                    QRegularExpression::PatternOptions options =
                        QRegularExpression::DotMatchesEverythingOption;
                    if (expression.startsWith(QLatin1String("/i/"))) {
                        expression = expression.mid(3);
                        options = QRegularExpression::CaseInsensitiveOption;
                    }
                    // The expression's text is made only for a failure's message.
                    checkExpression = expression;
                    checkStarted = true;
                    const bool matches =
                        expression.isEmpty() ||
                        Regexes.Compile(expression, options).HasMatch(VariantToText(v));
                    // A plain expression fails when it does not match, and a negated one when it
                    // does. For "!^Total" the text "Total 2" gives matches and reverse both true,
                    // hence a failure.
                    failed = matches == reverse;
                    if (failed)
                        checkText = expression.toString();
                } else if (F->fCheckType == ctChange) {
                    // Despite the similar name this works the other way round from the condition
                    // nrctChange: the check is passed when the value differs from OldValue and
                    // fails when it repeats it.
                    failed = v == F->OldValue;
                }
            } catch (const ERegexError &) {
                throw;
            } catch (const std::exception &e) {
                // A value that cannot be read (an impossible date, an expression over a text
                // such as "N/A") fails the field as its check would.
                if (checkStarted)
                    checkText = checkExpression.toString();
                // The failed value is replaced by the cell's own text, so the log and the fail
                // message show what the file holds. With faNull or faEmpty, applyFailAction then
                // replaces that text.
                const QString cell = VariantToText(GetStringAtPos(F->fStart, F->fLength, 0, false));
                Log(QStringLiteral("Ligne %1: Exception %2, champ=%3, value=%4")
                        .arg(currligne + 1)
                        .arg(errorText(e), defName(F), cell));
                v = Variant(cell);
                failed = true;
            }
            if (!failed || applyFailAction(AZone, F, v, DuringHeaderSearch, checkText))
                collected.push_back({F, std::move(v)});
        } else {
            // A field at column 0, or whose column is still a negative search code, reads no cell.
            // Its forced value goes before the default, and with neither it adds nothing.
            if (!F->forcedvalue.isNull())
                collected.push_back({F, F->forcedvalue});
            else if (!F->defaultvalue.isNull())
                collected.push_back({F, F->defaultvalue});
        }
    }

    if (AbortTab || AbortFile || !(AZone->isvalid || DuringHeaderSearch) || collected.empty())
        return;
    for (Collected &c : collected) {
        // Tested again for each value because a hwBeforePost helper can fail inside this loop, and
        // its fail action may abort the sheet or file or exclude the zone halfway through.
        if (AbortTab || AbortFile || !(AZone->isvalid || DuringHeaderSearch))
            break;
        TImpZoneField *F = c.field;
        Variant v = std::move(c.value);
        // In an ignored record only sticky fields are still stored, so that a value meant for the
        // following records is not lost with this one. In a normal record a sticky field with
        // nothing new takes its previous value.
        if (AZone->IgnoreCurrentRec) {
            if (!F->fIsSticky)
                v = Variant::null();
        } else {
            if (F->fIsSticky && v.isNull())
                v = F->OldValue;
        }
        try {
            if (!AZone->IgnoreCurrentRec)
                v = ApplyHelpers(AZone, hwBeforePost, &F->fHelpers, std::move(v));
            // A value that a helper already made of the field's kind needs no conversion
            // through its text (dates do: their text form drops the time).
            const bool ofKind = (defType(F) == iftInteger &&
                                 (v.type() == VarType::Int32 || v.type() == VarType::Int64)) ||
                                (defType(F) == iftFloat && v.type() == VarType::Double) ||
                                (defType(F) == iftBoolean && v.type() == VarType::Boolean);
            // Fields read as text get their real type only here, after the last helper phase, so
            // helpers can work on the original text. A conversion that yields Null changes
            // nothing, because storeValue ignores it.
            if (F->ReadAsString && !v.isNull() && !ofKind && defType(F) != iftString) {
                const QString text = VariantToText(v);
                switch (defType(F)) {
                case iftInteger:
                    v = StrToIntOrNull(text);
                    break;
                case iftFloat:
                    v = StrToFloatOrNull(text);
                    break;
                case iftBoolean:
                    v = StrToBoolOrNull(text);
                    break;
                case iftDate:
                    v = StrToDateOrNull(text);
                    break;
                default:
                    break;
                }
            }
        } catch (const ERegexError &) {
            throw;
        } catch (const std::exception &e) {
            Log(QStringLiteral("Ligne %1: Exception %2, champ=%3, value=%4")
                    .arg(currligne + 1)
                    .arg(errorText(e), defName(F), VariantToText(v)));
            // A failing hwBeforePost helper is handled like a failed check, with an empty check
            // text as no expression was involved. Unless the action supplies a replacement, the
            // field is left as it was.
            if (!applyFailAction(AZone, F, v, DuringHeaderSearch, QString()))
                continue;
        }
        storeValue(AZone, F, std::move(v), DuringHeaderSearch);
    }
}

void TImporter::CloseAllLevels(TImpLevel *ALevel)
{
    // Marks every level as due for closing in this round. CloseLevel clears the mark once it has
    // closed a record, which keeps a level reached by several paths from being handled again.
    for (TImpLevel *l : Levels)
        l->MustBeClosed = true;
    // The level "none" goes first, before the records of ALevel. If ALevel is that same level, the
    // second call returns at once when the first one closed a record.
    if (TImpLevel *none = Levels.FindLevel(QStringLiteral("none")))
        CloseLevel(none, 0);
    if (ALevel)
        CloseLevel(ALevel, 0);
}

void TImporter::cutToMaxLength(TImpZone *AZone) const
{
    for (TImpZoneField *f : AZone->fFields) {
        // A length of 0 or less, or a field without definition, means no limit. With a limit of 5
        // the text "ABCDEFG" becomes "ABCDE"; values of other types are untouched.
        const int maxLength = f->fFieldDef ? f->fFieldDef->fMaxLength : 0;
        if (maxLength > 0 && f->Value.type() == VarType::Text &&
            f->Value.toString().size() > maxLength)
            f->Value = Variant(f->Value.toString().left(maxLength));
    }
}

void TImporter::CloseLevel(TImpLevel *ALevel, int ADepth)
{
    if (!ALevel->MustBeClosed)
        return;
    if (debugLog())
        Log(QString(2 * ADepth, QLatin1Char(' ')) +
                QStringLiteral("* CloseLevel %1 *").arg(ALevel->fname),
            true);
    // Lower levels are closed first, while the records above them are still open, because
    // ZoneChainIsOpen requires the whole chain. The levels are reached through valid zones, so one
    // level may come up more than once.
    for (TImpZone *z : Zones) {
        if (z->isvalid && z->fLevel && z->fLevel->fParent == ALevel && z->fLevel != ALevel)
            CloseLevel(z->fLevel, ADepth + 1);
    }
    for (TImpZone *Z : Zones) {
        if (Z->fLevel != ALevel)
            continue;
        for (TImpZoneField *f : Z->fFields) {
            // The text "*NULL*" is how an empty text gets this far: storeValue ignores a really
            // empty one, so the marker is stored and becomes empty only when the record is closed.
            if (f->fIsSticky && f->Value.isNull())
                f->Value = f->OldValue;
            else if (defType(f) == iftString && f->Value.type() == VarType::Text &&
                     f->Value.toString() == QLatin1String("*NULL*"))
                f->Value = Variant(QString());
        }
        // Three things are needed for a record to leave the zone: it and all its parents are open,
        // it was not marked as ignored, and its zone is still valid.
        if (ZoneChainIsOpen(Z) && !Z->IgnoreCurrentRec && Z->isvalid) {
            bool scriptFailed = false;
#ifdef MIRVO_HAVE_PASCALSCRIPT
            if (Z->OnPostProg) {
                const TImpScriptRun run = ExecuteZoneOnPost(Z);
                if (!run.ok) {
                    logScriptFailure(QStringLiteral("onpost"), Z->OnPostProg, Z->fOpenLine,
                                     run.errorText, run.row, run.col);
                    scriptFailed = true;
                }
            }
#endif
            // Every text is cut at post time, whatever path set it (file, default, forced
            // value, helper or script), so that no value is longer than its column.
            cutToMaxLength(Z);
            if (scriptFailed) {
                // The record is not handed over, yet its number counts as used, so a later dropped
                // record falls back to this number and not to an earlier one.
                ALevel->LastSerialPosted = ALevel->Serial;
            } else if (Z->fZoneType == ztTable) {
                if (Z->fImpTable) {
                    TImpMemoryTable &t = Z->fImpTable->vt;
                    // A table zone adds one row per record to its in-memory table and does not
                    // call OnPost. Columns are found by field name; a field that is Null or has no
                    // such column is passed over.
                    const int row = t.Append();
                    for (const TImpZoneField *f : Z->fFields) {
                        if (f->Value.isNull() || !f->fFieldDef)
                            continue;
                        const int col = t.ColumnIndex(f->fFieldDef->fname);
                        if (col >= 0)
                            t.SetValue(row, col, f->Value);
                    }
                }
            } else if (ZoneChainIsOpen(Z) && Z->fHasStorableFields && OnPost) {
                // Each field with a save expression must match its final text, and the first
                // mismatch keeps the record from the host. The number is then still counted as
                // used, as LastSerialPosted is updated in both cases.
                bool save = true;
                for (const TImpZoneField *f : Z->fFields) {
                    if (f->fSaveRegex.isEmpty())
                        continue;
                    if (!Regexes.Compile(f->fSaveRegex, QRegularExpression::NoPatternOption)
                             .HasMatch(VariantToText(f->Value))) {
                        save = false;
                        break;
                    }
                }
                if (save) {
                    OnPost(this, Z);
                    SomeDataPosted = true;
                } else if (debugLog()) {
                    Log(QStringLiteral("Zone %1 : SaveRegex fail").arg(Z->fname), true);
                }
                ALevel->LastSerialPosted = ALevel->Serial;
            }
            Z->CloseZone(false);
            ALevel->MustBeClosed = false;
        } else if (Z->IgnoreCurrentRec) {
            if (debugLog())
                Log(QStringLiteral("Zone %1 : IgnoreCurrentRec").arg(Z->fname), true);
            Z->CloseZone(false);
        }
        Z->isopen = false;
        Z->IgnoreCurrentRec = false;
        // The values of child zones belonged to the record just closed. OldValue is cleared with
        // them, otherwise a sticky field would carry a value from one parent record into the next.
        for (TImpZone *child : Zones) {
            if (child->fParent != Z || child == Z)
                continue;
            for (TImpZoneField *f : child->fFields) {
                f->Value = Variant::null();
                f->OldValue = Variant::null();
                f->LastLineValue = Variant::null();
                f->LastNonEmptyValue = Variant::null();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The run

void TImporter::resetRunState()
{
    // The zones' own columns go back to the filter's: a header found in one run is searched
    // anew in the next.
    if (m_zoneStarts.empty() && Zones.Count() > 0) {
        // The first run records the columns before any search has changed them; later runs take
        // the other branch and restore them.
        for (const TImpZone *z : Zones)
            m_zoneStarts.push_back(z->fStart);
    } else {
        // Recorded columns are matched to zones by position, so the order of Zones must stay the
        // same between runs. A zone beyond the recorded ones keeps the column it has.
        int i = 0;
        for (TImpZone *z : Zones) {
            if (i < int(m_zoneStarts.size()))
                z->fStart = m_zoneStarts[std::size_t(i)];
            ++i;
        }
    }
    for (TImpZone *z : Zones) {
        z->ResetRunTimeData();
        for (TImpZoneField *f : z->fFields) {
            f->LastLineValue = Variant::null();
            f->LastNonEmptyValue = Variant::null();
            f->WasOnceValid = false;
        }
    }
    for (TImpLevel *l : Levels) {
        l->ResetRunTimeData(ireNewFile);
        l->Serial = 0;
        l->LastSerialPosted = 0;
        l->MustBeClosed = false;
    }
    UserAbort = false;
    FatalError = false;
    SomeDataPosted = false;
    SomeheadersFound = false;
    SheetSwitchTriggered = false;
    AbortFile = false;
    AbortTab = false;
    AllGlobalHeadersFound = false;
    currligne = -1;
    currFilenumber = 0;
    SheetIndex = 0;
    SubSheetIndex = 0;
    // -1 has two meanings that agree here: no continuation of a sheet is pending, and the line
    // before the first one, which ProcessFile copies to currligne and then advances to 0.
    StartAtLine = -1;
    FirstLineNumberAfterHeaders = -1;
    CurrentSubZone = nullptr;
    SubZoneFoundStopProcessingLine = false;
    ScriptErrorCount = 0;
    m_sheetScriptErrors = 0;
    FileLoadErrorCount = 0;
    LastFileLoadError.clear();
    SkippedSheets.clear();
    status_tabname.clear();
    status_lastresult = prsOk;
    status_lasterror.clear();
}

namespace {

// Sets a text global value of the engine, whatever kind of variable holds it.
void setGlobalText(TImpGlobalField *g, const QString &AText)
{
    // The kind of variable decides the cast, since the pointer itself has no type. A variable that
    // is neither a Variant nor of string type is left alone, because writing a QString into it
    // would corrupt it.
    if (!g || !g->fValuePtr)
        return;
    if (g->IsVariant)
        *static_cast<Variant *>(g->fValuePtr) = Variant(AText);
    else if (g->ftype == iftString)
        *static_cast<QString *>(g->fValuePtr) = AText;
}

} // namespace

// Sets up a fresh run state, then goes through files, sheets and parts of sheets. Files and sheets
// that fail to open are counted and skipped, whereas an expression error leaves through the outer
// handler, which reports the last status before passing the exception on.
impProcessResultStatus
TImporter::DoImport(bool CheckOnly, int AMaxLigne, TImporterLogCallback AOnLog,
                    TImporterProgressCallback AOnProgress, TImporterPostCallback AOnPost,
                    TImporterReloadCallback AOnReload, TImporterResaveCallback AOnResave)
{
    RunningImporter = this;
    OnLog = std::move(AOnLog);
    OnProgress = std::move(AOnProgress);
    OnPost = std::move(AOnPost);
    OnReload = std::move(AOnReload);
    OnResave = std::move(AOnResave);
    resetRunState();
    status_action = QStringLiteral("Analyse du fichier");
    emitProgress(petStatusupdate);

    impProcessResultStatus result = prsOk;
    try {
        if (FFilenames.isEmpty()) {
            result = prsFatalError;
            status_action = QStringLiteral("Aucun fichier à traiter");
        } else {
            // Declared once per engine; a later run finds them and starts them empty.
            TImpGlobalField *gFile = GlobalFields.findByName(QStringLiteral("filename"));
            if (!gFile)
                gFile =
                    AddGlobalField(QStringLiteral("filename"), iftString, &m_filenameValue, true);
            TImpGlobalField *gTab = GlobalFields.findByName(QStringLiteral("tabname"));
            if (!gTab)
                gTab = AddGlobalField(QStringLiteral("tabname"), iftString, &m_tabnameValue, true);
            setGlobalText(gFile, QString());
            setGlobalText(gTab, QString());

            // The counter is a member because ProcessFile uses it to name the current file when it
            // records a skipped sheet.
            for (currFilenumber = 0; currFilenumber < FFilenames.size(); ++currFilenumber) {
                if (UserAbort || FatalError)
                    break;
                const QString &fileName = FFilenames.at(currFilenumber);
                status_lastresult = prsOk;
                status_lasterror.clear();
                emitProgress(petNewfile);
                try {
                    OpenInputFile(fileName);
                } catch (const ERegexError &) {
                    throw;
                } catch (const std::exception &e) {
                    // A file that cannot be opened, workbook or text, is skipped like any
                    // other; the run's result tells that a file failed.
                    status_lastresult = prsFileLoadError;
                    // Opening a workbook may already have left a more detailed message, which is
                    // kept; the exception's text is used only when there is none.
                    if (status_lasterror.isEmpty())
                        status_lasterror = errorText(e);
                }
                // Cuts the path at both kinds of separator, so "in/may/list.csv" and
                // "in\may\list.csv" both give "list.csv". It is set even for a file that could not
                // be opened.
                setGlobalText(
                    gFile, fileName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1));
                if (status_lastresult == prsOk) {
                    ResetRunTimeData(ireNewFile);
                    SheetIndex = 0;
                    SubSheetIndex = 0;
                    AbortFile = false;
                    StartAtLine = -1;
#ifdef MIRVO_HAVE_PASCALSCRIPT
                    auto fileScript = [&](TImpScript *AScript) {
                        if (!AScript)
                            return;
                        const TImpScriptRun run = ExecuteFileScript(AScript);
                        if (!run.ok)
                            Log(QStringLiteral("%1 at %2.%3")
                                    .arg(run.errorText)
                                    .arg(run.row)
                                    .arg(run.col));
                    };
#else
                    auto fileScript = [](TImpScript *) {};
#endif
                    fileScript(OnBOFProg);
                    // StartAtLine at 0 or above means that a sheet switch ended a part and the
                    // same sheet goes on. The second half of the test therefore keeps the loop
                    // running even on the last sheet.
                    while ((SheetIndex <= MaxSheetIndex || StartAtLine >= 0) && !UserAbort &&
                           !FatalError) {
                        // A sheet that cannot be read (a damaged part of a sound zip) is
                        // skipped, logged and reported as a file that cannot be read.
                        bool selected = true;
                        try {
                            SelectSheet(SheetIndex);
                        } catch (const ERegexError &) {
                            throw;
                        } catch (const std::exception &e) {
                            selected = false;
                            const QString tab = RealFileType == ftExcel && m_workbook
                                                    ? m_workbook->sheetName(SheetIndex)
                                                    : QString();
                            status_lastresult = prsFileLoadError;
                            status_lasterror =
                                tab.isEmpty()
                                    ? errorText(e)
                                    : QStringLiteral("Onglet %1 - %2").arg(tab, errorText(e));
                            ++FileLoadErrorCount;
                            LastFileLoadError = status_lasterror;
                            Log(status_lasterror);
                        }
                        if (selected) {
                            // Has to follow SelectSheet, which sets MaxLigne for the sheet and
                            // would overwrite the host's limit. Lines count from 0, so a limit of
                            // 50 makes 49 the last line read.
                            if (AMaxLigne > 0)
                                MaxLigne = AMaxLigne - 1;
                            ProcessFile(CheckOnly);
                            if (CheckOnly && SomeheadersFound)
                                break;
                        }
                        // The sheet index moves on only when no part is pending; otherwise the
                        // next turn selects the same sheet again and continues from StartAtLine.
                        if (StartAtLine == -1) {
                            ++SheetIndex;
                            SubSheetIndex = 0;
                        } else {
                            ++SubSheetIndex;
                        }
                    }
                    if (RealFileType != ftExcel && Engine == eeMemoryMap)
                        ReleaseMemoryMap();
                    fileScript(OnEOFProg);
                } else {
                    ++FileLoadErrorCount;
                    LastFileLoadError = status_lasterror;
                    Log(status_lasterror);
                }
                emitProgress(petEndFile);
                Log(QString());
            }

            // The order of these tests is the order of importance, as a run may have several
            // troubles at once. A single unreadable file decides the result even when the others
            // were imported, and skipped sheets are reported only when nothing weightier happened.
            if (UserAbort) {
                result = prsUserAbort;
                status_action =
                    QStringLiteral("Interruption utilisateur ligne %1").arg(currligne + 1);
            } else if (FatalError) {
                result = prsFatalError;
                status_action = QStringLiteral("Erreur fatale");
            } else if (FileLoadErrorCount > 0) {
                result = prsFileLoadError;
                status_action =
                    QStringLiteral("Erreur de lecture du fichier : %1").arg(LastFileLoadError);
            } else if (!SomeheadersFound) {
                result = prsHeadersNotFound;
                status_action = QStringLiteral("En-têtes non trouvés");
            } else if (ScriptErrorCount > 0) {
                result = prsScriptError;
                status_action = QStringLiteral("Import terminé, %1 enregistrement(s) non "
                                               "transmis sur erreur de script")
                                    .arg(ScriptErrorCount);
            } else if (!SkippedSheets.isEmpty()) {
                result = prsSheetsSkipped;
                status_action = QStringLiteral("Import terminé, en-têtes non trouvés dans %1 "
                                               "feuille(s) ignorée(s) : %2")
                                    .arg(SkippedSheets.size())
                                    .arg(SkippedSheets.join(QLatin1String(", ")));
            } else {
                result = prsOk;
                status_action = QStringLiteral("Import terminé");
            }
        }
    } catch (...) {
        // The host still gets a last status and log entry before the exception reaches it.
        emitProgress(petStatusupdate);
        Log(status_action);
        throw;
    }
    emitProgress(petStatusupdate);
    Log(status_action);
    return result;
}

void TImporter::ProcessFile(bool CheckOnly)
{
    if (OnLog)
        Log(RealFileType == ftExcel ? QStringLiteral("Processing tab \"%1\"").arg(status_tabname)
                                    : QStringLiteral("Processing file"),
            true);
    AbortTab = false;
    status_lastresult = prsOk;
    status_lasterror.clear();
    SomeDataPosted = false;
    m_sheetScriptErrors = 0;
    // The start is copied before the reset because UpdateHeaderState depends on currligne, and it
    // is cleared so that after the loop a value of 0 or more can only come from a new sheet
    // switch.
    currligne = StartAtLine;
    StartAtLine = -1;
    emitProgress(petNewtab);
    ResetRunTimeData(ireNewTab);

    // The stream reader reads forward only: a part that starts after a sheet switch skips
    // to its first line from the rewound stream.
    if (RealFileType != ftExcel && Engine == eeStreamReader) {
        for (int i = zsr_lastlinenumber + 1; i <= currligne; ++i)
            StreamGetLine(i);
    }

    const bool text = RealFileType != ftExcel;
    // Kept apart from AllGlobalHeadersFound because the reset after a sheet switch recomputes that
    // member, and this sheet would then look as if its headers had been missing.
    bool headersFound = AllGlobalHeadersFound; // at some line of this sheet or part
    if (MaxLigne > -100) {
        for (;;) {
            ++currligne;
            if (OnLog)
                Log(QStringLiteral("=== [ %1 ] ========================================== %2")
                        .arg(currligne)
                        .arg(VariantToText(GetStringAtPos(1, 1000, 0, false))),
                    true);
            TransformerAction = itaNone;
            // The transformed text is not needed here, only the action it leaves in
            // TransformerAction. A line to be skipped takes part in neither the header search nor
            // the data, but it still counts as a line for the stop tests below.
            if (text && Transformers.Count() > 0)
                ApplyTransformers(RawLine(currligne));
            if (TransformerAction != itaSkipLine) {
                UpdateHeaderState();
                headersFound = headersFound || AllGlobalHeadersFound;
                if (!AllGlobalHeadersFound) {
                    // The state is computed again after the search so that headers completed by
                    // this line take effect. The line itself is not analysed as data; reading
                    // starts with the next one.
                    SearchHeaders();
                    UpdateHeaderState();
                    AfterHeadersFound();
                    headersFound = headersFound || AllGlobalHeadersFound;
                } else {
                    // Records the first data line of this sheet or part, from which the "every nth
                    // line" condition counts.
                    if (FirstLineNumberAfterHeaders == -1) {
                        FirstLineNumberAfterHeaders = currligne;
                        Log(QStringLiteral("Headers found, valid zones : %1")
                                .arg(validZoneNames()));
                    }
                    emitProgress(petNewline);
                    // Only zones without a parent are started here, since AnalyzeLine goes down to
                    // the children itself.
                    for (TImpZone *z : Zones) {
                        if (z->fParent)
                            continue;
                        AnalyzeLine(z);
                        for (TImpZoneField *f : z->fFields)
                            f->LastLineValue = f->Value;
                    }
                    if (SheetSwitchTriggered) {
                        Log(QStringLiteral("--- SheetSwitch %1 -------------------------")
                                .arg(currligne));
                        for (TImpZone *z : Zones) {
                            if (!z->fParent)
                                CloseAllLevels(z->fLevel);
                        }
                        emitProgress(petEndTab);
                        ResetRunTimeData(ireNewTab);
                        ++SubSheetIndex;
                        StartAtLine = currligne - 1;
                        SheetSwitchTriggered = false;
                    }
                }
            }
            if (currligne >= MaxLigne)
                break;
            if (MaxLigne == -1 && text && Engine == eeStreamReader && StreamAtEnd())
                break;
            if (!AllGlobalHeadersFound && currligne + 1 == MaxHeader)
                break;
            if (StartAtLine >= 0 || AbortTab || AbortFile || UserAbort || FatalError)
                break;
            // A check wants to know only whether the headers can be found, so reading stops as
            // soon as they are.
            if (CheckOnly && AllGlobalHeadersFound)
                break;
        }
    }

    // A sheet read through without its headers is reported at the end of the run, unless it
    // is empty or the run or the file was stopped; the parts a sheet switch ends had theirs.
    if (!headersFound && !m_sheetIsEmpty && !CheckOnly && !UserAbort && !FatalError && !AbortFile) {
        const QString file = currFilenumber >= 0 && currFilenumber < FFilenames.size()
                                 ? FFilenames.at(currFilenumber)
                                       .section(QLatin1Char('/'), -1)
                                       .section(QLatin1Char('\\'), -1)
                                 : QString();
        SkippedSheets << (RealFileType == ftExcel
                              ? QStringLiteral("%1 [%2]").arg(file, status_tabname)
                              : file);
    }
    if (!AllGlobalHeadersFound) {
        if (OnLog) {
            Log((RealFileType == ftExcel ? QStringLiteral("Onglet %1 - ").arg(status_tabname)
                                         : QString()) +
                QStringLiteral("En-têtes non trouvés"));
            // Brings the validity of zones and levels up to date, since the list of levels without
            // a zone and DumpZones below report from it.
            UpdateHeaderState();
            for (const TImpLevel *l : Levels) {
                if (!l->AtLeastOneZoneOk && l->fname != QLatin1String("none"))
                    Log(QStringLiteral("Niveau sans zone : %1").arg(l->fname));
            }
            DumpZones();
        }
    } else {
        SomeheadersFound = true;
        // Posts the last record of each zone. Records are normally closed by the line that starts
        // the next one, and after the last line no such line comes.
        for (TImpZone *z : Zones) {
            if (!z->fParent)
                CloseAllLevels(z->fLevel);
        }
    }

    // The first cause that applies is kept, from a stopped run down to a sheet that gave nothing.
    // SomeDataPosted is set only when OnPost was called, so a sheet that merely fills tables ends
    // as prsNothingImported.
    if (UserAbort) {
        status_lastresult = prsUserAbort;
        status_lasterror = QStringLiteral("Interruption utilisateur ligne %1").arg(currligne + 1);
    } else if (FatalError) {
        status_lastresult = prsFatalError;
        status_lasterror = QStringLiteral("Erreur fatale");
    } else if (!AllGlobalHeadersFound) {
        status_lastresult = prsHeadersNotFound;
        status_lasterror = QStringLiteral("En-têtes non trouvés");
    } else if (m_sheetScriptErrors > 0) {
        status_lastresult = prsScriptError; // status_lasterror holds the last script error
    } else if (!SomeDataPosted) {
        status_lastresult = prsNothingImported;
        // An earlier message, such as the one of a failed field check, explains the empty result
        // better and is kept.
        if (status_lasterror.isEmpty())
            status_lasterror = QStringLiteral("Rien n'a été importé");
    }
    emitProgress(petEndTab);
}

void TImporter::DumpZones()
{
    if (!OnLog || Zones.Count() == 0)
        return;
    for (const TImpZone *z : Zones) {
        QStringList items;
        for (const TImpZoneField *f : z->fFields) {
            if (f->Optional)
                continue;
            // Lists the required fields that explain an invalid zone: a column still held as a
            // search code, a fixed column whose header was not found, or a column of 0 that the
            // filter did not ask for with "0".
            const bool listed = f->fStart < 0 || (f->fStart > 0 && !f->ghfound) ||
                                (f->fStart == 0 && f->fCol != QLatin1String("0"));
            if (!listed)
                continue;
            QString mark = QStringLiteral("{ERR}");
            if (f->fStart == 0)
                mark = QStringLiteral("{NotFound}");
            else if (f->fWasDisabled)
                mark = QStringLiteral("{ok}");
            items << defName(f) + mark;
        }
        QString s = items.join(QLatin1Char(','));
        if (z->fStart <= 0)
            s = QStringLiteral("ZoneStart=%1 - %2").arg(z->fStart).arg(s);
        if (!z->fghregex.isEmpty() && !z->ghfound)
            s = QStringLiteral("ZoneGhRegex not found - ") + s;
        if (!s.isEmpty()) {
            Log(QStringLiteral("  Zone \"%1\" invalide: %2").arg(z->fname, s));
            continue;
        }
        QStringList levels;
        // Reached only by zones with nothing to report, for which the cause may be another level:
        // a valid zone is then logged together with the levels that still have no valid zone.
        for (const TImpLevel *l : Levels) {
            if (l->AtLeastOneZoneForThisLevel && !l->AtLeastOneZoneOk)
                levels << QStringLiteral("level %1 has no valid zone").arg(l->fname);
        }
        QString t = levels.join(QLatin1Char(','));
        if (!t.isEmpty())
            t = QStringLiteral(" (") + t + QLatin1Char(')');
        if (z->isvalid)
            Log(QStringLiteral("  Zone \"%1\" valide%2").arg(z->fname, t));
    }
}
