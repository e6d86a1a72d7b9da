#pragma once

#include "core/texportfield.h"
#include "platform/value/variant.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// Writes a table of typed columns one record at a time, as delimited text or as an .xlsx
// workbook. The caller declares the columns, writes the header, sets the values of a record
// by token, moves to the next record and saves. Everything written stays in memory, so a
// later SaveFile rewrites the whole file.
class TQorvExporter
{
public:
    TQorvExporter();
    ~TQorvExporter();
    TQorvExporter(const TQorvExporter &) = delete;
    TQorvExporter &operator=(const TQorvExporter &) = delete;

    QChar FDelimiter = QLatin1Char('\t');
    bool FWantExcel = false;
    QString FFileName;
    std::vector<std::unique_ptr<TExportField>> FFields;
    // Delimited text in UTF-8 with a byte-order mark; false: Windows-1252 without one.
    bool FCsvUTF8 = true;

    TExportField *AddField(QChar type, const QString &token, const QString &header);
    TExportField *AddString(const QString &token, const QString &header);
    TExportField *AddFloat(const QString &token, const QString &header);
    TExportField *AddInteger(const QString &token, const QString &header);
    TExportField *AddDate(const QString &token, const QString &header);
    TExportField *AddBoolean(const QString &token, const QString &header);

    void WriteHeader();
    void SetValue(const QString &token, const Variant &value);
    Variant GetValue(const QString &token) const;
    void NewLine();
    void WriteRaw(const QString &s);
    void SaveFile();
    void ClearFields();
    void SetSheetTitle(const QString &title);
    void NewSheet(const QString &title);

    // The names the workbook's sheets get, in order.
    QStringList sheetNames() const;

    // The field of delimited text: enclosed in double quotes, its own doubled, when it holds
    // one, the delimiter, a line feed or a carriage return.
    static QString quoteField(const QString &text, QChar delimiter);
    // A valid sheet name made from `title`: the characters []:*?/\ replaced by "_", no
    // apostrophe at either end, at most 31 characters, and unlike every name of `taken`
    // without regard to case.
    static QString validSheetName(const QString &title, const QStringList &taken);

private:
    struct Cell
    {
        enum class Kind { Text, Number, Date, Boolean };
        Kind kind = Kind::Text;
        QString text;
        double number = 0.0;
        bool boolean = false;
    };
    struct Sheet
    {
        QString name;
        // Row, then column.
        std::map<qint32, std::map<qint32, Cell>> cells;
    };

    void writePending(const char *caller);
    void setCell(qint32 column, const Cell &cell);
    void saveText() const;
    void saveWorkbook() const;
    TExportField *findField(const QString &token, const char *caller) const;
    QStringList otherSheetNames(int except) const;

    QStringList sl;
    std::vector<Sheet> m_sheets;
    bool ValuesAdded = false;
    qint32 ExcelLineNumber = 0;
    qint32 CurrentSheet = 0;
};
