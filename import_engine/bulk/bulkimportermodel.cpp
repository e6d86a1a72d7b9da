/*
 * Loads a text file or a workbook sheet into a grid, lets its cells be edited and hands the rows
 * as JSON to the host's callbacks. Grid row 0 holds the keys and column 0 the line number, so
 * source line n is row n and source column c, from 0, is grid column c + 1. Loaded texts stay
 * untouched in m_store, while edits lie over them in m_edits. A load drops keys and edits, so
 * makeHeadersUnique belongs after load and before runImport.
 */
#include "import_engine/bulk/bulkimportermodel.h"

#include "platform/ui/languagemanager.h"
#include "platform/value/numbertext.h"
#include "platform/workbook/readprofile.h"
#include "platform/workbook/workbook.h"
#include "shared/rudid32.h"
#include "shared/windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

namespace {

const QString SettingsGroup = QStringLiteral("BulkImporter");

namespace BulkTexts {
ui::ResourceString CannotOpen("@BulkImporter.Err_CannotOpen", "Impossible d'ouvrir %1 : %2");
ui::ResourceString CannotRead("@BulkImporter.Err_CannotRead", "Erreur de lecture de %1 : %2");
ui::ResourceString EmptyFile("@BulkImporter.Err_EmptyFile",
                             "%1 est vide : aucune ligne où chercher le délimiteur");
ui::ResourceString HeaderPastEnd("@BulkImporter.Err_HeaderPastEnd",
                                 "La ligne d'en-tête %1 est au-delà de la fin de %2 (%3 lignes)");
ui::ResourceString TooLarge("@BulkImporter.Err_TooLarge",
                            "%1 est trop grand pour être chargé en une fois");
ui::ResourceString NotAWorkbook("@BulkImporter.Err_NotAWorkbook",
                                "%1 n'est pas un classeur : choisissez le type CSV pour un "
                                "fichier texte.");
ui::ResourceString IsAWorkbook("@BulkImporter.Err_IsAWorkbook",
                               "%1 est un classeur : choisissez le type XLS.");
ui::ResourceString NothingLoaded("@BulkImporter.Err_NothingLoaded",
                                 "Aucun fichier n'est chargé : chargez le fichier avant de "
                                 "l'importer.");
ui::ResourceString LinesLoaded("@BulkImporter.LinesLoaded", "%1 lignes chargées");
ui::ResourceString LinesLoadedOf("@BulkImporter.LinesLoadedOf", "%1 lignes chargées sur %2");
} // namespace BulkTexts

// Blanks and control characters trimmed from both ends.
QString trimControls(const QString &s)
{
    // For a text of blanks alone, first ends one past last and the length below is 0. An empty
    // text starts in that state.
    qsizetype first = 0;
    qsizetype last = s.size() - 1;
    while (first <= last && s.at(first).unicode() <= 32)
        ++first;
    while (last >= first && s.at(last).unicode() <= 32)
        --last;
    return s.mid(first, last - first + 1);
}

QString unquoted(const QString &line)
{
    // A lone quote cannot be both the opening and the closing one, so it stays. Only the outer
    // pair goes; quotes inside are left to splitLine.
    if (line.size() > 1 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
        return line.mid(1, line.size() - 2);
    return line;
}

// Reading in blocks keeps a large file from being held whole as bytes beside its decoded text.
constexpr qint64 ReadBlockSize = 1 << 20;

// Cuts decoded text, arriving in blocks, into lines ended by CR LF, LF or CR.
class LineSplitter
{
public:
    explicit LineSplitter(const std::function<void(const QString &)> &onLine)
        : m_onLine(onLine)
    {
    }

    void feed(const QString &text)
    {
        qsizetype start = 0;
        const qsizetype n = text.size();
        if (m_afterCR && n > 0 && text.at(0) == QLatin1Char('\n'))
            start = 1; // the LF of a CR LF cut between two blocks
        m_afterCR = false;
        for (qsizetype i = start; i < n; ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                continue;
            m_pending.append(QStringView(text).mid(start, i - start));
            m_onLine(m_pending);
            m_pending.clear();
            // CR LF is one line end. An LF already at hand is skipped here; one that may open the
            // next block is left to m_afterCR. Without this, "a\r\nb" would give an empty line
            // between a and b.
            if (c == QLatin1Char('\r')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                else if (i + 1 == n)
                    m_afterCR = true;
            }
            start = i + 1;
        }
        // Text without a line end yet waits for the next block or for finish.
        m_pending.append(QStringView(text).mid(start));
    }

    void finish()
    {
        // Delivers a last line that has no line end. "a\nb" and "a\nb\n" both give two lines,
        // without an empty third.
        if (!m_pending.isEmpty())
            m_onLine(m_pending);
        m_pending.clear();
    }

    void discard() { m_pending.clear(); }

private:
    // A reference, so the function passed in must outlive the splitter.
    const std::function<void(const QString &)> &m_onLine;
    QString m_pending;
    bool m_afterCR = false;
};

// The last field (from 1) of a split line that holds a non-empty text; 0 when none does.
int lastFieldWithData(const QStringList &fields)
{
    // "a;;b;;" splits into five fields and gives 3: the gap in the middle counts, the empty tail
    // does not.
    for (qsizetype i = fields.size(); i > 0; --i) {
        if (!fields.at(i - 1).isEmpty())
            return int(i);
    }
    return 0;
}

} // namespace

// Every extension but the two workbook ones, a missing one included, counts as text. The results
// are the same words that load compares type with.
QString BulkImporterModel::kindOf(const QString &fileName)
{
    const QString ext = ExtractExtNoDot(fileName).toLower();
    return ext == QLatin1String("xls") || ext == QLatin1String("xlsx") ? QStringLiteral("XLS")
                                                                       : QStringLiteral("CSV");
}

// Keeps ASCII letters in lower case, digits and the underscore: "Prix HT (2)" becomes "prixht2".
// Accents go first, because an accented letter would otherwise be dropped whole. The result may be
// empty; makeHeadersUnique then supplies a name.
QString BulkImporterModel::CleanHeader(const QString &S)
{
    const QString plain = RemoveAccents(S);
    QString out;
    out.reserve(plain.size());
    for (QChar c : plain) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(u - u'A' + u'a');
        const char16_t l = c.unicode();
        if ((l >= u'a' && l <= u'z') || (l >= u'0' && l <= u'9') || l == u'_')
            out.append(c);
    }
    return out;
}

// An empty line gives no field at all, and without a separator the line is one field. With ';' the
// line a;"b;c"; gives three fields: a, then b;c, then an empty one.
QStringList BulkImporterModel::splitLine(const QString &line, std::optional<QChar> separator)
{
    // The same reading as icwq, in one pass over the line instead of one per field.
    QStringList fields;
    if (line.isEmpty())
        return fields;
    const QChar quote = QLatin1Char('"');
    QString current;
    bool quoted = false;
    int count = 0; // characters read into the current field
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        const bool nextIsQuote = i + 1 < n && line.at(i + 1) == quote;
        // A quote opens a quoted part only as the first character of a field, so the inch mark in
        // 5" stays text.
        if (c == quote && !quoted && count == 0) {
            quoted = true;
        } else if (c == quote && !quoted) {
            current.append(c);
            ++count;
            // A doubled quote in unquoted text also counts as one: a""b is read as a"b.
            if (nextIsQuote)
                ++i;
        } else if (c == quote) {
            if (nextIsQuote) {
                current.append(quote);
                ++count;
                ++i;
            } else {
                // Closing the quotes does not end the field: text up to the next separator is
                // still added, so "a"b gives ab. A quote never closed takes the rest of the line,
                // separators included.
                quoted = false;
            }
        } else if (separator && c == *separator && !quoted) {
            fields.append(current);
            current.clear();
            count = 0;
        } else {
            current.append(c);
            ++count;
        }
    }
    // The last field has no separator after it, so it is added here; this is also what gives "a;"
    // its second, empty field.
    fields.append(current);
    return fields;
}

QString BulkImporterModel::guessDelimiter(const QString &line)
{
    static const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'),
                                       QLatin1Char(':'), QLatin1Char('|')};
    QChar best;
    qsizetype bestCount = 0;
    for (const QChar c : candidates) {
        const qsizetype count = line.count(c);
        // Strictly greater, so a tie goes to the earlier candidate: "a,b;c" has one of each and
        // gives the comma. Characters between quotes are counted too.
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    if (bestCount == 0)
        return QString();
    // A tab is written as a visible code that delimiterOf turns back into the character.
    return best == QLatin1Char('\t') ? QStringLiteral("$09") : QString(best);
}

// "$09" gives the character with code 9, the tab. Any other text counts by its first character
// alone. An empty one means no separator, and splitLine then leaves the line whole.
std::optional<QChar> BulkImporterModel::delimiterOf(const QString &delim)
{
    if (delim.isEmpty())
        return std::nullopt;
    if (delim.startsWith(QLatin1Char('$')))
        return QChar(char16_t(StrToIntZero(delim.mid(1, 2)) & 0xFFFF));
    return delim.at(0);
}

// Lines are delivered while the file is still being read, so a caller may have received some when
// the first reading fails. It must drop them in onRestart, because the second reading delivers
// every line again from the first.
void BulkImporterModel::forEachTextLine(const QString &path,
                                        const std::function<void(const QString &line)> &onLine,
                                        const std::function<void()> &onRestart)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BulkImporterError(QString(BulkTexts::CannotOpen).arg(path, file.errorString()));
    // Peeking leaves the position at the start. Four bytes are enough for the longest byte-order
    // mark.
    const QByteArray head = file.peek(4);
    const auto bom = QStringConverter::encodingForData(head);

    // A file without a byte-order mark is read as UTF-8 and, at the first byte that is not
    // UTF-8, read again from its start as Windows-1252.
    for (const bool windows1252 : {false, true}) {
        if (windows1252 && bom)
            break;
        file.seek(0);
        // One decoder serves the whole pass: it keeps the bytes of a character cut between two
        // blocks until the rest arrives.
        QStringDecoder decoder(bom ? *bom : QStringConverter::Utf8); // drops the mark
        LineSplitter lines(onLine);
        bool failed = false;
        while (!file.atEnd()) {
            const QByteArray block = file.read(ReadBlockSize);
            if (block.isEmpty())
                break;
            QString text = windows1252 ? DecodeWindows1252(block) : decoder(block);
            if (!windows1252 && !bom && decoder.hasError()) {
                failed = true;
                break;
            }
            lines.feed(text);
        }
        if (failed) {
            lines.discard();
            if (onRestart)
                onRestart();
            continue;
        }
        // Checked before finish, so a line cut short by a read error is not delivered as a whole
        // one.
        if (file.error() != QFileDevice::NoError)
            throw BulkImporterError(QString(BulkTexts::CannotRead).arg(path, file.errorString()));
        lines.finish();
        return;
    }
}

QStringList BulkImporterModel::readTextLines(const QString &path)
{
    QStringList lines;
    // Clearing on restart keeps the lines before the first bad byte from appearing twice.
    forEachTextLine(
        path, [&](const QString &line) { lines.append(line); }, [&] { lines.clear(); });
    return lines;
}

// Goes by the first bytes of the file and not by its extension. An empty result means no
// objection, which includes a file that cannot be opened: loading reports that itself. An empty
// file is not called a wrong workbook either.
QString BulkImporterModel::contentMismatch(const QString &path, const QString &type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(8);
    const bool workbook = head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") ||
                          head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    if (type == QLatin1String("XLS") && !workbook && !head.isEmpty())
        return QString(BulkTexts::NotAWorkbook).arg(QFileInfo(path).fileName());
    if (type != QLatin1String("XLS") && workbook)
        return QString(BulkTexts::IsAWorkbook).arg(QFileInfo(path).fileName());
    return QString();
}

// Drops only what a load has produced. The settings, such as fileName, delim and headerLine, stay
// for the next one.
void BulkImporterModel::clear()
{
    m_columns.clear();
    m_keys.clear();
    m_store.clear();
    m_edits.clear();
    m_sheetNames.clear();
    m_loadedSheet.clear();
    m_loaded = false;
}

QString BulkImporterModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
        return QString();
    if (row == 0)
        return m_keys.at(column);
    if (column == 0)
        return QString::number(row);
    // An edit hides the loaded text, even when the edit is empty. The store knows neither the key
    // row nor the number column, hence the offsets below: cell(3, 2) reads store row 2, column 1.
    const auto edited = m_edits.constFind(editKey(row, column));
    if (edited != m_edits.constEnd())
        return *edited;
    return m_store.cell(row - 1, column - 1);
}

void BulkImporterModel::setCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
        return;
    // Row 0 is the key itself, so an edit there changes the member name in the JSON; the column's
    // caption keeps the header as loaded.
    if (row == 0)
        m_keys[column] = text;
    else
        m_edits.insert(editKey(row, column), text);
}

// m_columns and m_keys must grow together, because one grid column number indexes both. The
// caption keeps the header as it was read, while the key is its cleaned form.
void BulkImporterModel::addColumn(int sourceColumn, const QString &headerText)
{
    const QString letters = ColumnLetters(sourceColumn);
    m_columns.append({QStringLiteral("Col_") + letters, letters + QLatin1Char('.') +
                                                            QString::number(sourceColumn + 1) +
                                                            QLatin1Char(' ') + headerText});
    m_keys.append(CleanHeader(headerText));
}

BulkImporterModel::LoadReport BulkImporterModel::load()
{
    // Without a file name the grid already loaded stays. An unknown type is noticed only after
    // clear and leaves the grid empty.
    if (fileName.isEmpty())
        return {};
    clear();
    LoadReport report;
    try {
        if (type == QLatin1String("XLS"))
            report = loadWorkbook();
        else if (type == QLatin1String("CSV"))
            report = loadText();
        else
            return {};
    } catch (const std::length_error &) {
        clear();
        throw BulkImporterError(QString(BulkTexts::TooLarge).arg(fileName));
    } catch (...) {
        const QStringList names = m_sheetNames;
        clear();
        m_sheetNames = names; // the sheets found stay offered
        throw;
    }
    m_store.squeeze();
    // A text file that does not exist comes back without columns and without an error; this keeps
    // runImport from starting on it.
    m_loaded = !m_columns.isEmpty();
    return report;
}

BulkImporterModel::LoadReport BulkImporterModel::loadWorkbook()
{
    LoadReport report;
    wb::Workbook book = wb::Workbook::open(fileName);
    m_sheetNames = book.sheetNames();
    // The first sheet serves when xlsTab names none of those found; m_loadedSheet then records
    // which one was really read.
    int index = 0;
    for (int i = 0; i < m_sheetNames.size(); ++i) {
        if (m_sheetNames.at(i) == xlsTab)
            index = i;
    }
    if (m_sheetNames.isEmpty())
        return report;
    const wb::Sheet &sheet = book.sheet(index);
    m_loadedSheet = m_sheetNames.at(index);

    const wb::ReadProfile profile(wb::ReadProfile::Kind::Cx);
    // headerLine counts from 1 and 0 means no header, which gives -1 here and empty headers below.
    const int headerRow = headerLine - 1;
    const int lastUsed = profile.lastRow(sheet);
    int last = lastUsed;
    // last is an index from 0: with 100 used rows and maxLines 10 it drops from 99 to 9, so ten
    // rows are read. A maxLines below 1 sets no limit.
    if (maxLines >= 1 && maxLines < last + 1)
        last = maxLines - 1;
    const int lastColumn = sheet.lastColumn();

    // The line number's column must come first. cell, makeHeadersUnique and rowJson all take the
    // data to begin at column 1.
    m_columns.append({QStringLiteral("Col_NumLigne"), QString()});
    m_keys.append(QString());
    for (int c = 0; c <= lastColumn; ++c) {
        const QString header =
            headerRow >= 0 ? sheet.cellAt(headerRow, c).displayText() : QString();
        addColumn(c, header);
    }
    // The header row and those above it are stored as well, so that grid rows keep the numbers of
    // the sheet's lines. runImport skips them.
    for (int r = 0; r <= last; ++r) {
        m_store.beginRow();
        for (int c = 0; c <= lastColumn; ++c)
            m_store.addCell(trimControls(sheet.cellAt(r, c).displayText()));
    }
    report.loadedLines = last + 1;
    report.sourceLines = lastUsed + 1;
    return report;
}

BulkImporterModel::LoadReport BulkImporterModel::loadText()
{
    LoadReport report;
    if (!QFileInfo(fileName).isFile())
        return report;
    m_store.reserve(std::size_t(QFileInfo(fileName).size()), 0);

    std::optional<QChar> separator;
    bool separatorKnown = !delim.isEmpty();
    if (separatorKnown)
        separator = delimiterOf(delim);
    QString headerText;
    std::vector<bool> filled(TextColumnCount, false);
    int lineCount = 0;
    const int limit = maxLines >= 1 ? maxLines : INT_MAX;

    const bool delimiterGuessed = !separatorKnown;
    // Brings back the state before the first line. Whatever the line handler below gathers must be
    // reset here too, or a second reading would add to the first. A guessed delimiter is guessed
    // anew, one that was set stays.
    auto restart = [&] {
        m_store.clear();
        std::fill(filled.begin(), filled.end(), false);
        headerText.clear();
        lineCount = 0;
        report = LoadReport();
        if (delimiterGuessed) {
            delim.clear();
            separatorKnown = false;
        }
    };
    forEachTextLine(fileName, [&](const QString &raw) {
        ++lineCount;
        if (!separatorKnown) {
            // The guess is stored in the setting itself. A later load finds delim filled and uses
            // it without guessing, unless it is emptied first.
            delim = guessDelimiter(raw);
            separator = delimiterOf(delim);
            separatorKnown = true;
        }
        const QString line = unQuote ? unquoted(raw) : raw;
        // Taken before the limit is tested, so with maxLines 5 and headerLine 8 the captions are
        // still found.
        if (lineCount == headerLine)
            headerText = line;
        // Lines past the limit are counted but not stored; sourceLines needs the full count.
        if (lineCount > limit)
            return;
        const QStringList fields = splitLine(line, separator);
        const int lastData = lastFieldWithData(fields);
        // Only the first line with data beyond the last possible column is reported. What lies
        // beyond is not stored.
        if (lastData > TextColumnCount && report.cutLine == 0) {
            report.cutLine = lineCount;
            report.cutColumn = lastData;
        }
        m_store.beginRow();
        const int stored = std::min(lastData, TextColumnCount);
        for (int c = 0; c < stored; ++c) {
            const QString &field = fields.at(c);
            if (!field.isEmpty())
                filled[std::size_t(c)] = true;
            m_store.addCell(field);
        }
    }, restart);
    // No line came at all, so there was nothing to guess from. With a delimiter set, an empty file
    // passes here and fails the next test if a header line is asked for.
    if (!separatorKnown)
        throw BulkImporterError(QString(BulkTexts::EmptyFile).arg(fileName));
    if (headerLine > lineCount)
        throw BulkImporterError(
            QString(BulkTexts::HeaderPastEnd).arg(headerLine).arg(fileName).arg(lineCount));

    const QStringList headerFields =
        headerLine >= 1 ? splitLine(headerText, separator) : QStringList();
    // Drops the columns at the right that are empty in every stored line, but keeps at least one.
    // With data in columns 1, 2 and 4, keep ends at 4 and the empty third column stays.
    int keep = TextColumnCount;
    while (keep > 1 && !filled.at(std::size_t(keep - 1)))
        --keep;
    m_columns.append({QStringLiteral("Col_NumLigne"), QString()});
    m_keys.append(QString());
    for (int c = 0; c < keep; ++c)
        addColumn(c, c < headerFields.size() ? headerFields.at(c) : QString());
    report.loadedLines = std::min(lineCount, limit);
    report.sourceLines = lineCount;
    return report;
}

QString BulkImporterModel::loadStatus(const LoadReport &report)
{
    const QString loaded = FormatFloat(QStringLiteral("#,##0"), report.loadedLines);
    // The total is named only when the limit left lines out: 50 loaded of 1000 gives both numbers,
    // 50 of 50 just one.
    if (report.sourceLines > report.loadedLines)
        return QString(BulkTexts::LinesLoadedOf)
            .arg(loaded, FormatFloat(QStringLiteral("#,##0"), report.sourceLines));
    return QString(BulkTexts::LinesLoaded).arg(loaded);
}

// The keys become JSON member names, so two alike would make one value hide the other. The keys
// nom, nom and an empty one become nom, nom1 and col.
void BulkImporterModel::makeHeadersUnique()
{
    if (m_columns.isEmpty())
        return;
    QSet<QString> taken;
    for (int c = 1; c < m_columns.size(); ++c) {
        QString key = trimControls(m_keys.at(c));
        if (key.isEmpty())
            key = QStringLiteral("col");
        if (taken.contains(key)) {
            int n = 1;
            // Tests the numbered name as well, since a header may already use it: after nom and
            // nom1, a further nom becomes nom2.
            while (taken.contains(key + QString::number(n)))
                ++n;
            key += QString::number(n);
        }
        m_keys[c] = key;
        taken.insert(key);
    }
}

// Every value is written as a JSON string, numbers included, and edits count because the texts
// come through cell. The line number is left out. A row outside the grid gives an empty object.
QString BulkImporterModel::rowJson(int row) const
{
    QString json = QStringLiteral("{");
    if (row >= 0 && row < rowCount()) {
        for (int c = 1; c < m_columns.size(); ++c) {
            if (c > 1)
                json += QLatin1Char(',');
            json += QLatin1Char('"') + JsonEscape(m_keys.at(c)) + QStringLiteral("\":\"") +
                    JsonEscape(cell(row, c)) + QLatin1Char('"');
        }
    }
    json += QLatin1Char('}');
    return json;
}

int BulkImporterModel::runImport(const TBulkImporterStartCallback &start,
                                 const TBulkImporterPostCallback &post,
                                 const TBulkImporterStopCallback &stop,
                                 const std::function<void(int)> &progress,
                                 const std::function<bool()> &interrupted)
{
    m_interrupted = false;
    if (!m_loaded)
        throw BulkImporterError(QString(BulkTexts::NothingLoaded));
    // Outside the try block: when start itself throws, no run has begun and stop is not called.
    start(fileName, tabName());
    int n = 0;
    try {
        // Begins below the header: row 2 for headerLine 1, row 1 for 0. n counts the posted rows
        // from 1, whatever their line in the file.
        for (int row = headerLine + 1; row < rowCount(); ++row) {
            ++n;
            if (progress)
                progress(n);
            post(n, rowJson(row));
            // Asked after the post, so the row in hand is finished and counted. The run then ends
            // with stop(false), without an exception.
            if (interrupted && interrupted()) {
                m_interrupted = true;
                break;
            }
        }
    } catch (...) {
        // The host's rollback path ends the run, so no transaction stays open behind it.
        try {
            // A second failure inside stop is swallowed, so the caller gets the first one, which
            // tells why the run broke off.
            stop(false);
        } catch (...) {
        }
        throw;
    }
    // Outside the try block, so that an exception from stop does not lead to a second call of it.
    stop(!m_interrupted);
    return n;
}

QString BulkImporterModel::copyDefinition(int column) const
{
    // The key is escaped because it may have been edited by hand, and a quote or an ampersand
    // would break the attribute. The name is left empty to be filled in.
    return QStringLiteral("<field name=\"\" col=\"%1\" ghregex=\"%2\" />")
        .arg(column)
        .arg(XmlEscape(cell(0, column)));
}

// Each present value serves as the default, so a key absent from the storage changes nothing. The
// key texts must match those in saveSettings, or a value would be saved and never found again.
void BulkImporterModel::restoreSettings(QSettings &storage)
{
    storage.beginGroup(SettingsGroup);
    // Three characters are enough for a code such as "$09".
    delim = storage.value(QStringLiteral("EDelim.Text"), delim).toString().left(3);
    giveUpAfter =
        storage.value(QStringLiteral("EGiveupAfter.Text"), giveUpAfter).toString().left(6);
    headerLine = storage.value(QStringLiteral("EHeaderH.Value"), headerLine).toInt();
    maxLines = storage.value(QStringLiteral("EMaxLine.Value"), maxLines).toInt();
    fileName = storage.value(QStringLiteral("EFilename.Text"), fileName).toString();
    type = storage.value(QStringLiteral("EType.Text"), type).toString();
    unQuote = storage.value(QStringLiteral("cbUnQuote.Checked"), unQuote).toBool();
    storage.endGroup();
    // 0 already means no header, and a negative value would make runImport begin at the key row or
    // before it.
    if (headerLine < 0)
        headerLine = 0;
}

// Writes the same seven values that restoreSettings reads. The chosen sheet, the grid and its
// edits are not among them.
void BulkImporterModel::saveSettings(QSettings &storage) const
{
    storage.beginGroup(SettingsGroup);
    storage.setValue(QStringLiteral("EDelim.Text"), delim);
    storage.setValue(QStringLiteral("EGiveupAfter.Text"), giveUpAfter);
    storage.setValue(QStringLiteral("EHeaderH.Value"), headerLine);
    storage.setValue(QStringLiteral("EMaxLine.Value"), maxLines);
    storage.setValue(QStringLiteral("EFilename.Text"), fileName);
    storage.setValue(QStringLiteral("EType.Text"), type);
    storage.setValue(QStringLiteral("cbUnQuote.Checked"), unQuote);
    storage.endGroup();
}
