#pragma once

#include "import_engine/bulk/bulkimportercallbacks.h"
#include "import_engine/bulk/bulkrowstore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QSettings;

// A load the bulk importer cannot do (an empty text file, a header line past its end).
class BulkImporterError : public std::runtime_error
{
public:
    explicit BulkImporterError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// The state and rules of the bulk importer window: it loads one sheet of a workbook or one
// delimited text file into a grid of texts without interpreting it, derives a key for each
// column from the header line, and hands every row below the header line to a host as one
// JSON object whose members are all texts.
//
// The grid: column 0 holds the line number; then one column per source column. Row 0 holds
// the keys, row k (from 1) source line k. Every cell is a text and may be edited.
class BulkImporterModel
{
public:
    struct Column
    {
        QString name;    // "Col_NumLigne", "Col_A", "Col_B", ...
        QString caption; // "A.1 Artist"
    };

    // What a load could not keep, for the window to tell the user.
    struct LoadReport
    {
        // A text line with data beyond the columns a text file may have: the first such
        // line (from 1) and the last column holding data on it (from 1); 0 when none.
        int cutLine = 0;
        int cutColumn = 0;
        // Lines (rows of a sheet) loaded, and in the whole source; they differ when the line
        // limit cut the file.
        int loadedLines = 0;
        int sourceLines = 0;
    };

    static constexpr int DefaultMaxLines = 300;
    // Source columns read from a delimited text file.
    static constexpr int TextColumnCount = 201;

    BulkImporterModel() = default;

    // Settings of the window.
    QString fileName;
    QString type = QStringLiteral("CSV"); // "XLS", "CSV" or "FIX"
    bool unQuote = false;
    QString delim;                  // at most 3 characters; "$09" is the tab
    QString giveUpAfter;            // kept between openings, no other effect
    QString xlsTab;                 // the sheet asked for
    int headerLine = 1;             // from 1; 0 for none
    int maxLines = DefaultMaxLines; // below 1 for every line

    // The names of the sheets of the last workbook loaded, in workbook order.
    const QStringList &sheetNames() const { return m_sheetNames; }

    // "XLS" for .xls and .xlsx, "CSV" for anything else.
    static QString kindOf(const QString &fileName);
    // Accents removed, A-Z lowered, then only a-z, 0-9 and "_" kept.
    static QString CleanHeader(const QString &S);
    // The fields of a delimited line as icwq reads them one by one (fields may be enclosed in
    // double quotes, two standing for one). Without a separator the line is one field.
    static QStringList splitLine(const QString &line, std::optional<QChar> separator);
    // The candidate (comma, semicolon, tab, colon, vertical bar) met most often in a line,
    // the earlier on a tie, as EDelim shows it ("$09" for the tab); empty when none occurs.
    static QString guessDelimiter(const QString &line);
    // The delimiter EDelim stands for: "$" and a decimal code, or its first character.
    static std::optional<QChar> delimiterOf(const QString &delim);
    // The lines of a text file; a byte-order mark decides the encoding, otherwise the
    // system's (UTF-8), and Windows-1252 for a file that is not valid UTF-8.
    static QStringList readTextLines(const QString &path);
    // The same lines handed one by one as the file is read, without holding the file. When
    // a file turns out not to be UTF-8, `onRestart` is called and its lines come again from
    // the first, read as Windows-1252.
    static void forEachTextLine(const QString &path,
                                const std::function<void(const QString &line)> &onLine,
                                const std::function<void()> &onRestart = {});
    // Why the file's content does not fit the type ("XLS" for a text, "CSV" for a workbook),
    // or an empty text when it does or the file cannot be read.
    static QString contentMismatch(const QString &path, const QString &type);

    // Loads the file named by fileName as `type` says; nothing when fileName is empty. Raises
    // BulkImporterError or the workbook reader's error; the grid then holds nothing.
    LoadReport load();
    // Forgets the loaded file: no columns, no rows, no sheet names.
    void clear();
    // A file is loaded and may be imported.
    bool isLoaded() const { return m_loaded; }
    // The status line after a load: the lines loaded, and of how many when the limit cut them.
    static QString loadStatus(const LoadReport &report);
    // Bytes held by the loaded rows.
    std::size_t rowMemory() const { return m_store.memoryUsed(); }

    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_columns.isEmpty() ? 0 : m_store.rowCount() + 1; }
    const Column &column(int index) const { return m_columns.at(index); }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    // The row drawn in the header style.
    int headerStyleRow() const { return headerLine - 1; }

    // Trims the keys, names empty ones "col", and numbers keys met before ("col1", "col2").
    void makeHeadersUnique();
    // One grid row as a JSON object: one text member per source column, named by its key.
    QString rowJson(int row) const;
    // The sheet name handed to the start callback: the sheet the grid was loaded from.
    QString tabName() const { return m_loadedSheet; }
    // One run: start, one post per row after the header line, stop. `progress` gets the
    // number of rows sent so far after each row. An error raised after start ends the run
    // with stop(false) before it reaches the caller. `interrupted`, asked after each row,
    // ends the run with stop(false) when it answers true (lastRunInterrupted() then tells).
    // Raises BulkImporterError without calling anything when no file is loaded. Returns the
    // number of rows sent.
    int runImport(const TBulkImporterStartCallback &start, const TBulkImporterPostCallback &post,
                  const TBulkImporterStopCallback &stop,
                  const std::function<void(int)> &progress = {},
                  const std::function<bool()> &interrupted = {});
    bool lastRunInterrupted() const { return m_interrupted; }

    // One field line of the import-filter format for a grid column.
    QString copyDefinition(int column) const;

    // Kept under the group "BulkImporter" of the storage.
    void restoreSettings(QSettings &storage);
    void saveSettings(QSettings &storage) const;

private:
    LoadReport loadWorkbook();
    LoadReport loadText();
    void addColumn(int sourceColumn, const QString &headerText);
    static quint64 editKey(int row, int column) { return (quint64(row) << 32) | quint32(column); }

    QList<Column> m_columns;
    QStringList m_keys;           // row 0: the key of each column, "" for column 0
    BulkRowStore m_store;         // rows 1 and on, source columns only (no line number)
    QHash<quint64, QString> m_edits; // cells the user changed, by row and column
    QStringList m_sheetNames;
    QString m_loadedSheet;
    bool m_loaded = false;
    bool m_interrupted = false;
};
