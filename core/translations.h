#pragma once

#include <QHash>
#include <QString>

class Notifier;

namespace db {
class Connection;
}

// The translations of report texts (table `translations`), read once into memory like the
// other shared lookup tables: the merge of the translations file at start and the lookup of a
// report text, which records every text it does not know yet for the translators.
//
// Rows are written with ON CONFLICT DO NOTHING on the unique (language, context, token): when
// another user added the same row first, that row is taken. Database errors reach the caller.
class Translations
{
public:
    Translations(db::Connection &connection, Notifier &notifier);

    // Reads the table ("ORDER BY language,context,token"); errors reach the caller.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    int rowCount() const { return int(m_rows.size()); }
    // True when the row exists; `translation` then holds its text (empty for NULL).
    bool locate(const QString &language, const QString &context, const QString &token,
                QString *translation = nullptr) const;

    // Merges the file "translations.csv" of that folder: rows the table lacks are added, rows
    // it has are left as they are. A missing file does nothing; a file without the expected
    // header line (an empty one included) shows formatMessage() and adds nothing. A quoted
    // field may hold line breaks: the row goes on to its closing quote.
    void LoadTranslationsCsv(const QString &programFolder);
    // The user's writable folder, where "Create translations" writes the file; the start reads
    // it before the program folder's.
    static QString userFolder();
    // The rows of a file's text: fields split at TAB, a field opened by a double quote runs to
    // its closing quote (doubled quotes stand for one, TABs and line breaks are kept).
    static QList<QStringList> splitRecords(const QString &text);
    // The translation of a report text, or its default text (defaultText()) when the row has
    // none; a row that does not exist is added with the default text.
    QString TranslateText(const QString &ALanguage, const QString &AContext, const QString &AToken);

    // The token without a leading "_", word characters and "_" (the longest such run).
    static QString defaultText(const QString &token);
    static QString formatMessage();
    static QString fileName() { return QStringLiteral("translations.csv"); }

private:
    struct Row
    {
        bool hasTranslation = false;
        QString translation;
    };
    static QString key(const QString &language, const QString &context, const QString &token,
                       bool contextNull = false, bool tokenNull = false);
    // Adds the row unless it exists; the row as it stands in the table afterwards.
    Row insert(const QString &language, const QString &context, const QString &token,
               const QString &translation);

    db::Connection &m_connection;
    Notifier &m_notifier;
    QHash<QString, Row> m_rows;
    bool m_open = false;
};
