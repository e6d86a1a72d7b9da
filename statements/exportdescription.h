#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <array>
#include <stdexcept>

class Notifier;

// An export description: a small XML file (".fed") of the program folder that shapes the
// spreadsheet and delimited exports of statement lines: which of the 48 line columns go out, at
// which position, under which headers, with which number format, width and total, and the
// templates of the output file and sheet names.
class ExportDescription
{
public:
    static constexpr int ColumnCount = 48;

    struct Column
    {
        int Pos = 0; // 1-based; 0: not exported
        QString Header;
        QString HeaderEn;
        QString Format;
        bool IsPercent = false;
        bool DoTotal = false;
        int Width = 0;
    };

    // One entry of the list of descriptions.
    struct Item
    {
        QString description; // the display name
        QString value;       // the file's name without folder
    };

    // A file that is not well-formed XML.
    class ParseError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    QChar Delimiter = QLatin1Char(';');
    QString FormatType; // at most 3 characters: "csv", "xls", ...
    bool WithSummary = false;
    QString SummaryTabName;
    QString SummaryFileName;
    QString StatementFileName;
    QString StatementTabName;
    std::array<Column, ColumnCount> Columns{}; // index 0 is key 1

    // The column keys, index 0 to 47 (keys 1 to 48), and their value types: f float,
    // i integer, s text, d date, b Boolean. The units `qte` and `qteaj` hold fractions and are
    // numbers (f).
    static QString key(int index);
    static QChar type(int index);
    // The index of a key (lower case), -1 when it is none of the 48.
    static int indexOf(const QString &key);

    bool isCsv() const { return FormatType == QLatin1String("csv"); }
    bool isXls() const { return FormatType == QLatin1String("xls"); }

    // The descriptions of `folder` that have a display name, in the order the system lists
    // them; a file that cannot be read gets a message and is left out.
    static QList<Item> ChargerFormatsExport(const QString &folder, Notifier &notifier);
    // Reads the description `fileName` of `folder` into this record (reset first); each
    // problem is shown at once and makes the result false. Throws ParseError for a file that
    // is not well-formed XML, and for a name that is not a plain file name of the folder.
    bool LireFormatExport(const QString &folder, const QString &fileName, Notifier &notifier);

    // The delimiter an attribute value stands for: "$nn" the character of decimal code nn,
    // "tab" a tab, empty ";", otherwise its first character.
    static QChar decodeDelimiter(const QString &value);
};
