/*
 * Collects records in memory and writes them out on SaveFile, as lines in sl or as cells in
 * m_sheets, depending on FWantExcel. Fields are declared first; SetValue then fills them and marks
 * the record as pending, and NewLine, NewSheet or SaveFile turns it into a row through
 * writePending. CurrentSheet and ExcelLineNumber say where the next cells go. FWantExcel has to be
 * settled before the first row, because a row goes into only one of the two stores and saving
 * reads only one. Failures leave as EExporterError.
 */
#include "core/qorvexporter.h"

#include "core/eexportererror.h"
#include "shared/windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <source_location>

namespace {

// Excel's limit for a sheet name, counted here in UTF-16 units.
constexpr int SheetNameMax = 31;

// A broken calling order, reported as the message followed by where it was found.
[[noreturn]] void fail(const char *message,
                       std::source_location where = std::source_location::current())
{
    // The default argument is evaluated where fail() is called, so the message names the caller's
    // line and not this one.
    throw EExporterError(
        QStringLiteral("%1 (%2, line %3)")
            .arg(QLatin1String(message), QFileInfo(QString::fromUtf8(where.file_name())).fileName())
            .arg(where.line()));
}


// Turns a zero-based position into the A1 notation used in error messages.
QString cellName(qint32 row, qint32 column)
{
    QString letters;
    // The letters are a base-26 number without a zero, hence the c - 1. Column 27 starts with c =
    // 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, so the result is "AB".
    for (qint32 c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(qint64(row) + 1);
}

// Throws for any result of libxlsxwriter other than success.
void check(lxw_error result, const QString &what)
{
    if (result != LXW_NO_ERROR)
        throw EExporterError(
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(result))));
}

} // namespace

TQorvExporter::TQorvExporter()
{
    // One sheet exists from the start, so CurrentSheet = 0 is a valid index before any NewSheet.
    m_sheets.push_back(Sheet{QStringLiteral("Sheet1"), {}});
}

TQorvExporter::~TQorvExporter() = default;

TExportField *TQorvExporter::AddField(QChar type, const QString &token, const QString &header)
{
    // The fields are held by pointer, so the address returned stays valid while the vector grows;
    // it ends when ClearFields or NewSheet empties the list. The order of the calls is the order
    // of the columns.
    FFields.push_back(std::make_unique<TExportField>(type, token, header));
    return FFields.back().get();
}

TExportField *TQorvExporter::AddString(const QString &token, const QString &header)
{
    return AddField(TExportField::String, token, header);
}

TExportField *TQorvExporter::AddFloat(const QString &token, const QString &header)
{
    return AddField(TExportField::Float, token, header);
}

TExportField *TQorvExporter::AddInteger(const QString &token, const QString &header)
{
    return AddField(TExportField::Integer, token, header);
}

TExportField *TQorvExporter::AddDate(const QString &token, const QString &header)
{
    return AddField(TExportField::Date, token, header);
}

TExportField *TQorvExporter::AddBoolean(const QString &token, const QString &header)
{
    return AddField(TExportField::Boolean, token, header);
}

QString TQorvExporter::quoteField(const QString &text, QChar delimiter)
{
    if (!text.contains(QLatin1Char('"')) && !text.contains(delimiter) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // The inner quotes are doubled before the outer ones are added, otherwise the outer ones would
    // be doubled too: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void TQorvExporter::WriteHeader()
{
    if (FFields.empty())
        fail("qorvCSV.WriteHeader: No fields defined");
    if (FWantExcel) {
        for (qint32 i = 0; i < qint32(FFields.size()); ++i)
            setCell(i, Cell{Cell::Kind::Text, FFields[i]->FHeader});
        ++ExcelLineNumber;
    } else {
        QStringList fields;
        for (const auto &field : FFields)
            fields << quoteField(field->FHeader, FDelimiter);
        sl << fields.join(FDelimiter);
    }
    // Values set before the header do not produce a row of their own after it, so the header
    // belongs before the first SetValue.
    ValuesAdded = false;
}

TExportField *TQorvExporter::findField(const QString &token, const char *caller) const
{
    if (FFields.empty())
        fail("qorvCSV: No fields defined");
    // The search compares lowered tokens and stops at the first match; of two fields with the same
    // token, the second cannot be reached by token.
    const QString lowered = TExportField::lowerToken(token);
    for (const auto &field : FFields) {
        if (field->FName == lowered)
            return field.get();
    }
    throw EExporterError(
        QStringLiteral("qorvCSV.%1: unknown field %2").arg(QLatin1String(caller), lowered));
}

void TQorvExporter::SetValue(const QString &token, const Variant &value)
{
    // An unknown token throws here, before the record is marked as pending.
    findField(token, "SetValue")->FValue = value;
    ValuesAdded = true;
}

Variant TQorvExporter::GetValue(const QString &token) const
{
    return findField(token, "GetValue")->FValue;
}

void TQorvExporter::setCell(qint32 column, const Cell &cell)
{
    // The row and the column are created on first use, and a cell already at that place is
    // replaced.
    m_sheets[size_t(CurrentSheet)].cells[ExcelLineNumber][column] = cell;
}

void TQorvExporter::writePending(const char *caller)
{
    // Without a SetValue since the last row nothing is written, so repeated NewLine calls make no
    // blank rows. Setting a null value does count and gives a row.
    if (!ValuesAdded)
        return;
    // The parameter carries the complete message for fail(), not just a method name.
    if (FFields.empty())
        fail(caller);
    if (FWantExcel) {
        // Every value is converted before the row is stored, so that a value its column
        // cannot take leaves no half-written row behind.
        std::map<qint32, Cell> row;
        // A conversion that throws also skips the reset of ValuesAdded at the end, so the record
        // stays pending and can be corrected and written again.
        for (qint32 i = 0; i < qint32(FFields.size()); ++i) {
            const TExportField &field = *FFields[size_t(i)];
            const Variant &value = field.FValue;
            // A null number or date leaves its cell out, a null Boolean is stored as false and a
            // null string as empty text.
            switch (field.FType.unicode()) {
            case TExportField::Float:
                if (!value.isNull())
                    row[i] = Cell{Cell::Kind::Number, {}, value.toDouble()};
                break;
            case TExportField::Integer:
                if (!value.isNull())
                    row[i] = Cell{Cell::Kind::Number, {}, double(value.toInt())};
                break;
            case TExportField::Date:
                // Dates are held as the plain number of a DateTime, and saveWorkbook builds the
                // DateTime again from it.
                if (!value.isNull())
                    row[i] = Cell{Cell::Kind::Date, {}, value.toDateTime().toDouble()};
                break;
            case TExportField::Boolean:
                row[i] = Cell{Cell::Kind::Boolean, {}, 0.0, !value.isNull() && value.toBool()};
                break;
            case TExportField::String:
                row[i] = Cell{Cell::Kind::Text, value.isNull() ? QString() : value.toString()};
                break;
            default:
                // An unknown type gets no cell, but its index is still used up, so the columns
                // after it keep their places.
                break;
            }
        }
        for (auto &[column, cell] : row)
            setCell(column, cell);
        ++ExcelLineNumber;
    } else {
        QStringList fields;
        for (const auto &field : FFields)
            fields << quoteField(field->Write(), FDelimiter);
        sl << fields.join(FDelimiter);
    }
    ValuesAdded = false;
}

void TQorvExporter::NewLine()
{
    if (FFields.empty())
        fail("qorvCSV.NewLine: No fields defined");
    writePending("qorvCSV.WriteLine: No fields defined");
    // Cleared only after the row is stored. A column not set in the next record is then empty
    // instead of repeating the previous value.
    for (const auto &field : FFields)
        field->FValue = Variant::null();
}

void TQorvExporter::WriteRaw(const QString &s)
{
    // The text takes a row of its own. A record still pending is not written first and therefore
    // lands below it.
    if (FWantExcel) {
        setCell(0, Cell{Cell::Kind::Text, s});
        ++ExcelLineNumber;
    } else {
        // The text counts as a single field, so one that contains the delimiter is enclosed in
        // quotes.
        sl << quoteField(s, FDelimiter);
    }
}

void TQorvExporter::ClearFields()
{
    // The pending record needs its fields to be written, so this comes before the clearing. Like
    // NewLine it throws when no field is declared. Rows already stored stay, and new fields start
    // again at the first column.
    NewLine();
    FFields.clear();
}

QStringList TQorvExporter::otherSheetNames(int except) const
{
    QStringList names;
    for (int i = 0; i < int(m_sheets.size()); ++i) {
        // With -1 no index matches and every name is returned.
        if (i != except)
            names << m_sheets[size_t(i)].name;
    }
    return names;
}

QString TQorvExporter::validSheetName(const QString &title, const QStringList &taken)
{
    QString name = title;
    for (QChar &c : name) {
        // Control characters are replaced as well. Each replacement is one for one, so the length
        // does not change: "A/B" becomes "A_B".
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    }

    // Cut to a length without splitting a surrogate pair.
    const auto cut = [](const QString &text, qsizetype length) {
        if (text.size() <= length)
            return text;
        // When the last unit kept is the first half of a pair, its second half would be cut off,
        // so the whole character is dropped and the result is one unit shorter.
        if (length > 0 && text.at(length - 1).isHighSurrogate())
            --length;
        return text.left(length);
    };
    // The ends are those of the cut name.
    name = cut(name, SheetNameMax);
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("Sheet");

    // Excel treats names that differ only in case as the same name.
    const auto isTaken = [&taken](const QString &candidate) {
        return taken.contains(candidate, Qt::CaseInsensitive);
    };
    if (!isTaken(name))
        return name;
    // Each try starts from the unnumbered name, so suffixes do not pile up. " (2)" takes 4
    // characters and leaves 27 for the name; " (10)" leaves 26. The loop ends because the list of
    // taken names is finite.
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        QString candidate = cut(name, SheetNameMax - suffix.size());
        // A cut may leave an apostrophe at the end of the kept part, which stays inside.
        candidate += suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

// The sheet's own name is left out of the taken ones, so setting the same title again does not add
// a number.
void TQorvExporter::SetSheetTitle(const QString &title)
{
    // validSheetName keeps the first 31 characters.
    m_sheets[size_t(CurrentSheet)].name = validSheetName(title, otherSheetNames(CurrentSheet));
}

void TQorvExporter::NewSheet(const QString &title)
{
    // The pending record belongs to the sheet being left and needs its fields, so it is stored
    // before either changes.
    writePending("qorvCSV.WriteLine: No fields defined");
    // The second sheet is called "Sheet2" by default; if an earlier sheet already has that name,
    // it becomes "Sheet2 (2)".
    const QString requested =
        title.isEmpty() ? QStringLiteral("Sheet%1").arg(m_sheets.size() + 1) : title;
    const QString name = validSheetName(requested, otherSheetNames(-1));
    m_sheets.push_back(Sheet{name, {}});
    // Sheets are only ever appended, so one step forward reaches the new sheet.
    ++CurrentSheet;
    // The new sheet starts without columns: they must be declared again before its header or
    // values.
    FFields.clear();
    ExcelLineNumber = 0;
}

QStringList TQorvExporter::sheetNames() const
{
    return otherSheetNames(-1);
}

void TQorvExporter::SaveFile()
{
    // The last record needs no NewLine before saving. Storing it clears the pending mark, so a
    // second SaveFile does not repeat the row.
    writePending("qorvCSV.WriteLine: No fields defined");
    if (FFileName.isEmpty())
        fail("qorvCSV.SaveFile: No file name set");
    if (FWantExcel)
        saveWorkbook();
    else
        saveText();
}

void TQorvExporter::saveText() const
{
    QByteArray bytes;
    // The byte-order mark lets spreadsheet programs recognise the text as UTF-8.
    if (FCsvUTF8)
        bytes = QByteArray("\xEF\xBB\xBF");
    for (const QString &line : sl)
        bytes += (FCsvUTF8 ? line.toUtf8() : EncodeWindows1252(line)) + "\r\n";

    QSaveFile file(FFileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed open
    // or a short write stops before that, and the earlier file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EExporterError(QStringLiteral("Cannot write \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(FFileName), file.errorString()));
}

void TQorvExporter::saveWorkbook() const
{
    // The workbook is made beside the target and moved over it once complete, so that a
    // failed save leaves an earlier file as it was.
    const QFileInfo target(FFileName);
    // The same folder keeps the final rename within one file system, and the random 16 hexadecimal
    // digits keep two saves of the same target apart.
    const QString temporaryPath =
        target.absolutePath() +
        QStringLiteral("/.%1.%2.tmp")
            .arg(target.fileName())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QByteArray temporaryName = QFile::encodeName(temporaryPath);

    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    // The library writes the file in workbook_close, so a disk error shows up there and not here.
    lxw_workbook *workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook)
        throw EExporterError(QStringLiteral("Cannot create the workbook \"%1\"")
                                 .arg(QDir::toNativeSeparators(FFileName)));

    QString failure;
    // An exporter error is kept as text instead of leaving at once, because the workbook must
    // still be closed to release it.
    try {
        lxw_format *dateFormat = workbook_add_format(workbook);
        if (!dateFormat)
            throw EExporterError(QStringLiteral("Cannot create the date format"));
        // The built-in short date, shown in the reader's own date order.
        format_set_num_format_index(dateFormat, 14);

        for (const Sheet &sheet : m_sheets) {
            const QByteArray name = sheet.name.toUtf8();
            // Checked separately because adding a sheet only returns null on failure, while this
            // gives a code with an explanation.
            check(workbook_validate_sheet_name(workbook, name.constData()),
                  QStringLiteral("Sheet \"%1\"").arg(sheet.name));
            lxw_worksheet *worksheet = workbook_add_worksheet(workbook, name.constData());
            if (!worksheet)
                throw EExporterError(QStringLiteral("Cannot add the sheet \"%1\"").arg(sheet.name));
            for (const auto &[row, columns] : sheet.cells) {
                for (const auto &[column, cell] : columns) {
                    const auto r = lxw_row_t(row);
                    const auto c = lxw_col_t(column);
                    // Names the cell in an error: row index 1048576, one past Excel's last row,
                    // reads "Sheet1!A1048577".
                    const QString where =
                        QStringLiteral("%1!%2").arg(sheet.name, cellName(row, column));
                    switch (cell.kind) {
                    case Cell::Kind::Text:
                        check(worksheet_write_string(worksheet, r, c,
                                                     cell.text.toUtf8().constData(), nullptr),
                              where);
                        break;
                    case Cell::Kind::Number:
                        check(worksheet_write_number(worksheet, r, c, cell.number, nullptr), where);
                        break;
                    case Cell::Kind::Date: {
                        const DateTime value(cell.number);
                        const QDate date = value.date();
                        const QTime time = value.time();
                        // The workbook's calendar starts in 1900, so earlier dates are refused
                        // with the cell's name.
                        if (!date.isValid() || date.year() < 1900)
                            throw EExporterError(
                                QStringLiteral("%1: date outside the workbook's range").arg(where));
                        // Seconds are fractional in this structure: 7 s and 250 ms are passed as
                        // 7.25.
                        lxw_datetime moment = {date.year(),   date.month(),
                                               date.day(),    time.hour(),
                                               time.minute(), time.second() + time.msec() / 1000.0};
                        check(worksheet_write_datetime(worksheet, r, c, &moment, dateFormat),
                              where);
                        break;
                    }
                    case Cell::Kind::Boolean:
                        check(worksheet_write_boolean(worksheet, r, c, cell.boolean, nullptr),
                              where);
                        break;
                    }
                }
            }
        }
    } catch (const EExporterError &error) {
        failure = error.message();
    }

    // Closing releases the workbook, so it runs after a failure too. Its own error counts only
    // when there was none before, which keeps the first cause in the message.
    const lxw_error closed = workbook_close(workbook);
    if (failure.isEmpty() && closed != LXW_NO_ERROR)
        failure =
            QStringLiteral("Cannot write \"%1\": %2")
                .arg(QDir::toNativeSeparators(FFileName), QString::fromUtf8(lxw_strerror(closed)));
    // The target is touched only when everything before has succeeded.
    if (failure.isEmpty() &&
        std::rename(temporaryName.constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        failure = QStringLiteral("Cannot write \"%1\": %2")
                      .arg(QDir::toNativeSeparators(FFileName),
                           QString::fromLocal8Bit(std::strerror(errno)));
    if (!failure.isEmpty()) {
        // Whichever step failed, no temporary file is to stay beside the target.
        QFile::remove(temporaryPath);
        throw EExporterError(failure);
    }
}
