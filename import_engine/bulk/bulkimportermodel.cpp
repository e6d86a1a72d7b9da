#include "import_engine/bulk/bulkimportermodel.h"

#include "platform/workbook/readprofile.h"
#include "platform/workbook/workbook.h"
#include "shared/rudid32.h"
#include "shared/windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

namespace {

const QString SettingsGroup = QStringLiteral("BulkImporter");

// Blanks and control characters trimmed from both ends.
QString trimControls(const QString &s)
{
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
    if (line.size() > 1 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
        return line.mid(1, line.size() - 2);
    return line;
}

QStringList splitIntoLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// The last field (from 1) of a split line that holds a non-empty text; 0 when none does.
int lastFieldWithData(const QStringList &fields)
{
    for (qsizetype i = fields.size(); i > 0; --i) {
        if (!fields.at(i - 1).isEmpty())
            return int(i);
    }
    return 0;
}

} // namespace

QString BulkImporterModel::kindOf(const QString &fileName)
{
    const QString ext = ExtractExtNoDot(fileName).toLower();
    return ext == QLatin1String("xls") || ext == QLatin1String("xlsx") ? QStringLiteral("XLS")
                                                                       : QStringLiteral("CSV");
}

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
        if (c == quote && !quoted && count == 0) {
            quoted = true;
        } else if (c == quote && !quoted) {
            current.append(c);
            ++count;
            if (nextIsQuote)
                ++i;
        } else if (c == quote) {
            if (nextIsQuote) {
                current.append(quote);
                ++count;
                ++i;
            } else {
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
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    if (bestCount == 0)
        return QString();
    return best == QLatin1Char('\t') ? QStringLiteral("$09") : QString(best);
}

std::optional<QChar> BulkImporterModel::delimiterOf(const QString &delim)
{
    if (delim.isEmpty())
        return std::nullopt;
    if (delim.startsWith(QLatin1Char('$')))
        return QChar(char16_t(StrToIntZero(delim.mid(1, 2)) & 0xFFFF));
    return delim.at(0);
}

QStringList BulkImporterModel::readTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BulkImporterError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QString text;
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom, QStringConverter::Flag::ConvertInitialBom);
        text = decoder(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8(bytes);
        if (utf8.hasError())
            text = DecodeWindows1252(bytes);
    }
    return splitIntoLines(text);
}

void BulkImporterModel::clear()
{
    m_columns.clear();
    m_rows.clear();
    m_loadedSheet.clear();
}

QString BulkImporterModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return QString();
    return m_rows.at(row).at(column);
}

void BulkImporterModel::setCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return;
    m_rows[row][column] = text;
}

void BulkImporterModel::addColumn(int sourceColumn, const QString &headerText)
{
    const QString letters = ColumnLetters(sourceColumn);
    m_columns.append({QStringLiteral("Col_") + letters, letters + QLatin1Char('.') +
                                                            QString::number(sourceColumn + 1) +
                                                            QLatin1Char(' ') + headerText});
    m_rows[0].append(CleanHeader(headerText));
}

BulkImporterModel::LoadReport BulkImporterModel::load()
{
    if (fileName.isEmpty())
        return {};
    clear();
    if (type == QLatin1String("XLS")) {
        loadWorkbook();
        return {};
    }
    if (type == QLatin1String("CSV"))
        return loadText();
    return {};
}

void BulkImporterModel::loadWorkbook()
{
    wb::Workbook book = wb::Workbook::open(fileName);
    m_sheetNames = book.sheetNames();
    int index = 0;
    for (int i = 0; i < m_sheetNames.size(); ++i) {
        if (m_sheetNames.at(i) == xlsTab)
            index = i;
    }
    if (m_sheetNames.isEmpty())
        return;
    const wb::Sheet &sheet = book.sheet(index);
    m_loadedSheet = m_sheetNames.at(index);

    const wb::ReadProfile profile(wb::ReadProfile::Kind::Cx);
    const int headerRow = headerLine - 1;
    int last = profile.lastRow(sheet);
    if (maxLines >= 1 && maxLines < last + 1)
        last = maxLines - 1;
    const int lastColumn = sheet.lastColumn();

    m_columns.append({QStringLiteral("Col_NumLigne"), QString()});
    m_rows.append(QStringList(QString()));
    for (int c = 0; c <= lastColumn; ++c) {
        const QString header =
            headerRow >= 0 ? sheet.cellAt(headerRow, c).displayText() : QString();
        addColumn(c, header);
    }
    for (int r = 0; r <= last; ++r) {
        QStringList row;
        row.reserve(lastColumn + 2);
        row.append(QString::number(r + 1));
        for (int c = 0; c <= lastColumn; ++c)
            row.append(trimControls(sheet.cellAt(r, c).displayText()));
        m_rows.append(row);
    }
}

BulkImporterModel::LoadReport BulkImporterModel::loadText()
{
    LoadReport report;
    if (!QFileInfo(fileName).isFile())
        return report;
    const QStringList lines = readTextLines(fileName);
    if (delim.isEmpty()) {
        if (lines.isEmpty())
            throw BulkImporterError(
                QStringLiteral("%1 is empty: there is no line to find the delimiter in")
                    .arg(fileName));
        delim = guessDelimiter(lines.first());
    }
    const std::optional<QChar> separator = delimiterOf(delim);
    if (headerLine > lines.size())
        throw BulkImporterError(QStringLiteral("Header line %1 is past the end of %2 (%3 lines)")
                                    .arg(headerLine)
                                    .arg(fileName)
                                    .arg(lines.size()));
    auto lineAt = [&](qsizetype index) {
        return unQuote ? unquoted(lines.at(index)) : lines.at(index);
    };
    const QStringList headerFields =
        headerLine >= 1 ? splitLine(lineAt(headerLine - 1), separator) : QStringList();
    qsizetype count = lines.size();
    if (maxLines >= 1 && maxLines < count)
        count = maxLines;

    m_columns.append({QStringLiteral("Col_NumLigne"), QString()});
    m_rows.append(QStringList(QString()));
    for (int c = 0; c < TextColumnCount; ++c)
        addColumn(c, c < headerFields.size() ? headerFields.at(c) : QString());

    QList<bool> filled(TextColumnCount, false);
    for (qsizetype r = 0; r < count; ++r) {
        const QStringList fields = splitLine(lineAt(r), separator);
        const int lastData = lastFieldWithData(fields);
        if (lastData > TextColumnCount && report.cutLine == 0) {
            report.cutLine = int(r + 1);
            report.cutColumn = lastData;
        }
        QStringList row;
        row.reserve(TextColumnCount + 1);
        row.append(QString::number(r + 1));
        for (int c = 0; c < TextColumnCount; ++c) {
            const QString field = c < fields.size() ? fields.at(c) : QString();
            if (!field.isEmpty())
                filled[c] = true;
            row.append(field);
        }
        m_rows.append(row);
    }

    int keep = TextColumnCount;
    while (keep > 1 && !filled.at(keep - 1))
        --keep;
    const int width = keep + 1;
    m_columns.resize(width);
    for (QStringList &row : m_rows)
        row.resize(width);
    return report;
}

void BulkImporterModel::makeHeadersUnique()
{
    if (m_columns.isEmpty() || m_rows.isEmpty())
        return;
    QStringList taken;
    for (int c = 1; c < m_columns.size(); ++c) {
        QString key = trimControls(m_rows.at(0).at(c));
        if (key.isEmpty())
            key = QStringLiteral("col");
        if (taken.contains(key)) {
            int n = 1;
            while (taken.contains(key + QString::number(n)))
                ++n;
            key += QString::number(n);
        }
        m_rows[0][c] = key;
        taken.append(key);
    }
}

QString BulkImporterModel::rowJson(int row) const
{
    QString json = QStringLiteral("{");
    if (row >= 0 && row < m_rows.size()) {
        const QStringList &keys = m_rows.at(0);
        const QStringList &cells = m_rows.at(row);
        for (int c = 1; c < m_columns.size(); ++c) {
            if (c > 1)
                json += QLatin1Char(',');
            json += QLatin1Char('"') + JsonEscape(keys.at(c)) + QStringLiteral("\":\"") +
                    JsonEscape(cells.at(c)) + QLatin1Char('"');
        }
    }
    json += QLatin1Char('}');
    return json;
}

int BulkImporterModel::runImport(const TBulkImporterStartCallback &start,
                                 const TBulkImporterPostCallback &post,
                                 const TBulkImporterStopCallback &stop,
                                 const std::function<void(int)> &progress)
{
    start(fileName, tabName());
    int n = 0;
    try {
        for (int row = headerLine + 1; row < m_rows.size(); ++row) {
            ++n;
            if (progress)
                progress(n);
            post(n, rowJson(row));
        }
    } catch (...) {
        // The host's rollback path ends the run, so no transaction stays open behind it.
        try {
            stop(false);
        } catch (...) {
        }
        throw;
    }
    stop(true);
    return n;
}

QString BulkImporterModel::copyDefinition(int column) const
{
    return QStringLiteral("<field name=\"\" col=\"%1\" ghregex=\"%2\" />")
        .arg(column)
        .arg(XmlEscape(cell(0, column)));
}

void BulkImporterModel::restoreSettings(QSettings &storage)
{
    storage.beginGroup(SettingsGroup);
    delim = storage.value(QStringLiteral("EDelim.Text"), delim).toString().left(3);
    giveUpAfter =
        storage.value(QStringLiteral("EGiveupAfter.Text"), giveUpAfter).toString().left(6);
    headerLine = storage.value(QStringLiteral("EHeaderH.Value"), headerLine).toInt();
    maxLines = storage.value(QStringLiteral("EMaxLine.Value"), maxLines).toInt();
    fileName = storage.value(QStringLiteral("EFilename.Text"), fileName).toString();
    type = storage.value(QStringLiteral("EType.Text"), type).toString();
    unQuote = storage.value(QStringLiteral("cbUnQuote.Checked"), unQuote).toBool();
    storage.endGroup();
    if (headerLine < 0)
        headerLine = 0;
}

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
